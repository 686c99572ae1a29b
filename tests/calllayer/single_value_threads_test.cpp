// single_value_threads_test.cpp: single-value forms that meet empty outputs on several threads at
// once: each thread's exception and its own extended error information name that thread's output.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VTuple.h"
#include "operator_ids.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;

namespace {

// The detail of a single-value form's empty output, as the exception carries it, and the calling
// thread's extended error information after it.
struct EmptyOutputSeen {
  std::string captured, info;
};

EmptyOutputSeen FailOnce(const std::function<void()>& call) {
  EmptyOutputSeen seen;
  try {
    call();
  } catch (const VOperatorException& e) {
    seen.captured = e.CapturedExtendedErrorMessage().Text();
  }
  VTuple op, code, message;
  GetExtendedErrorInfo(&op, &code, &message);
  seen.info = message.S().Text();
  return seen;
}

// Threads whose single-value calls meet empty outputs at once, each a different output of a
// different operator: each thread's exception and its own extended error information name its own
// output, never another thread's, and every call ends its instance.
TEST(SingleValueDetailThreads, EachThreadNamesItsOwnEmptyOutput) {
  const VRegion region(4.0, 5.0, 3.0);
  vcore_test::Script elliptic;
  elliptic.control_out = {{vcore_test::Value::D(3)}, {vcore_test::Value::D(2)}};
  vcore_test::script(vop::kEllipticAxis, elliptic);
  vcore_test::script(vop::kAreaCenter, vcore_test::Script{});
  const std::vector<std::function<void()>> calls = {
      [&] { double r = 0, c = 0; region.AreaCenter(&r, &c); },
      [&] { double rb = 0, phi = 0; region.EllipticAxis(&rb, &phi); },
  };
  std::vector<EmptyOutputSeen> expected;
  for (const auto& call : calls) {
    expected.push_back(FailOnce(call));
    ASSERT_NE(expected.back().captured, "");
  }
  ASSERT_NE(expected[0].captured, expected[1].captured);
  constexpr int kThreads = 8, kRounds = 200;
  std::vector<std::future<int>> wrong;
  for (int t = 0; t < kThreads; ++t)
    wrong.push_back(std::async(std::launch::async, [&, t] {
      int bad = 0;
      for (int k = 0; k < kRounds; ++k) {
        const EmptyOutputSeen seen = FailOnce(calls[t % 2]);
        const EmptyOutputSeen& want = expected[t % 2];
        bad += seen.captured != want.captured || seen.info != want.info;
      }
      return bad;
    }));
  for (auto& w : wrong) EXPECT_EQ(w.get(), 0);
  vcore_test::unscript_all();
}

}  // namespace
