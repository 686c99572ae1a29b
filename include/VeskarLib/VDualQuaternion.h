// VDualQuaternion.h: the data class of a dual quaternion (8 values), and its array class VDualQuaternionArray.
// The value is one VTuple, copied under the tuple's rules; the core judges it when an operator takes
// it. The frame and the operator members are generated from the registry (classes.tsv, members/).
#ifndef VESKARLIB_VDUALQUATERNION_H
#define VESKARLIB_VDUALQUATERNION_H

#include "VeskarLib/VDataBase.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VDualQuaternion : public VDataBase {
 public:
#include "VeskarLib/VDualQuaternion.frame.inc"
#include "VeskarLib/VDualQuaternion.members.inc"
};

#include "VeskarLib/VDualQuaternion.after.inc"

}  // namespace VeskarLib

#endif  // VESKARLIB_VDUALQUATERNION_H
