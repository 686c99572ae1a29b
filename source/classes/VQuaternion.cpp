// VQuaternion.cpp: the conversions of a quaternion to a pose and to a 3D matrix, each the call of
// the generated member that runs the same operator.
#include "VeskarLib/VQuaternion.h"

#include "VeskarLib/VHomMat3D.h"
#include "VeskarLib/VPose.h"

namespace VeskarLib {

VQuaternion::operator VPose() const { return QuatToPose(); }

VQuaternion::operator VHomMat3D() const { return QuatToHomMat3d(); }

}  // namespace VeskarLib
