// support.h: small helpers of the value tests: mixed tuples from cells, the outcome of a call as
// text (its value, or "!" and the message of the exception it threw), and core call recording.
#ifndef VESKAR_TESTS_VALUES_SUPPORT_H
#define VESKAR_TESTS_VALUES_SUPPORT_H

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VTuple.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/alloc_failure.h"
#include "support/encoding_scope.h"
#include "support/record_text.h"
#include "support/values.h"

namespace values_test {

Vcpar CellL(Vlong v);
Vcpar CellD(double v);
Vcpar CellS(const char* s);
// A mixed tuple of the given cells (texts are copied).
VeskarLib::VTuple Mixed(std::initializer_list<Vcpar> cells);
using veskar_test::TupleOfLongs;
using veskar_test::TupleOfReals;

// Text of the tuple's values, independent of the core's tuple_string: (1, 2.5, "a").
using veskar_test::RecordText;

// Runs f and answers its result, or "!" followed by the message of the VException it threw; a
// VException with a procedure name other than empty or a code other than 2 is marked as well.
std::string Outcome(const std::function<std::string()>& f);
// What Outcome answers for an index that a tuple or a vector does not hold.
constexpr const char* kRange = "!Index out of range";

// The threads of the strings' concurrency tests.
constexpr int kThreads = 4;

// The operator indices of the core calls the steps recorded (Create steps).
std::vector<int> CreatedOperators();

// True when the bundled core computes the operator (not answering "not available").
bool CoreComputes(int proc_index);

using veskar_test::EncodingScope;

// While alive, the n-th next C++ allocation of this thread (0: the next one) throws std::bad_alloc.
using veskar_test::AllocFailure;

}  // namespace values_test

#endif  // VESKAR_TESTS_VALUES_SUPPORT_H
