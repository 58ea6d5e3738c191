#!/usr/bin/env bash
# Installs what is missing, builds, starts a private MariaDB server and runs every test;
# then the checked build (AddressSanitizer + UndefinedBehaviorSanitizer) runs the whole
# suite again, with each fuzz target's seeds replayed and a few seconds of fuzzing.
# Each step says when it starts and ends and its minutes (scripts/steps.sh).
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts/steps.sh
step "Instalación" ./scripts/deps.sh
step "Compilación" ./scripts/build.sh pellavo_tests
source ./scripts/mariadb-test-server.sh
# The tests wait on their peers, servers and clocks about half the time:
# twice as many as the cores keep them busy.
step "Pruebas" ctest --test-dir build --output-on-failure --parallel "$((2 * $(nproc)))" --timeout 300
step "Compilación verificada" ./scripts/build-checked.sh
step "Pruebas verificadas" ctest --test-dir build-checked --output-on-failure --parallel "$((2 * $(nproc)))" --timeout 600
steps_summary
