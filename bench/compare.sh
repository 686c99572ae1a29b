#!/usr/bin/env bash
# Builds the benchmarks in the Release and the default (RelWithDebInfo) build type, runs the iconic
# benchmarks in each and prints every figure with the ratio to its reference from the same run
# (OpenCV when Debian's libopencv-dev is installed, else the plain loops only).
#   bench/compare.sh [benchmark filter]      e.g. bench/compare.sh 'Threshold|Add'
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-.}
jobs=$(nproc)
for type in Release RelWithDebInfo; do
  dir=build-bench-$type
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type -DVESKAR_BUILD_TESTS=OFF -DVESKAR_BUILD_EXAMPLES=OFF >/dev/null
  cmake --build "$dir" -j"$jobs" --target iconic_bench >/dev/null
  "$dir/bench/iconic_bench" --benchmark_filter="$filter" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$dir/iconic_bench.json" 2>/dev/null
done
python3 - <<'EOF'
import json
# (ours, reference) pairs; the OpenCV cases end in /1 (one thread).
pairs = [
    ("BM_Threshold/640/480", "BM_OpenCVThreshold/640/480/1"),
    ("BM_Threshold/2048/2048", "BM_OpenCVThreshold/2048/2048/1"),
    ("BM_Threshold/640/480", "BM_PlainMaskLoop/640/480"),
    ("BM_Threshold/2048/2048", "BM_PlainMaskLoop/2048/2048"),
    ("BM_AddImage/640/480", "BM_OpenCVAdd/640/480/1"),
    ("BM_AddImage/2048/2048", "BM_OpenCVAdd/2048/2048/1"),
    ("BM_AddImage/640/480", "BM_PlainAddLoop/640/480"),
    ("BM_ScaleImage/640/480", "BM_OpenCVScale/640/480/1"),
    ("BM_ScaleImage/2048/2048", "BM_OpenCVScale/2048/2048/1"),
    ("BM_Connection", "BM_OpenCVConnectedComponents/0/0/1"),
]
for build in ("Release", "RelWithDebInfo"):
    with open(f"build-bench-{build}/iconic_bench.json") as f:
        runs = json.load(f)["benchmarks"]
    med = {r["run_name"]: r["real_time"] for r in runs if r.get("aggregate_name") == "median"}
    unit = {r["run_name"]: r["time_unit"] for r in runs if r.get("aggregate_name") == "median"}
    print(f"== {build} (median of 5)")
    for name in sorted(med):
        print(f"  {name:42s} {med[name]:12.1f} {unit[name]}")
    for ours, ref in pairs:
        if ours in med and ref in med:
            print(f"  ratio {ours} / {ref}: {med[ours] / med[ref]:.2f}")
EOF
