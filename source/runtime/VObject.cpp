// VObject.cpp: ownership of core object keys. Every copy takes a reference, every destructor and
// clear gives one back; a detached object keeps its key without releasing it.
#include "VeskarLib/VObject.h"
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

long* VObjectBase::CopyKey() const { return key_ ? VeskarAPI::CopyObject(key_) : nullptr; }

}  // namespace VeskarLib
