#!/usr/bin/env bash
# The test command: set-up, then three builds, each followed by every test:
#   build            GCC, RelWithDebInfo
#   build-sanitize   GCC, Debug, AddressSanitizer and UndefinedBehaviorSanitizer (with
#                    float-cast-overflow and the standard library's assertions)
#   build-clang      Clang, RelWithDebInfo (the compiler of the libFuzzer builds; it warns where
#                    GCC does not)
# The benchmarks are built in the first only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

build_and_test() {  # folder, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}

build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build_and_test build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQMX_SANITIZE=ON -DQMX_BENCH=OFF
CC=clang CXX=clang++ build_and_test build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMX_BENCH=OFF
echo "test: all tests passed, with GCC, under the sanitizers and with Clang"
