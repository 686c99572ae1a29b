// handles.h: a handle object over a raw test handle of the recording core.
#ifndef VESKARLIB_TESTS_HANDLES_H
#define VESKARLIB_TESTS_HANDLES_H

#include "VeskarLib/VHandle.h"

namespace veskar_test {

// A handle object that adopts the caller's reference to a raw test handle.
inline VeskarLib::VHandle Adopt(_Vhandle* h) {
  VeskarLib::VHandle v;
  v.SetHandleInternal(h, false);
  return v;
}

}  // namespace veskar_test

#endif  // VESKARLIB_TESTS_HANDLES_H
