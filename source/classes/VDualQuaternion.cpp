// VDualQuaternion.cpp: the dual quaternion's constructors from values and from two quaternions, its
// conjugate and its conversions, each the call of the generated member that runs the same operator.
#include "VeskarLib/VDualQuaternion.h"

#include "VeskarLib/VHomMat3D.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VQuaternion.h"

namespace VeskarLib {

VDualQuaternion::VDualQuaternion(double realW, double realX, double realY, double realZ, double dualW,
                                 double dualX, double dualY, double dualZ) {
  const double values[8] = {realW, realX, realY, realZ, dualW, dualX, dualY, dualZ};
  SetFromTuple(VTuple(values, 8));
}

VDualQuaternion::VDualQuaternion(VQuaternion first, VQuaternion second) {
  SetFromTuple(first.ConvertToTuple().TupleConcat(second.ConvertToTuple()));
}

VDualQuaternion VDualQuaternion::operator~() const { return DualQuatConjugate(); }

VDualQuaternion::operator VPose() const { return DualQuatToPose(); }

VDualQuaternion::operator VHomMat3D() const { return DualQuatToHomMat3d(); }

}  // namespace VeskarLib
