// VDefs.h: the basic definitions every public header of the library uses: the export macro, the
// integer type Vlong, the tuple type codes and the forward declarations of the classes.
#ifndef VESKARLIB_VDEFS_H
#define VESKARLIB_VDEFS_H

#include "VeskarLib/VVersion.h"  // generated: VESKARLIB_VERSION_MAJOR, _MINOR, _PATCH
#include "veskarcore/veskarcore.h"

// Marks the library's exported surface; everything else stays hidden in the shared library.
#if defined(VESKARLIB_BUILDING)
#  define VLIB_API __attribute__((visibility("default")))
#else
#  define VLIB_API
#endif

namespace VeskarLib {

// The type codes a tuple answers from Type().
enum VTupleType {
  eTupleTypeEmpty = V_TYPE_UNDEF,
  eElemLong = V_TYPE_LONG,
  eElemDouble = V_TYPE_DOUBLE,
  eElemString = V_TYPE_STRING,
  eElemMixed = V_TYPE_MIXED,
  eElemHandle = V_TYPE_HANDLE
};

// Success code of every operator call.
constexpr unsigned int V_OK = V_MSG_OK;
// Code answered by an error-code function when an exception of the library's own kind (which carries
// code 2) ended the call, so that such a function never answers 2 after a failure.
constexpr unsigned int V_ERR_LIBRARY_FAILURE = 9400;

class VString;
class VTuple;
class VTupleElement;
class VTupleData;
class VException;
class VObjectBase;
class VObject;
class VHandleBase;
class VHandle;

}  // namespace VeskarLib

#endif  // VESKARLIB_VDEFS_H
