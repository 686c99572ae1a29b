// conformance.h: the row table of the operator conformance test. The build generates the rows from
// the registry (tools/gen_conformance.py), one per operator; each row carries the operator's counts,
// its StoreEnc/LoadEnc masks and two adapters that call the operator's CamelCase and lower-case
// function with the dummy arguments of an Args.
#ifndef VESKARLIB_TESTS_CONFORMANCE_H
#define VESKARLIB_TESTS_CONFORMANCE_H

#include <cstdint>

#include "VeskarLib/VObject.h"
#include "VeskarLib/VTuple.h"

namespace conformance {

// The arguments of one call: one object for every iconic input, one tuple for every control input,
// and the output pointers by parameter number (a test may leave any of them null).
struct Args {
  VeskarLib::VObject x;
  VeskarLib::VTuple t;
  VeskarLib::VObject* y[V_MAX_ICONIC_OUTPUTS + 1] = {};  // iconic output k at y[k]
  VeskarLib::VTuple* r[V_MAX_CTRL_OUTPUTS] = {};         // control output i at r[i]
};

struct Row {
  int index;
  const char* name;
  int iconic_in, iconic_out, control_in, control_out;
  uint32_t store_enc, load_enc;  // bit i: control input / output i passed with StoreEnc / LoadEnc
  void (*camel)(Args&);          // the throwing function
  unsigned (*code)(Args&);       // the error-code function
};

struct Part {
  const Row* rows;
  int count;
};
extern const Part kParts[];
extern const int kPartCount;

}  // namespace conformance

#endif  // VESKARLIB_TESTS_CONFORMANCE_H
