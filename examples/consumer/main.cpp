// A consumer of the library: one operator call, its result printed, and the version it was built with.
#include <cstdio>

#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

#if !defined(VESKARLIB_VERSION_MAJOR) || !defined(VESKARLIB_VERSION_MINOR) || !defined(VESKARLIB_VERSION_PATCH)
#error "the library's headers give its version"
#endif

int main() {
  using namespace VeskarLib;
  VTuple sum;
  TupleAdd(VTuple(Vlong(40)), VTuple(Vlong(2)), &sum);
  std::printf("VeskarLib %d.%d.%d: 40 + 2 = %lld\n", VESKARLIB_VERSION_MAJOR, VESKARLIB_VERSION_MINOR,
              VESKARLIB_VERSION_PATCH, sum.L());
  return sum.L() == 42 ? 0 : 1;
}
