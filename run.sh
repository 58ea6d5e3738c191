#!/usr/bin/env bash
# Installs what is missing, builds the program and opens it on a local company database.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
./scripts/build.sh pellavo
exec ./build/src/pellavo "$@"
