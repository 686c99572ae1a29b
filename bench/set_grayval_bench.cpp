// set_grayval_bench.cpp: one pixel written by set_grayval, through the image class's member (the
// path a user writes) and through the global function, into a byte image that its key alone holds, on a 4000 x 4000 and a 100 x 100 image, beside the
// same write into a plain std::vector of the image's size. The image is written in place, so the
// time does not follow the image's size; BM_SetGrayvalShared writes an image that a second key
// shares, which copies its pixels on each call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "VeskarLib/VImage.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

using namespace VeskarLib;

namespace {

void BM_SetGrayval(benchmark::State& state) {
  const Vlong side = state.range(0);
  VObject image;
  GenImageConst(&image, "byte", side, side);
  Vlong i = 0;
  for (auto _ : state) {
    SetGrayval(image, i % side, (i * 7) % side, i & 255);
    ++i;
  }
}
BENCHMARK(BM_SetGrayval)->Arg(4000)->Arg(100);

void BM_ImageMemberSetGrayval(benchmark::State& state) {
  const Vlong side = state.range(0);
  VImage image("byte", side, side);
  Vlong i = 0;
  for (auto _ : state) {
    image.SetGrayval(i % side, (i * 7) % side, static_cast<double>(i & 255));
    ++i;
  }
}
BENCHMARK(BM_ImageMemberSetGrayval)->Arg(4000)->Arg(100);

void BM_SetGrayvalShared(benchmark::State& state) {
  const Vlong side = state.range(0);
  VObject image, shared;
  GenImageConst(&image, "byte", side, side);
  Vlong i = 0;
  for (auto _ : state) {
    CopyObj(image, &shared, 1, 1);
    SetGrayval(image, i % side, (i * 7) % side, i & 255);
    ++i;
  }
}
BENCHMARK(BM_SetGrayvalShared)->Arg(4000)->Arg(100);

// The reference: the same pixel written into a std::vector of the image's pixels.
void BM_VectorWrite(benchmark::State& state) {
  const int64_t side = state.range(0);
  std::vector<uint8_t> pixels(static_cast<size_t>(side * side));
  int64_t i = 0;
  for (auto _ : state) {
    pixels[static_cast<size_t>((i % side) * side + (i * 7) % side)] = static_cast<uint8_t>(i & 255);
    benchmark::ClobberMemory();
    ++i;
  }
  benchmark::DoNotOptimize(pixels.data());
}
BENCHMARK(BM_VectorWrite)->Arg(4000)->Arg(100);

}  // namespace
