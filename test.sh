#!/usr/bin/env bash
# Installs what is missing, builds, starts a private MariaDB server and runs every test;
# then the checked build (AddressSanitizer + UndefinedBehaviorSanitizer) runs the whole
# suite again, with each fuzz target's seeds replayed and a few seconds of fuzzing.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
./scripts/build.sh
source ./scripts/mariadb-test-server.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300
./scripts/build-checked.sh
ctest --test-dir build-checked --output-on-failure --parallel "$(nproc)" --timeout 600
