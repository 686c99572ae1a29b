// VQuaternion.h: the data class of a quaternion (4 values), and its array class VQuaternionArray.
// The value is one VTuple, copied under the tuple's rules; the core judges it when an operator takes
// it. The frame and the operator members are generated from the registry (classes.tsv, members/);
// the conjugate and the conversions to a pose and a 3D matrix are written here.
#ifndef VESKARLIB_VQUATERNION_H
#define VESKARLIB_VQUATERNION_H

#include "VeskarLib/VDataBase.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VQuaternion : public VDataBase {
 public:
#include "VeskarLib/VQuaternion.frame.inc"
#include "VeskarLib/VQuaternion.members.inc"

  // The conjugate: the call of QuatConjugate().
  VQuaternion operator~() const { return QuatConjugate(); }
  // The rotation as a pose: the call of QuatToPose().
  operator VPose() const;
  // The rotation as a 3D matrix: the call of QuatToHomMat3d() (the result runs its identity call).
  operator VHomMat3D() const;
};

#include "VeskarLib/VQuaternion.after.inc"

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VQuaternion.uses.inc"

#endif  // VESKARLIB_VQUATERNION_H
