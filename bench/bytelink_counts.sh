#!/usr/bin/env bash
# Instructions per emitted instruction and per linked unit, counted by
# callgrind (the counts repeat exactly, whatever the machine's load), for a
# size and its double.
#   bash bench/bytelink_counts.sh [build-dir]
set -euo pipefail
build=${1:-build}
if ! command -v valgrind >/dev/null; then
  echo "bytelink_counts: valgrind is not installed (Debian package valgrind)"
  exit 0
fi
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="*$1*" \
    "$build/bench/bytelink_bench" --once "$2" "$3" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
e1=$(count emit_once 200000 1)
e2=$(count emit_once 400000 1)
l1=$(count link_once 1000 50)
l2=$(count link_once 1000 100)
echo "emit_instructions_per_instruction: $((e1 / 200000)) at 200000, $((e2 / 400000)) at 400000"
echo "link_instructions_per_unit: $((l1 / 50)) at 50 units, $((l2 / 100)) at 100 units"
