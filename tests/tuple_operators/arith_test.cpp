// The call each operator makes on two tuples: the core operator it runs, how it hands over its two
// inputs and takes the output (with or without the interface encoding), and what the arithmetic
// operators answer (the core's output itself, an empty output as an empty tuple).
#include <functional>

#include "support.h"
#include "support/steps.h"

using namespace steps;

using namespace VeskarLib;

namespace tuple_ops_test {
namespace {

using vcore_test::Script;
using vcore_test::Value;

std::vector<Step> Protocol(int index, Step::Kind store, Step::Kind load) {
  const int flag = store == Step::StoreEnc ? 1 : 0;  // detail of StoreEnc: UTF-8 interface
  return {Create(index), {store, 0, flag}, {store, 1, flag}, InitOutp(0),
          Call(),          {load, 0},        Delete()};
}

// Two one-value integer tuples: the comparisons' fast path would take them, so the comparison rows
// use a real and an integer to reach the core; the arithmetic operators always call it.
TEST(TupleOperatorCalls, EachOperatorRunsItsCoreOperatorWithItsProtocol) {
  const VTuple one(Vlong(1)), two(Vlong(2)), half(0.5);
  VTuple answer;
  bool truth = false;
  struct Row {
    const char* name;
    int index;
    Step::Kind store, load;
    bool answers_bool;
    std::function<void()> run;
  } rows[] = {
      {"+", kAdd, Step::StoreEnc, Step::LoadEnc, false, [&] { answer = one + two; }},
      {"-", kSub, Step::StoreTuple, Step::LoadTuple, false, [&] { answer = one - two; }},
      {"*", kMult, Step::StoreTuple, Step::LoadTuple, false, [&] { answer = one * two; }},
      {"/", kDiv, Step::StoreTuple, Step::LoadTuple, false, [&] { answer = one / two; }},
      {"%", kMod, Step::StoreTuple, Step::LoadTuple, false, [&] { answer = one % two; }},
      {"|", kBor, Step::StoreTuple, Step::LoadTuple, false, [&] { answer = one | two; }},
      {"&", kBand, Step::StoreTuple, Step::LoadTuple, false, [&] { answer = one & two; }},
      {"^", kBxor, Step::StoreTuple, Step::LoadTuple, false, [&] { answer = one ^ two; }},
      {"<<", kLsh, Step::StoreTuple, Step::LoadTuple, false, [&] { answer = one << two; }},
      {">>", kRsh, Step::StoreTuple, Step::LoadTuple, false, [&] { answer = one >> two; }},
      {"==", kEqual, Step::StoreEnc, Step::LoadTuple, true, [&] { truth = one == half; }},
      {"!=", kNotEqual, Step::StoreEnc, Step::LoadTuple, true, [&] { truth = one != half; }},
      {"<", kLess, Step::StoreEnc, Step::LoadTuple, true, [&] { truth = one < half; }},
      {">", kGreater, Step::StoreEnc, Step::LoadTuple, true, [&] { truth = one > half; }},
      {"<=", kLessEqual, Step::StoreEnc, Step::LoadTuple, true, [&] { truth = one <= half; }},
      {">=", kGreaterEqual, Step::StoreEnc, Step::LoadTuple, true, [&] { truth = one >= half; }},
      {"&&", kAnd, Step::StoreTuple, Step::LoadTuple, true, [&] { truth = one && half; }},
      {"||", kOr, Step::StoreTuple, Step::LoadTuple, true, [&] { truth = one || half; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Script s;
    s.control_out = {{Value::L(42), Value::L(43)}};
    vcore_test::script(row.index, s);
    answer = VTuple();
    truth = false;
    EXPECT_EQ(Record(row.run), Protocol(row.index, row.store, row.load));
    if (row.answers_bool) {
      EXPECT_TRUE(truth) << "element 0 of the scripted answer is 42";
    } else {
      EXPECT_EQ(TextOf(answer), "[42, 43]") << "the core's output itself";
    }
    EXPECT_EQ(one.L(), 1);
    EXPECT_EQ(two.L(), 2);
  }
}

TEST(TupleOperatorCalls, ArithmeticRunsTheCoreEvenForTwoSingleIntegersAndKeepsAnEmptyOutput) {
  const VTuple three(Vlong(3));
  const int indices[] = {kAdd, kSub, kMult, kDiv, kMod, kBor, kBand, kBxor, kLsh, kRsh};
  for (int index : indices) vcore_test::script(index, Script{});  // an empty output 0
  std::vector<VTuple> results;
  const std::vector<Step> steps = Record([&] {
    results = {three + 1, three - 1, three * 1, three / 1, three % 1,
               three | 1, three & 1, three ^ 1, three << 1, three >> 1};
  });
  EXPECT_EQ(Created(steps), std::vector<int>(std::begin(indices), std::end(indices)));
  for (const VTuple& r : results) EXPECT_EQ(r.Length(), 0) << TextOf(r);
}

// t op t: both inputs are the one tuple's own record; the tuple is unchanged afterwards.
TEST(TupleOperatorCalls, OneTupleOnBothSidesIsHandedOverTwiceUnchanged) {
  Vlong v[] = {4, 5};
  const VTuple t(v, 2);
  const std::string before = Describe(t.GetVctupleRef());
  ScriptAnswer(kMult, 9);
  StartProbe();
  const VTuple product = t * t;
  const std::vector<StoredInput> seen = StopProbe();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].value, before);
  EXPECT_EQ(seen[1].value, before);
  EXPECT_EQ(seen[0].record, &t.GetVctupleRef()) << "the tuple's own record, not a copy";
  EXPECT_EQ(seen[1].record, &t.GetVctupleRef());
  EXPECT_EQ(Describe(t.GetVctupleRef()), before);
  EXPECT_EQ(product.L(), 9);
}

}  // namespace
}  // namespace tuple_ops_test
