// iconic_bench.cpp: figures of the bundled core's iconic objects: threshold beside a plain loop
// that writes a binary mask of the same image, connection of a region of scattered blobs, and the
// memory a filled 2048 x 2048 rectangle takes as runs.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <vector>

#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

using namespace VeskarLib;

namespace {

// A byte image of smooth background with bright discs on a grid, as a camera might see parts.
std::vector<uint8_t> Pixels(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const int dr = r % 40 - 20, dc = c % 40 - 20;
      const bool disc = dr * dr + dc * dc < 120 + (r / 40 + c / 40) % 5 * 20;
      p[static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(disc ? 200 + (r + c) % 40 : 20 + (r / 4 + c / 8) % 60);
    }
  }
  return p;
}

VObject Image(const std::vector<uint8_t>& p, int w, int h) {
  VObject image;
  GenImage1(&image, "byte", Vlong(w), Vlong(h), Vlong(reinterpret_cast<intptr_t>(p.data())));
  return image;
}

void BM_Threshold(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<uint8_t> p = Pixels(w, h);
  VObject image = Image(p, w, h);
  for (auto _ : state) {
    VObject region;
    Threshold(image, &region, 128.0, 255.0);
    benchmark::DoNotOptimize(region.Key());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_Threshold)->Args({640, 480})->Args({2048, 2048});

void BM_PlainMaskLoop(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<uint8_t> p = Pixels(w, h);
  for (auto _ : state) {
    std::vector<uint8_t> mask(p.size());
    const uint8_t lo = 128, hi = 255;
    for (size_t i = 0; i < p.size(); ++i) mask[i] = p[i] >= lo && p[i] <= hi;
    benchmark::DoNotOptimize(mask.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_PlainMaskLoop)->Args({640, 480})->Args({2048, 2048});

void BM_Connection(benchmark::State& state) {
  const int n = 2048;
  const std::vector<uint8_t> p = Pixels(n, n);
  VObject image = Image(p, n, n);
  VObject region;
  Threshold(image, &region, 128.0, 255.0);
  VTuple count;
  for (auto _ : state) {
    VObject parts;
    Connection(region, &parts);
    CountObj(parts, &count);
  }
  state.counters["components"] = static_cast<double>(count.L());
}
BENCHMARK(BM_Connection);

void BM_FilledRectangleMemory(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    VObject region;
    GenRectangle1(&region, 0.0, 0.0, 2047.0, 2047.0);
    bytes = mallinfo2().uordblks - before;
    benchmark::DoNotOptimize(region.Key());
  }
  state.counters["region_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FilledRectangleMemory);

}  // namespace
