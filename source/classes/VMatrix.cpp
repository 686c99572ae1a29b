// VMatrix.cpp: the matrix tool's hand-written members (the size, one value, the negation); its
// frame (constructors, type check, Clone, array class) and operator members are generated.
#include "operator_ids.h"
#include "VeskarLib/VMatrix.h"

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

}  // namespace VeskarLib
