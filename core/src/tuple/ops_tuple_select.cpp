// ops_tuple_select.cpp: composition, selection, generation, search, sort and set operators of the
// tuple family (tuple_concat ... tuple_select_mask, tuple_gen_*, tuple_rand, tuple_environment,
// tuple_find*, tuple_uniq, tuple_sort*, tuple_inverse, tuple_union ... tuple_symmdiff). Rules:
// docs/tuple-operators.md ("Selection", "Generators", "Search and sort", "Sets").
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "ops_tuple_common.h"
#include "runtime/fork_locks.h"
#include "veskarcore/veskarcore_testctl.h"

namespace vcore {
namespace tup {
namespace {

// A record typed as long or double as a whole keeps its values side by side in `v`, which lets the
// copy helpers below use memcpy or plain indexing; other records are read through cell().
bool is_numeric_record(const View& w) { return w.type == V_TYPE_LONG || w.type == V_TYPE_DOUBLE; }

// A range of values of one view.
struct Range {
  // Borrowed, not owned: the view has to outlive the Range. The callers below point at views on
  // their own stack.
  const View* w;
  Vlong from;
  // Zero or negative means the range contributes nothing.
  Vlong count;
};

// Copies the ranges, in order, as output 0: one memcpy per range when every non-empty range comes
// from a numeric record of one type, value by value otherwise.
unsigned out_ranges(OpContext& ctx, std::initializer_list<Range> ranges) {
  Vlong total = 0;
  // -1 until a non-empty range is seen, then that range's type, and 0 from the first non-numeric
  // or differing range on. A long range followed by a double range gives 0, so the values are
  // copied one by one.
  int common = -1;
  for (const Range& r : ranges) {
    if (r.count <= 0) continue;
    total += r.count;
    const int t = is_numeric_record(*r.w) ? r.w->type : 0;
    common = common == -1 ? t : (common == t ? t : 0);
  }
  // With nothing to copy, the call succeeds and output 0 is not written here.
  if (total == 0) return kOk;
  if (common > 0) {
    Vpar* p;
    if (const unsigned c = out_numeric(ctx, 0, common, total, &p); c != kOk) return c;
    for (const Range& r : ranges) {
      if (r.count <= 0) continue;
      std::memcpy(p, r.w->v + r.from, static_cast<size_t>(r.count) * sizeof(Vpar));
      p += r.count;
    }
    return kOk;
  }
  Cells cells;
  cells.reserve(total);
  for (const Range& r : ranges) {
    for (Vlong k = 0; k < r.count; ++k) {
      unsigned c = cells.push_copy(r.w->cell(r.from + k));
      if (c != kOk) return fail(ctx, c, "cannot copy a value");
    }
  }
  return out_cells(ctx, 0, cells);
}

// Copies src[idx[k]] for every k as output 0.
unsigned out_indices(OpContext& ctx, const View& src, const std::vector<Vlong>& idx) {
  // The indices are used unchecked, so callers must pass values in 0..src.n-1. Repeats and any
  // order are fine.
  const auto n = static_cast<Vlong>(idx.size());
  if (n == 0) return kOk;
  if (is_numeric_record(src)) {
    Vpar* p;
    if (const unsigned c = out_numeric(ctx, 0, src.type, n, &p); c != kOk) return c;
    for (Vlong k = 0; k < n; ++k) p[k] = src.v[idx[static_cast<size_t>(k)]];
    return kOk;
  }
  Cells cells;
  cells.reserve(n);
  for (Vlong i : idx) {
    unsigned c = cells.push_copy(src.cell(i));
    if (c != kOk) return fail(ctx, c, "cannot copy a value");
  }
  return out_cells(ctx, 0, cells);
}

// Reads the inputs 0..count-1; the usual start of every operator here.
template <size_t N>
unsigned frame(OpContext& ctx, View (&in)[N]) {
  // N is deduced from the caller's array, so declaring `View in[2]` is what makes inputs 0 and 1
  // be read. The first failing input ends the loop and leaves later views unread.
  for (size_t i = 0; i < N; ++i) {
    unsigned c = input(ctx, static_cast<int>(i), &in[i]);
    if (c != kOk) return c;
  }
  return kOk;
}

// The values of t from index `from` to index `to`, both included; to == from - 1 is the empty range.
unsigned select_range(OpContext& ctx, const View& t, Vlong from, Vlong to) {
  // The test of `to` against t.n comes first, so `to + 1` cannot overflow. With 5 values, 5..4
  // passes as an empty range, 3..1 fails because 3 > 2, and 2..5 fails because 5 is past the last
  // index.
  if (from < 0 || to >= t.n || from > to + 1) {
    return fail(ctx, kErrValueIndex,
                "range " + std::to_string(from) + ".." + std::to_string(to) + " does not lie within 0.." +
                    std::to_string(t.n - 1));
  }
  return out_ranges(ctx, {{&t, from, to - from + 1}});
}

// Each step runs only while c is still kOk, so l and r are never used uninitialised.
unsigned op_tuple_select_range(OpContext& ctx) {
  View in[3];
  unsigned c = frame(ctx, in);
  Vlong l, r;
  if (c == kOk) c = in_long(ctx, 1, &l);
  if (c == kOk) c = in_long(ctx, 2, &r);
  return c == kOk ? select_range(ctx, in[0], l, r) : c;
}

// The control value is the last index to include, not a count: 2 returns three values, and -1
// returns none.
unsigned op_tuple_first_n(OpContext& ctx) {
  View in[2];
  unsigned c = frame(ctx, in);
  Vlong i;
  if (c == kOk) c = in_long(ctx, 1, &i);
  return c == kOk ? select_range(ctx, in[0], 0, i) : c;
}

// The control value is the first index to include: with 5 values, 3 returns the last two, and 5
// returns none because 5..4 is the empty range.
unsigned op_tuple_last_n(OpContext& ctx) {
  View in[2];
  unsigned c = frame(ctx, in);
  Vlong i;
  if (c == kOk) c = in_long(ctx, 1, &i);
  return c == kOk ? select_range(ctx, in[0], i, in[0].n - 1) : c;
}

unsigned op_tuple_concat(OpContext& ctx) {
  View in[2];
  unsigned c = frame(ctx, in);
  return c == kOk ? out_ranges(ctx, {{&in[0], 0, in[0].n}, {&in[1], 0, in[1].n}}) : c;
}

unsigned op_tuple_insert(OpContext& ctx) {
  View in[3];
  unsigned c = frame(ctx, in);
  Vlong at;
  if (c == kOk) c = in_long(ctx, 1, &at);
  if (c != kOk) return c;
  // `at` equal to the length is allowed and appends; 0 prepends. The check also keeps the counts
  // of the two outer ranges below from going negative.
  if (at < 0 || at > in[0].n)
    return fail_input(ctx, kErrValueIndex, 1, std::to_string(at) + " outside 0.." + std::to_string(in[0].n));
  return out_ranges(ctx, {{&in[0], 0, at}, {&in[2], 0, in[2].n}, {&in[0], at, in[0].n - at}});
}

// Reads every value of w (control input i) as an index into 0..n-1.
unsigned indices_of(OpContext& ctx, const View& w, int i_w, Vlong n, std::vector<Vlong>* idx) {
  idx->reserve(static_cast<size_t>(w.n));
  // An empty w succeeds even when n is 0, but with n == 0 any index at all is refused. Callers
  // rely on this to use the collected indices without further checks.
  for (Vlong k = 0; k < w.n; ++k) {
    Vlong i;
    if (!cell_long(w.cell(k), &i))
      return fail_input(ctx, kErrType, i_w, "at position " + std::to_string(k) + " is not an integer");
    if (i < 0 || i >= n)
      return fail_input(ctx, kErrValueIndex, i_w, std::to_string(i) + " outside 0.." + std::to_string(n - 1));
    idx->push_back(i);
  }
  return kOk;
}

unsigned op_tuple_replace(OpContext& ctx) {
  View in[3];
  unsigned c = frame(ctx, in);
  if (c != kOk) return c;
  const View &t = in[0], &rep = in[2];
  std::vector<Vlong> idx;
  if ((c = indices_of(ctx, in[1], 1, t.n, &idx)) != kOk) return c;
  if (rep.n != 1 && rep.n != in[1].n)
    return fail(ctx, kErrLengths,
                input_name(ctx, 1) + " has " + std::to_string(in[1].n) + " values and " + input_name(ctx, 2) + " " +
                    std::to_string(rep.n) + ": the lengths must be equal or " + input_name(ctx, 2) +
                    " must hold one value");
  // An empty t gets here only with an empty index list, since indices_of refuses every index into
  // it, so there is nothing to replace.
  if (t.n == 0) return kOk;
  // source[p] = -1 keeps t[p]; k >= 0 takes rep[k] (the last of repeated indices wins).
  std::vector<Vlong> source(static_cast<size_t>(t.n), -1);
  // For three values, indices [1, 1] and replacements [7, 8], source becomes [-1, 1, -1]: the
  // second pass overwrites the first and position 1 receives 8. A single replacement value is
  // shared by all indices through entry 0.
  for (size_t k = 0; k < idx.size(); ++k) source[static_cast<size_t>(idx[k])] = rep.n == 1 ? 0 : static_cast<Vlong>(k);
  // The direct path needs equal types because a numeric output has one type for all its values;
  // putting a real into an integer tuple therefore takes the value-by-value path.
  if (is_numeric_record(t) && t.type == rep.type) {
    Vpar* p;
    if ((c = out_numeric(ctx, 0, t.type, t.n, &p)) != kOk) return c;
    for (Vlong k = 0; k < t.n; ++k) p[k] = source[static_cast<size_t>(k)] < 0 ? t.v[k] : rep.v[source[static_cast<size_t>(k)]];
    return kOk;
  }
  Cells cells;
  cells.reserve(t.n);
  for (Vlong k = 0; k < t.n; ++k) {
    const Vlong s = source[static_cast<size_t>(k)];
    if ((c = cells.push_copy(s < 0 ? t.cell(k) : rep.cell(s))) != kOk) return fail(ctx, c, "cannot copy a value");
  }
  return out_cells(ctx, 0, cells);
}

unsigned op_tuple_remove(OpContext& ctx) {
  View in[2];
  unsigned c = frame(ctx, in);
  if (c != kOk) return c;
  std::vector<Vlong> idx;
  if ((c = indices_of(ctx, in[1], 1, in[0].n, &idx)) != kOk) return c;
  // Flags make repeated indices harmless and keep the survivors in input order: removing [2, 0, 2]
  // from four values keeps positions 1 and 3.
  std::vector<char> drop(static_cast<size_t>(in[0].n), 0);
  for (Vlong i : idx) drop[static_cast<size_t>(i)] = 1;
  std::vector<Vlong> keep;
  keep.reserve(static_cast<size_t>(in[0].n));
  for (Vlong k = 0; k < in[0].n; ++k)
    if (!drop[static_cast<size_t>(k)]) keep.push_back(k);
  return out_indices(ctx, in[0], keep);
}

unsigned op_tuple_select_mask(OpContext& ctx) {
  View in[2];
  unsigned c = frame(ctx, in);
  if (c != kOk) return c;
  if (in[0].n != in[1].n)
    return fail(ctx, kErrLengths,
                input_name(ctx, 0) + " has " + std::to_string(in[0].n) + " values and " + input_name(ctx, 1) + " " +
                    std::to_string(in[1].n) + ": the lengths must be equal");
  std::vector<Vlong> keep;
  for (Vlong k = 0; k < in[1].n; ++k) {
    Vcpar m = in[1].cell(k);
    // The type is tested directly, without conversion, so a real 1.0 in the mask is refused.
    if (m.type != V_TYPE_LONG)
      return fail_input(ctx, kErrType, 1, "at position " + std::to_string(k) + " is not an integer");
    // Any non-zero integer selects the value, negative ones included.
    if (m.par.l != 0) keep.push_back(k);
  }
  return out_indices(ctx, in[0], keep);
}

unsigned op_tuple_inverse(OpContext& ctx) {
  View in[1];
  unsigned c = frame(ctx, in);
  if (c != kOk) return c;
  std::vector<Vlong> idx(static_cast<size_t>(in[0].n));
  for (Vlong k = 0; k < in[0].n; ++k) idx[static_cast<size_t>(k)] = in[0].n - 1 - k;
  return out_indices(ctx, in[0], idx);
}

// ---- generators ----

unsigned op_tuple_gen_const(OpContext& ctx) {
  View in[2];
  unsigned c = frame(ctx, in);
  Vlong n;
  if (c == kOk) c = in_long(ctx, 0, &n);
  if (c != kOk) return c;
  // Must precede the casts to unsigned below, where -1 would turn into a huge count.
  if (n < 0) return fail_input(ctx, kErrParamValue, 0, std::to_string(n) + " is negative");
  if (in[1].n != 1) return fail_input(ctx, kErrLengths, 1, "must hold one value, not " + std::to_string(in[1].n));
  const Vcpar v = in[1].cell(0);
  // Text bytes per copy, counting the terminating zero; a null string pointer counts as the empty
  // string.
  const unsigned long long text = v.type == V_TYPE_STRING ? std::strlen(v.par.s ? v.par.s : "") + 1 : 0;
  // The size is checked before anything is allocated. A plain product could wrap and look small:
  // 2^62 copies of a 7-character string need 2^65 bytes, which is 0 modulo 2^64.
  if ((c = check_result_size(ctx, static_cast<unsigned long long>(n), saturating_mul_add(text, static_cast<unsigned long long>(n), 0))) != kOk)
    return c;
  if (is_num(v.type)) {
    Vpar* p;
    if ((c = out_numeric(ctx, 0, v.type, n, &p)) != kOk) return c;
    for (Vlong k = 0; k < n; ++k) p[k] = v.par;
    return kOk;
  }
  Cells cells;
  cells.reserve(n);
  for (Vlong k = 0; k < n; ++k)
    if ((c = cells.push_copy(v)) != kOk) return fail(ctx, c, "cannot copy the value");
  return out_cells(ctx, 0, cells);
}

unsigned op_tuple_gen_sequence(OpContext& ctx) {
  View in[3];
  unsigned c = frame(ctx, in);
  if (c != kOk) return c;
  Vcpar v[3];
  bool all_int = true;
  for (int i = 0; i < 3; ++i) {
    if (in[i].n != 1) return fail_input(ctx, kErrLengths, i, "must hold one value, not " + std::to_string(in[i].n));
    v[i] = in[i].cell(0);
    if (!is_num(v[i].type)) return fail_input(ctx, kErrType, i, std::string("must be a number, not a ") + type_name(v[i].type));
    all_int = all_int && v[i].type == V_TYPE_LONG;
  }
  // Integer output needs all three inputs to be integers; one real among them moves the whole
  // sequence to the floating-point branch below.
  if (all_int) {
    const Vlong start = v[0].par.l, end = v[1].par.l, step = v[2].par.l;
    if (step == 0) return fail_input(ctx, kErrParamValue, 2, "must not be 0");
    if ((step > 0 && start > end) || (step < 0 && start < end)) return kOk;
    // Subtracting as unsigned gives the true distance even where a signed difference would
    // overflow, as from the smallest to the largest integer, which is 2^64 - 1.
    const uint64_t span = step > 0 ? static_cast<uint64_t>(end) - static_cast<uint64_t>(start)
                                    : static_cast<uint64_t>(start) - static_cast<uint64_t>(end);
    // Negating in unsigned arithmetic also gives the right magnitude for the smallest integer,
    // which has no positive signed counterpart.
    const uint64_t mag = step > 0 ? static_cast<uint64_t>(step) : 0 - static_cast<uint64_t>(step);
    // span / mag + 1 values: counted without the + 1 first, which wraps for the whole integer range.
    const uint64_t steps = span / mag;
    // Adding 1 to UINT64_MAX would wrap and ask about 0 values, so that case passes the
    // unincremented number. Ordinary case: 1 to 10 by 3 has span 9 and 3 steps, hence 4 values: 1,
    // 4, 7, 10.
    if ((c = check_result_size(ctx, steps == UINT64_MAX ? steps : steps + 1, 0)) != kOk) return c;
    const uint64_t n = steps + 1;
    Vpar* p;
    if ((c = out_numeric(ctx, 0, V_TYPE_LONG, static_cast<Vlong>(n), &p)) != kOk) return c;
    // Unsigned arithmetic wraps by definition, so negative steps work without signed overflow:
    // from 10 by -3, k = 2 yields 4 after wrapping.
    for (uint64_t k = 0; k < n; ++k) p[k].l = static_cast<Vlong>(static_cast<uint64_t>(start) + k * static_cast<uint64_t>(step));
    return kOk;
  }
  const double start = real_of(v[0]), end = real_of(v[1]), step = real_of(v[2]);
  const double bounds[] = {start, end, step};
  // Checked before the division: a NaN would slip through the comparisons below and reach a
  // conversion to an integer, which is undefined for it.
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(bounds[i])) return fail_input(ctx, kErrParamValue, i, "must be finite");
  if (step == 0) return fail_input(ctx, kErrParamValue, 2, "must not be 0");
  // The sign of step cancels out, so q is negative exactly when the step leads away from end, for
  // rising and falling sequences alike.
  const double q = (end - start) / step;
  // A last step that lands on End within rounding (a relative 1e-10 of the count) includes End.
  const double tol = 1e-10 * (q > 1 ? q : 1);
  if (q < -tol) return kOk;
  // For 0 to 0.3 by 0.1, q comes out just below 3 and a bare floor would drop the last value; with
  // the tolerance it gives 3, so 4 values. The last value may thus exceed end by a rounding error.
  const double count = std::floor(q + tol) + 1;
  // Converting a double beyond the 64-bit range is undefined, so counts from 1.8e19 up, infinity
  // included, are passed as UINT64_MAX instead.
  if ((c = check_result_size(ctx, count < 1.8e19 ? static_cast<unsigned long long>(count) : UINT64_MAX, 0)) != kOk)
    return c;
  const auto n = static_cast<Vlong>(count);
  Vpar* p;
  if ((c = out_numeric(ctx, 0, V_TYPE_DOUBLE, n, &p)) != kOk) return c;
  // Multiplying from start each time keeps rounding errors from piling up as repeated addition
  // would.
  for (Vlong k = 0; k < n; ++k) p[k].d = start + static_cast<double>(k) * step;
  return kOk;
}

// The generator of tuple_rand: seeded from the system unless seed_rand (the test control's
// set_rand_seed) fixed it.
std::mutex g_rand_mu;
// Exists for its initialiser: the comma expression registers the mutex during static
// initialisation and then yields true. The constant itself is not read, hence maybe_unused.
[[maybe_unused]] const bool kRandomForkLock = (register_fork_lock(ForkRank::kRandom, g_rand_mu), true);
// The engine is built on the first call and shared by the whole process. The returned reference
// carries no locking, so callers must hold g_rand_mu for as long as they use it.
std::mt19937_64& rand_engine() {
  static std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

unsigned op_tuple_rand(OpContext& ctx) {
  View in[1];
  unsigned c = frame(ctx, in);
  Vlong n;
  if (c == kOk) c = in_long(ctx, 0, &n);
  if (c != kOk) return c;
  if (n < 0) return fail_input(ctx, kErrParamValue, 0, std::to_string(n) + " is negative");
  if ((c = check_result_size(ctx, static_cast<unsigned long long>(n), 0)) != kOk) return c;
  Vpar* p;
  if ((c = out_numeric(ctx, 0, V_TYPE_DOUBLE, n, &p)) != kOk) return c;
  // Taken after the output exists and held for the whole loop, so the values of one call are
  // consecutive draws even when several threads ask at once.
  std::lock_guard<std::mutex> lock(g_rand_mu);
  std::mt19937_64& e = rand_engine();
  // The shift leaves 53 bits, as many as a double holds exactly. The largest result is (2^53 - 1)
  // / 2^53, so 1.0 is never reached.
  for (Vlong k = 0; k < n; ++k) p[k].d = static_cast<double>(e() >> 11) * 0x1.0p-53;  // [0, 1)
  return kOk;
}

unsigned op_tuple_environment(OpContext& ctx) {
  View in[1];
  unsigned c = frame(ctx, in);
  if (c != kOk) return c;
  Cells cells;
  cells.reserve(in[0].n);
  for (Vlong k = 0; k < in[0].n; ++k) {
    const char* name = text_at(in[0], k);
    if (!name) return fail_input(ctx, kErrType, 0, "at position " + std::to_string(k) + " is not a string");
    const char* value = std::getenv(name);
    // An unset variable yields an empty string, just like one set to nothing, so the result stays
    // aligned with the list of names.
    if ((c = cells.push_text(value ? value : "", value ? std::strlen(value) : 0)) != kOk) return fail(ctx, c, "out of memory");
  }
  return out_cells(ctx, 0, cells);
}

// ---- search ----

bool same(const Vcpar& a, const Vcpar& b) { return total_compare(a, b) == 0; }

// The start of every occurrence of the sequence `sub` in `t` (overlapping ones included), over the
// value equality of the total order (an equivalence, so the linear search applies).
std::vector<Vlong> occurrences(const View& t, const View& sub, bool first_only) {
  std::vector<Vlong> found;
  // The first callback compares the pattern with itself, the second the tuple with the pattern.
  // The third records a start, and its return value says whether to go on.
  each_occurrence(
      static_cast<size_t>(t.n), static_cast<size_t>(sub.n),
      [&sub](size_t i, size_t j) { return same(sub.cell(static_cast<Vlong>(i)), sub.cell(static_cast<Vlong>(j))); },
      [&t, &sub](size_t i, size_t j) { return same(t.cell(static_cast<Vlong>(i)), sub.cell(static_cast<Vlong>(j))); },
      [&found, first_only](size_t start) {
        found.push_back(static_cast<Vlong>(start));
        return !first_only;
      });
  return found;
}

template <int kWhich>  // 0 every occurrence, 1 the first, 2 the last
unsigned op_find(OpContext& ctx) {
  View in[2];
  unsigned c = frame(ctx, in);
  if (c != kOk) return c;
  // Only the first-match variant can stop early; the last-match variant needs the full list, as it
  // takes the final entry. Searching [1, 1] in [1, 1, 1] finds 0 and 1.
  std::vector<Vlong> found = occurrences(in[0], in[1], kWhich == 1);
  // No match gives the single value -1 in all three variants, so the full search does not return
  // an empty tuple either.
  if (found.empty()) return out_long(ctx, 0, -1);
  if (kWhich == 1) return out_long(ctx, 0, found.front());
  if (kWhich == 2) return out_long(ctx, 0, found.back());
  Vpar* p;
  if ((c = out_numeric(ctx, 0, V_TYPE_LONG, static_cast<Vlong>(found.size()), &p)) != kOk) return c;
  for (size_t k = 0; k < found.size(); ++k) p[k].l = found[k];
  return kOk;
}

// ---- sort ----

}  // namespace

// Returns a permutation: entry k is the input position of the k-th smallest value, and equal
// values keep their input order. set_of depends on that stability to keep the first of equal
// values.
std::vector<Vlong> sorted_indices(const View& t) {
  std::vector<Vlong> idx(static_cast<size_t>(t.n));
  for (Vlong k = 0; k < t.n; ++k) idx[static_cast<size_t>(k)] = k;
  if (const double* x = t.reals()) {
    std::stable_sort(idx.begin(), idx.end(), [x](Vlong i, Vlong j) {
      const double a = x[i], b = x[j];
      // NaNs rank after all numbers and equal to one another. A bare a < b would break the strict
      // weak ordering that std::stable_sort requires. [NaN, 2, 1] gives the indices 2, 1, 0.
      if (std::isnan(a)) return false;
      return std::isnan(b) || a < b;
    });
  } else if (const Vlong* y = t.longs()) {
    std::stable_sort(idx.begin(), idx.end(), [y](Vlong i, Vlong j) { return y[i] < y[j]; });
  } else {
    std::stable_sort(idx.begin(), idx.end(), [&t](Vlong i, Vlong j) { return total_compare(t.cell(i), t.cell(j)) < 0; });
  }
  return idx;
}

namespace {

// Sorts a real array stably: equal reals are the same bits except 0.0 and -0.0 and NaNs, so an
// unstable sort of the numbers followed by putting zeros and NaNs back in their input order is
// stable, and as fast as std::sort.
void sort_reals(const double* x, Vlong n, double* r) {
  // m counts the values other than NaN written to r. r needs room for n values and must not
  // overlap x, which is read again after the sort.
  Vlong m = 0, nans = 0, zeros = 0;
  bool neg_zero = false;
  for (Vlong k = 0; k < n; ++k) {
    const double v = x[k];
    if (std::isnan(v)) {
      ++nans;
      continue;
    }
    if (v == 0) {
      ++zeros;
      neg_zero = neg_zero || std::signbit(v);
    }
    r[m++] = v;
  }
  std::sort(r, r + m);
  if (neg_zero) {
    // Both zeros compare equal, so this finds the start of the zero block, which is then rewritten
    // from x in input order. [0.0, 5, -0.0, -1] ends as -1, 0.0, -0.0, 5.
    double* z = std::lower_bound(r, r + m, 0.0);
    for (Vlong k = 0; k < n && zeros > 0; ++k)
      if (x[k] == 0) *z++ = x[k], --zeros;
  }
  // The NaNs go behind the m sorted numbers, copied from x in input order, which fills r to
  // exactly n values.
  if (nans > 0)
    for (Vlong k = 0; k < n; ++k)
      if (std::isnan(x[k])) r[m++] = x[k];
}

unsigned op_tuple_sort(OpContext& ctx) {
  View in[1];
  unsigned c = frame(ctx, in);
  if (c != kOk) return c;
  const View& t = in[0];
  if (t.n == 0) return kOk;
  if (const double* x = t.reals()) {
    Vpar* p;
    if ((c = out_numeric(ctx, 0, V_TYPE_DOUBLE, t.n, &p)) != kOk) return c;
    // Treats the output's Vpar array as plain doubles, which requires a Vpar to be exactly as
    // large as a double. The integer branch makes the same assumption for Vlong.
    sort_reals(x, t.n, reinterpret_cast<double*>(p));
    return kOk;
  }
  if (const Vlong* y = t.longs()) {
    Vpar* p;
    if ((c = out_numeric(ctx, 0, V_TYPE_LONG, t.n, &p)) != kOk) return c;
    auto* r = reinterpret_cast<Vlong*>(p);
    std::memcpy(r, y, static_cast<size_t>(t.n) * sizeof(Vlong));
    // Equal integers cannot be told apart, so an unstable sort gives the same result as a stable
    // one.
    std::sort(r, r + t.n);
    return kOk;
  }
  return out_indices(ctx, t, sorted_indices(t));
}

// The result holds input positions, not ranks: [30, 10, 20] gives [1, 2, 0].
unsigned op_tuple_sort_index(OpContext& ctx) {
  View in[1];
  unsigned c = frame(ctx, in);
  if (c != kOk) return c;
  std::vector<Vlong> idx = sorted_indices(in[0]);
  Vpar* p;
  if ((c = out_numeric(ctx, 0, V_TYPE_LONG, in[0].n, &p)) != kOk) return c;
  for (size_t k = 0; k < idx.size(); ++k) p[k].l = idx[k];
  return kOk;
}

// Compares neighbours only, so equal values that are apart all stay: [1, 1, 2, 1] becomes [1, 2,
// 1]. Sort first to drop every repeat.
unsigned op_tuple_uniq(OpContext& ctx) {
  View in[1];
  unsigned c = frame(ctx, in);
  if (c != kOk) return c;
  std::vector<Vlong> keep;
  keep.reserve(static_cast<size_t>(in[0].n));
  for (Vlong k = 0; k < in[0].n; ++k)
    if (k == 0 || !same(in[0].cell(k), in[0].cell(k - 1))) keep.push_back(k);
  return out_indices(ctx, in[0], keep);
}

// ---- sets ----

// The indices of t's values sorted, without repeats (the first of equal values is kept).
std::vector<Vlong> set_of(const View& t) {
  // Sorting brings equal values together, so comparing with the last kept one is enough. [3, 1, 3]
  // gives the indices [1, 0], standing for the values 1 and 3.
  std::vector<Vlong> idx = sorted_indices(t);
  std::vector<Vlong> uniq;
  uniq.reserve(idx.size());
  for (Vlong i : idx)
    if (uniq.empty() || !same(t.cell(uniq.back()), t.cell(i))) uniq.push_back(i);
  return uniq;
}

template <int kWhich>  // 0 union, 1 intersection, 2 difference, 3 symmetric difference
unsigned op_set(OpContext& ctx) {
  View in[2];
  unsigned c = frame(ctx, in);
  if (c != kOk) return c;
  const View &a = in[0], &b = in[1];
  // Both lists must follow the order of total_compare, since the merge below advances on that
  // comparison alone. For a = [3, 1, 3] and b = [2, 3], union gives 1, 2, 3, intersection 3,
  // difference 1, and symmetric difference 1, 2.
  const std::vector<Vlong> sa = set_of(a), sb = set_of(b);
  // A merge of the two sorted sets; each entry names its tuple (0 a, 1 b) and index.
  std::vector<std::pair<int, Vlong>> pick;
  size_t i = 0, j = 0;
  while (i < sa.size() || j < sb.size()) {
    int o;
    // An exhausted side counts as larger than whatever the other still holds, so the rest of the
    // other set drains through the same branches.
    if (i == sa.size()) o = 1;
    else if (j == sb.size()) o = -1;
    else o = total_compare(a.cell(sa[i]), b.cell(sb[j]));
    if (o == 0) {
      // For a value in both sets, the copy from a is the one returned.
      if (kWhich == 0 || kWhich == 1) pick.emplace_back(0, sa[i]);
      ++i, ++j;
    } else if (o < 0) {
      if (kWhich != 1) pick.emplace_back(0, sa[i]);
      ++i;
    } else {
      if (kWhich == 0 || kWhich == 3) pick.emplace_back(1, sb[j]);
      ++j;
    }
  }
  // The picks may mix values from two tuples of different types, so they are always copied value
  // by value.
  Cells cells;
  cells.reserve(static_cast<Vlong>(pick.size()));
  for (const auto& p : pick)
    if ((c = cells.push_copy((p.first == 0 ? a : b).cell(p.second))) != kOk) return fail(ctx, c, "cannot copy a value");
  return out_cells(ctx, 0, cells);
}

}  // namespace

// The template arguments have to match the numbering noted at op_set and op_find; a swapped number
// would still compile and silently run another operator.
void register_tuple_select_ops() {
  register_op(vop::kTupleUnion, op_set<0>);
  register_op(vop::kTupleIntersection, op_set<1>);
  register_op(vop::kTupleDifference, op_set<2>);
  register_op(vop::kTupleSymmdiff, op_set<3>);
  register_op(vop::kTupleRand, op_tuple_rand);
  register_op(vop::kTupleUniq, op_tuple_uniq);
  register_op(vop::kTupleFindLast, op_find<2>);
  register_op(vop::kTupleFindFirst, op_find<1>);
  register_op(vop::kTupleFind, op_find<0>);
  register_op(vop::kTupleSortIndex, op_tuple_sort_index);
  register_op(vop::kTupleSort, op_tuple_sort);
  register_op(vop::kTupleInverse, op_tuple_inverse);
  register_op(vop::kTupleConcat, op_tuple_concat);
  register_op(vop::kTupleSelectRange, op_tuple_select_range);
  register_op(vop::kTupleLastN, op_tuple_last_n);
  register_op(vop::kTupleFirstN, op_tuple_first_n);
  register_op(vop::kTupleInsert, op_tuple_insert);
  register_op(vop::kTupleReplace, op_tuple_replace);
  register_op(vop::kTupleRemove, op_tuple_remove);
  register_op(vop::kTupleSelectMask, op_tuple_select_mask);
  register_op(vop::kTupleGenSequence, op_tuple_gen_sequence);
  register_op(vop::kTupleGenConst, op_tuple_gen_const);
  register_op(vop::kTupleEnvironment, op_tuple_environment);
}

// Takes the same lock as tuple_rand, so a reseed never lands in the middle of a running call.
// Equal seeds followed by equal requests repeat the same values, unless other threads draw in
// between.
void seed_rand(unsigned long long seed) {
  std::lock_guard<std::mutex> lock(g_rand_mu);
  rand_engine().seed(seed);
}

}  // namespace tup
}  // namespace vcore
