#!/usr/bin/env bash
# The platform's areas form a stack: no area's library needs a symbol that
# only a higher area defines, so the areas link in any order.
#   area_stack.sh NM ARCHIVE...   (the areas' archives from the bottom up)
# Prints each call that runs up and fails when there is one.
set -euo pipefail
nm=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
n=0
for archive in "$@"; do
  # Strong definitions only: an inline function of a shared header is
  # defined weakly wherever it is used.
  "$nm" -g --defined-only "$archive" | awk 'NF == 3 && $2 ~ /^[TDBRG]$/ { print $3 }' |
    sort -u >"$tmp/def$n"
  "$nm" -u "$archive" | awk 'NF >= 2 && $1 == "U" { print $2 }' | sort -u >"$tmp/und$n"
  n=$((n + 1))
done
status=0
for ((i = 0; i < n; i++)); do
  cat "$tmp"/def[0-$i] 2>/dev/null | sort -u >"$tmp/below"
  for ((j = i + 1; j < n; j++)); do
    comm -12 "$tmp/und$i" "$tmp/def$j" | comm -23 - "$tmp/below" >"$tmp/up" || true
    if [ -s "$tmp/up" ]; then
      status=1
      args=("$@")
      echo "$(basename "${args[$i]}") calls up into $(basename "${args[$j]}"):"
      c++filt <"$tmp/up" | sed 's/^/  /'
    fi
  done
done
[ $status -eq 0 ] && echo "no area calls a higher one ($n areas)"
exit $status
