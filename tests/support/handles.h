// handles.h: a handle object over a raw test handle of the recording core.
#ifndef VESKARLIB_TESTS_HANDLES_H
#define VESKARLIB_TESTS_HANDLES_H

#include "VeskarLib/VHandle.h"

namespace veskar_test {

// The handle base keeps SetHandleInternal and GetHandleInternal protected, so that an application
// reaches a tool only through its class; a test reaches the raw handle here, and only here. A
// derived class may name the protected members as its own; the pointers to them apply to every
// handle object.
struct HandleInternals : VeskarLib::VHandleBase {
  static _Vhandle* Get(const VeskarLib::VHandleBase& h) { return (h.*&HandleInternals::GetHandleInternal)(); }
  static void Set(VeskarLib::VHandleBase& h, _Vhandle* raw, bool copy) {
    (h.*&HandleInternals::SetHandleInternal)(raw, copy);
  }
};

// The raw handle h holds (no new reference); null for an empty object.
inline _Vhandle* RawHandle(const VeskarLib::VHandleBase& h) { return HandleInternals::Get(h); }
// SetHandleInternal: h checks raw's semantic type, then holds it (copy: with a new reference of its
// own, else adopting the caller's).
inline void SetRawHandle(VeskarLib::VHandleBase& h, _Vhandle* raw, bool copy) { HandleInternals::Set(h, raw, copy); }

// A handle object that adopts the caller's reference to a raw test handle.
inline VeskarLib::VHandle Adopt(_Vhandle* h) {
  VeskarLib::VHandle v;
  SetRawHandle(v, h, false);
  return v;
}

}  // namespace veskar_test

#endif  // VESKARLIB_TESTS_HANDLES_H
