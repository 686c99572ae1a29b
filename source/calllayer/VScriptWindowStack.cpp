// VScriptWindowStack.cpp: the window stack members. A window's integer form is what the core's
// stack stores; outside legacy mode it is read from and turned back into a handle, resolved through
// the core's table of live handles.
#include "VeskarLib/VScriptWindowStack.h"

#include "internal/CallLayer.h"

#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VeskarAPI.h"

namespace VeskarLib {

namespace {

// The integer the core stack stores for a window tuple; reading element 0 fails before the core is
// called when the tuple is empty or its value is not of the kind the mode needs.
Vlong WindowValue(const VTuple& window) {
  if (VeskarAPI::IsLegacyHandleMode()) return window[0].L();
  VHandle h = window[0].H();
  return static_cast<Vlong>(h);
}

// The window tuple of a stored integer. The answer takes a reference of its own and leaves the
// handle's external ownership alone: the stack never took that share over, so answering the same
// window again (every GetActive, then Pop) must not give it back once more.
VTuple WindowTuple(Vlong w, bool legacy) {
  if (legacy) return VTuple(w);
  VHandle h;
  VHandleAccess::Set(h, VeskarAPI::VlongToHandle(w), false);
  return VTuple(h);
}

}  // namespace

void VScriptWindowStack::Push(const VTuple& window) {
  ThrowIfRefused("script_open_window", VWindowStackPush(WindowValue(window)));
}

VTuple VScriptWindowStack::Pop() {
  Vlong w = 0;
  ThrowIfRefused("script_close_window", VWindowStackGetActive(&w));
  bool legacy = VeskarAPI::IsLegacyHandleMode();
  VTuple answer;
  try {
    answer = WindowTuple(w, legacy);  // takes its reference before the stack lets go
  } catch (const VException&) {
    // The window was released since it was pushed: the stack still lets the stale entry go, so
    // that it never sticks on it, and the caller learns that the window is gone.
    ThrowIfRefused("script_close_window", VWindowStackPop());
    throw;
  }
  ThrowIfRefused("script_close_window", VWindowStackPop());
  return answer;
}

VTuple VScriptWindowStack::GetActive() {
  Vlong w = 0;
  ThrowIfRefused("script_get_active", VWindowStackGetActive(&w));
  return WindowTuple(w, VeskarAPI::IsLegacyHandleMode());
}

void VScriptWindowStack::SetActive(const VTuple& window) {
  ThrowIfRefused("script_set_window", VWindowStackSetActive(WindowValue(window)));
}

bool VScriptWindowStack::IsOpen() {
  int open = 0;
  ThrowIfRefused("script_is_open", VWindowStackIsOpen(&open));
  return open != 0;
}

void VScriptWindowStack::CloseAll() { ThrowIfRefused("script_close_all_windows", VWindowStackCloseAll()); }

}  // namespace VeskarLib
