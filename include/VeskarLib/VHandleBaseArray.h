// VHandleBaseArray.h: arrays of tool objects. VHandleBaseArray is the abstract base through which the
// call layer stores and loads every tool array (StoreKA, Load); VHandleBaseArrayRef<T> is the
// reference-counted element store that copies of an array share, and VHandleArrayT<T> the template
// every array class XArray instantiates for its element class X. Each array class declares every
// member itself and defines it out of line over the template's body, so that it exports its own.
//
//   VHandleArray a(handles, 3);  // three elements, each with its own reference
//   VHandleArray b = a;          // shares a's store
//   b.Clear();                   // a.Length() == 0 as well
//
// A negative count, or no objects for a positive count, is refused with VException ("Negative
// element count", "No values for a non-empty array"), as the data arrays refuse them.
#ifndef VESKARLIB_VHANDLEBASEARRAY_H
#define VESKARLIB_VHANDLEBASEARRAY_H

#include <new>
#include <vector>

// While the headers below are read, the handle and object headers leave out the serialised item
// (whose array needs the templates of this header); it is included at the end instead.
#define VESKARLIB_VHANDLEBASEARRAY_PENDING
#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VSmartPtr.h"
#include "VeskarLib/VTuple.h"

namespace VeskarLib {

class VLIB_API VHandleBaseArray {
 public:
  VHandleBaseArray() = default;
  VHandleBaseArray(const VHandleBaseArray&) = default;
  VHandleBaseArray& operator=(const VHandleBaseArray&) = default;
  virtual ~VHandleBaseArray() = default;

  // Destroys the elements of the shared store; every array sharing it sees the change.
  virtual void Clear() = 0;
  virtual Vlong Length() const = 0;
  // Replaces the elements by the handles of a tuple (integers resolved through the core's table of
  // live handles); a handle of another semantic type throws, and the elements set before it stay
  // set, the later ones empty. An integer named several times gives its external ownership back
  // once, after the elements have been set.
  virtual void SetFromTuple(const VTuple& t) = 0;
  // One handle per element, in element order; an empty tuple for an empty array.
  virtual VTuple ConvertToTuple() const = 0;

 protected:
  // Refuses a negative count, and a null pointer with a positive count, with VException.
  static void CheckCount(const void* values, Vlong n);
  // Throws VException proc / "Out of memory" / 2: an element store that could not be allocated.
  // Out of line, so that this header needs VException only declared (it is included while
  // VException.h itself is read).
  [[noreturn]] static void ThrowOutOfMemory(const char* proc);
  // The tuple form shared by every array class.
  static VTuple HandlesToTuple(const std::vector<_Vhandle*>& handles);
  // The raw handle an element holds, without a new reference.
  static _Vhandle* HandleOf(const VHandleBase& tool);
  // Element i of a tuple gives element `to` its handle, after to's type check: an integer resolved
  // through the core's table of live handles (0 leaves `to` empty), a handle with a new reference.
  // Any other type throws VTupleAccessException. Answers the handle taken from an integer (null
  // otherwise), whose external ownership the caller gives back with GiveBackOwnership.
  static _Vhandle* AssignElement(VHandleBase& to, const VTuple& tuple, Vlong i);
  // Gives back the external ownership of each handle taken from an integer, once per handle however
  // often the tuple named it.
  static void GiveBackOwnership(std::vector<_Vhandle*> taken) noexcept;

 private:
  // As SetFromTuple, but all or nothing: when an element is refused the array keeps the elements it
  // had. The load of an array output uses it (through the library's internal road), so a failed
  // load leaves the array as it was, as it leaves a single tool object holding its tool. This body
  // serves an array class that gives the five operations above alone: it keeps the elements as
  // their tuple of handles and sets them again from it when SetFromTuple throws. The library's own
  // arrays fill the new elements aside instead, and take no integer's external ownership then.
  virtual void LoadFromTuple(const VTuple& tuple);
  friend struct VHandleAccess;
  template <class T>
  friend class VHandleBaseArrayRef;
};

// The element store: T's objects made by one array allocation, and their number. Shared by the
// arrays that copy one another under its reference count; the elements themselves are not locked.
template <class T>
class VHandleBaseArrayRef : public VSmartPtrRef {
 public:
  VHandleBaseArrayRef() : tools_(nullptr), length_(0) {}
  VHandleBaseArrayRef(const VHandleBaseArrayRef&) = delete;
  VHandleBaseArrayRef& operator=(const VHandleBaseArrayRef&) = delete;
  ~VHandleBaseArrayRef() { Clear(); }

  // Destroys and frees the elements (each releases its handle).
  void Clear() {
    T* t = tools_;
    tools_ = nullptr;
    length_ = 0;
    delete[] t;
  }
  // Replaces the elements by n default-constructed ones; a negative n throws and keeps them.
  void Reset(Vlong n) {
    if (n < 0) VHandleBaseArray::CheckCount(nullptr, n);
    T* t = Make(n);
    Adopt(t, n);
  }
  // Replaces the elements by the n elements of an array made by Make (null for n 0), which the
  // store owns from now on; the old elements are destroyed after the new ones are in place.
  void Adopt(T* tools, Vlong n) noexcept {
    T* old = tools_;
    tools_ = tools;
    length_ = tools ? n : 0;
    delete[] old;
  }
  // n default-constructed elements for Adopt (null for n 0 or less).
  static T* Make(Vlong n) {
    if (n <= 0) return nullptr;
    T* t = new (std::nothrow) T[static_cast<size_t>(n)];
    if (!t) VHandleBaseArray::ThrowOutOfMemory("VHandleModelRef array creation");
    return t;
  }
  T* Tools() const { return tools_; }
  Vlong Length() const { return length_; }

 private:
  T* tools_;
  Vlong length_;
};

template <class T>
class VHandleArrayT : public VHandleBaseArray {
 public:
  using Store = VHandleBaseArrayRef<T>;

  VHandleArrayT() : ref_(NewStore()) {}
  // Shares the other array's store.
  VHandleArrayT(const VHandleArrayT& other) : VHandleBaseArray(other), ref_(other.ref_) {}
  ~VHandleArrayT() override = default;
  // Shares the other array's store from now on.
  VHandleArrayT& operator=(const VHandleArrayT& other) {
    ref_ = other.ref_;
    return *this;
  }

  void Clear() override { ref_->Clear(); }
  Vlong Length() const override { return ref_->Length(); }
  // The elements (null for an empty array); valid until the store's elements change.
  const T* Tools() const { return ref_->Tools(); }

  void SetFromTuple(const VTuple& t) override { Fill(t, true); }

  VTuple ConvertToTuple() const override {
    std::vector<_Vhandle*> handles(static_cast<size_t>(ref_->Length()));
    for (size_t i = 0; i < handles.size(); ++i) handles[i] = HandleOf(ref_->Tools()[i]);
    return HandlesToTuple(handles);
  }

 protected:
  // n elements, each assigned from the given object (semantic-type check, new reference). A
  // negative n, or no objects for a positive n, throws VException. Each array class's constructor
  // from objects runs it.
  VHandleArrayT(const T* tools, Vlong n) : ref_(NewStore()) {
    CheckCount(tools, n);
    if (n == 0) return;
    ref_->Reset(n);
    for (Vlong i = 0; i < n; ++i) ref_->Tools()[i] = tools[i];
  }

 private:
  void LoadFromTuple(const VTuple& tuple) override { Fill(tuple, false); }

  // With keep_filled (SetFromTuple) the old elements go first, and the new ones become the store's
  // also when one is refused (the elements set before it kept). Without, the new elements are made
  // and filled aside and replace the old ones only when all are set.
  void Fill(const VTuple& tuple, bool keep_filled) {
    const Vlong n = tuple.Length();
    if (keep_filled) ref_->Clear();
    T* fresh = Store::Make(n);
    std::vector<_Vhandle*> taken;
    try {
      for (Vlong i = 0; i < n; ++i) {
        _Vhandle* h = AssignElement(fresh[i], tuple, i);
        if (h) taken.push_back(h);
      }
    } catch (...) {
      if (!keep_filled) {
        delete[] fresh;
        throw;
      }
      ref_->Adopt(fresh, n);
      GiveBackOwnership(std::move(taken));
      throw;
    }
    ref_->Adopt(fresh, n);
    GiveBackOwnership(std::move(taken));
  }

  static Store* NewStore() {
    Store* s = new (std::nothrow) Store();
    if (!s) ThrowOutOfMemory("new");
    return s;
  }
  VSmartPtr<Store> ref_;
};

}  // namespace VeskarLib

#undef VESKARLIB_VHANDLEBASEARRAY_PENDING
#include "VeskarLib/VSerializedItem.h"

#endif  // VESKARLIB_VHANDLEBASEARRAY_H
