// proc_trace.h: the record of the call protocol's steps that tracing keeps (the test control's
// recording): the switch, the log and the step of an instance, recorded when the instance is
// traced (the test control's reads of the log and VLITraceStep are in proc_trace.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_PROC_TRACE_H
#define VESKARCORE_SRC_RUNTIME_PROC_TRACE_H

#include <atomic>
#include <mutex>
#include <vector>

#include "proc_records.h"
#include "tracing.h"

namespace vcore {

extern std::atomic<bool> g_recording;
extern std::mutex g_steps_mu;
std::vector<StepRecord>& step_log();

inline void record_step(int kind, int index, int detail, unsigned pending) noexcept {
  if (!g_recording.load(std::memory_order_relaxed)) return;
  try {
    std::lock_guard<std::mutex> lock(g_steps_mu);
    step_log().push_back(StepRecord{kind, index, detail, pending});
  } catch (...) {
    // A step that cannot be stored is dropped; the call itself goes on.
  }
}

inline void record_step(const Instance* inst, int kind, int index, int detail, unsigned pending) noexcept {
  if (inst->traced) record_step(kind, index, detail, pending);
}

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_PROC_TRACE_H
