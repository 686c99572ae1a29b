#!/bin/sh
# Prints the machine code per entry point: the .text of the VeskarLib shared library divided by the
# number of functions it exports, and the .text of the generated operator units alone divided by the
# number of operator functions (two per registry row).
#   bench/code_size.sh [build-dir]      (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
lib=$(find "$build/source" -maxdepth 1 -name 'libVeskarLib.so*' -type f | head -n 1)
[ -n "$lib" ] || { echo "no libVeskarLib.so under $build/source; build first" >&2; exit 1; }
rows=$(grep -c -v -e '^#' -e '^[[:space:]]*$' "$root/registry/operators.tsv")
functions=$((rows * 2))

text=$(size -A "$lib" | awk '$1 == ".text" { print $2 }')
exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TW]$/' | wc -l)
echo "library .text: $text bytes / $exported exported functions = $(awk "BEGIN { printf \"%.1f\", $text / $exported }") bytes per entry point"

objs=$(find "$build/source" -path '*generated/operators/ops_*.o' | sort)
if [ -n "$objs" ]; then
  # shellcheck disable=SC2086
  ops=$(size -A $objs | awk '$1 ~ /^\.text/ { s += $2 } END { print s }')
  echo "generated units .text: $ops bytes / $functions = $(awk "BEGIN { printf \"%.1f\", $ops / $functions }") bytes per function"
fi
