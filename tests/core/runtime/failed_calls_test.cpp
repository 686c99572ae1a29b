// failed_calls_test.cpp: a failed call of the core alone: the extended error information it leaves
// and no outputs, and the same refusal of a wrong argument from every family, naming the parameter
// as the registry describes it.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "error_codes.h"
#include "operator_ids.h"
#include "support/core_records.h"
#include "support/steps.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace steps;

namespace core_records {
namespace {

TEST_F(Core, FailedCallsLeaveExtendedErrorInfoAndNoOutputs) {
  std::vector<V> got;
  EXPECT_EQ(RunOp(vop::kFindDataCode2d, {}, &got), verr::kErrNotAvailable);
  int type = -1;
  ASSERT_EQ(RunOp(kExtendedErrorInfo, {}, &got, 0, &type), 2u);
  EXPECT_TRUE(Same(got, {S("find_data_code_2d")})) << Show(got);
  ASSERT_EQ(RunOp(kExtendedErrorInfo, {}, &got, 1), 2u);
  EXPECT_TRUE(Same(got, {L(verr::kErrNotAvailable)})) << Show(got);
  ASSERT_EQ(RunOp(kExtendedErrorInfo, {}, &got, 2), 2u);
  EXPECT_TRUE(Same(got, {S("Operator not available in the bundled core: find_data_code_2d")})) << Show(got);

  EXPECT_EQ(RunOp(vop::kTupleAdd, {{L(1), L(2)}, {L(1), L(2), L(3)}}, &got), verr::kErrLengths);
  ASSERT_EQ(RunOp(kExtendedErrorInfo, {}, &got, 2), 2u);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].s.find("lengths 2 and 3"), std::string::npos) << got[0].s;

  // Another thread has its own record: nothing failed there yet.
  std::thread([] {
    std::vector<V> none;
    EXPECT_EQ(RunOp(kExtendedErrorInfo, {}, &none), 2u);
    EXPECT_TRUE(none.empty());
  }).join();

  char buf[V_ERROR_BUFFER];
  VErrorMessage(verr::kErrNotAvailable, buf);
  EXPECT_STREQ(buf, "Operator not available in the bundled core");
  VErrorMessage(123456, buf);
  EXPECT_STREQ(buf, "Unknown error code 123456");
  for (unsigned code : {2u, verr::kErrEmptyOutput, verr::kErrNullOutputObject, verr::kErrProcIndex, verr::kErrNoMemory, verr::kErrLengths, verr::kErrTranscode}) {
    VErrorMessage(code, buf);
    EXPECT_EQ(std::string(buf).find("Unknown"), std::string::npos) << code;
  }
}

// Every family reads its arguments through one module: the same wrong input answers the same code,
// and the text names the parameter as the registry's parameter descriptions do (an operator
// without a description names the input's position).
TEST_F(Core, EveryFamilyAnswersAWrongArgumentAlike) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    int op;
    std::vector<std::vector<V>> inputs;
    unsigned code;
    const char* text;
  };
  const std::vector<V> funct = {L(1), D(0.0), D(1.0)};  // a 1D function of one point
  const Case cases[] = {
      {"iconic: several values for one integer", vop::kGenImageConst, {{S("byte")}, {L(1), S("a")}, {L(4)}}, verr::kErrLengths,
       "gen_image_const: Width: one value expected, got 2"},
      {"iconic: a text for an integer", vop::kGenImageConst, {{S("byte")}, {S("a")}, {L(4)}}, verr::kErrType,
       "gen_image_const: Width: an integer is expected"},
      {"iconic: a fraction for an integer", vop::kGenImageConst, {{S("byte")}, {D(2.5)}, {L(4)}}, verr::kErrType,
       "gen_image_const: Width: an integer is expected"},
      {"math: several values for one real", vop::kScaleYFunct1d, {funct, {L(1), S("a")}, {L(0)}}, verr::kErrLengths,
       "scale_y_funct_1d: Mult: one value expected, got 2"},
      {"math: a real that is not finite", vop::kScaleYFunct1d, {funct, {D(nan)}, {L(0)}}, verr::kErrParamValue,
       "scale_y_funct_1d: Mult: the value is not finite"},
      {"tools: a real that is not finite", vop::kWaitSeconds, {{D(nan)}}, verr::kErrParamValue,
       "wait_seconds: Seconds: the value is not finite"},
      {"tools: a text for a real", vop::kWaitSeconds, {{S("a")}}, verr::kErrType, "wait_seconds: Seconds: a number is expected"},
      {"tools: several values for one real", vop::kWaitSeconds, {{L(0), L(0)}}, verr::kErrLengths,
       "wait_seconds: Seconds: one value expected, got 2"},
      {"tuple: several values for one index", vop::kTupleSelectRange, {{L(1), L(2)}, {L(0), L(1)}, {L(1)}}, verr::kErrLengths,
       "tuple_select_range: LeftIndex: one value expected, got 2"},
  };
  for (const Case& k : cases) {
    std::vector<V> got;
    EXPECT_EQ(RunOp(k.op, k.inputs, &got), k.code) << k.what;
    ASSERT_EQ(RunOp(kExtendedErrorInfo, {}, &got, 2), 2u) << k.what;
    ASSERT_EQ(got.size(), 1u) << k.what;
    EXPECT_EQ(got[0].s, k.text) << k.what;
  }
}

}  // namespace
}  // namespace core_records
