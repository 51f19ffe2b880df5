#!/bin/bash
# Installs what is needed and runs the two builds that CI runs:
#   1. gcc Release with warnings as errors in build/gcc-release: builds the
#      libraries and programs (no tests, benchmarks or fuzzers), then the
#      Debian packages, which scripts/check-package.sh checks;
#   2. clang with AddressSanitizer and UndefinedBehaviorSanitizer (and the
#      libFuzzer targets) in build/test: builds and runs every test (and each
#      fuzz target briefly) through ctest;
#   3. clang with ThreadSanitizer in build/tsan: builds only the tests of the
#      code that runs on several threads (the transfer queue, the engine, the
#      telnet library) and runs them, whose ctest summary ends the output.
# The exit status is not 0 when either fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"

# Release at -O2, as distributions build it; quicker than CMake's -O3.
release=build/gcc-release
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DTRELVO_WERROR=ON -DTRELVO_BENCH=OFF -DTRELVO_FUZZ=OFF -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$release" -j"$jobs"
# The Debian packages from this build, checked (scripts/check-package.sh).
bash scripts/check-package.sh "$release"

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTRELVO_SANITIZE=ON -DTRELVO_FUZZ=ON
cmake --build "$build" -j"$jobs"
# Most tests wait on servers and sockets rather than the processor.
test_jobs=$(( jobs < 4 ? 4 : jobs ))
(
  cd "$build"
  # Settings, logs and caches of the programs under test stay inside the build.
  sandbox="$PWD/test-home"
  rm -rf "$sandbox"
  mkdir -p "$sandbox/config" "$sandbox/state" "$sandbox/cache"
  export XDG_CONFIG_HOME="$sandbox/config" XDG_STATE_HOME="$sandbox/state" XDG_CACHE_HOME="$sandbox/cache"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j"$test_jobs" --timeout 600
)

# The transfer queue's workers run engines on threads of their own:
# ThreadSanitizer checks them, and what they share below (the telnet
# library, the message-window layer). Only these tests are built here.
tsan=build/tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTRELVO_TSAN=ON -DTRELVO_FUZZ=OFF -DTRELVO_BENCH=OFF
cmake --build "$tsan" -j"$jobs" --target queue_tests engine_tests telnet_tests
(
  cd "$tsan"
  sandbox="$PWD/test-home"
  rm -rf "$sandbox"
  mkdir -p "$sandbox/config" "$sandbox/state" "$sandbox/cache" "$sandbox/data"
  export XDG_CONFIG_HOME="$sandbox/config" XDG_STATE_HOME="$sandbox/state" \
    XDG_CACHE_HOME="$sandbox/cache" XDG_DATA_HOME="$sandbox/data"
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --output-on-failure -j"$test_jobs" --timeout 600 -R '^(queue\.|engine\.|telnet\.telnet_tests$)'
)

