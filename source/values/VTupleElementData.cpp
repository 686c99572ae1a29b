// VTupleElementData.cpp: the selection stores behind VTupleElement, one class per tuple type. Reads
// of typed tuples go straight to the data's arrays; mixed tuples read through the core's getters.
// Objects and index arrays live in the core's memory. Positions are tested by VTupleElement.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "internal/CallLayer.h"
#include "internal/CoreMemory.h"
#include "internal/OutOfMemory.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VTupleElement.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

namespace {

const char* const kFile = "VTupleElementData";

// Core memory of the calling thread; a failure is reported as std::bad_alloc.
void* CoreAlloc(std::size_t size, int line) {
  void* p = internal::CoreAllocOrNull(VTSProcHandle(), size, kFile, line);
  if (!p) throw std::bad_alloc();
  return p;
}

void CoreFree(void* p, int line) noexcept { internal::CoreFree(VTSProcHandle(), p, kFile, line); }

[[noreturn]] void Illegal() { VTupleAccessException::Throw("Illegal operation on tuple"); }

const char* HeldType(int type) {
  switch (type) {
    case V_TYPE_LONG: return "an integer";
    case V_TYPE_DOUBLE: return "a real";
    case V_TYPE_STRING: return "a string";
    case V_TYPE_HANDLE: return "a handle";
    case V_TYPE_MIXED: return "in a tuple of mixed types";
    default: return "undefined";
  }
}

// A read the value's type refuses: the fixed text, and beside it what was asked for and what is
// held ("L() reads an integer, the value is a real").
[[noreturn]] void IllegalRead(const char* read, int held) {
  ThrowTupleAccess("Illegal operation on tuple", std::string(read) + ", the value is " + HeldType(held));
}

constexpr const char* kReadL = "L() reads an integer";
constexpr const char* kReadD = "D() reads a real";
constexpr const char* kReadS = "S() reads a string";
constexpr const char* kReadC = "C() reads a string";
constexpr const char* kReadH = "H() reads a handle";

// Integers of non-integer data: only handles in legacy handle mode (HArr refuses other data).
Vlong LegacyL(VTupleData* data, Vlong p) {
  if (!VeskarAPI::IsLegacyHandleMode()) IllegalRead(kReadL, data->GetType());
  return VeskarAPI::HandleToVlong(data->HArr()[p]);
}

}  // namespace

// ---- base ----

VTupleElementData::VTupleElementData(VTupleData* data, const Vlong* indices, Vlong count)
    : data_(data), indices_(nullptr), count_(0), one_(0) {
  if (count < 0) VTupleAccessException::Throw("Index out of range");
  // An empty selection needs no array, and one position is kept in the object.
  if (count == 1) {
    if (!indices) VTupleAccessException::Throw("Index out of range");
    one_ = indices[0];
    indices_ = &one_;
  } else if (count > 1) {
    if (!indices) VTupleAccessException::Throw("Index out of range");
    if (static_cast<unsigned long long>(count) > SIZE_MAX / sizeof(Vlong))
      internal::OutOfMemory();
    try {
      indices_ = static_cast<Vlong*>(CoreAlloc(static_cast<std::size_t>(count) * sizeof(Vlong), __LINE__));
    } catch (const std::bad_alloc&) {
      internal::OutOfMemory();
    }
    // The source may be the index array of element data about to be replaced; it is still alive here.
    std::memcpy(indices_, indices, static_cast<std::size_t>(count) * sizeof(Vlong));
  }
  count_ = count;
}

VTupleElementData::~VTupleElementData() {
  if (indices_ != &one_) CoreFree(indices_, __LINE__);
}

void* VTupleElementData::operator new(std::size_t size) { return CoreAlloc(size, __LINE__); }

void VTupleElementData::operator delete(void* memory) noexcept { CoreFree(memory, __LINE__); }

VTupleElementData* VTupleElementData::Assign(const VTupleElementData* value) {
  data_->SetElements(indices_, count_, value);
  return this;
}

VTuple VTupleElementData::ToTuple() const { Illegal(); }
double VTupleElementData::D(Vlong) const { IllegalRead(kReadD, data_->GetType()); }
Vlong VTupleElementData::L(Vlong i) const { return LegacyL(data_, indices_[i]); }
VString VTupleElementData::S(Vlong) const { IllegalRead(kReadS, data_->GetType()); }
const char* VTupleElementData::C(Vlong) const { IllegalRead(kReadC, data_->GetType()); }
_Vhandle* VTupleElementData::H(Vlong) const { IllegalRead(kReadH, data_->GetType()); }

Vcpar VTupleElementData::GetElementPar() const {
  if (count_ < 1) VTupleAccessException::Throw("Index out of range");
  return data_->GetElementPar(indices_[0]);
}

Vcpar VTupleElementData::GetElementPar(Vlong i) const { return data_->GetElementPar(indices_[i]); }

// ---- Void ----

Vlong VTupleElementDataVoid::L(Vlong) const {
  if (!VeskarAPI::IsLegacyHandleMode()) IllegalRead(kReadL, V_TYPE_UNDEF);
  data_->HArr();  // refuses: empty data holds no handles
  Illegal();
}

// ---- Long ----

VTuple VTupleElementDataLong::ToTuple() const {
  if (count_ != 1) Illegal();
  return VTuple(L(0));
}
double VTupleElementDataLong::D(Vlong i) const { return static_cast<double>(data_->LArr()[indices_[i]]); }
Vlong VTupleElementDataLong::L(Vlong i) const { return data_->LArr()[indices_[i]]; }

// ---- Double ----

VTuple VTupleElementDataDouble::ToTuple() const {
  if (count_ != 1) Illegal();
  return VTuple(D(0));
}
double VTupleElementDataDouble::D(Vlong i) const { return data_->DArr()[indices_[i]]; }
Vlong VTupleElementDataDouble::L(Vlong i) const { return LegacyL(data_, indices_[i]); }

// ---- String ----

Vlong VTupleElementDataString::L(Vlong i) const { return LegacyL(data_, indices_[i]); }
VString VTupleElementDataString::S(Vlong i) const { return VString(data_->SArr()[indices_[i]]); }
const char* VTupleElementDataString::C(Vlong i) const { return data_->SArr()[indices_[i]]; }

// ---- Handle ----

Vlong VTupleElementDataHandle::L(Vlong i) const { return LegacyL(data_, indices_[i]); }
_Vhandle* VTupleElementDataHandle::H(Vlong i) const { return data_->HArr()[indices_[i]]; }

// ---- Mixed ----

int VTupleElementDataMixed::Type(Vlong i) const { return data_->PArr()[indices_[i]].type; }

int VTupleElementDataMixed::Type() const {
  if (count_ == 0) return V_TYPE_UNDEF;
  const Vcpar* cells = data_->PArr();
  int first = cells[indices_[0]].type;
  for (Vlong i = 1; i < count_; ++i)
    if (cells[indices_[i]].type != first) return V_TYPE_MIXED;
  return first;
}

double VTupleElementDataMixed::D(Vlong i) const {
  Vlong p = indices_[i];
  int type = data_->PArr()[p].type;
  if (type != V_TYPE_DOUBLE && type != V_TYPE_LONG) IllegalRead(kReadD, type);
  int err = V_MSG_OK;
  double v = VctGetD(data_->GetCoreTuple(), p, &err);
  if (err != V_MSG_OK) Illegal();
  return v;
}

Vlong VTupleElementDataMixed::L(Vlong i) const {
  Vlong p = indices_[i];
  int type = data_->PArr()[p].type;
  if (type != V_TYPE_LONG && type != V_TYPE_HANDLE) IllegalRead(kReadL, type);
  int err = V_MSG_OK;
  Vlong v = VctGetL(data_->GetCoreTuple(), p, &err);
  if (err != V_MSG_OK) Illegal();
  return v;
}

VString VTupleElementDataMixed::S(Vlong i) const {
  Vlong p = indices_[i];
  if (data_->PArr()[p].type != V_TYPE_STRING) IllegalRead(kReadS, data_->PArr()[p].type);
  int err = V_MSG_OK;
  const char* text = VctGetS(data_->GetCoreTuple(), p, &err);
  if (err != V_MSG_OK) Illegal();
  return VString(text);
}

_Vhandle* VTupleElementDataMixed::H(Vlong i) const {
  Vlong p = indices_[i];
  if (data_->PArr()[p].type != V_TYPE_HANDLE) IllegalRead(kReadH, data_->PArr()[p].type);
  int err = V_MSG_OK;
  _Vhandle* h = VctGetH(data_->GetCoreTuple(), p, &err);
  if (err != V_MSG_OK) Illegal();
  return h;
}

}  // namespace VeskarLib
