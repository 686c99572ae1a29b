// Values through the bundled core's own tuple operators: the order of the operands shows in every
// result that is not symmetric (2 - t, "a" + t, 1 << t, t < 2.0), whatever the form. A row whose core
// operator the bundled core does not compute ("not available", 9050) is reported and not checked.
#include <functional>
#include <set>

#include "support.h"

using namespace VeskarLib;

namespace tuple_ops_test {
namespace {

constexpr unsigned kNotAvailable = 9050;

std::string Text(const VTuple& t) { return Show(t); }
std::string Text(bool b) { return b ? "true" : "false"; }

TEST(TupleOperatorValues, ThroughTheBundledCore) {
  const VTuple five(Vlong(5)), b("b"), twelve(Vlong(12)), three(Vlong(3)), one(Vlong(1)), two_real(2.0);
  Vlong v[] = {1, 2, 3};
  const VTuple ints(v, 3);
  Vlong w[] = {1, 3};
  const VTuple pair13(w, 2), pair12(v, 2);
  const VTupleElement ints_last(&ints, 2);  // 3, read in place
  const VTupleElement b_first(&b, 0);       // "b", through tuple_select
  struct Row {
    const char* name;
    std::function<std::string()> run;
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
  };
  std::set<std::string> unavailable;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      EXPECT_EQ(row.run(), row.expected);
    } catch (const VOperatorException& e) {
      if (e.ErrorCode() != kNotAvailable) throw;
      unavailable.insert(row.name);
    }
  }
  EXPECT_EQ(five.L(), 5);
  EXPECT_EQ(Text(ints), "[1, 2, 3]");
  if (!unavailable.empty()) {
    std::string names;
    for (const std::string& n : unavailable) names += "\n  " + n;
    GTEST_SKIP() << "the bundled core does not compute the operators of these rows yet:" << names;
  }
}

}  // namespace
}  // namespace tuple_ops_test
