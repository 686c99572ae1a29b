// VTupleDataElements.cpp: element writes of the tuple data classes (writes through VTupleElement).
// Until tuple elements exist, every write is refused as an illegal operation.
#include "VeskarLib/VException.h"
#include "VeskarLib/VTupleData.h"

namespace VeskarLib {

#define VESKAR_REFUSE_ELEMENT_WRITES(Class)                                                        \
  void Class::SetElements(const Vlong*, Vlong, const VTupleElementData*) { VTupleAccessException::Throw(); } \
  void Class::SetElement(Vlong, const VTupleElementData*) { VTupleAccessException::Throw(); }

VESKAR_REFUSE_ELEMENT_WRITES(VTupleDataLong)
VESKAR_REFUSE_ELEMENT_WRITES(VTupleDataDouble)
VESKAR_REFUSE_ELEMENT_WRITES(VTupleDataString)
VESKAR_REFUSE_ELEMENT_WRITES(VTupleDataHandle)
VESKAR_REFUSE_ELEMENT_WRITES(VTupleDataMixed)

}  // namespace VeskarLib
