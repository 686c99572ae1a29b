// VMatrix.cpp: the matrix tool's type check and its hand-written members (Clone, the size, one
// value, the negation); the operator members are generated.
#include "operator_ids.h"
#include "semantic_types.h"
#include "VeskarLib/VMatrix.h"

#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

namespace {

// Both outputs of get_size_matrix (rows, columns), loaded in order.
void SizeOf(const VMatrix& m, Vlong* rows, Vlong* columns) {
  VRun(vop::kGetSizeMatrix, [&](void* p) {
    VeskarAPI::Store(p, 0, static_cast<const VHandle&>(m));
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::InitOutp(p, 1);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, rows);
    VeskarAPI::Load(p, 1, columns);
  });
}
}  // namespace

VMatrix::VMatrix(const VHandle& handle) : VHandle(handle) {
  try {
    AssertType();
  } catch (...) {
    Clear();
    throw;
  }
}

VMatrix::VMatrix(Vlong handle) : VHandle(handle) {
  try {
    AssertType();
  } catch (...) {
    Clear();
    throw;
  }
}

VMatrix VMatrix::Clone() const {
  VSerializedItem item = SerializeMatrix();
  VMatrix result;
  result.DeserializeMatrix(item);
  return result;
}

Vlong VMatrix::NumRows() const {
  Vlong rows = 0, columns = 0;
  SizeOf(*this, &rows, &columns);
  return rows;
}

Vlong VMatrix::NumColumns() const {
  Vlong rows = 0, columns = 0;
  SizeOf(*this, &rows, &columns);
  return columns;
}

double VMatrix::operator()(Vlong row, Vlong column) const {
  return VRunAnswer<double>(
      vop::kGetValueMatrix,
      [&](void* p) {
        VeskarAPI::Store(p, 0, static_cast<const VHandle&>(*this));
        VeskarAPI::Store(p, 1, row);
        VeskarAPI::Store(p, 2, column);
        VeskarAPI::InitOutp(p, 0);
      },
      [&](void* p, double* answer) { VeskarAPI::Load(p, 0, answer); });
}

VMatrix VMatrix::operator-() const {
  return VRunAnswer<VMatrix>(
      vop::kScaleMatrix,
      [&](void* p) {
        VeskarAPI::Store(p, 0, static_cast<const VHandle&>(*this));
        VeskarAPI::Store(p, 1, -1.0);
        VeskarAPI::InitOutp(p, 0);
      },
      [&](void* p, VMatrix* answer) { VeskarAPI::Load(p, 0, static_cast<VHandle*>(answer)); });
}

void VMatrix::AssertType(_Vhandle* h) const { VeskarAPI::AssertHandleType(h, vsem::kMatrix); }

VMatrixArray::~VMatrixArray() = default;

}  // namespace VeskarLib
