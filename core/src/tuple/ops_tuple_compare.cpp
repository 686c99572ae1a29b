// ops_tuple_compare.cpp: comparisons of tuples, value by value (tuple_less_elem ...) and as a whole
// (tuple_less ...), the type tests (tuple_is_int ... tuple_type) and tuple_length. Rules:
// docs/tuple-operators.md ("Comparisons", "Types").
#include <string>

#include "ops_tuple_common.h"

namespace vcore {
namespace tup {
namespace {

enum Rel { kLe, kLt, kGe, kGt, kNe, kEq };

// Whether the order o of two values satisfies the relation; a NaN satisfies only "not equal".
bool holds(Rel rel, Order o) {
  switch (rel) {
    case kLe: return o == kLess || o == kEqual;
    case kLt: return o == kLess;
    case kGe: return o == kGreater || o == kEqual;
    case kGt: return o == kGreater;
    case kNe: return o != kEqual;
    default: return o == kEqual;
  }
}

template <class T>
Order order_of(T a, T b) {
  return a < b ? kLess : b < a ? kGreater : a == b ? kEqual : kUnordered;
}

template <Rel kRel>
unsigned compare_elem(OpContext& ctx) {
  View a, b;
  unsigned c = input(ctx, 0, &a);
  if (c == kOk) c = input(ctx, 1, &b);
  if (c != kOk) return c;
  Vlong n;
  c = pair_length(ctx, a.n, b.n, &n);
  if (c != kOk || n == 0) return c;
  Vpar* r;
  if ((c = out_numeric(ctx, 0, V_TYPE_LONG, n, &r)) != kOk) return c;
  const Vlong sa = a.n == 1 ? 0 : 1, sb = b.n == 1 ? 0 : 1;
  if (a.type == V_TYPE_DOUBLE && b.type == V_TYPE_DOUBLE) {
    const double* x = a.reals();
    const double* y = b.reals();
    for (Vlong k = 0; k < n; ++k) r[k].l = holds(kRel, order_of(x[k * sa], y[k * sb])) ? 1 : 0;
  } else if (a.type == V_TYPE_LONG && b.type == V_TYPE_LONG) {
    const Vlong* x = a.longs();
    const Vlong* y = b.longs();
    for (Vlong k = 0; k < n; ++k) r[k].l = holds(kRel, order_of(x[k * sa], y[k * sb])) ? 1 : 0;
  } else {
    for (Vlong k = 0; k < n; ++k) r[k].l = holds(kRel, compare(a.cell(k * sa), b.cell(k * sb))) ? 1 : 0;
  }
  return kOk;
}

// Whole tuples in lexicographic order: the first pair of values that differ decides, and a tuple
// that is a proper prefix of the other is the smaller one.
template <Rel kRel>
unsigned compare_whole(OpContext& ctx) {
  View a, b;
  unsigned c = input(ctx, 0, &a);
  if (c == kOk) c = input(ctx, 1, &b);
  if (c != kOk) return c;
  Order o = kEqual;
  const Vlong n = a.n < b.n ? a.n : b.n;
  for (Vlong k = 0; k < n && o == kEqual; ++k) o = compare(a.cell(k), b.cell(k));
  if (o == kEqual && a.n != b.n) o = a.n < b.n ? kLess : kGreater;
  return out_long(ctx, 0, holds(kRel, o) ? 1 : 0);
}

// ---- types ----

template <int kType>  // 1, 2 or 4: one 0/1 per value; 0: the type code of each value
unsigned type_elem(OpContext& ctx) {
  View a;
  unsigned c = input(ctx, 0, &a);
  if (c != kOk) return c;
  Vpar* r;
  if ((c = out_numeric(ctx, 0, V_TYPE_LONG, a.n, &r)) != kOk) return c;
  for (Vlong k = 0; k < a.n; ++k) {
    const int t = a.type_at(k);
    r[k].l = kType == 0 ? t : t == kType ? 1 : 0;
  }
  return kOk;
}

// kType 1, 2, 4: whether every value has that type (an empty tuple has none); 8: whether the values
// have more than one type; 0: the common type code (0 empty, 8 mixed).
template <int kType>
unsigned type_whole(OpContext& ctx) {
  View a;
  unsigned c = input(ctx, 0, &a);
  if (c != kOk) return c;
  const int t = a.content_type();
  return out_long(ctx, 0, kType == 0 ? t : t == kType ? 1 : 0);
}

unsigned op_tuple_length(OpContext& ctx) {
  View a;
  unsigned c = input(ctx, 0, &a);
  if (c != kOk) return c;
  return out_long(ctx, 0, a.n);
}

}  // namespace

void register_tuple_compare_ops() {
  register_op(vop::kTupleIsStringElem, type_elem<V_TYPE_STRING>);
  register_op(vop::kTupleIsRealElem, type_elem<V_TYPE_DOUBLE>);
  register_op(vop::kTupleIsIntElem, type_elem<V_TYPE_LONG>);
  register_op(vop::kTupleTypeElem, type_elem<0>);
  register_op(vop::kTupleIsMixed, type_whole<V_TYPE_MIXED>);
  register_op(vop::kTupleIsString, type_whole<V_TYPE_STRING>);
  register_op(vop::kTupleIsReal, type_whole<V_TYPE_DOUBLE>);
  register_op(vop::kTupleIsInt, type_whole<V_TYPE_LONG>);
  register_op(vop::kTupleType, type_whole<0>);
  register_op(vop::kTupleLength, op_tuple_length);
  register_op(vop::kTupleLessEqualElem, compare_elem<kLe>);
  register_op(vop::kTupleLessElem, compare_elem<kLt>);
  register_op(vop::kTupleGreaterEqualElem, compare_elem<kGe>);
  register_op(vop::kTupleGreaterElem, compare_elem<kGt>);
  register_op(vop::kTupleNotEqualElem, compare_elem<kNe>);
  register_op(vop::kTupleEqualElem, compare_elem<kEq>);
  register_op(vop::kTupleLessEqual, compare_whole<kLe>);
  register_op(vop::kTupleLess, compare_whole<kLt>);
  register_op(vop::kTupleGreaterEqual, compare_whole<kGe>);
  register_op(vop::kTupleGreater, compare_whole<kGt>);
  register_op(vop::kTupleNotEqual, compare_whole<kNe>);
  register_op(vop::kTupleEqual, compare_whole<kEq>);
}

}  // namespace tup
}  // namespace vcore
