// member_conformance.h: the row table of the class member conformance test. The build generates one
// row per member overload (tools/gen_member_conformance.py): its label, its operator, the values the
// recording core answers for its control outputs, the steps the call must record, and an adapter
// that builds the arguments, starts the recording and calls the overload.
#ifndef VESKARLIB_TESTS_MEMBER_CONFORMANCE_H
#define VESKARLIB_TESTS_MEMBER_CONFORMANCE_H

#include "VeskarLib/VImage.h"
#include "VeskarLib/VString.h"
#include "VeskarLib/VTuple.h"
#include "veskarcore/veskarcore_testctl.h"

namespace member_conformance {

// Handed to an adapter: Start() begins the recording once the arguments exist, so that what their
// constructors run (a VHomMat2D's identity, a creating tool constructor) is not part of the call.
struct Control {
  void Start() {
    vcore_test::clear_recorded();
    vcore_test::record(true);
  }
};

struct Row {
  const char* label;
  int index;
  // Per control output: L one integer, D one real, S one string, E empty.
  const char* script;
  // The call ends at a tool output, which the row's script leaves empty (its letters script no
  // handles): it must fail with 7001 after the call, and only the steps up to the call are compared.
  bool fails_at_tool;
  const vcore_test::Step* steps;
  int step_count;
  void (*call)(Control&);
};

struct Part {
  const Row* rows;
  int count;
};
extern const Part kParts[];
extern const int kPartCount;

}  // namespace member_conformance

#endif  // VESKARLIB_TESTS_MEMBER_CONFORMANCE_H
