#!/usr/bin/env bash
# Description loading beside its peers, in one run of an optimised tree:
# whole processes that load a description once and exit, timed in CPU time
# (user + system) against the PPD reader's parse of a PPD of the same shape
# (cold load) and against mapping the cache file and touching every page
# (warm load), and the full refresh of every rule group at 1,000, 2,000,
# 4,000 and 8,000 features as growth per doubling, with the work of one full
# refresh counted per feature.  The ratios are the "ratio" and "x_N"
# columns.  Arguments go to the benchmark (--benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=${KEL_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEL_TESTS=OFF -DKEL_BENCH=ON >/dev/null
cmake --build "$build" --target bench_peer_load
"$build/bench/bench_peer_load" "$@"
