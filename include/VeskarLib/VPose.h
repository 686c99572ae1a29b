// VPose.h: the data class of a 3D pose (7 values), and its array class VPoseArray.
// The value is one VTuple, copied under the tuple's rules; the core judges it when an operator takes
// it. The frame and the operator members are generated from the registry (classes.tsv, members/).
// There is no * of two VPose objects: a * b converts both to tuples and multiplies them value by
// value; the product of the transformations is PoseCompose.
#ifndef VESKARLIB_VPOSE_H
#define VESKARLIB_VPOSE_H

#include "VeskarLib/VDataBase.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VPose : public VDataBase {
 public:
#include "VeskarLib/VPose.frame.inc"
#include "VeskarLib/VPose.members.inc"

  // The pose as a 3D matrix: the call of PoseToHomMat3d() (the result runs its identity call).
  operator VHomMat3D() const;
};

#include "VeskarLib/VPose.after.inc"

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VPose.uses.inc"

#endif  // VESKARLIB_VPOSE_H
