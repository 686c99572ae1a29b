// Every operator that turns a real into a 64-bit integer takes the integers' whole range: -2^63 is
// an integer (the smallest), 2^63 is beyond the largest. Each user of the one check at both ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "VeskarLib/VOperators.h"
#include "error_codes.h"
#include "support/call_codes.h"
#include "support/math_values.h"

namespace {

using namespace VeskarLib;

// What a call gave: the text of its result, or its code and its extended error text.
std::string Outcome(const std::function<VTuple()>& call) {
  VTuple out;
  std::string message;
  const unsigned code = veskar_test::CodeOf([&] { out = call(); }, &message);
  return code == verr::kOk ? std::string(out.ToString().Text()) : std::to_string(code) + " " + message;
}

TEST(Int64Bound, RealsFromMinus2To63AreIntegersAnd2To63IsNot) {
  const VTuple m = veskar_test::MatrixOf(2, 2, {1, 2, 3, 4});
  const std::string refused = std::to_string(verr::kErrParamValue) + " ";
  const std::string beyond = std::to_string(verr::kErrValueIndex) + " ";
  struct Case {
    const char* what;
    std::function<VTuple(double)> call;
    std::string at_minus_2_63;  // a part of the outcome at -2^63
    std::string at_2_63;        // and at 2^63
  } cases[] = {
      {"tuple_int", [](double v) { VTuple o; TupleInt(VTuple(v), &o); return o; }, "-9223372036854775808",
       refused + "tuple_int: "},
      {"tuple_round", [](double v) { VTuple o; TupleRound(VTuple(v), &o); return o; }, "-9223372036854775808",
       refused + "tuple_round: "},
      {"tuple_string of an integer format", [](double v) { VTuple o; TupleString(VTuple(v), VTuple("d"), &o); return o; },
       "-9223372036854775808", refused + "tuple_string: "},
      // A matrix index: the smallest integer is an index outside the matrix, 2^63 no integer at all.
      {"get_value_matrix",
       [&](double v) { VTuple o; GetValueMatrix(m, VTuple(v), VTuple(0.0), &o); return o; },
       beyond + "get_value_matrix: element (-9223372036854775808, 0) lies outside the 2 x 2 matrix",
       beyond + "get_value_matrix: Row"},
  };
  for (const Case& c : cases) {
    const std::string low = Outcome([&] { return c.call(-0x1p63); });
    const std::string high = Outcome([&] { return c.call(0x1p63); });
    EXPECT_NE(low.find(c.at_minus_2_63), std::string::npos) << c.what << " at -2^63: " << low;
    EXPECT_NE(high.find(c.at_2_63), std::string::npos) << c.what << " at 2^63: " << high;
  }
}

}  // namespace
