// The refusals of the tuple operators name the parameter at fault as the parameter table
// (registry/params/tuple.tsv) names it, each at its own position: a reader handed the wrong input
// position, or a name typed by hand that drifts from the table, shows as a wrong text here.
#include <limits>

#include "support/tuple_ops_support.h"

using namespace VeskarLib;
using namespace tuple_ops;

namespace {

// One refused call: the function, its inputs in parameter order and the message expected from it.
// Because fn takes all inputs as one vector, operators with one, two, three or four inputs fit in
// the same table.
struct Refusal {
  Fn fn;
  std::vector<Vals> in;
  std::string text;  // the whole extended text, "<operator>: <detail>"
};

// Brings an operator with four inputs and two outputs into the one-output form of the table. The
// second output is dropped, as a refused call is judged by its message only. in.at throws another
// exception type if a row has too few inputs, so such a row fails instead of reading past the end.
void HistoRange(const std::vector<VTuple>& in, VTuple* histo) {
  VTuple size;
  TupleHistoRange(in.at(0), in.at(1), in.at(2), in.at(3), histo, &size);
}

// Rows for one operator move the fault from parameter to parameter while the others stay valid:
// tuple_substr gets "x" first as Position1 and then as Position2, so a swapped name or position
// changes the text. Whole messages are compared, including the operator's name and the numbers in
// them.
TEST(TupleRefusals, NameTheirParameterAsTheParameterTableDoes) {
  const double kInf = std::numeric_limits<double>::infinity();
  // The ranges in the texts depend on the operator. With a tuple of one value, tuple_select allows
  // 0..0, but tuple_insert allows 0..1, since a value may also go in after the last one. An
  // infinite End and a Step of 0 are refused because such a sequence would never come to its end.
  const std::vector<Refusal> refusals = {
      {F2(TupleString), {Is({1, 2, 3}), Ss({"d", "d"})},
       "tuple_string: lengths 3 and 2 of Tuple and Format differ and neither is 1"},
      {F3(TupleSubstr), {Ss({"abc"}), Ss({"x"}), Is({1})}, "tuple_substr: Position1 at position 0 is not an integer"},
      {F3(TupleSubstr), {Ss({"abc"}), Is({0}), Ss({"x"})}, "tuple_substr: Position2 at position 0 is not an integer"},
      {F3(TupleSubstr), {Ss({"a", "b"}), Is({0, 0, 0}), Is({0})},
       "tuple_substr: lengths String 2, Position1 3, Position2 1: the lengths must be equal or 1"},
      {F2(TupleStrFirstN), {Ss({"abc"}), Ss({"x"})}, "tuple_str_first_n: Position at position 0 is not an integer"},
      {F2(TupleStrstr), {Ss({"abc"}), Is({1})}, "tuple_strstr: ToFind at position 0 is a integer, not a string"},
      {F1(TupleStrlen), {Is({1})}, "tuple_strlen: Tuple at position 0 is a integer, not a string"},
      {F2(TupleStrBitSelect), {Ss({"ab"}), Ss({"x"})}, "tuple_str_bit_select: Index at position 0 is not an integer"},
      {F2(TupleRegexpTest), {Ss({"a"}), {}}, "tuple_regexp_test: Expression is empty"},
      {F2(TupleRegexpTest), {Is({1}), Ss({"1"})}, "tuple_regexp_test: Data at position 0 is a integer, not a string"},
      {F2(TupleRegexpSelect), {Ss({"a"}), Ss({"a", "shout"})}, "tuple_regexp_select: Expression: unknown option \"shout\""},
      {F3(TupleRegexpReplace), {Ss({"a"}), Ss({"a"}), Ss({"x", "y"})},
       "tuple_regexp_replace: Replace must hold one string, not 2 values"},
      {HistoRange, {Is({1}), Is({2}), Is({1}), Is({4})}, "tuple_histo_range: Min must be less than Max"},
      {HistoRange, {Is({1}), Is({0}), Ss({"x"}), Is({4})}, "tuple_histo_range: Max must be a number"},
      {HistoRange, {Is({1}), Is({0}), Is({1}), Is({0})}, "tuple_histo_range: NumBins 0 outside 1..134217728"},
      {F3(TupleGenSequence), {Is({0}), Ss({"x"}), Is({1})}, "tuple_gen_sequence: End must be a number, not a string"},
      {F3(TupleGenSequence), {Rs({0}), Rs({kInf}), Rs({1})}, "tuple_gen_sequence: End must be finite"},
      {F3(TupleGenSequence), {Is({0}), Is({5}), Is({0})}, "tuple_gen_sequence: Step must not be 0"},
      {F2(TupleGenConst), {Is({-1}), Is({0})}, "tuple_gen_const: Length -1 is negative"},
      {F2(TupleGenConst), {Is({2}), Is({0, 1})}, "tuple_gen_const: Const must hold one value, not 2"},
      {F2(TupleSelectMask), {Is({1, 2}), Is({1})},
       "tuple_select_mask: Tuple has 2 values and Mask 1: the lengths must be equal"},
      {F2(TupleSelectMask), {Is({1}), Ss({"x"})}, "tuple_select_mask: Mask at position 0 is not an integer"},
      {F3(TupleReplace), {Is({1, 2}), Is({0, 1}), Is({7, 8, 9})},
       "tuple_replace: Index has 2 values and ReplaceTuple 3: the lengths must be equal or ReplaceTuple must hold "
       "one value"},
      {F3(TupleInsert), {Is({1}), Is({5}), Is({0})}, "tuple_insert: Index 5 outside 0..1"},
      {F2(TupleRemove), {Is({1}), Ss({"x"})}, "tuple_remove: Index at position 0 is not an integer"},
      {F2(TupleSelect), {Is({1}), Is({3})}, "tuple_select: Index 3 outside 0..0"},
      {F1(TupleEnvironment), {Is({1})}, "tuple_environment: Names at position 0 is not a string"},
      {F1(DeserializeTuple), {Is({1, 2})}, "deserialize_tuple: SerializedItemHandle must hold one serialized item handle"},
  };
  for (const Refusal& r : refusals) {
    std::vector<VTuple> in;
    for (const Vals& v : r.in) in.push_back(Make(v));
    VTuple out;
    // Both checks let the loop continue, so one run reports every message that has drifted. The
    // expected text is printed to identify the row, which has no name of its own.
    EXPECT_THROW(r.fn(in, &out), VOperatorException) << r.text;
    // Has to follow the call directly, as it reads the detail of the latest error.
    EXPECT_EQ(veskar_test::LastErrorDetail(), r.text);
  }
}

}  // namespace
