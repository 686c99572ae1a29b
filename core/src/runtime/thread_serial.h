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
//
// Initial-exec TLS: every lock and unlock of a mutex reads the serial, where the general-dynamic
// model of a shared library would add a __tls_get_addr call each time. The model changes how the
// word is reached, not the core's TLS block, which a core loaded with dlopen takes from the small
// static reserve of the process: keep it a single word with a constant initialiser (no guard).
inline std::uint64_t thread_serial() noexcept {
  static std::atomic<std::uint64_t> next{1};
  thread_local std::uint64_t serial __attribute__((tls_model("initial-exec"))) = 0;
  if (__builtin_expect(serial == 0, 0)) serial = next.fetch_add(1, std::memory_order_relaxed);
  return serial;
}

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_THREAD_SERIAL_H
