// VHomMat2D.h: the data class of a 2D homogeneous transformation matrix (9 values); a default-built matrix holds
// the identity that the core answers, and its array class VHomMat2DArray.
// The value is one VTuple, copied under the tuple's rules; the core judges it when an operator takes
// it. The frame and the operator members are generated from the registry (classes.tsv, members/).
// There is no * of two VHomMat2D objects: a * b converts both to tuples and multiplies them value by
// value; the product of the transformations is HomMat2dCompose.
#ifndef VESKARLIB_VHOMMAT2D_H
#define VESKARLIB_VHOMMAT2D_H

#include "VeskarLib/VDataBase.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VHomMat2D : public VDataBase {
 public:
#include "VeskarLib/VHomMat2D.frame.inc"
#include "VeskarLib/VHomMat2D.members.inc"
};

#include "VeskarLib/VHomMat2D.after.inc"

}  // namespace VeskarLib

#endif  // VESKARLIB_VHOMMAT2D_H
