// Several threads on one tool record, through the global functions: sets of different names, gets,
// clones by serialise and deserialise, and a clear in the middle of it all. CI runs these under
// ThreadSanitizer (ctest label "concurrency").
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "error_codes.h"
#include "support/tools_support.h"

using namespace VeskarLib;
using namespace tools_test;
using namespace verr;

namespace {

constexpr int kRounds = 300;

TEST(ToolRecordThreads, SetsGetsAndClonesOfOneRecord) {
  VTuple model;
  CreateBarCodeModel(TupleOfStrings({"a", "b"}), TupleOfLongs({0, 0}), &model);
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < 2; ++k)
    threads.emplace_back([&, k] {
      for (Vlong r = 0; r < kRounds; ++r)
        if (set_bar_code_param(model, VTuple(k ? "b" : "a"), VTuple(r)) != kOk) ++bad;
    });
  threads.emplace_back([&] {
    VTuple got;
    for (int r = 0; r < kRounds; ++r)
      if (get_bar_code_param(model, TupleOfStrings({"a", "b"}), &got) != kOk || got.Length() != 2) ++bad;
  });
  threads.emplace_back([&] {
    for (int r = 0; r < kRounds / 10; ++r) {
      VTuple item, clone, got;
      if (serialize_bar_code_model(model, &item) != kOk || deserialize_bar_code_model(item, &clone) != kOk ||
          get_bar_code_param(clone, VTuple("a"), &got) != kOk)
        ++bad;
      ClearHandle(Mixed({CH(H(item)), CH(H(clone))}));
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
  VTuple got;
  GetBarCodeParam(model, TupleOfStrings({"a", "b"}), &got);
  EXPECT_TRUE(Same(got, TupleOfLongs({kRounds - 1, kRounds - 1}))) << Show(got);
  ClearBarCodeModel(model);
}

// A clear while other threads use the record: each of their calls either works or answers 9003,
// and nothing is left behind (the test main checks the counters).
TEST(ToolRecordThreads, ClearWhileInUse) {
  VTuple model;
  CreateBarCodeModel(VTuple("a"), VTuple(Vlong(1)), &model);
  std::atomic<int> other{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < 3; ++k)
    threads.emplace_back([&] {
      for (int r = 0; r < kRounds; ++r) {
        VTuple got, item;
        const unsigned a = get_bar_code_param(model, VTuple("a"), &got);
        const unsigned b = serialize_bar_code_model(model, &item);
        if ((a != kOk && a != kErrHandle) || (b != kOk && b != kErrHandle)) ++other;
        if (b == kOk) ClearSerializedItem(item);
      }
    });
  ClearAllBarCodeModels();
  for (auto& t : threads) t.join();
  EXPECT_EQ(other.load(), 0);
  VTuple got;
  EXPECT_EQ(get_bar_code_param(model, VTuple("a"), &got), kErrHandle);
}

}  // namespace
