// element_bench.cpp: reading and writing the values of a tuple of 1,000,000 integers element by
// element, as application code does with results (t[k].L(), t[k] = v), beside a std::vector index
// loop, the tuple's own array (LArr) and, with OpenCV installed (VESKAR_BENCH_OPENCV),
// cv::Mat::at<int64_t> of a 1 x n matrix of 8-byte cells. Items per second are elements.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "VeskarLib/VTuple.h"

#ifdef VESKAR_BENCH_OPENCV
#include <opencv2/core.hpp>
#endif

using namespace VeskarLib;

namespace {

constexpr Vlong kCount = 1000000;

std::vector<Vlong> Values() {
  std::vector<Vlong> v(static_cast<size_t>(kCount));
  std::iota(v.begin(), v.end(), Vlong(0));
  return v;
}

}  // namespace

// ---- reading ----

static void BM_ElementRead(benchmark::State& state) {
  std::vector<Vlong> v = Values();
  VTuple t(v.data(), kCount);
  for (auto _ : state) {
    Vlong sum = 0;
    for (Vlong k = 0; k < t.Length(); ++k) sum += t[k].L();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ElementRead)->Unit(benchmark::kMillisecond);

// The same through a const tuple (the const operator[]).
static void BM_ElementReadConst(benchmark::State& state) {
  std::vector<Vlong> v = Values();
  const VTuple t(v.data(), kCount);
  for (auto _ : state) {
    Vlong sum = 0;
    for (Vlong k = 0; k < t.Length(); ++k) sum += t[k].L();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ElementReadConst)->Unit(benchmark::kMillisecond);

// The tuple's integers in place.
static void BM_ElementReadLArr(benchmark::State& state) {
  std::vector<Vlong> v = Values();
  VTuple t(v.data(), kCount);
  for (auto _ : state) {
    const Vlong* a = t.LArr();
    Vlong sum = 0;
    for (Vlong k = 0; k < t.Length(); ++k) sum += a[k];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ElementReadLArr)->Unit(benchmark::kMillisecond);

// Reference: an index loop over a vector (it vectorises).
static void BM_ElementReadStdVector(benchmark::State& state) {
  const std::vector<Vlong> src = Values();
  std::vector<int64_t> v(src.begin(), src.end());
  for (auto _ : state) {
    int64_t sum = 0;
    for (size_t k = 0; k < v.size(); ++k) sum += v[k];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ElementReadStdVector)->Unit(benchmark::kMillisecond);

#ifdef VESKAR_BENCH_OPENCV
// Reference: OpenCV's element access (8-byte cells; OpenCV 4 has no 64-bit integer depth).
static void BM_ElementReadOpenCVAt(benchmark::State& state) {
  cv::Mat m(1, static_cast<int>(kCount), CV_64FC1);
  for (int k = 0; k < m.cols; ++k) m.at<int64_t>(0, k) = k;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int k = 0; k < m.cols; ++k) sum += m.at<int64_t>(0, k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ElementReadOpenCVAt)->Unit(benchmark::kMillisecond);
#endif

// ---- writing ----

static void BM_ElementWrite(benchmark::State& state) {
  std::vector<Vlong> v = Values();
  VTuple t(v.data(), kCount);
  for (auto _ : state) {
    for (Vlong k = 0; k < kCount; ++k) t[k] = k + 1;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ElementWrite)->Unit(benchmark::kMillisecond);

static void BM_ElementWriteStdVector(benchmark::State& state) {
  const std::vector<Vlong> src = Values();
  std::vector<int64_t> v(src.begin(), src.end());
  for (auto _ : state) {
    for (size_t k = 0; k < v.size(); ++k) v[k] = static_cast<int64_t>(k) + 1;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ElementWriteStdVector)->Unit(benchmark::kMillisecond);

#ifdef VESKAR_BENCH_OPENCV
static void BM_ElementWriteOpenCVAt(benchmark::State& state) {
  cv::Mat m(1, static_cast<int>(kCount), CV_64FC1);
  for (auto _ : state) {
    for (int k = 0; k < m.cols; ++k) m.at<int64_t>(0, k) = k + 1;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ElementWriteOpenCVAt)->Unit(benchmark::kMillisecond);
#endif
