// A consumer of the installed library: one operator call, its result printed.
#include <cstdio>

#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

int main() {
  using namespace VeskarLib;
  VTuple sum;
  TupleAdd(VTuple(Vlong(40)), VTuple(Vlong(2)), &sum);
  std::printf("40 + 2 = %lld\n", sum.L());
  return sum.L() == 42 ? 0 : 1;
}
