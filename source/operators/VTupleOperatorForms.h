// VTupleOperatorForms.h: the operand forms of the free tuple operators, used by the generated units
// (tools/gen_tuple_operators.py): the conversion of the operands into temporaries around one run of
// the two-tuple operation. The single-value test and the core path are in VTupleOperators.h.
#ifndef VESKARLIB_VTUPLEOPERATORFORMS_H
#define VESKARLIB_VTUPLEOPERATORFORMS_H

#include "VeskarLib/VHandle.h"
#include "VeskarLib/VString.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VTupleElement.h"
#include "VeskarLib/VTupleOperators.h"

namespace VeskarLib {
namespace TupleOpsDetail {

// The forms other than (VTuple, VTuple). Each temporary is what the VTuple constructor for the
// operand's type builds (a copy of a tuple, the selected values of an element, one number, text or
// handle). The left temporary is complete before the right operand is touched; the right temporary
// is destroyed first (reverse order of construction), also when the operation or the right
// conversion throws.
template <class Policy, class L, class R>
inline bool CompareForm(const L& l, const R& r) {
  const VTuple left(l);
  const VTuple right(r);
  return Compare<Policy>(left, right);
}

// The result of the member is built directly in the operator's return value (guaranteed elision).
template <CoreMember Member, class L, class R>
inline VTuple ArithForm(const L& l, const R& r) {
  const VTuple left(l);
  const VTuple right(r);
  return (left.*Member)(right);
}

}  // namespace TupleOpsDetail

}  // namespace VeskarLib

#endif  // VESKARLIB_VTUPLEOPERATORFORMS_H
