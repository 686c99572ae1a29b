// support.h: helpers of the tuple operator tests: recording one call, asking which operators it
// created, small fixtures (one-element array tuples, test handles), the operator indices, the store
// probe defined beside this file and the shared allocation-failure injector.
#ifndef VESKARLIB_TESTS_TUPLE_OPERATORS_SUPPORT_H
#define VESKARLIB_TESTS_TUPLE_OPERATORS_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VTupleElement.h"
#include "VeskarLib/VTupleOperators.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/alloc_failure.h"
#include "support/record_steps.h"
#include "support/handles.h"

namespace tuple_ops_test {

using VeskarLib::VTuple;
using vcore_test::Step;

// Operator indices of the core's tuple operators behind the free operators.
enum CoreIndex {
  kSelect = vop::kTupleSelect,
  kLessEqual = vop::kTupleLessEqual,
  kLess = vop::kTupleLess,
  kGreaterEqual = vop::kTupleGreaterEqual,
  kGreater = vop::kTupleGreater,
  kNotEqual = vop::kTupleNotEqual,
  kEqual = vop::kTupleEqual,
  kOr = vop::kTupleOr,
  kAnd = vop::kTupleAnd,
  kBxor = vop::kTupleBxor,
  kBor = vop::kTupleBor,
  kBand = vop::kTupleBand,
  kRsh = vop::kTupleRsh,
  kLsh = vop::kTupleLsh,
  kMod = vop::kTupleMod,
  kDiv = vop::kTupleDiv,
  kMult = vop::kTupleMult,
  kSub = vop::kTupleSub,
  kAdd = vop::kTupleAdd,
  kExtendedErrorInfo = vop::kGetExtendedErrorInfo,  // read by the call layer after an operator's run failed
};

using veskar_test::Record;

// Runs fn on a thread of its own and waits for it. Tuple data objects are kept in a per-thread
// cache of blocks, so on a fresh thread every data object made is a C++ allocation the counters
// below see, and the blocks its tuples gave back are freed when it ends. Exceptions do not pass.
template <class Fn>
void OnFreshThread(Fn&& fn) {
  std::thread worker(std::forward<Fn>(fn));
  worker.join();
}

// The operator indices of the procedure instances created, in order.
inline std::vector<int> Created(const std::vector<Step>& steps) {
  std::vector<int> out;
  for (const Step& s : steps)
    if (s.kind == Step::Create) out.push_back(s.index);
  return out;
}

// Scripts an operator to answer one integer in output 0 (or an empty output).
inline void ScriptAnswer(int index, Vlong value) {
  vcore_test::Script s;
  s.control_out = {{vcore_test::Value::L(value)}};
  vcore_test::script(index, s);
}

// A one-value tuple whose value lies in element storage of the core (array field set), not inline:
// the tuple takes over a record built around a block of core memory, which its data clears.
template <class T>
VTuple ArrayTuple(T value) {
  static_assert(sizeof(T) == sizeof(Vpar), "one value of a typed record");
  void* storage = nullptr;
  if (VXAlloc(nullptr, sizeof(Vpar), &storage) != V_MSG_OK) throw std::bad_alloc();
  std::memcpy(storage, &value, sizeof value);
  VCTUPLE record{};
  record.type = std::is_floating_point<T>::value ? V_TYPE_DOUBLE : V_TYPE_LONG;
  record.length = 1;
  record.array = storage;
  record.elem = storage;
  VTuple t(record, false);
  if (t.GetVctupleRef().array == nullptr) ADD_FAILURE() << "the array tuple holds its value inline";
  return t;
}

// A handle object holding a fresh test handle (the object owns its one reference).
inline VeskarLib::VHandle TestHandle() {
  VeskarLib::VHandle h;
  veskar_test::SetRawHandle(h, vcore_test::new_test_handle("tool"), false);
  return h;
}

// What the probe saw one call store into one control input: the operator index of the call, the
// input number, and the record's type, length and first value as text ("L2:101", "S1:abc").
struct StoredInput {
  int proc_index;
  int input;
  std::string value;
  const void* record;  // the record the input slot points at
};
// Starts watching (clearing what was seen) or stops; answers what was seen since the start.
void StartProbe();
std::vector<StoredInput> StopProbe();
// True once the probe has seen a store, i.e. its hook is the one the library calls.
bool ProbeWorks();
// The probe's text for a record: type letter, length and first value ("L2:101", "S1:abc").
std::string Describe(const VCTUPLE& record);
// The values of a tuple, read from its record: 3, 2.5, "ab" for one value, [1, 2] otherwise.
std::string TextOf(const VTuple& t);

// The allocation-failure injector (../support/alloc_failure.cpp is compiled into this executable).
using veskar_test::FailAllocationAfter;
using veskar_test::LiveAllocations;

// The message of a library exception as std::string.
inline std::string Message(const VeskarLib::VException& e) { return e.ErrorMessage().Text(); }

}  // namespace tuple_ops_test

#endif  // VESKARLIB_TESTS_TUPLE_OPERATORS_SUPPORT_H
