#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# Icons come from the Breeze theme (drawn through Qt's SVG plugin); Qt's own
# dialogs speak Spanish through qt6-translations-l10n. The tests queue clicks
# as the window system does through Qt's platform headers (qt6-base-private-dev).
# Both builds link with lld (quicker than the GNU linker for the test programs).
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-private-dev qt6-charts-dev qt6-qpa-plugins libqt6sql6-sqlite libqt6opengl6-dev
  libsqlite3-dev libmariadb-dev mariadb-server mariadb-client
  libcurl4-openssl-dev libxlsxwriter-dev libzip-dev
  libgtest-dev libgmock-dev libbenchmark-dev poppler-utils
  breeze-icon-theme libqt6svg6 qt6-translations-l10n
  libfreexl-dev python3-xlwt
  libgcab-dev gcab
  zlib1g-dev
  python3-pyftpdlib
  clang libclang-rt-14-dev llvm lld
  locales
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Instalando paquetes: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The tests that write files for other programs (workbooks) run them under
# the users' desktop locale too, es_AR.UTF-8: generated when it is missing.
if ! locale -a 2>/dev/null | grep -qix 'es_AR\.utf-\?8'; then
  echo "Generando la configuración regional es_AR.UTF-8"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO localedef -i es_AR -f UTF-8 es_AR.UTF-8
fi
