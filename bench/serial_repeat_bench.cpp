// serial_repeat_bench.cpp: serialize_handle of a dictionary in which each of 14, 16 and 18 levels
// holds the level below twice (2^levels copies of the innermost dictionary are written out), beside
// the reference of writing as many bytes into a fresh buffer from a block already made. Every
// distinct store is planned once and a repeated one is copied from its first block, so the time
// follows the bytes written; before, each level serialised its nested stores again into buffers of
// their own (23 levels took seconds).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

using namespace VeskarLib;

namespace {

VTuple Nested(int levels) {
  VTuple dict;
  CreateDict(&dict);
  SetDictTuple(dict, VTuple("text"), VTuple("leaf"));
  for (int l = 0; l < levels; ++l) {
    VTuple outer;
    CreateDict(&outer);
    SetDictTuple(outer, VTuple(Vlong(0)), dict);
    SetDictTuple(outer, VTuple(Vlong(1)), dict);
    dict = outer;
  }
  return dict;
}

Vlong SerializedSize(const VTuple& dict) {
  VTuple item, pointer, size;
  SerializeHandle(dict, &item);
  GetSerializedItemPtr(item, &pointer, &size);
  return size[0].L();
}

void BM_SerializeRepeatedStores(benchmark::State& state) {
  const VTuple dict = Nested(static_cast<int>(state.range(0)));
  const Vlong bytes = SerializedSize(dict);
  for (auto _ : state) {
    VTuple item;
    SerializeHandle(dict, &item);
    benchmark::DoNotOptimize(item.Length());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The reference: the same number of bytes copied into a new buffer (what writing the block costs
// at the least).
void BM_CopySameBytes(benchmark::State& state) {
  const Vlong bytes = SerializedSize(Nested(static_cast<int>(state.range(0))));
  const std::vector<unsigned char> source(static_cast<size_t>(bytes), 0x5a);
  for (auto _ : state) {
    std::vector<unsigned char> out(source.size());
    std::memcpy(out.data(), source.data(), source.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_SerializeRepeatedStores)->Arg(14)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopySameBytes)->Arg(14)->Arg(16)->Arg(18)->Unit(benchmark::kMillisecond);
