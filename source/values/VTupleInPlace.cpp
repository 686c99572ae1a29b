// VTupleInPlace.cpp: the in-place arithmetic of VTuple (++, +=, -=, *=), unary minus, logical not and
// the loop test Continue. One integer held directly is computed here without a core call; everything
// else goes to the core's tuple operators, whose result replaces the tuple's data.
#include <cstdint>

#include "internal/CallLayer.h"

#include "VeskarLib/VException.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

namespace VeskarLib {

namespace {

// One integer lying inline in the record.
bool SingleInlineInteger(const VCTUPLE* t) { return OneInPlace(*t, V_TYPE_LONG); }

// The one value of a one-value record, wherever the record keeps it.
const Vpar& OnlyValue(const VCTUPLE* t) { return *static_cast<const Vpar*>(t->elem); }

// Two's-complement arithmetic that wraps on overflow, computed unsigned so that no signed overflow
// happens; the core's tuple_add, tuple_sub and tuple_mult wrap the same way.
Vlong Wrap(Vlong a, Vlong b, int op) {
  uint64_t x = static_cast<uint64_t>(a);
  uint64_t y = static_cast<uint64_t>(b);
  uint64_t r = op == 0 ? x + y : op == 1 ? x - y : x * y;
  return static_cast<Vlong>(r);
}

// A tuple's first value tested against 0, read as an integer through element 0.
bool FirstNotZero(const VTuple& t) { return t[Vlong(0)].L() != 0; }

}  // namespace

VTuple& VTuple::ArithAssign(const VTuple& operand, int op) {
  VCTUPLE* mine = Data()->GetCoreTuple();
  const VCTUPLE* theirs = operand.Data()->GetCoreTuple();
  if (IsDirect() && SingleInlineInteger(mine) && SingleInlineInteger(theirs)) {
    mine->val.l = Wrap(mine->val.l, theirs->val.l, op);
    return *this;
  }
  // The core reads both inputs before the result replaces this tuple's data.
  if (op == 0)
    VeskarLib::TupleAdd(*this, operand, this);
  else if (op == 1)
    VeskarLib::TupleSub(*this, operand, this);
  else
    VeskarLib::TupleMult(*this, operand, this);
  return *this;
}

#define VESKAR_TUPLE_ARITH(Op, Code)                                                               \
  VTuple& VTuple::Op(const VTuple& value) { return ArithAssign(value, Code); }                   \
  VTuple& VTuple::Op(int value) { return ArithAssign(VTuple(value), Code); }                     \
  VTuple& VTuple::Op(Vlong value) { return ArithAssign(VTuple(value), Code); }                   \
  VTuple& VTuple::Op(float value) { return ArithAssign(VTuple(value), Code); }                   \
  VTuple& VTuple::Op(double value) { return ArithAssign(VTuple(value), Code); }                  \
  VTuple& VTuple::Op(const VString& value) { return ArithAssign(VTuple(value), Code); }          \
  VTuple& VTuple::Op(const char* value) { return ArithAssign(VTuple(value), Code); }             \
  VTuple& VTuple::Op(const wchar_t* value) { return ArithAssign(VTuple(value), Code); }          \
  VTuple& VTuple::Op(const VTupleElement& value) { return ArithAssign(VTuple(value), Code); }

VESKAR_TUPLE_ARITH(operator+=, 0)
VESKAR_TUPLE_ARITH(operator-=, 1)
VESKAR_TUPLE_ARITH(operator*=, 2)
#undef VESKAR_TUPLE_ARITH

VTuple& VTuple::operator++() {
  if (Data()->GetType() == V_TYPE_LONG) {
    AssertOwnership();  // tuples sharing this data keep their values
    Vlong* values = Data()->LArr();
    for (Vlong i = 0; i < Length(); ++i) values[i] = Wrap(values[i], 1, 0);
    return *this;
  }
  VTuple one(Vlong(1));
  return ArithAssign(one, 0);
}

VTuple VTuple::operator-() const { return TupleNeg(); }

bool VTuple::operator!() const {
  VTuple r = TupleNot();
  // r != 0: one inline integer is compared here, anything else by the core's tuple_not_equal.
  const VCTUPLE* rec = r.Data()->GetCoreTuple();
  if (SingleInlineInteger(rec)) return rec->val.l != 0;
  return FirstNotZero(r.TupleNotEqual(VTuple(Vlong(0))));
}

bool VTuple::Continue(const VTuple& end, const VTuple& step) {
  const VCTUPLE* v = Data()->GetCoreTuple();
  const VCTUPLE* e = end.Data()->GetCoreTuple();
  const VCTUPLE* s = step.Data()->GetCoreTuple();
  // A step of 0 (and a NaN step) counts as ascending on every path: the loop runs while value <= end.
  if (v->length == 1 && e->length == 1 && s->length == 1) {
    const int types = v->type | e->type | s->type;
    if (types == V_TYPE_LONG) {
      const Vlong value = OnlyValue(v).l, last = OnlyValue(e).l;
      return OnlyValue(s).l < 0 ? value >= last : value <= last;
    }
    if (types == V_TYPE_DOUBLE) {
      const double value = OnlyValue(v).d, last = OnlyValue(e).d;
      return OnlyValue(s).d < 0.0 ? value >= last : value <= last;  // false for a NaN value or end
    }
  }
  const double direction = step[Vlong(0)].D();
  const VTuple lhs((*this)[Vlong(0)]);
  const VTuple rhs(end[Vlong(0)]);
  // The free ordering operators on two tuples: single integers or single reals of one type are
  // compared here, anything else by the core.
  const VCTUPLE* l = lhs.Data()->GetCoreTuple();
  const VCTUPLE* r = rhs.Data()->GetCoreTuple();
  const bool in_place = (lhs.Type() & rhs.Type()) != 0 && !l->array && !r->array && l->length == 1 &&
                        r->length == 1 && (l->type == V_TYPE_LONG || l->type == V_TYPE_DOUBLE);
  if (direction < 0.0) {
    if (in_place) return l->type == V_TYPE_LONG ? l->val.l >= r->val.l : l->val.d >= r->val.d;
    return FirstNotZero(lhs.TupleGreaterEqual(rhs));
  }
  if (in_place) return l->type == V_TYPE_LONG ? l->val.l <= r->val.l : l->val.d <= r->val.d;
  return FirstNotZero(lhs.TupleLessEqual(rhs));
}

}  // namespace VeskarLib
