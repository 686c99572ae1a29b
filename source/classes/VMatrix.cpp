// VMatrix.cpp: the matrix tool's type check and the members that make a matrix and read its values.
#include "VeskarLib/VMatrix.h"

#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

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

VMatrix::VMatrix(Vlong rows, Vlong columns, const VTuple& value) { CreateMatrix(rows, columns, value); }

void VMatrix::CreateMatrix(Vlong rows, Vlong columns, const VTuple& value) {
  VRun(897, [&](void* p) {
    VeskarAPI::Store(p, 0, rows);
    VeskarAPI::Store(p, 1, columns);
    VeskarAPI::StoreEnc(p, 2, value);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, this);
  });
}

VTuple VMatrix::GetFullMatrix() const {
  return VRunAnswer<VTuple>(
      892,
      [&](void* p) {
        VeskarAPI::Store(p, 0, *this);
        VeskarAPI::InitOutp(p, 0);
      },
      [&](void* p, VTuple* answer) { VeskarAPI::Load(p, 0, answer); });
}

void VMatrix::AssertType(_Vhandle* h) const { VeskarAPI::AssertHandleType(h, "matrix"); }

}  // namespace VeskarLib
