// Statistics of one tuple and tuple_histo_range (docs/tuple-operators.md, "Statistics").
#include <limits>

#include "support/tuple_ops_support.h"

using namespace VeskarLib;
using namespace tuple_ops;

namespace {

TEST(TupleStats, Statistics) {
  RunCases({
      {"max ints", F1(TupleMax), {Is({3, 9, -1})}, Is({9})},
      {"max int and real is real", F1(TupleMax), {{I(3), R(2.5)}}, Rs({3})},
      {"max strings", F1(TupleMax), {Ss({"b", "abc"})}, Ss({"b"})},
      {"max with NaN", F1(TupleMax), {Rs({1, kNaN})}, Rs({kNaN})},
      {"min", F1(TupleMin), {Rs({3, -2.5})}, Rs({-2.5})},
      Err("max of empty", F1(TupleMax), {{}}, kErrEmptyTuple),
      Err("max of string and number", F1(TupleMax), {{S("a"), I(1)}}, kErrType),
      {"sum ints wraps", F1(TupleSum), {Is({kMax, 1, 5})}, Is({std::numeric_limits<Vlong>::min() + 5})},
      {"sum reals", F1(TupleSum), {{I(1), R(0.5)}}, Rs({1.5})},
      {"sum of empty is 0", F1(TupleSum), {{}}, Is({0})},
      {"sum of one", F1(TupleSum), {Ss({"a"})}, Ss({"a"})},
      {"sum folds tuple_add", F1(TupleSum), {{I(1), I(2), S("a"), I(3)}}, Ss({"3a3"})},
      Err("sum with a handle", F1(TupleSum), {{I(1), H(nullptr)}}, kErrType),
      {"cumul ints", F1(TupleCumul), {Is({1, 2, 3})}, Is({1, 3, 6})},
      {"cumul turns real", F1(TupleCumul), {{I(1), R(1.5), I(2)}}, {I(1), R(2.5), R(4.5)}},
      {"cumul empty", F1(TupleCumul), {{}}, {}},
      Err("cumul of strings", F1(TupleCumul), {Ss({"a"})}, kErrType),
      {"mean", F1(TupleMean), {Is({1, 2, 4})}, Rs({7.0 / 3})},
      Err("mean of empty", F1(TupleMean), {{}}, kErrEmptyTuple),
      Err("mean of strings", F1(TupleMean), {Ss({"a"})}, kErrType),
      {"deviation is the sample deviation", F1(TupleDeviation), {Is({2, 4, 4, 4, 5, 5, 7, 9})}, Rs({std::sqrt(32.0 / 7)}), 1e-15},
      {"deviation of one", F1(TupleDeviation), {Rs({5})}, Rs({0})},
      Err("deviation of empty", F1(TupleDeviation), {{}}, kErrEmptyTuple),
      {"median odd", F1(TupleMedian), {Is({5, 1, 3})}, Is({3})},
      {"median even is the upper middle", F1(TupleMedian), {Is({4, 1, 3, 2})}, Is({3})},
      {"median keeps type", F1(TupleMedian), {{R(2.5), I(1), I(9)}}, Rs({2.5})},
      {"median strings", F1(TupleMedian), {Ss({"c", "a", "b"})}, Ss({"b"})},
      Err("median of empty", F1(TupleMedian), {{}}, kErrEmptyTuple),
      {"select rank", F2(TupleSelectRank), {Is({5, 1, 3}), Is({0})}, Is({1})},
      {"select rank last", F2(TupleSelectRank), {Is({5, 1, 3}), Is({2})}, Is({5})},
      Err("select rank beyond", F2(TupleSelectRank), {Is({5, 1, 3}), Is({3})}, kErrValueIndex),
      Err("select rank of empty", F2(TupleSelectRank), {{}, Is({0})}, kErrEmptyTuple),
  });
}

TEST(TupleStats, HistoRangeCountsValuesInEqualBins) {
  struct HCase {
    const char* what;
    Vals values, min, max, bins;
    Vals histo;
    double size;
    unsigned code;
  } cases[] = {
      {"four bins", Rs({0, 0.5, 1, 2.5, 4, 5, -1}), Is({0}), Is({4}), Is({4}), Is({2, 1, 1, 1}), 1.0, 2},
      {"ints", Is({1, 2, 3}), Is({1}), Is({3}), Is({2}), Is({1, 2}), 1.0, 2},
      {"NaN not counted", Rs({kNaN, 1}), Is({0}), Is({2}), Is({1}), Is({1}), 2.0, 2},
      {"empty tuple", {}, Is({0}), Is({1}), Is({2}), Is({0, 0}), 0.5, 2},
      {"min not below max", Is({1}), Is({2}), Is({2}), Is({2}), {}, 0, kErrParamValue},
      {"no bins", Is({1}), Is({0}), Is({2}), Is({0}), {}, 0, kErrParamValue},
      {"strings", Ss({"a"}), Is({0}), Is({2}), Is({1}), {}, 0, kErrType},
  };
  for (const HCase& c : cases) {
    VTuple histo, size;
    unsigned code = 2;
    try {
      TupleHistoRange(Make(c.values), Make(c.min), Make(c.max), Make(c.bins), &histo, &size);
    } catch (const VOperatorException& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(code, c.code) << c.what;
    if (code != 2) continue;
    EXPECT_TRUE(Same(ValsOf(histo), c.histo)) << c.what << ": " << Show(ValsOf(histo));
    EXPECT_TRUE(Same(ValsOf(size), {R(c.size)})) << c.what << ": " << Show(ValsOf(size));
  }
}

}  // namespace
