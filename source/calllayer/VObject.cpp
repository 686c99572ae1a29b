// VObject.cpp: ownership of core object keys. Every copy takes a reference, every destructor and
// clear gives one back; a detached object keeps its key without releasing it. Also the members of
// VObject that run the core's object operators.
#include "operator_ids.h"
#include "internal/CallLayer.h"
#include "VeskarLib/VObject.h"

#include <type_traits>

#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VWindow.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

long* const VObjectBase::UNDEF = nullptr;

VObjectBase::VObjectBase(long* key, bool copy) : key_(nullptr), owned_(false) {
  if (!key) return;
  key_ = copy ? VeskarAPI::CopyObject(key) : key;
  owned_ = true;
}

VObjectBase::VObjectBase(const VObjectBase& other) : key_(nullptr), owned_(false) {
  if (!other.key_) return;
  key_ = VeskarAPI::CopyObject(other.key_);
  owned_ = true;
}

VObjectBase::~VObjectBase() {
  if (owned_ && key_) VLIClearObject(key_);  // a destructor never throws
}

VObjectBase& VObjectBase::operator=(const VObjectBase& other) {
  if (this != &other) SetKey(other.key_, true);
  return *this;
}

void VObjectBase::Clear() {
  long* key = key_;
  bool owned = owned_;
  key_ = nullptr;
  owned_ = false;
  if (owned && key) VeskarAPI::ClearObject(key);
}

void VObjectBase::SetKey(long* key, bool copy) {
  // Take and check the new reference first: the key being assigned may be the one we own.
  long* fresh = key ? (copy ? VeskarAPI::CopyObject(key) : key) : nullptr;
  long* old = key_;
  bool owned = owned_;
  key_ = fresh;
  owned_ = fresh != nullptr;
  if (owned && old) VeskarAPI::ClearObject(old);
}

bool VObjectBase::operator==(const VObjectBase& other) const {
  return VeskarAPI::TestEqualObj(key_, other.key_);
}

long* VObjectBase::CopyKey() const { return key_ ? VeskarAPI::CopyObject(key_) : nullptr; }

// ---- operator members ----

namespace {

// One call with this object as iconic input 1, control inputs stored by `store`, and iconic output 1
// loaded into a new object that is answered.
template <class StoreInputs>
VObject RunToObject(int index, const VObject& self, StoreInputs&& store) {
  return VRunAnswer<VObject>(
      index,
      [&](void* p) {
        VeskarAPI::Store(p, 1, self);
        store(p);
        VeskarAPI::InitOutp(p, 1);
      },
      [&](void* p, VObject* answer) { VeskarAPI::Load(p, 1, answer); });
}

}  // namespace

VObject VObject::operator[](Vlong index) const {
  long* selected = SelectObjectForMember("VeskarLib::VObject::operator[]", key_, index);
  // The core answers a new reference; the result adopts it.
  return VObject(selected, false);
}

VObject VObject::Clone() const {
  VSerializedItem item = SerializeObject();
  VObject clone;
  clone.DeserializeObject(item);
  return clone;
}

VSerializedItem VObject::SerializeObject() const {
  return VRunAnswer<VSerializedItem>(
      vop::kSerializeObject,
      [&](void* p) {
        VeskarAPI::Store(p, 1, *this);
        VeskarAPI::InitOutp(p, 0);
      },
      [&](void* p, VSerializedItem* answer) { VeskarAPI::Load(p, 0, answer); });
}

void VObject::DeserializeObject(const VSerializedItem& item) {
  VRun(vop::kDeserializeObject, [&](void* p) {
    VeskarAPI::Store(p, 0, item);
    VeskarAPI::InitOutp(p, 1);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 1, this);
  });
}

VObject VObject::ObjDiff(const VObject& other) const {
  return RunToObject(vop::kObjDiff, *this, [&](void* p) { VeskarAPI::Store(p, 2, other); });
}

VObject VObject::ConcatObj(const VObject& other) const {
  return RunToObject(vop::kConcatObj, *this, [&](void* p) { VeskarAPI::Store(p, 2, other); });
}

VObject VObject::CopyObj(Vlong index, Vlong number) const {
  return RunToObject(vop::kCopyObj, *this, [&](void* p) {
    VeskarAPI::Store(p, 0, index);
    VeskarAPI::Store(p, 1, number);
  });
}

VObject VObject::SelectObj(const VTuple& index) const {
  return RunToObject(vop::kSelectObj, *this, [&](void* p) { VeskarAPI::Store(p, 0, index); });
}

VObject VObject::SelectObj(Vlong index) const {
  return RunToObject(vop::kSelectObj, *this, [&](void* p) { VeskarAPI::Store(p, 0, index); });
}

VObject VObject::InsertObj(const VObject& insert, Vlong index) const {
  return RunToObject(vop::kInsertObj, *this, [&](void* p) {
    VeskarAPI::Store(p, 2, insert);
    VeskarAPI::Store(p, 0, index);
  });
}

VObject VObject::RemoveObj(const VTuple& index) const {
  return RunToObject(vop::kRemoveObj, *this, [&](void* p) { VeskarAPI::Store(p, 0, index); });
}

VObject VObject::RemoveObj(Vlong index) const {
  return RunToObject(vop::kRemoveObj, *this, [&](void* p) { VeskarAPI::Store(p, 0, index); });
}

VObject VObject::ReplaceObj(const VObject& replacement, const VTuple& index) const {
  return RunToObject(vop::kReplaceObj, *this, [&](void* p) {
    VeskarAPI::Store(p, 2, replacement);
    VeskarAPI::Store(p, 0, index);
  });
}

VObject VObject::ReplaceObj(const VObject& replacement, Vlong index) const {
  return RunToObject(vop::kReplaceObj, *this, [&](void* p) {
    VeskarAPI::Store(p, 2, replacement);
    VeskarAPI::Store(p, 0, index);
  });
}

Vlong VObject::CountObj() const {
  Vlong result = 0;
  VRun(vop::kCountObj, [&](void* p) {
    VeskarAPI::Store(p, 1, *this);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, &result);
  });
  return result;
}

Vlong VObject::TestEqualObj(const VObject& other) const {
  Vlong result = 0;
  VRun(vop::kTestEqualObj, [&](void* p) {
    VeskarAPI::Store(p, 1, *this);
    VeskarAPI::Store(p, 2, other);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, &result);
  });
  return result;
}

namespace {

// compare_obj with the tolerance as a tuple (plain Store) or a single real.
template <class Epsilon>
Vlong CompareObjects(const VObject& self, const VObject& other, const Epsilon& epsilon) {
  Vlong result = 0;
  VRun(vop::kCompareObj, [&](void* p) {
    VeskarAPI::Store(p, 1, self);
    VeskarAPI::Store(p, 2, other);
    VeskarAPI::Store(p, 0, epsilon);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, &result);
  });
  return result;
}

}  // namespace

Vlong VObject::CompareObj(const VObject& other, const VTuple& epsilon) const {
  return CompareObjects(*this, other, epsilon);
}

Vlong VObject::CompareObj(const VObject& other, double epsilon) const { return CompareObjects(*this, other, epsilon); }

VTuple VObject::GetObjClass() const {
  return VRunAnswer<VTuple>(
      vop::kGetObjClass,
      [&](void* p) {
        VeskarAPI::Store(p, 1, *this);
        VeskarAPI::InitOutp(p, 0);
      },
      [&](void* p, VTuple* answer) { VeskarAPI::LoadEnc(p, 0, answer); });
}

VTuple VObject::GetChannelInfo(const VString& request, const VTuple& channel) const {
  return VRunAnswer<VTuple>(
      vop::kGetChannelInfo,
      [&](void* p) {
        VeskarAPI::Store(p, 1, *this);
        VeskarAPI::StoreEnc(p, 0, request);
        VeskarAPI::Store(p, 1, channel);
        VeskarAPI::InitOutp(p, 0);
      },
      [&](void* p, VTuple* answer) { VeskarAPI::LoadEnc(p, 0, answer); });
}

namespace {

template <class Text>
VString ChannelInfoText(const VObject& self, const Text& request, Vlong channel) {
  VString result;
  VRun(vop::kGetChannelInfo, [&](void* p) {
    VeskarAPI::Store(p, 1, self);
    if constexpr (std::is_same<Text, const wchar_t*>::value)
      VeskarAPI::Store(p, 0, request);
    else
      VeskarAPI::StoreEnc(p, 0, request);
    VeskarAPI::Store(p, 1, channel);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::LoadEnc(p, 0, &result);
  });
  return result;
}

}  // namespace

VString VObject::GetChannelInfo(const VString& request, Vlong channel) const {
  return ChannelInfoText(*this, request, channel);
}
VString VObject::GetChannelInfo(const char* request, Vlong channel) const {
  return ChannelInfoText(*this, request, channel);
}
VString VObject::GetChannelInfo(const wchar_t* request, Vlong channel) const {
  return ChannelInfoText(*this, request, channel);
}

void VObject::GenEmptyObj() {
  VRun(vop::kGenEmptyObj, [&](void* p) {
    VeskarAPI::InitOutp(p, 1);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 1, this);
  });
}

void VObject::IntegerToObj(void* pointer) {
  VRun(vop::kIntegerToObj, [&](void* p) {
    VeskarAPI::Store(p, 0, pointer);
    VeskarAPI::InitOutp(p, 1);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 1, this);
  });
}

void VObject::IntegerToObj(const VTuple& pointers) {
  VRun(vop::kIntegerToObj, [&](void* p) {
    VeskarAPI::Store(p, 0, pointers);
    VeskarAPI::InitOutp(p, 1);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 1, this);
  });
}

VTuple VObject::ObjToInteger(Vlong index, Vlong number) const {
  return VRunAnswer<VTuple>(
      vop::kObjToInteger,
      [&](void* p) {
        VeskarAPI::Store(p, 1, *this);
        VeskarAPI::Store(p, 0, index);
        VeskarAPI::Store(p, 1, number);
        VeskarAPI::InitOutp(p, 0);
      },
      [&](void* p, VTuple* answer) { VeskarAPI::Load(p, 0, answer); });
}

void VObject::DispObj(const VWindow& window) const {
  VRun(vop::kDispObj, [&](void* p) {
    VeskarAPI::Store(p, 1, *this);
    VeskarAPI::Store(p, 0, window);
    VeskarAPI::CallProcedure(p);
  });
}

namespace {

template <class Text>
void ReadObjectInto(VObject* self, const Text& file) {
  VRun(vop::kReadObject, [&](void* p) {
    if constexpr (std::is_same<Text, const wchar_t*>::value)
      VeskarAPI::Store(p, 0, file);
    else
      VeskarAPI::StoreEnc(p, 0, file);
    VeskarAPI::InitOutp(p, 1);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 1, self);
  });
}

template <class Text>
void WriteObjectTo(const VObject& self, const Text& file) {
  VRun(vop::kWriteObject, [&](void* p) {
    VeskarAPI::Store(p, 1, self);
    if constexpr (std::is_same<Text, const wchar_t*>::value)
      VeskarAPI::Store(p, 0, file);
    else
      VeskarAPI::StoreEnc(p, 0, file);
    VeskarAPI::CallProcedure(p);
  });
}

}  // namespace

void VObject::ReadObject(const VString& file) { ReadObjectInto(this, file); }
void VObject::ReadObject(const char* file) { ReadObjectInto(this, file); }
void VObject::ReadObject(const wchar_t* file) { ReadObjectInto(this, file); }
void VObject::WriteObject(const VString& file) const { WriteObjectTo(*this, file); }
void VObject::WriteObject(const char* file) const { WriteObjectTo(*this, file); }
void VObject::WriteObject(const wchar_t* file) const { WriteObjectTo(*this, file); }

}  // namespace VeskarLib
