#!/usr/bin/env bash
# The one test command: installs what is missing, builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors, runs
# every test, then runs the fuzz targets briefly (when clang is there).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/deps.sh

build=${KEL_BUILD_DIR:-build/asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON -DKEL_WERROR=ON
cmake --build "$build"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
(cd "$build" && ctest --output-on-failure -j"$(nproc)")

"$top/scripts/fuzz.sh"
