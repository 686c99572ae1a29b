// no_eintr.h: the core's calls of the system that a handled signal may interrupt (EINTR), made
// again until they answer something else, and the error number of a failed call.
#ifndef VESKARCORE_SRC_NO_EINTR_H
#define VESKARCORE_SRC_NO_EINTR_H

#include <cerrno>

namespace vcore {

// The error number the last failed call left, or `fallback` where it left none.
inline int errno_or(int fallback) { return errno ? errno : fallback; }

// Makes `call` (a call of the system that answers a negative number for a failure) again while it
// fails with EINTR: a signal of the caller's that a handler takes never fails the core's call.
// Its last answer, with errno as the call left it.
template <class F>
auto no_eintr(F call) -> decltype(call()) {
  decltype(call()) r;
  do {
    r = call();
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace vcore

#endif  // VESKARCORE_SRC_NO_EINTR_H
