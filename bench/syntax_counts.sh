#!/usr/bin/env bash
# Instructions per source line of the syntax phases, counted by callgrind
# (the counts repeat exactly, whatever the machine's load): one lexing pass
# and one lexing+parsing pass over the syntax benchmark's generated source.
#   bash bench/syntax_counts.sh [build-dir] [lines]
set -euo pipefail
build=${1:-build}
lines=${2:-20000}
if ! command -v valgrind >/dev/null; then
  echo "syntax_counts: valgrind is not installed (Debian package valgrind)"
  exit 0
fi
count() {
  local out
  out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="*$1*" \
        "$build/bench/syntax_bench" "$lines" --once 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  echo "$out"
}
lex=$(count lex_once)
parse=$(count parse_once)
echo "syntax_lexing_instructions_per_line: $((lex / lines)) instructions"
echo "syntax_lexing_parsing_instructions_per_line: $((parse / lines)) instructions"
