// The generated VTuple members: their protocol (*this as input 0, the answer loaded from output 0,
// further outputs into the pointers), the static members, the short-name forwarders, and a failing
// member call.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VTuple.h"
#include "support/steps.h"
#include "support/values.h"

using namespace VeskarLib;
using namespace steps;
using vcore_test::Script;
using vcore_test::Value;

namespace {

using veskar_test::Holds;

class TupleMembers : public testing::Test {
 protected:
  // Tests here script operators that others need unscripted: ShortNamesForward replaces the answer
  // of tuple_string by 100, while the ToString test expects the core's real "3.14".
  void TearDown() override { vcore_test::unscript_all(); }
  // Scripts an operator's outputs: output i holds the one value 100 + i.
  static void ScriptOutputs(int index, int outputs) {
    Script s;
    // With two outputs the values are 100 and 101, so loading an output from the wrong position
    // shows up in the value and not only in the steps.
    for (int i = 0; i < outputs; ++i) s.control_out.push_back({Value::L(100 + i)});
    vcore_test::script(index, s);
  }
  // Inputs 1 to 4 stay far from the scripted 100 and up, so an answer of 100 cannot be an argument
  // handed back.
  VTuple a_{Vlong(1)}, b_{Vlong(2)}, c_{Vlong(3)}, d_{Vlong(4)};
};

TEST_F(TupleMembers, Protocols) {
  VTuple second;
  struct Case {
    const char* member;
    int index;
    int outputs;
    std::function<VTuple()> call;
    // The full protocol in order: all inputs are stored and every output is initialised before
    // Call, loads come after it, and Delete() with its default code 2 ends the instance as a
    // success. The Enc or plain form is chosen per parameter, not per operator: TupleGenConst
    // stores input 0 plainly but input 1 with StoreEnc.
    std::vector<Step> steps;
  } cases[] = {
      {"TupleAdd", vop::kTupleAdd, 1, [&] { return a_.TupleAdd(b_); },
       {Create(vop::kTupleAdd), StoreEnc(0), StoreEnc(1), InitOutp(0), Call(), LoadEnc(0), Delete()}},
      {"TupleSub", vop::kTupleSub, 1, [&] { return a_.TupleSub(b_); },
       {Create(vop::kTupleSub), StoreTuple(0), StoreTuple(1), InitOutp(0), Call(), LoadTuple(0), Delete()}},
      {"TupleHistoRange", vop::kTupleHistoRange, 2, [&] { return a_.TupleHistoRange(b_, c_, d_, &second); },
       {Create(vop::kTupleHistoRange), StoreTuple(0), StoreTuple(1), StoreTuple(2), StoreTuple(3), InitOutp(0), InitOutp(1), Call(), LoadTuple(0), LoadTuple(1), Delete()}},
      {"TupleSemType", vop::kTupleSemType, 1, [&] { return a_.TupleSemType(); },
       {Create(vop::kTupleSemType), StoreEnc(0), InitOutp(0), Call(), LoadEnc(0), Delete()}},
      {"static TupleGenConst", vop::kTupleGenConst, 1, [&] { return VTuple::TupleGenConst(a_, b_); },
       {Create(vop::kTupleGenConst), StoreTuple(0), StoreEnc(1), InitOutp(0), Call(), LoadEnc(0), Delete()}},
      {"static ReadTuple", vop::kReadTuple, 1, [&] { return VTuple::ReadTuple(a_); },
       {Create(vop::kReadTuple), StoreEnc(0), InitOutp(0), Call(), LoadEnc(0), Delete()}},
  };
  for (const Case& c : cases) {
    ScriptOutputs(c.index, c.outputs);
    VTuple answer;
    EXPECT_EQ(Record([&] { answer = c.call(); }), c.steps)
        << c.member << ": " << vcore_test::describe(vcore_test::recorded());
    EXPECT_TRUE(Holds(answer, 100)) << c.member;
    // All rows share a_, so a member that changed it would also spoil the rows after it.
    EXPECT_TRUE(Holds(a_, 1)) << c.member << " changed *this";
  }
  EXPECT_TRUE(Holds(second, 101));  // TupleHistoRange's second output
}

// Each short name reaches its operator with *this where the long member puts it.
TEST_F(TupleMembers, ShortNamesForward) {
  VTuple bins;
  struct Case {
    const char* form;
    int index;
    std::function<VTuple()> call;
    std::vector<Step> stores;  // the steps between Create and InitOutp
  } cases[] = {
      {"Add", vop::kTupleAdd, [&] { return a_.Add(b_); }, {StoreEnc(0), StoreEnc(1)}},
      {"Sub", vop::kTupleSub, [&] { return a_.Sub(b_); }, {StoreTuple(0), StoreTuple(1)}},
      {"Select", vop::kTupleSelect, [&] { return a_.Select(b_); }, {StoreEnc(0), StoreTuple(1)}},
      {"Subset", vop::kTupleSelect, [&] { return a_.Subset(b_); }, {StoreEnc(0), StoreTuple(1)}},
      {"Substring", vop::kTupleSubstr, [&] { return a_.Substring(b_, c_); }, {StoreEnc(0), StoreTuple(1), StoreTuple(2)}},
      {"operator()", vop::kTupleSelectRange, [&] { return a_(b_, c_); }, {StoreEnc(0), StoreTuple(1), StoreTuple(2)}},
      {"operator~", vop::kTupleBnot, [&] { return ~a_; }, {StoreTuple(0)}},
      {"Rand()", vop::kTupleRand, [&] { return a_.Rand(); }, {StoreTuple(0)}},
      {"HistoRange", vop::kTupleHistoRange, [&] { return a_.HistoRange(b_, c_, d_, &bins); }, {StoreTuple(0), StoreTuple(1), StoreTuple(2), StoreTuple(3)}},
      {"String", vop::kTupleString, [&] { return a_.String(b_); }, {StoreEnc(0), StoreEnc(1)}},
      {"Strlen", vop::kTupleStrlen, [&] { return a_.Strlen(); }, {StoreEnc(0)}},
  };
  for (const Case& c : cases) {
    // HistoRange is the one row that loads a second output, so it needs two scripted values.
    ScriptOutputs(c.index, c.index == vop::kTupleHistoRange ? 2 : 1);
    VTuple answer;
    std::vector<Step> got = Record([&] { answer = c.call(); });
    // This has to stop the test, because the slice below would otherwise run past the end.
    // HistoRange, for example, needs at least five steps: Create and four stores.
    ASSERT_GE(got.size(), 1 + c.stores.size()) << c.form << ": " << vcore_test::describe(got);
    EXPECT_EQ(got.front(), Create(c.index)) << c.form;
    // The slice skips Create and is as long as the expected list; for Add it covers steps 1 and 2.
    EXPECT_EQ(std::vector<Step>(got.begin() + 1, got.begin() + 1 + static_cast<long>(c.stores.size())), c.stores)
        << c.form << ": " << vcore_test::describe(got);
    EXPECT_EQ(got.back(), Delete()) << c.form;
    EXPECT_TRUE(Holds(answer, 100)) << c.form;
  }
}

// ToString(format) formats with element 0 of the format alone: a second element changes nothing,
// and an empty format fails before any operator runs.
TEST_F(TupleMembers, ToStringUsesFormatElementZero) {
  const VTuple value(3.14159);
  // Joined outside Record, so that only the steps of ToString itself are compared.
  const VTuple both = VTuple(".2f").TupleConcat(VTuple("d"));
  VTuple answer;
  const std::vector<Step> got = Record([&] { answer = value.ToString(both); });
  // One operator runs in total: element 0 is taken from the format without a recorded select step.
  EXPECT_EQ(got, (std::vector<Step>{Create(vop::kTupleString), StoreEnc(0), StoreEnc(1), InitOutp(0), Call(), LoadEnc(0),
                                    Delete()}))
      << vcore_test::describe(got);
  EXPECT_EQ(answer.S(), value.TupleString(VTuple(".2f")).S());
  EXPECT_STREQ(answer.S().Text(), "3.14");
  // With the elements swapped the result follows "d", so the choice depends on position and not on
  // which format fits the value.
  EXPECT_STREQ(value.ToString(VTuple("d").TupleConcat(VTuple(".2f"))).S().Text(), value.TupleString(VTuple("d")).S().Text());
  std::vector<Step> none;
  // The exception leaves Record before it returns, so none is never assigned. The steps are
  // therefore read from the recorder itself, after recording is switched off by hand.
  EXPECT_THROW(none = Record([&] { value.ToString(VTuple()); }), VTupleAccessException);
  vcore_test::record(false);
  EXPECT_TRUE(vcore_test::recorded().empty()) << vcore_test::describe(vcore_test::recorded());
}

// A failing member call throws with the step's code and leaves nothing behind; *this is unchanged.
TEST_F(TupleMembers, FailureThrowsAndLeavesNothing) {
  Script s;
  s.control_out = {{Value::L(100)}};
  s.call = 5201;
  vcore_test::script(vop::kTupleAdd, s);
  // Taken after scripting, so that the comparison covers the member call alone.
  vcore_test::Counters before = vcore_test::counters();
  try {
    a_.TupleAdd(b_);
    ADD_FAILURE() << "no exception";
  } catch (const VOperatorException& e) {
    EXPECT_EQ(e.ErrorCode(), 5201u);
  }
  // Compared after the handler, when the exception object and the temporaries of the call have
  // been destroyed.
  EXPECT_EQ(vcore_test::counters(), before);
  EXPECT_TRUE(Holds(a_, 1));
}

}  // namespace
