// The global functions the value classes rely on, computed by the bundled core: tuple_add,
// tuple_sub, tuple_mult, tuple_select and get_extended_error_info.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "VeskarLib/VException.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "support/values.h"
#include "support/error_detail.h"

using namespace VeskarLib;

namespace {

using veskar_test::TupleOfLongs;
using veskar_test::TupleOfReals;

// Each row runs one operator and checks length, then type, then elements. A one-element operand is
// paired with every element of the other: 10 - {1, 2} gives {9, 8}.
TEST(TupleFunctions, ElementWiseArithmetic) {
  // The limits drive the wrap rows: overflow must wrap around in two's complement instead of
  // failing or turning real. For example, the maximum times 2 is two short of a full cycle and so
  // reads as -2.
  const Vlong kMax = std::numeric_limits<Vlong>::max();
  const Vlong kMin = std::numeric_limits<Vlong>::min();
  enum Op { Add, Sub, Mult };
  struct Case {
    const char* what;
    Op op;
    VTuple a, b, expected;
  } cases[] = {
      {"ints", Add, TupleOfLongs({1, 2, 3}), TupleOfLongs({10, 20, 30}), TupleOfLongs({11, 22, 33})},
      {"broadcast right", Add, TupleOfLongs({1, 2, 3}), VTuple(Vlong(1)), TupleOfLongs({2, 3, 4})},
      {"broadcast left", Sub, VTuple(Vlong(10)), TupleOfLongs({1, 2}), TupleOfLongs({9, 8})},
      {"int and real", Mult, TupleOfLongs({2, 3}), VTuple(0.5), TupleOfReals({1.0, 1.5})},
      {"wrap add", Add, VTuple(kMax), VTuple(Vlong(1)), VTuple(kMin)},
      {"wrap sub", Sub, VTuple(kMin), VTuple(Vlong(1)), VTuple(kMax)},
      {"wrap mult", Mult, VTuple(kMax), VTuple(Vlong(2)), VTuple(Vlong(-2))},
      {"empty", Add, VTuple(), TupleOfLongs({1}), VTuple()},
  };
  for (const Case& c : cases) {
    VTuple r;
    if (c.op == Add) TupleAdd(c.a, c.b, &r);
    if (c.op == Sub) TupleSub(c.a, c.b, &r);
    if (c.op == Mult) TupleMult(c.a, c.b, &r);
    // Fatal on purpose: the loop below indexes both arrays by the result's length, so a shorter
    // expected tuple would be read past its end.
    ASSERT_EQ(r.Length(), c.expected.Length()) << c.what;
    ASSERT_EQ(r.Type(), c.expected.Type()) << c.what;
    for (Vlong i = 0; i < r.Length(); ++i) {
      // Anything that is not an integer tuple is read as reals, so a row expecting strings would
      // need its own branch. The empty row never gets here.
      if (r.Type() == eElemLong)
        EXPECT_EQ(r.LArr()[i], const_cast<VTuple&>(c.expected).LArr()[i]) << c.what << " at " << i;
      else
        EXPECT_DOUBLE_EQ(r.DArr()[i], const_cast<VTuple&>(c.expected).DArr()[i]) << c.what << " at " << i;
    }
  }
}

TEST(TupleFunctions, AddConcatenatesStrings) {
  VTuple r;
  // One string operand turns the addition into concatenation, with the number written as text.
  TupleAdd(VTuple("id"), VTuple(Vlong(7)), &r);
  EXPECT_STREQ(r.S().Text(), "id7");
}

TEST(TupleFunctions, ResultMayBeTheLeftInput) {
  VTuple t = TupleOfLongs({1, 2});
  // The output is also the first operand, so the operator must not lose input values while
  // storing: {1, 2} + 5 has to end as {6, 7}.
  TupleAdd(t, VTuple(Vlong(5)), &t);
  EXPECT_EQ(t.LArr()[1], 7);
}

TEST(TupleFunctions, ErrorsLeaveTheResultUnchanged) {
  // All rows write to this one tuple, so the 42 must survive every failure in turn. In the select
  // rows, index 2 is the first position past a tuple of two.
  VTuple r(Vlong(42));
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"lengths 2 and 3", [&] { TupleAdd(TupleOfLongs({1, 2}), TupleOfLongs({1, 2, 3}), &r); }},
      {"string minus int", [&] { TupleSub(VTuple("a"), VTuple(Vlong(1)), &r); }},
      {"index out of range", [&] { TupleSelect(TupleOfLongs({1, 2}), VTuple(Vlong(2)), &r); }},
      {"negative index", [&] { TupleSelect(TupleOfLongs({1, 2}), VTuple(Vlong(-1)), &r); }},
      {"fractional index", [&] { TupleSelect(TupleOfLongs({1, 2}), VTuple(0.5), &r); }},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(c.call(), VOperatorException) << c.what;
    EXPECT_EQ(r.L(), 42) << c.what;
  }
  // The lower-case function returns its code instead of throwing, and 2 is the code of success.
  EXPECT_NE(tuple_add(TupleOfLongs({1, 2}), TupleOfLongs({1, 2, 3}), &r), 2u);
}

TEST(TupleFunctions, SelectAndExtendedErrorInfo) {
  VTuple r;
  // The result follows the order of the indices, not of the source: positions 2 and 0 of {5, 6, 7}
  // give {7, 5}.
  TupleSelect(TupleOfLongs({5, 6, 7}), TupleOfLongs({2, 0}), &r);
  ASSERT_EQ(r.Length(), 2);
  EXPECT_EQ(r.LArr()[0], 7);
  EXPECT_EQ(r.LArr()[1], 5);

  EXPECT_THROW(TupleSelect(TupleOfLongs({1}), VTuple(Vlong(3)), &r), VOperatorException);
  // Read before any other operator runs, so the note describes the select that just failed.
  const veskar_test::ErrorNote note = veskar_test::LastErrorNote();
  EXPECT_EQ(note.op, "tuple_select");
  EXPECT_NE(note.code, 0) << "the code is one integer";
  EXPECT_FALSE(note.text.empty());
}

}  // namespace
