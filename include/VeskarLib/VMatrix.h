// VMatrix.h: the matrix tool (semantic type "matrix"), a handle class over a core matrix of reals.
// This frame holds the handle members every tool class shares, the matrix's own type check and its
// values as a tuple; the operator members are generated from registry/members/VMatrix.tsv.
#ifndef VESKARLIB_VMATRIX_H
#define VESKARLIB_VMATRIX_H

#include "VeskarLib/VHandle.h"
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
  // create_matrix: rows x columns values, one number for all or one per element row by row.
  VMatrix(Vlong rows, Vlong columns, const VTuple& value);
  VMatrix& operator=(const VMatrix& other) = default;
  ~VMatrix() override = default;

  void CreateMatrix(Vlong rows, Vlong columns, const VTuple& value);
  // get_full_matrix: every value as the core gives it (row by row).
  VTuple GetFullMatrix() const;
  operator VTuple() const { return GetFullMatrix(); }

#include "VeskarLib/VMatrix.members.inc"

 protected:
  using VHandle::AssertType;
  // Accepts the null handle and handles of semantic type "matrix".
  void AssertType(_Vhandle* h) const override;
};

}  // namespace VeskarLib

#endif  // VESKARLIB_VMATRIX_H
