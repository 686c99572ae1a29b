// proc_trace.h: the record of the call protocol's steps that tracing keeps (the test control's
// recording): the switch and the record of a step, kept when the instance is traced (the log, the
// test control's reads of it and VLITraceStep are in proc_trace.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_PROC_TRACE_H
#define VESKARCORE_SRC_RUNTIME_PROC_TRACE_H

#include <atomic>

#include "proc_records.h"

namespace vcore {

// Whether instances created from now on are traced (read where an instance is made).
extern std::atomic<bool> g_recording;

// Records a step when recording is on. Out of line, so the steps of an untraced call carry no frame
// for the lock.
void record_step(int kind, int index, int detail, unsigned pending) noexcept;

inline void record_step(const Instance* inst, int kind, int index, int detail, unsigned pending) noexcept {
  if (inst->traced) record_step(kind, index, detail, pending);
}

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_PROC_TRACE_H
