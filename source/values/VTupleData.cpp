// VTupleData.cpp: the typed value stores behind VTuple. Each class keeps its values in the embedded
// core record and fills it through the core's setters; refusals throw VTupleAccessException.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <typeinfo>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VeskarAPI.h"
#include "internal/CallLayer.h"
#include "internal/CoreMemory.h"
#include "internal/OutOfMemory.h"
#include "internal/ThreadFreeList.h"

namespace VeskarLib {

namespace {

const char* const kFile = "VTupleData";

// Core memory for cells and duplicated texts, traced when the core asks for it.
void* CoreAlloc(size_t size, int line) {
  void* p = internal::CoreAllocOrNull(nullptr, size, kFile, line);
  if (!p) VTupleAccessException::Throw();
  return p;
}

void CheckCore(unsigned code) {
  if (code != V_MSG_OK) VTupleAccessException::Throw();
}

char* DuplicateText(const char* text, int line) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(CoreAlloc(n, line));
  std::memcpy(copy, text, n);
  return copy;
}

// Releases what a caller-owned cell holds.
void ReleaseCell(Vcpar& cell) noexcept {
  if (cell.type == V_TYPE_STRING && cell.par.s) {
    internal::FreeCoreText(nullptr, cell.par.s, kFile, __LINE__);
    cell.par.s = nullptr;
  } else if (cell.type == V_TYPE_HANDLE && cell.par.h) {
    VLIClearHandle(cell.par.h);
    cell.par.h = nullptr;
  }
}

// Text of an integer and of a real in the library's text forms.
VString LongText(Vlong v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", v);
  return VString(buf);
}
VString DoubleText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%G", v);
  return VString(buf);
}

}  // namespace

// ---- VTupleData ----

// ---- the per-thread block cache ----

namespace {

// Every data class is the base record and a vtable pointer, so all share one block size.
constexpr std::size_t kDataBlock = sizeof(VTupleData);
static_assert(sizeof(VTupleDataLong) == kDataBlock && sizeof(VTupleDataDouble) == kDataBlock &&
                  sizeof(VTupleDataString) == kDataBlock && sizeof(VTupleDataHandle) == kDataBlock &&
                  sizeof(VTupleDataMixed) == kDataBlock && sizeof(VTupleDataVoid) == kDataBlock,
              "the data classes add no members");

// The blocks a thread frees, kept for its next data objects (internal/ThreadFreeList.h); beyond
// the bound a freed block goes back to the heap. A kept block is linked through its first word.
struct DataBlocks {
  using Item = void;
  static constexpr int kMost = 64;
  static void*& Next(void* p) noexcept { return *static_cast<void**>(p); }
  static void Free(void* p) noexcept { ::operator delete(p, kDataBlock); }
};
thread_local internal::ThreadFreeList<DataBlocks> t_data_blocks __attribute__((tls_model("initial-exec"))) = {
    nullptr, 0, false, false};

}  // namespace

namespace internal {

std::atomic<bool> g_keep_freed_for_reuse{true};

void KeepFreedForReuse(bool keep) noexcept { g_keep_freed_for_reuse.store(keep, std::memory_order_relaxed); }

}  // namespace internal

void* VTupleData::operator new(std::size_t size) {
  if (size == kDataBlock)
    if (void* p = t_data_blocks.Take()) return p;
  return ::operator new(size);
}

void VTupleData::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (size == kDataBlock && t_data_blocks.Keep(p)) return;
  ::operator delete(p, size);
}

VTupleData::VTupleData() { ResetRecord(); }

namespace {

// A record without core storage whose value owns nothing (empty, or one number held in place):
// its data has nothing to give back, the core call is needed only for texts, handles and arrays.
inline bool OwnsNothing(const VCTUPLE& t) {
  return !t.array && t.length <= 1 && (t.type == V_TYPE_UNDEF || t.type == V_TYPE_LONG || t.type == V_TYPE_DOUBLE);
}

}  // namespace

VTupleData::~VTupleData() {
  if (OwnsNothing(tuple_)) return;
  VctClearElem(nullptr, &tuple_);
}

VTupleData* NewNumberData(const VCTUPLE& record) {
  void* block;
  try {
    block = VTupleData::operator new(kDataBlock);
  } catch (const std::bad_alloc&) {
    internal::OutOfMemory();
  }
  // The constructors of one number cannot fail, so the block is never lost.
  if (record.type == V_TYPE_LONG) return ::new (block) VTupleDataLong(record.val.l);
  return ::new (block) VTupleDataDouble(record.val.d);
}

void DeleteDirectData(VTupleData* data) noexcept {
  // One number held by one of the library's own number classes: their destructors would do
  // nothing, so the block goes straight back to the cache. The class is told by the address of its
  // type information, which only those two classes have; a data class of a caller (which may add
  // members) or another copy of the type information takes the usual delete.
  if (OwnsNothing(*data->GetCoreTuple())) {
    const std::type_info* type = &typeid(*data);
    if (type == &typeid(VTupleDataDouble) || type == &typeid(VTupleDataLong)) {
      VTupleData::operator delete(data, kDataBlock);
      return;
    }
  }
  delete data;
}

void VTupleData::ResetRecord() {
  tuple_.type = V_TYPE_UNDEF;
  tuple_.length = 0;
  tuple_.array = nullptr;
  tuple_.core_ = 0;
  tuple_.elem = &tuple_.val;
}

Vlong* VTupleData::LArr() { VTupleAccessException::Throw(); }
double* VTupleData::DArr() { VTupleAccessException::Throw(); }
char** VTupleData::SArr() { VTupleAccessException::Throw(); }
_Vhandle** VTupleData::HArr() { VTupleAccessException::Throw(); }
Vcpar* VTupleData::PArr() { VTupleAccessException::Throw(); }

void VTupleData::ToLArr(Vlong* out) const {
  for (Vlong i = 0; i < Length(); ++i) out[i] = 0;
}
void VTupleData::ToDArr(double* out) const {
  for (Vlong i = 0; i < Length(); ++i) out[i] = 0.0;
}
void VTupleData::ToSArr(VString* out) const {
  for (Vlong i = 0; i < Length(); ++i) out[i] = VString(get_s_default());
}
void VTupleData::SetElements(const Vlong*, Vlong, const VTupleElementData*) { VTupleAccessException::Throw(); }
void VTupleData::SetElement(Vlong, const VTupleElementData*) { VTupleAccessException::Throw(); }
Vcpar VTupleData::GetElementPar(Vlong) const { VTupleAccessException::Throw(); }

VTupleData* VTupleData::Create(const VCTUPLE& record, bool copy) {
  if (record.length <= 0) return VTupleDataVoid::GetSharedEmpty();
  std::unique_ptr<VTupleData> data;
  try {
    switch (record.type) {
      case V_TYPE_LONG: data.reset(new VTupleDataLong()); break;
      case V_TYPE_DOUBLE: data.reset(new VTupleDataDouble()); break;
      case V_TYPE_STRING: data.reset(new VTupleDataString()); break;
      case V_TYPE_MIXED: data.reset(new VTupleDataMixed()); break;
      case V_TYPE_HANDLE: data.reset(new VTupleDataHandle()); break;
      default: VTupleAccessException::Throw("Encountered unsupported tuple type");
    }
  } catch (const std::bad_alloc&) {
    internal::OutOfMemory();
  }
  if (copy) {
    CheckCore(VctCopyElem(nullptr, &data->tuple_, &record, 4));
  } else {
    // Take the record over; an inline value needs the element pointer moved to our own field.
    std::memcpy(&data->tuple_, &record, sizeof(VCTUPLE));
    if (!data->tuple_.array) data->tuple_.elem = &data->tuple_.val;
  }
  return data.release();
}

// ---- Void ----

VTupleDataVoid::VTupleDataVoid() = default;

VTupleDataVoid* VTupleDataVoid::GetSharedEmpty() {
  // Created once, also when several threads reach their first empty tuple together; its one count
  // is never given back, so no smart pointer ever deletes it.
  static VTupleDataVoid* empty = [] {
    VTupleDataVoid* e = new VTupleDataVoid();
    e->addref();
    return e;
  }();
  return empty;
}
namespace {
// Made when the library loads: a thread that made it at a fork would leave its guard held in a
// forked child, whose first empty tuple would then wait for ever.
[[maybe_unused]] VTupleDataVoid* const kSharedEmpty = VTupleDataVoid::GetSharedEmpty();
}  // namespace

VTupleData* VTupleDataVoid::Clone() const { return const_cast<VTupleDataVoid*>(this); }

// ---- Long ----

// One number is held in place (no core storage): the record is filled here as the core's setter
// fills an empty one, without the call.
VTupleDataLong::VTupleDataLong(Vlong value) {
  tuple_.val.l = value;
  tuple_.type = V_TYPE_LONG;
  tuple_.length = 1;
}

VTupleDataLong::VTupleDataLong(const Vlong* values, Vlong n) {
  CheckCore(VctCopyElemL(nullptr, &tuple_, values, n, 4));
}

VTupleDataLong::VTupleDataLong(const int* values, Vlong n) {
  std::vector<Vlong> wide;
  try {
    wide.assign(values, values + (n > 0 ? n : 0));
  } catch (const std::bad_alloc&) {
    internal::OutOfMemory();
  }
  unsigned code = VctCopyElemL(nullptr, &tuple_, wide.data(), n, 4);
  CheckCore(code);
}

void VTupleDataLong::ToLArr(Vlong* out) const {
  const Vlong* v = static_cast<const Vlong*>(tuple_.elem);
  for (Vlong i = 0; i < Length(); ++i) out[i] = v[i];
}
void VTupleDataLong::ToDArr(double* out) const {
  const Vlong* v = static_cast<const Vlong*>(tuple_.elem);
  for (Vlong i = 0; i < Length(); ++i) out[i] = static_cast<double>(v[i]);
}
void VTupleDataLong::ToSArr(VString* out) const {
  const Vlong* v = static_cast<const Vlong*>(tuple_.elem);
  for (Vlong i = 0; i < Length(); ++i) out[i] = LongText(v[i]);
}
VTupleData* VTupleDataLong::Clone() const {
  // One number held in place is copied as it was built, without the core's copy.
  if (!tuple_.array && tuple_.length == 1) return new VTupleDataLong(tuple_.val.l);
  std::unique_ptr<VTupleDataLong> c(new VTupleDataLong());
  CheckCore(VctCopyElem(nullptr, &c->tuple_, &tuple_, 4));
  return c.release();
}
Vcpar VTupleDataLong::GetElementPar(Vlong index) const {
  Vcpar cell{};
  cell.par.l = static_cast<const Vlong*>(tuple_.elem)[index];
  cell.type = V_TYPE_LONG;
  return cell;
}

// ---- Double ----

VTupleDataDouble::VTupleDataDouble(double value) {
  tuple_.val.d = value;
  tuple_.type = V_TYPE_DOUBLE;
  tuple_.length = 1;
}

VTupleDataDouble::VTupleDataDouble(const double* values, Vlong n) {
  CheckCore(VctCopyElemD(nullptr, &tuple_, values, n, 4));
}

VTupleDataDouble::VTupleDataDouble(const float* values, Vlong n) {
  std::vector<double> wide;
  try {
    wide.assign(values, values + (n > 0 ? n : 0));
  } catch (const std::bad_alloc&) {
    internal::OutOfMemory();
  }
  CheckCore(VctCopyElemD(nullptr, &tuple_, wide.data(), n, 4));
}

void VTupleDataDouble::ToDArr(double* out) const {
  const double* v = static_cast<const double*>(tuple_.elem);
  for (Vlong i = 0; i < Length(); ++i) out[i] = v[i];
}
void VTupleDataDouble::ToSArr(VString* out) const {
  const double* v = static_cast<const double*>(tuple_.elem);
  for (Vlong i = 0; i < Length(); ++i) out[i] = DoubleText(v[i]);
}
VTupleData* VTupleDataDouble::Clone() const {
  // One number held in place is copied as it was built, without the core's copy.
  if (!tuple_.array && tuple_.length == 1) return new VTupleDataDouble(tuple_.val.d);
  std::unique_ptr<VTupleDataDouble> c(new VTupleDataDouble());
  CheckCore(VctCopyElem(nullptr, &c->tuple_, &tuple_, 4));
  return c.release();
}
Vcpar VTupleDataDouble::GetElementPar(Vlong index) const {
  Vcpar cell{};
  cell.par.d = static_cast<const double*>(tuple_.elem)[index];
  cell.type = V_TYPE_DOUBLE;
  return cell;
}

// ---- String ----

VTupleDataString::VTupleDataString(const char* text) {
  CheckCore(VctSetS(nullptr, &tuple_, 0, text ? text : "", 4));
}
VTupleDataString::VTupleDataString(const VString& text) { CheckCore(VctSetS(nullptr, &tuple_, 0, text.TextA(), 4)); }

void VTupleDataString::ToSArr(VString* out) const {
  char* const* v = static_cast<char* const*>(tuple_.elem);
  for (Vlong i = 0; i < Length(); ++i) out[i] = VString(v[i]);
}
VTupleData* VTupleDataString::Clone() const {
  std::unique_ptr<VTupleDataString> c(new VTupleDataString());
  CheckCore(VctCopyElem(nullptr, &c->tuple_, &tuple_, 4));
  return c.release();
}
Vcpar VTupleDataString::GetElementPar(Vlong index) const {
  Vcpar cell{};
  cell.par.s = DuplicateText(static_cast<char* const*>(tuple_.elem)[index], __LINE__);
  cell.type = V_TYPE_STRING;
  return cell;
}

// ---- Handle ----

VTupleDataHandle::VTupleDataHandle(Vlong handle) { CheckCore(VctSetH(nullptr, &tuple_, 0, handle, 4)); }

VTupleData* VTupleDataHandle::Clone() const {
  std::unique_ptr<VTupleDataHandle> c(new VTupleDataHandle());
  CheckCore(VctCopyElem(nullptr, &c->tuple_, &tuple_, 4));
  return c.release();
}
Vcpar VTupleDataHandle::GetElementPar(Vlong index) const {
  Vcpar cell{};
  cell.par.h = VHandleCopy(static_cast<_Vhandle* const*>(tuple_.elem)[index]);
  cell.type = V_TYPE_HANDLE;
  return cell;
}

// ---- Mixed ----

VTupleDataMixed::VTupleDataMixed(const Vcpar* cells, Vlong n, bool copy) {
  if (copy)
    CheckCore(VctCopyElemCPar(nullptr, &tuple_, cells, n, 4));
  else
    CheckCore(VctSetElemCPar(nullptr, &tuple_, const_cast<Vcpar*>(cells), n, 1));
}

VTupleDataMixed::VTupleDataMixed(const VTupleData& source) {
  Vlong n = source.Length();
  Vcpar* cells = static_cast<Vcpar*>(CoreAlloc(sizeof(Vcpar) * static_cast<size_t>(n > 0 ? n : 0), __LINE__));
  Vlong built = 0;
  try {
    for (; built < n; ++built) cells[built] = source.GetElementPar(built);
    CheckCore(VctSetElemCPar(nullptr, &tuple_, cells, n, 1));
  } catch (...) {
    for (Vlong i = 0; i < built; ++i) ReleaseCell(cells[i]);
    internal::CoreFree(nullptr, cells, kFile, __LINE__);
    throw;
  }
}

void VTupleDataMixed::ToLArr(Vlong* out) const {
  for (Vlong i = 0; i < Length(); ++i) {
    int err = V_MSG_OK;
    out[i] = VctGetL(&tuple_, i, &err);
    if (err != V_MSG_OK) VTupleAccessException::Throw();
  }
}
void VTupleDataMixed::ToDArr(double* out) const {
  for (Vlong i = 0; i < Length(); ++i) {
    int err = V_MSG_OK;
    out[i] = VctGetD(&tuple_, i, &err);
    if (err != V_MSG_OK) VTupleAccessException::Throw();
  }
}
void VTupleDataMixed::ToSArr(VString* out) const {
  const Vcpar* cells = static_cast<const Vcpar*>(tuple_.elem);
  for (Vlong i = 0; i < Length(); ++i) {
    const Vcpar& c = cells[i];
    if (c.type == V_TYPE_LONG)
      out[i] = LongText(c.par.l);
    else if (c.type == V_TYPE_DOUBLE)
      out[i] = DoubleText(c.par.d);
    else if (c.type == V_TYPE_STRING)
      out[i] = VString(c.par.s);
    else
      out[i] = VString("");
  }
}
VTupleData* VTupleDataMixed::Clone() const {
  std::unique_ptr<VTupleDataMixed> c(new VTupleDataMixed());
  CheckCore(VctCopyElem(nullptr, &c->tuple_, &tuple_, 4));
  return c.release();
}
Vcpar VTupleDataMixed::GetElementPar(Vlong index) const {
  int err = V_MSG_OK;
  const Vcpar* core = VctGetCPar(&tuple_, index, &err);
  if (err != V_MSG_OK || !core) VTupleAccessException::Throw();
  Vcpar cell = *core;
  if (cell.type == V_TYPE_STRING)
    cell.par.s = DuplicateText(cell.par.s, __LINE__);
  else if (cell.type == V_TYPE_HANDLE)
    cell.par.h = VeskarAPI::CopyHandle(cell.par.h);
  return cell;
}

}  // namespace VeskarLib
