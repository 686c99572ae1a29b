// ops_tuple_common.h: what the tuple operator files of the core (ops_tuple*.cpp) share: read-only
// views of input records, owning result builders, the value order, text forms and number syntax.
// The rules these helpers carry are those of docs/tuple-operators.md; change both together.
#ifndef VESKARCORE_SRC_OPS_TUPLE_COMMON_H
#define VESKARCORE_SRC_OPS_TUPLE_COMMON_H

#include <cstring>
#include <string>
#include <vector>

#include "runtime/args.h"
#include "runtime/bytes.h"
#include "runtime/core_internal.h"

namespace vcore {
namespace tup {

using namespace args;  // NOLINT: the core's argument readers and failures

// The most bins of tuple_histo_range. (The generators are bounded by the core's size limit per
// result instead, max_result_bytes.)
constexpr Vlong kMaxGenerated = Vlong(1) << 27;

inline bool is_num(int type) { return type == V_TYPE_LONG || type == V_TYPE_DOUBLE; }
const char* type_name(int type);

// A read-only view of a validated input record (ctx.input checked it): values are read straight
// from the record's storage, without the per-value checks of tuple_cell.
struct View {
  const VCTUPLE* t = nullptr;
  int type = V_TYPE_UNDEF;  // the record's type (8 for mixed)
  Vlong n = 0;
  const Vpar* v = nullptr;   // typed records
  const Vcpar* c = nullptr;  // mixed records

  Vcpar cell(Vlong i) const {
    if (c) return c[i];
    Vcpar x;
    x.par = v[i];
    x.type = type;
    x.pad_ = 0;
    return x;
  }
  int type_at(Vlong i) const { return c ? c[i].type : type; }
  // The common type of all values (0 for an empty tuple, 8 when they differ), by contents: a mixed
  // record whose cells share one type answers that type.
  int content_type() const;
  // Typed arrays when the record itself is of that type (the fast paths).
  const Vlong* longs() const { return type == V_TYPE_LONG ? reinterpret_cast<const Vlong*>(v) : nullptr; }
  const double* reals() const { return type == V_TYPE_DOUBLE ? reinterpret_cast<const double*>(v) : nullptr; }
};
inline View view_of(const VCTUPLE* t) {
  View w;
  w.t = t;
  w.type = t->type;
  w.n = t->length;
  if (t->type == V_TYPE_MIXED)
    w.c = static_cast<const Vcpar*>(t->array);
  else
    w.v = t->array ? static_cast<const Vpar*>(t->array) : &t->val;
  return w;
}

// The text of value i when it is a string (null otherwise).
inline const char* text_at(const View& w, Vlong i) {
  Vcpar x = w.cell(i);
  return x.type == V_TYPE_STRING ? (x.par.s ? x.par.s : "") : nullptr;
}

// Owning result cells, released unless committed into an output record. The texts pushed count
// against the core's size limit per result (max_result_bytes): a push beyond it answers
// kErrSizeLimit, so a result that grows from a few input values (a text broadcast over many values,
// an index repeated) fails before it takes more than the limit.
class Cells {
 public:
  Cells() = default;
  Cells(const Cells&) = delete;
  Cells& operator=(const Cells&) = delete;
  ~Cells() {
    for (Vcpar& x : v_) cell_release(x);
  }
  void reserve(Vlong n) { v_.reserve(static_cast<size_t>(n)); }
  // Counts a text of n bytes against the size limit.
  unsigned count_text(size_t n) {
    bytes_ += 8 + n + 1;
    return bytes_ > max_result_bytes() ? kErrSizeLimit : kOk;
  }
  size_t size() const { return v_.size(); }
  void push_long(Vlong l) {
    Vcpar x{};
    x.type = V_TYPE_LONG;
    x.par.l = l;
    v_.push_back(x);
  }
  void push_real(double d) {
    Vcpar x{};
    x.type = V_TYPE_DOUBLE;
    x.par.d = d;
    v_.push_back(x);
  }
  // An owned copy of the text (kErrNoMemory when the core is out of memory).
  unsigned push_text(const char* s, size_t n);
  unsigned push_text(const std::string& s) { return push_text(s.data(), s.size()); }
  // An owning copy of a value (texts copied, handles with a new reference).
  unsigned push_copy(const Vcpar& x);
  // Takes over a cell that owns its text or handle reference.
  void push_owned(const Vcpar& x) {
    try {
      v_.push_back(x);
    } catch (...) {
      Vcpar y = x;
      cell_release(y);
      throw;
    }
  }
  const Vcpar& back() const { return v_.back(); }
  // Replaces the last cell by an owning one, releasing the old.
  void replace_back(const Vcpar& x) {
    cell_release(v_.back());
    v_.back() = x;
  }
  // Moves the cells into an empty output record; a uniform result becomes a typed record.
  unsigned commit(VCTUPLE* out) { return tuple_from_cells(out, v_); }

 private:
  std::vector<Vcpar> v_;
  unsigned long long bytes_ = 0;
};

// Storage for n typed numeric values (integers or reals) in an empty output record: inline for one
// value, one counted block otherwise. Answers where to write, or null when the core is out of memory
// (the record stays empty). n == 0 leaves the record empty and answers a dummy non-null pointer.
Vpar* numeric_output_block(VCTUPLE* out, int type, Vlong n);  // the cases other than one value
inline Vpar* numeric_output(VCTUPLE* out, int type, Vlong n) {
  if (n != 1) return numeric_output_block(out, type, n);
  out->type = type;
  out->length = 1;
  out->array = nullptr;
  out->elem = &out->val;
  out->val.l = 0;
  return &out->val;
}
// One-value outputs.
unsigned out_long(VCTUPLE* out, Vlong l);
unsigned out_real(VCTUPLE* out, double d);
unsigned out_text(VCTUPLE* out, const std::string& s);
unsigned out_text(VCTUPLE* out, const char* s, size_t n);  // n bytes without a zero byte
// The values of a view copied into an empty output record (numeric records by one memcpy).
unsigned out_copy(VCTUPLE* out, const View& w);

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
// Fails the call with kErrLengths for two lengths that pair_length does not accept.
unsigned lengths_differ(OpContext& ctx, Vlong na, Vlong nb, const char* what_a, const char* what_b);
// The length of an element-wise result: equal lengths, or one side of length 1 broadcast;
// anything else fails the call with kErrLengths, naming the parameters.
inline unsigned pair_length(OpContext& ctx, Vlong na, Vlong nb, Vlong* n, const char* what_a = "input 0",
                            const char* what_b = "input 1") {
  if (na == nb || nb == 1) {
    *n = na;
    return kOk;
  }
  if (na == 1) {
    *n = nb;
    return kOk;
  }
  *n = 0;
  return lengths_differ(ctx, na, nb, what_a, what_b);
}

// ---- values ----

// The core's real format: the shortest text that reads back as the same real, with ".0" added
// when it would read as an integer; "inf", "-inf", "nan".
std::string real_text(double d);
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

// ---- serialised tuples (ops_tuple_serial.cpp) ----

// The kind byte of the item header of a serialised tuple ('T').
constexpr unsigned char kTupleItemKind = 0x54;
// The whole block of a tuple (16-byte item header and payload); kErrNotSerializable for a handle of a
// type the core cannot serialise. Exported for the fuzz target only.
VCORE_API unsigned tuple_serialize_block(const VCTUPLE* t, std::vector<unsigned char>* block,
                                         std::string* why) noexcept;
// The same block appended to what *block holds (which is unchanged on failure but for its capacity).
unsigned tuple_serialize_append(const VCTUPLE* t, std::vector<unsigned char>* block, std::string* why) noexcept;
// Reads a block made by tuple_serialize_block into an empty record; kErrSerialData (with the reason
// in why) for anything truncated, oversized or corrupt. Exported for the fuzz target only.
VCORE_API unsigned tuple_parse_block(const unsigned char* data, size_t size, VCTUPLE* out, std::string* why) noexcept;

// Whether n bytes hold a zero byte; short texts (most names and modes) are looked at without a
// library call.
inline bool holds_zero(const unsigned char* p, size_t n) noexcept {
  if (n > 16) return std::memchr(p, 0, n) != nullptr;
  unsigned char all = 1;
  for (size_t k = 0; k < n; ++k) all = static_cast<unsigned char>(all & (p[k] != 0));
  return !all;
}

// Checks a version 1 block (numbers and texts, no handles) exactly as tuple_parse_block reads it,
// without making the tuple: kOk when tuple_parse_block would accept it, else kErrSerialData with
// the same reason (kErrNoMemory when the reason cannot be written). Lets a reader keep such a block
// as bytes and parse it only when asked.
unsigned tuple_check_plain_block(const unsigned char* data, size_t size, std::string* why) noexcept;

// ---- registration of the files of the tuple family ----
void register_tuple_compare_ops();
void register_tuple_select_ops();
void register_tuple_stats_ops();
void register_tuple_string_ops();
void register_tuple_regex_ops();
void register_tuple_serial_ops();

}  // namespace tup
}  // namespace vcore

#endif  // VESKARCORE_SRC_OPS_TUPLE_COMMON_H
