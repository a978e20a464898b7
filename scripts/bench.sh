#!/usr/bin/env bash
# Builds an optimised tree and prints beside the peer: the same text,
# photograph and shapes through `kelhost print` and through Ghostscript's
# PCL XL writer, CPU time and peak memory of whole processes in pairs, with
# their ratio.  Arguments go to the benchmark (--pairs N, --only WORK).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target bench_peer_print kelhost kelrender kelui
build/release/bench/bench_peer_print "$@"
