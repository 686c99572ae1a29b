// VeskarAPI.cpp: the call layer's protocol. Frames a call (PreCall .. PostCall) and applies the
// failure rule. Each thread keeps the list of instances it has open, so that an exception can end an
// instance exactly once and React can learn the setting of a deleted one. The loads, the stores and
// transcoding, and the object and handle primitives lie beside it (VeskarAPILoad.cpp,
// VeskarAPIStore.cpp, VeskarAPIPrimitives.cpp).
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CallProtocol.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VeskarAPI.h"
#include "internal/OutOfMemory.h"

namespace VeskarLib {

namespace {

// The instances this thread has open, innermost last, and the reaction setting of the last one the
// failure rule deleted (React may be handed such an instance).
struct OpenCall {
  void* proc;
  int index;  // the operator index, known since PreCall, so ending a call needs no core query
  const char* form;  // a single-value form's tuple form and output names (VCall), or null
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
  try {
    t.more->push_back(OpenCall{proc, index, nullptr});
  } catch (...) {
    // An empty list of more is never kept: the thread's list would lose it when the thread ends.
    if (t.more->empty()) {
      delete t.more;
      t.more = nullptr;
    }
    throw;
  }
  ++t.count;
}

// Adds an instance to this thread's list; throws std::bad_alloc (the list is then unchanged).
inline void PushOpen(void* proc, int index) {
  ThreadCalls& t = t_calls;
  if (t.count < kInlineOpen) {
    t.inline_open[t.count++] = OpenCall{proc, index, nullptr};
    return;
  }
  PushOpenDeep(proc, index);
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

}  // namespace

VCall::VCall(int procIndex, const char* form) : proc_(VeskarAPI::PreCall(procIndex)) {
  // PreCall made this call the innermost open one of the thread.
  OpenAt(t_calls.count - 1).form = form;
}

namespace {

// The form of the open call proc (VCall), or null.
const char* FormOf(void* proc) noexcept {
  for (size_t i = t_calls.count; i-- > 0;)
    if (OpenAt(i).proc == proc) return OpenAt(i).form;
  return nullptr;
}

// The detail of EmptySingleOutput: the operator, the output, and the tuple form where one is known.
std::string EmptyOutputDetail(void* proc, int i) {
  const char* op = VPHGet_LogicalName(proc);
  std::string detail = std::string(op ? op : "?") + ": ";
  const char* form = FormOf(proc);
  if (!form) return detail + "control output " + std::to_string(i) + " holds no value; one value expected, none given";
  const char* name = form + std::strlen(form) + 1;
  for (int k = 0; k < i && *name; ++k) name += std::strlen(name) + 1;
  detail += "output " + (*name ? std::string(name) : std::to_string(i)) +
            " holds no value; the single-value form takes exactly one, the tuple form " + form +
            " answers every value";
  return detail;
}

}  // namespace

[[noreturn]] __attribute__((noinline, cold)) void EmptySingleOutput(void* proc, int i) {
  std::string detail;
  try {
    detail = EmptyOutputDetail(proc, i);
  } catch (const std::bad_alloc&) {
    // Without memory for the text the failure keeps its code and the core's text of it.
  }
  // The core keeps the detail for get_extended_error_info where it can (a core without the function
  // answers the code's text there); the exception carries it either way.
  if (!detail.empty() && VLINoteCallFailure) VLINoteCallFailure(proc, V_ERR_EMPTY_OUTPUT, detail.c_str());
  FailureRule(proc, V_ERR_EMPTY_OUTPUT, detail.empty() ? nullptr : &detail);
  __builtin_unreachable();  // the failure rule throws for every code but 2
}

// The failure rule (CallProtocol.h).
__attribute__((noinline, cold)) void FailureRule(void* proc, unsigned c, const std::string* captured) {
  int index = -1;
  const unsigned d = DeleteInstance(proc, c, &index);
  if (d != V_MSG_OK) VOperatorException::Throw(index, d);
  if (c == V_MSG_OK) return;
  VOperatorException e(index, c);
  if (captured) VOperatorExceptionAccess::SetCaptured(e, *captured);
  throw e;
}

// The public name of the library's own failure code is the error table's.
static_assert(V_ERR_LIBRARY_FAILURE == verr::kErrLibraryFailure, "VDefs.h and registry/errors.tsv disagree");

[[noreturn]] __attribute__((noinline, cold)) void BadParameterIndex(void* proc) {
  FailureRule(proc, kBadParameterIndex);
  __builtin_unreachable();  // the failure rule throws for every code but 2
}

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
    internal::OutOfMemory();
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

}  // namespace VeskarLib
