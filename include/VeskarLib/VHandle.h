// VHandle.h: the handle base. A VHandleBase holds one reference to a core tool handle and releases it
// when destroyed or cleared; VHandle is the handle class of any semantic type and the base of every
// tool class, which adds only its semantic-type check and its operator members.
#ifndef VESKARLIB_VHANDLE_H
#define VESKARLIB_VHANDLE_H

#include "VeskarLib/VDefs.h"

namespace VeskarLib {

class VLIB_API VHandleBase {
 public:
  VHandleBase() : handle_(nullptr) {}
  VHandleBase(const VHandleBase& other);
  virtual ~VHandleBase();
  VHandleBase& operator=(const VHandleBase& other);

  // Releases the reference; the object is empty afterwards.
  void Clear();
  // True when a handle is held.
  bool IsInitialized() const { return handle_ != nullptr; }
  // The handle's integer form (0 for an empty object).
  operator Vlong() const;
  // Resolves the integer form through the core's table of live handles and holds a new reference;
  // 0 empties the object; an integer that names no live handle throws VOperatorException.
  void SetHandle(Vlong value);

  // The raw handle, without a new reference.
  _Vhandle* GetHandleInternal() const { return handle_; }
  // Releases the own reference, checks h's semantic type, then holds h (copy: with a new reference).
  void SetHandleInternal(_Vhandle* h, bool copy);

 protected:
  VHandleBase(_Vhandle* h, bool copy);
  // The class's semantic-type check; the base accepts every handle.
  virtual void AssertType(_Vhandle* h) const;
  static _Vhandle* const HANDLE_INVALID;
  _Vhandle* handle_;
};

class VLIB_API VHandle : public VHandleBase {
 public:
  VHandle() = default;
  VHandle(const VHandle& other) = default;
  // The handle named by its integer form (see SetHandle).
  explicit VHandle(Vlong value);
  VHandle& operator=(const VHandle& other) = default;

 protected:
  VHandle(_Vhandle* h, bool copy) : VHandleBase(h, copy) {}
  friend class VeskarAPI;
  friend class VTuple;
};

}  // namespace VeskarLib

#endif  // VESKARLIB_VHANDLE_H
