// tracing.h: what the test control asks of the call protocol: the recording of steps and
// the count of live instances (defined in proc_trace.cpp and proc_records.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_TRACING_H
#define VESKARCORE_SRC_RUNTIME_TRACING_H

#include <vector>

namespace vcore {

struct StepRecord {
  int kind;  // vcore_test::Step::Kind
  int index;
  int detail;
  unsigned pending;
};
void set_recording(bool on) noexcept;
bool recording() noexcept;
std::vector<StepRecord> recorded_steps();
void clear_recorded_steps() noexcept;
long live_instances() noexcept;

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_TRACING_H
