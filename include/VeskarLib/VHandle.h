// VHandle.h: the handle base. A VHandleBase holds one reference to a core tool handle and releases it
// when destroyed or cleared; VHandle is the handle class of any semantic type and the base of every
// tool class, which adds only its semantic-type check and its operator members.
//
//   VHandle h(value);            // an integer form, resolved through the core's table of live handles
//   VHandle copy = h;            // a reference of its own
//   VHandle twin = h.Clone();    // serialised and deserialised by the core
#ifndef VESKARLIB_VHANDLE_H
#define VESKARLIB_VHANDLE_H

#include "VeskarLib/VDefs.h"
#include "VeskarLib/VString.h"

namespace VeskarLib {

class VSerializedItem;

class VLIB_API VHandleBase {
 public:
  VHandleBase() : handle_(nullptr) {}
  // The handle named by its integer form (see SetHandle); 0 gives an empty object.
  explicit VHandleBase(Vlong value);
  // A new reference to the other's handle; no type check.
  VHandleBase(const VHandleBase& other);
  virtual ~VHandleBase();
  // Checks the source through this object's AssertType, then holds a new reference; a failed check
  // leaves this object empty.
  VHandleBase& operator=(const VHandleBase& other);

  // Equal when the core finds both handles equal (tuple equality of one-value handle tuples).
  bool operator==(const VHandleBase& other) const;
  bool operator!=(const VHandleBase& other) const { return !(*this == other); }

  // Releases the reference; the object is empty afterwards.
  void Clear();
  // Hands one share of the tool to its integer form (GetHandle): the core keeps a reference for it,
  // so the integer names a live tool until an object takes it over (X(Vlong), SetHandle, an array
  // element from the integer) or the type's clear_all_* runs. The object keeps its own reference.
  //   Vlong n = dict.GetHandle();
  //   dict.InvalidateHandle();   // dict is empty; n still names the dictionary
  //   VDict again(n);            // takes the share over
  void Detach();
  // As Detach, then releases the object's own reference: the integer is the tool's owner.
  void InvalidateHandle();
  // True while the core reports the held handle valid (false for an empty object).
  bool IsInitialized() const;
  bool IsToolValid() const { return IsInitialized(); }
  // "H" and the handle's upper-case hexadecimal digits ("H0" for an empty object).
  VString ToString() const;
  // The handle's integer form (0 for an empty object).
  operator Vlong() const;
  Vlong GetHandle() const { return static_cast<Vlong>(*this); }
  // A one-value integer tuple of the integer form. It holds no reference: once the last object that
  // holds the tool is gone, the integer answers "Invalid handle". This conversion is what a tool
  // becomes where a VTuple is taken (VTuple t = dict, t.Append(dict), SetMessageTuple("k", dict));
  // a tuple that keeps the tool is VTuple(static_cast<const VHandle&>(dict)).
  operator VTuple() const;
  // Resolves the integer form through the core's table of live handles and holds a new reference
  // after this object's type check; 0 empties the object. An integer that names no live handle
  // throws VOperatorException; the handle's external ownership, if any, passes to this object.
  void SetHandle(Vlong value);

 protected:
  VHandleBase(_Vhandle* h, bool copy);
  // The raw handle, without a new reference.
  _Vhandle* GetHandleInternal() const { return handle_; }
  // Checks h's semantic type, then holds h (copy: with a new reference, else adopting the caller's)
  // and releases the old reference. A failed check leaves this object empty.
  void SetHandleInternal(_Vhandle* h, bool copy);
  // The class's semantic-type check; the base accepts every handle.
  virtual void AssertType(_Vhandle* h) const;
  // The check with the held handle.
  void AssertType() const { AssertType(handle_); }
  static _Vhandle* const HANDLE_INVALID;
  _Vhandle* handle_;

 private:
  // SetHandleInternal; with keep, a failed check leaves this object holding the tool it held.
  void HoldChecked(_Vhandle* h, bool copy, bool keep);
  // The library's own road to the raw handle (its loads, arrays and conversions; internal).
  friend struct VHandleAccess;
};

class VLIB_API VHandle : public VHandleBase {
 public:
  VHandle() = default;
  VHandle(const VHandle& other) = default;
  // The handle named by its integer form (see SetHandle); any semantic type.
  explicit VHandle(Vlong value);
  VHandle& operator=(const VHandle& other) = default;
  ~VHandle() override = default;

  bool operator==(const VHandle& other) const { return VHandleBase::operator==(other); }
  bool operator!=(const VHandle& other) const { return VHandleBase::operator!=(other); }

  // serialize_handle, then deserialize_handle into a new handle; the temporary item is released.
  VHandle Clone() const;
  // serialize_handle: this handle serialised into a new item.
  VSerializedItem SerializeHandle() const;
  // deserialize_handle: the handle the item holds, into this object.
  void DeserializeHandle(const VSerializedItem& item);
  // clear_handle: clears the tool in the core; this object keeps its reference.
  void ClearHandle() const;
  // tuple_is_valid_handle of this handle.
  VTuple TupleIsValidHandle() const;
  // tuple_is_serializable of this handle's integer form.
  Vlong TupleIsSerializable() const;
  // tuple_sem_type of this handle's integer form.
  VString TupleSemType() const;

 protected:
  VHandle(_Vhandle* h, bool copy) : VHandleBase(h, copy) {}
  friend class VeskarAPI;
  friend class VTuple;
};

// The exported empty handle. Built by the library's only static initialiser; the handle it may
// come to hold is released when the library is unloaded or the process ends.
VLIB_API extern VHandle VNULL;

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VHandle.uses.inc"
// VSerializedItem, answered by the serialising members written here (by VHandleBaseArray.h at
// its end while that header is read).
#ifndef VESKARLIB_VHANDLEBASEARRAY_PENDING
#include "VeskarLib/VSerializedItem.h"
#endif

#endif  // VESKARLIB_VHANDLE_H
