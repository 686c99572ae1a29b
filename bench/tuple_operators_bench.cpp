// tuple_operators_bench.cpp: the comparison of two single numbers answered in place (no core call)
// against a plain C++ comparison of the same values and against the core path of the same operator,
// forced with one-value tuples whose value lies in the core's element storage instead of inline.
// Figures are printed only.
#include <benchmark/benchmark.h>

#include <cstring>
#include <type_traits>

#include "VeskarLib/VException.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VTupleOperators.h"

using namespace VeskarLib;

namespace {

// A one-value tuple that takes over a record whose value lies in a block of core memory.
template <class T>
VTuple ArrayTuple(T value) {
  void* storage = nullptr;
  VXAlloc(nullptr, sizeof(Vpar), &storage);
  std::memcpy(storage, &value, sizeof value);
  VCTUPLE record{};
  record.type = std::is_floating_point<T>::value ? V_TYPE_DOUBLE : V_TYPE_LONG;
  record.length = 1;
  record.array = storage;
  record.elem = storage;
  return VTuple(record, false);
}

template <class T>
void FastPath(benchmark::State& state, T x, T y) {
  const VTuple a(x), b(y);
  for (auto _ : state) {
    const VTuple* pa = &a;
    const VTuple* pb = &b;
    benchmark::DoNotOptimize(pa);
    benchmark::DoNotOptimize(pb);
    bool r = *pa < *pb;
    benchmark::DoNotOptimize(r);
  }
}

template <class T>
void PlainCpp(benchmark::State& state, T x, T y) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    bool r = x < y;
    benchmark::DoNotOptimize(r);
  }
}

template <class T>
void CorePath(benchmark::State& state, T x, T y) {
  const VTuple a = ArrayTuple(x), b = ArrayTuple(y);
  try {
    (void)(a < b);
  } catch (const VException& e) {
    state.SkipWithError(e.ErrorMessage().Text());
    return;
  }
  for (auto _ : state) {
    bool r = a < b;
    benchmark::DoNotOptimize(r);
  }
}

void BM_LessIntsFastPath(benchmark::State& s) { FastPath<Vlong>(s, 1, 2); }
void BM_LessIntsPlainCpp(benchmark::State& s) { PlainCpp<Vlong>(s, 1, 2); }
void BM_LessIntsCorePath(benchmark::State& s) { CorePath<Vlong>(s, 1, 2); }
void BM_LessRealsFastPath(benchmark::State& s) { FastPath<double>(s, 1.5, 2.5); }
void BM_LessRealsPlainCpp(benchmark::State& s) { PlainCpp<double>(s, 1.5, 2.5); }
void BM_LessRealsCorePath(benchmark::State& s) { CorePath<double>(s, 1.5, 2.5); }

// A mixed form on the fast path: the int becomes a temporary tuple first (one allocation), and the
// tuple operand is copied (its directly held value cloned), as every form but (VTuple, VTuple) does.
void BM_LessTupleIntFormFastPath(benchmark::State& state) {
  const VTuple a(Vlong(1));
  for (auto _ : state) {
    const VTuple* pa = &a;
    benchmark::DoNotOptimize(pa);
    bool r = *pa < 2;
    benchmark::DoNotOptimize(r);
  }
}

}  // namespace

BENCHMARK(BM_LessIntsFastPath);
BENCHMARK(BM_LessIntsPlainCpp);
BENCHMARK(BM_LessIntsCorePath);
BENCHMARK(BM_LessRealsFastPath);
BENCHMARK(BM_LessRealsPlainCpp);
BENCHMARK(BM_LessRealsCorePath);
BENCHMARK(BM_LessTupleIntFormFastPath);
