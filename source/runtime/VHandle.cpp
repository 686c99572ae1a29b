// VHandle.cpp: ownership of core tool handles. A handle object always owns the reference it holds;
// integers turned into handles are resolved through the core's table of live handles.
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

_Vhandle* const VHandleBase::HANDLE_INVALID = nullptr;

VHandleBase::VHandleBase(_Vhandle* h, bool copy) : handle_(nullptr) {
  if (h) handle_ = copy ? VeskarAPI::CopyHandle(h) : h;
}

VHandleBase::VHandleBase(const VHandleBase& other) : handle_(nullptr) {
  if (other.handle_) handle_ = VeskarAPI::CopyHandle(other.handle_);
}

VHandleBase::~VHandleBase() {
  if (handle_) VLIClearHandle(handle_);  // a destructor never throws
}

VHandleBase& VHandleBase::operator=(const VHandleBase& other) {
  if (this != &other) SetHandleInternal(other.handle_, true);
  return *this;
}

void VHandleBase::Clear() {
  _Vhandle* h = handle_;
  handle_ = nullptr;
  if (h) VeskarAPI::ClearHandle(h);
}

VHandleBase::operator Vlong() const { return handle_ ? VeskarAPI::HandleToVlong(handle_) : 0; }

void VHandleBase::AssertType(_Vhandle*) const {}

void VHandleBase::SetHandleInternal(_Vhandle* h, bool copy) {
  // Check and take the new reference before giving up the old one: h may be the handle we hold.
  if (h) AssertType(h);
  _Vhandle* fresh = h ? (copy ? VeskarAPI::CopyHandle(h) : h) : nullptr;
  _Vhandle* old = handle_;
  handle_ = fresh;
  if (old) VeskarAPI::ClearHandle(old);
}

void VHandleBase::SetHandle(Vlong value) {
  if (value == 0) {
    Clear();
    return;
  }
  _Vhandle* h = VeskarAPI::VlongToHandle(value);  // refused unless it names a live handle
  try {
    SetHandleInternal(h, false);
  } catch (...) {
    VLIClearHandle(h);
    throw;
  }
}

VHandle::VHandle(Vlong value) { SetHandle(value); }

}  // namespace VeskarLib
