// serial_repeat_bench.cpp: serialize_handle of five dictionaries that each hold the previous one
// 1000 times (10^15 copies of the innermost one; before, this ran for minutes) beside the reference
// of one flat dictionary with as many entries (5000 integers). Every store is written once and met
// again as an 8-byte back-reference, so the nested one costs what its 5000 entries cost.
#include <benchmark/benchmark.h>

#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

using namespace VeskarLib;

namespace {

VTuple NestedRepeated() {
  VTuple dict;
  CreateDict(&dict);
  SetDictTuple(dict, VTuple("text"), VTuple("x"));
  for (int level = 0; level < 5; ++level) {
    VTuple outer;
    CreateDict(&outer);
    for (Vlong k = 0; k < 1000; ++k) SetDictTuple(outer, VTuple(k), dict);
    dict = outer;
  }
  return dict;
}

VTuple Flat() {
  VTuple dict;
  CreateDict(&dict);
  for (Vlong k = 0; k < 5000; ++k) SetDictTuple(dict, VTuple(k), VTuple(k));
  return dict;
}

void Run(benchmark::State& state, const VTuple& dict) {
  for (auto _ : state) {
    VTuple item;
    SerializeHandle(dict, &item);
    benchmark::DoNotOptimize(item.Length());
  }
}

void BM_SerializeNestedRepeated(benchmark::State& state) { Run(state, NestedRepeated()); }
void BM_SerializeFlatSameEntries(benchmark::State& state) { Run(state, Flat()); }

}  // namespace

BENCHMARK(BM_SerializeNestedRepeated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SerializeFlatSameEntries)->Unit(benchmark::kMicrosecond);
