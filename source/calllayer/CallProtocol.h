// CallProtocol.h: what the files of the call layer's protocol share (internal): the records of a
// procedure instance, its trace step, the failure rule, the slots of inputs and outputs and the
// interface encoding. Only the call layer's own files include it, and nothing it declares leaves
// the library.
#ifndef VESKARLIB_CALLPROTOCOL_H
#define VESKARLIB_CALLPROTOCOL_H

#include <atomic>
#include <string>

#include "error_codes.h"
#include "internal/CallLayer.h"
#include "VeskarLib/VDefs.h"

// CALL_STEP (given by the build, the top-level CMakeLists.txt) puts the steps of the usual call
// together in the hot text section, so the path of one call spans a few adjacent cache lines.

namespace VeskarLib {

#pragma GCC visibility push(hidden)

// The interface encoding, the library's one process-wide setting: written by its setter (meant to
// be called before calls run on other threads) and read by every StoreEnc/LoadEnc. The core's
// settings (its encoding, the local code set, the locale's) are the core's alone and asked of it
// where they are needed, so a change or the core's reset reaches every road at once.
extern std::atomic<bool> g_interface_utf8;

inline VProcHead* Head(void* proc) { return static_cast<VProcHead*>(proc); }
inline VProcCallRecord* CallRec(void* proc) { return Head(proc)->call; }
inline unsigned char Setting(void* proc, int offset) { return Head(proc)->settings[offset]; }

// Whether the instance records the library's steps: the record of steps is this core's own (its
// test control switches it), reached through VLITraceStep. A core without that function records
// none, whatever its settings record holds at the trace setting's offset (the byte beside the
// legacy handle mode, inside the record the library reads anyway). The byte is tested first: it is
// clear on every usual call, so the address of the weak function is looked up only when it is set.
inline bool Traced(void* proc) { return Setting(proc, V_SETTING_TRACE) && VLITraceStep; }

inline void Trace(void* proc, int kind, int index, int detail) {
  if (Traced(proc)) VLITraceStep(proc, kind, index, detail);
}

// The failure rule: end the instance with code c; throw unless both c and the deletion's code are 2.
// The exception carries the deletion's code when that is not 2, else c, and with c the extended
// message captured for it (when the operator's run failed, or a core function refused inside a
// step; null when there is none).
// Out of line and cold: the steps that call it on their failure branch stay small on their way
// through.
__attribute__((noinline, cold)) void FailureRule(void* proc, unsigned c, const std::string* captured = nullptr);

// The failure rule for a load of one value from empty output i: 7001, with a detail that names the
// output and the tuple form when a single-value form's call (VCall with its form) opened proc.
[[noreturn]] __attribute__((noinline, cold)) void EmptySingleOutput(void* proc, int i);

// Parameter numbers the instance has no slot for end the call like a core failure.
constexpr unsigned kBadParameterIndex = verr::kErrLibraryParamIndex;

// The failure rule for a parameter number the instance has no slot for; it always throws. Declared
// so, the steps that check a number keep no registers for a return on their way through.
[[noreturn]] __attribute__((noinline, cold)) void BadParameterIndex(void* proc);

inline void CheckInputIndex(void* proc, int i) {
  if (i < 0 || i >= V_MAX_CTRL_INPUTS) BadParameterIndex(proc);
}

inline VCTUPLE* OutputTuple(void* proc, int i) {
  VProcCallRecord* call = CallRec(proc);
  if (i < 0 || i >= V_MAX_CTRL_OUTPUTS || !call->outp_table || !call->outp_table[i]) BadParameterIndex(proc);
  return call->outp_table[i];
}

// Transcodes every text of a record; answers the code of the first text that failed (2 when none).
unsigned TranscodeRecord(void* context, VCTUPLE* t, bool to_utf8);

#pragma GCC visibility pop

}  // namespace VeskarLib

#endif  // VESKARLIB_CALLPROTOCOL_H
