// wake_up.h: the wake-up descriptor of a tool whose operations may wait in poll for its descriptor
// (a file on a pipe or a terminal, a socket): an eventfd that a close from another thread of the
// process signals, so a wait beside it ends at once instead of holding the close. A forked child
// gives the tools it may use wake-up descriptors of its own, so that a close in one process wakes
// no wait of the other (a forked descriptor shares its eventfd).
#ifndef VESKARCORE_SRC_WAKE_UP_H
#define VESKARCORE_SRC_WAKE_UP_H

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace vcore {

// A new wake-up descriptor, not signalled; -1 with errno set when the system has none to give.
inline int open_wake_up() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

// Makes `wake` readable: every wait beside it ends (an eventfd is written until its counter is
// full, and a waiter has been woken by then, so a failed write changes nothing).
inline void signal_wake_up(int wake) {
  const uint64_t one = 1;
  if (::write(wake, &one, sizeof one) < 0) {
  }
}

// Takes a signal back, so a later wait beside `wake` waits again (nothing to take when none came).
inline void take_back_wake_up(int wake) {
  uint64_t signalled;
  if (::read(wake, &signalled, sizeof signalled) < 0) {
  }
}

// In a forked child: `wake` becomes a wake-up descriptor of the child's own under the same number;
// true when it did. False where the system has none to give (every descriptor the limit allows is
// open, say): both processes keep sharing it, as before the fork, and the child must never signal
// it, since a signal would end the parent's waits on the parent's own tool, and every later one.
inline bool renew_wake_up_in_child(int wake) {
  const int own = open_wake_up();
  if (own < 0) return false;
  const bool renewed = ::dup3(own, wake, O_CLOEXEC) == wake;
  ::close(own);
  return renewed;
}

}  // namespace vcore

#endif  // VESKARCORE_SRC_WAKE_UP_H
