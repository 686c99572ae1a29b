// VHandleArray.cpp: the non-template parts of the tool arrays: the tuple form of a store's elements
// and the assignment of one tuple element to an element, the give-back of the external ownership of
// the integers taken, the check of a pointer and a count, and the all-or-nothing load of an array
// class that gives only the five operations of the base.
#include <algorithm>

#include "internal/CallLayer.h"
#include "TupleRecord.h"
#include "VeskarLib/VHandleArray.h"
#include "VeskarLib/VeskarAPI.h"
#include "internal/OutOfMemory.h"

namespace VeskarLib {

VTuple VHandleBaseArray::HandlesToTuple(const std::vector<_Vhandle*>& handles) {
  TupleRecord rec;
  for (_Vhandle* h : handles) rec.AppendHandle(h);
  return rec.ToTuple();
}

_Vhandle* VHandleBaseArray::AssignElement(VHandleBase& to, const VTuple& tuple, Vlong i) {
  Vcpar cell = CellOf(tuple, i);
  if (cell.type == V_TYPE_LONG) {
    if (cell.par.l == 0) {
      to.Clear();
      return nullptr;
    }
    // Resolved through the core's table (a new reference), never used as a pointer; `to` adopts it
    // after its type check, or gives it back when the check fails.
    _Vhandle* h = VeskarAPI::VlongToHandle(cell.par.l);
    VHandleAccess::Set(to, h, false);
    return h;
  }
  if (cell.type == V_TYPE_HANDLE) {
    VHandleAccess::Set(to, cell.par.h, true);  // the tuple keeps its own reference
    return nullptr;
  }
  VTupleAccessException::Throw("Illegal operation on tuple");
  return nullptr;
}

_Vhandle* VHandleBaseArray::HandleOf(const VHandleBase& tool) { return VHandleAccess::Raw(tool); }

void VHandleBaseArray::GiveBackOwnership(std::vector<_Vhandle*> taken) noexcept {
  // The integer form named several times in one tuple stands for one share of external ownership.
  std::sort(taken.begin(), taken.end());
  taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
  // A handle of which the core holds no external ownership (the integer came from a plain
  // conversion) is left as it is.
  for (_Vhandle* h : taken) VLIReleaseExternalOwnership(h);
}

void VHandleBaseArray::CheckCount(const void* values, Vlong n) {
  if (n < 0) VException::Throw("VHandleArray", "Negative element count", 2);
  if (n > 0 && !values) VException::Throw("VHandleArray", "No values for a non-empty array", 2);
}

void VHandleBaseArray::ThrowOutOfMemory(const char* proc) { internal::OutOfMemory(proc); }

void VHandleBaseArray::LoadFromTuple(const VTuple& tuple) {
  const VTuple before = ConvertToTuple();  // holds its own reference to every element's handle
  try {
    SetFromTuple(tuple);
  } catch (...) {
    // The handles of the old elements passed their type check once; should setting them again fail
    // as well, the refusal of the new tuple is the one the caller hears.
    try {
      SetFromTuple(before);
    } catch (...) {
    }
    throw;
  }
}

VHandleArray::VHandleArray() = default;
VHandleArray::VHandleArray(VHandle* tools, Vlong n) : VHandleArrayT<VHandle>(tools, n) {}
VHandleArray::VHandleArray(const VHandleArray& other) = default;
VHandleArray& VHandleArray::operator=(const VHandleArray& other) = default;
VHandleArray::~VHandleArray() = default;
void VHandleArray::Clear() { VHandleArrayT<VHandle>::Clear(); }
Vlong VHandleArray::Length() const { return VHandleArrayT<VHandle>::Length(); }
const VHandle* VHandleArray::Tools() const { return VHandleArrayT<VHandle>::Tools(); }
void VHandleArray::SetFromTuple(const VTuple& t) { VHandleArrayT<VHandle>::SetFromTuple(t); }
VTuple VHandleArray::ConvertToTuple() const { return VHandleArrayT<VHandle>::ConvertToTuple(); }

}  // namespace VeskarLib
