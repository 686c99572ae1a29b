// errors.h: the thread's most recent failure, the notes of failures and refusals, the guard
// that keeps exceptions from crossing the C interface and the texts of codes (defined in errors.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_ERRORS_H
#define VESKARCORE_SRC_RUNTIME_ERRORS_H

#include <new>
#include <string>

#include "core_errors.h"

namespace vcore {

// The most recent failed call of this thread, for get_extended_error_info.
struct LastError {
  bool set = false;
  std::string op;
  unsigned code = 0;
  std::string text;
};
LastError& last_error() noexcept;
// Makes a failure the thread's most recent one: the operator (or core function) that failed, the
// code, and the detail or, when it is empty, the code's text.
void note_failure(const char* op, unsigned code, const std::string& detail) noexcept;
// The same for a failure of an instance's call found outside the operator (a store, a load's
// conversion): the deletion of the instance with that code then keeps the detail (proc.cpp).
void note_call_failure(void* proc, unsigned code, const std::string& detail) noexcept;
// A core function's refusal of its caller's request (a failure code): the thread's most recent
// failure under the function's name, with the code's text, as an operator's failure is; answers the
// code. noted() does so for any answer, passing a success through untouched.
__attribute__((cold, noinline)) unsigned note_refusal(const char* function, unsigned code) noexcept;
inline unsigned noted(const char* function, unsigned code) noexcept {
  return __builtin_expect(code != kOk, 0) ? note_refusal(function, code) : code;
}
// Answers the code of a core function's body `f`, so that no exception crosses the C interface: a
// failed allocation answers kErrNoMemory, any other exception `otherwise`.
template <class F>
unsigned guarded(unsigned otherwise, F&& f) noexcept {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  } catch (...) {
    return otherwise;
  }
}
// The text of a code, or null for an unknown code.
const char* error_text(unsigned code) noexcept;
// The system's reason for an error number (errno), as a failure text names it; 0 reads as EIO, so a
// failure never shows "Success".
std::string system_reason(int error);

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_ERRORS_H
