// VTupleDataElements.cpp: element writes of the tuple data classes, the last step of a write through
// VTupleElement. Each class writes with the core setter of its own type (mixed data writes typed
// cells); positions at or past the end extend the record, as the core's setters do.
#include "internal/CallLayer.h"
#include "internal/CoreMemory.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VTupleData.h"
#include "VeskarLib/VTupleElement.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

namespace {

const char* const kFile = "VTupleDataElements.cpp";

void CheckSet(unsigned code) {
  if (code != V_MSG_OK) VTupleAccessException::Throw("Illegal operation on tuple");
}

// The shared frame: value i goes to position indices[i] when the counts agree, value 0 to every
// position when the value holds one; anything else is refused before a write.
template <class Write>
void WriteSelected(const Vlong* indices, Vlong count, const VTupleElementData* value, Write write) {
  const Vlong c = value->Count();
  if (c != count && c != 1) ThrowCountMismatch(c, count);
  for (Vlong i = 0; i < count; ++i) write(indices[i], c == count ? i : 0);
}

// Gives back what a caller-owned cell holds; a text that cannot be given back is refused.
void ReleaseCell(Vcpar& cell) {
  if (cell.type == V_TYPE_STRING && cell.par.s) {
    char* text = cell.par.s;
    cell.par.s = nullptr;
    CheckSet(internal::FreeCoreText(nullptr, text, kFile, __LINE__));
  } else if (cell.type == V_TYPE_HANDLE && cell.par.h) {
    _Vhandle* h = cell.par.h;
    cell.par.h = nullptr;
    VeskarAPI::ClearHandle(h);
  }
}

// Writes one cell and releases it, also when the write fails.
void WriteCell(VCTUPLE* record, Vlong position, Vcpar& cell) {
  unsigned code = VctSetCPar(nullptr, record, position, &cell, 4);
  if (code != V_MSG_OK) {
    try {
      ReleaseCell(cell);
    } catch (...) {
    }
    CheckSet(code);
  }
}

}  // namespace

// ---- Long ----

void VTupleDataLong::SetElements(const Vlong* indices, Vlong count, const VTupleElementData* value) {
  WriteSelected(indices, count, value, [&](Vlong p, Vlong i) { CheckSet(VctSetL(nullptr, &tuple_, p, value->L(i), 4)); });
}
void VTupleDataLong::SetElement(Vlong index, const VTupleElementData* value) {
  CheckSet(VctSetL(nullptr, &tuple_, index, value->L(0), 4));
}

// ---- Double ----

void VTupleDataDouble::SetElements(const Vlong* indices, Vlong count, const VTupleElementData* value) {
  WriteSelected(indices, count, value, [&](Vlong p, Vlong i) { CheckSet(VctSetD(nullptr, &tuple_, p, value->D(i), 4)); });
}
void VTupleDataDouble::SetElement(Vlong index, const VTupleElementData* value) {
  CheckSet(VctSetD(nullptr, &tuple_, index, value->D(0), 4));
}

// ---- String ----

void VTupleDataString::SetElements(const Vlong* indices, Vlong count, const VTupleElementData* value) {
  WriteSelected(indices, count, value, [&](Vlong p, Vlong i) {
    VString text = value->S(i);
    CheckSet(VctSetS(nullptr, &tuple_, p, text.TextA(), 4));
  });
}
void VTupleDataString::SetElement(Vlong index, const VTupleElementData* value) {
  VString text = value->S(0);
  CheckSet(VctSetS(nullptr, &tuple_, index, text.TextA(), 4));
}

// ---- Handle ----

namespace {
// The core's setter takes a handle by its integer form and resolves it through its table.
Vlong HandleValue(_Vhandle* h) { return h ? VeskarAPI::HandleToVlong(h) : 0; }
}  // namespace

void VTupleDataHandle::SetElements(const Vlong* indices, Vlong count, const VTupleElementData* value) {
  WriteSelected(indices, count, value,
                [&](Vlong p, Vlong i) { CheckSet(VctSetH(nullptr, &tuple_, p, HandleValue(value->H(i)), 4)); });
}
void VTupleDataHandle::SetElement(Vlong index, const VTupleElementData* value) {
  CheckSet(VctSetH(nullptr, &tuple_, index, HandleValue(value->H(0)), 4));
}

// ---- Mixed ----

void VTupleDataMixed::SetElements(const Vlong* indices, Vlong count, const VTupleElementData* value) {
  const Vlong c = value->Count();
  if (c != count && c != 1) ThrowCountMismatch(c, count);
  if (count == 0) return;
  if (c == 1) {
    // One cell, read once, written everywhere, released once.
    Vcpar cell = value->GetElementPar(0);
    for (Vlong i = 0; i < count; ++i) WriteCell(&tuple_, indices[i], cell);
    ReleaseCell(cell);
    return;
  }
  for (Vlong i = 0; i < count; ++i) {
    Vcpar cell = value->GetElementPar(i);
    WriteCell(&tuple_, indices[i], cell);
    ReleaseCell(cell);
  }
}

void VTupleDataMixed::SetElement(Vlong index, const VTupleElementData* value) {
  Vcpar cell = value->GetElementPar();
  WriteCell(&tuple_, index, cell);
  ReleaseCell(cell);
}

}  // namespace VeskarLib
