// VTuple.cpp: storage, construction, copy and release of tuples, and the reading side (first
// values, arrays, text). Data with holders, several values or mixed values is held shared; one
// value is held directly and cloned on copy.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>

#include "internal/CallLayer.h"
#include "internal/CoreMemory.h"
#include "internal/OutOfMemory.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

namespace {

using internal::OutOfMemory;

const char* const kTupleFile = "VTuple";

// Allocates a data object, turning a bad_alloc into the library's out-of-memory exception.
template <class T, class... Args>
T* NewData(Args&&... args) {
  try {
    return new T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}


}  // namespace

// ---- construction ----

VTuple::VTuple() : shared_(nullptr), direct_(VTupleDataVoid::GetSharedEmpty()) {}
VTuple::VTuple(Vlong value) : shared_(nullptr), direct_(NewData<VTupleDataLong>(value)) {}
VTuple::VTuple(int value) : shared_(nullptr), direct_(NewData<VTupleDataLong>(static_cast<Vlong>(value))) {}
VTuple::VTuple(double value) : shared_(nullptr), direct_(NewData<VTupleDataDouble>(value)) {}
VTuple::VTuple(float value) : shared_(nullptr), direct_(NewData<VTupleDataDouble>(static_cast<double>(value))) {}
VTuple::VTuple(const char* text) : shared_(nullptr), direct_(NewData<VTupleDataString>(text ? text : "")) {}
VTuple::VTuple(const VString& text) : shared_(nullptr), direct_(NewData<VTupleDataString>(text)) {}
VTuple::VTuple(const wchar_t* text) : shared_(nullptr), direct_(NewData<VTupleDataString>(VString(text))) {}
VTuple::VTuple(const VHandle& handle)
    : shared_(nullptr), direct_(NewData<VTupleDataHandle>(static_cast<Vlong>(handle))) {}

// The array constructors always share, whatever the length.
#define VESKAR_ARRAY_CTOR(ArgType, DataType)                       \
  VTuple::VTuple(const ArgType* values, Vlong n) : shared_(nullptr), direct_(nullptr) { \
    holder_ = NewData<DataType>(values, n);                                              \
    shared_ = &holder_;                                                                  \
  }
VESKAR_ARRAY_CTOR(Vlong, VTupleDataLong)
VESKAR_ARRAY_CTOR(int, VTupleDataLong)
VESKAR_ARRAY_CTOR(double, VTupleDataDouble)
VESKAR_ARRAY_CTOR(float, VTupleDataDouble)
#undef VESKAR_ARRAY_CTOR

VTuple::VTuple(const Vcpar* cells, Vlong n) : shared_(nullptr), direct_(nullptr) {
  holder_ = NewData<VTupleDataMixed>(cells, n, true);
  shared_ = &holder_;
}

VTuple::VTuple(const VTuple& length, const VTuple& value) : VTuple() { *this = TupleGenConst(length, value); }


VTuple::VTuple(const VCTUPLE& record, bool copy) : shared_(nullptr), direct_(nullptr) {
  InitFromTupleData(VTupleData::Create(record, copy));
}

VTuple::VTuple(VTupleData* data) : shared_(nullptr), direct_(nullptr) { InitFromTupleData(data); }


// ---- install, copy, release ----

void VTuple::InitFromTupleData(VTupleData* data) {
  bool shared = (data->GetCount() > 0 && data != VTupleDataVoid::GetSharedEmpty()) || data->Length() > 1 ||
                data->GetType() == V_TYPE_MIXED;
  if (!shared) {
    shared_ = nullptr;
    direct_ = data;
    return;
  }
  holder_ = data;
  shared_ = &holder_;
  direct_ = nullptr;
}

void VTuple::InitFromTuple(const VTuple& other) {
  if (other.shared_) {
    holder_ = other.holder_;
    shared_ = &holder_;
    direct_ = nullptr;
  } else if (other.direct_ == VTupleDataVoid::GetSharedEmpty()) {
    shared_ = nullptr;
    direct_ = other.direct_;
  } else {
    // A directly held tuple is deep-copied; the copy stays direct whatever its length.
    VTupleData* clone;
    try {
      clone = other.direct_->Clone();
    } catch (const std::bad_alloc&) {
      OutOfMemory();
    }
    shared_ = nullptr;
    direct_ = clone;
  }
}

void VTuple::Release() {
  VTupleData* const empty = VTupleDataVoid::GetSharedEmpty();
  if (shared_) {
    holder_.Reset();  // gives back one count; the last deletes the data
    shared_ = nullptr;
  } else if (direct_ && direct_ != empty) {
    DeleteDirectData(direct_);
  }
  direct_ = empty;
}

void VTuple::Clear() { Release(); }

VTuple& VTuple::operator=(const VTuple& other) {
  if (this == &other) return *this;
  VTupleData* mine = Data();
  VTupleData* theirs = other.Data();
  if (mine == theirs && shared_ && other.shared_) return *this;  // already sharing the same data
  // Fast path: two single inline integers (or reals) overwrite 8 bytes in place.
  if (!shared_ && ((mine->GetType() & theirs->GetType() & 3) != 0) && !mine->GetCoreTuple()->array &&
      !theirs->GetCoreTuple()->array && mine->Length() == 1 && theirs->Length() == 1 &&
      mine->GetType() == theirs->GetType()) {
    mine->GetCoreTuple()->val = theirs->GetCoreTuple()->val;
    return *this;
  }
  // Build the copy first, then release: a failed copy leaves this tuple unchanged.
  VTuple copy(other);
  SwapData(copy);
  return *this;
}

void VTuple::SwapData(VTuple& other) noexcept {
  VSmartPtr<VTupleData> mine(holder_);
  holder_ = other.holder_;
  other.holder_ = mine;
  shared_ = holder_ ? &holder_ : nullptr;
  other.shared_ = other.holder_ ? &other.holder_ : nullptr;
  std::swap(direct_, other.direct_);
}

bool VTuple::AssertOwnership() {
  if (!shared_ || (*shared_)->GetCount() <= 1) return false;
  VTupleData* clone = (*shared_)->Clone();  // on failure nothing has changed
  Release();
  InitFromTupleData(clone);
  return true;
}

void VTuple::ConvertToMixed() {
  if (Data()->GetType() == V_TYPE_MIXED) return;
  VTupleData* mixed = NewData<VTupleDataMixed>(*Data());
  Release();
  InitFromTupleData(mixed);
}

void VTupleAccess::ReplaceByNumber(VTuple& t, const VCTUPLE& record) {
  VTupleData* fresh = NewNumberData(record);
  t.Release();
  t.direct_ = fresh;  // a fresh one-value data object is held directly
}

// One text handed over (the answer of a text operator, a line of fread_line) into a tuple that
// holds one text directly in the library's own text data: the data takes the record over in
// place, as a fresh data object would, and the old text is freed (the one block its record owned)
// instead of the data being deleted and made anew. Nothing but this tuple sees the data (a copy of
// a direct tuple is a deep copy, an element re-reads its tuple), so no one else sees the change.
bool VTupleAccess::TakeTextInPlace(VTuple& t, const VCTUPLE& record) {
  if (t.shared_ || !OneInPlace(record, V_TYPE_STRING) || !OneInPlace(*t.direct_->GetCoreTuple(), V_TYPE_STRING) ||
      typeid(*t.direct_) != typeid(VTupleDataString))
    return false;
  // Field by field: both records are one inline text, so only the text and the core's field
  // differ (a copy of the whole record compiles to a string move, slow to start).
  VCTUPLE* own = t.direct_->GetCoreTuple();
  char* const old = own->val.s;
  own->val.s = record.val.s;
  own->core_ = record.core_;
  own->elem = &own->val;
  internal::FreeCoreText(nullptr, old, kTupleFile, __LINE__);
  return true;
}

void VTuple::SetFromVctuple(const VCTUPLE& record, bool copy) {
  if (VTupleAccess::SetNumberInPlace(*this, record)) return;
  if (!copy && VTupleAccess::TakeTextInPlace(*this, record)) return;
  Release();
  VTupleData* data;
  try {
    data = VTupleData::Create(record, copy);
  } catch (...) {
    // The record was handed to us (copy false): its storage must not be lost with the exception.
    if (!copy) VctClearElem(nullptr, const_cast<VCTUPLE*>(&record));
    throw;
  }
  InitFromTupleData(data);
}

VCTUPLE VTuple::GetVctuple(bool copy) const {
  VCTUPLE out;
  if (!copy) {
    std::memcpy(&out, Data()->GetCoreTuple(), sizeof out);
    return out;
  }
  out.type = V_TYPE_UNDEF;
  out.length = 0;
  out.array = nullptr;
  out.core_ = 0;
  out.elem = &out.val;
  if (VctCopyElem(nullptr, &out, Data()->GetCoreTuple(), 4) != V_MSG_OK) VTupleAccessException::Throw();
  // The caller's copy is returned by value: an inline value must be re-pointed by the caller.
  return out;
}

// ---- indexing ----

void VTuple::ThrowNegativeIndex(Vlong index) const { ThrowIndexOutOfRange(index, Length()); }

namespace {

// The positions an index tuple names, in core memory of the calling thread. Integers are taken as
// they are; reals must be integral and inside the range of Vlong; anything else is refused.
class IndexArray {
 public:
  explicit IndexArray(const VTuple& indices) : ph_(VTSProcHandle()), array_(nullptr), n_(indices.Length()) {
    if (n_ <= 0) {
      n_ = 0;
      return;
    }
    if (static_cast<unsigned long long>(n_) > SIZE_MAX / sizeof(Vlong)) OutOfMemory();
    size_t size = static_cast<size_t>(n_) * sizeof(Vlong);
    void* p = internal::CoreAllocOrNull(ph_, size, kTupleFile, __LINE__);
    if (!p) OutOfMemory();
    array_ = static_cast<Vlong*>(p);
    const VCTUPLE* rec = &indices.GetVctupleRef();
    for (Vlong i = 0; i < n_; ++i) {
      int type = rec->type;
      Vpar value;
      if (type == V_TYPE_MIXED) {
        const Vcpar& cell = static_cast<const Vcpar*>(rec->elem)[i];
        type = cell.type;
        value = cell.par;
      } else {
        value = static_cast<const Vpar*>(rec->elem)[i];
      }
      if (type == V_TYPE_LONG) {
        array_[i] = value.l;
      } else if (type == V_TYPE_DOUBLE) {
        double d = value.d;
        // A real outside the range of Vlong has no truncation; it names no position either.
        if (d == d && !(d > -9223372036854775808.0 && d < 9223372036854775808.0)) Fail(__LINE__, "Index out of range");
        if (d != d || static_cast<double>(static_cast<Vlong>(d)) != d) Fail(__LINE__, "Index has fractional part");
        array_[i] = static_cast<Vlong>(d);
      } else {
        Fail(__LINE__, "Invalid index type");
      }
    }
  }
  ~IndexArray() { Free(__LINE__); }
  IndexArray(const IndexArray&) = delete;
  IndexArray& operator=(const IndexArray&) = delete;
  Vlong* data() const { return array_; }
  Vlong size() const { return n_; }
  // Frees the array (once: a second free finds nothing), noted under the line of the caller.
  void Free(int line) noexcept {
    internal::CoreFree(ph_, array_, kTupleFile, line);
    array_ = nullptr;
  }

 private:
  [[noreturn]] void Fail(int line, const char* message) {
    Free(line);
    VTupleAccessException::Throw(message);
  }
  void* ph_;
  Vlong* array_;
  Vlong n_;
};

}  // namespace

VTupleElement VTuple::operator[](const VTuple& indices) {
  IndexArray array(indices);
  VTupleElement element(this, array.data(), array.size());
  array.Free(__LINE__);
  return element;
}

const VTupleElement VTuple::operator[](const VTuple& indices) const {
  IndexArray array(indices);
  VTupleElement element(this, array.data(), array.size());
  array.Free(__LINE__);
  return element;
}

VTuple::VTuple(const VTupleElement& element) : VTuple() { *this = element.ToTuple(); }

// ---- first value, through element 0 ----

int VTuple::I() const { return (*this)[Vlong(0)].I(); }
// The first value of a tuple of integers or reals read straight from its record, whose type is the
// type of its data's class (an end flag or a count read in a loop); everything else, an empty tuple
// included, through the element, which also gives the errors.
// The element's road is out of line, so that the usual read needs no frame for it.
namespace {
__attribute__((noinline)) Vlong FirstL(const VTuple& t) { return t[Vlong(0)].L(); }
__attribute__((noinline)) double FirstD(const VTuple& t) { return t[Vlong(0)].D(); }
}  // namespace
Vlong VTuple::L() const {
  const VCTUPLE* t = Data()->GetCoreTuple();
  if (t->type == V_TYPE_LONG && t->length > 0) return t->array ? static_cast<const Vlong*>(t->elem)[0] : t->val.l;
  return FirstL(*this);
}
double VTuple::D() const {
  const VCTUPLE* t = Data()->GetCoreTuple();
  if (t->type == V_TYPE_DOUBLE && t->length > 0) return t->array ? static_cast<const double*>(t->elem)[0] : t->val.d;
  return FirstD(*this);
}
VString VTuple::S() const { return (*this)[Vlong(0)].S(); }
VHandle VTuple::H() const { return (*this)[Vlong(0)].H(); }
VTuple::operator VHandle() const { return H(); }

// ---- arrays ----

Vlong* VTuple::ToLArr() const {
  std::unique_ptr<Vlong[]> arr(new (std::nothrow) Vlong[static_cast<size_t>(Length())]);
  if (!arr && Length() > 0) OutOfMemory();
  if (Data()->GetType() == V_TYPE_DOUBLE || Data()->GetType() == V_TYPE_STRING ||
      Data()->GetType() == V_TYPE_HANDLE)
    VTupleAccessException::Throw("Cannot convert to long array");
  Data()->ToLArr(arr.get());
  return arr.release();
}

double* VTuple::ToDArr() const {
  std::unique_ptr<double[]> arr(new (std::nothrow) double[static_cast<size_t>(Length())]);
  if (!arr && Length() > 0) OutOfMemory();
  if (Data()->GetType() == V_TYPE_STRING || Data()->GetType() == V_TYPE_HANDLE)
    VTupleAccessException::Throw("Cannot convert to double array");
  Data()->ToDArr(arr.get());
  return arr.release();
}

VString* VTuple::ToSArr() const {
  if (Data()->GetType() == V_TYPE_HANDLE) VTupleAccessException::Throw("Cannot convert to string array");
  std::unique_ptr<VString[]> arr;
  try {
    arr.reset(new VString[static_cast<size_t>(Length())]);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
  Data()->ToSArr(arr.get());
  return arr.release();
}

void VTuple::DeleteArr(Vlong* arr) { delete[] arr; }
void VTuple::DeleteArr(double* arr) { delete[] arr; }
void VTuple::DeleteArr(VString* arr) { delete[] arr; }

Vlong* VTuple::LArr() { return Data()->LArr(); }
double* VTuple::DArr() { return Data()->DArr(); }
char** VTuple::SArr() { return Data()->SArr(); }
Vcpar* VTuple::PArr() { return Data()->PArr(); }

// ---- text, copies, core operators ----

VString VTuple::ToString() const {
  VTuple formatted = TupleString(VTuple("0"));
  std::string text;
  Vlong n = Length();
  if (n != 1) text += "[";
  const VCTUPLE* rec = Data()->GetCoreTuple();
  const VCTUPLE* fmt = formatted.Data()->GetCoreTuple();
  for (Vlong i = 0; i < n; ++i) {
    if (i > 0) text += ", ";
    int type = rec->type == V_TYPE_MIXED ? static_cast<const Vcpar*>(rec->elem)[i].type : rec->type;
    int err = V_MSG_OK;
    const char* s = i < formatted.Length() ? VctGetS(fmt, i, &err) : nullptr;
    const char* piece = (err == V_MSG_OK && s) ? s : "";
    if (type == V_TYPE_STRING) text += "\"";
    text += piece;
    if (type == V_TYPE_STRING) text += "\"";
  }
  if (n != 1) text += "]";
  return VString(text.c_str());
}

VTuple VTuple::Clone() const {
  int type = Data()->GetType();
  if (type == V_TYPE_HANDLE || type == V_TYPE_MIXED) {
    // Handles are duplicated the way the core's serialisation duplicates them; the temporary item
    // is released when it leaves this scope.
    VSerializedItem item = SerializeTuple();
    return DeserializeTuple(item);
  }
  VTupleData* c = Data()->Clone();
  if (c == VTupleDataVoid::GetSharedEmpty()) return VTuple();
  return VTuple(c);
}

VTuple& VTuple::Append(const VTuple& other) {
  VTuple joined = TupleConcat(other);
  *this = joined;
  return *this;
}

VTuple VTuple::operator()(Vlong first, Vlong last) const { return TupleSelectRange(VTuple(first), VTuple(last)); }

VTuple VTuple::Getenv() const { return TupleEnvironment(); }

void VTuple::TranscodeFromUtf8ToInterfaceEncoding() {
  VeskarAPI::TranscodeFromUtf8ToInterfaceEncoding(Data()->GetCoreTuple());
}

}  // namespace VeskarLib
