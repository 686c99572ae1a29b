// VDualQuaternion.h: the data class of a dual quaternion (8 values), and its array class VDualQuaternionArray.
// The value is one VTuple, copied under the tuple's rules; the core judges it when an operator takes
// it. The frame and the operator members are generated from the registry (classes.tsv, members/);
// the constructors from values and quaternions, the conjugate and the conversions are written here.
#ifndef VESKARLIB_VDUALQUATERNION_H
#define VESKARLIB_VDUALQUATERNION_H

#include "VeskarLib/VDataBase.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VDualQuaternion : public VDataBase {
 public:
#include "VeskarLib/VDualQuaternion.frame.inc"
#include "VeskarLib/VDualQuaternion.members.inc"

  // The real part (w, x, y, z) followed by the dual part (w, x, y, z), in this order; no core call.
  VDualQuaternion(double realW, double realX, double realY, double realZ, double dualW, double dualX, double dualY,
                  double dualZ);
  // The values of the first quaternion followed by those of the second (one tuple_concat call).
  VDualQuaternion(VQuaternion first, VQuaternion second);
  // The conjugate: the call of DualQuatConjugate().
  VDualQuaternion operator~() const;
  // The call of DualQuatToPose().
  operator VPose() const;
  // The call of DualQuatToHomMat3d() (the result runs its identity call).
  operator VHomMat3D() const;
};

#include "VeskarLib/VDualQuaternion.after.inc"

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VDualQuaternion.uses.inc"

#endif  // VESKARLIB_VDUALQUATERNION_H
