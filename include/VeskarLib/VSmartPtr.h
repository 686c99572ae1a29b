// VSmartPtr.h: the intrusive reference count VSmartPtrRef and the smart pointer VSmartPtr<T> that
// holds one count of its pointee and deletes it with the last one. Tuple data, tuple element
// selections and the element stores of tool arrays are shared through them.
#ifndef VESKARLIB_VSMARTPTR_H
#define VESKARLIB_VSMARTPTR_H

#include <atomic>
#include <cassert>

#include "VeskarLib/VDefs.h"

// Intrusive reference count; starts at 0, is never copied from another object.
class VLIB_API VSmartPtrRef {
 public:
  VSmartPtrRef() : count_(0) {}
  VSmartPtrRef(const VSmartPtrRef&) : count_(0) {}
  // Leaves the target's count unchanged.
  VSmartPtrRef& operator=(const VSmartPtrRef&) { return *this; }

  // Counts one more owner. Relaxed would do for the increment itself, but the count is also read by
  // copy-on-write decisions, so full ordering keeps those reads simple.
  void addref() const { count_.fetch_add(1, std::memory_order_seq_cst); }
  // Gives back one owner; answers true exactly when this decrement brought the count to 0, so that
  // of several threads releasing at once only one deletes the object.
  bool deref() const {
    unsigned int before = count_.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0 && "deref of an object without owners");
    return before == 1;
  }
  // A snapshot of the count.
  unsigned int GetCount() const { return count_.load(std::memory_order_relaxed); }

 private:
  mutable std::atomic<unsigned int> count_;
};

namespace VeskarLib {

// Owns one count of a T derived from VSmartPtrRef; deletes T when that count was the last.
template <class T>
class VSmartPtr {
 public:
  VSmartPtr() : ptr_(nullptr) {}
  VSmartPtr(T* p) : ptr_(p) {  // NOLINT: implicit like a raw pointer
    if (ptr_) ptr_->addref();
  }
  VSmartPtr(const VSmartPtr<T>& other) : ptr_(other.ptr_) {
    if (ptr_) ptr_->addref();
  }
  virtual ~VSmartPtr() { release(); }

  // Takes p; the old pointee is released first, unless p is the object already held.
  virtual VSmartPtr<T>& operator=(T* p) {
    reset(p);
    return *this;
  }
  virtual VSmartPtr<T>& operator=(const VSmartPtr<T>& other) {
    reset(other.ptr_);
    return *this;
  }

  bool operator!() const { return ptr_ == nullptr; }
  explicit operator bool() const { return ptr_ != nullptr; }
  bool operator==(const VSmartPtr<T>& o) const { return ptr_ == o.ptr_; }
  bool operator==(const T* p) const { return ptr_ == p; }
  bool operator!=(const VSmartPtr<T>& o) const { return ptr_ != o.ptr_; }
  bool operator!=(const T* p) const { return ptr_ != p; }
  T* operator->() const { return ptr_; }
  T* Ref() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  operator T&() const { return *ptr_; }
  // Releases the pointee; the pointer is null afterwards.
  void Reset() { release(); }

 protected:
  void addref() {
    if (ptr_) ptr_->addref();
  }
  void deref() { release(); }
  void reset(T* p) {
    if (p == ptr_) return;  // identity: self-assignment keeps the count
    release();
    ptr_ = p;
    if (ptr_) ptr_->addref();
  }

 private:
  // The pointer is cleared before the pointee may be deleted, so it never points at a dying object.
  void release() {
    T* p = ptr_;
    if (!p) return;
    ptr_ = nullptr;
    if (static_cast<const VSmartPtrRef*>(p)->deref()) delete p;
  }
  T* ptr_;
};

}  // namespace VeskarLib

#endif  // VESKARLIB_VSMARTPTR_H
