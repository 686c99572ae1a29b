// VDualQuaternion.cpp: the dual quaternion's constructors from values and from two quaternions, its
// conjugate and its conversions, each the call of the generated member that runs the same operator.
#include "VeskarLib/VDualQuaternion.h"

#include "VeskarLib/VHomMat3D.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VQuaternion.h"

namespace VeskarLib {

VDualQuaternion::VDualQuaternion(double v0, double v1, double v2, double v3, double v4, double v5, double v6,
                                 double v7) {
  const double values[8] = {v0, v1, v2, v3, v4, v5, v6, v7};
  SetFromTuple(VTuple(values, 8));
}

VDualQuaternion::VDualQuaternion(VQuaternion first, VQuaternion second) {
  SetFromTuple(first.ConvertToTuple().TupleConcat(second.ConvertToTuple()));
}

VDualQuaternion VDualQuaternion::operator~() const { return DualQuatConjugate(); }

VDualQuaternion::operator VPose() const { return DualQuatToPose(); }

VDualQuaternion::operator VHomMat3D() const { return DualQuatToHomMat3d(); }

}  // namespace VeskarLib
