// VTupleCompare.cpp: the core path shared by the comparison operators and && / ||, kept out of line
// so that the in-place answer of the generated operators stays small.
#include "VTupleOperatorForms.h"

namespace VeskarLib {
namespace TupleOpsDetail {

bool CoreAnswer(CoreMember member, const VTuple& l, const VTuple& r) {
  VTuple result = (l.*member)(r);
  Vlong first;
  {
    // The element is gone before the result; the result before the caller's temporaries.
    VTupleElement element(&result, 0);
    first = element.L();
  }
  return first != 0;
}

}  // namespace TupleOpsDetail
}  // namespace VeskarLib
