// VMatrix.h: the matrix tool (semantic type "matrix"), a handle class over a core matrix of reals.
// Copies share the core matrix; Clone, CopyMatrix and every member that answers a VMatrix give a
// new one, and the members named ...Mod change the shared matrix in place. The operator members
// (and the creating constructors from a file name and from a size and values) are generated from
// registry/members/VMatrix.tsv; this header adds the type check, Clone and the convenience members.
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
  VMatrix() = default;
  VMatrix(const VMatrix& other) = default;
  // A new reference to the handle, after the semantic-type check.
  explicit VMatrix(const VHandle& handle);
  // The matrix named by an integer form (see VHandle::SetHandle), after the semantic-type check.
  explicit VMatrix(Vlong handle);
  VMatrix& operator=(const VMatrix& other) = default;
  ~VMatrix() override = default;

  // A separate core matrix with the same values (serialize_matrix, then deserialize_matrix).
  VMatrix Clone() const;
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

 protected:
  using VHandle::AssertType;
  // Accepts the null handle and handles of semantic type "matrix".
  void AssertType(_Vhandle* h) const override;
};

class VLIB_API VMatrixArray : public VHandleArrayT<VMatrix> {
 public:
  using VHandleArrayT<VMatrix>::VHandleArrayT;
  VMatrixArray() = default;
  VMatrixArray(const VMatrixArray& other) = default;
  VMatrixArray& operator=(const VMatrixArray& other) = default;
  ~VMatrixArray() override;
};

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VMatrix.uses.inc"

#endif  // VESKARLIB_VMATRIX_H
