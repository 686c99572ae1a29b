// VHandle.cpp: ownership of core tool handles and the operator members of VHandle. A handle object
// always owns the reference it holds; integers turned into handles are resolved by the core
// (VeskarAPI::VlongToHandle), never used as pointers. Also the exported VNULL.
#include "operator_ids.h"
#include "VeskarLib/VHandle.h"

#include "internal/CallLayer.h"

#include <cstdint>
#include <cstdio>

#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

_Vhandle* const VHandleBase::HANDLE_INVALID = nullptr;

namespace {

// The integer form a caller was given by Detach or InvalidateHandle holds a share of the handle's
// external ownership, with a reference of the core's; the object that takes the integer over holds
// a reference of its own first and then gives that share back. A handle without a share is left as
// it is (the integer came from a plain conversion), and the null handle is not passed to the core.
void GiveBackExternalOwnership(_Vhandle* h) noexcept {
  if (h) VLIReleaseExternalOwnership(h);
}

}  // namespace

VHandleBase::VHandleBase(_Vhandle* h, bool copy) : handle_(nullptr) {
  if (h) handle_ = copy ? VeskarAPI::CopyHandle(h) : h;
}

VHandleBase::VHandleBase(Vlong value) : handle_(nullptr) {
  if (value == 0) return;
  // The base's AssertType accepts every handle; a derived class checks after its own construction.
  handle_ = VeskarAPI::VlongToHandle(value);
  GiveBackExternalOwnership(handle_);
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

bool VHandleBase::operator==(const VHandleBase& other) const {
  return VeskarAPI::TestEqualHandle(handle_, other.handle_);
}

void VHandleBase::Clear() {
  _Vhandle* h = handle_;
  handle_ = nullptr;
  if (h) VeskarAPI::ClearHandle(h);
}

void VHandleBase::Detach() {
  if (handle_) VeskarAPI::AcquireExternalOwnership(handle_);
}

void VHandleBase::InvalidateHandle() {
  if (!handle_) return;
  VeskarAPI::AcquireExternalOwnership(handle_);
  Clear();
}

bool VHandleBase::IsInitialized() const { return handle_ && VeskarAPI::HandleIsValid(handle_); }

VString VHandleBase::ToString() const {
  char text[32];
  std::snprintf(text, sizeof text, "H%llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle_)));
  return VString(text);
}

VHandleBase::operator Vlong() const { return handle_ ? VeskarAPI::HandleToVlong(handle_) : 0; }

VHandleBase::operator VTuple() const { return VTuple(static_cast<Vlong>(*this)); }

void VHandleBase::AssertType(_Vhandle*) const {}

void VHandleBase::SetHandleInternal(_Vhandle* h, bool copy) { HoldChecked(h, copy, false); }

void VHandleBase::HoldChecked(_Vhandle* h, bool copy, bool keep) {
  // Check and take the new reference before giving up the old one: h may be the handle we hold.
  if (h) {
    try {
      AssertType(h);
    } catch (...) {
      if (!copy) VLIClearHandle(h);  // an adopted reference is ours to give back
      if (!keep) Clear();
      throw;
    }
  }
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
  SetHandleInternal(h, false);                   // adopts h, or gives it back when the check fails
  GiveBackExternalOwnership(handle_);
}

Vlong HoldForInteger(const char* name, const VHandleBase& made) {
  _Vhandle* h = VHandleAccess::Raw(made);
  if (!h) return 0;
  Vlong value = 0;
  ThrowIfRefused(name, VLIHandleToLong(h, &value));
  Vlong shares = 0;
  ThrowIfRefused(name, VLIAcquireExternalOwnership(h, &shares));  // refused: no integer is answered
  return value;
}

void VHandleAccess::SetKeeping(VHandleBase& target, _Vhandle* h, bool copy) { target.HoldChecked(h, copy, true); }

// ---- VHandle ----

VHandle::VHandle(Vlong value) : VHandleBase(value) { AssertType(); }

VHandle VHandle::Clone() const {
  VSerializedItem item = SerializeHandle();
  VHandle clone;
  clone.DeserializeHandle(item);
  return clone;
}

VSerializedItem VHandle::SerializeHandle() const {
  return VRunAnswer<VSerializedItem>(
      vop::kSerializeHandle,
      [&](void* p) {
        VeskarAPI::Store(p, 0, *this);
        VeskarAPI::InitOutp(p, 0);
      },
      [&](void* p, VSerializedItem* answer) { VeskarAPI::Load(p, 0, answer); });
}

void VHandle::DeserializeHandle(const VSerializedItem& item) {
  VRun(vop::kDeserializeHandle, [&](void* p) {
    VeskarAPI::Store(p, 0, item);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, this);
  });
}

void VHandle::ClearHandle() const {
  VRun(vop::kClearHandle, [&](void* p) {
    VeskarAPI::Store(p, 0, *this);
    VeskarAPI::CallProcedure(p);
  });
}

VTuple VHandle::TupleIsValidHandle() const {
  return VRunAnswer<VTuple>(
      vop::kTupleIsValidHandle,
      [&](void* p) {
        VeskarAPI::Store(p, 0, *this);
        VeskarAPI::InitOutp(p, 0);
      },
      [&](void* p, VTuple* answer) { VeskarAPI::Load(p, 0, answer); });
}

Vlong VHandle::TupleIsSerializable() const {
  // The handle itself as a one-value tuple: the core types the handle, not its integer form (which
  // it would answer as an integer). Kept until the call has ended.
  VTuple self(*this);
  Vlong result = 0;
  VRun(vop::kTupleIsSerializable, [&](void* p) {
    VeskarAPI::StoreEnc(p, 0, self);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, &result);
  });
  return result;
}

VString VHandle::TupleSemType() const {
  VTuple self(*this);
  VString result;
  VRun(vop::kTupleSemType, [&](void* p) {
    VeskarAPI::StoreEnc(p, 0, self);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::LoadEnc(p, 0, &result);
  });
  return result;
}

// The library's only own static object. Its destructor, registered by the static initialiser, is
// the exit handler: it releases a handle that VNULL came to hold.
VHandle VNULL;

}  // namespace VeskarLib
