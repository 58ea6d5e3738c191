#!/usr/bin/env bash
# Configures and builds into ./build. Arguments are build targets (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${PELLAVO_JOBS:-$(nproc)}
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Headers added since the last build must reach moc: make every library's
# moc step look again (it only regenerates what changed).
find build -path '*_autogen/timestamp' -delete 2>/dev/null || true
if [ $# -gt 0 ]; then
  for t in "$@"; do cmake --build build --parallel "$jobs" --target "$t"; done
else
  cmake --build build --parallel "$jobs"
fi
