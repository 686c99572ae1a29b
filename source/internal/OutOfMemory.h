// OutOfMemory.h: the library's one out-of-memory failure (internal): an allocation that fails
// inside the library throws VException with the operator "new", the message "Out of memory" and
// code 2, the code of the core's table (error_codes.h).
#ifndef VESKARLIB_INTERNAL_OUTOFMEMORY_H
#define VESKARLIB_INTERNAL_OUTOFMEMORY_H

#include "VeskarLib/VException.h"
#include "error_codes.h"

namespace VeskarLib {
namespace internal {

// Throws the out-of-memory failure under `proc` ("new" unless a class names its own step, as the
// element stores of the handle arrays do).
[[noreturn]] inline void OutOfMemory(const char* proc = "new") { VException::Throw(proc, "Out of memory", verr::kOk); }

}  // namespace internal
}  // namespace VeskarLib

#endif  // VESKARLIB_INTERNAL_OUTOFMEMORY_H
