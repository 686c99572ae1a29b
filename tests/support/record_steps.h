// record_steps.h: the steps of the core's calls that a piece of test code makes, recorded by the
// recording core; recording is switched off again also when the code throws.
#ifndef VESKARLIB_TESTS_RECORD_STEPS_H
#define VESKARLIB_TESTS_RECORD_STEPS_H

#include <vector>

#include "veskarcore/veskarcore_testctl.h"

namespace veskar_test {

// Runs fn with recording on and answers the steps of every call it made; exceptions pass.
template <class Fn>
std::vector<vcore_test::Step> Record(Fn&& fn) {
  vcore_test::clear_recorded();
  vcore_test::record(true);
  try {
    fn();
  } catch (...) {
    vcore_test::record(false);
    throw;
  }
  vcore_test::record(false);
  return vcore_test::recorded();
}

}  // namespace veskar_test

#endif  // VESKARLIB_TESTS_RECORD_STEPS_H
