// ops_tuple_common.cpp: the helpers of ops_tuple_common.h shared by the tuple operator files: the
// operator frame, the value order, text forms, number syntax and characters.
#include "ops_tuple_common.h"
#include "runtime/operators.h"
#include "runtime/size_limit.h"
#include "runtime/text.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vcore {
namespace tup {

// A type outside the five cases, such as that of a zero-initialised cell, reads as "undefined", so
// callers can build messages from whatever type they hold.
const char* type_name(int type) {
  switch (type) {
    case V_TYPE_LONG: return "integer";
    case V_TYPE_DOUBLE: return "real";
    case V_TYPE_STRING: return "string";
    case V_TYPE_HANDLE: return "handle";
    case V_TYPE_MIXED: return "mixed";
    default: return "undefined";
  }
}

// ---- the operator frame ----

unsigned check_result_size(OpContext& ctx, unsigned long long values, unsigned long long text_bytes) {
  // Each value counts 8 bytes and the text comes on top: 1000 values with 500 bytes of text make
  // 8500. The sum saturates instead of wrapping, so a huge request cannot turn into a small number
  // that passes the limit.
  const unsigned long long size = saturating_mul_add(values, 8, text_bytes);
  if (size <= max_result_bytes()) return kOk;
  const std::string bytes = size == ~0ull ? "more than 2^64" : std::to_string(size);
  return fail(ctx, kErrSizeLimit, "the result would take " + bytes + " bytes (" + std::to_string(values) +
                                      " values), more than the core's limit of " + std::to_string(max_result_bytes()) +
                                      " bytes per result");
}

// Returns the failure code from fail(), so a caller can return this call directly. ia and ib are
// the input positions whose names go into the message.
unsigned lengths_differ(OpContext& ctx, Vlong na, Vlong nb, int ia, int ib) {
  return fail(ctx, kErrLengths,
              "lengths " + std::to_string(na) + " and " + std::to_string(nb) + " of " + input_name(ctx, ia) + " and " +
                  input_name(ctx, ib) + " differ and neither is 1");
}

// ---- values ----

std::string real_text(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  // Without a precision, to_chars writes the shortest digits that read back as the same double,
  // whatever the locale.
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, r.ptr);
  // A whole real such as 2.0 comes out as "2"; the suffix makes it "2.0", so parse_number reads it
  // back as a real and not as an integer.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// Null strings and types without a text form give an empty string; a handle shows its address in
// hex.
std::string text_form(const Vcpar& x) {
  char buf[64];
  switch (x.type) {
    case V_TYPE_LONG:
      std::snprintf(buf, sizeof buf, "%lld", x.par.l);
      return buf;
    case V_TYPE_DOUBLE: return real_text(x.par.d);
    case V_TYPE_STRING: return x.par.s ? x.par.s : "";
    case V_TYPE_HANDLE:
      std::snprintf(buf, sizeof buf, "<handle:0x%" PRIxPTR ">", reinterpret_cast<uintptr_t>(x.par.h));
      return buf;
    default: return "";
  }
}

// Expects a number: anything that is not an integer is read through par.d. Integers beyond 2^53 in
// magnitude may be rounded.
double real_of(const Vcpar& x) { return x.type == V_TYPE_LONG ? static_cast<double>(x.par.l) : x.par.d; }

namespace {

// Integers and reals share a rank so that they compare by value; strings follow them, and
// everything else comes last.
int kind_rank(int type) { return is_num(type) ? 0 : type == V_TYPE_STRING ? 1 : 2; }

// An integer against a real that is not NaN, exactly.
int cmp_int_real(Vlong a, double b) {
  // 2^63 is already above the largest integer, hence >=, while -2^63 is itself an integer, hence
  // the strict < below. The two tests also take the infinities and keep the cast of t within
  // range.
  if (b >= 9223372036854775808.0) return -1;
  if (b < -9223372036854775808.0) return 1;
  double t = std::trunc(b);
  auto bi = static_cast<Vlong>(t);
  // Comparing as integers keeps every digit: 9007199254740993 against 9007199254740992.0 gives 1,
  // though converting the integer to double would make them equal.
  if (a != bi) return a < bi ? -1 : 1;
  // With equal whole parts the fraction decides: 3 against 3.5 leaves 0.5 and gives -1, -3 against
  // -3.5 leaves -0.5 and gives 1.
  double f = b - t;
  return f > 0 ? -1 : f < 0 ? 1 : 0;
}

template <class T>
int sign_of(T a, T b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

// The casts rely on kLess, kEqual and kGreater matching -1, 0 and 1. kUnordered comes back only
// when both sides are numbers and at least one is NaN.
Order compare(const Vcpar& a, const Vcpar& b) {
  const bool na = is_num(a.type), nb = is_num(b.type);
  if (na && nb) {
    if (a.type == V_TYPE_LONG && b.type == V_TYPE_LONG) return static_cast<Order>(sign_of(a.par.l, b.par.l));
    if (a.type == V_TYPE_DOUBLE && std::isnan(a.par.d)) return kUnordered;
    if (b.type == V_TYPE_DOUBLE && std::isnan(b.par.d)) return kUnordered;
    if (a.type == V_TYPE_LONG) return static_cast<Order>(cmp_int_real(a.par.l, b.par.d));
    // The operands are swapped to reuse the helper, so the sign is turned back.
    if (b.type == V_TYPE_LONG) return static_cast<Order>(-cmp_int_real(b.par.l, a.par.d));
    return static_cast<Order>(sign_of(a.par.d, b.par.d));
  }
  const int ra = kind_rank(a.type), rb = kind_rank(b.type);
  if (ra != rb) return ra < rb ? kLess : kGreater;
  if (a.type == V_TYPE_STRING) {
    int c = std::strcmp(a.par.s ? a.par.s : "", b.par.s ? b.par.s : "");
    return c < 0 ? kLess : c > 0 ? kGreater : kEqual;
  }
  return static_cast<Order>(
      sign_of(reinterpret_cast<uintptr_t>(a.par.h), reinterpret_cast<uintptr_t>(b.par.h)));
}

// Makes compare() usable for sorting: NaN equals NaN and ranks above every other number, so
// kUnordered never reaches the cast.
int total_compare(const Vcpar& a, const Vcpar& b) {
  if (is_num(a.type) && is_num(b.type)) {
    const bool an = a.type == V_TYPE_DOUBLE && std::isnan(a.par.d);
    const bool bn = b.type == V_TYPE_DOUBLE && std::isnan(b.par.d);
    if (an || bn) return an == bn ? 0 : an ? 1 : -1;
  }
  return static_cast<int>(compare(a, b));
}

// ---- number syntax ----

namespace {

bool is_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }
bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
int hex_value(char ch) {
  if (is_digit(ch)) return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

// Returns the type read, or 0 if the text is not a number; only the matching one of *l and *d is
// written, and neither on 0.
int parse_number(const char* s, Vlong* l, double* d) {
  if (!s) return 0;
  const char* p = s;
  const char* e = s + std::strlen(s);
  while (p < e && is_space(*p)) ++p;
  while (e > p && is_space(e[-1])) --e;
  bool neg = false;
  if (p < e && (*p == '+' || *p == '-')) {
    neg = *p == '-';
    ++p;
  }
  if (p == e) return 0;
  // At least one digit must follow the prefix; a bare "0x" drops to the decimal scan, which stops
  // at the x and refuses it.
  if (e - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    uint64_t v = 0;
    for (const char* h = p + 2; h < e; ++h) {
      int dv = hex_value(*h);
      // Tested before the shift, so a value needing more than 64 bits is refused. All 64 bits may
      // be used: 0xFFFFFFFFFFFFFFFF gives -1.
      if (dv < 0 || v > (UINT64_MAX >> 4)) return 0;
      v = (v << 4) | static_cast<uint64_t>(dv);
    }
    *l = static_cast<Vlong>(neg ? 0 - v : v);
    return V_TYPE_LONG;
  }
  // Decimal: digits [. digits] [e [sign] digits], at least one mantissa digit.
  const char* q = p;
  size_t mant = 0;
  while (q < e && is_digit(*q)) ++q, ++mant;
  const char* int_end = q;
  bool real = false;
  if (q < e && *q == '.') {
    real = true;
    ++q;
    while (q < e && is_digit(*q)) ++q, ++mant;
  }
  // Refuses ".", a second sign, and also "inf" and "nan", which from_chars would otherwise accept.
  if (mant == 0) return 0;
  if (q < e && (*q == 'e' || *q == 'E')) {
    real = true;
    ++q;
    if (q < e && (*q == '+' || *q == '-')) ++q;
    const char* exp = q;
    while (q < e && is_digit(*q)) ++q;
    if (q == exp) return 0;
  }
  if (q != e) return 0;
  if (!real) {
    uint64_t v = 0;
    bool overflow = false;
    for (const char* c = p; c < int_end && !overflow; ++c) {
      auto dv = static_cast<uint64_t>(*c - '0');
      if (v > (UINT64_MAX - dv) / 10) overflow = true;
      else v = v * 10 + dv;
    }
    // The negative side reaches one further: -9223372036854775808 stays an integer, while
    // 9223372036854775808 falls through and becomes a real.
    const uint64_t limit = neg ? (uint64_t(1) << 63) : (uint64_t(1) << 63) - 1;
    if (!overflow && v <= limit) {
      *l = static_cast<Vlong>(neg ? 0 - v : v);
      return V_TYPE_LONG;
    }
  }
  double v = 0;
  auto r = std::from_chars(p, e, v, std::chars_format::general);
  // A magnitude outside the range of double, such as 1e999, is reported in ec and refused.
  if (r.ec != std::errc() || r.ptr != e) return 0;
  *d = neg ? -v : v;
  return V_TYPE_DOUBLE;
}

// ---- characters ----

namespace {

// A well-formed UTF-8 sequence is one character; any other byte is a character of its own (the one
// rule for invalid UTF-8 that the stores and the readers share: such bytes pass through unchanged).
size_t utf8_length(const unsigned char* s, size_t rem) {
  const size_t n = utf8_sequence_length(s, rem);
  return n ? n : 1;
}

}  // namespace

// Character k spans starts[k] to starts[k + 1]; the closing len gives the last one its end. The
// count is therefore size() - 1, and empty text gives just {0}.
std::vector<size_t> char_starts(const char* s, size_t len) {
  std::vector<size_t> starts;
  starts.reserve(len + 1);
  const bool utf8 = core_encoding() == V_ENCODING_UTF8;
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  for (size_t i = 0; i < len;) {
    starts.push_back(i);
    i += utf8 ? utf8_length(u + i, len - i) : 1;
  }
  starts.push_back(len);
  return starts;
}

// Needs i < len, at the start of a character. A byte outside any valid sequence yields its own
// value.
unsigned long char_code(const char* s, size_t len, size_t i, size_t* bytes) {
  const auto* u = reinterpret_cast<const unsigned char*>(s) + i;
  const size_t n = core_encoding() == V_ENCODING_UTF8 ? utf8_length(u, len - i) : 1;
  *bytes = n;
  if (n == 1) return u[0];
  // The mask drops the length bits of the lead byte. For C3 A9, n is 2: C3 & 1F gives 3, then 3 <<
  // 6 | 29 gives E9.
  unsigned long code = u[0] & (0x7Fu >> n);
  for (size_t k = 1; k < n; ++k) code = (code << 6) | (u[k] & 0x3Fu);
  return code;
}

// On false the string is unchanged. Zero is refused because it would end a C string early.
bool append_char(std::string* s, long long code) {
  if (code <= 0) return false;
  if (core_encoding() != V_ENCODING_UTF8) {
    if (code > 255) return false;
    s->push_back(static_cast<char>(code));
    return true;
  }
  // Surrogates and codes past the Unicode range have no valid UTF-8 form.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  auto c = static_cast<unsigned long>(code);
  if (c < 0x80) {
    s->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s->push_back(static_cast<char>(0xC0 | (c >> 6)));
    s->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // For example, 20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
    s->push_back(static_cast<char>(0xE0 | (c >> 12)));
    s->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s->push_back(static_cast<char>(0xF0 | (c >> 18)));
    s->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    s->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return true;
}

}  // namespace tup
}  // namespace vcore
