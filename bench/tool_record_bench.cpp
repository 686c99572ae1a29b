// tool_record_bench.cpp: Clone of a tool record through its class (serialize_shape_model, then
// deserialize_shape_model: two calls through the whole call protocol, the record written to and
// parsed from its item block) beside a plain deep copy of the same named values as a programmer
// keeps them in memory (a std::map from name to a vector of values), and beside the core's own
// one-call copy of a record (copy_metrology_model). Records of 8 creation values (a shape model's)
// and of 8 values plus one of 1000 reals.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "VeskarLib/VMetrologyModel.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VShapeModel.h"

using namespace VeskarLib;

namespace {

// The same record as plain values.
using Value = std::variant<long long, double, std::string>;
using PlainRecord = std::map<std::string, std::vector<Value>>;

PlainRecord Plain(long long big) {
  PlainRecord r;
  r["c0"] = {4LL};
  r["c1"] = {-0.5};
  r["c2"] = {1.0};
  r["c3"] = {std::string("auto")};
  r["c4"] = {std::string("none")};
  r["c5"] = {std::string("use_polarity")};
  r["c6"] = {30LL};
  r["c7"] = {10LL};
  if (big) r["origin_row"] = std::vector<Value>(static_cast<size_t>(big), Value(0.25));
  return r;
}

VShapeModel Model(long long big) {
  VObject image;
  GenImageConst(&image, VTuple("byte"), VTuple(Vlong(8)), VTuple(Vlong(8)));
  VTuple h;
  CreateShapeModel(image, VTuple(Vlong(4)), VTuple(-0.5), VTuple(1.0), VTuple("auto"), VTuple("none"),
                   VTuple("use_polarity"), VTuple(Vlong(30)), VTuple(Vlong(10)), &h);
  if (big) {
    std::vector<double> values(static_cast<size_t>(big), 0.25);
    SetShapeModelOrigin(h, VTuple(values.data(), big), VTuple(0.0));
  }
  return VShapeModel(h.H());
}

void BM_CloneThroughClass(benchmark::State& state) {
  const VShapeModel model = Model(state.range(0));
  for (auto _ : state) {
    VShapeModel clone = model.Clone();
    benchmark::DoNotOptimize(clone);
  }
}

void BM_PlainDeepCopy(benchmark::State& state) {
  const PlainRecord record = Plain(state.range(0));
  for (auto _ : state) {
    PlainRecord copy = record;
    benchmark::DoNotOptimize(copy.size());
  }
}

void BM_CoreCopyOneCall(benchmark::State& state) {
  VTuple h;
  CreateMetrologyModel(&h);
  if (state.range(0)) {
    std::vector<double> values(static_cast<size_t>(state.range(0)), 0.25);
    SetMetrologyModelImageSize(h, VTuple(values.data(), state.range(0)), VTuple(Vlong(8)));
  }
  const VMetrologyModel model(h.H());
  for (auto _ : state) {
    VTuple copy;
    CopyMetrologyModel(h, VTuple("all"), &copy);
    VMetrologyModel owner(copy.H());  // released with the iteration, as a clone is
    benchmark::DoNotOptimize(owner);
  }
  ClearMetrologyModel(h);
}

}  // namespace

BENCHMARK(BM_CloneThroughClass)->Arg(0)->Arg(1000);
BENCHMARK(BM_PlainDeepCopy)->Arg(0)->Arg(1000);
BENCHMARK(BM_CoreCopyOneCall)->Arg(0)->Arg(1000);
