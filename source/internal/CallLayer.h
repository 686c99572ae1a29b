// CallLayer.h: what the call layer shares with the value classes and the classes of the library
// (internal: included by its path, "internal/CallLayer.h"; nothing it declares leaves the library).
#ifndef VESKARLIB_CALLLAYER_H
#define VESKARLIB_CALLLAYER_H

#include <string>

#include "VeskarLib/VDefs.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VHandleBaseArray.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VTupleData.h"

namespace VeskarLib {

// A record of one value held in place, without element storage: the usual input and answer of a
// call. Of any type, of the type given, and of a number (an integer or a real, which owns nothing).
inline bool OneInPlace(const VCTUPLE& r) { return r.length == 1 && !r.array; }
inline bool OneInPlace(const VCTUPLE& r, int type) { return OneInPlace(r) && r.type == type; }
inline bool NumberInPlace(const VCTUPLE& r) { return OneInPlace(r) && (r.type == V_TYPE_LONG || r.type == V_TYPE_DOUBLE); }

// Leaves a record that owns nothing (any more) empty, as the core's clear of it would leave it.
inline void EmptyRecord(VCTUPLE& r) {
  r.type = V_TYPE_UNDEF;
  r.length = 0;
  r.array = nullptr;
  r.elem = &r.val;
}

// Grants the call layer the protected tuple members it needs.
struct VTupleAccess {
  static void SetFromVctuple(VTuple& t, const VCTUPLE& r) { t.SetFromVctuple(r, false); }
  static VTupleData* Data(const VTuple& t) { return t.Data(); }
  // One integer or real held in place into a tuple that holds a number of the same type directly:
  // the value is written in place (the record owns nothing) and true answered; false leaves both
  // as they were. The shared empty data has type 0 and never matches.
  // A data object's record has the type of its class (the class is chosen by the record's type, and
  // its writes keep it), so the record alone tells the number data this writes into.
  static bool SetNumberInPlace(VTuple& t, const VCTUPLE& record) {
    if (t.shared_ || !NumberInPlace(record)) return false;
    VCTUPLE* own = t.direct_->GetCoreTuple();
    if (own->type != record.type || own->array) return false;
    own->val = record.val;
    own->length = 1;
    return true;
  }
  // One integer or real held in place (record of type 1 or 2, length 1, no array) into a tuple:
  // written in place when the tuple holds a number of that type directly, else the tuple's data is
  // replaced by a new one-value data object. Throws VException "new" / "Out of memory" / 2 (the
  // tuple then stays as it was).
  static void SetNumber(VTuple& t, const VCTUPLE& record) {
    if (!SetNumberInPlace(t, record)) ReplaceByNumber(t, record);
  }
  static void ReplaceByNumber(VTuple& t, const VCTUPLE& record);
  // One text held in place (record of type 4, length 1, no array) handed over into a tuple that
  // holds one text directly in the library's own text data: the tuple's record takes the record's
  // text block, its old text is freed, and true is answered; the caller then empties the record.
  // False leaves both as they were.
  static bool TakeTextInPlace(VTuple& t, const VCTUPLE& record);
};

// The library's own road to a handle object's raw handle and to the loads that keep what a target
// held when it refuses the new one; none of it is part of the public interface.
struct VHandleAccess {
  static _Vhandle* Raw(const VHandleBase& h) { return h.GetHandleInternal(); }
  static void Set(VHandleBase& h, _Vhandle* raw, bool copy) { h.SetHandleInternal(raw, copy); }
  // As Set, but a failed type check leaves h holding the tool it held (an adopted raw is given
  // back): the load of an output into a tool object never empties the caller's object.
  static void SetKeeping(VHandleBase& h, _Vhandle* raw, bool copy);
  // The all-or-nothing load of an array output (VHandleBaseArray::LoadFromTuple).
  static void LoadArray(VHandleBaseArray& a, const VTuple& t) { a.LoadFromTuple(t); }
};

// The integer form of a new tool object's handle, with one share of the handle's external ownership
// so that the tool outlives the object (as Detach hands it over); a refusal of either throws
// VOperatorException under `name` with the core's detail, and no integer is answered.
Vlong HoldForInteger(const char* name, const VHandleBase& made);

// One integer or real held in place (a record of type 1 or 2, length 1, no array) as a fresh data
// object, the usual answer of a call; throws VException "new" / "Out of memory" / 2.
VTupleData* NewNumberData(const VCTUPLE& record);
// Deletes data a tuple held directly (never the shared empty data).
void DeleteDirectData(VTupleData* data) noexcept;

// What the library sets on an exception beyond the constructors: the extended message captured when
// a core operator or core function failed, the name and message of a member that wraps a core
// primitive, and the detail beside the fixed text of a tuple access failure.
struct VOperatorExceptionAccess {
  static void SetCaptured(VOperatorException& e, const std::string& message) noexcept;
  static void Rename(VOperatorException& e, const char* member, const char* message) noexcept;
  static void SetCaptured(VTupleAccessException& e, const std::string& detail) noexcept;
};

// The core's extended message of the failure it recorded last on this thread, naming the operator
// once; empty when it cannot be read (never throws). Called right after the operator's run failed,
// or after a core function refused (every refusal of the core writes it).
std::string CaptureExtendedMessage() noexcept;

// A core function's refusal outside an operator's call (a handle conversion, an object or handle
// primitive, the window stack, a string's transcoding): returns for 2, otherwise throws
// VOperatorException under `name` with the code, carrying the detail the core wrote for it.
[[noreturn]] void ThrowRefused(const char* name, unsigned code);
inline void ThrowIfRefused(const char* name, unsigned code) {
  if (__builtin_expect(code != V_MSG_OK, 0)) ThrowRefused(name, code);
}

// A tuple access failure: VTupleAccessException with the fixed text `message` (its ErrorMessage),
// and beside it the detail that says which index, length or type caused it.
[[noreturn]] void ThrowTupleAccess(const char* message, const std::string& detail);

// The object selected by index from key, for the member `member` (e.g. "VeskarLib::VImage::operator[]"):
// an index the core refuses throws the core's VOperatorException under the member's name, its
// message naming the index and the number of objects.
long* SelectObjectForMember(const char* member, long* key, Vlong index);

// Throws VTupleAccessException "Input parameter 2 ('Value') must have one element or the same number
// of elements as parameter 1 ('Index')", its detail naming both counts.
[[noreturn]] void ThrowCountMismatch(Vlong values, Vlong indices);

// Throws VTupleAccessException "Index out of range", its detail naming the index and the tuple's
// length.
[[noreturn]] void ThrowIndexOutOfRange(Vlong index, Vlong length);

// The reaction setting of a call on this thread: read from the live instance, or as captured when
// the failure rule deleted it; false for an instance this thread does not know.
bool ReactionSettingOf(void* proc);

}  // namespace VeskarLib

#endif  // VESKARLIB_CALLLAYER_H
