// member_conformance.h: the row table of the class member conformance test. The build generates one
// row per member overload (tools/gen_member_conformance.py, which reads the operator table, the
// parameter descriptions and the departure table on its own): its label, its operator, the values
// the recording core answers for its control outputs, every step the call must record, and an
// adapter that checks the overload's signature, builds the arguments, starts the recording and calls
// the overload.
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
  // Per control output, separated by blanks: L one integer, D one real, S one string, E empty,
  // H<type> one new handle of that semantic type.
  const char* script;
  const vcore_test::Step* steps;
  int step_count;
  void (*call)(Control&);
};

// An operator that a tool class's default constructor runs, and the semantic type of its handle.
struct Create {
  int index;
  const char* type;
};
extern const Create kCreates[];
extern const int kCreateCount;

struct Part {
  const Row* rows;
  int count;
};
extern const Part kParts[];
extern const int kPartCount;

}  // namespace member_conformance

#endif  // VESKARLIB_TESTS_MEMBER_CONFORMANCE_H
