// iconic_bench.cpp: figures of the bundled core's iconic objects beside references in the same
// binary: threshold beside a plain loop that writes a binary mask of the same image, image addition
// and scaling beside plain loops, and, when OpenCV is installed (VESKAR_BENCH_OPENCV), beside
// cv::threshold, cv::add, Mat::convertTo and cv::connectedComponents, single-threaded and with
// OpenCV's default threads. The plain loops work in fixed blocks of 32 pixels, a form GCC
// vectorises at -O2 and -O3 alike (checked with -fopt-info-vec), and are compiled with the same
// flags as the core. bench/compare.sh runs this in both build types and prints the ratios.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

#ifdef VESKAR_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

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

// A binary mask of lo <= v <= hi in fixed blocks of 32, which vectorises at -O2 and -O3.
void MaskLoop(const uint8_t* __restrict p, uint8_t* __restrict m, size_t n, uint8_t lo, uint8_t hi) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (size_t k = 0; k < 32; ++k) m[i + k] = (p[i + k] >= lo) & (p[i + k] <= hi);
  for (; i < n; ++i) m[i] = (p[i] >= lo) & (p[i] <= hi);
}

void BM_PlainMaskLoop(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<uint8_t> p = Pixels(w, h);
  std::vector<uint8_t> mask(p.size());
  for (auto _ : state) {
    MaskLoop(p.data(), mask.data(), p.size(), 128, 255);
    benchmark::DoNotOptimize(mask.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_PlainMaskLoop)->Args({640, 480})->Args({2048, 2048});

void BM_AddImage(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<uint8_t> p = Pixels(w, h), q = Pixels(h, w);
  VObject a = Image(p, w, h), b = Image(q, w, h);
  for (auto _ : state) {
    VObject sum;
    AddImage(a, b, &sum, 1.0, 0.0);
    benchmark::DoNotOptimize(sum.Key());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_AddImage)->Args({640, 480})->Args({2048, 2048});

// Saturating byte addition in fixed blocks of 32 (vectorises at -O2 and -O3).
void AddLoop(const uint8_t* __restrict p, const uint8_t* __restrict q, uint8_t* __restrict out, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (size_t k = 0; k < 32; ++k) {
      const unsigned v = unsigned(p[i + k]) + q[i + k];
      out[i + k] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(std::min(255u, unsigned(p[i]) + q[i]));
}

void BM_PlainAddLoop(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<uint8_t> p = Pixels(w, h), q = Pixels(h, w);
  for (auto _ : state) {
    std::vector<uint8_t> out(p.size());  // a new image, as add_image makes one
    AddLoop(p.data(), q.data(), out.data(), p.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_PlainAddLoop)->Args({640, 480})->Args({2048, 2048});

void BM_ScaleImage(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<uint8_t> p = Pixels(w, h);
  VObject a = Image(p, w, h);
  for (auto _ : state) {
    VObject scaled;
    ScaleImage(a, &scaled, 1.5, -10.0);
    benchmark::DoNotOptimize(scaled.Key());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_ScaleImage)->Args({640, 480})->Args({2048, 2048});

#ifdef VESKAR_BENCH_OPENCV
// The OpenCV cases take the thread count as their second argument (1, or 0 for OpenCV's default).
void UseThreads(const benchmark::State& state) { cv::setNumThreads(state.range(2) == 1 ? 1 : -1); }

void BM_OpenCVThreshold(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  UseThreads(state);
  std::vector<uint8_t> p = Pixels(w, h);
  cv::Mat src(h, w, CV_8UC1, p.data()), dst;
  for (auto _ : state) {
    cv::threshold(src, dst, 127, 255, cv::THRESH_BINARY);
    benchmark::DoNotOptimize(dst.data);
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_OpenCVThreshold)->Args({640, 480, 1})->Args({2048, 2048, 1})->Args({640, 480, 0})->Args({2048, 2048, 0});

void BM_OpenCVAdd(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  UseThreads(state);
  std::vector<uint8_t> p = Pixels(w, h), q = Pixels(h, w);
  cv::Mat a(h, w, CV_8UC1, p.data()), b(h, w, CV_8UC1, q.data());
  for (auto _ : state) {
    cv::Mat sum;  // a new image, as add_image makes one
    cv::add(a, b, sum);
    benchmark::DoNotOptimize(sum.data);
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_OpenCVAdd)->Args({640, 480, 1})->Args({2048, 2048, 1});

void BM_OpenCVScale(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  UseThreads(state);
  std::vector<uint8_t> p = Pixels(w, h);
  cv::Mat a(h, w, CV_8UC1, p.data());
  for (auto _ : state) {
    cv::Mat scaled;
    a.convertTo(scaled, CV_8U, 1.5, -10.0);
    benchmark::DoNotOptimize(scaled.data);
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_OpenCVScale)->Args({640, 480, 1})->Args({2048, 2048, 1});

void BM_OpenCVConnectedComponents(benchmark::State& state) {
  const int n = 2048;
  UseThreads(state);
  std::vector<uint8_t> p = Pixels(n, n);
  cv::Mat src(n, n, CV_8UC1, p.data()), mask, labels;
  cv::threshold(src, mask, 127, 255, cv::THRESH_BINARY);
  int count = 0;
  for (auto _ : state) count = cv::connectedComponents(mask, labels, 8, CV_32S);
  state.counters["components"] = count - 1;  // label 0 is the background
}
BENCHMARK(BM_OpenCVConnectedComponents)->Args({0, 0, 1})->Args({0, 0, 0});
#endif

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
