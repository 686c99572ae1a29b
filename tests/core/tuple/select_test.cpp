// Selection and composition, generators, searches, sorts and set operators
// (docs/tuple-operators.md, "Selection", "Generators", "Search and sort", "Sets").
#include <cstdlib>
#include <limits>

#include "support/tuple_ops_support.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;
using namespace tuple_ops;

namespace {

TEST(TupleSelect, SelectionAndComposition) {
  const Vals t = {I(10), R(11.5), S("x"), I(13)};
  RunCases({
      {"select", F2(TupleSelect), {t, Is({3, 0, 0})}, {I(13), I(10), I(10)}},
      {"select real index", F2(TupleSelect), {t, Rs({2})}, Ss({"x"})},
      {"select none", F2(TupleSelect), {t, {}}, {}},
      Err("select out of range", F2(TupleSelect), {t, Is({4})}, kErrValueIndex),
      Err("select negative", F2(TupleSelect), {t, Is({-1})}, kErrValueIndex),
      Err("select fractional", F2(TupleSelect), {t, Rs({0.5})}, kErrType),
      {"select range includes both ends", F3(TupleSelectRange), {t, Is({1}), Is({2})}, {R(11.5), S("x")}},
      {"select range empty", F3(TupleSelectRange), {t, Is({2}), Is({1})}, {}},
      {"select range of empty", F3(TupleSelectRange), {{}, Is({0}), Is({-1})}, {}},
      Err("select range beyond", F3(TupleSelectRange), {t, Is({2}), Is({4})}, kErrValueIndex),
      Err("select range reversed", F3(TupleSelectRange), {t, Is({3}), Is({1})}, kErrValueIndex),
      Err("select range two lefts", F3(TupleSelectRange), {t, Is({0, 1}), Is({2})}, kErrLengths),
      {"first n is 0..I", F2(TupleFirstN), {Is({1, 2, 3}), Is({1})}, Is({1, 2})},
      {"first n -1 is empty", F2(TupleFirstN), {Is({1, 2, 3}), Is({-1})}, {}},
      Err("first n beyond", F2(TupleFirstN), {Is({1, 2, 3}), Is({3})}, kErrValueIndex),
      {"last n is I..end", F2(TupleLastN), {Is({1, 2, 3}), Is({1})}, Is({2, 3})},
      {"last n at length is empty", F2(TupleLastN), {Is({1, 2, 3}), Is({3})}, {}},
      Err("last n beyond", F2(TupleLastN), {Is({1, 2, 3}), Is({4})}, kErrValueIndex),
      {"concat", F2(TupleConcat), {Is({1}), {R(2), S("3")}}, {I(1), R(2), S("3")}},
      {"concat empties", F2(TupleConcat), {{}, {}}, {}},
      {"concat reals", F2(TupleConcat), {Rs({1}), Rs({2, 3})}, Rs({1, 2, 3})},
      {"insert", F3(TupleInsert), {Is({1, 2}), Is({1}), Ss({"a", "b"})}, {I(1), S("a"), S("b"), I(2)}},
      {"insert at end", F3(TupleInsert), {Is({1, 2}), Is({2}), Is({3})}, Is({1, 2, 3})},
      Err("insert beyond", F3(TupleInsert), {Is({1, 2}), Is({3}), Is({3})}, kErrValueIndex),
      {"replace", F3(TupleReplace), {Is({1, 2, 3}), Is({0, 2}), Ss({"a", "c"})}, {S("a"), I(2), S("c")}},
      {"replace broadcast", F3(TupleReplace), {Is({1, 2, 3}), Is({0, 2}), Is({9})}, Is({9, 2, 9})},
      Err("replace lengths", F3(TupleReplace), {Is({1, 2, 3}), Is({0, 2}), Is({7, 8, 9})}, kErrLengths),
      Err("replace out of range", F3(TupleReplace), {Is({1, 2, 3}), Is({3}), Is({9})}, kErrValueIndex),
      {"remove", F2(TupleRemove), {Is({1, 2, 3, 4}), Is({3, 0, 3})}, Is({2, 3})},
      Err("remove out of range", F2(TupleRemove), {Is({1}), Is({1})}, kErrValueIndex),
      {"select mask", F2(TupleSelectMask), {Ss({"a", "b", "c"}), Is({1, 0, 7})}, Ss({"a", "c"})},
      Err("select mask lengths", F2(TupleSelectMask), {Ss({"a", "b"}), Is({1})}, kErrLengths),
      Err("select mask of reals", F2(TupleSelectMask), {Ss({"a"}), Rs({1})}, kErrType),
      {"inverse reverses", F1(TupleInverse), {{I(1), S("b"), R(3)}}, {R(3), S("b"), I(1)}},
      {"inverse of empty", F1(TupleInverse), {{}}, {}},
  });
}

TEST(TupleSelect, Generators) {
  RunCases({
      {"sequence ints includes end", F3(TupleGenSequence), {Is({1}), Is({7}), Is({3})}, Is({1, 4, 7})},
      {"sequence ints short of end", F3(TupleGenSequence), {Is({1}), Is({8}), Is({3})}, Is({1, 4, 7})},
      {"sequence down", F3(TupleGenSequence), {Is({3}), Is({1}), Is({-1})}, Is({3, 2, 1})},
      {"sequence empty", F3(TupleGenSequence), {Is({3}), Is({1}), Is({1})}, {}},
      {"sequence reals land on end", F3(TupleGenSequence), {Is({0}), Rs({0.3}), Rs({0.1})}, Rs({0, 0.1, 0.2, 0.30000000000000004})},
      {"sequence one value", F3(TupleGenSequence), {Is({5}), Is({5}), Is({2})}, Is({5})},
      Err("sequence step 0", F3(TupleGenSequence), {Is({1}), Is({2}), Is({0})}, kErrParamValue),
      Err("sequence too long", F3(TupleGenSequence), {Is({0}), Is({std::numeric_limits<Vlong>::max()}), Is({1})}, kErrSizeLimit),
      Err("sequence of strings", F3(TupleGenSequence), {Ss({"a"}), Is({2}), Is({1})}, kErrType),
      {"gen const", F2(TupleGenConst), {Is({3}), Ss({"x"})}, Ss({"x", "x", "x"})},
      {"gen const real", F2(TupleGenConst), {Is({2}), Rs({1.5})}, Rs({1.5, 1.5})},
      {"gen const zero", F2(TupleGenConst), {Is({0}), Is({1})}, {}},
      Err("gen const negative", F2(TupleGenConst), {Is({-1}), Is({1})}, kErrParamValue),
      Err("gen const two values", F2(TupleGenConst), {Is({2}), Is({1, 2})}, kErrLengths),
      Err("rand negative", F1(TupleRand), {Is({-1})}, kErrParamValue),
      {"rand zero", F1(TupleRand), {Is({0})}, {}},
  });
}

TEST(TupleSelect, RandIsUniformAndSeedable) {
  vcore_test::set_rand_seed(42);
  VTuple a, b, c;
  TupleRand(VTuple(Vlong(1000)), &a);
  vcore_test::set_rand_seed(42);
  TupleRand(VTuple(Vlong(1000)), &b);
  TupleRand(VTuple(Vlong(1000)), &c);
  ASSERT_EQ(a.Length(), 1000);
  EXPECT_TRUE(Same(ValsOf(a), ValsOf(b))) << "same seed, same numbers";
  EXPECT_FALSE(Same(ValsOf(b), ValsOf(c))) << "the generator moves on";
  double sum = 0;
  for (const Val& v : ValsOf(a)) {
    ASSERT_EQ(v.type, V_TYPE_DOUBLE);
    EXPECT_GE(v.d, 0.0);
    EXPECT_LT(v.d, 1.0);
    sum += v.d;
  }
  EXPECT_NEAR(sum / 1000, 0.5, 0.05);
}

TEST(TupleSelect, EnvironmentReadsTheProcessEnvironment) {
  ::setenv("VESKAR_TUPLE_TEST_VAR", "value 1", 1);
  ::unsetenv("VESKAR_TUPLE_TEST_UNSET");
  RunCases({
      {"known and unknown", F1(TupleEnvironment), {Ss({"VESKAR_TUPLE_TEST_VAR", "VESKAR_TUPLE_TEST_UNSET"})}, Ss({"value 1", ""})},
      Err("not a string", F1(TupleEnvironment), {Is({1})}, kErrType),
  });
  VTuple v = VTuple("VESKAR_TUPLE_TEST_VAR").Getenv();
  EXPECT_STREQ(v.S().Text(), "value 1");
}

TEST(TupleSelect, SearchAndSort) {
  RunCases({
      {"find every occurrence", F2(TupleFind), {Is({1, 2, 1, 2, 1}), Is({1, 2})}, Is({0, 2})},
      {"find overlapping", F2(TupleFind), {Is({1, 1, 1}), Is({1, 1})}, Is({0, 1})},
      {"find none", F2(TupleFind), {Is({1, 2}), Is({3})}, Is({-1})},
      {"find empty needle", F2(TupleFind), {Is({1, 2}), {}}, Is({-1})},
      {"find in empty", F2(TupleFind), {{}, Is({1})}, Is({-1})},
      {"find by value", F2(TupleFind), {{S("a"), R(2.0)}, Is({2})}, Is({1})},
      {"find first", F2(TupleFindFirst), {Ss({"a", "b", "a"}), Ss({"a"})}, Is({0})},
      {"find last", F2(TupleFindLast), {Ss({"a", "b", "a"}), Ss({"a"})}, Is({2})},
      {"find last none", F2(TupleFindLast), {Ss({"a"}), Ss({"c"})}, Is({-1})},
      {"sort ints", F1(TupleSort), {Is({3, -1, 2})}, Is({-1, 2, 3})},
      {"sort reals NaN last", F1(TupleSort), {Rs({2, kNaN, -1, 0.5})}, Rs({-1, 0.5, 2, kNaN})},
      {"sort keeps zeros in order", F1(TupleSort), {Rs({0.0, -1, -0.0, 0.0})}, Rs({-1, 0.0, -0.0, 0.0})},
      {"sort is stable across types", F1(TupleSort), {{R(1.0), I(0), I(1), R(0.5)}}, {I(0), R(0.5), R(1.0), I(1)}},
      {"sort numbers then strings", F1(TupleSort), {{S("b"), I(2), S("a"), R(1)}}, {R(1), I(2), S("a"), S("b")}},
      {"sort strings by bytes", F1(TupleSort), {Ss({"b", "B", "a"})}, Ss({"B", "a", "b"})},
      {"sort empty", F1(TupleSort), {{}}, {}},
      {"sort index stable", F1(TupleSortIndex), {{I(1), R(1.0), I(0), I(1)}}, Is({2, 0, 1, 3})},
      {"sort index reals", F1(TupleSortIndex), {Rs({3, kNaN, 1})}, Is({2, 0, 1})},
      {"uniq drops repeats of the preceding", F1(TupleUniq), {Is({1, 1, 2, 1, 1})}, Is({1, 2, 1})},
      {"uniq by value", F1(TupleUniq), {{I(1), R(1.0), S("1")}}, {I(1), S("1")}},
      {"uniq NaN", F1(TupleUniq), {Rs({kNaN, kNaN})}, Rs({kNaN})},
  });
}

TEST(TupleSelect, SetsAreSortedWithoutRepeats) {
  RunCases({
      {"union", F2(TupleUnion), {Is({3, 1, 3}), Is({2, 1})}, Is({1, 2, 3})},
      {"union mixed", F2(TupleUnion), {{S("b"), I(1)}, {R(1.0), S("a")}}, {I(1), S("a"), S("b")}},
      {"union empties", F2(TupleUnion), {{}, {}}, {}},
      {"intersection", F2(TupleIntersection), {Is({3, 1, 2, 1}), Is({1, 3, 5})}, Is({1, 3})},
      {"intersection empty", F2(TupleIntersection), {Is({1}), {}}, {}},
      {"difference", F2(TupleDifference), {Is({3, 1, 2, 1}), Is({1})}, Is({2, 3})},
      {"symmdiff", F2(TupleSymmdiff), {Is({1, 2, 3}), Is({3, 4})}, Is({1, 2, 4})},
      {"sets of strings", F2(TupleUnion), {Ss({"b", "a"}), Ss({"a", "c"})}, Ss({"a", "b", "c"})},
  });
}

TEST(TupleSelect, HandlesAreSelectedWithTheirReferences) {
  _Vhandle* h = vcore_test::new_test_handle("tool");
  const long before = vcore_test::handle_refs(h);
  {
    VTuple r;
    TupleSelect(MakeMixed({I(1), H(h)}), Make(Is({1, 1})), &r);
    EXPECT_TRUE(Same(ValsOf(r), {H(h), H(h)})) << Show(ValsOf(r));
    EXPECT_EQ(vcore_test::handle_refs(h), before + 2);
  }
  EXPECT_EQ(vcore_test::handle_refs(h), before);
  VLIClearHandle(h);
}

}  // namespace
