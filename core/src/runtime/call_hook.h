// call_hook.h: the call hook through which the test control's scripts take procedure
// instances (recording/scripts.cpp; the protocol tests for it in proc.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_CALL_HOOK_H
#define VESKARCORE_SRC_RUNTIME_CALL_HOOK_H

#include "veskarcore/veskarcore.h"

namespace vcore {

// The outputs of a hooked call: the instance's empty control output records and its iconic output
// key variables (1..iconic_count, null).
struct HookOutputs {
  VCTUPLE* control;
  int control_count;
  long** keys;
  int iconic_count;
};
// What a hook does in place of the protocol's own steps. None is installed in production: the
// protocol only tests the one hook pointer, and an instance the hook did not take (its `create`
// left the state null) runs as any other.
struct CallHook {
  // At the creation of an instance of operator `index`: a failure code, or kOk with *state the
  // instance's own state (null when the hook leaves the instance alone).
  unsigned (*create)(int index, void** state) noexcept;
  // The steps of a taken instance: kOk to go on, or the code the step answers.
  unsigned (*store_iconic)(void* state) noexcept;
  unsigned (*init_output)(void* state) noexcept;
  // Runs instead of the operator: fills the outputs, or answers the call's failure code.
  unsigned (*call)(void* state, const HookOutputs& out) noexcept;
  // At deletion (or a failed creation): releases the state and answers the code of the delete.
  unsigned (*release)(void* state) noexcept;
};
// Installs a hook for the instances created from now on (null: none); a hook lives for ever.
void set_call_hook(const CallHook* hook) noexcept;

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_CALL_HOOK_H
