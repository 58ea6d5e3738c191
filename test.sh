#!/usr/bin/env bash
# Installs what is missing, builds, starts a private MariaDB server and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
./scripts/build.sh
source ./scripts/mariadb-test-server.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300
