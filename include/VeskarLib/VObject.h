// VObject.h: the iconic object base. A VObjectBase owns one reference to a core object key (one key
// may stand for several objects) unless it was detached; VObject is the class of iconic object
// tuples of any class and the base of the image, region and contour classes.
//
//   VObject a;  a.GenEmptyObj();           // an empty object tuple of the core
//   VObject b = a.ConcatObj(a);            // a new key, owned by b
//   VObject first = b[1];                  // its own reference, outlives b
//   bool same = a.TestEqualObj(b) != 0;
#ifndef VESKARLIB_VOBJECT_H
#define VESKARLIB_VOBJECT_H

#include "VeskarLib/VDefs.h"
#include "VeskarLib/VString.h"
#include "VeskarLib/VTuple.h"

namespace VeskarLib {

class VSerializedItem;
class VWindow;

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

  // The core's test_equal_obj of both keys; != its negation.
  bool operator==(const VObjectBase& other) const;
  bool operator!=(const VObjectBase& other) const { return !(*this == other); }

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

// Every member that runs an operator passes this object as iconic input 1 and throws
// VOperatorException when the core fails; a member without a result loads into *this.
class VLIB_API VObject : public VObjectBase {
 public:
  VObject() = default;
  VObject(long* key, bool copy) : VObjectBase(key, copy) {}
  VObject(const VObject& other) = default;
  VObject& operator=(const VObject& other) = default;

  // The object at index (as the core counts it) with its own reference.
  VObject operator[](Vlong index) const;
  // serialize_object, then deserialize_object into a new object; the temporary item is released.
  VObject Clone() const;
  VSerializedItem SerializeObject() const;
  void DeserializeObject(const VSerializedItem& item);

  VObject ObjDiff(const VObject& other) const;
  VObject ConcatObj(const VObject& other) const;
  VObject CopyObj(Vlong index, Vlong number) const;
  VObject SelectObj(const VTuple& index) const;
  VObject SelectObj(Vlong index) const;
  VObject InsertObj(const VObject& insert, Vlong index) const;
  VObject RemoveObj(const VTuple& index) const;
  VObject RemoveObj(Vlong index) const;
  VObject ReplaceObj(const VObject& replacement, const VTuple& index) const;
  VObject ReplaceObj(const VObject& replacement, Vlong index) const;
  Vlong CountObj() const;

  // test_equal_obj: not 0 when the core finds this object and other equal.
  Vlong TestEqualObj(const VObject& other) const;
  // compare_obj with a tolerance tuple (plain Store) or a single real tolerance.
  Vlong CompareObj(const VObject& other, const VTuple& epsilon) const;
  Vlong CompareObj(const VObject& other, double epsilon) const;
  // get_obj_class: the class name of every object, in the interface encoding.
  VTuple GetObjClass() const;
  VTuple GetChannelInfo(const VString& request, const VTuple& channel) const;
  VString GetChannelInfo(const VString& request, Vlong channel) const;
  VString GetChannelInfo(const char* request, Vlong channel) const;
  VString GetChannelInfo(const wchar_t* request, Vlong channel) const;

  // gen_empty_obj: the empty object tuple, into this object.
  void GenEmptyObj();
  // integer_to_obj: the objects an integer names, checked by the core, into this object.
  void IntegerToObj(void* pointer);
  void IntegerToObj(const VTuple& pointers);
  VTuple ObjToInteger(Vlong index, Vlong number) const;
  // disp_obj: shows the objects in the window.
  void DispObj(const VWindow& window) const;
  void ReadObject(const VString& file);
  void ReadObject(const char* file);
  void ReadObject(const wchar_t* file);
  void WriteObject(const VString& file) const;
  void WriteObject(const char* file) const;
  void WriteObject(const wchar_t* file) const;

 private:
  // The class check of the iconic classes; a VObject takes objects of every class.
  void AssertObjectClass() const {}
};

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VObject.uses.inc"
// VSerializedItem, answered by the serialising members written here (by VHandleBaseArray.h at
// its end while that header is read).
#ifndef VESKARLIB_VHANDLEBASEARRAY_PENDING
#include "VeskarLib/VSerializedItem.h"
#endif

#endif  // VESKARLIB_VOBJECT_H
