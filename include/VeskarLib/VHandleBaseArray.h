// VHandleBaseArray.h: arrays of tool objects. VHandleBaseArray is the abstract base through which the
// call layer stores and loads every tool array (StoreKA, Load); VHandleBaseArrayRef<T> is the
// reference-counted element store that copies of an array share, and VHandleArrayT<T> the template
// every array class XArray instantiates for its element class X.
//
//   VHandleArray a(handles, 3);  // three elements, each with its own reference
//   VHandleArray b = a;          // shares a's store
//   b.Clear();                   // a.Length() == 0 as well
#ifndef VESKARLIB_VHANDLEBASEARRAY_H
#define VESKARLIB_VHANDLEBASEARRAY_H

#include <new>
#include <vector>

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
  // live handles); a handle of another semantic type throws.
  virtual void SetFromTuple(const VTuple& tuple) = 0;
  // One handle per element, in element order; an empty tuple for an empty array.
  virtual VTuple ConvertToTuple() const = 0;

 protected:
  // The tuple form shared by every array class.
  static VTuple HandlesToTuple(const std::vector<_Vhandle*>& handles);
  // Element i of a tuple gives element `to` its handle: an integer by SetHandle (resolved through
  // the core's table of live handles), a handle with a new reference; both after to's type check.
  // Any other type throws VTupleAccessException.
  static void AssignElement(VHandleBase& to, const VTuple& tuple, Vlong i);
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
  // Replaces the elements by n default-constructed ones.
  void Reset(Vlong n) {
    Clear();
    if (n <= 0) return;
    T* t = new (std::nothrow) T[static_cast<size_t>(n)];
    if (!t) VException::Throw("VHandleModelRef array creation", "Out of memory", 2);
    tools_ = t;
    length_ = n;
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
  // n elements, each assigned from the given object (semantic-type check, new reference).
  VHandleArrayT(const T* tools, Vlong n) : ref_(NewStore()) {
    if (n <= 0) return;
    ref_->Reset(n);
    for (Vlong i = 0; i < n; ++i) ref_->Tools()[i] = tools[i];
  }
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

  void SetFromTuple(const VTuple& tuple) override {
    Vlong n = tuple.Length();
    ref_->Reset(n);
    for (Vlong i = 0; i < n; ++i) AssignElement(ref_->Tools()[i], tuple, i);
  }

  VTuple ConvertToTuple() const override {
    std::vector<_Vhandle*> handles(static_cast<size_t>(ref_->Length()));
    for (size_t i = 0; i < handles.size(); ++i) handles[i] = ref_->Tools()[i].GetHandleInternal();
    return HandlesToTuple(handles);
  }

 private:
  static Store* NewStore() {
    Store* s = new (std::nothrow) Store();
    if (!s) VException::Throw("new", "Out of memory", 2);
    return s;
  }
  VSmartPtr<Store> ref_;
};

}  // namespace VeskarLib

#endif  // VESKARLIB_VHANDLEBASEARRAY_H
