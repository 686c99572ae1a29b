// start_recording_test.cpp: a process starts with the recording of call steps off: a call made as
// the test executable starts, before any test has switched recording or reset the core, leaves no
// step behind.
#include <gtest/gtest.h>

#include <vector>

#include "operator_ids.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

namespace {

// Made during the executable's static initialisation, after the core's own.
std::vector<vcore_test::Step> StepsOfAStartCall() {
  void* proc = nullptr;
  if (VCreateVProc(vop::kGetExtendedErrorInfo, &proc) == 2) {
    CCallVProc(proc);
    VDeleteVProc(proc, 0, 2);
  }
  std::vector<vcore_test::Step> steps = vcore_test::recorded();
  vcore_test::clear_recorded();
  return steps;
}
const std::vector<vcore_test::Step> g_at_start = StepsOfAStartCall();

TEST(StartRecording, AProcessStartsWithRecordingOff) {
  EXPECT_TRUE(g_at_start.empty()) << vcore_test::describe(g_at_start);
}

}  // namespace
