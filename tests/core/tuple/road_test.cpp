// The whole road of an application's tuple code: generated VTuple members and the error-code
// family reach the same core operators as the global functions.
#include "support/tuple_ops_support.h"

using namespace VeskarLib;
using namespace tuple_ops;

namespace {

TEST(TupleRoad, MembersComputeThroughTheCore) {
  VTuple t = Make(Rs({3, 1, 2}));
  EXPECT_TRUE(Same(ValsOf(t.TupleSort()), Rs({1, 2, 3})));
  EXPECT_TRUE(Same(ValsOf(t.Sort().Inverse()), Rs({3, 2, 1})));
  EXPECT_TRUE(Same(ValsOf(t.TupleMax()), Rs({3})));
  EXPECT_TRUE(Same(ValsOf(t.Sum()), Rs({6})));
  EXPECT_TRUE(Same(ValsOf(t.TupleSelectRange(VTuple(Vlong(1)), VTuple(Vlong(2)))), Rs({1, 2})));
  EXPECT_TRUE(Same(ValsOf(t(0, 1)), Rs({3, 1})));
  EXPECT_TRUE(Same(ValsOf(VTuple::TupleGenSequence(VTuple(Vlong(1)), VTuple(Vlong(3)), VTuple(Vlong(1)))), Is({1, 2, 3})));
  EXPECT_TRUE(Same(ValsOf(VTuple(VTuple(Vlong(2)), VTuple("x"))), Ss({"x", "x"})));
  VTuple a = Make(Is({1, 2}));
  a.Append(Make(Ss({"z"})));
  EXPECT_TRUE(Same(ValsOf(a), {I(1), I(2), S("z")}));
}

TEST(TupleRoad, ErrorCodeFamilyAnswersTheCoreCode) {
  VTuple r(Vlong(5));
  EXPECT_EQ(tuple_div(VTuple(Vlong(1)), VTuple(Vlong(0)), &r), kErrDivZero);
  EXPECT_EQ(r.L(), 5);
  EXPECT_EQ(tuple_div(VTuple(Vlong(7)), VTuple(Vlong(2)), &r), 2u);
  EXPECT_EQ(r.L(), 3);
}

}  // namespace
