// ops_tuple.cpp: tuple operators computed by the core: tuple_add, tuple_sub, tuple_mult and
// tuple_select.
//
// Arithmetic works element by element on two tuples of equal length, or broadcasts an operand of
// length 1; any other pair of lengths is refused (kErrLengths). An empty operand gives an empty
// result. Integer with integer stays integer with 64-bit two's complement wrap-around; a real
// operand makes the result real. tuple_add with a text operand concatenates the text forms of both
// values: integers as "%lld", reals as "%.15g", texts unchanged. Texts in tuple_sub/tuple_mult and
// handles anywhere are type errors (kErrType). Operands may be mixed; each element keeps its own
// type, and a result whose values all share one type is a typed tuple, otherwise a mixed one.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core_internal.h"

namespace vcore {
namespace {

constexpr int kTupleSelect = 142;
constexpr int kTupleMult = 214;
constexpr int kTupleSub = 215;
constexpr int kTupleAdd = 216;

enum class Arith { Add, Sub, Mult };

const char* type_name(int type) {
  switch (type) {
    case V_TYPE_LONG: return "integer";
    case V_TYPE_DOUBLE: return "real";
    case V_TYPE_STRING: return "string";
    case V_TYPE_HANDLE: return "handle";
    default: return "undefined";
  }
}

std::string text_form(const Vcpar& c) {
  char buf[64];
  if (c.type == V_TYPE_LONG) {
    std::snprintf(buf, sizeof buf, "%lld", c.par.l);
    return buf;
  }
  if (c.type == V_TYPE_DOUBLE) {
    std::snprintf(buf, sizeof buf, "%.15g", c.par.d);
    return buf;
  }
  return c.par.s ? c.par.s : "";
}

double real_of(const Vcpar& c) { return c.type == V_TYPE_LONG ? static_cast<double>(c.par.l) : c.par.d; }

// One element of an arithmetic operator; an owning result cell or an error with its detail.
unsigned arith_cell(Arith op, const Vcpar& a, const Vcpar& b, Vcpar* out, std::string* why) {
  auto numeric = [](int t) { return t == V_TYPE_LONG || t == V_TYPE_DOUBLE; };
  *out = Vcpar{};
  if (op == Arith::Add && (a.type == V_TYPE_STRING || b.type == V_TYPE_STRING) &&
      (numeric(a.type) || a.type == V_TYPE_STRING) && (numeric(b.type) || b.type == V_TYPE_STRING)) {
    std::string joined = text_form(a) + text_form(b);
    out->type = V_TYPE_STRING;
    out->par.s = block_strndup(joined.data(), joined.size());
    return out->par.s ? kOk : kErrNoMemory;
  }
  if (!numeric(a.type) || !numeric(b.type)) {
    *why = std::string("a ") + type_name(numeric(a.type) ? b.type : a.type) + " operand";
    return kErrType;
  }
  if (a.type == V_TYPE_LONG && b.type == V_TYPE_LONG) {
    // Unsigned arithmetic gives the two's complement wrap-around without overflow.
    auto x = static_cast<uint64_t>(a.par.l);
    auto y = static_cast<uint64_t>(b.par.l);
    uint64_t r = op == Arith::Add ? x + y : op == Arith::Sub ? x - y : x * y;
    out->type = V_TYPE_LONG;
    out->par.l = static_cast<Vlong>(r);
    return kOk;
  }
  double x = real_of(a), y = real_of(b);
  out->type = V_TYPE_DOUBLE;
  out->par.d = op == Arith::Add ? x + y : op == Arith::Sub ? x - y : x * y;
  return kOk;
}

unsigned release_and_fail(OpContext& ctx, std::vector<Vcpar>& cells, unsigned code, std::string detail) {
  for (Vcpar& c : cells) cell_release(c);
  cells.clear();
  return ctx.fail(code, std::move(detail));
}

unsigned arith(OpContext& ctx, Arith op) {
  const char* name = ctx.info().name;
  const VCTUPLE* a;
  const VCTUPLE* b;
  unsigned c = ctx.input(0, &a);
  if (c == kOk) c = ctx.input(1, &b);
  if (c != kOk) return ctx.fail(c, std::string(name) + ": invalid input tuple");
  VCTUPLE* out = ctx.output(0);
  if (!out) return kErrParamIndex;
  const Vlong na = a->length, nb = b->length;
  if (na == 0 || nb == 0) return kOk;  // an empty operand gives an empty result
  if (na != nb && na != 1 && nb != 1) {
    return ctx.fail(kErrLengths, std::string(name) + ": operand lengths " + std::to_string(na) + " and " +
                                     std::to_string(nb) + " differ and neither is 1");
  }
  const Vlong n = na > nb ? na : nb;
  std::vector<Vcpar> cells;
  cells.reserve(static_cast<size_t>(n));
  for (Vlong k = 0; k < n; ++k) {
    Vcpar ca, cb, r;
    tuple_cell(a, na == 1 ? 0 : k, &ca);
    tuple_cell(b, nb == 1 ? 0 : k, &cb);
    std::string why;
    c = arith_cell(op, ca, cb, &r, &why);
    if (c != kOk) {
      return release_and_fail(ctx, cells, c,
                              std::string(name) + ": " + (why.empty() ? "out of memory" : why) +
                                  " at position " + std::to_string(k));
    }
    cells.push_back(r);
  }
  c = tuple_from_cells(out, cells);
  return c == kOk ? kOk : ctx.fail(c, std::string(name) + ": out of memory");
}

unsigned op_tuple_add(OpContext& ctx) { return arith(ctx, Arith::Add); }
unsigned op_tuple_sub(OpContext& ctx) { return arith(ctx, Arith::Sub); }
unsigned op_tuple_mult(OpContext& ctx) { return arith(ctx, Arith::Mult); }

// tuple_select(Tuple, Index): the values at the given indices (integers, or reals with an integral
// value); an index outside 0..length-1 or a non-integral index is refused.
unsigned op_tuple_select(OpContext& ctx) {
  const VCTUPLE* t;
  const VCTUPLE* idx;
  unsigned c = ctx.input(0, &t);
  if (c == kOk) c = ctx.input(1, &idx);
  if (c != kOk) return ctx.fail(c, "tuple_select: invalid input tuple");
  VCTUPLE* out = ctx.output(0);
  if (!out) return kErrParamIndex;
  std::vector<Vcpar> cells;
  cells.reserve(static_cast<size_t>(idx->length));
  for (Vlong k = 0; k < idx->length; ++k) {
    Vcpar ic;
    tuple_cell(idx, k, &ic);
    Vlong i;
    if (ic.type == V_TYPE_LONG) {
      i = ic.par.l;
    } else if (ic.type == V_TYPE_DOUBLE && std::isfinite(ic.par.d) && std::floor(ic.par.d) == ic.par.d &&
               std::fabs(ic.par.d) < 9.0e18) {
      i = static_cast<Vlong>(ic.par.d);
    } else {
      return release_and_fail(ctx, cells, kErrType,
                              "tuple_select: index at position " + std::to_string(k) + " is not an integer");
    }
    if (i < 0 || i >= t->length) {
      return release_and_fail(ctx, cells, kErrValueIndex,
                              "tuple_select: index " + std::to_string(i) + " out of range 0.." +
                                  std::to_string(t->length - 1));
    }
    Vcpar from, copy;
    tuple_cell(t, i, &from);
    c = cell_copy(from, &copy);
    if (c != kOk) return release_and_fail(ctx, cells, c, "tuple_select: cannot copy value");
    cells.push_back(copy);
  }
  c = tuple_from_cells(out, cells);
  return c == kOk ? kOk : ctx.fail(c, "tuple_select: out of memory");
}

}  // namespace

void register_tuple_ops() {
  register_op("tuple_select", kTupleSelect, op_tuple_select);
  register_op("tuple_mult", kTupleMult, op_tuple_mult);
  register_op("tuple_sub", kTupleSub, op_tuple_sub);
  register_op("tuple_add", kTupleAdd, op_tuple_add);
}

}  // namespace vcore
