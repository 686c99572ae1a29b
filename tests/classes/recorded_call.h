// recorded_call.h: runs one member call against the recording core, for the hand-typed sequence
// tables of the class tests.
#ifndef VESKAR_TESTS_CLASSES_RECORDED_CALL_H
#define VESKAR_TESTS_CLASSES_RECORDED_CALL_H

#include <functional>
#include <string>
#include <vector>

#include "VeskarLib/VException.h"
#include "veskarcore/veskarcore_testctl.h"

// The steps the library made during call() and its failure ("<procedure> <code>" of a VException,
// empty on success). Operator `index` answers the scripted control outputs; more_scripts() may
// script further operators (nested calls) before the recording starts.
struct RecordedCall {
  std::string error;
  std::vector<vcore_test::Step> steps;
};

inline RecordedCall RecordCall(int index, const std::vector<std::vector<vcore_test::Value>>& outputs,
                               const std::function<void()>& call,
                               const std::function<void()>& more_scripts = nullptr) {
  vcore_test::unscript_all();
  vcore_test::Script s;
  s.control_out = outputs;
  vcore_test::script(index, s);
  if (more_scripts) more_scripts();
  vcore_test::clear_recorded();
  vcore_test::record(true);
  RecordedCall r;
  try {
    call();
  } catch (const VeskarLib::VException& e) {
    r.error = std::string(e.ProcName().Text()) + " " + std::to_string(e.ErrorCode());
  }
  vcore_test::record(false);
  r.steps = vcore_test::recorded();
  return r;
}

#endif  // VESKAR_TESTS_CLASSES_RECORDED_CALL_H
