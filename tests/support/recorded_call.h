// recorded_call.h: the helpers of the hand-typed sequence tests of the class layer: an object over a
// fresh key of the recording core, one call run with the recording on, and one member call against
// a scripted operator.
#ifndef VESKARLIB_TESTS_RECORDED_CALL_H
#define VESKARLIB_TESTS_RECORDED_CALL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "veskarcore/veskarcore_testctl.h"
#include "steps.h"
#include "handles.h"

namespace recorded_call {

// An object over a fresh key of the recording core (the core refuses an undefined key as an input).
template <class T>
T Fresh() {
  return T(vcore_test::new_test_key(), false);
}

// A tool object over a fresh test handle of the semantic type (no create call), made through the
// class's handle constructor and its type check: the handle's one reference is adopted, then the
// object takes its own and holds the only one.
template <class T>
T Tool(const char* sem_type) {
  VeskarLib::VHandle h;
  veskar_test::SetRawHandle(h, vcore_test::new_test_handle(sem_type), false);
  return T(h);
}

// Runs `call` with the recording on; answers "<operator> <code>" of a VException it throws, else "",
// and leaves the recorded steps in *steps.
inline std::string Record(const std::function<void()>& call, std::vector<vcore_test::Step>* steps) {
  std::string error;
  *steps = veskar_test::Record([&] {
    try {
      call();
    } catch (const VeskarLib::VException& e) {
      error = std::string(e.ProcName().Text()) + " " + std::to_string(e.ErrorCode());
    }
  });
  return error;
}

}  // namespace recorded_call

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
  RecordedCall r;
  r.error = recorded_call::Record(call, &r.steps);
  return r;
}

// Checks a recorded call against what a table row expects: its failure ("" for none), and its steps:
// every step of a call that succeeds, the steps up to the failure of one that fails.
inline void ExpectRecorded(const std::string& error, const std::vector<vcore_test::Step>& steps,
                           const RecordedCall& r, const char* what) {
  EXPECT_EQ(error, r.error) << what;
  if (error.empty()) {
    EXPECT_EQ(vcore_test::describe(steps), vcore_test::describe(r.steps)) << what;
  } else {
    std::vector<vcore_test::Step> head(r.steps.begin(), r.steps.begin() + std::min(r.steps.size(), steps.size()));
    EXPECT_EQ(vcore_test::describe(steps), vcore_test::describe(head)) << what;
  }
}

// The operator of a case that runs through the computing core: nothing is scripted for it.
constexpr int kComputed = -1;

// One row of a hand-typed sequence table: the member call, the operator it runs with the control
// outputs scripted for it (kComputed: none), and the steps the call must record.
struct SequenceCase {
  const char* what;
  int index;
  std::vector<std::vector<vcore_test::Value>> outputs;
  std::function<void()> call;
  std::vector<vcore_test::Step> steps;
  std::string error = "";  // "<operator> <code>" the call must fail with; steps then end at the failure
};

// Create, the given steps, Delete with success.
inline std::vector<vcore_test::Step> CallSteps(int index, std::vector<vcore_test::Step> body) {
  body.insert(body.begin(), steps::Create(index));
  body.push_back(steps::Delete());
  return body;
}

// Runs every case against its scripted operator (a kComputed case through the computing core),
// more_scripts() scripting further operators (nested calls) first: the typed failure (none by
// default), exactly the typed steps, and no procedure instance left open.
inline void RunSequenceCases(const std::vector<SequenceCase>& cases,
                             const std::function<void()>& more_scripts = nullptr) {
  for (const SequenceCase& c : cases) {
    RecordedCall r;
    if (c.index == kComputed) {
      vcore_test::unscript_all();
      if (more_scripts) more_scripts();
      r.error = recorded_call::Record(c.call, &r.steps);
    } else {
      r = RecordCall(c.index, c.outputs, c.call, more_scripts);
    }
    EXPECT_EQ(c.error, r.error) << c.what;
    EXPECT_EQ(vcore_test::describe(c.steps), vcore_test::describe(r.steps)) << c.what;
    EXPECT_EQ(0, vcore_test::counters().instances) << c.what;
  }
  vcore_test::unscript_all();
}

// Joining expected protocols, the identity calls of the matrices' default constructors and the nested
// calls of data arrays.
namespace sequence_cases {

// a, then b.
inline std::vector<vcore_test::Step> Join(std::vector<vcore_test::Step> a, const std::vector<vcore_test::Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The parts one after another.
inline std::vector<vcore_test::Step> Join(const std::vector<std::vector<vcore_test::Step>>& parts) {
  std::vector<vcore_test::Step> all;
  for (const std::vector<vcore_test::Step>& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The operators that default constructors run: of a 2D and a 3D matrix (their identity) and of a 3D
// object model (an empty model).
constexpr int kIdentity = vop::kHomMat2dIdentity;
constexpr int kIdentity3d = vop::kHomMat3dIdentity;
constexpr int kGenEmpty = vop::kGenEmptyObjectModel3d;

// The nested call of a matrix's default constructor: a complete call of its identity operator
// (hom_mat2d_identity unless index names hom_mat3d_identity), the matrix loaded at output 0.
inline std::vector<vcore_test::Step> Identity(int index = kIdentity) {
  using namespace steps;
  return CallSteps(index, {InitOutp(0), Call(), LoadTuple(0)});
}

// The nested call of VObjectModel3D(): a complete call of gen_empty_object_model_3d.
inline std::vector<vcore_test::Step> GenEmpty() {
  using namespace steps;
  return CallSteps(kGenEmpty, {InitOutp(0), Call(), LoadSingle(0)});
}

// A call whose output 0 is a new tool: Create, the given steps, the load of the tool at output 0,
// Delete with success.
inline std::vector<vcore_test::Step> Made(int index, std::vector<vcore_test::Step> body) {
  body.push_back(steps::LoadSingle(0));
  return CallSteps(index, std::move(body));
}

// Scripts the identity operators whose calls the default constructors of 2D and 3D matrices make
// (hom_mat2d_identity: 9 reals; hom_mat3d_identity: 12 reals).
inline void ScriptIdentities() {
  for (const auto& op : {std::make_pair(vop::kHomMat2dIdentity, 9), std::make_pair(vop::kHomMat3dIdentity, 12)}) {
    vcore_test::Script s;
    s.control_out.push_back(std::vector<vcore_test::Value>(static_cast<size_t>(op.second), vcore_test::Value::D(1.5)));
    vcore_test::script(op.first, s);
  }
}

// The nested calls of data arrays: n elements of an input joined into one tuple (tuple_concat) and
// an output cut into n elements (tuple_select_range), one complete call per element.
inline std::vector<vcore_test::Step> ArrayJoins(int n) {
  using namespace steps;
  std::vector<Step> out;
  for (int i = 0; i < n; ++i)
    out = Join(out, CallSteps(vop::kTupleConcat, {StoreEnc(0), StoreEnc(1), InitOutp(0),
                                    Call(), LoadEnc(0)}));
  return out;
}
inline std::vector<vcore_test::Step> ArrayCuts(int n) {
  using namespace steps;
  std::vector<Step> out;
  for (int i = 0; i < n; ++i)
    out = Join(out, CallSteps(vop::kTupleSelectRange, {StoreEnc(0), StoreTuple(1), StoreTuple(2),
                                    InitOutp(0), Call(), LoadEnc(0)}));
  return out;
}
}  // namespace sequence_cases

#endif  // VESKARLIB_TESTS_RECORDED_CALL_H
