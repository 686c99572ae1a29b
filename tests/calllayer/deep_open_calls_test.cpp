// deep_open_calls_test.cpp: a thread's list of open instances nested deeper than the entries it
// keeps in place: an instance that ends below the innermost leaves the list exactly, at every
// depth around the first one kept beyond those entries, so the calls opened after it are known open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;

namespace {

TEST(DeepOpenCalls, AnInstanceEndedBelowTheInnermostLeavesOnlyItselfAtEveryDepth) {
  for (size_t depth = 14; depth <= 19; ++depth) {  // the list keeps 16 calls in place
    SCOPED_TRACE("depth " + std::to_string(depth));
    const long instances = vcore_test::counters().instances;
    std::vector<void*> open;
    for (size_t k = 0; k < depth; ++k) open.push_back(VeskarAPI::PreCall(vop::kTupleLength));
    VeskarAPI::PostCall(open.front(), V_MSG_OK);  // the outermost ends first
    open.erase(open.begin());
    for (int k = 0; k < 2; ++k) open.push_back(VeskarAPI::PreCall(vop::kTupleLength));
    for (size_t k = 0; k < open.size(); ++k) EXPECT_TRUE(VeskarAPI::IsOpen(open[k])) << "call " << k;
    for (size_t k = open.size(); k-- > 0;) {
      VeskarAPI::PostCall(open[k], V_MSG_OK);
      EXPECT_FALSE(VeskarAPI::IsOpen(open[k])) << "call " << k;
    }
    EXPECT_EQ(vcore_test::counters().instances, instances);
  }
}

}  // namespace
