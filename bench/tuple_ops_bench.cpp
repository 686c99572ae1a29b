// tuple_ops_bench.cpp: the core's tuple operators against plain C++ on the same data: tuple_add and
// tuple_mult of two 1,000,000-real tuples beside a loop over std::vector<double>, and tuple_sort of
// 1,000,000 reals beside std::sort, all through the library's global functions. Targets: within
// 1.5x of the loop, 1.2x of std::sort (build with -DVESKAR_BUILD_BENCH=ON, Release or RelWithDebInfo).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

using namespace VeskarLib;

namespace {

constexpr Vlong kN = 1000000;

const std::vector<double>& Data(unsigned seed) {
  static std::vector<double> a, b;
  std::vector<double>& v = seed == 1 ? a : b;
  if (v.empty()) {
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> u(-1e6, 1e6);
    v.resize(kN);
    for (double& x : v) x = u(g);
  }
  return v;
}

void BM_TupleAdd(benchmark::State& state) {
  const VTuple a(Data(1).data(), kN), b(Data(2).data(), kN);
  for (auto _ : state) {
    VTuple r;
    TupleAdd(a, b, &r);
    benchmark::DoNotOptimize(r.Length());
  }
}

void BM_LoopAdd(benchmark::State& state) {
  const std::vector<double>&a = Data(1), &b = Data(2);
  for (auto _ : state) {
    std::vector<double> r(a.size());
    for (size_t k = 0; k < a.size(); ++k) r[k] = a[k] + b[k];
    benchmark::DoNotOptimize(r.data());
  }
}

void BM_TupleMult(benchmark::State& state) {
  const VTuple a(Data(1).data(), kN), b(Data(2).data(), kN);
  for (auto _ : state) {
    VTuple r;
    TupleMult(a, b, &r);
    benchmark::DoNotOptimize(r.Length());
  }
}

void BM_LoopMult(benchmark::State& state) {
  const std::vector<double>&a = Data(1), &b = Data(2);
  for (auto _ : state) {
    std::vector<double> r(a.size());
    for (size_t k = 0; k < a.size(); ++k) r[k] = a[k] * b[k];
    benchmark::DoNotOptimize(r.data());
  }
}

void BM_TupleSort(benchmark::State& state) {
  const VTuple a(Data(1).data(), kN);
  for (auto _ : state) {
    VTuple r;
    TupleSort(a, &r);
    benchmark::DoNotOptimize(r.Length());
  }
}

void BM_StdSort(benchmark::State& state) {
  const std::vector<double>& a = Data(1);
  for (auto _ : state) {
    std::vector<double> r(a);  // the sort, like tuple_sort, answers a sorted copy
    std::sort(r.begin(), r.end());
    benchmark::DoNotOptimize(r.data());
  }
}

}  // namespace

BENCHMARK(BM_TupleAdd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopAdd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TupleMult)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopMult)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TupleSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSort)->Unit(benchmark::kMillisecond);
