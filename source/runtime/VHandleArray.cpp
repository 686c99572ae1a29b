// VHandleArray.cpp: the non-template parts of the tool arrays: the tuple form of a store's elements
// and the assignment of one tuple element to an element.
#include "TupleRecord.h"
#include "VeskarLib/VHandleArray.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

VTuple VHandleBaseArray::HandlesToTuple(const std::vector<_Vhandle*>& handles) {
  TupleRecord rec;
  for (_Vhandle* h : handles) rec.AppendHandle(h);
  return rec.ToTuple();
}

void VHandleBaseArray::AssignElement(VHandleBase& to, const VTuple& tuple, Vlong i) {
  Vcpar cell = CellOf(tuple, i);
  if (cell.type == V_TYPE_LONG)
    to.SetHandle(cell.par.l);  // resolved through the core's table, never used as a pointer
  else if (cell.type == V_TYPE_HANDLE)
    to.SetHandleInternal(cell.par.h, true);  // the tuple keeps its own reference
  else
    VTupleAccessException::Throw("Illegal operation on tuple");
}

VHandleArray::~VHandleArray() = default;

}  // namespace VeskarLib
