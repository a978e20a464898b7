#!/usr/bin/env bash
# The demonstration: builds an optimised tree, installs the sample printer
# into a fresh machine root, shows what the spooler then holds and loads the
# printer's description as the driver does.
# The machine root is removed at the end; set KEL_DEMO_KEEP_ROOT=1 to keep it.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step shows the first lines of what a command prints and how many more
# there are; --full shows every line (the whole JSON of the description too).
full=0
case "${1:-}" in
  --full) full=1 ;;
  "") ;;
  -h | --help)
    echo "usage: scripts/demo.sh [--full]"
    exit 0
    ;;
  *)
    echo "demo: unknown argument $1 (scripts/demo.sh --help)" >&2
    exit 2
    ;;
esac
lines=${KEL_DEMO_LINES:-12}

step() { printf '\n== %s\n' "$*"; }
show() {
  printf '$'
  printf ' %q' "$@"
  printf '\n'
}
# Prints the text given on stdin, or its first $lines lines and a count of
# the rest.
brief() {
  if [ "$full" -eq 1 ]; then
    cat
    return
  fi
  awk -v max="$lines" 'NR <= max { print } END { if (NR > max) printf "   ... %d more lines (scripts/demo.sh --full shows them)\n", NR - max }'
}
run() {
  show "$@"
  local out status=0
  out=$("$@" 2>&1) || status=$?
  printf '%s\n' "$out" | brief
  if [ "$status" -ne 0 ]; then
    echo "demo: the command failed (exit $status)" >&2
    exit "$status"
  fi
}

step "installing what the build needs"
scripts/deps.sh

build=${KEL_BUILD_DIR:-build/release}
step "building an optimised tree in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEL_TESTS=OFF -DKEL_BENCH=OFF >/dev/null
# The build's own lines go to a log; they are shown only when it fails.
if ! cmake --build "$build" >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log"
  echo "demo: the build failed (the whole log: $build/build.log)" >&2
  exit 1
fi
echo "built (the build's log: $build/build.log)"
kelhost="$build/tools/kelhost/kelhost"

root=$(mktemp -d)
if [ -z "${KEL_DEMO_KEEP_ROOT:-}" ]; then
  trap 'rm -rf "$root"' EXIT
fi
printer="Larkfield LC-450"

step "installing the sample printer into the fresh machine root $root"
# The built model folder: the model's files with its resource libraries
# compiled beside them.
run "$kelhost" --root "$root" install --model "$build/samples/models/lc450"

step "the printers the spooler now holds"
run "$kelhost" --root "$root" printers

step "writing a printer-data value, then reading it back in another process"
run "$kelhost" --root "$root" printer-data "$printer" set Demo string hello
show "$kelhost" --root "$root" printer-data "$printer" get Demo
value=$("$kelhost" --root "$root" printer-data "$printer" get Demo)
printf '%s\n' "$value"
if [ "$value" != "hello" ]; then
  echo "demo: read back \"$value\", expected \"hello\"" >&2
  exit 1
fi

step "the printer's driver data"
run "$kelhost" --root "$root" printer-data "$printer" list

step "the printer's description, as the driver loads it"
# The first process parses the description files (with the site's
# pre-configuration from lc450.cfg merged) and writes the cache file; the
# next process reads the cache.
run "$kelhost" --root "$root" describe "$printer" --verbose
json=$("$kelhost" --root "$root" describe "$printer" --json)
features=$(printf '%s\n' "$json" | grep -o '"keyword": "[^"]*", "name"' | wc -l)
echo "the description holds $features features; the second process read the cache:"
run "$kelhost" --root "$root" describe "$printer" --verbose --keyword "*ModelName:"
if [ "$full" -eq 1 ]; then
  show "$kelhost" --root "$root" describe "$printer" --json
  printf '%s\n' "$json"
fi
case "$json" in
  *'"keyword": "Duplex", "name": "2-Sided Printing", "default": "DuplexLongEdge"'*) ;;
  *)
    echo "demo: the description does not show the pre-configured duplex default" >&2
    exit 1
    ;;
esac
run "$kelhost" --root "$root" describe "$printer" --keyword "*RegSubKey:"

step "the printer's settings through the device-model manager, changed and read back"
# Each command is a process of its own, as a core driver would start the
# plug-ins anew: the change reaches the next process through the stores.
run "$kelhost" --root "$root" settings "$printer"
run "$kelhost" --root "$root" set "$printer" Duplex=DuplexShortEdge Orientation=Landscape
settings=$("$kelhost" --root "$root" settings "$printer" --json)
case "$settings" in
  *'"keyword": "Duplex", "model": "plugin", "option": "DuplexShortEdge"'*) ;;
  *)
    echo "demo: the changed duplex setting did not come back" >&2
    exit 1
    ;;
esac
run "$kelhost" --root "$root" settings "$printer"
run "$kelhost" --root "$root" settings "$printer" --ps

step "the printer's rules: what a change would do, then changes they refuse or complete"
# kelhost check changes nothing; kelhost set applies what the rules decide
# and answers their message boxes from --answer.
run "$kelhost" --root "$root" set "$printer" OutputTray=FaceUp MediaType=Labels
run "$kelhost" --root "$root" check "$printer" PaperSize=A3 Duplex=DuplexLongEdge
echo "\$ kelhost set \"$printer\" Duplex=DuplexLongEdge   (refused: exit 1 expected)"
set +e
"$kelhost" --root "$root" set "$printer" Duplex=DuplexLongEdge 2>&1 | brief
refused=${PIPESTATUS[0]}
set -e
if [ "$refused" -ne 1 ]; then
  echo "demo: two-sided printing on labels was not refused (exit $refused)" >&2
  exit 1
fi
run "$kelhost" --root "$root" set "$printer" PaperSize=A3
settings=$("$kelhost" --root "$root" settings "$printer" --json)
case "$settings" in
  *'"keyword": "OutputTray", "model": "plugin", "option": "FaceDown"'*) ;;
  *)
    echo "demo: A3 did not move the output to the face-down tray" >&2
    exit 1
    ;;
esac

step "custom paper forms of the user"
run "$kelhost" --root "$root" forms "$printer" add "Index Card" 127 203.2
run "$kelhost" --root "$root" forms "$printer" list

step "printing: a sample document through the whole road into the spooler"
# The drawing script goes through the printer's device context, the graphics
# engine and the rendering core driver into the render plug-in, which writes
# the job (job-control header, PCL XL pages, job information) to the spooler.
documents="$PWD/samples/documents"
job_file="$root/shapes.prn"
run "$kelhost" --root "$root" print "$printer" "$documents/shapes.kds" -o "$job_file"
run "$kelhost" --root "$root" jobs "$printer"
echo "\$ kelhost pxl dump $job_file --page 1"
"$kelhost" --root "$root" pxl dump "$job_file" --page 1 | brief
pages=$("$kelhost" --root "$root" pxl dump "$job_file" | grep -c " BeginPage " || true)
if [ "$pages" -ne 3 ]; then
  echo "demo: the sample document did not print its 3 pages ($pages)" >&2
  exit 1
fi

step "done"
if [ -n "${KEL_DEMO_KEEP_ROOT:-}" ]; then
  echo "the machine root is kept in $root"
fi
