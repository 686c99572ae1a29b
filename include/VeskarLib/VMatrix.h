// VMatrix.h: the matrix tool (semantic type "matrix"), a handle class over a core matrix of reals.
// Copies share the core matrix; Clone, CopyMatrix and every member that answers a VMatrix give a
// new one, and the members named ...Mod change the shared matrix in place. The operator members
// (and the creating constructors from a file name and from a size and values) are generated from
// registry/members/VMatrix.tsv, and so are the frame (constructors, type check, Clone) and the array
// class; this header adds the convenience members.
// VMatrixArray holds several matrices (copies share one element store); the static
// ClearMatrix(const VMatrixArray&) clears them in one call.
//
//   VMatrix m(2, 2, VTuple(1.0));      // create_matrix
//   Vlong rows = m.NumRows();          // get_size_matrix
//   double v = m(0, 1);                // get_value_matrix
//   VMatrix n = -m;                    // scale_matrix with -1.0
#ifndef VESKARLIB_VMATRIX_H
#define VESKARLIB_VMATRIX_H

#include "VeskarLib/VHandle.h"
#include "VeskarLib/VHandleBaseArray.h"
#include "VeskarLib/VTuple.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VMatrix : public VHandle {
 public:
#include "VeskarLib/VMatrix.frame.inc"

  // The number of rows and of columns: one get_size_matrix call each.
  Vlong NumRows() const;
  Vlong NumColumns() const;
  // The value at a row and a column (get_value_matrix); written with SetValueMatrix.
  double operator()(Vlong row, Vlong column) const;
  // The negated matrix as a new core matrix (scale_matrix with -1.0).
  VMatrix operator-() const;
  // Every value, row by row (get_full_matrix).
  operator VTuple() const { return GetFullMatrix(); }

#include "VeskarLib/VMatrix.members.inc"
};

#include "VeskarLib/VMatrix.after.inc"

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VMatrix.uses.inc"

#endif  // VESKARLIB_VMATRIX_H
