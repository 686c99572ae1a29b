// VHomMat3D.h: the data class of a 3D homogeneous transformation matrix (12 values); a default-built matrix holds
// the identity that the core answers, and its array class VHomMat3DArray.
// The value is one VTuple, copied under the tuple's rules; the core judges it when an operator takes
// it. The frame and the operator members are generated from the registry (classes.tsv, members/).
// There is no * of two VHomMat3D objects: a * b converts both to tuples and multiplies them value by
// value; the product of the transformations is HomMat3dCompose.
#ifndef VESKARLIB_VHOMMAT3D_H
#define VESKARLIB_VHOMMAT3D_H

#include "VeskarLib/VDataBase.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VHomMat3D : public VDataBase {
 public:
#include "VeskarLib/VHomMat3D.frame.inc"
#include "VeskarLib/VHomMat3D.members.inc"
};

#include "VeskarLib/VHomMat3D.after.inc"

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VHomMat3D.uses.inc"

#endif  // VESKARLIB_VHOMMAT3D_H
