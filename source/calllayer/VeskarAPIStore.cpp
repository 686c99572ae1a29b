// VeskarAPIStore.cpp: the call layer's stores of inputs into a procedure instance, the interface
// encoding and the transcoding of the texts of a record between it and the core's encoding.
#include <atomic>
#include <cstring>
#include <string>

#include "CallProtocol.h"
#include "internal/CoreMemory.h"
#include "VeskarLib/VDataBase.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VHandleBaseArray.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

// The interface encoding (CallProtocol.h): UTF-8 until its setter says otherwise.
std::atomic<bool> g_interface_utf8{true};

namespace {

const char* const kFile = "VeskarAPIStore.cpp";

// The failure rule for a failure the library can say more about than the core: the exception's
// detail is the operator's name and `detail`.
void FailureRuleWithDetail(void* proc, unsigned c, const std::string& detail) {
  try {
    FailureRule(proc, c);
  } catch (VOperatorException& e) {
    const char* name = e.ProcName().TextA();
    VOperatorExceptionAccess::SetCaptured(e, (name && *name ? std::string(name) + ": " : std::string()) + detail);
    throw;
  }
}

void StoreSingle(void* proc, int i, Vpar value, int type) {
  CheckInputIndex(proc, i);
  VProcCallRecord* call = CallRec(proc);
  VCTUPLE& rec = call->inp_rec[i];
  rec.val = value;
  rec.type = type;
  rec.length = 1;
  rec.array = nullptr;
  rec.elem = &rec.val;
  call->inp_slot[i] = &rec;
  Trace(proc, VTRACE_STORE_SINGLE, i, type);
}

// Transcodes one string element in place; a failure keeps the old text and answers the core's code.
unsigned TranscodeText(void* context, char** slot, bool to_utf8) {
  char* old = *slot;
  if (!old || !*old) return V_MSG_OK;
  char* fresh = nullptr;
  int32_t count = 0;
  bool changed = false;
  int codeset = VGetLocal8bitCodesetRaw();
  unsigned code = to_utf8 ? VTranscodeCodesetToUtf8(context, 4, codeset, &fresh, old, &count, &changed)
                          : VTranscodeUtf8ToCodeset(context, 4, codeset, &fresh, old, &count, &changed);
  if (code == V_MSG_OK && changed && fresh) {
    internal::FreeCoreText(context, old, kFile, __LINE__);
    *slot = fresh;
  } else if (fresh) {
    internal::FreeCoreText(context, fresh, kFile, __LINE__);
  }
  return code;
}

}  // namespace

// Every text of a record (CallProtocol.h).
unsigned TranscodeRecord(void* context, VCTUPLE* t, bool to_utf8) {
  unsigned first = V_MSG_OK;
  auto one = [&](char** slot) {
    unsigned c = TranscodeText(context, slot, to_utf8);
    if (first == V_MSG_OK) first = c;
  };
  if (t->type == V_TYPE_STRING) {
    char** texts = static_cast<char**>(t->array ? t->elem : &t->val);
    for (Vlong k = 0; k < t->length; ++k) one(&texts[k]);
  } else if (t->type == V_TYPE_MIXED) {
    Vcpar* cells = static_cast<Vcpar*>(t->array ? t->elem : &t->val);
    for (Vlong k = 0; k < t->length; ++k)
      if (cells[k].type == V_TYPE_STRING) one(&cells[k].par.s);
  }
  return first;
}

// ---- interface encoding ----

void SetVlibInterfaceStringEncodingIsUtf8(bool is_utf8) { g_interface_utf8.store(is_utf8, std::memory_order_relaxed); }
bool IsVlibInterfaceStringEncodingUtf8() { return g_interface_utf8.load(std::memory_order_relaxed); }
// ---- stores ----

void VeskarAPI::Store(void* proc, int k, const VObjectBase& object) { Store(proc, k, object.Key()); }

void VeskarAPI::Store(void* proc, int k, long* key) {
  unsigned c = CStoreInpKeyPar(proc, k, key);
  if (c != V_MSG_OK) {
    // An object built without a value (VRegion()) holds no key; the core only sees an invalid one.
    if (key == VObjectBase::UNDEF)
      FailureRuleWithDetail(proc, c, "iconic input " + std::to_string(k) + ": the object is empty (built without a value)");
    FailureRule(proc, c);
  }
  Trace(proc, VTRACE_STORE_ICONIC, k, 0);
}

CALL_STEP void VeskarAPI::Store(void* proc, int i, const VTuple& tuple) {
  CheckInputIndex(proc, i);
  CallRec(proc)->inp_slot[i] = const_cast<VCTUPLE*>(&tuple.GetVctupleRef());
  Trace(proc, VTRACE_STORE_TUPLE, i, 0);
}

namespace {

// StoreEnc of a tuple into a traced instance: the store, then its trace step.
__attribute__((noinline, cold)) void StoreEncTraced(void* proc, int i, const VCTUPLE* record, bool utf8) {
  CLIStoreICTEnc(proc, i, record, utf8);
  Trace(proc, VTRACE_STORE_ENC, i, utf8);
}

}  // namespace

CALL_STEP void VeskarAPI::StoreEnc(void* proc, int i, const VTuple& tuple) {
  CheckInputIndex(proc, i);
  const bool utf8 = g_interface_utf8.load(std::memory_order_relaxed);
  const VCTUPLE* record = &tuple.GetVctupleRef();
  // The trace setting is the instance's and no store changes it: read first, an untraced store
  // ends with the core's store itself (a jump, no frame of its own).
  if (Traced(proc)) {
    StoreEncTraced(proc, i, record, utf8);
    return;
  }
  CLIStoreICTEnc(proc, i, record, utf8);  // its code is passed over: a failed store fails the run
}

CALL_STEP void VeskarAPI::Store(void* proc, int i, double value) {
  Vpar v;
  v.d = value;
  StoreSingle(proc, i, v, V_TYPE_DOUBLE);
}

CALL_STEP void VeskarAPI::Store(void* proc, int i, Vlong value) {
  Vpar v;
  v.l = value;
  StoreSingle(proc, i, v, V_TYPE_LONG);
}

void VeskarAPI::Store(void* proc, int i, void* value) {
  Vpar v;
  v.l = static_cast<Vlong>(reinterpret_cast<intptr_t>(value));
  StoreSingle(proc, i, v, V_TYPE_LONG);
}

void VeskarAPI::Store(void* proc, int i, const char* text) {
  Vpar v;
  v.s = const_cast<char*>(text ? text : "");
  StoreSingle(proc, i, v, V_TYPE_STRING);
}

void VeskarAPI::Store(void* proc, int i, const VString& text) { Store(proc, i, text.TextA()); }

void VeskarAPI::StoreEnc(void* proc, int i, const char* text) {
  CheckInputIndex(proc, i);
  const bool utf8 = g_interface_utf8.load(std::memory_order_relaxed);
  CLIStoreICSEnc(proc, i, text ? text : "", utf8);
  Trace(proc, VTRACE_STORE_ENC, i, utf8);
}

void VeskarAPI::StoreEnc(void* proc, int i, const VString& text) { StoreEnc(proc, i, text.TextA()); }

void VeskarAPI::Store(void* proc, int i, const wchar_t* text) {
  CheckInputIndex(proc, i);
  CLIStoreICWS(proc, i, text ? text : L"");
  Trace(proc, VTRACE_STORE_WIDE, i, 0);
}

void VeskarAPI::Store(void* proc, int i, const VHandle& handle) {
  Vpar v;
  v.h = handle.GetHandleInternal();
  StoreSingle(proc, i, v, V_TYPE_HANDLE);
}

VTuple VeskarAPI::StoreKA(void* proc, int i, const VDataBase& value) {
  VTuple t = value.ConvertToTuple();
  Store(proc, i, t);
  return t;  // moves nothing: the answered tuple shares the data the instance refers to
}

VTuple VeskarAPI::StoreKA(void* proc, int i, const VHandleBaseArray& array) {
  VTuple t = array.ConvertToTuple();
  Store(proc, i, t);
  return t;
}

VTuple VeskarAPI::StoreKA(void* proc, int i, const VDataArray& array) {
  VTuple t = array.ConvertToTuple();
  Store(proc, i, t);
  return t;
}
// ---- transcoding of caller-held tuples ----

bool VeskarAPI::NeedsTranscodeToFromUtf8(const VCTUPLE* tuple) {
  return !IsVlibInterfaceStringEncodingUtf8() && (tuple->type == V_TYPE_STRING || tuple->type == V_TYPE_MIXED);
}

void VeskarAPI::TranscodeToUtf8FromInterfaceEncoding(VCTUPLE* tuple) {
  if (NeedsTranscodeToFromUtf8(tuple)) TranscodeRecord(VTSProcHandle(), tuple, true);
}

void VeskarAPI::TranscodeFromUtf8ToInterfaceEncoding(VCTUPLE* tuple) {
  if (NeedsTranscodeToFromUtf8(tuple)) TranscodeRecord(VTSProcHandle(), tuple, false);
}

}  // namespace VeskarLib
