// thread_serial.h: the number by which a lock knows the thread that holds it.
#ifndef VESKARCORE_SRC_RUNTIME_THREAD_SERIAL_H
#define VESKARCORE_SRC_RUNTIME_THREAD_SERIAL_H

#include <atomic>
#include <cstdint>

namespace vcore {

// The calling thread's serial: given when the thread first asks, from 1 on, and never given to
// another thread of the process. A std::thread::id is no such name: the system gives an ended
// thread's id to a thread started later, which a lock would then take for its holder. 0 names
// no thread (a lock's owner while nobody holds it).
inline std::uint64_t thread_serial() noexcept {
  static std::atomic<std::uint64_t> next{1};
  thread_local std::uint64_t serial = 0;
  if (__builtin_expect(serial == 0, 0)) serial = next.fetch_add(1, std::memory_order_relaxed);
  return serial;
}

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_THREAD_SERIAL_H
