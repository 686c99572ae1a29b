// recorded_call.h: the helpers of the hand-typed sequence tests of regions and the iconic operators:
// an object over a fresh key of the recording core, and one call run with the recording on.
#ifndef VESKARLIB_TESTS_RECORDED_CALL_H
#define VESKARLIB_TESTS_RECORDED_CALL_H

#include <functional>
#include <string>
#include <vector>

#include "VeskarLib/VException.h"
#include "veskarcore/veskarcore_testctl.h"

namespace recorded_call {

// An object over a fresh key of the recording core (the core refuses an undefined key as an input).
template <class T>
T Fresh() {
  return T(vcore_test::new_test_key(), false);
}

// Runs `call` with the recording on; answers "<operator> <code>" of a VException it throws, else "",
// and leaves the recorded steps in *steps.
inline std::string Record(const std::function<void()>& call, std::vector<vcore_test::Step>* steps) {
  vcore_test::clear_recorded();
  vcore_test::record(true);
  std::string error;
  try {
    call();
  } catch (const VeskarLib::VException& e) {
    error = std::string(e.ProcName().Text()) + " " + std::to_string(e.ErrorCode());
  }
  vcore_test::record(false);
  *steps = vcore_test::recorded();
  return error;
}

}  // namespace recorded_call

#endif  // VESKARLIB_TESTS_RECORDED_CALL_H
