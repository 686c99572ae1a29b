// VOperators.h: every core operator as a global function of namespace VeskarLib, in two families:
// the CamelCase function throws on failure, the lower-case function answers the error code (2 on
// success). Iconic parameters are plain VObject, control parameters plain VTuple, in the order
// iconic inputs, iconic outputs, control inputs, control outputs.
//
//   VTuple sum;
//   TupleAdd(VTuple(1), VTuple(2), &sum);                  // throws VOperatorException on failure
//   unsigned int code = tuple_add(VTuple(1), VTuple(2), &sum);  // 2 on success
#ifndef VESKARLIB_VOPERATORS_H
#define VESKARLIB_VOPERATORS_H

#include "VeskarLib/VDefs.h"

namespace VeskarLib {
#include "VeskarLib/VOperators.decl.inc"
}  // namespace VeskarLib

#endif  // VESKARLIB_VOPERATORS_H
