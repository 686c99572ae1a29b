// ops_tuple_string.cpp: string operators of the tuple family (tuple_split, tuple_substr,
// tuple_str_first_n, tuple_str_last_n, tuple_strchr ... tuple_strstr, tuple_strlen,
// tuple_str_bit_select), characters and codes (tuple_chr, tuple_chrt, tuple_ord, tuple_ords),
// numbers from strings (tuple_is_number, tuple_number) and formatting (tuple_string). Positions and
// lengths count characters of the core encoding. Rules: docs/tuple-operators.md ("Strings",
// "Conversions", "Formats").
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "ops_tuple_common.h"
#include "runtime/real_to_int.h"

namespace vcore {
namespace tup {
namespace {

// The common length of several element-wise inputs (each equal to it or 1).
unsigned common_length(OpContext& ctx, std::initializer_list<std::pair<const View*, int>> ins, Vlong* n) {
  *n = 1;
  bool any = false;
  for (const auto& in : ins) {
    if (in.first->n != 1) {
      if (any && in.first->n != *n) break;
      *n = in.first->n;
      any = true;
    }
  }
  for (const auto& in : ins) {
    if (in.first->n != 1 && in.first->n != *n) {
      std::string what;
      for (const auto& x : ins) what += std::string(what.empty() ? "" : ", ") + input_name(ctx, x.second) + " " + std::to_string(x.first->n);
      return fail(ctx, kErrLengths, "lengths " + what + ": the lengths must be equal or 1");
    }
  }
  return kOk;
}

inline Vlong at(const View& w, Vlong k) { return w.n == 1 ? 0 : k; }

// The string at position k of an input that must hold strings.
unsigned string_at(OpContext& ctx, const View& w, Vlong k, int i, const char** s) {
  *s = text_at(w, k);
  if (*s) return kOk;
  return fail_input(ctx, kErrType, i,
                    "at position " + std::to_string(k) + " is a " + type_name(w.type_at(k)) + ", not a string");
}

unsigned int_at(OpContext& ctx, const View& w, Vlong k, int i, Vlong* v) {
  if (cell_long(w.cell(k), v)) return kOk;
  return fail_input(ctx, kErrType, i, "at position " + std::to_string(k) + " is not an integer");
}

unsigned push(OpContext& ctx, Cells& cells, const char* s, size_t n) {
  unsigned c = cells.push_text(s, n);
  return c == kOk ? kOk : fail(ctx, c, "out of memory");
}

std::string range_text(Vlong from, Vlong to, Vlong len) {
  return "characters " + std::to_string(from) + ".." + std::to_string(to) + " of a string of " +
         std::to_string(len) + " characters";
}

// The characters from..to (both included, to == from - 1 is empty) of each string.
// kMode 0: tuple_substr(T, From, To); 1: tuple_str_first_n(T, To); 2: tuple_str_last_n(T, From).
template <int kMode>
unsigned op_substring(OpContext& ctx) {
  View t, a, b;
  unsigned c = input(ctx, 0, &t);
  if (c == kOk) c = input(ctx, 1, &a);
  if (c == kOk && kMode == 0) c = input(ctx, 2, &b);
  if (c != kOk) return c;
  Vlong n;
  if (kMode == 0)
    c = common_length(ctx, {{&t, 0}, {&a, 1}, {&b, 2}}, &n);
  else
    c = common_length(ctx, {{&t, 0}, {&a, 1}}, &n);
  if (c != kOk) return c;
  if (t.n == 0 || a.n == 0 || (kMode == 0 && b.n == 0)) return kOk;
  Cells cells;
  cells.reserve(n);
  for (Vlong k = 0; k < n; ++k) {
    const char* s;
    if ((c = string_at(ctx, t, at(t, k), 0, &s)) != kOk) return c;
    const size_t bytes = std::strlen(s);
    const std::vector<size_t> starts = char_starts(s, bytes);
    const auto len = static_cast<Vlong>(starts.size() - 1);
    Vlong from = 0, to = len - 1, v;
    if ((c = int_at(ctx, a, at(a, k), 1, &v)) != kOk) return c;
    if (kMode == 0 || kMode == 2) from = v; else to = v;
    if (kMode == 0) {
      if ((c = int_at(ctx, b, at(b, k), 2, &to)) != kOk) return c;
    }
    if (from < 0 || to >= len || from > to + 1)
      return fail(ctx, kErrValueIndex, range_text(from, to, len) + " (position " + std::to_string(k) + ")");
    const size_t first = starts[static_cast<size_t>(from)], last = starts[static_cast<size_t>(to + 1)];
    if ((c = push(ctx, cells, s + first, last - first)) != kOk) return c;
  }
  return out_cells(ctx, 0, cells);
}

// The character position of the first (or, with last, the last) occurrence of the pattern's
// bytes in the text's that starts on a character boundary; -1 when there is none or the pattern is
// empty. Linear in the lengths: the occurrences come from each_occurrence in the order searched
// (the last from the reversed text and pattern), and the boundary is followed by one cursor over
// the character starts, which moves only in that order.
Vlong char_position_of(const char* text, size_t n, const char* pattern, size_t m, bool last) {
  if (m == 0 || m > n) return -1;
  const std::vector<size_t> starts = char_starts(text, n);
  Vlong pos = -1;
  if (!last) {
    size_t c = 0;  // the first character start not before the occurrence
    each_occurrence(
        n, m, [pattern](size_t i, size_t j) { return pattern[i] == pattern[j]; },
        [text, pattern](size_t i, size_t j) { return text[i] == pattern[j]; },
        [&](size_t start) {
          while (starts[c] < start) ++c;
          if (starts[c] != start) return true;
          pos = static_cast<Vlong>(c);
          return false;
        });
  } else {
    // Item i of the reversed text is text[n - 1 - i]; an occurrence at r there starts at n - m - r.
    size_t c = starts.size() - 1;  // the last character start not after the occurrence
    each_occurrence(
        n, m, [pattern, m](size_t i, size_t j) { return pattern[m - 1 - i] == pattern[m - 1 - j]; },
        [text, pattern, n, m](size_t i, size_t j) { return text[n - 1 - i] == pattern[m - 1 - j]; },
        [&](size_t r) {
          const size_t start = n - m - r;
          while (starts[c] > start) --c;
          if (starts[c] != start) return true;
          pos = static_cast<Vlong>(c);
          return false;
        });
  }
  return pos;
}

// Searches: kMode 0 strchr (first of the first character), 1 strrchr (last), 2 strstr (first of the
// whole text), 3 strrstr (last); positions in characters, -1 when none (and for an empty pattern).
template <int kMode>
unsigned op_search(OpContext& ctx) {
  View t, f;
  unsigned c = input(ctx, 0, &t);
  if (c == kOk) c = input(ctx, 1, &f);
  if (c != kOk) return c;
  Vlong n;
  if ((c = common_length(ctx, {{&t, 0}, {&f, 1}}, &n)) != kOk || t.n == 0 || f.n == 0) return c;
  Vpar* r;
  if ((c = out_numeric(ctx, 0, V_TYPE_LONG, n, &r)) != kOk) return c;
  for (Vlong k = 0; k < n; ++k) {
    const char *s, *p;
    if ((c = string_at(ctx, t, at(t, k), 0, &s)) != kOk) return c;
    if ((c = string_at(ctx, f, at(f, k), 1, &p)) != kOk) return c;
    size_t m = std::strlen(p);
    if (kMode < 2 && m > 0) char_code(p, m, 0, &m);  // only the pattern's first character
    r[k].l = char_position_of(s, std::strlen(s), p, m, kMode == 1 || kMode == 3);
  }
  return kOk;
}

unsigned op_tuple_strlen(OpContext& ctx) {
  View t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  Vpar* r;
  if ((c = out_numeric(ctx, 0, V_TYPE_LONG, t.n, &r)) != kOk) return c;
  for (Vlong k = 0; k < t.n; ++k) {
    const char* s;
    if ((c = string_at(ctx, t, k, 0, &s)) != kOk) return c;
    r[k].l = static_cast<Vlong>(char_starts(s, std::strlen(s)).size() - 1);
  }
  return kOk;
}

// tuple_str_bit_select(Tuple, Index): of a string the character at Index, of an integer the bit.
unsigned op_tuple_str_bit_select(OpContext& ctx) {
  View t, ix;
  unsigned c = input(ctx, 0, &t);
  if (c == kOk) c = input(ctx, 1, &ix);
  if (c != kOk) return c;
  Vlong n;
  if ((c = common_length(ctx, {{&t, 0}, {&ix, 1}}, &n)) != kOk || t.n == 0 || ix.n == 0) return c;
  Cells cells;
  cells.reserve(n);
  for (Vlong k = 0; k < n; ++k) {
    Vlong i;
    if ((c = int_at(ctx, ix, at(ix, k), 1, &i)) != kOk) return c;
    const Vcpar x = t.cell(at(t, k));
    if (x.type == V_TYPE_LONG) {
      if (i < 0 || i > 63) return fail(ctx, kErrValueIndex, "bit " + std::to_string(i) + " outside 0..63");
      cells.push_long(static_cast<Vlong>((static_cast<uint64_t>(x.par.l) >> i) & 1u));
    } else if (x.type == V_TYPE_STRING) {
      const char* s = x.par.s ? x.par.s : "";
      const std::vector<size_t> starts = char_starts(s, std::strlen(s));
      const auto len = static_cast<Vlong>(starts.size() - 1);
      if (i < 0 || i >= len) return fail(ctx, kErrValueIndex, range_text(i, i, len));
      const size_t b = starts[static_cast<size_t>(i)];
      if ((c = push(ctx, cells, s + b, starts[static_cast<size_t>(i + 1)] - b)) != kOk) return c;
    } else {
      return fail(ctx, kErrType, std::string("a ") + type_name(x.type) + " value at position " + std::to_string(k));
    }
  }
  return out_cells(ctx, 0, cells);
}

// The characters of a separator string as a set, built once: single-byte characters in a table,
// longer ones (UTF-8 sequences, at most 4 bytes, none of them 0) by their bytes packed into a key.
class CharSet {
 public:
  CharSet(const char* p, size_t len) {
    const std::vector<size_t> starts = char_starts(p, len);
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
      const size_t b = starts[i], e = starts[i + 1];
      if (e - b == 1) single_[static_cast<unsigned char>(p[b])] = true;
      else wide_.insert(key(p + b, e - b));
    }
  }
  bool has(const char* c, size_t len) const {
    if (len == 1) return single_[static_cast<unsigned char>(c[0])];
    return !wide_.empty() && wide_.count(key(c, len)) != 0;
  }

 private:
  static uint32_t key(const char* c, size_t len) {
    uint32_t k = 0;
    for (size_t i = 0; i < len; ++i) k = (k << 8) | static_cast<unsigned char>(c[i]);
    return k;
  }
  bool single_[256] = {};
  std::unordered_set<uint32_t> wide_;
};

// tuple_split(String, Separator): the pieces between separator characters (any character of the
// separator string); empty pieces are dropped; the pieces of all strings in order. The set of
// separator characters is built once per separator string (once in all when one separator serves
// every string), so the time is linear in the lengths of the strings and separators.
unsigned op_tuple_split(OpContext& ctx) {
  View t, sep;
  unsigned c = input(ctx, 0, &t);
  if (c == kOk) c = input(ctx, 1, &sep);
  if (c != kOk) return c;
  Vlong n;
  if ((c = common_length(ctx, {{&t, 0}, {&sep, 1}}, &n)) != kOk || t.n == 0 || sep.n == 0) return c;
  Cells cells;
  std::unique_ptr<CharSet> seps;
  Vlong seps_at = -1;
  for (Vlong k = 0; k < n; ++k) {
    const char *s, *p;
    if ((c = string_at(ctx, t, at(t, k), 0, &s)) != kOk) return c;
    if ((c = string_at(ctx, sep, at(sep, k), 1, &p)) != kOk) return c;
    if (at(sep, k) != seps_at) {
      seps = std::make_unique<CharSet>(p, std::strlen(p));
      seps_at = at(sep, k);
    }
    const size_t slen = std::strlen(s);
    const std::vector<size_t> ss = char_starts(s, slen);
    size_t piece = 0;
    for (size_t i = 0; i + 1 < ss.size(); ++i) {
      const size_t b = ss[i], e = ss[i + 1];
      if (!seps->has(s + b, e - b)) continue;
      if (b > piece && (c = push(ctx, cells, s + piece, b - piece)) != kOk) return c;
      piece = e;
    }
    if (slen > piece && (c = push(ctx, cells, s + piece, slen - piece)) != kOk) return c;
  }
  return out_cells(ctx, 0, cells);
}

// ---- characters and codes ----

unsigned code_at(OpContext& ctx, const View& w, Vlong k, std::string* s) {
  Vlong code;
  if (!cell_long(w.cell(k), &code))
    return fail(ctx, kErrType, "code at position " + std::to_string(k) + " is not an integer");
  if (!append_char(s, code))
    return fail(ctx, kErrParamValue, "code " + std::to_string(code) + " at position " + std::to_string(k) +
                                         " is not a character of the core encoding");
  return kOk;
}

unsigned op_tuple_chr(OpContext& ctx) {
  View t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  Cells cells;
  cells.reserve(t.n);
  for (Vlong k = 0; k < t.n; ++k) {
    std::string s;
    if ((c = code_at(ctx, t, k, &s)) != kOk || (c = push(ctx, cells, s.data(), s.size())) != kOk) return c;
  }
  return out_cells(ctx, 0, cells);
}

unsigned op_tuple_chrt(OpContext& ctx) {
  View t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  std::string s;
  for (Vlong k = 0; k < t.n; ++k)
    if ((c = code_at(ctx, t, k, &s)) != kOk) return c;
  return out_string(ctx, 0, s);
}

// kAll false: tuple_ord, the code of each one-character string; true: tuple_ords, the codes of all
// characters of all strings.
template <bool kAll>
unsigned op_ord(OpContext& ctx) {
  View t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  Cells cells;
  for (Vlong k = 0; k < t.n; ++k) {
    const char* s;
    if ((c = string_at(ctx, t, k, 0, &s)) != kOk) return c;
    const size_t len = std::strlen(s);
    size_t b = 0;
    if (!kAll) {
      const unsigned long code = len ? char_code(s, len, 0, &b) : 0;
      if (len == 0 || b != len)
        return fail(ctx, kErrParamValue, "the string at position " + std::to_string(k) + " is not one character");
      cells.push_long(static_cast<Vlong>(code));
      continue;
    }
    for (size_t i = 0; i < len; i += b) cells.push_long(static_cast<Vlong>(char_code(s, len, i, &b)));
  }
  return out_cells(ctx, 0, cells);
}

// ---- numbers from strings ----

unsigned op_tuple_is_number(OpContext& ctx) {
  View t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  Vpar* r;
  if ((c = out_numeric(ctx, 0, V_TYPE_LONG, t.n, &r)) != kOk) return c;
  for (Vlong k = 0; k < t.n; ++k) {
    const Vcpar x = t.cell(k);
    Vlong l;
    double d;
    r[k].l = is_num(x.type) || (x.type == V_TYPE_STRING && parse_number(x.par.s, &l, &d) != 0) ? 1 : 0;
  }
  return kOk;
}

unsigned op_tuple_number(OpContext& ctx) {
  View t;
  unsigned c = input(ctx, 0, &t);
  if (c != kOk) return c;
  Cells cells;
  cells.reserve(t.n);
  for (Vlong k = 0; k < t.n; ++k) {
    const Vcpar x = t.cell(k);
    Vlong l = 0;
    double d = 0;
    const int type = x.type == V_TYPE_STRING ? parse_number(x.par.s, &l, &d) : 0;
    if (type == V_TYPE_LONG) cells.push_long(l);
    else if (type == V_TYPE_DOUBLE) cells.push_real(d);
    else if ((c = cells.push_copy(x)) != kOk) return fail(ctx, c, "cannot copy a value");
  }
  return out_cells(ctx, 0, cells);
}

// ---- formats (tuple_string) ----
//
// format := flags* width? ("." precision)? conversion?
// flags '-', '+', ' ', '#', '0'; width and precision at most 1000; conversion one of d i x X o
// (integers; reals truncated), f F e E g G (reals; integers converted), s (the default text form);
// no conversion is s with only '-' and the width applied ("0" and "" give the default text form).

struct Format {
  std::string flags;
  int width = -1;
  int precision = -1;
  char conv = 0;  // 0: none
};

bool parse_format(const char* f, Format* out) {
  const char* p = f;
  while (*p && std::strchr("-+ #0", *p)) out->flags += *p++;
  auto number = [&p](int* v) {
    if (!(*p >= '0' && *p <= '9')) return false;
    long n = 0;
    while (*p >= '0' && *p <= '9') {
      n = n * 10 + (*p++ - '0');
      if (n > 1000) return false;
    }
    *v = static_cast<int>(n);
    return true;
  };
  if (*p >= '1' && *p <= '9' && !number(&out->width)) return false;
  if (*p == '.') {
    ++p;
    if (!number(&out->precision)) return false;
  }
  if (*p) {
    if (!std::strchr("dixXofFeEgGs", *p)) return false;
    out->conv = *p++;
  }
  if (*p) return false;
  // '#' only where C gives it a meaning.
  if (out->flags.find('#') != std::string::npos && (out->conv == 0 || std::strchr("dis", out->conv))) return false;
  return true;
}

std::string printf_text(const char* spec, ...) __attribute__((format(printf, 1, 2)));
std::string printf_text(const char* spec, ...) {
  va_list ap, ap2;
  va_start(ap, spec);
  va_copy(ap2, ap);
  const int n = std::vsnprintf(nullptr, 0, spec, ap);
  va_end(ap);
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(&s[0], s.size() + 1, spec, ap2);
  va_end(ap2);
  return s;
}

// Pads or cuts a text by characters for s and the default conversion.
std::string text_field(const std::string& text, const Format& f) {
  std::vector<size_t> starts = char_starts(text.data(), text.size());
  size_t chars = starts.size() - 1;
  std::string s = text;
  if (f.precision >= 0 && static_cast<size_t>(f.precision) < chars) {
    s.resize(starts[static_cast<size_t>(f.precision)]);
    chars = static_cast<size_t>(f.precision);
  }
  if (f.width > 0 && chars < static_cast<size_t>(f.width)) {
    const std::string pad(static_cast<size_t>(f.width) - chars, ' ');
    s = f.flags.find('-') != std::string::npos ? s + pad : pad + s;
  }
  return s;
}

unsigned format_value(const Vcpar& x, const Format& f, std::string* s, std::string* why) {
  if (f.conv == 0 || f.conv == 's') {
    Format g = f;
    if (f.conv == 0) g.precision = -1;
    *s = text_field(text_form(x), g);
    return kOk;
  }
  std::string spec = "%";
  const bool integer_conv = std::strchr("dixXo", f.conv) != nullptr;
  for (char ch : f.flags)
    if (!(integer_conv && f.conv != 'd' && f.conv != 'i' && (ch == '+' || ch == ' '))) spec += ch;
  if (f.width >= 0) spec += std::to_string(f.width);
  if (f.precision >= 0) spec += "." + std::to_string(f.precision);
  if (!is_num(x.type)) {
    *why = std::string("a ") + type_name(x.type) + " value for the numeric format";
    return kErrType;
  }
  if (integer_conv) {
    Vlong v = x.par.l;
    if (x.type == V_TYPE_DOUBLE) {
      const double t = std::trunc(x.par.d);
      if (!real_fits_int64(t)) {
        *why = "the real " + real_text(x.par.d) + " is outside the integer range of the format";
        return kErrParamValue;
      }
      v = static_cast<Vlong>(t);
    }
    spec += "ll";
    spec += f.conv;
    if (f.conv == 'd' || f.conv == 'i')
      *s = printf_text(spec.c_str(), v);
    else
      *s = printf_text(spec.c_str(), static_cast<unsigned long long>(v));
    return kOk;
  }
  spec += f.conv;
  *s = printf_text(spec.c_str(), real_of(x));
  return kOk;
}

unsigned op_tuple_string(OpContext& ctx) {
  View t, fm;
  unsigned c = input(ctx, 0, &t);
  if (c == kOk) c = input(ctx, 1, &fm);
  if (c != kOk) return c;
  Vlong n;
  if ((c = pair_length(ctx, t.n, fm.n, &n)) != kOk || n == 0) return c;
  std::vector<Format> formats(static_cast<size_t>(fm.n));
  for (Vlong k = 0; k < fm.n; ++k) {
    const char* f;
    if ((c = string_at(ctx, fm, k, 1, &f)) != kOk) return c;
    if (!parse_format(f, &formats[static_cast<size_t>(k)]))
      return fail(ctx, kErrFormat, "\"" + std::string(f).substr(0, 40) + "\" is not a valid format");
  }
  // Every value takes at least its width (and the digits of its precision with an integer or a
  // fixed or exponent conversion), so a wide format over many values is refused before any text is
  // made; the texts made count against the limit as they come (Cells).
  auto least_of = [](const Format& f) {
    const bool digits = f.conv && std::strchr("dixXofFeE", f.conv);
    return static_cast<unsigned long long>(std::max({f.width, digits ? f.precision : 0, 0})) + 1;
  };
  unsigned long long least = 0;
  for (Vlong k = 0; k < n; ++k) least += least_of(formats[static_cast<size_t>(at(fm, k))]);
  if ((c = check_result_size(ctx, static_cast<unsigned long long>(n), least)) != kOk) return c;
  Cells cells;
  cells.reserve(n);
  for (Vlong k = 0; k < n; ++k) {
    std::string s, why;
    c = format_value(t.cell(at(t, k)), formats[static_cast<size_t>(at(fm, k))], &s, &why);
    if (c != kOk) return fail(ctx, c, why + " at position " + std::to_string(k));
    if ((c = push(ctx, cells, s.data(), s.size())) != kOk) return c;
  }
  return out_cells(ctx, 0, cells);
}

}  // namespace

void register_tuple_string_ops() {
  register_op(vop::kTupleStrBitSelect, op_tuple_str_bit_select);
  register_op(vop::kTupleSplit, op_tuple_split);
  register_op(vop::kTupleSubstr, op_substring<0>);
  register_op(vop::kTupleStrLastN, op_substring<2>);
  register_op(vop::kTupleStrFirstN, op_substring<1>);
  register_op(vop::kTupleStrrchr, op_search<1>);
  register_op(vop::kTupleStrchr, op_search<0>);
  register_op(vop::kTupleStrrstr, op_search<3>);
  register_op(vop::kTupleStrstr, op_search<2>);
  register_op(vop::kTupleStrlen, op_tuple_strlen);
  register_op(vop::kTupleChrt, op_tuple_chrt);
  register_op(vop::kTupleOrds, op_ord<true>);
  register_op(vop::kTupleChr, op_tuple_chr);
  register_op(vop::kTupleOrd, op_ord<false>);
  register_op(vop::kTupleString, op_tuple_string);
  register_op(vop::kTupleIsNumber, op_tuple_is_number);
  register_op(vop::kTupleNumber, op_tuple_number);
}

}  // namespace tup
}  // namespace vcore
