// VHomMat2D.h: the data class of a 2D homogeneous transformation matrix, and its array class VHomMat2DArray.
// A matrix holds 6 values, the first two rows of the 3 x 3 matrix row by row (what the core answers
// for an affine matrix, the identity of a default-built matrix included), or all 9 values when its
// third row is not 0 0 1; operators take either. VHomMat2DArray rebuilds from one tuple in elements
// of 9 values by the count alone: 18 values give two elements of 9, 12 values (two matrices of 6)
// throw VException, so an array of 6-value matrices travels element by element (copies, XArray(X*, n)).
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

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VHomMat2D.uses.inc"

#endif  // VESKARLIB_VHOMMAT2D_H
