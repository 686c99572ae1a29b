// ops_tuple_stats.cpp: statistics of one tuple (tuple_max, tuple_min, tuple_sum, tuple_cumul,
// tuple_mean, tuple_deviation, tuple_median, tuple_select_rank) and tuple_histo_range. Rules:
// docs/tuple-operators.md ("Statistics").
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ops_tuple_common.h"

namespace vcore {
namespace tup {
namespace {

// Numbers only, or (where allowed) strings only: anything else fails the call.
unsigned check_orderable(OpContext& ctx, const View& t, bool strings_allowed) {
  // Both flags start true, so an empty tuple passes here; operators that need a value call
  // need_values as well.
  bool nums = true, strs = true;
  for (Vlong k = 0; k < t.n; ++k) {
    const int ty = t.type_at(k);
    nums = nums && is_num(ty);
    strs = strs && ty == V_TYPE_STRING;
  }
  if (nums || (strings_allowed && strs)) return kOk;
  // The first value decides which kind the message treats as expected: for ("a", 1, "b") the
  // integer at position 1 is reported, and for (1, "a") the string at position 1. A first value of
  // neither kind is reported itself, at position 0.
  const bool want_strings = strings_allowed && t.type_at(0) == V_TYPE_STRING;
  for (Vlong k = 0; k < t.n; ++k) {
    const int ty = t.type_at(k);
    if (want_strings ? ty != V_TYPE_STRING : !is_num(ty))
      return fail(ctx, kErrType,
                  std::string("a ") + type_name(ty) + " value at position " + std::to_string(k) +
                      (strings_allowed ? " (the values must be all numbers or all strings)" : " (numbers only)"));
  }
  return kOk;
}

// Callers run this before check_orderable, which lets an empty tuple through; the code after it
// reads element 0 or divides by the length.
unsigned need_values(OpContext& ctx, const View& t) {
  return t.n == 0 ? fail(ctx, kErrEmptyTuple, "the tuple is empty") : kOk;
}

// Finds the extreme in one pass, by one of three paths: directly over an integer array, directly
// over a real array, or cell by cell through compare for strings and mixed numbers. A null from
// longs() or reals() leads on to the next path.
template <bool kMax>
unsigned op_extreme(OpContext& ctx) {
  View t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  if ((c = need_values(ctx, t)) != kOk || (c = check_orderable(ctx, t, true)) != kOk) return c;
  if (const Vlong* y = t.longs()) {
    Vlong m = y[0];
    for (Vlong k = 1; k < t.n; ++k) m = (kMax ? m < y[k] : y[k] < m) ? y[k] : m;
    return out_long(ctx, 0, m);
  }
  if (const double* x = t.reals()) {
    double m = x[0];
    // A NaN anywhere becomes the result: it is taken as soon as it is met, and the loop then
    // stops. The test in the loop condition also covers a NaN in x[0], which no comparison would
    // ever replace.
    for (Vlong k = 1; k < t.n && !std::isnan(m); ++k) m = std::isnan(x[k]) || (kMax ? m < x[k] : x[k] < m) ? x[k] : m;
    return out_real(ctx, 0, m);
  }
  Vlong best = 0;
  bool any_real = false, nan = false;
  for (Vlong k = 0; k < t.n; ++k) {
    const Vcpar x = t.cell(k);
    any_real = any_real || x.type == V_TYPE_DOUBLE;
    // Noted apart from the comparison, so the numeric result is NaN wherever the NaN stands and
    // however compare orders it.
    if (x.type == V_TYPE_DOUBLE && std::isnan(x.par.d)) nan = true;
    const Order o = compare(t.cell(best), x);
    // Only a strict win moves best, so among equal values the first one is kept.
    if (kMax ? o == kLess : o == kGreater) best = k;
  }
  const Vcpar b = t.cell(best);
  // Strings are settled first: check_orderable admits no mix of strings and numbers, so nan and
  // any_real are both false here.
  if (b.type == V_TYPE_STRING) return out_string(ctx, 0, b.par.s ? b.par.s : "");
  if (nan) return out_real(ctx, 0, std::nan(""));
  // One real among the values makes the result real even if an integer wins: the maximum of (1,
  // 2.5, 3) is 3.0, not 3.
  return any_real ? out_real(ctx, 0, real_of(b)) : out_long(ctx, 0, b.par.l);
}

// The value at a rank of the stable sort, as output 0; it keeps its own type.
unsigned rank_value(OpContext& ctx, const View& t, Vlong rank) {
  if (rank < 0 || rank >= t.n)
    return fail(ctx, kErrValueIndex, "rank " + std::to_string(rank) + " outside 0.." + std::to_string(t.n - 1));
  // The sort yields positions, not values: for (30, 10, 20) idx is (1, 2, 0), so rank 1 picks
  // position 2, the value 20.
  const std::vector<Vlong> idx = sorted_indices(t);
  Cells cells;
  unsigned c = cells.push_copy(t.cell(idx[static_cast<size_t>(rank)]));
  return c == kOk ? out_cells(ctx, 0, cells) : fail(ctx, c, "out of memory");
}

unsigned op_tuple_select_rank(OpContext& ctx) {
  View t, r;
  unsigned c = input(ctx, 0, &t);
  if (c == kOk) c = input(ctx, 1, &r);
  if (c != kOk) return c;
  Vlong rank;
  // The rank is read before the tuple's contents are checked, so a bad rank is reported ahead of
  // an empty or mixed tuple.
  if ((c = in_long(ctx, 1, &rank)) != kOk) return c;
  if ((c = need_values(ctx, t)) != kOk || (c = check_orderable(ctx, t, true)) != kOk) return c;
  return rank_value(ctx, t, rank);
}

unsigned op_tuple_median(OpContext& ctx) {
  View t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  if ((c = need_values(ctx, t)) != kOk || (c = check_orderable(ctx, t, true)) != kOk) return c;
  // For an even count this is the upper of the two middle values, with no averaging: (1, 2, 3, 4)
  // has rank 2 and gives 3. That is why strings have a median too. With at least one value, n / 2
  // is always a valid rank.
  return rank_value(ctx, t, t.n / 2);
}

// tuple_sum: tuple_add folded from the left, starting from the first value; empty gives 0.
unsigned op_tuple_sum(OpContext& ctx) {
  View t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  if (t.n == 0) return out_long(ctx, 0, 0);
  if (const Vlong* y = t.longs()) {
    // Summed unsigned because signed overflow is undefined in C++; a sum past the largest integer
    // wraps round to the negative end.
    uint64_t s = 0;
    for (Vlong k = 0; k < t.n; ++k) s += static_cast<uint64_t>(y[k]);
    return out_long(ctx, 0, static_cast<Vlong>(s));
  }
  if (const double* x = t.reals()) {
    double s = 0;
    for (Vlong k = 0; k < t.n; ++k) s += x[k];
    return out_real(ctx, 0, s);
  }
  // Needed because a tuple of one value never enters the loop below, so add_cell would not get to
  // judge its type.
  if (t.type_at(0) == V_TYPE_HANDLE) return fail(ctx, kErrType, "a handle value at position 0");
  Cells acc;  // exactly one owned cell: the running sum
  if ((c = acc.push_copy(t.cell(0))) != kOk) return fail(ctx, c, "cannot copy a value");
  for (Vlong k = 1; k < t.n; ++k) {
    Vcpar r;
    std::string why;
    // The new sum goes into r while the old one is still an operand; only after success does it
    // replace the old cell in acc. An empty why stands for a failure without a message of its own,
    // reported as out of memory.
    c = add_cell(acc.back(), t.cell(k), &r, &why);
    if (c != kOk) return fail(ctx, c, (why.empty() ? std::string("out of memory") : why) + " at position " + std::to_string(k));
    acc.replace_back(r);
  }
  return out_cells(ctx, 0, acc);
}

unsigned op_tuple_cumul(OpContext& ctx) {
  View t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  if (t.n == 0) return kOk;
  if ((c = check_orderable(ctx, t, false)) != kOk) return c;
  if (const Vlong* y = t.longs()) {
    Vpar* p;
    if ((c = out_numeric(ctx, 0, V_TYPE_LONG, t.n, &p)) != kOk) return c;
    uint64_t s = 0;
    // Wraps on overflow as tuple_sum does; (1, 2, 3) gives 1, 3, 6.
    for (Vlong k = 0; k < t.n; ++k) p[k].l = static_cast<Vlong>(s += static_cast<uint64_t>(y[k]));
    return kOk;
  }
  if (const double* x = t.reals()) {
    Vpar* p;
    if ((c = out_numeric(ctx, 0, V_TYPE_DOUBLE, t.n, &p)) != kOk) return c;
    double s = 0;
    for (Vlong k = 0; k < t.n; ++k) p[k].d = s += x[k];
    return kOk;
  }
  Cells cells;
  cells.reserve(t.n);
  bool real = false;
  uint64_t si = 0;
  double sd = 0;
  for (Vlong k = 0; k < t.n; ++k) {
    const Vcpar x = t.cell(k);
    // The first real switches the running sum to real for the rest of the tuple, while earlier
    // results stay integers: (1, 2, 0.5, 3) gives 1, 3, 3.5, 6.5.
    if (!real && x.type == V_TYPE_DOUBLE) {
      real = true;
      // The cast to Vlong comes first so that a negative sum keeps its sign; si holds -5 as a huge
      // unsigned number.
      sd = static_cast<double>(static_cast<Vlong>(si));
    }
    if (real) {
      sd += real_of(x);
      cells.push_real(sd);
    } else {
      si += static_cast<uint64_t>(x.par.l);
      cells.push_long(static_cast<Vlong>(si));
    }
  }
  return out_cells(ctx, 0, cells);
}

// The mean of the numbers of t (long double sums keep the error small).
long double mean_of(const View& t) {
  long double s = 0;
  for (Vlong k = 0; k < t.n; ++k) s += real_of(t.cell(k));
  // t must not be empty, or this divides by zero; both callers check with need_values first.
  return s / static_cast<long double>(t.n);
}

unsigned op_tuple_mean(OpContext& ctx) {
  View t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  if ((c = need_values(ctx, t)) != kOk || (c = check_orderable(ctx, t, false)) != kOk) return c;
  return out_real(ctx, 0, static_cast<double>(mean_of(t)));
}

// The sample standard deviation: sqrt(sum((x - mean)^2) / (n - 1)); one value gives 0.
unsigned op_tuple_deviation(OpContext& ctx) {
  View t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  if ((c = need_values(ctx, t)) != kOk || (c = check_orderable(ctx, t, false)) != kOk) return c;
  // Dividing by n - 1 would give 0 / 0 here. Returning before the mean is taken also means that a
  // single NaN or infinity gives 0.
  if (t.n == 1) return out_real(ctx, 0, 0.0);
  // Two passes, the mean and then the squares: for (2, 4, 6) the mean is 4, the squares add up to
  // 8, and sqrt(8 / 2) is 2.
  const long double m = mean_of(t);
  long double s = 0;
  for (Vlong k = 0; k < t.n; ++k) {
    const long double d = real_of(t.cell(k)) - m;
    s += d * d;
  }
  return out_real(ctx, 0, static_cast<double>(std::sqrt(s / static_cast<long double>(t.n - 1))));
}

// tuple_histo_range(Tuple, Min, Max, NumBins, Histo, BinSize): NumBins bins of equal width over
// [Min, Max]; Max itself counts in the last bin, values outside and NaN are not counted.
unsigned op_tuple_histo_range(OpContext& ctx) {
  View t, mn, mx, nb;
  unsigned c = input(ctx, 0, &t);
  if (c == kOk) c = input(ctx, 1, &mn);
  if (c == kOk) c = input(ctx, 2, &mx);
  if (c == kOk) c = input(ctx, 3, &nb);
  if (c != kOk) return c;
  Vlong bins;
  if ((c = in_long(ctx, 3, &bins)) != kOk) return c;
  const View* limits[] = {&mn, &mx};
  double lo_hi[2];
  for (int i = 0; i < 2; ++i) {
    if (limits[i]->n != 1) return fail_input(ctx, kErrLengths, 1 + i, "must hold one value");
    const Vcpar x = limits[i]->cell(0);
    if (!is_num(x.type)) return fail_input(ctx, kErrType, 1 + i, "must be a number");
    lo_hi[i] = real_of(x);
  }
  const double lo = lo_hi[0], hi = lo_hi[1];
  // Equal limits are refused too, as they would make the bin width 0.
  if (!(std::isfinite(lo) && std::isfinite(hi) && lo < hi)) return fail_input(ctx, kErrParamValue, 1, "must be less than " + input_name(ctx, 2));
  if (bins < 1 || bins > kMaxGenerated)
    return fail_input(ctx, kErrParamValue, 3, std::to_string(bins) + " outside 1.." + std::to_string(kMaxGenerated));
  if ((c = check_result_size(ctx, static_cast<unsigned long long>(bins), 0)) != kOk) return c;
  if ((c = check_orderable(ctx, t, false)) != kOk && t.n > 0) return c;
  // Where Max - Min overflows, the bins are found at half the scale (every value stays finite).
  const bool halved = !std::isfinite(hi - lo);
  // With limits -1e308 and 1e308 and 4 bins, the difference overflows, so width is 1e308 / 4 =
  // 2.5e307, half the real width. Value 0 then falls in bin 5e307 / 2.5e307 = 2, and BinSize is
  // doubled back to 5e307.
  const double width = halved ? (hi * 0.5 - lo * 0.5) / static_cast<double>(bins) : (hi - lo) / static_cast<double>(bins);
  Vpar* h;
  if ((c = out_numeric(ctx, 0, V_TYPE_LONG, bins, &h)) != kOk) return c;
  // The counting loop only increments, so the bins must start at 0; for an empty tuple these zeros
  // are the result.
  for (Vlong k = 0; k < bins; ++k) h[k].l = 0;
  for (Vlong k = 0; k < t.n; ++k) {
    const double v = real_of(t.cell(k));
    // Written as a negated test so that NaN, which fails both comparisons, is skipped before the
    // cast to an integer.
    if (!(v >= lo && v <= hi)) continue;
    auto bin = static_cast<Vlong>(halved ? (v * 0.5 - lo * 0.5) / width : (v - lo) / width);
    // For limits 0 and 10 with 5 bins the width is 2: 3.9 gives 1.95, bin 1, but 10 gives 5, one
    // past the end, and is moved to bin 4. Rounding in the division can have the same effect just
    // below Max.
    if (bin >= bins) bin = bins - 1;
    if (bin < 0) bin = 0;
    ++h[bin].l;
  }
  return out_real(ctx, 1, halved ? 2 * width : width);
}

}  // namespace

// The operators above have internal linkage, so a new one can be reached from outside only once it
// is registered here.
void register_tuple_stats_ops() {
  register_op(vop::kTupleHistoRange, op_tuple_histo_range);
  register_op(vop::kTupleMax, op_extreme<true>);
  register_op(vop::kTupleMin, op_extreme<false>);
  register_op(vop::kTupleCumul, op_tuple_cumul);
  register_op(vop::kTupleSelectRank, op_tuple_select_rank);
  register_op(vop::kTupleMedian, op_tuple_median);
  register_op(vop::kTupleSum, op_tuple_sum);
  register_op(vop::kTupleMean, op_tuple_mean);
  register_op(vop::kTupleDeviation, op_tuple_deviation);
}

}  // namespace tup
}  // namespace vcore
