// ops_tuple.cpp: the element-wise tuple operators of the core: arithmetic (tuple_add ... tuple_div,
// tuple_mod, tuple_fmod, tuple_pow, tuple_ldexp, tuple_atan2, tuple_max2, tuple_min2), bitwise and
// logical operators, the mathematical functions of one value and the numeric conversions
// tuple_int, tuple_round and tuple_real. Rules: docs/tuple-operators.md ("Element-wise" groups).
//
// Typed records of integers and reals take fast paths over the raw arrays (no per-value cells, one
// allocation for the result); everything else goes through one value pair at a time.
#include <cmath>
#include <cstdint>
#include <string>

#include "ops_tuple_common.h"
#include "runtime/memory_blocks.h"
#include "runtime/operators.h"
#include "runtime/real_to_int.h"
#include "runtime/tuple_record.h"

namespace vcore {
namespace tup {
namespace {

// ---- binary operators ----
//
// An operator type Op provides:
//   kInt   integer with integer gives an integer through ii() (else both are taken as reals)
//   kReal  numbers give a real through dd() (else a real operand is a type error)
//   ii(a, b, &r)   kOk or a failure code, with int_failure() naming it
//   dd(a, b)
//   cell(a, b, &out, &why)  the rule for any pair of values (usually num_cell<Op>)

template <class Op>
unsigned num_cell(const Vcpar& a, const Vcpar& b, Vcpar* out, std::string* why) {
  *out = Vcpar{};
  if (!is_num(a.type) || !is_num(b.type)) {
    *why = std::string("a ") + type_name(is_num(a.type) ? b.type : a.type) + " operand";
    return kErrType;
  }
  if (Op::kInt && a.type == V_TYPE_LONG && b.type == V_TYPE_LONG) {
    unsigned c = Op::ii(a.par.l, b.par.l, &out->par.l);
    if (c != kOk) {
      *why = Op::int_failure();
      return c;
    }
    out->type = V_TYPE_LONG;
    return kOk;
  }
  if (!Op::kReal) {
    *why = "a real operand where only integers are allowed";
    return kErrType;
  }
  out->type = V_TYPE_DOUBLE;
  out->par.d = Op::dd(real_of(a), real_of(b));
  return kOk;
}

struct NoIntFailure {
  static const char* int_failure() { return ""; }
};

// Unsigned arithmetic gives the two's complement wrap-around without overflow.
inline Vlong wrap_add(Vlong a, Vlong b) { return static_cast<Vlong>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline Vlong wrap_sub(Vlong a, Vlong b) { return static_cast<Vlong>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline Vlong wrap_mul(Vlong a, Vlong b) { return static_cast<Vlong>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

struct AddOp : NoIntFailure {
  static constexpr bool kInt = true, kReal = true;
  static unsigned ii(Vlong a, Vlong b, Vlong* r) { *r = wrap_add(a, b); return kOk; }
  static double dd(double a, double b) { return a + b; }
  // A string on either side concatenates the text forms of both values.
  static unsigned cell(const Vcpar& a, const Vcpar& b, Vcpar* out, std::string* why) {
    const bool text = a.type == V_TYPE_STRING || b.type == V_TYPE_STRING;
    const bool ok_a = is_num(a.type) || a.type == V_TYPE_STRING, ok_b = is_num(b.type) || b.type == V_TYPE_STRING;
    if (text && ok_a && ok_b) {
      std::string joined = text_form(a) + text_form(b);
      *out = Vcpar{};
      out->type = V_TYPE_STRING;
      out->par.s = block_strndup(joined.data(), joined.size());
      return out->par.s ? kOk : kErrNoMemory;
    }
    return num_cell<AddOp>(a, b, out, why);
  }
};
struct SubOp : NoIntFailure {
  static constexpr bool kInt = true, kReal = true;
  static unsigned ii(Vlong a, Vlong b, Vlong* r) { *r = wrap_sub(a, b); return kOk; }
  static double dd(double a, double b) { return a - b; }
  static unsigned cell(const Vcpar& a, const Vcpar& b, Vcpar* o, std::string* w) { return num_cell<SubOp>(a, b, o, w); }
};
struct MultOp : NoIntFailure {
  static constexpr bool kInt = true, kReal = true;
  static unsigned ii(Vlong a, Vlong b, Vlong* r) { *r = wrap_mul(a, b); return kOk; }
  static double dd(double a, double b) { return a * b; }
  static unsigned cell(const Vcpar& a, const Vcpar& b, Vcpar* o, std::string* w) { return num_cell<MultOp>(a, b, o, w); }
};
// Integer division truncates toward zero; the smallest integer divided by -1 wraps to itself.
struct DivOp {
  static constexpr bool kInt = true, kReal = true;
  static const char* int_failure() { return "integer division by zero"; }
  static unsigned ii(Vlong a, Vlong b, Vlong* r) {
    if (b == 0) return kErrDivZero;
    *r = b == -1 ? wrap_sub(0, a) : a / b;
    return kOk;
  }
  static double dd(double a, double b) { return a / b; }
  static unsigned cell(const Vcpar& a, const Vcpar& b, Vcpar* o, std::string* w) { return num_cell<DivOp>(a, b, o, w); }
};
// The remainder of the truncating division: its sign is the dividend's.
struct ModOp {
  static constexpr bool kInt = true, kReal = false;
  static const char* int_failure() { return "remainder of a division by zero"; }
  static unsigned ii(Vlong a, Vlong b, Vlong* r) {
    if (b == 0) return kErrDivZero;
    *r = b == -1 ? 0 : a % b;
    return kOk;
  }
  static double dd(double, double) { return 0; }
  static unsigned cell(const Vcpar& a, const Vcpar& b, Vcpar* o, std::string* w) { return num_cell<ModOp>(a, b, o, w); }
};
struct FmodOp : NoIntFailure {
  static constexpr bool kInt = false, kReal = true;
  static unsigned ii(Vlong, Vlong, Vlong*) { return kOk; }
  static double dd(double a, double b) { return std::fmod(a, b); }
  static unsigned cell(const Vcpar& a, const Vcpar& b, Vcpar* o, std::string* w) { return num_cell<FmodOp>(a, b, o, w); }
};
struct PowOp : NoIntFailure {
  static constexpr bool kInt = false, kReal = true;
  static unsigned ii(Vlong, Vlong, Vlong*) { return kOk; }
  static double dd(double a, double b) { return std::pow(a, b); }
  static unsigned cell(const Vcpar& a, const Vcpar& b, Vcpar* o, std::string* w) { return num_cell<PowOp>(a, b, o, w); }
};
struct Atan2Op : NoIntFailure {
  static constexpr bool kInt = false, kReal = true;
  static unsigned ii(Vlong, Vlong, Vlong*) { return kOk; }
  static double dd(double a, double b) { return std::atan2(a, b); }
  static unsigned cell(const Vcpar& a, const Vcpar& b, Vcpar* o, std::string* w) { return num_cell<Atan2Op>(a, b, o, w); }
};
// ldexp(x, e) = x * 2^e: the exponent must be an integer (an integral real is accepted).
struct LdexpOp : NoIntFailure {
  static constexpr bool kInt = false, kReal = false;  // no fast path: every pair through cell()
  static unsigned ii(Vlong, Vlong, Vlong*) { return kOk; }
  static double dd(double, double) { return 0; }
  static unsigned cell(const Vcpar& a, const Vcpar& b, Vcpar* out, std::string* why) {
    *out = Vcpar{};
    Vlong e;
    if (!is_num(a.type) || !is_num(b.type)) {
      *why = std::string("a ") + type_name(is_num(a.type) ? b.type : a.type) + " operand";
      return kErrType;
    }
    if (!cell_long(b, &e)) {
      *why = "an exponent that is not an integer";
      return kErrType;
    }
    if (e > 100000) e = 100000;  // beyond every finite result; keeps the int conversion defined
    if (e < -100000) e = -100000;
    out->type = V_TYPE_DOUBLE;
    out->par.d = std::ldexp(real_of(a), static_cast<int>(e));
    return kOk;
  }
};

// max2/min2: numbers by value (a NaN gives NaN), two strings by their bytes.
template <bool kMax>
struct ExtremeOp : NoIntFailure {
  static constexpr bool kInt = true, kReal = true;
  static unsigned ii(Vlong a, Vlong b, Vlong* r) { *r = (kMax ? a < b : b < a) ? b : a; return kOk; }
  static double dd(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::nan("");
    return (kMax ? a < b : b < a) ? b : a;
  }
  static unsigned cell(const Vcpar& a, const Vcpar& b, Vcpar* out, std::string* why) {
    if (a.type == V_TYPE_STRING && b.type == V_TYPE_STRING) {
      Order o = compare(a, b);
      return cell_copy((kMax ? o == kLess : o == kGreater) ? b : a, out);
    }
    if (a.type == V_TYPE_STRING || b.type == V_TYPE_STRING) {
      *out = Vcpar{};
      *why = std::string("a string and a ") + type_name(a.type == V_TYPE_STRING ? b.type : a.type) + " operand";
      return kErrType;
    }
    return num_cell<ExtremeOp>(a, b, out, why);
  }
};

// Bitwise and logical operators: integers only.
template <int kWhich>
struct BitOp {
  static constexpr bool kInt = true, kReal = false;
  static const char* int_failure() { return "a shift count outside 0..63"; }
  static unsigned ii(Vlong a, Vlong b, Vlong* r) {
    const auto ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    switch (kWhich) {
      case 0: *r = static_cast<Vlong>(ua & ub); return kOk;
      case 1: *r = static_cast<Vlong>(ua | ub); return kOk;
      case 2: *r = static_cast<Vlong>(ua ^ ub); return kOk;
      case 3:  // left shift, wrapping
        if (b < 0 || b > 63) return kErrParamValue;
        *r = static_cast<Vlong>(ua << b);
        return kOk;
      case 4:  // arithmetic right shift: the sign is kept
        if (b < 0 || b > 63) return kErrParamValue;
        *r = a < 0 ? static_cast<Vlong>(~(~ua >> b)) : static_cast<Vlong>(ua >> b);
        return kOk;
      case 5: *r = (a != 0 && b != 0) ? 1 : 0; return kOk;
      case 6: *r = (a != 0 || b != 0) ? 1 : 0; return kOk;
      default: *r = ((a != 0) != (b != 0)) ? 1 : 0; return kOk;
    }
  }
  static double dd(double, double) { return 0; }
  static unsigned cell(const Vcpar& a, const Vcpar& b, Vcpar* o, std::string* w) { return num_cell<BitOp>(a, b, o, w); }
};

// Real loops over raw arrays; the getters let one template serve arrays, broadcast values and
// integer arrays read as reals, and keep the common loops simple enough to vectorise.
template <class Op, class GA, class GB>
void real_loop(double* r, Vlong n, GA ga, GB gb) {
  for (Vlong k = 0; k < n; ++k) r[k] = Op::dd(ga(k), gb(k));
}

template <class Op, class GB>
void real_loop_a(double* r, Vlong n, const View& a, GB gb) {
  if (a.type == V_TYPE_DOUBLE) {
    const double* x = a.reals();
    if (a.n == 1) {
      const double v = x[0];
      real_loop<Op>(r, n, [v](Vlong) { return v; }, gb);
    } else {
      real_loop<Op>(r, n, [x](Vlong k) { return x[k]; }, gb);
    }
  } else {
    const Vlong* x = a.longs();
    if (a.n == 1) {
      const auto v = static_cast<double>(x[0]);
      real_loop<Op>(r, n, [v](Vlong) { return v; }, gb);
    } else {
      real_loop<Op>(r, n, [x](Vlong k) { return static_cast<double>(x[k]); }, gb);
    }
  }
}

template <class Op>
void real_loops(double* r, Vlong n, const View& a, const View& b) {
  if (b.type == V_TYPE_DOUBLE) {
    const double* y = b.reals();
    if (b.n == 1) {
      const double v = y[0];
      real_loop_a<Op>(r, n, a, [v](Vlong) { return v; });
    } else {
      real_loop_a<Op>(r, n, a, [y](Vlong k) { return y[k]; });
    }
  } else {
    const Vlong* y = b.longs();
    if (b.n == 1) {
      const auto v = static_cast<double>(y[0]);
      real_loop_a<Op>(r, n, a, [v](Vlong) { return v; });
    } else {
      real_loop_a<Op>(r, n, a, [y](Vlong k) { return static_cast<double>(y[k]); });
    }
  }
}

// The fast path of two typed numeric records; false when the general path must decide.
template <class Op>
bool binary_fast(OpContext& ctx, const View& a, const View& b, Vlong n, unsigned* code) {
  Vpar* r;
  if (Op::kInt && a.type == V_TYPE_LONG && b.type == V_TYPE_LONG) {
    if ((*code = out_numeric(ctx, 0, V_TYPE_LONG, n, &r)) != kOk) return true;
    const Vlong* x = a.longs();
    const Vlong* y = b.longs();
    const Vlong sa = a.n == 1 ? 0 : 1, sb = b.n == 1 ? 0 : 1;
    auto* rl = reinterpret_cast<Vlong*>(r);
    for (Vlong k = 0; k < n; ++k) {
      unsigned c = Op::ii(x[k * sa], y[k * sb], &rl[k]);
      if (c != kOk) {
        *code = fail(ctx, c, std::string(Op::int_failure()) + " at position " + std::to_string(k));
        return true;
      }
    }
    *code = kOk;
    return true;
  }
  if (!Op::kReal) return false;
  if ((*code = out_numeric(ctx, 0, V_TYPE_DOUBLE, n, &r)) != kOk) return true;
  real_loops<Op>(reinterpret_cast<double*>(r), n, a, b);
  *code = kOk;
  return true;
}

// One number with one number, both held in place: the operands of nearly every single arithmetic
// step an application runs, answered as the fast path below answers them, without views, lengths
// or loops. False leaves the call to the general path, which also names every failure (a refused
// input, a missing output, an integer division by zero).
template <class Op>
inline bool binary_single(OpContext& ctx, unsigned* code) {
  const VCTUPLE* a = try_input(ctx, 0);
  const VCTUPLE* b = a ? try_input(ctx, 1) : nullptr;
  if (!b || a->length != 1 || b->length != 1 || a->array || b->array) return false;
  if (Op::kInt && a->type == V_TYPE_LONG && b->type == V_TYPE_LONG) {
    Vlong r;
    if (Op::ii(a->val.l, b->val.l, &r) != kOk || !try_out_long(ctx, 0, r)) return false;
    *code = kOk;
    return true;
  }
  if (!Op::kReal || !is_num(a->type) || !is_num(b->type)) return false;
  const double x = a->type == V_TYPE_LONG ? static_cast<double>(a->val.l) : a->val.d;
  const double y = b->type == V_TYPE_LONG ? static_cast<double>(b->val.l) : b->val.d;
  if (!try_out_real(ctx, 0, Op::dd(x, y))) return false;
  *code = kOk;
  return true;
}

// Any operands: views of both inputs, the result length, the fast path of typed numeric records or
// one value pair at a time.
template <class Op>
__attribute__((noinline)) unsigned binary_any(OpContext& ctx) {
  View a, b;
  unsigned c = input(ctx, 0, &a);
  if (c == kOk) c = input(ctx, 1, &b);
  if (c != kOk) return c;
  Vlong n;
  c = pair_length(ctx, a.n, b.n, &n);
  if (c != kOk || n == 0) return c;
  const bool na = a.type == V_TYPE_LONG || a.type == V_TYPE_DOUBLE;
  const bool nb = b.type == V_TYPE_LONG || b.type == V_TYPE_DOUBLE;
  if (na && nb && binary_fast<Op>(ctx, a, b, n, &c)) return c;
  Cells cells;
  cells.reserve(n);
  for (Vlong k = 0; k < n; ++k) {
    Vcpar r;
    std::string why;
    c = Op::cell(a.cell(a.n == 1 ? 0 : k), b.cell(b.n == 1 ? 0 : k), &r, &why);
    if (c != kOk) return fail(ctx, c, (why.empty() ? std::string("out of memory") : why) + " at position " + std::to_string(k));
    // Texts count against the size limit per result (a text broadcast over many values, tuple_add).
    if (r.type == V_TYPE_STRING && cells.count_text(std::strlen(r.par.s)) != kOk) {
      cell_release(r);
      return fail(ctx, kErrSizeLimit, "");
    }
    cells.push_owned(r);
  }
  return out_cells(ctx, 0, cells);
}

template <class Op>
unsigned binary(OpContext& ctx) {
  unsigned c;
  if (binary_single<Op>(ctx, &c)) return c;
  return binary_any<Op>(ctx);
}

// ---- operators of one value ----
//
// An operator type Op provides cell(x, &out, &why) and, for its fast path over typed numeric
// records, kFast: 0 none, 1 every number gives a real through f(double), 2 integers give integers
// through l() and reals give reals through d().

struct RealFnBase {
  static constexpr int kFast = 1;
};

template <class Op>
unsigned real_fn_cell(const Vcpar& x, Vcpar* out, std::string* why) {
  *out = Vcpar{};
  if (!is_num(x.type)) {
    *why = std::string("a ") + type_name(x.type) + " value";
    return kErrType;
  }
  out->type = V_TYPE_DOUBLE;
  out->par.d = Op::f(real_of(x));
  return kOk;
}

#define VCORE_REAL_FN(Name, expr)                                                              \
  struct Name : RealFnBase {                                                                   \
    static double f(double v) { return expr; }                                                 \
    static unsigned cell(const Vcpar& x, Vcpar* o, std::string* w) { return real_fn_cell<Name>(x, o, w); } \
  };
constexpr double kPi = 3.14159265358979323846;
VCORE_REAL_FN(CeilOp, std::ceil(v))
VCORE_REAL_FN(FloorOp, std::floor(v))
VCORE_REAL_FN(Log10Op, std::log10(v))
VCORE_REAL_FN(LogOp, std::log(v))
VCORE_REAL_FN(ExpOp, std::exp(v))
VCORE_REAL_FN(TanhOp, std::tanh(v))
VCORE_REAL_FN(CoshOp, std::cosh(v))
VCORE_REAL_FN(SinhOp, std::sinh(v))
VCORE_REAL_FN(RadOp, v * (kPi / 180.0))
VCORE_REAL_FN(DegOp, v * (180.0 / kPi))
VCORE_REAL_FN(AtanOp, std::atan(v))
VCORE_REAL_FN(AcosOp, std::acos(v))
VCORE_REAL_FN(AsinOp, std::asin(v))
VCORE_REAL_FN(TanOp, std::tan(v))
VCORE_REAL_FN(CosOp, std::cos(v))
VCORE_REAL_FN(SinOp, std::sin(v))
VCORE_REAL_FN(FabsOp, std::fabs(v))
VCORE_REAL_FN(SqrtOp, std::sqrt(v))
#undef VCORE_REAL_FN

template <class Op>
unsigned same_type_cell(const Vcpar& x, Vcpar* out, std::string* why) {
  *out = Vcpar{};
  if (x.type == V_TYPE_LONG) {
    out->type = V_TYPE_LONG;
    out->par.l = Op::l(x.par.l);
    return kOk;
  }
  if (x.type == V_TYPE_DOUBLE) {
    out->type = V_TYPE_DOUBLE;
    out->par.d = Op::d(x.par.d);
    return kOk;
  }
  *why = std::string("a ") + type_name(x.type) + " value";
  return kErrType;
}

struct AbsOp {
  static constexpr int kFast = 2;
  static Vlong l(Vlong v) { return v < 0 ? wrap_sub(0, v) : v; }
  static double d(double v) { return std::fabs(v); }
  static unsigned cell(const Vcpar& x, Vcpar* o, std::string* w) { return same_type_cell<AbsOp>(x, o, w); }
};
struct NegOp {
  static constexpr int kFast = 2;
  static Vlong l(Vlong v) { return wrap_sub(0, v); }
  static double d(double v) { return -v; }
  static unsigned cell(const Vcpar& x, Vcpar* o, std::string* w) { return same_type_cell<NegOp>(x, o, w); }
};

// Integers only; reals and the rest are type errors.
template <int kWhich>
struct IntFnOp {
  static constexpr int kFast = 0;
  static unsigned cell(const Vcpar& x, Vcpar* out, std::string* why) {
    *out = Vcpar{};
    if (x.type != V_TYPE_LONG) {
      *why = std::string("a ") + type_name(x.type) + " value where only integers are allowed";
      return kErrType;
    }
    out->type = V_TYPE_LONG;
    out->par.l = kWhich == 0 ? (x.par.l == 0 ? 1 : 0) : static_cast<Vlong>(~static_cast<uint64_t>(x.par.l));
    return kOk;
  }
};

struct SgnOp {
  static constexpr int kFast = 0;
  static unsigned cell(const Vcpar& x, Vcpar* out, std::string* why) {
    *out = Vcpar{};
    if (!is_num(x.type)) {
      *why = std::string("a ") + type_name(x.type) + " value";
      return kErrType;
    }
    out->type = V_TYPE_LONG;
    if (x.type == V_TYPE_LONG)
      out->par.l = x.par.l > 0 ? 1 : x.par.l < 0 ? -1 : 0;
    else
      out->par.l = x.par.d > 0 ? 1 : x.par.d < 0 ? -1 : 0;  // NaN gives 0
    return kOk;
  }
};

// A number for the conversions: numbers as they are, strings through the number syntax.
unsigned number_of(const Vcpar& x, Vcpar* num, std::string* why) {
  if (is_num(x.type)) {
    *num = x;
    return kOk;
  }
  if (x.type == V_TYPE_STRING) {
    *num = Vcpar{};
    num->type = parse_number(x.par.s, &num->par.l, &num->par.d);
    if (num->type) return kOk;
    *why = "the string \"" + std::string(x.par.s ? x.par.s : "").substr(0, 40) + "\", which is not a number,";
    return kErrNumberFormat;
  }
  *why = std::string("a ") + type_name(x.type) + " value";
  return kErrType;
}

// A real as an integer after rounding; outside the 64-bit range (or NaN) is refused.
unsigned to_int(double d, Vlong* out, std::string* why) {
  if (!real_fits_int64(d)) {
    *why = "the value " + real_text(d) + ", outside the 64-bit integer range,";
    return kErrParamValue;
  }
  *out = static_cast<Vlong>(d);
  return kOk;
}

template <int kWhich>  // 0 tuple_int (truncates), 1 tuple_round (halves away from zero), 2 tuple_real
struct ConvertOp {
  static constexpr int kFast = 0;
  static unsigned cell(const Vcpar& x, Vcpar* out, std::string* why) {
    Vcpar num;
    unsigned c = number_of(x, &num, why);
    if (c != kOk) return c;
    *out = Vcpar{};
    if (kWhich == 2) {
      out->type = V_TYPE_DOUBLE;
      out->par.d = real_of(num);
      return kOk;
    }
    out->type = V_TYPE_LONG;
    if (num.type == V_TYPE_LONG) {
      out->par.l = num.par.l;
      return kOk;
    }
    return to_int(kWhich == 0 ? std::trunc(num.par.d) : std::round(num.par.d), &out->par.l, why);
  }
};

template <class Op>
bool unary_fast(OpContext& ctx, const View& a, unsigned* code) {
  if (Op::kFast == 0) return false;
  const bool real_out = Op::kFast == 1 || a.type == V_TYPE_DOUBLE;
  Vpar* r;
  if ((*code = out_numeric(ctx, 0, real_out ? V_TYPE_DOUBLE : V_TYPE_LONG, a.n, &r)) != kOk) return true;
  if constexpr (Op::kFast == 1) {
    auto* rd = reinterpret_cast<double*>(r);
    if (const double* x = a.reals()) {
      for (Vlong k = 0; k < a.n; ++k) rd[k] = Op::f(x[k]);
    } else {
      const Vlong* y = a.longs();
      for (Vlong k = 0; k < a.n; ++k) rd[k] = Op::f(static_cast<double>(y[k]));
    }
  } else if constexpr (Op::kFast == 2) {
    if (const double* x = a.reals()) {
      auto* rd = reinterpret_cast<double*>(r);
      for (Vlong k = 0; k < a.n; ++k) rd[k] = Op::d(x[k]);
    } else {
      const Vlong* y = a.longs();
      auto* rl = reinterpret_cast<Vlong*>(r);
      for (Vlong k = 0; k < a.n; ++k) rl[k] = Op::l(y[k]);
    }
  }
  *code = kOk;
  return true;
}

template <class Op>
unsigned unary(OpContext& ctx) {
  View a;
  unsigned c = input(ctx, 0, &a);
  if (c != kOk) return c;
  if (a.n == 0) return kOk;
  if ((a.type == V_TYPE_LONG || a.type == V_TYPE_DOUBLE) && unary_fast<Op>(ctx, a, &c)) return c;
  Cells cells;
  cells.reserve(a.n);
  for (Vlong k = 0; k < a.n; ++k) {
    Vcpar r;
    std::string why;
    c = Op::cell(a.cell(k), &r, &why);
    if (c != kOk) return fail(ctx, c, (why.empty() ? std::string("out of memory") : why) + " at position " + std::to_string(k));
    // Texts count against the size limit per result (a text broadcast over many values, tuple_add).
    if (r.type == V_TYPE_STRING && cells.count_text(std::strlen(r.par.s)) != kOk) {
      cell_release(r);
      return fail(ctx, kErrSizeLimit, "");
    }
    cells.push_owned(r);
  }
  return out_cells(ctx, 0, cells);
}

// tuple_select(Tuple, Index): the values at the given indices, in the order of Index.
unsigned op_tuple_select(OpContext& ctx) {
  View t, idx;
  unsigned c = input(ctx, 0, &t);
  if (c == kOk) c = input(ctx, 1, &idx);
  if (c != kOk) return c;
  if (idx.n == 0) return kOk;
  auto index_at = [&](Vlong k, Vlong* i) -> unsigned {
    if (!cell_long(idx.cell(k), i))
      return fail_input(ctx, kErrType, 1, "at position " + std::to_string(k) + " is not an integer");
    if (*i < 0 || *i >= t.n)
      return fail_input(ctx, kErrValueIndex, 1, std::to_string(*i) + " outside 0.." + std::to_string(t.n - 1));
    return kOk;
  };
  if (t.type == V_TYPE_LONG || t.type == V_TYPE_DOUBLE) {
    Vpar* r;
    if ((c = out_numeric(ctx, 0, t.type, idx.n, &r)) != kOk) return c;
    for (Vlong k = 0; k < idx.n; ++k) {
      Vlong i;
      if ((c = index_at(k, &i)) != kOk) return c;
      r[k] = t.v[i];
    }
    return kOk;
  }
  Cells cells;
  cells.reserve(idx.n);
  for (Vlong k = 0; k < idx.n; ++k) {
    Vlong i;
    if ((c = index_at(k, &i)) != kOk) return c;
    if ((c = cells.push_copy(t.cell(i))) != kOk) return fail(ctx, c, "cannot copy the value at " + std::to_string(i));
  }
  return out_cells(ctx, 0, cells);
}

}  // namespace

unsigned add_cell(const Vcpar& a, const Vcpar& b, Vcpar* out, std::string* why) { return AddOp::cell(a, b, out, why); }

}  // namespace tup

void tup::register_tuple_elementwise_ops() {
  using namespace tup;
  register_op(vop::kTupleSelect, op_tuple_select);
  register_op(vop::kTupleNot, unary<IntFnOp<0>>);
  register_op(vop::kTupleXor, binary<BitOp<7>>);
  register_op(vop::kTupleOr, binary<BitOp<6>>);
  register_op(vop::kTupleAnd, binary<BitOp<5>>);
  register_op(vop::kTupleBnot, unary<IntFnOp<1>>);
  register_op(vop::kTupleBxor, binary<BitOp<2>>);
  register_op(vop::kTupleBor, binary<BitOp<1>>);
  register_op(vop::kTupleBand, binary<BitOp<0>>);
  register_op(vop::kTupleRsh, binary<BitOp<4>>);
  register_op(vop::kTupleLsh, binary<BitOp<3>>);
  register_op(vop::kTupleRound, unary<ConvertOp<1>>);
  register_op(vop::kTupleInt, unary<ConvertOp<0>>);
  register_op(vop::kTupleReal, unary<ConvertOp<2>>);
  register_op(vop::kTupleLdexp, binary<LdexpOp>);
  register_op(vop::kTupleFmod, binary<FmodOp>);
  register_op(vop::kTupleMod, binary<ModOp>);
  register_op(vop::kTupleCeil, unary<CeilOp>);
  register_op(vop::kTupleFloor, unary<FloorOp>);
  register_op(vop::kTuplePow, binary<PowOp>);
  register_op(vop::kTupleLog10, unary<Log10Op>);
  register_op(vop::kTupleLog, unary<LogOp>);
  register_op(vop::kTupleExp, unary<ExpOp>);
  register_op(vop::kTupleTanh, unary<TanhOp>);
  register_op(vop::kTupleCosh, unary<CoshOp>);
  register_op(vop::kTupleSinh, unary<SinhOp>);
  register_op(vop::kTupleRad, unary<RadOp>);
  register_op(vop::kTupleDeg, unary<DegOp>);
  register_op(vop::kTupleAtan2, binary<Atan2Op>);
  register_op(vop::kTupleAtan, unary<AtanOp>);
  register_op(vop::kTupleAcos, unary<AcosOp>);
  register_op(vop::kTupleAsin, unary<AsinOp>);
  register_op(vop::kTupleTan, unary<TanOp>);
  register_op(vop::kTupleCos, unary<CosOp>);
  register_op(vop::kTupleSin, unary<SinOp>);
  register_op(vop::kTupleFabs, unary<FabsOp>);
  register_op(vop::kTupleSqrt, unary<SqrtOp>);
  register_op(vop::kTupleAbs, unary<AbsOp>);
  register_op(vop::kTupleNeg, unary<NegOp>);
  register_op(vop::kTupleDiv, binary<DivOp>);
  register_op(vop::kTupleMult, binary<MultOp>);
  register_op(vop::kTupleSub, binary<SubOp>);
  register_op(vop::kTupleAdd, binary<AddOp>);
  register_op(vop::kTupleSgn, unary<SgnOp>);
  register_op(vop::kTupleMax2, binary<ExtremeOp<true>>);
  register_op(vop::kTupleMin2, binary<ExtremeOp<false>>);
}

}  // namespace vcore
