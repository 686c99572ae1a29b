// Element-wise arithmetic, bitwise and logical operators, functions of one value and the numeric
// conversions (docs/tuple-operators.md, "Element-wise operators" and "Functions of one value").
#include "road_answers.h"

using namespace VeskarLib;
using namespace tuple_ops;

namespace {

// Rows pair inputs with the expected tuple or, through Err, the expected code. Two lengths fit
// when they are equal or one of them is 1, so an empty tuple with one value gives an empty tuple,
// while empty with two values is kErrLengths. The result type is settled per pair of elements: (1,
// 1.5) + 1 gives the integer 2 and the real 2.5. Integer division drops the fraction toward zero,
// -7 / 2 = -3, and mod follows the dividend to match: -7 = -2 * 3 + -1.
TEST(TupleArith, ArithmeticFollowsTypesBroadcastAndLengthRules) {
  // Integer overflow wraps modulo 2^64: kMax * 2 is 2^64 - 2, which reads as -2. kMin / -1 has no
  // representable quotient and is undefined in plain C++, so it needs handling of its own; here it
  // gives kMin, and the matching mod gives 0. A zero divisor is judged pair by pair: 1.0 / 0 alone
  // would be a real division, but the integer 2 in the same tuple makes the whole call fail with
  // kErrDivZero.
  RunCases({
      {"add ints", F2(TupleAdd), {Is({1, 2}), Is({10, 20})}, Is({11, 22})},
      {"add wraps", F2(TupleAdd), {Is({kMax}), Is({1})}, Is({kMin})},
      {"add int and real", F2(TupleAdd), {Is({1}), Rs({0.5})}, Rs({1.5})},
      {"add broadcast left", F2(TupleAdd), {Rs({1.0}), Rs({1, 2, 3})}, Rs({2, 3, 4})},
      {"add broadcast right", F2(TupleAdd), {Is({1, 2, 3}), Rs({0.5})}, Rs({1.5, 2.5, 3.5})},
      {"add mixed per element", F2(TupleAdd), {{I(1), R(1.5)}, Is({1})}, {I(2), R(2.5)}},
      {"add strings", F2(TupleAdd), {Ss({"a", "b"}), Ss({"x", "y"})}, Ss({"ax", "by"})},
      {"add string and numbers", F2(TupleAdd), {Ss({"n="}), {I(7), R(2.5), R(1.0)}}, Ss({"n=7", "n=2.5", "n=1.0"})},
      {"add number and string", F2(TupleAdd), {{I(-3)}, Ss({"x"})}, Ss({"-3x"})},
      {"add empty and empty", F2(TupleAdd), {{}, {}}, {}},
      {"add empty and one", F2(TupleAdd), {{}, Is({1})}, {}},
      Err("add empty and two", F2(TupleAdd), {{}, Is({1, 2})}, kErrLengths),
      Err("add lengths 2 and 3", F2(TupleAdd), {Is({1, 2}), Is({1, 2, 3})}, kErrLengths),
      Err("add a handle", F2(TupleAdd), {{H(nullptr)}, Is({1})}, kErrType),
      {"sub ints", F2(TupleSub), {Is({5, 6}), Is({1})}, Is({4, 5})},
      {"sub wraps", F2(TupleSub), {Is({kMin}), Is({1})}, Is({kMax})},
      {"sub reals", F2(TupleSub), {Rs({1.5}), Is({2})}, Rs({-0.5})},
      Err("sub string", F2(TupleSub), {Ss({"a"}), Is({1})}, kErrType),
      {"mult wraps", F2(TupleMult), {Is({kMax}), Is({2})}, Is({-2})},
      {"mult int real", F2(TupleMult), {Is({2, 3}), Rs({0.5})}, Rs({1.0, 1.5})},
      Err("mult string", F2(TupleMult), {Is({2}), Ss({"a"})}, kErrType),
      {"div ints truncate", F2(TupleDiv), {Is({7, -7, 7}), Is({2, 2, -2})}, Is({3, -3, -3})},
      {"div min by -1 wraps", F2(TupleDiv), {Is({kMin}), Is({-1})}, Is({kMin})},
      {"div reals", F2(TupleDiv), {Is({1}), Rs({4})}, Rs({0.25})},
      {"div real by zero is IEEE", F2(TupleDiv), {Rs({1, -1, 0}), Rs({0})}, Rs({kInf, -kInf, kNaN})},
      {"div int by real zero", F2(TupleDiv), {Is({1}), Rs({0})}, Rs({kInf})},
      Err("div int by zero", F2(TupleDiv), {Is({1, 2}), Is({1, 0})}, kErrDivZero),
      Err("div mixed int by zero", F2(TupleDiv), {{R(1), I(2)}, Is({0})}, kErrDivZero),
      {"mod sign of dividend", F2(TupleMod), {Is({7, -7, 7, kMin}), Is({3, 3, -3, -1})}, Is({1, -1, 1, 0})},
      Err("mod by zero", F2(TupleMod), {Is({7}), Is({0})}, kErrDivZero),
      Err("mod of reals", F2(TupleMod), {Rs({7}), Is({2})}, kErrType),
      {"fmod", F2(TupleFmod), {Rs({7.5, -7.5}), Is({2})}, Rs({1.5, -1.5})},
      {"fmod by zero is NaN", F2(TupleFmod), {Is({1}), Is({0})}, Rs({kNaN})},
      {"pow is real", F2(TuplePow), {Is({2, 9}), Rs({3, 0.5})}, Rs({8, 3})},
      {"ldexp", F2(TupleLdexp), {Rs({1.5, 3}), Is({2, -1})}, Rs({6, 1.5})},
      Err("ldexp real exponent", F2(TupleLdexp), {Rs({1}), Rs({0.5})}, kErrType),
      {"atan2", F2(TupleAtan2), {Is({1}), Is({1})}, Rs({std::atan2(1.0, 1.0)})},
      {"max2 ints", F2(TupleMax2), {Is({1, 5}), Is({3})}, Is({3, 5})},
      {"max2 int and real is real", F2(TupleMax2), {Is({3}), Rs({2.5})}, Rs({3})},
      {"max2 strings by bytes", F2(TupleMax2), {Ss({"abc", "b"}), Ss({"abd", "a"})}, Ss({"abd", "b"})},
      {"min2", F2(TupleMin2), {Is({1, 5}), Is({3})}, Is({1, 3})},
      {"min2 NaN", F2(TupleMin2), {Rs({kNaN}), Rs({1})}, Rs({kNaN})},
      Err("min2 string and number", F2(TupleMin2), {Ss({"a"}), Is({1})}, kErrType),
  });
}

// Operands must be integers by type, not just by value: the real 1.0 is refused by band and 0.0 by
// not. The logical operators take any nonzero value as true and answer 0 or 1, so 2 and 3 gives 1,
// where a bitwise and of the same values would give 2.
TEST(TupleArith, BitwiseAndLogicalOperatorsTakeIntegers) {
  // Shift counts run from 0 to 63. 1 << 63 lands on the sign bit and gives kMin, while 64 and -1
  // are refused with kErrParamValue, because C++ leaves shifts by such counts undefined. The right
  // shift copies the sign bit, so -8 >> 1 is -4.
  RunCases({
      {"band", F2(TupleBand), {Is({12, -1}), Is({10})}, Is({8, 10})},
      {"bor", F2(TupleBor), {Is({12}), Is({3})}, Is({15})},
      {"bxor", F2(TupleBxor), {Is({12}), Is({10})}, Is({6})},
      {"bnot", F1(TupleBnot), {Is({0, -1, 5})}, Is({-1, 0, -6})},
      {"lsh wraps", F2(TupleLsh), {Is({1, 3}), Is({63, 1})}, Is({kMin, 6})},
      {"rsh keeps sign", F2(TupleRsh), {Is({-8, 8}), Is({1})}, Is({-4, 4})},
      Err("lsh by 64", F2(TupleLsh), {Is({1}), Is({64})}, kErrParamValue),
      Err("rsh by -1", F2(TupleRsh), {Is({1}), Is({-1})}, kErrParamValue),
      Err("band of a real", F2(TupleBand), {Rs({1}), Is({1})}, kErrType),
      Err("bnot of a string", F1(TupleBnot), {Ss({"a"})}, kErrType),
      {"and", F2(TupleAnd), {Is({0, 1, 2, 0}), Is({0, 0, 3, 5})}, Is({0, 0, 1, 0})},
      {"or", F2(TupleOr), {Is({0, 1, 2, 0}), Is({0, 0, 3, 5})}, Is({0, 1, 1, 1})},
      {"xor", F2(TupleXor), {Is({0, 1, 2, 0}), Is({0, 0, 3, 5})}, Is({0, 1, 0, 1})},
      {"not", F1(TupleNot), {Is({0, 1, -7})}, Is({1, 0, 0})},
      {"not of empty", F1(TupleNot), {{}}, {}},
      Err("not of a real", F1(TupleNot), {Rs({0})}, kErrType),
      Err("and lengths", F2(TupleAnd), {Is({1, 2}), Is({1, 2, 3})}, kErrLengths),
  });
}

// Most of these functions give reals even for integer input; abs and neg keep the type of each
// element and sgn gives integers. Arguments outside the domain are no error: acos(2) and log(-1)
// are NaN and log(0) is minus infinity. A string anywhere in the tuple fails the whole call, even
// after a valid first element.
TEST(TupleArith, FunctionsOfOneValue) {
  // The nearest double to pi, not pi itself, so results such as tan(kPi / 4) can miss the exact
  // value in the last bits; those rows carry 1e-15 as their last field.
  const double kPi = 3.14159265358979323846;
  // abs and neg of kMin give kMin again, since 2^63 does not fit in a signed 64-bit integer. sgn
  // of NaN is 0, as NaN is neither above nor below zero.
  RunCases({
      {"sin of int is real", F1(TupleSin), {Is({0})}, Rs({0})},
      {"cos", F1(TupleCos), {Rs({0, kPi})}, Rs({1, -1}), 1e-15},
      {"tan", F1(TupleTan), {Rs({kPi / 4})}, Rs({1}), 1e-15},
      {"asin acos atan", F1(TupleAsin), {Rs({1})}, Rs({kPi / 2}), 1e-15},
      {"acos", F1(TupleAcos), {Is({1})}, Rs({0})},
      {"acos outside is NaN", F1(TupleAcos), {Is({2})}, Rs({kNaN})},
      {"atan", F1(TupleAtan), {Is({1})}, Rs({kPi / 4}), 1e-15},
      {"sinh cosh tanh", F1(TupleSinh), {Is({0})}, Rs({0})},
      {"cosh", F1(TupleCosh), {Is({0})}, Rs({1})},
      {"tanh", F1(TupleTanh), {Rs({0})}, Rs({0})},
      {"exp", F1(TupleExp), {Is({0, 1})}, Rs({1, std::exp(1.0)})},
      {"log", F1(TupleLog), {Rs({1, 0, -1})}, Rs({0, -kInf, kNaN})},
      {"log10", F1(TupleLog10), {Is({1000})}, Rs({3})},
      {"sqrt", F1(TupleSqrt), {Is({4, 2})}, Rs({2, std::sqrt(2.0)})},
      {"rad", F1(TupleRad), {Is({180})}, Rs({kPi})},
      {"deg", F1(TupleDeg), {Rs({kPi})}, Rs({180})},
      {"fabs", F1(TupleFabs), {Is({-3})}, Rs({3})},
      {"ceil floor are real", F1(TupleCeil), {Rs({1.2, -1.2}), }, Rs({2, -1})},
      {"floor", F1(TupleFloor), {{R(1.8), I(-2)}}, Rs({1, -2})},
      {"abs keeps type", F1(TupleAbs), {{I(-3), R(-2.5), I(kMin)}}, {I(3), R(2.5), I(kMin)}},
      {"neg keeps type", F1(TupleNeg), {{I(3), R(-0.0), I(kMin)}}, {I(-3), R(0.0), I(kMin)}},
      {"sgn is int", F1(TupleSgn), {{I(-5), R(0.5), I(0), R(kNaN)}}, Is({-1, 1, 0, 0})},
      {"functions of empty", F1(TupleSqrt), {{}}, {}},
      Err("sin of a string", F1(TupleSin), {{I(1), S("a")}}, kErrType),
      Err("abs of a string", F1(TupleAbs), {Ss({"a"})}, kErrType),
  });
}

// The three error codes separate three causes: kErrNumberFormat for text that is not wholly a
// number ("12abc"), kErrParamValue for a number without an integer form (NaN, or 1e19, which is
// above 2^63, about 9.22e18), and kErrType for a handle, null or not. Text is read as a number
// first and truncated afterwards, so " 3.9 " gives 3; blanks around it and a 0x prefix are
// accepted.
TEST(TupleArith, NumericConversions) {
  RunCases({
      {"int truncates", F1(TupleInt), {{R(2.7), R(-2.7), I(5)}}, Is({2, -2, 5})},
      {"round halves away from zero", F1(TupleRound), {Rs({2.5, -2.5, 1.49, 0.5})}, Is({3, -3, 1, 1})},
      {"real", F1(TupleReal), {{I(3), R(1.5)}}, Rs({3, 1.5})},
      {"int of numeric strings", F1(TupleInt), {Ss({"12", " 3.9 ", "0x10"})}, Is({12, 3, 16})},
      {"real of a string", F1(TupleReal), {Ss({"1e3"})}, Rs({1000})},
      Err("int of a word", F1(TupleInt), {Ss({"12abc"})}, kErrNumberFormat),
      Err("round of NaN", F1(TupleRound), {Rs({kNaN})}, kErrParamValue),
      Err("int beyond the range", F1(TupleInt), {Rs({1e19})}, kErrParamValue),
      Err("real of a handle", F1(TupleReal), {{H(nullptr)}}, kErrType),
  });
}

// Adds (1.0, 2.0) and 1 twice, from typed and from mixed records, and compares value by value.
// Both must give the reals (2.0, 3.0): how the input is stored must not show in the result.
TEST(TupleArith, MixedRecordsOfOneTypeComputeLikeTypedOnes) {
  VTuple typed, mixed;
  TupleAdd(Make(Rs({1, 2})), Make(Is({1})), &typed);
  TupleAdd(MakeMixed(Rs({1, 2})), MakeMixed(Is({1})), &mixed);
  EXPECT_TRUE(Same(ValsOf(typed), ValsOf(mixed))) << Show(ValsOf(typed)) << " vs " << Show(ValsOf(mixed));
}

// One number with one number, each held in place (the core answers them on a short road of its
// own), gives what the same values give as one-cell mixed records, which take the general road:
// the same values and types, or the same code and extended message, for every binary operator.
TEST(TupleArith, SingleNumbersInPlaceAnswerAsTheGeneralRoad) {
  // Ten operands make 100 pairs per operator, chosen to reach the edges: 0 as a divisor, kMin with
  // -1 for the quotient that overflows, 64 and -1 as shift counts just outside the range, and NaN,
  // infinity and -0.0 for the reals.
  const Vals operands = {I(7), I(-2), I(0), I(-1), I(kMin), I(64), R(2.5), R(-0.0), R(kNaN), R(kInf)};
  // Whatever is not V_TYPE_LONG is read from v.d, so operands may hold only integers and reals; a
  // string added there would be read through the wrong member.
  auto in_place = [](const Val& v) { return v.type == V_TYPE_LONG ? VTuple(v.l) : VTuple(v.d); };
  for (const NamedBinary& op : BinaryOperators()) {
    for (const Val& a : operands) {
      for (const Val& b : operands) {
        const std::string what = std::string(op.name) + " " + Show({a}) + " " + Show({b});
        const RoadAnswer single = AnswerOf([&](VTuple* out) { op.fn(in_place(a), in_place(b), out); });
        // Same values as above, differing only in storage. The comparison shows that the two roads
        // agree, not that the answer is right; the expected values stand in the tables of the
        // tests above.
        const RoadAnswer general = AnswerOf([&](VTuple* out) { op.fn(MakeMixed({a}), MakeMixed({b}), out); });
        ExpectSameAnswer(single, general, what);
      }
    }
  }
}

TEST(TupleArith, LengthErrorNamesBothLengths) {
  try {
    VTuple r;
    TupleMult(Make(Is({1, 2})), Make(Is({1, 2, 3})), &r);
    // FAIL returns from the test, so the note below is read only after the operator has really
    // thrown.
    FAIL() << "no error";
  } catch (const VOperatorException& e) {
    EXPECT_EQ(e.ErrorCode(), kErrLengths);
  }
  const veskar_test::ErrorNote note = veskar_test::LastErrorNote();
  // The note carries the operator's registered name in lower case, not the C++ name TupleMult.
  EXPECT_EQ(note.op, "tuple_mult");
  // Only this fragment is pinned, which fixes the order too: the length of the first input comes
  // first.
  EXPECT_NE(note.text.find("lengths 2 and 3"), std::string::npos) << note.text;
}

}  // namespace
