// VeskarAPILoad.cpp: the call layer's loads of outputs out of a procedure instance. An output's
// record is read once to choose its road: one number or one text of an untraced instance is
// written into the target without a call, everything else takes the general road.
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CallProtocol.h"
#include "internal/CoreMemory.h"
#include "internal/VStringData.h"
#include "VeskarLib/VDataBase.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VHandleBaseArray.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"
#include "internal/OutOfMemory.h"

namespace VeskarLib {

namespace {

const char* const kFile = "VeskarAPILoad.cpp";

long** OutputKey(void* proc, int k) {
  VProcCallRecord* call = CallRec(proc);
  if (k < 1 || k > V_MAX_ICONIC_OUTPUTS || !call->outp_key[k]) FailureRule(proc, kBadParameterIndex);
  return call->outp_key[k];
}

// Output i (a valid index) no longer belongs to the instance: its deletion leaves the record alone.
inline void ClearPending(void* proc, int i) { CallRec(proc)->pending_mask &= ~(1u << i); }

// What an output record holds, read once by each load to choose its road.
enum class OutputShape {
  kBadIndex,       // no record: the index names no control output of the instance
  kEmpty,          // no value
  kNumberInPlace,  // one integer or real held in place: owns nothing
  kOneText,        // one text held in place: owns its one block
  kOneType,        // values of one type (in element storage, or one handle held in place)
  kMixed           // typed cells
};
inline OutputShape ShapeOf(const VCTUPLE* out) {
  if (!out) return OutputShape::kBadIndex;
  if (out->length <= 0) return OutputShape::kEmpty;
  if (out->type == V_TYPE_MIXED) return OutputShape::kMixed;
  if (NumberInPlace(*out)) return OutputShape::kNumberInPlace;
  if (OneInPlace(*out, V_TYPE_STRING)) return OutputShape::kOneText;
  return OutputShape::kOneType;
}

// Output i was loaded and its record owns nothing now: it is left empty, as clearing it would leave
// it, and no longer pending.
inline void EmptyLoaded(void* proc, int i, VCTUPLE* out) {
  EmptyRecord(*out);
  ClearPending(proc, i);
}

// The failure rule for a VOperatorException raised inside a step (a handle conversion the core
// refused while an output was loaded): its code, and the detail it carries.
__attribute__((noinline, cold)) void FailureRuleFor(void* proc, const VOperatorException& raised) {
  const char* text = raised.CapturedExtendedErrorMessage().TextA();
  const std::string captured = text ? text : "";
  FailureRule(proc, raised.ErrorCode(), &captured);
}

// Legacy handle mode: handles of an output arrive as their integers, and each integer owns its tool
// as the integer of a Detach does: it gets a share of the handle's external ownership in place of
// the output's reference (a fresh tool would otherwise die with the output), which an object that
// takes the integer over, a clear of the tool or the type's clear_all gives back.
void LegacyHandlesToIntegers(VTuple* target) {
  VTupleData* data = VTupleAccess::Data(*target);
  VCTUPLE* t = data->GetCoreTuple();
  if (t->type == V_TYPE_HANDLE) {
    Vlong n = t->length;
    std::vector<Vlong> values(static_cast<size_t>(n));
    _Vhandle** hs = static_cast<_Vhandle**>(t->elem);
    for (Vlong k = n; k-- > 0;) values[static_cast<size_t>(k)] = hs[k] ? VeskarAPI::HandleToVlong(hs[k]) : 0;
    VTuple integers = n == 1 ? VTuple(values[0]) : VTuple(values.data(), n);
    // Each handle is live (the target still holds it); the target's references go below.
    for (Vlong k = 0; k < n; ++k)
      if (hs[k]) VLIAcquireExternalOwnership(hs[k], nullptr);
    *target = std::move(integers);
  } else if (t->type == V_TYPE_MIXED) {
    Vcpar* cells = static_cast<Vcpar*>(t->elem);
    for (Vlong k = t->length; k-- > 0;) {
      if (cells[k].type != V_TYPE_HANDLE) continue;
      _Vhandle* h = cells[k].par.h;
      Vlong v = h ? VeskarAPI::HandleToVlong(h) : 0;
      cells[k].par.l = v;
      cells[k].type = V_TYPE_LONG;
      if (h) {
        VLIAcquireExternalOwnership(h, nullptr);  // the integer's share, before the cell's reference goes
        VLIClearHandle(h);
      }
    }
  }
}

// One integer or real held in place, the usual answer of tuple operators and counts, loaded into a
// tuple: it owns nothing and needs neither transcoding nor the handle conversion, so it is written
// into the target and the record left empty at once. False for any other output.
inline bool LoadNumber(void* proc, int i, VCTUPLE* out, VTuple* target, int kind) {
  if (!target || ShapeOf(out) != OutputShape::kNumberInPlace) return false;
  VTupleAccess::SetNumber(*target, *out);
  EmptyLoaded(proc, i, out);
  Trace(proc, kind, i, 0);
  return true;
}

// The record of output i of an untraced instance, for the loads that work in place without a
// call; null for a bad index, a traced instance or an instance without outputs, which the general
// roads then handle.
inline VCTUPLE* UntracedOutput(void* proc, int i) {
  VProcCallRecord* call = CallRec(proc);
  if (i < 0 || i >= V_MAX_CTRL_OUTPUTS || !call->outp_table || Traced(proc)) return nullptr;
  return call->outp_table[i];
}

// Whether the texts the core answers pass into the interface unchanged: both hold their texts in
// one code set. The core's encoding and its local code set are asked at every load, so a change of
// either (or of the locale the core reads it from) reaches the next load; nothing is kept of them.
// The encoding settles the usual case alone (UTF-8 on both sides, or the local code set on both);
// otherwise the texts pass only when the local code set is UTF-8 itself.
inline bool TextsPassUnchanged() {
  const bool core_utf8 = VGetVcoreEncoding() == V_ENCODING_UTF8;
  return g_interface_utf8.load(std::memory_order_relaxed) == core_utf8 || VGetLocal8bitCodesetRaw() == V_CODESET_UTF8;
}

// The usual answers of a tuple load written without a call, for an untraced instance: one number
// (into a tuple that holds a number of its type in place, else into a fresh one-value data object,
// as the general road does), and one text into a tuple that holds one text (a line of fread_line,
// the answer of a text operator), the text only when it needs no transcoding (enc) or none is
// asked. True when done. False for everything else, a bad index included, which the loader's
// general road then handles.
inline bool LoadInPlace(void* proc, int i, VTuple* tuple, bool enc) {
  if (!tuple) return false;
  VCTUPLE* out = UntracedOutput(proc, i);
  const OutputShape shape = ShapeOf(out);
  if (shape == OutputShape::kNumberInPlace) {
    VTupleAccess::SetNumber(*tuple, *out);  // throws "Out of memory" with the record as it was
  } else if (shape != OutputShape::kOneText || (enc && !TextsPassUnchanged()) ||
             !VTupleAccess::TakeTextInPlace(*tuple, *out)) {
    return false;
  }
  EmptyLoaded(proc, i, out);
  return true;
}

// Loads a whole output (out, the record of output i) into a tuple; kind tells Load from LoadEnc
// for the trace. Out of line: the loads of one number in place stay small without it.
__attribute__((noinline)) void LoadTuple(void* proc, int i, VCTUPLE* out, VTuple* target, int kind) {
  try {
    if (!target) {
      VctClearElem(proc, out);
    } else if (ShapeOf(out) == OutputShape::kEmpty) {
      target->Clear();
    } else {
      VTupleAccess::SetFromVctuple(*target, *out);
      // The storage now belongs to the target; the instance's record no longer refers to it.
      EmptyRecord(*out);
      if (Setting(proc, V_SETTING_LEGACY)) LegacyHandlesToIntegers(target);
    }
  } catch (VOperatorException& e) {
    FailureRuleFor(proc, e);
  }
  ClearPending(proc, i);
  Trace(proc, kind, i, 0);
}

// Shared frame of the one-value loaders: null target, empty output, read, pending bit.
template <class Read>
void LoadSingle(void* proc, int i, bool null_target, int kind, Read&& read) {
  VCTUPLE* out = OutputTuple(proc, i);
  if (null_target) {
    unsigned c = VctClearElem(proc, out);
    if (c != V_MSG_OK) FailureRule(proc, c);
    return;
  }
  if (out->length <= 0) EmptySingleOutput(proc, i);
  unsigned c = read(out);
  if (c != V_MSG_OK) FailureRule(proc, c);
  // The value is the target's now; the rest of a longer output is freed with the record.
  c = VctClearElem(proc, out);
  if (c != V_MSG_OK) FailureRule(proc, c);
  ClearPending(proc, i);
  Trace(proc, kind, i, 0);
}

}  // namespace

// ---- loads ----

void VeskarAPI::Load(void* proc, int k, VObjectBase* object) {
  long** var = OutputKey(proc, k);
  if (!object) FailureRule(proc, V_ERR_NULL_OUTPUT_OBJECT);
  try {
    long* key = *var;
    *var = nullptr;  // the object adopts the reference
    object->SetKey(key, false);
  } catch (VOperatorException& e) {
    FailureRuleFor(proc, e);
  }
  Trace(proc, VTRACE_LOAD_ICONIC, k, 0);
}

void VeskarAPI::Load(void* proc, int k, long** key) {
  long** var = OutputKey(proc, k);
  if (!key) FailureRule(proc, V_ERR_NULL_OUTPUT_OBJECT);
  *key = *var;
  *var = nullptr;
  Trace(proc, VTRACE_LOAD_ICONIC, k, 0);
}

namespace {

// One number of the wanted type held in place in output i of an untraced instance, loaded into a
// single value without a call: the record owns nothing, so it is left empty at once, as clearing
// it would leave it. False for everything else, a bad index included, which LoadSingle handles.
template <class T>
inline bool LoadOwnNumber(void* proc, int i, T* value, int type, T Vpar::*field) {
  if (!value) return false;
  VCTUPLE* out = UntracedOutput(proc, i);
  if (ShapeOf(out) != OutputShape::kNumberInPlace || out->type != type) return false;
  *value = out->val.*field;
  EmptyLoaded(proc, i, out);
  return true;
}

// A text of the core's encoding into the string's own form, reusing its storage: a loop that
// reads line after line into one string allocates only when a line outgrows it.
void AssignCoreText(VString* text, const char* s) {
  try {
    VStringAccess::Data(*text).Assign(s, std::strlen(s), VGetVcoreEncoding() == V_ENCODING_UTF8);
  } catch (const std::bad_alloc&) {
    internal::OutOfMemory();
  }
}

// One text held in place in output i of an untraced instance, loaded into a string without a
// call: the string's own form takes a copy, and the record's block is freed at once. False for
// everything else, which LoadSingle handles.
inline bool LoadOwnText(void* proc, int i, VString* text) {
  if (!text) return false;
  VCTUPLE* out = UntracedOutput(proc, i);
  if (ShapeOf(out) != OutputShape::kOneText || !out->val.s) return false;
  char* const s = out->val.s;
  AssignCoreText(text, s);
  EmptyLoaded(proc, i, out);
  internal::FreeCoreText(nullptr, s, kFile, __LINE__);
  return true;
}

}  // namespace

void VeskarAPI::Load(void* proc, int i, Vlong* value) {
  if (LoadOwnNumber(proc, i, value, V_TYPE_LONG, &Vpar::l)) return;
  LoadSingle(proc, i, value == nullptr, VTRACE_LOAD_SINGLE, [&](VCTUPLE* out) {
    int err = V_MSG_OK;
    *value = VctGetL(out, 0, &err);
    return static_cast<unsigned>(err);
  });
}

void VeskarAPI::Load(void* proc, int i, double* value) {
  if (LoadOwnNumber(proc, i, value, V_TYPE_DOUBLE, &Vpar::d)) return;
  LoadSingle(proc, i, value == nullptr, VTRACE_LOAD_SINGLE, [&](VCTUPLE* out) {
    int err = V_MSG_OK;
    *value = VctGetD(out, 0, &err);
    return static_cast<unsigned>(err);
  });
}

void VeskarAPI::Load(void* proc, int i, void** value) {
  LoadSingle(proc, i, value == nullptr, VTRACE_LOAD_SINGLE, [&](VCTUPLE* out) {
    int err = V_MSG_OK;
    *value = reinterpret_cast<void*>(static_cast<intptr_t>(VctGetL(out, 0, &err)));
    return static_cast<unsigned>(err);
  });
}

void VeskarAPI::Load(void* proc, int i, VHandle* handle) {
  LoadSingle(proc, i, handle == nullptr, VTRACE_LOAD_SINGLE, [&](VCTUPLE* out) {
    int err = V_MSG_OK;
    _Vhandle* h = VctGetH(out, 0, &err);
    // A load that fails (no handle in the output, a handle of another semantic type) leaves the
    // target holding the tool it held: the caller's object is never emptied by a failed call.
    if (err != V_MSG_OK) return static_cast<unsigned>(err);
    // The target takes a reference of its own (after its semantic-type check); the record's own
    // reference goes with the record.
    VHandleAccess::SetKeeping(*handle, h, true);
    return static_cast<unsigned>(V_MSG_OK);
  });
}

void VeskarAPI::LoadIfAny(void* proc, int i, VHandle* handle) {
  VCTUPLE* out = OutputTuple(proc, i);
  if (handle && out->length <= 0) {
    // Nothing was answered: the target gives up what it held, as a load of a null handle would.
    handle->Clear();
    ClearPending(proc, i);
    Trace(proc, VTRACE_LOAD_SINGLE, i, 0);
    return;
  }
  Load(proc, i, handle);
}

void VeskarAPI::LoadEnc(void* proc, int i, VString* text) {
  if (LoadOwnText(proc, i, text)) return;
  LoadSingle(proc, i, text == nullptr, VTRACE_LOAD_STRING, [&](VCTUPLE* out) {
    int err = V_MSG_OK;
    const char* s = VctGetS(out, 0, &err);
    if (err == V_MSG_OK) AssignCoreText(text, s);
    return static_cast<unsigned>(err);
  });
}

namespace {

// Load into a tuple of everything but one number written in place into an untraced instance. A
// member that answers a fresh tuple loads its one number here, so it lies with the call's steps.
__attribute__((noinline)) CALL_STEP void LoadAny(void* proc, int i, VTuple* tuple) {
  VCTUPLE* out = OutputTuple(proc, i);
  if (!LoadNumber(proc, i, out, tuple, VTRACE_LOAD_TUPLE)) LoadTuple(proc, i, out, tuple, VTRACE_LOAD_TUPLE);
}

}  // namespace

CALL_STEP void VeskarAPI::Load(void* proc, int i, VTuple* tuple) {
  if (!LoadInPlace(proc, i, tuple, false)) LoadAny(proc, i, tuple);
}

namespace {

// LoadEnc's conversion of the texts of output record out into the interface encoding, before the
// tuple takes the record over: a text the interface encoding cannot hold fails the call as a store
// of such a text does (the core names it in the extended error information), and the caller's
// tuple stays as it was.
void TranscodeOutput(void* proc, VCTUPLE* out) {
  if (TextsPassUnchanged()) return;
  unsigned c = TranscodeRecord(proc, out, IsVlibInterfaceStringEncodingUtf8());
  if (c != V_MSG_OK) FailureRule(proc, c);
}

// LoadEnc of any output but one number held in place. Out of line, so that the usual load of a
// number keeps LoadEnc free of this path's frame.
__attribute__((noinline)) void LoadEncTuple(void* proc, int i, VCTUPLE* out, VTuple* tuple) {
  // Only texts are transcoded: an output without texts loads as by Load.
  if (tuple && (out->type == V_TYPE_STRING || out->type == V_TYPE_MIXED)) TranscodeOutput(proc, out);
  LoadTuple(proc, i, out, tuple, VTRACE_LOAD_ENC);
}

// LoadEnc of everything but one number written in place into an untraced instance (the usual load
// of a member's fresh result, so with the call's steps).
__attribute__((noinline)) CALL_STEP void LoadEncAny(void* proc, int i, VTuple* tuple) {
  VCTUPLE* out = OutputTuple(proc, i);
  if (!LoadNumber(proc, i, out, tuple, VTRACE_LOAD_ENC)) LoadEncTuple(proc, i, out, tuple);
}

}  // namespace

CALL_STEP void VeskarAPI::LoadEnc(void* proc, int i, VTuple* tuple) {
  if (!LoadInPlace(proc, i, tuple, true)) LoadEncAny(proc, i, tuple);
}

namespace {

// Shared frame of the loaders into value and array classes. The tuple load runs first and applies
// the failure rule itself; only what the rebuild raises is turned into the failure rule here, so an
// instance is never ended twice.
template <class Target, class Rebuild>
void LoadRebuilt(void* proc, int i, Target* target, Rebuild&& rebuild) {
  VTuple t;
  VeskarAPI::Load(proc, i, &t);
  if (!target) return;
  try {
    rebuild(*target, t);
  } catch (VOperatorException& e) {
    FailureRuleFor(proc, e);
  }
}

}  // namespace

void VeskarAPI::Load(void* proc, int i, VDataBase* value) {
  LoadRebuilt(proc, i, value, [](VDataBase& v, const VTuple& t) {
    v.Clear();
    if (t.Length() > 0) v.SetFromTuple(t);
  });
}

void VeskarAPI::Load(void* proc, int i, VHandleBaseArray* array) {
  // All or nothing: an element refused (a handle of another semantic type) leaves the array with the
  // elements it had, as a refused handle leaves a single tool object with its tool.
  LoadRebuilt(proc, i, array, [](VHandleBaseArray& a, const VTuple& t) {
    if (t.Length() > 0)
      VHandleAccess::LoadArray(a, t);
    else
      a.Clear();
  });
}

void VeskarAPI::Load(void* proc, int i, VDataArray* array) {
  // An empty output empties the array; one that is no whole number of elements leaves it as it was.
  LoadRebuilt(proc, i, array, [](VDataArray& a, const VTuple& t) { a.SetFromTuple(t); });
}
}  // namespace VeskarLib
