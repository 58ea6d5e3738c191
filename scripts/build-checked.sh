#!/usr/bin/env bash
# Configures and builds the checked build into ./build-checked: clang with
# AddressSanitizer and UndefinedBehaviorSanitizer, the tests and the libFuzzer
# targets (no benchmarks, no program). Arguments are build targets (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${PELLAVO_JOBS:-$(nproc)}
[ -f build-checked/build.ninja ] || cmake -S . -B build-checked -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPELLAVO_FUZZ=ON -DPELLAVO_BENCH=OFF
find build-checked -path '*_autogen/timestamp' -delete 2>/dev/null || true
if [ $# -gt 0 ]; then
  for t in "$@"; do cmake --build build-checked --parallel "$jobs" --target "$t"; done
else
  cmake --build build-checked --parallel "$jobs"
fi
