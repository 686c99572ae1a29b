// capture_steps.h: the steps by which the call layer reads the core's extended error information
// (get_extended_error_info) right after an operator's run failed, so that the exception
// carries the message of its own failure. Tests of a failing call's protocol expect them after Call.
#ifndef VESKARLIB_TESTS_CAPTURE_STEPS_H
#define VESKARLIB_TESTS_CAPTURE_STEPS_H

#include <vector>

#include "operator_ids.h"
#include "veskarcore/veskarcore_testctl.h"
#include "steps.h"

namespace capture_steps {

inline std::vector<vcore_test::Step> Steps() {
  using namespace steps;
  return {Create(vop::kGetExtendedErrorInfo), InitOutp(0), InitOutp(1), InitOutp(2), Call(),
          LoadEnc(0), LoadTuple(1), LoadEnc(2), Delete()};
}

// Appends the capture to an expected protocol (after its failing Call).
inline void Append(std::vector<vcore_test::Step>& want) {
  std::vector<vcore_test::Step> s = Steps();
  want.insert(want.end(), s.begin(), s.end());
}

}  // namespace capture_steps

#endif  // VESKARLIB_TESTS_CAPTURE_STEPS_H
