// VObject.h: the iconic object base. A VObjectBase owns one reference to a core object key (one key
// may stand for several objects) unless it was detached; VObject is the class of iconic object
// tuples of any class and the base of the image, region and contour classes.
#ifndef VESKARLIB_VOBJECT_H
#define VESKARLIB_VOBJECT_H

#include "VeskarLib/VDefs.h"

namespace VeskarLib {

class VLIB_API VObjectBase {
 public:
  // The undefined key.
  static long* const UNDEF;

  VObjectBase() : key_(nullptr), owned_(false) {}
  // copy true takes a new reference, false adopts the caller's; owned in both cases.
  VObjectBase(long* key, bool copy);
  VObjectBase(const VObjectBase& other);
  virtual ~VObjectBase();
  VObjectBase& operator=(const VObjectBase& other);

  // Releases an owned key; the object is empty afterwards.
  void Clear();
  void Reset() { Clear(); }
  // Replaces the key: the new reference is taken and checked before the old one is released.
  void SetKey(long* key, bool copy);
  void AdaptId(long* key) { SetKey(key, false); }
  long* Key() const { return key_; }
  long* Id() const { return key_; }
  // A new reference to the key (null for an empty object), owned by the caller.
  long* CopyKey() const;
  // The object no longer releases its key.
  void Detach() { owned_ = false; }
  bool IsInitialized() const { return key_ != nullptr; }

 protected:
  long* key_;
  bool owned_;
};

class VLIB_API VObject : public VObjectBase {
 public:
  VObject() = default;
  VObject(long* key, bool copy) : VObjectBase(key, copy) {}
  VObject(const VObject& other) = default;
  VObject& operator=(const VObject& other) = default;
};

}  // namespace VeskarLib

#endif  // VESKARLIB_VOBJECT_H
