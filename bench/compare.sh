#!/usr/bin/env bash
# Builds the benchmarks in the Release and the default (RelWithDebInfo) build type, runs the iconic
# and region benchmarks in each, pinned to one core (CORE, default 0), nine repetitions in random
# interleaving, and prints the fastest repetition of every figure with the ratio to its reference
# from the same run (OpenCV, single-threaded, when Debian's libopencv-dev is installed, else the
# plain loops only). The fastest repetition is the one least disturbed on a shared machine.
#   bench/compare.sh [benchmark filter]      e.g. CORE=3 bench/compare.sh 'Threshold|CircleOp'
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-.}
core=${CORE:-0}
jobs=$(nproc)
for type in Release RelWithDebInfo; do
  dir=build-bench-$type
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type -DVESKAR_BUILD_TESTS=OFF -DVESKAR_BUILD_EXAMPLES=OFF >/dev/null
  cmake --build "$dir" -j"$jobs" --target iconic_bench region_bench >/dev/null
  for bench in iconic_bench region_bench; do
    taskset -c "$core" "$dir/bench/$bench" --benchmark_filter="$filter" --benchmark_repetitions=9 \
      --benchmark_enable_random_interleaving=true --benchmark_format=json >"$dir/$bench.json" 2>/dev/null
  done
done
python3 - <<'PY'
import json
# (ours, reference) pairs; the OpenCV cases of iconic_bench end in /1 (one thread).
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
    ("BM_RegionPipeline", "BM_RegionPipelineBitmap"),
    ("BM_DilationCircle", "BM_DilationCircleBitmap"),
] + [(f"BM_CircleOp3_5/op:{k}", f"BM_OpenCVCircleOp3_5/op:{k}") for k in range(4)]
for build in ("Release", "RelWithDebInfo"):
    fastest, unit = {}, {}
    for bench in ("iconic_bench", "region_bench"):
        with open(f"build-bench-{build}/{bench}.json") as f:
            text = f.read()
        # A filter that matches none of a binary's benchmarks leaves its output empty.
        if text.strip():
            for r in json.loads(text)["benchmarks"]:
                if r.get("run_type") != "iteration":
                    continue
                name = r["run_name"]
                fastest[name] = min(fastest.get(name, float("inf")), r["real_time"])
                unit[name] = r["time_unit"]
    print(f"== {build} (fastest of 9)")
    for name in sorted(fastest):
        print(f"  {name:42s} {fastest[name]:12.3f} {unit[name]}")
    for ours, ref in pairs:
        if ours in fastest and ref in fastest and unit[ours] == unit[ref]:
            print(f"  ratio {ours} / {ref}: {fastest[ours] / fastest[ref]:.2f}")
PY
