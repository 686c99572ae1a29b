// VeskarAPI.cpp: the call layer. Frames a call (PreCall .. PostCall), passes parameters into the
// procedure instance and takes outputs out of it, applies the failure rule, and wraps the core's
// object and handle primitives. Each thread keeps the list of instances it has open, so that an
// exception can end an instance exactly once and React can learn the setting of a deleted one.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <new>
#include <vector>

#include "CallLayer.h"
#include "internal/CoreMemory.h"
#include "VStringData.h"
#include "error_codes.h"
#include "VeskarLib/VDataBase.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VHandleBaseArray.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"

// The steps of the usual call lie together in the hot text section, with the core's own, so the
// path of one call spans a few adjacent cache lines whatever the build type's layout.
#define CALL_STEP __attribute__((hot))

namespace VeskarLib {

namespace {

const char* const kFile = "VeskarAPI.cpp";

// The interface encoding, the library's one process-wide setting: written by its setter (meant to
// be called before calls run on other threads) and read by every StoreEnc/LoadEnc. The core's
// settings (its encoding, the local code set, the locale's) are the core's alone and asked of it
// where they are needed, so a change or the core's reset reaches every road at once.
std::atomic<bool> g_interface_utf8{true};

// The instances this thread has open, innermost last, and the reaction setting of the last one the
// failure rule deleted (React may be handed such an instance).
struct OpenCall {
  void* proc;
  int index;  // the operator index, known since PreCall, so ending a call needs no core query
};
// The first kInlineOpen open calls lie in the record itself; deeper nesting goes on in a vector that
// is allocated when needed and freed when it empties again. The record is plain data with a constant
// initialiser, so reaching it needs no guard and no destructor registration: a thread-local with a
// constructor is reached through a guard variable of the general-dynamic TLS model, a
// __tls_get_addr call on every protocol step.
constexpr size_t kInlineOpen = 16;
struct ThreadCalls {
  OpenCall inline_open[kInlineOpen];
  size_t count;                  // open calls: inline_open first, then *more
  std::vector<OpenCall>* more;   // entries from kInlineOpen on; null while there are none
  void* last_deleted;
  bool last_deleted_reaction;
};
// Initial-exec TLS: the library is loaded with the program (or early), and the general-dynamic
// model would cost a __tls_get_addr call on every protocol step.
thread_local ThreadCalls t_calls __attribute__((tls_model("initial-exec"))) = {};

OpenCall& OpenAt(size_t i) { return i < kInlineOpen ? t_calls.inline_open[i] : (*t_calls.more)[i - kInlineOpen]; }

// Adds an instance beyond the inline entries; throws std::bad_alloc (the list is then unchanged).
// Out of line, so that the usual push keeps PreCall free of the vector's frame.
__attribute__((noinline)) void PushOpenDeep(void* proc, int index) {
  ThreadCalls& t = t_calls;
  if (!t.more) t.more = new std::vector<OpenCall>();
  t.more->push_back(OpenCall{proc, index});
  ++t.count;
}

// Adds an instance to this thread's list; throws std::bad_alloc (the list is then unchanged).
inline void PushOpen(void* proc, int index) {
  ThreadCalls& t = t_calls;
  if (t.count < kInlineOpen) {
    t.inline_open[t.count++] = OpenCall{proc, index};
    return;
  }
  PushOpenDeep(proc, index);
}

VProcHead* Head(void* proc) { return static_cast<VProcHead*>(proc); }
VProcCallRecord* CallRec(void* proc) { return Head(proc)->call; }
unsigned char Setting(void* proc, int offset) { return Head(proc)->settings[offset]; }

void Trace(void* proc, int kind, int index, int detail) {
  if (Setting(proc, V_SETTING_TRACE)) VLITraceStep(proc, kind, index, detail);
}

// Takes an instance off this thread's list; answers its operator index, or -1 when it is not there.
int ForgetOpen(void* proc) noexcept {
  ThreadCalls& t = t_calls;
  // The usual case: the innermost call ends.
  if (t.count > 0 && t.count <= kInlineOpen && t.inline_open[t.count - 1].proc == proc) return t.inline_open[--t.count].index;
  for (size_t i = t.count; i-- > 0;) {
    if (OpenAt(i).proc != proc) continue;
    const int index = OpenAt(i).index;
    for (size_t j = i; j + 1 < t.count; ++j) OpenAt(j) = OpenAt(j + 1);
    --t.count;
    if (t.count >= kInlineOpen) t.more->pop_back();
    if (t.more && t.more->empty()) {
      delete t.more;
      t.more = nullptr;
    }
    return index;
  }
  return -1;
}

// Deletes an instance with a code, first capturing what React may ask of it later; answers the
// deletion's code and the operator index.
unsigned DeleteInstance(void* proc, unsigned code, int* index) noexcept {
  t_calls.last_deleted_reaction = Setting(proc, V_SETTING_REACTION) != 0;
  t_calls.last_deleted = proc;
  *index = ForgetOpen(proc);
  if (*index < 0) *index = VPHGet_proc_index(proc);  // an instance opened elsewhere
  return VDeleteVProc(proc, 0, code);
}

// The failure rule: end the instance with code c; throw unless both c and the deletion's code are 2.
// The exception carries the deletion's code when that is not 2, else c, and with c the extended
// message captured for it (when the operator's run failed, or a core function refused inside a
// step; null when there is none).
// Out of line and cold: the steps that call it on their failure branch stay small on their way
// through.
__attribute__((noinline, cold)) void FailureRule(void* proc, unsigned c, const std::string* captured = nullptr) {
  int index = -1;
  const unsigned d = DeleteInstance(proc, c, &index);
  if (d != V_MSG_OK) VOperatorException::Throw(index, d);
  if (c == V_MSG_OK) return;
  VOperatorException e(index, c);
  if (captured) VOperatorExceptionAccess::SetCaptured(e, *captured);
  throw e;
}

// The failure rule for a VOperatorException raised inside a step (a handle conversion the core
// refused while an output was loaded): its code, and the detail it carries.
__attribute__((noinline, cold)) void FailureRuleFor(void* proc, const VOperatorException& raised) {
  const char* text = raised.CapturedExtendedErrorMessage().TextA();
  const std::string captured = text ? text : "";
  FailureRule(proc, raised.ErrorCode(), &captured);
}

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

// Parameter numbers the instance has no slot for end the call like a core failure.
constexpr unsigned kBadParameterIndex = verr::kErrLibraryParamIndex;
// The public name of the library's own failure code is the error table's.
static_assert(V_ERR_LIBRARY_FAILURE == verr::kErrLibraryFailure, "VDefs.h and registry/errors.tsv disagree");

inline void CheckInputIndex(void* proc, int i) {
  if (i < 0 || i >= V_MAX_CTRL_INPUTS) FailureRule(proc, kBadParameterIndex);
}

__attribute__((noinline, cold)) void BadParameterIndex(void* proc) { FailureRule(proc, kBadParameterIndex); }

inline VCTUPLE* OutputTuple(void* proc, int i) {
  VProcCallRecord* call = CallRec(proc);
  if (i < 0 || i >= V_MAX_CTRL_OUTPUTS || !call->outp_table || !call->outp_table[i]) BadParameterIndex(proc);
  return call->outp_table[i];
}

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
  int changed = 0;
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

// Transcodes every text of a record; answers the code of the first text that failed (2 when none).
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
  if (i < 0 || i >= V_MAX_CTRL_OUTPUTS || !call->outp_table || Setting(proc, V_SETTING_TRACE)) return nullptr;
  return call->outp_table[i];
}

// Whether the texts the core answers pass into the interface unchanged (the core answers from its
// settings and the locale as they are now).
inline bool TextsPassUnchanged() { return VTextPassesUnchanged(g_interface_utf8.load(std::memory_order_relaxed)) != 0; }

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
  if (out->length <= 0) FailureRule(proc, V_ERR_EMPTY_OUTPUT);
  unsigned c = read(out);
  if (c != V_MSG_OK) FailureRule(proc, c);
  // The value is the target's now; the rest of a longer output is freed with the record.
  c = VctClearElem(proc, out);
  if (c != V_MSG_OK) FailureRule(proc, c);
  ClearPending(proc, i);
  Trace(proc, kind, i, 0);
}

}  // namespace

// ---- interface encoding ----

void SetVlibInterfaceStringEncodingIsUtf8(bool is_utf8) { g_interface_utf8.store(is_utf8, std::memory_order_relaxed); }
bool IsVlibInterfaceStringEncodingUtf8() { return g_interface_utf8.load(std::memory_order_relaxed); }

// ---- frame ----

CALL_STEP void* VeskarAPI::PreCall(int procIndex) {
  void* proc = nullptr;
  unsigned code = VCreateVProc(procIndex, &proc);
  if (code != V_MSG_OK) {
    VOperatorException::Throw(procIndex, code);
  }
  try {
    PushOpen(proc, procIndex);
  } catch (const std::bad_alloc&) {
    VDeleteVProc(proc, 0, V_ERR_LIBRARY_FAILURE);
    VException::Throw("new", "Out of memory", 2);
  }
  Head(proc)->start[4] = 1;
  VSetAllFreeOCP(proc);
  return proc;
}

CALL_STEP void VeskarAPI::InitOutp(void* proc, int index) {
  unsigned c = VLIInitOCT(proc, index);
  if (c != V_MSG_OK) FailureRule(proc, c);
}

namespace {

// The core keeps the extended information of a failed run only until the thread's next failure:
// it is read at once, before anything else can fail, and travels with the exception.
__attribute__((noinline, cold)) void RunFailed(void* proc, unsigned c) {
  const std::string captured = CaptureExtendedMessage();
  FailureRule(proc, c, &captured);
}

}  // namespace

CALL_STEP void VeskarAPI::CallProcedure(void* proc) {
  unsigned c = CCallVProc(proc);
  if (c != V_MSG_OK) RunFailed(proc, c);
}

namespace {

// PostCall with 2 of an instance that is not the innermost open call of this thread.
__attribute__((noinline)) void PostCallNotInnermost(void* proc) {
  int index = ForgetOpen(proc);
  if (index < 0) index = VPHGet_proc_index(proc);  // an instance opened elsewhere
  const unsigned d = VDeleteVProc(proc, 0, V_MSG_OK);
  if (d != V_MSG_OK) VOperatorException::Throw(index, d);
}

// The deletion of the innermost open call failed with d: the exception names its operator.
__attribute__((noinline, cold)) void InnermostDeleteFailed(int index, unsigned d) { VOperatorException::Throw(index, d); }

}  // namespace

CALL_STEP void VeskarAPI::PostCall(void* proc, unsigned int code) {
  if (code != V_MSG_OK) {
    FailureRule(proc, code);
    return;
  }
  // The usual end of a call: the failure rule with 2 is the deletion (of the innermost open call,
  // nearly always) and the test of its code.
  ThreadCalls& t = t_calls;
  t.last_deleted_reaction = Setting(proc, V_SETTING_REACTION) != 0;
  t.last_deleted = proc;
  if (t.count - 1 >= kInlineOpen || t.inline_open[t.count - 1].proc != proc) {
    PostCallNotInnermost(proc);
    return;
  }
  // The entry stays readable above the count until the next PreCall of this thread, which comes
  // after the deletion: its index is read only when the deletion failed.
  const size_t top = --t.count;
  const unsigned d = VDeleteVProc(proc, 0, V_MSG_OK);
  if (d != V_MSG_OK) InnermostDeleteFailed(t_calls.inline_open[top].index, d);
}

bool VeskarAPI::IsOpen(void* proc) noexcept {
  for (size_t i = t_calls.count; i-- > 0;)
    if (OpenAt(i).proc == proc) return true;
  return false;
}

void VeskarAPI::AbandonCall(void* proc) noexcept {
  int index = -1;
  if (IsOpen(proc)) DeleteInstance(proc, V_ERR_LIBRARY_FAILURE, &index);
}

unsigned int VeskarAPI::FailCode(void* proc, VException& e) {
  AbandonCall(proc);
  e.React(proc);
  unsigned code = e.ErrorCode();
  return code == V_MSG_OK ? V_ERR_LIBRARY_FAILURE : code;
}

// Answers the reaction setting of a call: from the live instance, or as captured when the failure
// rule deleted it; an instance this thread does not know reacts to nothing.
bool ReactionSettingOf(void* proc) {
  if (VeskarAPI::IsOpen(proc)) return Setting(proc, V_SETTING_REACTION) != 0;
  if (proc && proc == t_calls.last_deleted) return t_calls.last_deleted_reaction;
  return false;
}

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
  if (Setting(proc, V_SETTING_TRACE)) {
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
    VException::Throw("new", "Out of memory", 2);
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
  VXFreeGeneral(nullptr, s);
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

// ---- object and handle primitives ----

long* VeskarAPI::CopyObject(long* key) {
  long* out = nullptr;
  ThrowIfRefused("VeskarLib::VeskarAPI::CopyObject", VLICopyObject(key, &out));
  return out;
}

void VeskarAPI::ClearObject(long* key) {
  ThrowIfRefused("VeskarLib::VeskarAPI::ClearObject", VLIClearObject(key));
}

long* VeskarAPI::SelectObject(long* key, Vlong index) {
  long* out = nullptr;
  ThrowIfRefused("VeskarLib::VeskarAPI::SelectObject", VLISelectObject(key, index, &out));
  return out;
}

long* SelectObjectForMember(const char* member, long* key, Vlong index) {
  try {
    return VeskarAPI::SelectObject(key, index);
  } catch (VOperatorException& e) {
    // The caller called a member, not the primitive: the exception names it, keeps the core's
    // text for the code, and its detail names the index and what there was to index.
    std::string detail = std::string(member) + ": ";
    if (key == VObjectBase::UNDEF) {
      detail += "index " + std::to_string(index) + " of an object that is empty (it holds no key)";
    } else {
      detail += "object index " + std::to_string(index);
      try {
        Vlong count = VObject(key, true).CountObj();
        if (count == 0)
          detail += ", but the object holds no objects";
        else
          detail += " outside 1.." + std::to_string(count) + (count == 1 ? " (1 object" : " (" + std::to_string(count) + " objects") +
                    ", numbered from 1)";
      } catch (VException&) {
        // The count is only a help; the failure stands without it.
      }
    }
    VOperatorExceptionAccess::Rename(e, member, e.ErrorMessage().TextA() ? e.ErrorMessage().TextA() : "");
    VOperatorExceptionAccess::SetCaptured(e, detail);
    throw;
  }
}

_Vhandle* VeskarAPI::CopyHandle(_Vhandle* h) {
  _Vhandle* out = nullptr;
  ThrowIfRefused("VeskarLib::VeskarAPI::CopyHandle", VLICopyHandle(h, &out));
  return out;
}

void VeskarAPI::ClearHandle(_Vhandle* h) {
  ThrowIfRefused("VeskarLib::VeskarAPI::ClearHandle", VLIClearHandle(h));
}

Vlong VeskarAPI::AcquireExternalOwnership(_Vhandle* h) {
  Vlong out = 0;
  ThrowIfRefused("VeskarLib::VeskarAPI::AcquireExternalOwnership", VLIAcquireExternalOwnership(h, &out));
  return out;
}

void VeskarAPI::ReleaseExternalOwnership(_Vhandle* h) {
  ThrowIfRefused("VeskarLib::VeskarAPI::ReleaseExternalOwnership", VLIReleaseExternalOwnership(h));
}

Vlong VeskarAPI::HandleToVlong(_Vhandle* h) {
  Vlong out = 0;
  ThrowIfRefused("VeskarLib::VeskarAPI::HandleToVlong", VLIHandleToLong(h, &out));
  return out;
}

bool VeskarAPI::HandleIsValid(_Vhandle* h) {
  unsigned char out = 0;
  ThrowIfRefused("VeskarLib::VeskarAPI::HandleIsValid", VLIHandleIsValid(h, &out));
  return out != 0;
}

const char* VeskarAPI::GetHandleSemType(_Vhandle* h) {
  const char* out = nullptr;
  ThrowIfRefused("VeskarLib::VeskarAPI::GetHandleSemType", VLIGetHandleSemType(h, &out));
  return out;
}

_Vhandle* VeskarAPI::VlongToHandle(Vlong value) {
  _Vhandle* out = nullptr;
  ThrowIfRefused("VeskarLib::VeskarAPI::VlongToHandle", VLILongToHandle(value, &out));
  return out;
}

bool VeskarAPI::IsLegacyHandleMode() {
  unsigned char flag = 0;
  VLIVGetGV_LegacyHandleMode(&flag);
  return flag != 0;
}

// ---- class and type tests ----

bool VeskarAPI::TestEqualObj(long* a, long* b) {
  // Borrowed keys: the temporaries are detached, so they never release them, also when the
  // operator throws.
  VObject x(nullptr, false), y(nullptr, false);
  x.SetKey(a, false);
  x.Detach();
  y.SetKey(b, false);
  y.Detach();
  return x.TestEqualObj(y) != 0;
}

void VeskarAPI::AssertObjectClass(long* key, const char* expected) {
  if (key == VObjectBase::UNDEF) return;
  VObject borrowed;
  borrowed.SetKey(key, false);
  borrowed.Detach();
  VTuple classes = borrowed.GetObjClass();
  std::string text = "any";
  if (classes.Length() > 0) {
    int err = V_MSG_OK;
    const char* s = VctGetS(&classes.GetVctupleRef(), 0, &err);
    if (err != V_MSG_OK) VTupleAccessException::Throw("Illegal operation on tuple");
    text = s ? s : "";
  }
  const char* want = expected ? expected : "";
  if (text.compare(0, std::strlen(want), want) == 0 && text.size() >= std::strlen(want)) return;
  if (text.compare(0, 3, "any") == 0) return;
  std::string message = "Iconic object type mismatch (expected " + std::string(want) + ", got " + text + ")";
  VException::Throw("AssertObjectClass", message.c_str(), 2);
}

bool VeskarAPI::TestEqualHandle(_Vhandle* a, _Vhandle* b) {
  // Handle tuples compare equal exactly when they name the same core record.
  return a == b;
}

void VeskarAPI::AssertHandleType(_Vhandle* h, const char* expected) {
  if (h == nullptr) return;
  const char* type = GetHandleSemType(h);
  std::string got = type ? type : "";
  std::string want = expected ? expected : "";
  if (got == want) return;
  std::string message = "Handle type mismatch (expected " + want + ", got " + got + ")";
  VException::Throw("AssertHandleType", message.c_str(), 2);
}

namespace {
std::string SeveralValues(void* proc, int i, Vlong n) {
  const char* op = VPHGet_LogicalName(proc);
  return "Output " + std::to_string(i) + " of " + (op ? op : "?") + " holds " + std::to_string(n) +
         " values; the single-value form takes one";
}
}  // namespace

void VeskarAPI::AssertSingleOutput(void* proc, int i) {
  const Vlong n = OutputTuple(proc, i)->length;
  if (n <= 1) return;
  VException::Throw("AssertSingleOutput", SeveralValues(proc, i, n).c_str(), 2);
}

void VeskarAPI::AssertSingleOutput(void* proc, int i, const std::function<void(const VTuple&)>& give_back) {
  const Vlong n = OutputTuple(proc, i)->length;
  if (n <= 1) return;
  std::string message = SeveralValues(proc, i, n);
  VTuple several;
  Load(proc, i, &several);  // the values are ours now, in the order the core answered them
  try {
    give_back(several);
    message += "; all of them were given back";
  } catch (const VException& e) {
    message += std::string("; giving them back failed: ") + e.ErrorMessage().Text();
  }
  VException::Throw("AssertSingleOutput", message.c_str(), 2);
}

}  // namespace VeskarLib
