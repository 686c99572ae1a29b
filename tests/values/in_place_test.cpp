// In-place arithmetic of tuples: the fast path for one integer held directly against the core's
// tuple_add, tuple_sub and tuple_mult (overflow included), ++, unary minus, logical not, and the loop
// test Continue on integer, real and mixed steps, a step of 0 included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "operator_ids.h"
#include "support.h"
#include "VeskarLib/VOperators.h"
#include "error_codes.h"
#include "support/values.h"

using namespace VeskarLib;
using namespace values_test;

namespace {

using veskar_test::kMax;
using veskar_test::kMin;

// Exposes whether a tuple holds its data directly, and the data object, to the tests.
struct Probe : VTuple {
  // Copies the tuple it is given, so a test that compares data pointers must read DataPtr() from
  // the Probe itself and not from the tuple it was made from.
  Probe(const VTuple& t) : VTuple(t) {}
  bool Direct() const { return IsDirect(); }
  const VTupleData* DataPtr() const { return Data(); }
};

TEST(InPlace, FastPathAndCoreAgreeOverflowIncluded) {
  // The pairs reach both ends of the range: kMax + 1 wraps to kMin, kMin - 1 wraps to kMax, kMin *
  // -1 stays kMin, and 2^40 * 2^40 is 2^80, whose low 64 bits are 0.
  struct Case {
    Vlong a, b;
  } cases[] = {{5, 2}, {kMax, 1}, {kMin, 1}, {kMin, -1}, {kMax, kMax}, {Vlong(1) << 40, Vlong(1) << 40}, {-3, 0}};
  for (const Case& c : cases) {
    for (int op = 0; op < 3; ++op) {
      Probe fast(VTuple(c.a));
      const VTupleData* before = fast.DataPtr();
      vcore_test::record(true);
      // Cleared after the operands are built, so an operator found below can only come from the
      // one compound assignment.
      vcore_test::clear_recorded();
      if (op == 0) fast += c.b;
      if (op == 1) fast -= c.b;
      if (op == 2) fast *= c.b;
      EXPECT_TRUE(CreatedOperators().empty()) << "fast path " << op;
      // The core calls that follow create operators by design; recording ends first so that they
      // stay out of the list.
      vcore_test::record(false);
      EXPECT_EQ(fast.DataPtr(), before) << "the same data object";
      VTuple core;
      if (op == 0) TupleAdd(VTuple(c.a), VTuple(c.b), &core);
      if (op == 1) TupleSub(VTuple(c.a), VTuple(c.b), &core);
      if (op == 2) TupleMult(VTuple(c.a), VTuple(c.b), &core);
      EXPECT_EQ(RecordText(fast), RecordText(core)) << c.a << " op " << op << " " << c.b;
      // Signed overflow is undefined in C++, so the expected value is computed on uint64_t, which
      // wraps modulo 2^64, and then cast back. This checks the result independently of the core,
      // which could otherwise agree with the fast path on a wrong answer.
      uint64_t x = static_cast<uint64_t>(c.a), y = static_cast<uint64_t>(c.b);
      Vlong wrapped = static_cast<Vlong>(op == 0 ? x + y : op == 1 ? x - y : x * y);
      EXPECT_EQ(fast.L(), wrapped) << c.a << " op " << op << " " << c.b;
    }
  }
}

TEST(InPlace, OperandFormsAndCorePaths) {
  // core says whether the operation is expected to create at least one core operator. One directly
  // held integer with an integer operand needs none; a real or string operand, several values, or
  // data shared with another tuple does.
  struct Case {
    const char* what;
    VTuple start;
    std::function<void(VTuple&)> op;
    bool core;
  } cases[] = {
      {"int", VTuple(Vlong(5)), [](VTuple& t) { t += 2; }, false},
      {"element holding one integer", VTuple(Vlong(5)), [](VTuple& t) { VTuple o(Vlong(3)); t -= o[0]; }, false},
      {"shared operand", VTuple(Vlong(5)), [](VTuple& t) { t *= TupleOfLongs({3}); }, false},
      {"real operand", VTuple(Vlong(5)), [](VTuple& t) { t += 2.0; }, true},
      {"float operand", VTuple(Vlong(5)), [](VTuple& t) { t *= 2.0f; }, true},
      {"string operand", VTuple("a"), [](VTuple& t) { t += "b"; }, true},
      {"VString operand", VTuple("a"), [](VTuple& t) { t += VString("b"); }, true},
      {"wide operand", VTuple("a"), [](VTuple& t) { t += L"b"; }, true},
      {"shared data", TupleOfLongs({5}), [](VTuple& t) { t += 2; }, true},
      {"three values", TupleOfLongs({1, 2, 3}), [](VTuple& t) { t -= Vlong(1); }, true},
  };
  for (Case& c : cases) {
    // c.start stays alive beside the copy, so both hold the value while the operation runs. That
    // is what makes the "shared data" case go to the core, although it too is a single integer 5.
    VTuple t = c.start;
    vcore_test::record(true);
    vcore_test::clear_recorded();
    c.op(t);
    EXPECT_EQ(CreatedOperators().empty(), !c.core) << c.what;
    vcore_test::record(false);
    // The fast path must leave an integer behind. Results from the core may have another type,
    // such as the real from 5 + 2.0, so they are not checked here.
    if (!c.core) {
      EXPECT_EQ(t.Type(), eElemLong) << c.what;
    }
  }
  // The core's answers, checked against the global operators.
  VTuple r = VTuple(Vlong(5));
  // An integer tuple changes type here: the real operand sends it to the core, and the result must
  // match TupleAdd in type as well as value.
  r += 2.0;
  VTuple sum;
  TupleAdd(VTuple(Vlong(5)), VTuple(2.0), &sum);
  EXPECT_EQ(RecordText(r), RecordText(sum));
}

TEST(InPlace, CorePathLeavesSharingTuplesAlone) {
  VTuple t = TupleOfLongs({1, 2, 3});
  // u now shares t's three values. The addition has to give t a result of its own, because writing
  // into the common data would change u to (11, 12, 13) as well.
  VTuple u = t;
  t += 10;
  EXPECT_EQ(RecordText(t), "(11, 12, 13)");
  EXPECT_EQ(RecordText(u), "(1, 2, 3)");
  VTuple v = TupleOfLongs({1, 2, 3});
  VTuple w = v;
  // Increment can write in place, so it has to notice that w shares the data and leave that data
  // alone.
  ++v;
  EXPECT_EQ(RecordText(v), "(2, 3, 4)");
  EXPECT_EQ(RecordText(w), "(1, 2, 3)");
}

TEST(InPlace, IncrementWorksInPlaceForIntegers) {
  // kMax + 1 must wrap to kMin here too, just as with += on the fast path.
  VTuple max(kMax);
  vcore_test::record(true);
  ++max;
  VTuple three = TupleOfLongs({1, 2, 3});
  // No other tuple shares these values, so all three are raised where they lie, without an
  // operator.
  ++three;
  EXPECT_TRUE(CreatedOperators().empty());
  EXPECT_EQ(max.L(), kMin);
  EXPECT_EQ(RecordText(three), "(2, 3, 4)");
  VTuple real(1.5);
  ++real;
  // The list was still empty after the integer increments, so this single tuple_add belongs to
  // ++real: a real goes through the core even when it is the only value.
  EXPECT_EQ(CreatedOperators(), (std::vector<int>{vop::kTupleAdd}));
  EXPECT_EQ(RecordText(real), "(2.5)");
}

TEST(InPlace, FailingCoreLeavesTheTupleUnchanged) {
  vcore_test::Script fail;
  // Makes the scripted tuple_sub call answer an error code, which the operator turns into a
  // VOperatorException.
  fail.call = verr::kErrProcIndex;
  vcore_test::script(vop::kTupleSub, fail);
  VTuple t = TupleOfLongs({1, 2});
  // The real operand forces the core path, the only one the scripted failure can reach. The result
  // may replace t's data only after the call has succeeded.
  EXPECT_THROW(t -= 1.5, VOperatorException);
  EXPECT_EQ(RecordText(t), "(1, 2)");
}

TEST(InPlace, NegationAndLogicalNot) {
  vcore_test::record(true);
  EXPECT_EQ(RecordText(-TupleOfLongs({1, -2})), "(-1, 2)");
  EXPECT_EQ(CreatedOperators(), (std::vector<int>{vop::kTupleNeg}));
  EXPECT_TRUE(!VTuple(Vlong(0)));
  EXPECT_FALSE(!VTuple(Vlong(1)));
  // A result that is not one inline integer is tested by tuple_not_equal.
  vcore_test::Script two;
  // Two values, (1, 0), cannot be read as one truth value, so a second operator has to decide.
  two.control_out = {{vcore_test::Value::L(1), vcore_test::Value::L(0)}};
  vcore_test::script(vop::kTupleNot, two);
  // Drops the operators recorded by the negation and the two plain logical nots above, leaving
  // only the pair this expression creates.
  vcore_test::clear_recorded();
  EXPECT_TRUE(!VTuple(Vlong(0)));
  EXPECT_EQ(CreatedOperators(), (std::vector<int>{vop::kTupleNot, vop::kTupleNotEqual}));
  // A logical not without a value, and a comparison without one: the first-value read refuses.
  vcore_test::Script none;
  vcore_test::script(vop::kTupleNot, none);
  vcore_test::script(vop::kTupleNotEqual, none);
  EXPECT_EQ(Outcome([] { return std::to_string(!VTuple(Vlong(3))); }), "!Index out of range | index 0, tuple length 0");
}

TEST(InPlace, ContinueOnEveryPath) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Continue chooses its comparison by the sign of the step: below 0 it tests value >= end,
  // otherwise value <= end. A step of 0 therefore counts as ascending, so 1 towards 10 goes on and
  // 11 towards 10 stops. A NaN step is not below 0 and ascends too, while a NaN value or end makes
  // either comparison false.
  struct Case {
    const char* what;
    VTuple value, end, step;
    bool expected;
  } cases[] = {
      {"integers ascending inside", VTuple(Vlong(1)), VTuple(Vlong(10)), VTuple(Vlong(1)), true},
      {"integers ascending at the end", VTuple(Vlong(10)), VTuple(Vlong(10)), VTuple(Vlong(1)), true},
      {"integers ascending past", VTuple(Vlong(11)), VTuple(Vlong(10)), VTuple(Vlong(1)), false},
      {"integers descending inside", VTuple(Vlong(10)), VTuple(Vlong(1)), VTuple(Vlong(-1)), true},
      {"integers descending past", VTuple(Vlong(0)), VTuple(Vlong(1)), VTuple(Vlong(-1)), false},
      {"integers extreme", VTuple(kMin), VTuple(kMax), VTuple(Vlong(1)), true},
      {"integer step 0 below", VTuple(Vlong(1)), VTuple(Vlong(10)), VTuple(Vlong(0)), true},
      {"integer step 0 above", VTuple(Vlong(11)), VTuple(Vlong(10)), VTuple(Vlong(0)), false},
      {"reals past", VTuple(1.5), VTuple(1.0), VTuple(0.5), false},
      {"reals inside", VTuple(0.5), VTuple(1.0), VTuple(0.5), true},
      {"reals descending", VTuple(1.5), VTuple(1.0), VTuple(-0.5), true},
      {"real step 0 below", VTuple(0.5), VTuple(1.0), VTuple(0.0), true},
      {"real step 0 above", VTuple(1.5), VTuple(1.0), VTuple(0.0), false},
      {"NaN value", VTuple(nan), VTuple(1.0), VTuple(1.0), false},
      {"NaN end descending", VTuple(1.0), VTuple(nan), VTuple(-1.0), false},
      {"NaN step counts as ascending", VTuple(0.5), VTuple(1.0), VTuple(nan), true},
      {"mixed: integer value, real step", VTuple(Vlong(1)), VTuple(Vlong(10)), VTuple(0.5), true},
      {"mixed: past the end", VTuple(Vlong(11)), VTuple(Vlong(10)), VTuple(0.5), false},
      {"mixed: descending", VTuple(Vlong(3)), VTuple(2.5), VTuple(Vlong(-1)), true},
      {"mixed: step 0 below", VTuple(Vlong(1)), VTuple(2.0), VTuple(Vlong(0)), true},
      {"mixed: step 0 above", VTuple(3.0), VTuple(Vlong(2)), VTuple(Vlong(0)), false},
      {"several values use the first", TupleOfLongs({1, 99}), VTuple(Vlong(10)), VTuple(Vlong(1)), true},
      {"several end values use the first", VTuple(Vlong(5)), TupleOfLongs({4, 99}), VTuple(Vlong(1)), false},
  };
  for (Case& c : cases) {
    EXPECT_EQ(c.value.Continue(c.end, c.step), c.expected) << c.what;
  }
  // The in-place paths make no core call.
  vcore_test::record(true);
  // Value, end and step are all integers here and all reals below; the mixed cases of the table
  // are left out of this check.
  VTuple i(Vlong(1));
  EXPECT_TRUE(i.Continue(VTuple(Vlong(2)), VTuple(Vlong(1))));
  VTuple d(1.0);
  EXPECT_TRUE(d.Continue(VTuple(2.0), VTuple(1.0)));
  EXPECT_TRUE(CreatedOperators().empty());
}

TEST(InPlace, ContinueRefusals) {
  VTuple v(Vlong(1));
  // The first value of each operand is read, so an empty step or an empty value is refused instead
  // of ending the loop quietly.
  EXPECT_EQ(Outcome([&] { return std::to_string(v.Continue(VTuple(Vlong(3)), VTuple())); }), "!Index out of range | index 0, tuple length 0");
  EXPECT_EQ(Outcome([&] { return std::to_string(VTuple().Continue(VTuple(Vlong(3)), VTuple(Vlong(1)))); }),
            "!Index out of range | index 0, tuple length 0");
  // A numeric string is not converted: with a step that is no integer the operands are read as
  // reals, and D() refuses the string.
  EXPECT_EQ(Outcome([&] { return std::to_string(v.Continue(VTuple(Vlong(3)), VTuple("1"))); }),
            "!Illegal operation on tuple | D() reads a real, the value is a string");
}

TEST(InPlace, CountingLoop) {
  Vlong runs = 0;
  // The end value is included: the body runs for 0, 1, 2, 3 and 4, and i = 5 stops the loop.
  for (VTuple i(Vlong(0)); i.Continue(VTuple(Vlong(4)), VTuple(Vlong(1))); ++i) ++runs;
  EXPECT_EQ(runs, 5);
  runs = 0;
  // Quarters are exact in binary, so x takes 1.0, 0.75, 0.5, 0.25 and exactly 0.0, which still
  // runs; -0.25 stops.
  for (VTuple x(1.0); x.Continue(VTuple(0.0), VTuple(-0.25)); x += -0.25) ++runs;
  EXPECT_EQ(runs, 5);
}

}  // namespace
