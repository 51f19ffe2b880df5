#!/bin/bash
# Installs what is needed, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer (and the libFuzzer targets), and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTRELVO_SANITIZE=ON -DTRELVO_FUZZ=ON
cmake --build "$build" -j"$(nproc)"
cd "$build"
# Settings, logs and caches of the programs under test stay inside the build.
sandbox="$PWD/test-home"
rm -rf "$sandbox"
mkdir -p "$sandbox/config" "$sandbox/state" "$sandbox/cache"
export XDG_CONFIG_HOME="$sandbox/config" XDG_STATE_HOME="$sandbox/state" XDG_CACHE_HOME="$sandbox/cache"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$(nproc)" --timeout 600
