#!/usr/bin/env bash
# Runs the fuzz targets of the description parser, the compiled-image
# loader, the private DEVMODE block's convert and merge paths (alone and
# behind the core-driver stand-in) and the records from outside (escape
# records, job-information bytes, form files) for a short fixed time each,
# under AddressSanitizer and UndefinedBehaviorSanitizer, in a clang build of
# their own.  A crash or a sanitizer report fails the script; without clang it
# only says so.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "fuzz: clang is not installed; the fuzz targets are not run"
  exit 0
fi

build=${KEL_FUZZ_BUILD_DIR:-build/fuzz}
seconds=${KEL_FUZZ_SECONDS:-30}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKEL_SANITIZE=ON -DKEL_WERROR=OFF -DKEL_TESTS=OFF -DKEL_BENCH=OFF -DKEL_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_dxd_text fuzz_dxd_image fuzz_devmode fuzz_records

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

run() {
  local target=$1 seeds=$2
  shift 2
  # New inputs go to a corpus in the build folder; the seeds stay as they are.
  local corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  echo "fuzz: $target for ${seconds}s"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/$target-" "$@" \
    "$corpus" "$seeds"
}

run fuzz_dxd_text fuzz/corpus/text -dict=fuzz/dxd.dict
run fuzz_dxd_image fuzz/corpus/image
run fuzz_devmode fuzz/corpus/devmode
run fuzz_records fuzz/corpus/records
echo "fuzz: no crash"
