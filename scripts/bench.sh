#!/usr/bin/env bash
# Builds an optimised tree and prints beside the peer: every work of the
# performance goals in one run of pairs (text of 100 and 1,000 pages, a
# photograph from a PNG and from a JPEG with default compression and with
# JPEG bands, 300 shapes with solid fills, a one-line print and its lock
# calls on the machine database, the peak memory of 10,000 text pages on a
# fresh and on a once-saved printer, a description beyond the cache's
# limits beside the PPD reader), through `kelhost print` and Ghostscript's
# PCL XL writer in its comparable mode, the content of both jobs checked to
# match, and a final table of each figure beside its goal.  Arguments go to
# the benchmark (--pairs N, default 5; --only WORK).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target bench_peer_print bench_peer_load kelhost kelrender kelui
build/release/bench/bench_peer_print "$@"
