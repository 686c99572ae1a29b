// window_bench.cpp: disp_region of 2,600 blobs into a 2048 x 2048 off-screen window, beside
// filling the same runs into three plain colour planes with memset (what the window's buffer work
// comes down to, without the protocol, the part scaling and the colour cycling).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

using namespace VeskarLib;

namespace {

constexpr int kSide = 2048;

// Bright discs on a 40-pixel grid: about 2,600 blobs.
VObject Blobs() {
  std::vector<uint8_t> p(static_cast<size_t>(kSide) * kSide);
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) {
      const int dr = r % 40 - 20, dc = c % 40 - 20;
      p[static_cast<size_t>(r) * kSide + c] = dr * dr + dc * dc < 150 ? 220 : 30;
    }
  VObject image, region, blobs;
  GenImage1(&image, "byte", Vlong(kSide), Vlong(kSide), Vlong(reinterpret_cast<intptr_t>(p.data())));
  Threshold(image, &region, 128.0, 255.0);
  Connection(region, &blobs);
  return blobs;
}

struct Run {
  Vlong row, cb, ce;
};

// The runs of the blobs, from their points.
std::vector<Run> RunsOf(const VObject& blobs) {
  VObject all;
  Union1(blobs, &all);
  VTuple rows, cols;
  GetRegionPoints(all, &rows, &cols);
  std::vector<Run> runs;
  for (Vlong k = 0; k < rows.Length(); ++k) {
    const Vlong r = rows[k].L(), c = cols[k].L();
    if (!runs.empty() && runs.back().row == r && runs.back().ce + 1 == c)
      runs.back().ce = c;
    else
      runs.push_back({r, c, c});
  }
  return runs;
}

void BM_DispRegionBlobs(benchmark::State& state) {
  VObject blobs = Blobs();
  VTuple count;
  CountObj(blobs, &count);
  VTuple win;
  OpenWindow(0, 0, kSide, kSide, 0, "buffer", "", &win);
  SetColor(win, "red");
  for (auto _ : state) DispRegion(blobs, win);
  state.counters["blobs"] = static_cast<double>(count[0].L());
  CloseWindow(win);
}
BENCHMARK(BM_DispRegionBlobs)->Unit(benchmark::kMicrosecond);

void BM_FillRunsPlainBuffer(benchmark::State& state) {
  const std::vector<Run> runs = RunsOf(Blobs());
  std::vector<uint8_t> planes[3];
  for (auto& p : planes) p.assign(static_cast<size_t>(kSide) * kSide, 0);
  const uint8_t rgb[3] = {255, 0, 0};
  for (auto _ : state) {
    for (const Run& r : runs) {
      const size_t at = static_cast<size_t>(r.row) * kSide + static_cast<size_t>(r.cb);
      const size_t n = static_cast<size_t>(r.ce - r.cb + 1);
      for (int p = 0; p < 3; ++p) std::memset(planes[p].data() + at, rgb[p], n);
    }
    benchmark::DoNotOptimize(planes[0].data());
    benchmark::ClobberMemory();
  }
  state.counters["runs"] = static_cast<double>(runs.size());
}
BENCHMARK(BM_FillRunsPlainBuffer)->Unit(benchmark::kMicrosecond);

}  // namespace
