// The comparison operators and && / ||: which pairings of values are answered in place (without a
// core call or an allocation) and which go to the core (and then answer the core's element 0), over
// one table of two-tuple cases; and the mixed forms, which convert both operands before the
// single-value test.
#include <cmath>
#include <functional>
#include <limits>

#include "support.h"
#include "support/values.h"

using namespace VeskarLib;

namespace tuple_ops_test {
namespace {

using veskar_test::kMax;
using veskar_test::kMin;
using veskar_test::kNaN;

// The values double as positions in the two name and index tables below, so the order here, in
// Symbol and in Index has to stay the same. A new operator needs an entry in both tables and a
// case in Apply.
enum class Op { Eq, Ne, Lt, Gt, Le, Ge, And, Or };

// Looks the text up by the enumerator's position, for example Op::Le is 4 and gives "<=". It
// serves the failure message of the table test.
const char* Symbol(Op op) {
  static const char* const names[] = {"==", "!=", "<", ">", "<=", ">=", "&&", "||"};
  return names[static_cast<int>(op)];
}

// Gives the core operator behind op, by position as in Symbol: Op::And is 6 and gives kAnd. The
// table test uses it twice, to script that operator's answer and to name the one instance a core
// row must create. An entry out of order would therefore script one operator while Apply runs
// another.
int Index(Op op) {
  static const int indices[] = {kEqual, kNotEqual, kLess, kGreater, kLessEqual, kGreaterEqual, kAnd, kOr};
  return indices[static_cast<int>(op)];
}

// Both operands arrive as tuples, so the form under test is the one taking two tuples. Whatever
// conversion a table entry such as Vlong(1) or "a" needs has already happened when its Case was
// built, outside the recording and the allocation count.
bool Apply(Op op, const VTuple& l, const VTuple& r) {
  switch (op) {
    case Op::Eq: return l == r;
    case Op::Ne: return l != r;
    case Op::Lt: return l < r;
    case Op::Gt: return l > r;
    case Op::Le: return l <= r;
    case Op::Ge: return l >= r;
    case Op::And: return l && r;
    case Op::Or: return l || r;
  }
  // Reached only for a value that is none of the enumerators, since every case returns.
  return false;
}

// Builds a tuple of one integer from a typed cell instead of from a plain integer. Its value is
// the same as that of VTuple(Vlong(1)), but the row that compares two of them expects the core to
// be called: what counts for the in-place answer is how the number is held, not just that there is
// one. The type tag has to match the union member that was set.
VTuple Mixed1(Vlong v) {
  Vcpar cell{};
  cell.par.l = v;
  cell.type = V_TYPE_LONG;
  return VTuple(&cell, 1);
}

// Two values are enough to leave the in-place road, even when both are integers.
VTuple Pair(Vlong a, Vlong b) {
  Vlong v[] = {a, b};
  return VTuple(v, 2);
}

// From here on a double no longer holds every integer: 2^53+1 converted to double becomes 2^53. A
// comparison that went through double would call the two equal, so the rows with this pair fail
// unless all 64 bits are compared as integers.
constexpr Vlong k2p53 = Vlong(1) << 53;
// The low 32 bits are all zero. Code that cut the value to 32 bits would see 0 and answer true for
// 2^32 == 0 and false for 2^32 && 1.
constexpr Vlong k2p32 = Vlong(1) << 32;

// One comparison of two tuples. A core row names what the scripted core answers; the script is
// chosen so that an answer computed locally would differ. An in-place row scripts the opposite of
// the expected answer, so that a core call that should not happen also shows in the answer.
struct Case {
  const char* name;
  Op op;
  // Implicit conversion fills these from the integers, reals and texts in the table. A float such
  // as 0.1f arrives widened, as about 0.1000000015, which is why 0.1 < 0.1f is expected to be
  // true.
  VTuple l, r;
  // In a core row this follows the scripted answer and not the mathematics: 1 < 2.0 is expected to
  // be false because the script says 0.
  bool expected;
  bool core;
  // Read in core rows only. Any value other than 0 means true, which the rows with 7, -1 and 2^32
  // pin down; 2^32 would turn into false if the answer were narrowed to 32 bits.
  Vlong scripted = 0;
};

TEST(TupleComparison, AnswersInPlaceOrThroughTheCore) {
  const VHandle h1 = TestHandle();
  const VHandle h2 = TestHandle();
  const Case cases[] = {
      // two single inline integers: signed 64-bit, every bit counts
      {"1 < 2", Op::Lt, Vlong(1), Vlong(2), true, false},
      {"2 < 2", Op::Lt, Vlong(2), Vlong(2), false, false},
      {"-1 < 0", Op::Lt, Vlong(-1), Vlong(0), true, false},
      {"min < max", Op::Lt, kMin, kMax, true, false},
      {"min > max", Op::Gt, kMin, kMax, false, false},
      {"max >= min", Op::Ge, kMax, kMin, true, false},
      {"max <= min", Op::Le, kMax, kMin, false, false},
      {"-1 >= 0", Op::Ge, Vlong(-1), Vlong(0), false, false},
      {"-1 <= 0", Op::Le, Vlong(-1), Vlong(0), true, false},
      {"3 >= 3", Op::Ge, Vlong(3), Vlong(3), true, false},
      {"3 <= 3", Op::Le, Vlong(3), Vlong(3), true, false},
      {"2^32 == 0", Op::Eq, k2p32, Vlong(0), false, false},
      {"2^32 > 0", Op::Gt, k2p32, Vlong(0), true, false},
      {"-1 == -1", Op::Eq, Vlong(-1), Vlong(-1), true, false},
      {"2^53+1 == 2^53", Op::Eq, k2p53 + 1, k2p53, false, false},
      {"2^53+1 != 2^53", Op::Ne, k2p53 + 1, k2p53, true, false},
      {"2^53+1 > 2^53", Op::Gt, k2p53 + 1, k2p53, true, false},
      {"2^53+1 < 2^53", Op::Lt, k2p53 + 1, k2p53, false, false},
      {"2^53 < 2^53+1", Op::Lt, k2p53, k2p53 + 1, true, false},
      {"2^53+1 <= 2^53", Op::Le, k2p53 + 1, k2p53, false, false},
      {"2^53 >= 2^53+1", Op::Ge, k2p53, k2p53 + 1, false, false},
      // two single inline reals: IEEE 754
      {"1.5 < 2.5", Op::Lt, 1.5, 2.5, true, false},
      {"1.5 > 2.5", Op::Gt, 1.5, 2.5, false, false},
      {"NaN < 1", Op::Lt, kNaN, 1.0, false, false},
      {"1 < NaN", Op::Lt, 1.0, kNaN, false, false},
      {"NaN > 1", Op::Gt, kNaN, 1.0, false, false},
      {"1 > NaN", Op::Gt, 1.0, kNaN, false, false},
      {"NaN == NaN", Op::Eq, kNaN, kNaN, false, false},
      {"NaN != NaN", Op::Ne, kNaN, kNaN, true, false},
      {"NaN == 1", Op::Eq, kNaN, 1.0, false, false},
      {"NaN != 1", Op::Ne, kNaN, 1.0, true, false},
      {"NaN <= NaN", Op::Le, kNaN, kNaN, false, false},
      {"NaN >= NaN", Op::Ge, kNaN, kNaN, false, false},
      {"1 <= NaN", Op::Le, 1.0, kNaN, false, false},
      {"NaN >= 1", Op::Ge, kNaN, 1.0, false, false},
      {"-0 < +0", Op::Lt, -0.0, 0.0, false, false},
      {"+0 > -0", Op::Gt, 0.0, -0.0, false, false},
      {"+0 == -0", Op::Eq, 0.0, -0.0, true, false},
      {"-0 != +0", Op::Ne, -0.0, 0.0, false, false},
      {"-0 <= +0", Op::Le, -0.0, 0.0, true, false},
      {"+0 >= -0", Op::Ge, 0.0, -0.0, true, false},
      {"0.1 < 0.1f", Op::Lt, 0.1, 0.1f, true, false},
      {"0.1 > 0.1f", Op::Gt, 0.1, 0.1f, false, false},
      {"0.1 == 0.1f", Op::Eq, 0.1, 0.1f, false, false},
      {"0.1 >= 0.1f", Op::Ge, 0.1, 0.1f, false, false},
      // && and ||: two single inline integers, all 64 bits
      {"0 && 5", Op::And, Vlong(0), Vlong(5), false, false},
      {"0 || 5", Op::Or, Vlong(0), Vlong(5), true, false},
      {"3 && -1", Op::And, Vlong(3), Vlong(-1), true, false},
      {"3 || -1", Op::Or, Vlong(3), Vlong(-1), true, false},
      {"0 && 0", Op::And, Vlong(0), Vlong(0), false, false},
      {"0 || 0", Op::Or, Vlong(0), Vlong(0), false, false},
      {"5 && 0", Op::And, Vlong(5), Vlong(0), false, false},
      {"2^32 && 1", Op::And, k2p32, Vlong(1), true, false},
      {"0 || 2^32", Op::Or, Vlong(0), k2p32, true, false},
      // everything else: the core decides, element 0 of its result not 0
      {"int 1 < real 2", Op::Lt, Vlong(1), 2.0, false, true, 0},
      {"real 2 > int 1", Op::Gt, 2.0, Vlong(1), false, true, 0},
      {"int 1 == real 1", Op::Eq, Vlong(1), 1.0, true, true, 1},
      {"int 1 != real 1", Op::Ne, Vlong(1), 1.0, true, true, 1},
      {"real 1 <= int 0", Op::Le, 1.0, Vlong(0), true, true, 1},
      {"int 0 >= real 1", Op::Ge, Vlong(0), 1.0, true, true, 1},
      {"\"a\" == \"a\"", Op::Eq, "a", "a", false, true, 0},
      {"\"a\" < \"b\"", Op::Lt, "a", "b", false, true, 0},
      {"\"b\" > \"a\" answers 2^32", Op::Gt, "b", "a", true, true, k2p32},
      {"handle == same handle", Op::Eq, VTuple(h1), VTuple(h1), false, true, 0},
      {"handle != other handle", Op::Ne, VTuple(h1), VTuple(h2), false, true, 0},
      {"handle < handle answers -1", Op::Lt, VTuple(h1), VTuple(h2), true, true, -1},
      {"empty == empty", Op::Eq, VTuple(), VTuple(), false, true, 0},
      {"empty < 1", Op::Lt, VTuple(), Vlong(1), true, true, 7},
      {"1 > empty", Op::Gt, Vlong(1), VTuple(), false, true, 0},
      {"two values == two values", Op::Eq, Pair(1, 2), Pair(1, 2), false, true, 0},
      {"two values < two values", Op::Lt, Pair(1, 2), Pair(3, 4), false, true, 0},
      {"array 5 == inline 5", Op::Eq, ArrayTuple(Vlong(5)), Vlong(5), false, true, 0},
      {"inline 1 < array 2", Op::Lt, Vlong(1), ArrayTuple(Vlong(2)), false, true, 0},
      {"array 1.5 >= array 1.5", Op::Ge, ArrayTuple(1.5), ArrayTuple(1.5), false, true, 0},
      {"mixed 1 == mixed 1", Op::Eq, Mixed1(1), Mixed1(1), false, true, 0},
      {"real 1.0 && 1", Op::And, 1.0, Vlong(1), false, true, 0},
      {"real 0.0 || real 0.0", Op::Or, 0.0, 0.0, true, true, 1},
      {"array 1 && array 1", Op::And, ArrayTuple(Vlong(1)), ArrayTuple(Vlong(1)), false, true, 0},
      {"\"x\" || 0", Op::Or, "x", Vlong(0), true, true, 1},
      {"empty && 1", Op::And, VTuple(), Vlong(1), true, true, 1},
      {"two values || 0", Op::Or, Pair(0, 0), Vlong(0), true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Traced for "1 < 2": expected is true and core is false, so kLess is scripted with 0, and a
    // stray core call would give false.
    ScriptAnswer(Index(c.op), c.core ? c.scripted : !c.expected);
    // Starts out wrong, so a comparison that never assigns its result fails the check. The -1
    // below does the same for the allocation count.
    bool answer = !c.expected;
    long allocations = -1;
    // On a fresh thread, so that a data object made from the thread's block cache is counted too.
    const std::vector<Step> steps = Record([&] {
      OnFreshThread([&] {
        // Disarms the failure countdown and sets the count back to zero; the returned old count is
        // dropped. Allocations made while the thread was being started are thereby left out.
        FailAllocationAfter(0);
        answer = Apply(c.op, c.l, c.r);
        // Returns the number of allocations since the call above. It has to follow Apply directly
        // and on the same thread, or the work of ending the thread and of the recording could be
        // counted as well.
        allocations = FailAllocationAfter(0);
      });
    });
    EXPECT_EQ(answer, c.expected) << c.name << " with " << Symbol(c.op);
    // The whole list is compared, so a core row also fails when the operator is created twice or
    // another one runs beside it.
    EXPECT_EQ(Created(steps), c.core ? std::vector<int>{Index(c.op)} : std::vector<int>{})
        << c.name << ": " << vcore_test::describe(steps);
    // Core rows are left out because handing tuples to the core may allocate.
    if (!c.core) {
      EXPECT_EQ(allocations, 0) << "the two-tuple form answers in place without allocating";
    }
  }
}

// With the same object on both sides, a shortcut that took identity for equality would answer true
// for NaN == NaN. The NaN case rules that out.
TEST(TupleComparison, ATupleComparedWithItselfInPlace) {
  const VTuple cases[] = {VTuple(Vlong(4)), VTuple(2.5), VTuple(kNaN)};
  for (const VTuple& t : cases) {
    SCOPED_TRACE(TextOf(t));
    // The type is tested first, so D() is read only from a tuple that holds a real.
    const bool is_nan = t.Type() == eElemDouble && std::isnan(t.D());
    // These are the opposites of what 4 and 2.5 must answer, so an assignment that did not happen
    // shows there.
    bool lt = true, gt = true, eq = false, ne = true, le = false, ge = false;
    EXPECT_TRUE(Created(Record([&] {
                          lt = t < t;
                          gt = t > t;
                          eq = t == t;
                          ne = t != t;
                          le = t <= t;
                          ge = t >= t;
                        }))
                    .empty());
    EXPECT_FALSE(lt);
    EXPECT_FALSE(gt);
    EXPECT_EQ(eq, !is_nan);
    EXPECT_EQ(ne, is_nan);
    // Not the negation of gt: for NaN both t > t and t <= t are false.
    EXPECT_EQ(le, !is_nan);
    EXPECT_EQ(ge, !is_nan);
  }
}

// The mixed forms convert first, then test: int sign-extended, float widened exactly, an element of
// one integer or real read in place; an element selecting several positions or a position of a
// string tuple goes through tuple_select and becomes a tuple of its values.
TEST(TupleComparison, MixedFormsConvertBeforeTheSingleValueTest) {
  const VTuple zero(Vlong(0));
  const VTuple tenth(0.1);
  Vlong values[] = {10, 20, 30};
  const VTuple ints(values, 3);
  const VTuple texts("abc");
  Vlong two[] = {0, 1};
  const VTupleElement ints_first(&ints, 0);
  const VTupleElement ints_both(&ints, two, 2);
  const VTupleElement texts_first(&texts, 0);
  struct Row {
    const char* name;
    // A callable, because the operand types differ from row to row and each combination may select
    // another overload.
    std::function<bool()> compare;
    bool expected;
    std::vector<int> created;  // operators run, in order
    // Used only when created is not empty; otherwise the loop scripts the opposite of expected.
    Vlong scripted = 0;        // answer of the comparison's core operator
  } rows[] = {
      {"t(0) < -1", [&] { return zero < -1; }, false, {}},
      {"t(0) > -1", [&] { return zero > -1; }, true, {}},
      {"-1 < t(0)", [&] { return -1 < zero; }, true, {}},
      {"t(0) == Vlong 0", [&] { return zero == Vlong(0); }, true, {}},
      {"t(0) >= Vlong 2^32", [&] { return zero >= k2p32; }, false, {}},
      {"t(0.1) < 0.1f", [&] { return tenth < 0.1f; }, true, {}},
      {"t(0.1) > 0.1f", [&] { return tenth > 0.1f; }, false, {}},
      {"0.1f <= t(0.1)", [&] { return 0.1f <= tenth; }, false, {}},
      {"t(0.1) == 0.1", [&] { return tenth == 0.1; }, true, {}},
      {"t(0) == 0.0 (int against real)", [&] { return zero == 0.0; }, false, {kEqual}, 0},
      {"ints[0] == 10", [&] { return ints_first == 10; }, true, {}},
      {"ints[0] < Vlong 11", [&] { return ints_first < Vlong(11); }, true, {}},
      {"ints[0] != ints[0]", [&] { return ints_first != ints_first; }, false, {}},
      {"t(0) <= ints[0]", [&] { return zero <= ints_first; }, true, {}},
      {"ints[0,1] == 10 (several values)", [&] { return ints_both == 10; }, true, {kSelect, kEqual}, 1},
      {"texts[0] == \"abc\"", [&] { return texts_first == "abc"; }, false, {kSelect, kEqual}, 0},
      {"\"abc\" == t(\"abc\")", [&] { return "abc" == texts; }, false, {kEqual}, 0},
      {"VString < t", [&] { return VString("b") < texts; }, true, {kLess}, 1},
      {"L\"abc\" != t", [&] { return L"abc" != texts; }, false, {kNotEqual}, 0},
  };
  // A row does not say which comparison it makes, so all six are scripted each time. && and || are
  // missing because no row uses them.
  const int all[] = {kEqual, kNotEqual, kLess, kGreater, kLessEqual, kGreaterEqual};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // For "t(0) < -1" nothing may be created and false is expected, so all six would answer 1. For
    // "ints[0,1] == 10" they answer the row's own 1, and kSelect is left unscripted.
    for (int index : all) ScriptAnswer(index, row.created.empty() ? !row.expected : row.scripted);
    bool answer = !row.expected;
    const std::vector<Step> steps = Record([&] { answer = row.compare(); });
    EXPECT_EQ(answer, row.expected);
    // Order counts: {kSelect, kEqual} means that the element became a tuple before the comparison
    // ran.
    EXPECT_EQ(Created(steps), row.created) << vcore_test::describe(steps);
  }
}

}  // namespace
}  // namespace tuple_ops_test
