// VTupleOperators.h: the free operators on control values. Tuples, tuple elements and single values
// (int, Vlong, float, double, VString, const char*, const wchar_t*, VHandle) combine with
// == != < > <= >= (answering bool) and + - * / % | & ^ << >> (answering a new VTuple) in 36 operand
// forms each, at least one operand being a VTuple or a VTupleElement; && and || take two tuples.
//
//   VTuple t(Vlong(3));
//   bool less = t < 4;          // two single integers: answered in place, no core call
//   VTuple d = 10 - t;          // the core's tuple_sub with 10 as input 0 and t as input 1
//   bool any = t && VTuple(0);  // two single integers: in place; both operands are always evaluated
//
// Every operand that is not a VTuple becomes a temporary tuple exactly as the matching VTuple
// constructor builds it (an int is sign-extended, a float widened exactly to double, a text copied,
// a handle's raw value taken); the left operand is converted completely before the right one, and the
// right temporary is destroyed before the left one. A VTuple operand is copied into its temporary
// (shared data gains a reference, directly held data is cloned), except in the form with two VTuple
// operands, which uses the operands themselves. The left operand is always input 0 of the core
// operator and the right one input 1; no operator swaps its operands.
//
// The comparisons and && / || answer two single integers held inline (and the comparisons two single
// reals: IEEE 754, so a NaN is unequal to everything and +0.0 equals -0.0) without calling the core;
// every other case runs the core's tuple operator and answers whether element 0 of its result is not 0.
// The arithmetic operators always run the core's operator, whose rules decide types, lengths and errors.
//
// The two-tuple forms of the comparisons and of && / || are defined inline below, so that their
// in-place answer costs no call; like every other form they are also exported by the library.
//
// Failures: an allocation failure while converting throws VException ("new", "Out of memory", 2); a
// failing core operator throws VOperatorException; an empty comparison result throws
// VTupleAccessException "Index out of range", one whose element 0 is no integer "Illegal operation on
// tuple". The operands are never changed; every temporary is released on the way out.
#ifndef VESKARLIB_VTUPLEOPERATORS_H
#define VESKARLIB_VTUPLEOPERATORS_H

#include <cstring>

#include "VeskarLib/VDefs.h"
#include "VeskarLib/VTuple.h"

namespace VeskarLib {

// The machinery of the inline two-tuple comparisons below; not an interface of its own.
namespace TupleOpsDetail {

// A VTuple member that runs one core tuple operator on *this (input 0) and its argument (input 1).
using CoreMember = VTuple (VTuple::*)(const VTuple&) const;

// The core path of the comparisons and of && / ||: runs member on l and r and answers whether element
// 0 of the result, read as an integer, is not 0. The element is destroyed before the result; every
// exception (the member's, or "Index out of range" / "Illegal operation on tuple" from the element)
// passes unchanged.
VLIB_API bool CoreAnswer(CoreMember member, const VTuple& l, const VTuple& r);

// The single-value test: when both tuples hold exactly one value inline and that value is an integer
// in both or a real in both, sets a and b to their records and answers V_TYPE_LONG or V_TYPE_DOUBLE;
// else 0. It reads four fields of each record and calls nothing virtual.
//
// The type codes come from the records' type fields, not from the data objects' virtual type query:
// a data object's class is chosen from its record's type and the record is filled only through the
// core's setters of that type, so the two codes agree whenever a record holds a value; the field
// costs no indirect call (two virtual calls would cost more than the whole comparison). Where they
// could disagree the record is what the value's bits are, so the record decides.
inline int SingleInlineNumber(const VTuple& l, const VTuple& r, const VCTUPLE*& a, const VCTUPLE*& b) {
  a = &l.GetVctupleRef();
  b = &r.GetVctupleRef();
  // Every non-empty type code is one bit: a common bit means one type, and not the empty one.
  if ((a->type & b->type) == 0) return 0;
  // Each field and each length is tested by itself: a sum of the two array fields can wrap around to
  // 0, and a signed product of two lengths can overflow (undefined) or wrap around to 1, for records
  // that do not hold one inline value each.
  if (a->array != nullptr || b->array != nullptr) return 0;
  if (a->length != 1 || b->length != 1) return 0;
  // Codes are single bits, so the common bit above already means equal types for valid codes; the
  // test keeps a record with a malformed code from being read as another type's bits.
  if (a->type != b->type) return 0;
  return (a->type == V_TYPE_LONG || a->type == V_TYPE_DOUBLE) ? a->type : 0;
}

// The inline value of a record as a Vlong or a double, copied bit for bit.
inline Vlong InlineLong(const VCTUPLE& t) {
  Vlong v;
  std::memcpy(&v, &t.val, sizeof v);
  return v;
}
inline double InlineDouble(const VCTUPLE& t) {
  double v;
  std::memcpy(&v, &t.val, sizeof v);
  return v;
}

// A comparison on two tuples: in place for two single inline integers or reals, else the core path.
template <class Policy>
inline bool Compare(const VTuple& l, const VTuple& r) {
  const VCTUPLE* a = nullptr;
  const VCTUPLE* b = nullptr;
  switch (SingleInlineNumber(l, r, a, b)) {
    case V_TYPE_LONG: return Policy::Ints(InlineLong(*a), InlineLong(*b));
    case V_TYPE_DOUBLE: return Policy::Reals(InlineDouble(*a), InlineDouble(*b));
    default: return CoreAnswer(Policy::kMember, l, r);
  }
}

// && or || on two tuples: in place for two single inline integers only, else the core path.
template <class Policy>
inline bool Combine(const VTuple& l, const VTuple& r) {
  const VCTUPLE* a = nullptr;
  const VCTUPLE* b = nullptr;
  if (SingleInlineNumber(l, r, a, b) == V_TYPE_LONG) return Policy::Ints(InlineLong(*a), InlineLong(*b));
  return CoreAnswer(Policy::kMember, l, r);
}

}  // namespace TupleOpsDetail

#include "VeskarLib/VTupleOperators.decl.inc"

}  // namespace VeskarLib

#endif  // VESKARLIB_VTUPLEOPERATORS_H
