// Values through the bundled core's own tuple operators: the order of the operands shows in every
// result that is not symmetric (2 - t, "a" + t, 1 << t, t < 2.0), whatever the form; the core path
// of the comparisons decides what the fast path does not take (integer against real, handles, empty
// tuples), and the core's errors arrive as VOperatorException (shown as "error <code>").
#include <cmath>
#include <functional>
#include <limits>

#include "support.h"

using namespace VeskarLib;

namespace tuple_ops_test {
namespace {

// The two overloads let every row yield a string: arithmetic answers a tuple and lands here, a
// comparison answers a bool and takes the one below.
std::string Text(const VTuple& t) { return TextOf(t); }
std::string Text(bool b) { return b ? "true" : "false"; }

// No operator is scripted here, so the expected texts are real results. Each row runs one
// expression and turns its result, or the core's error, into text, which lets values, truth values
// and failures share one table.
TEST(TupleOperatorValues, ThroughTheBundledCore) {
  const VTuple five(Vlong(5)), b("b"), twelve(Vlong(12)), three(Vlong(3)), one(Vlong(1)), two_real(2.0);
  Vlong v[] = {1, 2, 3};
  const VTuple ints(v, 3);
  Vlong w[] = {1, 3};
  // pair12 takes just the first two of the three values in v, so it is [1, 2] and differs from
  // pair13 in the last value only.
  const VTuple pair13(w, 2), pair12(v, 2);
  const VTupleElement ints_last(&ints, 2);  // 3, read in place
  const VTupleElement b_first(&b, 0);       // "b", through tuple_select
  const VHandle h1 = TestHandle(), h2 = TestHandle();
  const VTuple nan(std::numeric_limits<double>::quiet_NaN());
  // As a double, 2^53+1 would round to 2^53. The rows that compare it with the real 2^53 expect >
  // to be true and == to be false, so the core has to compare an integer with a real without
  // rounding the integer first.
  const Vlong p53 = Vlong(1) << 53;
  struct Row {
    const char* name;
    std::function<std::string()> run;
    // The text also shows the type of the result: 12 / 3 gives "4", an integer, while 12 / 3.0
    // gives "4.0", a real. Strings keep their quotes, so "b" + 1 is expected as "b1" within
    // quotes.
    std::string expected;
  } rows[] = {
      {"2 - t(5)", [&] { return Text(2 - five); }, "-3"},
      {"t(5) - 2", [&] { return Text(five - 2); }, "3"},
      {"2.5 - t(5)", [&] { return Text(2.5 - five); }, "-2.5"},
      {"t[2] - t(5)", [&] { return Text(ints_last - five); }, "-2"},
      {"\"a\" + t(\"b\")", [&] { return Text("a" + b); }, "\"ab\""},
      {"t(\"b\") + L\"a\"", [&] { return Text(b + L"a"); }, "\"ba\""},
      {"VString(\"a\") + b[0]", [&] { return Text(VString("a") + b_first); }, "\"ab\""},
      {"b[0] + 1", [&] { return Text(b_first + 1); }, "\"b1\""},
      {"[1, 2, 3] * 2", [&] { return Text(ints * 2); }, "[2, 4, 6]"},
      {"t(12) / 3", [&] { return Text(twelve / 3); }, "4"},
      {"12 / t(3)", [&] { return Text(Vlong(12) / three); }, "4"},
      {"t(12) / 3.0 (mixed)", [&] { return Text(twelve / 3.0); }, "4.0"},
      {"7 % t(3)", [&] { return Text(7 % three); }, "1"},
      {"t(3) % 7", [&] { return Text(three % 7); }, "3"},
      {"1 << t(3)", [&] { return Text(1 << three); }, "8"},
      {"t(3) << 1", [&] { return Text(three << 1); }, "6"},
      {"t(12) >> 1", [&] { return Text(twelve >> 1); }, "6"},
      {"1 >> t(3)", [&] { return Text(1 >> three); }, "0"},
      {"t(12) | 3", [&] { return Text(twelve | 3); }, "15"},
      {"t(12) & 10", [&] { return Text(twelve & 10); }, "8"},
      {"t(12) ^ 10", [&] { return Text(twelve ^ 10); }, "6"},
      {"1 < t(2.0)", [&] { return Text(1 < two_real); }, "true"},
      {"t(2.0) < 1", [&] { return Text(two_real < 1); }, "false"},
      {"t(2.0) > 1", [&] { return Text(two_real > 1); }, "true"},
      {"1 >= t(2.0)", [&] { return Text(1 >= two_real); }, "false"},
      {"1 <= t(2.0)", [&] { return Text(1 <= two_real); }, "true"},
      {"\"a\" < t(\"b\")", [&] { return Text("a" < b); }, "true"},
      {"t(\"b\") < \"a\"", [&] { return Text(b < "a"); }, "false"},
      {"b[0] == \"b\"", [&] { return Text(b_first == "b"); }, "true"},
      {"[1, 2] == [1, 2]", [&] { return Text(pair12 == pair12); }, "true"},
      {"[1, 2] != [1, 3]", [&] { return Text(pair12 != pair13); }, "true"},
      {"[1, 2] == [1, 3]", [&] { return Text(pair12 == pair13); }, "false"},
      {"array 1 && array 1", [&] { return Text(ArrayTuple(Vlong(1)) && ArrayTuple(Vlong(1))); }, "true"},
      {"array 0 || array 0", [&] { return Text(ArrayTuple(Vlong(0)) || ArrayTuple(Vlong(0))); }, "false"},
      {"array 0 || array 1", [&] { return Text(ArrayTuple(Vlong(0)) || ArrayTuple(Vlong(1))); }, "true"},
      {"Vlong 1 == t(1.0)", [&] { return Text(Vlong(1) == VTuple(1.0)); }, "true"},
      {"2^53+1 > t(2^53 as real)", [&] { return Text(p53 + 1 > VTuple(double(p53))); }, "true"},
      {"2^53+1 == t(2^53 as real)", [&] { return Text(p53 + 1 == VTuple(double(p53))); }, "false"},
      {"t(NaN) != Vlong 1", [&] { return Text(nan != Vlong(1)); }, "true"},
      {"t(NaN) >= Vlong 1", [&] { return Text(nan >= Vlong(1)); }, "false"},
      {"h1 == t(h1)", [&] { return Text(h1 == VTuple(h1)); }, "true"},
      {"h1 != t(h2)", [&] { return Text(h1 != VTuple(h2)); }, "true"},
      {"empty == empty", [&] { return Text(VTuple() == VTuple()); }, "true"},
      {"empty < t(1)", [&] { return Text(VTuple() < one); }, "true"},
      {"t(1.0) && t(1): integers only", [&] { return Text(VTuple(1.0) && one); }, "error 9005"},
      {"t(\"b\") - 1: no strings", [&] { return Text(b - 1); }, "error 9005"},
      {"[1, 2, 3] + [1, 3]: lengths", [&] { return Text(ints + pair13); }, "error 9008"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string answer;
    // Only the core's errors become an answer. Any other exception leaves the loop and fails the
    // test, so a row that expects an error cannot pass on a failure of another kind.
    try {
      answer = row.run();
    } catch (const VOperatorException& e) {
      // The code tells the reasons apart: 9005 is expected for operand types the operator does not
      // take, such as a real with && or a string with -, and 9008 for tuples of three and two
      // values added together.
      answer = "error " + std::to_string(e.ErrorCode());
    }
    EXPECT_EQ(answer, row.expected);
  }
  // five and ints took part in many rows, ints also in the addition that fails, and must still
  // hold their first values: an operator may not write its result into an operand.
  EXPECT_EQ(five.L(), 5);
  EXPECT_EQ(Text(ints), "[1, 2, 3]");
}

}  // namespace
}  // namespace tuple_ops_test
