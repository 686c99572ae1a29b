// proc_trace.cpp: the log of recorded steps (proc_trace.h), the test control's switch and reads of
// it, and VLITraceStep, through which the library records its own steps of a traced call.
#include <atomic>
#include <mutex>
#include <vector>

#include "core_errors.h"
#include "errors.h"
#include "fork_locks.h"
#include "proc_records.h"
#include "proc_trace.h"
#include "tracing.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

namespace vcore {

std::atomic<bool> g_recording{false};

namespace {

std::mutex g_steps_mu;
[[maybe_unused]] const bool kStepsForkLock = (register_fork_lock(ForkRank::kSteps, g_steps_mu), true);
std::vector<StepRecord>& step_log() {
  static auto* steps = new std::vector<StepRecord>();
  return *steps;
}

}  // namespace

void record_step(int kind, int index, int detail, unsigned pending) noexcept {
  if (!g_recording.load(std::memory_order_relaxed)) return;
  try {
    std::lock_guard<std::mutex> lock(g_steps_mu);
    step_log().push_back(StepRecord{kind, index, detail, pending});
  } catch (...) {
    // A step that cannot be stored is dropped; the call itself goes on.
  }
}

void set_recording(bool on) noexcept { g_recording.store(on, std::memory_order_relaxed); }
bool recording() noexcept { return g_recording.load(std::memory_order_relaxed); }

std::vector<StepRecord> recorded_steps() {
  std::lock_guard<std::mutex> lock(g_steps_mu);
  return step_log();
}

void clear_recorded_steps() noexcept {
  std::lock_guard<std::mutex> lock(g_steps_mu);
  step_log().clear();
}

}  // namespace vcore

using namespace vcore;
using vcore_test::Step;

extern "C" {

unsigned int VLITraceStep(void* proc, int kind, int index, int detail) {
  Instance* inst = find_instance(proc);
  if (!inst) return note_refusal("VLITraceStep", kErrInstance);
  int step;
  switch (kind) {
    case VTRACE_STORE_TUPLE: step = Step::StoreTuple; break;
    case VTRACE_STORE_ENC: step = Step::StoreEnc; break;
    case VTRACE_STORE_WIDE: step = Step::StoreWide; break;
    case VTRACE_STORE_SINGLE: step = Step::StoreSingle; break;
    case VTRACE_STORE_ICONIC: step = Step::StoreIconic; break;
    case VTRACE_LOAD_TUPLE: step = Step::LoadTuple; break;
    case VTRACE_LOAD_ENC: step = Step::LoadEnc; break;
    case VTRACE_LOAD_SINGLE: step = Step::LoadSingle; break;
    case VTRACE_LOAD_ICONIC: step = Step::LoadIconic; break;
    case VTRACE_LOAD_STRING: step = Step::LoadString; break;
    default: return note_refusal("VLITraceStep", kErrTraceKind);
  }
  record_step(inst, step, index, detail, 0);
  return kOk;
}

}  // extern "C"
