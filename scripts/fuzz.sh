#!/usr/bin/env bash
# Runs the fuzz targets of the description parser, the compiled-image
# loader, the private DEVMODE block's convert and merge paths (alone and
# behind the core-driver stand-in), the records from outside (escape
# records, job-information bytes, form files), the files and blobs the
# framework and the platform read (the ".cfg" file's sections, settings
# files, resource libraries, the core-driver stand-ins' GPD and PPD, the
# compiled image from a file, field-layout caches), the render engine's files
# (the device data pair, ICC profiles) and the user-interface plug-in's files
# (watermark bitmaps, favourites), the platform's picture loaders and the
# raster that draws what they give (bitmap files, device-independent bits,
# icon groups), the management plug-in's data from outside (the printer's
# answers, the kept driver settings, what the host stages), the model
# manifest the host program installs from, the TrueType table parser of the
# font download, the print tickets the user-interface plug-in completes, and
# the render engine's direct-image records and device-font data, and the
# platform's writes against symbolic links in the machine root, and the
# script files of the host program (automation steps through the bounded
# reader, device scripts through the communication library's stand-in), the
# printer data the settings stores read back, a description spread over
# several files, and inputs grown to the readers' size limits, for
# a short fixed time each, one after the other, under
# AddressSanitizer and UndefinedBehaviorSanitizer, in a clang build of their
# own.  KEL_FUZZ_SECONDS (default 20) is the time of each target: the nineteen
# take about seven minutes on 8 cores.  A crash, a leak, a
# hang or a sanitizer report fails the script; without clang it only says so.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "fuzz: clang is not installed; the fuzz targets are not run"
  exit 0
fi

build=${KEL_FUZZ_BUILD_DIR:-build/fuzz}
seconds=${KEL_FUZZ_SECONDS:-20}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKEL_SANITIZE=ON -DKEL_WERROR=OFF -DKEL_TESTS=OFF -DKEL_BENCH=OFF -DKEL_FUZZ=ON >/dev/null
targets="fuzz_dxd_text fuzz_dxd_image fuzz_devmode fuzz_records fuzz_files fuzz_render_files
  fuzz_ui_files fuzz_pictures fuzz_mgmt fuzz_manifest fuzz_truetype fuzz_print_ticket
  fuzz_direct_image fuzz_device_font fuzz_paths fuzz_scripts fuzz_printer_data fuzz_dxd_files
  fuzz_caps"
# shellcheck disable=SC2086
cmake --build "$build" --target $targets

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# Each target: its seeds, the longest input it is given, then any options.
run() {
  local target=$1 seeds=$2 maxlen=$3
  shift 3
  # New inputs go to a corpus in the build folder; the seeds stay as they are.
  local corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  echo "fuzz: $target for ${seconds}s"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$maxlen" -print_final_stats=1 -artifact_prefix="$build/$target-" "$@" \
    "$corpus" "$seeds"
}

# The description text takes the sample model's real files (up to 15 KB).
run fuzz_dxd_text fuzz/corpus/text 16384 -dict=fuzz/dxd.dict
run fuzz_dxd_image fuzz/corpus/image 8192
run fuzz_devmode fuzz/corpus/devmode 8192
run fuzz_records fuzz/corpus/records 8192
run fuzz_files fuzz/corpus/files 8192
run fuzz_printer_data fuzz/corpus/printerdata 8192
run fuzz_render_files fuzz/corpus/render 8192
run fuzz_ui_files fuzz/corpus/ui 4096
run fuzz_pictures fuzz/corpus/pictures 8192
run fuzz_mgmt fuzz/corpus/mgmt 4096 -dict=fuzz/mgmt.dict
run fuzz_manifest fuzz/corpus/manifest 4096
run fuzz_truetype fuzz/corpus/truetype 65536
run fuzz_print_ticket fuzz/corpus/ticket 16384 -dict=fuzz/xml.dict
run fuzz_direct_image fuzz/corpus/direct 4096
run fuzz_device_font fuzz/corpus/devicefont 4096
# A program of up to 96 steps, at its full length from the start.
run fuzz_paths fuzz/corpus/paths 1024 -len_control=0
# Long enough for a line past its bound.
run fuzz_scripts fuzz/corpus/scripts 8192 -dict=fuzz/scripts.dict
# Up to eight files including each other.
run fuzz_dxd_files fuzz/corpus/dxdfiles 32768 -dict=fuzz/dxd.dict
# Each input grows to megabytes: a run takes up to a few seconds, over ten
# on a busy machine, so its time limit is longer (the later flag holds).
run fuzz_caps fuzz/corpus/caps 4096 -timeout=30
echo "fuzz: no crash"
