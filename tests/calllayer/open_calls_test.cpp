// open_calls_test.cpp: a thread's list of open instances, when an instance that is not the innermost
// ends (by PostCall, by the failure rule, or abandoned): that one instance leaves the list, and the
// others stay open until they end themselves.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "error_codes.h"
#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;

namespace {

TEST(OpenCalls, AnInstanceEndedBelowTheInnermostLeavesOnlyItself) {
  const struct {
    const char* what;
    std::function<void(void*)> end;
  } ends[] = {
      {"PostCall with 2", [](void* p) { VeskarAPI::PostCall(p, V_MSG_OK); }},
      {"the failure rule", [](void* p) { EXPECT_THROW(VeskarAPI::PostCall(p, verr::kErrLibraryFailure), VOperatorException); }},
      {"abandoned", [](void* p) { VeskarAPI::AbandonCall(p); }},
  };
  for (const auto& e : ends) {
    for (size_t ended : {0u, 1u}) {  // the outermost or the middle one of three
      SCOPED_TRACE(std::string(e.what) + (ended == 0 ? ", outermost" : ", middle"));
      const long instances = vcore_test::counters().instances;
      std::vector<void*> open;
      for (int k = 0; k < 3; ++k) open.push_back(VeskarAPI::PreCall(vop::kTupleLength));
      e.end(open[ended]);
      for (size_t k = 0; k < open.size(); ++k) EXPECT_EQ(VeskarAPI::IsOpen(open[k]), k != ended) << k;
      for (size_t k = open.size(); k-- > 0;)
        if (k != ended) VeskarAPI::PostCall(open[k], V_MSG_OK);
      for (void* p : open) EXPECT_FALSE(VeskarAPI::IsOpen(p));
      EXPECT_EQ(vcore_test::counters().instances, instances);
    }
  }
}

}  // namespace
