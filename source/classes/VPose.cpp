// VPose.cpp: the conversion of a pose to a 3D matrix, the call of the generated member that runs
// the same operator.
#include "VeskarLib/VPose.h"

#include "VeskarLib/VHomMat3D.h"

namespace VeskarLib {

VPose::operator VHomMat3D() const { return PoseToHomMat3d(); }

}  // namespace VeskarLib
