#!/usr/bin/env bash
# The one test command: installs what is missing, builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors, runs
# every test, then builds the default optimised tree (its tests and
# benchmarks too: it links and inlines otherwise, so a program that links
# only in one tree fails here) and runs its tests, then runs the fuzz
# targets briefly (when clang is there).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/deps.sh

# ccache, where installed, compiles again only what changed.  Its own cache
# folder is taken when it can be written, else one in build/.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  cache_dir=$(ccache -k cache_dir 2>/dev/null || true)
  if [ -z "$cache_dir" ] || ! mkdir -p "$cache_dir" 2>/dev/null || [ ! -w "$cache_dir" ]; then
    export CCACHE_DIR="$top/build/ccache"
  fi
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

build=${KEL_BUILD_DIR:-build/asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON -DKEL_WERROR=ON \
  "${launcher[@]}"
cmake --build "$build"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
(cd "$build" && ctest --output-on-failure -j"$(nproc)")

# The optimised tree's build runs each test program once (to list its
# tests), so every one of them must link and start; then every tenth test
# runs (KEL_RELEASE_STRIDE=1 runs them all), so that the whole command stays
# within 45 minutes on 8 cores.
release=${KEL_RELEASE_BUILD_DIR:-build/rel}
stride=${KEL_RELEASE_STRIDE:-10}
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build "$release"
(cd "$release" && ctest --output-on-failure -j"$(nproc)" -I "1,,$stride")

"$top/scripts/fuzz.sh"
