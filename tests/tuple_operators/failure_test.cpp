// Failures: what the comparison and logical operators raise for a core result they cannot read, how
// core failures and conversion failures reach the caller, and that nothing is left behind (the core's
// counters are checked after every test) and the operator never ran when a conversion failed.
#include <functional>

#include "support.h"
#include "support/error_detail.h"

using namespace VeskarLib;

namespace tuple_ops_test {
namespace {

using vcore_test::Script;
using vcore_test::Value;

enum class Raised { TupleAccess, Operator, Library };

struct Failure {
  const char* name;
  std::function<void()> run;
  Raised raised;
  std::string message;        // checked when not empty
  unsigned code;              // the exception's code (0: the core's own, not checked)
  std::vector<int> created;   // operators whose instances were created, in order
};

void ExpectFailure(const Failure& f) {
  SCOPED_TRACE(f.name);
  bool thrown = false;
  try {
    Record(f.run);
  } catch (const VTupleAccessException& e) {
    thrown = true;
    EXPECT_EQ(f.raised, Raised::TupleAccess) << Message(e);
    if (!f.message.empty()) {
      EXPECT_EQ(veskar_test::AccessText(e), f.message);
    }
    EXPECT_EQ(e.ErrorCode(), f.code);
  } catch (const VOperatorException& e) {
    thrown = true;
    EXPECT_EQ(f.raised, Raised::Operator) << Message(e);
    if (f.code) {
      EXPECT_EQ(e.ErrorCode(), f.code);
    }
  } catch (const VException& e) {
    thrown = true;
    EXPECT_EQ(f.raised, Raised::Library) << Message(e);
    if (!f.message.empty()) {
      EXPECT_EQ(Message(e), f.message);
    }
    EXPECT_EQ(std::string(e.ProcName().Text()), "new");
    EXPECT_EQ(e.ErrorCode(), f.code);
  }
  EXPECT_TRUE(thrown) << "no exception";
  EXPECT_EQ(Created(vcore_test::recorded()), f.created) << vcore_test::describe(vcore_test::recorded());
}

void ScriptOutput(int index, std::vector<Value> values) {
  Script s;
  s.control_out = {std::move(values)};
  vcore_test::script(index, s);
}

TEST(TupleOperatorFailures, UnreadableCoreResultsAndCoreFailures) {
  const VTuple text("a"), one(Vlong(1)), half(0.5);
  ScriptOutput(kEqual, {});
  ScriptOutput(kLess, {Value::D(1.0)});
  ScriptOutput(kGreater, {Value::S("yes")});
  ScriptOutput(kAnd, {});
  ScriptOutput(kOr, {Value::D(0.0)});
  Script failing;
  failing.call = 1302;
  vcore_test::script(kGreaterEqual, failing);
  vcore_test::script(kSub, failing);
  Script refused;
  refused.create = 1303;
  vcore_test::script(kLessEqual, refused);
  const Failure cases[] = {
      {"== answers an empty tuple", [&] { (void)(text == one); }, Raised::TupleAccess,
       "Index out of range | index 0, tuple length 0", 2, {kEqual}},
      {"< answers a real", [&] { (void)(text < one); }, Raised::TupleAccess, "Illegal operation on tuple | L() reads an integer, the value is a real", 2,
       {kLess}},
      {"> answers a string", [&] { (void)(one > half); }, Raised::TupleAccess, "Illegal operation on tuple | L() reads an integer, the value is a string", 2,
       {kGreater}},
      {"&& answers an empty tuple", [&] { (void)(half && one); }, Raised::TupleAccess,
       "Index out of range | index 0, tuple length 0", 2, {kAnd}},
      {"|| answers a real", [&] { (void)(text || one); }, Raised::TupleAccess, "Illegal operation on tuple | L() reads an integer, the value is a real", 2,
       {kOr}},
      {"the element form too", [&] { (void)(VTupleElement(&text, 0) == 1); }, Raised::TupleAccess,
       "Index out of range | index 0, tuple length 0", 2, {kSelect, kEqual}},
      {">= fails in the core", [&] { (void)(2.5 >= one); }, Raised::Operator, "", 1302, {kGreaterEqual, kExtendedErrorInfo}},
      {"- fails in the core", [&] { (void)(2 - one); }, Raised::Operator, "", 1302, {kSub, kExtendedErrorInfo}},
      {"<= cannot create its instance", [&] { (void)(one <= half); }, Raised::Operator, "", 1303, {kLessEqual}},
  };
  for (const Failure& f : cases) ExpectFailure(f);
  EXPECT_EQ(one.L(), 1);
  EXPECT_EQ(std::string(text.S().Text()), "a");
}

// A conversion that fails ends the call before the operator runs, and the left operand is converted
// completely before the right one is touched: in form 23 with two failing elements the left one's
// failure is reported, whichever of the two kinds of failure stands on the left.
TEST(TupleOperatorFailures, ConversionFailuresComeFirstAndTheOperatorNeverRuns) {
  Vlong v[] = {1, 2, 3};
  const VTuple ints(v, 3);
  const VTuple texts("s");
  const VTupleElement past_end(&ints, 5);     // read in place: "Index out of range", no core call
  const char* const kPastEnd = "Index out of range | index 5, tuple length 3";
  const VTupleElement text_first(&texts, 0);  // through tuple_select, which is made to fail
  Script failing;
  failing.call = 1304;
  vcore_test::script(kSelect, failing);
  ScriptAnswer(kBand, 1);
  ScriptAnswer(kEqual, 1);
  ScriptAnswer(kLess, 1);
  const Failure cases[] = {
      {"t[5] & 1", [&] { (void)(past_end & 1); }, Raised::TupleAccess, kPastEnd, 2, {}},
      {"1 < t[5]", [&] { (void)(1 < past_end); }, Raised::TupleAccess, kPastEnd, 2, {}},
      {"t[5] == s[0]", [&] { (void)(past_end == text_first); }, Raised::TupleAccess, kPastEnd, 2, {}},
      {"s[0] == t[5]", [&] { (void)(text_first == past_end); }, Raised::Operator, "", 1304, {kSelect, kExtendedErrorInfo}},
  };
  for (const Failure& f : cases) ExpectFailure(f);
}

// The core refuses to store a text (its memory runs out): "Illegal operation on tuple", and the
// half-built data object is freed. A C++ allocation failure while the right operand is converted:
// VException ("new", "Out of memory", 2) after the left temporary was released. In both cases the
// operator has not run.
TEST(TupleOperatorFailures, AllocationFailuresWhileConverting) {
  const VTuple one(Vlong(1));
  ScriptAnswer(kLess, 1);
  ScriptAnswer(kAdd, 1);

  vcore_test::set_fail_alloc_after(1);
  ExpectFailure({"core memory for the text of one < \"abc\"", [&] { (void)(one < "abc"); }, Raised::TupleAccess,
                 "Illegal operation on tuple", 2, {}});
  vcore_test::set_fail_alloc_after(-1);

  // Count the allocations of the left conversion alone, then fail the first one after them: the
  // right operand's copy (one is held directly, so it is cloned). The count of C++ allocations not
  // yet freed, once the thread has given its cached blocks back, shows that the left temporary was
  // released. Each step runs on a fresh thread, whose block cache is empty.
  long left_allocations = 0;
  OnFreshThread([&] {
    FailAllocationAfter(0);
    { const VTuple left(2.5); }
    left_allocations = FailAllocationAfter(0);
  });
  ASSERT_GT(left_allocations, 0);
  const long live_before = LiveAllocations();
  std::string proc, message;
  unsigned code = 0;
  bool thrown = false;
  vcore_test::clear_recorded();
  vcore_test::record(true);
  OnFreshThread([&] {
    FailAllocationAfter(left_allocations + 1);
    try {
      (void)(2.5 + one);
    } catch (const VException& e) {
      thrown = true;
      proc = e.ProcName().Text();
      message = Message(e);
      code = e.ErrorCode();
    }
    FailAllocationAfter(0);
  });
  vcore_test::record(false);
  EXPECT_EQ(LiveAllocations(), live_before) << "every temporary was released";
  EXPECT_TRUE(thrown);
  EXPECT_EQ(proc, "new");
  EXPECT_EQ(message, "Out of memory");
  EXPECT_EQ(code, 2u);
  EXPECT_TRUE(vcore_test::recorded().empty()) << "tuple_add never ran";
  EXPECT_EQ(one.L(), 1);
}

}  // namespace
}  // namespace tuple_ops_test
