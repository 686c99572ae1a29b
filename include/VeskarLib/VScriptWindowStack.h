// VScriptWindowStack.h: the core's stack of open graphics windows as code exported from the
// scripting environment reaches it. A window is a one-value tuple: an integer in the core's legacy
// handle mode, a handle otherwise. Every member throws VOperatorException when the core fails.
#ifndef VESKARLIB_VSCRIPTWINDOWSTACK_H
#define VESKARLIB_VSCRIPTWINDOWSTACK_H

#include "VeskarLib/VTuple.h"

namespace VeskarLib {

class VLIB_API VScriptWindowStack {
 public:
  VScriptWindowStack& operator=(const VScriptWindowStack&) { return *this; }

  // Pushes a newly opened window; it becomes the active one.
  static void Push(const VTuple& window);
  // Pops the active window and answers it (in handle mode with a reference of its own, so it stays
  // valid after the stack has let it go). A window released since it was pushed is still popped,
  // then reported with the failure to resolve it.
  static VTuple Pop();
  static VTuple GetActive();
  static void SetActive(const VTuple& window);
  static bool IsOpen();
  static void CloseAll();
};

}  // namespace VeskarLib

#endif  // VESKARLIB_VSCRIPTWINDOWSTACK_H
