// Comparisons value by value and of whole tuples, the type tests and tuple_length
// (docs/tuple-operators.md, "Comparisons" and "Types").
#include <limits>

#include "support/tuple_ops_support.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;
using namespace tuple_ops;

namespace {

// 2^53 + 1 = 9007199254740993 lies halfway between two doubles, and the cast to double rounds it
// to 9007199254740992. A comparison that turned the integer into a double would call the two
// equal; the rows using it expect "not equal" and "real less than integer".
const Vlong kBig = (Vlong(1) << 53) + 1;  // not a double

// Each pair gives its own 0 or 1 under the same length rules as the arithmetic. Across types every
// number sorts before every string, so 99 < "0" holds. Strings compare as unsigned bytes: the
// first byte 0xc3 (195) is above 'z' (122), whereas as a signed char it would be negative and sort
// first.
TEST(TupleCompare, ValueByValueComparisonsGiveZeroOrOne) {
  // With NaN every comparison except not-equal gives 0, so less-or-equal cannot be computed as the
  // negation of greater.
  RunCases({
      {"less elem ints", F2(TupleLessElem), {Is({1, 2, 3}), Is({2})}, Is({1, 0, 0})},
      {"less equal elem", F2(TupleLessEqualElem), {Is({1, 2, 3}), Is({2})}, Is({1, 1, 0})},
      {"greater elem", F2(TupleGreaterElem), {Rs({1.5}), Rs({1, 2})}, Is({1, 0})},
      {"greater equal elem", F2(TupleGreaterEqualElem), {Is({1, 2}), Rs({1.5})}, Is({0, 1})},
      {"equal elem int and real by value", F2(TupleEqualElem), {Is({1, 2}), Rs({1.0, 2.5})}, Is({1, 0})},
      {"equal elem exact beyond 2^53", F2(TupleEqualElem), {Is({kBig}), Rs({static_cast<double>(kBig)})}, Is({0})},
      {"less elem exact beyond 2^53", F2(TupleLessElem), {Rs({static_cast<double>(kBig)}), Is({kBig})}, Is({1})},
      {"not equal elem", F2(TupleNotEqualElem), {Ss({"a", "b"}), Ss({"a"})}, Is({0, 1})},
      {"strings by bytes", F2(TupleLessElem), {Ss({"B", "a", "ab", "\xc3\xa4"}), Ss({"a", "ab", "b", "z"})}, Is({1, 1, 1, 0})},
      {"numbers before strings", F2(TupleLessElem), {{I(99), S("1")}, {S("0"), I(0)}}, Is({1, 0})},
      {"NaN is only not equal", F2(TupleNotEqualElem), {Rs({kNaN, kNaN}), Rs({kNaN, 1})}, Is({1, 1})},
      {"NaN not less", F2(TupleLessEqualElem), {Rs({kNaN}), Rs({kNaN})}, Is({0})},
      {"NaN not equal", F2(TupleEqualElem), {Rs({kNaN}), Rs({kNaN})}, Is({0})},
      {"zeros equal", F2(TupleEqualElem), {Rs({-0.0}), Rs({0.0})}, Is({1})},
      {"empty", F2(TupleEqualElem), {{}, {}}, {}},
      Err("lengths", F2(TupleEqualElem), {Is({1, 2}), Is({1, 2, 3})}, kErrLengths),
  });
}

// The answer is one 0 or 1 for the whole tuple, and differing lengths are no error here. The first
// differing element decides, (1, 9) < (2, 0); if there is none, the shorter tuple is less. Two
// empty tuples give 1, where the element-wise operator gives an empty tuple.
TEST(TupleCompare, WholeTuplesCompareLexicographically) {
  RunCases({
      {"equal", F2(TupleEqual), {Is({1, 2}), Is({1, 2})}, Is({1})},
      {"equal int and real", F2(TupleEqual), {Is({1, 2}), Rs({1, 2})}, Is({1})},
      {"not equal lengths", F2(TupleNotEqual), {Is({1, 2}), Is({1})}, Is({1})},
      {"empty equals empty", F2(TupleEqual), {{}, {}}, Is({1})},
      {"prefix is less", F2(TupleLess), {Is({1}), Is({1, 0})}, Is({1})},
      {"empty is less", F2(TupleLess), {{}, Is({0})}, Is({1})},
      {"first difference decides", F2(TupleLess), {Is({1, 9}), Is({2, 0})}, Is({1})},
      {"greater", F2(TupleGreater), {Ss({"b"}), Ss({"a", "z"})}, Is({1})},
      {"greater equal", F2(TupleGreaterEqual), {Is({1, 2}), Is({1, 2})}, Is({1})},
      {"less equal", F2(TupleLessEqual), {Is({1, 3}), Is({1, 2})}, Is({0})},
      {"mixed", F2(TupleEqual), {{I(1), S("a")}, {R(1.0), S("a")}}, Is({1})},
      {"NaN unordered", F2(TupleLessEqual), {Rs({kNaN}), Rs({1})}, Is({0})},
      {"NaN not equal", F2(TupleEqual), {Rs({kNaN}), Rs({kNaN})}, Is({0})},
  });
}

TEST(TupleCompare, HandlesCompareByIdentity) {
  // Both handles are made with the same type name, so nothing but identity can tell them apart.
  _Vhandle* a = vcore_test::new_test_handle("tool");
  _Vhandle* b = vcore_test::new_test_handle("tool");
  RunCases({
      {"same handle", F2(TupleEqual), {{H(a)}, {H(a)}}, Is({1})},
      {"other handle", F2(TupleEqualElem), {{H(a), H(b)}, {H(a)}}, Is({1, 0})},
      {"handles after strings", F2(TupleGreaterElem), {{H(a)}, Ss({"zzz"})}, Is({1})},
  });
  // Cleared only after the table has run, because its rows refer to both handles.
  VLIClearHandle(a);
  VLIClearHandle(b);
}

TEST(TupleCompare, TypeTests) {
  _Vhandle* h = vcore_test::new_test_handle("tool");
  // One value of each type, in the order of the expected codes: 1 integer, 2 real, 4 string, 16
  // handle. The tuple as a whole answers 8 for mixed and 0 when empty, which is why an empty tuple
  // is not "is int" either.
  const Vals mixed = {I(1), R(2), S("s"), H(h)};
  RunCases({
      {"type elem", F1(TupleTypeElem), {mixed}, Is({1, 2, 4, 16})},
      {"is int elem", F1(TupleIsIntElem), {mixed}, Is({1, 0, 0, 0})},
      {"is real elem", F1(TupleIsRealElem), {mixed}, Is({0, 1, 0, 0})},
      {"is string elem", F1(TupleIsStringElem), {mixed}, Is({0, 0, 1, 0})},
      {"type of mixed", F1(TupleType), {mixed}, Is({8})},
      {"type of ints", F1(TupleType), {Is({1, 2})}, Is({1})},
      {"type of empty", F1(TupleType), {{}}, Is({0})},
      {"is mixed", F1(TupleIsMixed), {mixed}, Is({1})},
      {"is mixed of one type", F1(TupleIsMixed), {Rs({1, 2})}, Is({0})},
      {"is int", F1(TupleIsInt), {Is({1, 2})}, Is({1})},
      {"is int of empty", F1(TupleIsInt), {{}}, Is({0})},
      {"is real", F1(TupleIsReal), {{R(1), I(1)}}, Is({0})},
      {"is string", F1(TupleIsString), {Ss({"a", "b"})}, Is({1})},
      {"length", F1(TupleLength), {mixed}, Is({4})},
      {"length of empty", F1(TupleLength), {{}}, Is({0})},
  });
  // A mixed record whose cells share one type is of that type.
  VTuple t;
  TupleType(MakeMixed(Is({1, 2})), &t);
  // 1 is the code for integers; a type read from the storage instead of from the cells would give
  // 8.
  EXPECT_EQ(t.L(), 1);
  VLIClearHandle(h);
}

}  // namespace
