#!/bin/sh
# Prints the cost of including the library's headers: the median time of
# `g++ -O0 -std=c++17 -fsyntax-only` on an empty translation unit that includes VeskarLib/VOperators.h,
# one that includes only the image class (VeskarLib/VImage.h), the region class (VeskarLib/VRegion.h),
# the tool class with the most members, one that includes the umbrella header
# VeskarLib/VeskarLib.h, beside one that includes <vector> and <string>; then the code-size figure
# (bench/code_size.sh).
#   bench/compile_time.sh [build-dir] [runs]      (defaults: build, 9)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
runs=${2:-9}
cxx=${CXX:-g++}
gen="$build/generated/include"
[ -f "$gen/VeskarLib/VOperators.decl.inc" ] || { echo "no generated declarations under $gen; build first" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '#include "VeskarLib/VOperators.h"\n' > "$tmp/operators.cpp"
printf '#include <vector>\n#include <string>\n' > "$tmp/std.cpp"
printf '#include "VeskarLib/VImage.h"\n' > "$tmp/image.cpp"
printf '#include "VeskarLib/VeskarLib.h"\n' > "$tmp/umbrella.cpp"
printf '#include "VeskarLib/VRegion.h"\n' > "$tmp/region.cpp"
# The tool class whose member declarations are the longest, alone.
largest=$(ls -S "$gen"/VeskarLib/V*.members.inc | while read -r f; do
  c=$(basename "$f" .members.inc)
  [ -f "$gen/VeskarLib/$c.h" ] && { echo "$c"; break; }
done)
printf '#include "VeskarLib/%s.h"\n' "$largest" > "$tmp/tool.cpp"

# Median wall time in milliseconds of `runs` compilations of one file.
median_ms() {
  i=0
  : > "$tmp/times"
  while [ "$i" -lt "$runs" ]; do
    start=$(date +%s%N)
    "$cxx" -O0 -std=c++17 -fsyntax-only -I"$root/include" -I"$gen" -I"$root/core/include" "$1"
    end=$(date +%s%N)
    echo $(((end - start) / 1000000)) >> "$tmp/times"
    i=$((i + 1))
  done
  sort -n "$tmp/times" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

ops=$(median_ms "$tmp/operators.cpp")
std=$(median_ms "$tmp/std.cpp")
image=$(median_ms "$tmp/image.cpp")
umbrella=$(median_ms "$tmp/umbrella.cpp")
region=$(median_ms "$tmp/region.cpp")
tool=$(median_ms "$tmp/tool.cpp")
region_members=$(grep -c ';$' "$gen/VeskarLib/VRegion.members.inc")
tool_members=$(grep -c ';$' "$gen/VeskarLib/$largest.members.inc")
members=$(grep -c ';$' "$gen/VeskarLib/VImage.members.inc")
decls=$(grep -c '^VLIB_API' "$gen/VeskarLib/VOperators.decl.inc")
echo "empty TU + VeskarLib/VOperators.h ($decls declarations): ${ops} ms (median of $runs)"
echo "empty TU + VeskarLib/VImage.h ($members members):      ${image} ms (median of $runs)"
echo "empty TU + VeskarLib/VRegion.h ($region_members members):    ${region} ms (median of $runs)"
echo "empty TU + VeskarLib/$largest.h, the largest tool class ($tool_members members): ${tool} ms (median of $runs)"
echo "empty TU + VeskarLib/VeskarLib.h (every header):      ${umbrella} ms (median of $runs)"
echo "empty TU + <vector> + <string>:                       ${std} ms (median of $runs)"
"$root/bench/code_size.sh" "$build"
