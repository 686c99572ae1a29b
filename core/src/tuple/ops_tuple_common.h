// ops_tuple_common.h: what the tuple operator files of the core (ops_tuple*.cpp) share: the
// operator frame, the value order, text forms and number syntax (the views and result
// cells are runtime/tuple_view.h's, the readers and writers of arguments runtime/args.h's, the real
// format and serialised tuples tuple.h's).
// The rules these helpers carry are those of docs/tuple-operators.md; change both together.
#ifndef VESKARCORE_SRC_OPS_TUPLE_COMMON_H
#define VESKARCORE_SRC_OPS_TUPLE_COMMON_H

#include <cstring>
#include <string>
#include <vector>

#include "runtime/args.h"
#include "runtime/bytes.h"
#include "runtime/core_errors.h"
#include "runtime/operators.h"
#include "runtime/tuple_view.h"
#include "tuple.h"
#include "veskarcore/veskarcore.h"

namespace vcore {
namespace tup {

using namespace args;  // NOLINT: the core's argument readers and failures

// The most bins of tuple_histo_range. (The generators are bounded by the core's size limit per
// result instead, max_result_bytes.)
constexpr Vlong kMaxGenerated = Vlong(1) << 27;

inline bool is_num(int type) { return type == V_TYPE_LONG || type == V_TYPE_DOUBLE; }
const char* type_name(int type);

// ---- the operator frame ----

// Fails the call with kErrSizeLimit, naming the size, unless a result of `values` values whose
// texts take `text_bytes` bytes (terminators included) fits the core's size limit per result.
unsigned check_result_size(OpContext& ctx, unsigned long long values, unsigned long long text_bytes);
// Reads control input i as a view; on failure the call is failed with a message.
inline unsigned input(OpContext& ctx, int i, View* w) {
  const VCTUPLE* t = nullptr;
  const unsigned c = args::input(ctx, i, &t);
  if (c != kOk) return c;
  *w = view_of(t);
  return kOk;
}
// Fails the call with kErrLengths for two lengths that pair_length does not accept, naming control
// inputs ia and ib as the parameter table does.
unsigned lengths_differ(OpContext& ctx, Vlong na, Vlong nb, int ia, int ib);
// The length of an element-wise result of control inputs ia and ib (lengths na and nb): equal
// lengths, or one side of length 1 broadcast; anything else fails the call with kErrLengths,
// naming the parameters.
inline unsigned pair_length(OpContext& ctx, Vlong na, Vlong nb, Vlong* n, int ia = 0, int ib = 1) {
  if (na == nb || nb == 1) {
    *n = na;
    return kOk;
  }
  if (na == 1) {
    *n = nb;
    return kOk;
  }
  *n = 0;
  return lengths_differ(ctx, na, nb, ia, ib);
}

// ---- values ----

// The default text form of a value: integers in decimal, reals in the core's real format, strings
// unchanged, handles as "<handle:0x...>".
std::string text_form(const Vcpar& x);
double real_of(const Vcpar& x);

// The order of values. Numbers compare by value (an integer and a real exactly, without rounding
// through double), strings by their bytes, handles by their integer form; across kinds numbers come
// before strings and strings before handles.
enum Order { kLess = -1, kEqual = 0, kGreater = 1, kUnordered = 2 };
// IEEE order: a NaN is unordered with everything (the comparison operators).
Order compare(const Vcpar& a, const Vcpar& b);
// Total order for sorting, sets, uniq, find and ranks: a NaN equals a NaN and follows every other
// number; -0.0 equals 0.0.
int total_compare(const Vcpar& a, const Vcpar& b);

// Indices of t in the stable order of total_compare (ops_tuple_select.cpp).
std::vector<Vlong> sorted_indices(const View& t);
// tuple_add's rule for one pair of values: an owning result cell, or a code with its reason
// (ops_tuple.cpp).
unsigned add_cell(const Vcpar& a, const Vcpar& b, Vcpar* out, std::string* why);

// ---- number syntax (tuple_is_number, tuple_number, conversions of strings) ----

// Parses a whole string as a number: answers V_TYPE_LONG or V_TYPE_DOUBLE with the value, or 0.
// Syntax: optional white space, an optional sign, then decimal digits (an integer; one beyond the
// 64-bit range reads as a real), 0x/0X and 1 to 16 hex digits (the 64-bit pattern), or a decimal
// real with a point and/or an exponent; optional white space.
int parse_number(const char* s, Vlong* l, double* d);

// ---- characters ----

// The byte offsets at which the characters of s start, followed by the length in bytes. Characters
// are UTF-8 sequences when the core encoding is UTF-8 (an invalid byte counts as one character),
// otherwise single bytes.
std::vector<size_t> char_starts(const char* s, size_t len);
// The code of the character that starts at s[i] (len bytes in all), and its length in bytes.
unsigned long char_code(const char* s, size_t len, size_t i, size_t* bytes);
// Appends the character with the given code; false when the code cannot be a character of the
// core encoding (0, beyond 0x10FFFF, a surrogate, or beyond 255 in a local 8-bit encoding).
bool append_char(std::string* s, long long code);

// ---- searches ----

// Reports the start of every occurrence of a pattern of m items in a text of n items, in
// increasing order and overlapping ones included, to found(start), until found answers false; by
// Knuth-Morris-Pratt, so the time is linear in n + m whatever the items (no quadratic worst case
// on near-matching patterns). pattern_same(i, j) compares pattern items i and j, text_same(i, j)
// text item i with pattern item j; both must be one equivalence.
template <class PatternSame, class TextSame, class Found>
void each_occurrence(size_t n, size_t m, PatternSame pattern_same, TextSame text_same, Found found) {
  if (m == 0 || m > n) return;
  std::vector<size_t> border(m, 0);  // border[i]: the longest proper border of pattern[0..i]
  for (size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && !pattern_same(i, k)) k = border[k - 1];
    if (pattern_same(i, k)) ++k;
    border[i] = k;
  }
  for (size_t i = 0, k = 0; i < n; ++i) {
    while (k > 0 && !text_same(i, k)) k = border[k - 1];
    if (text_same(i, k)) ++k;
    if (k == m) {
      if (!found(i + 1 - m)) return;
      k = border[k - 1];
    }
  }
}

// ---- registration of the files of the tuple family (register_tuple_ops, ops_tuple_family.cpp) ----
void register_tuple_elementwise_ops();  // ops_tuple.cpp
void register_tuple_compare_ops();
void register_tuple_select_ops();
void register_tuple_stats_ops();
void register_tuple_string_ops();
void register_tuple_regex_ops();
void register_tuple_serial_ops();

}  // namespace tup
}  // namespace vcore

#endif  // VESKARCORE_SRC_OPS_TUPLE_COMMON_H
