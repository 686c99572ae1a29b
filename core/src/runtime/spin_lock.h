// spin_lock.h: the core's one spin lock and the processor's pause inside a wait loop. Every lock
// of the core that is taken and left without a library call uses it: the shards of the table of
// live blocks (memory.cpp), the entries of a dictionary or a message (tools.h) and a file's
// stream (ops_tool_file.cpp). Private to the core.
#ifndef VESKARCORE_SRC_RUNTIME_SPIN_LOCK_H
#define VESKARCORE_SRC_RUNTIME_SPIN_LOCK_H

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vcore {

// Tells the processor that this thread waits in a loop (less power, and the holder's core is not
// slowed by the loop's speculative reads).
inline void cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

// How a thread that finds the lock held waits once it has spun a little:
//  - kYield: for a lock held a few instructions (a lookup, the copy of a few words). The waiter
//    yields its processor, so that a holder which was preempted can run, and after a few hundred
//    yields sleeps in short steps (a holder that copies a whole table keeps it for milliseconds).
//    Leaving the lock is one plain store.
//  - kSleep: for a lock that its holder may keep while it waits itself (a read of a pipe or a
//    terminal). The waiter sleeps in the kernel (a futex) until the holder leaves; leaving the
//    lock is one atomic exchange, and a system call only when someone sleeps.
enum class LockWait { kYield, kSleep };

// A test-and-test-and-set lock: taking a free one is one atomic operation, and a waiter reads
// until the lock looks free, so that it does not take the cache line from the holder. State 0 is
// free, 1 held, 2 held with sleepers to wake (kSleep only). Constant-initialised, so a lock of
// static storage is usable from the first call on and never destroyed.
template <LockWait kWait>
class BasicSpinLock {
 public:
  constexpr BasicSpinLock() noexcept = default;
  BasicSpinLock(const BasicSpinLock&) = delete;
  BasicSpinLock& operator=(const BasicSpinLock&) = delete;

  void lock() noexcept {
    if (__builtin_expect(try_lock(), 1)) return;
    lock_contended();
  }
  bool try_lock() noexcept {
    if constexpr (kWait == LockWait::kYield) {
      return state_.exchange(1, std::memory_order_acquire) == 0;
    } else {
      int free = 0;  // an exchange could turn a 2 into a 1 and lose the sleepers' mark
      return state_.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }
  }
  void unlock() noexcept {
    if constexpr (kWait == LockWait::kYield) {
      state_.store(0, std::memory_order_release);
    } else {
      if (state_.exchange(0, std::memory_order_release) == 2) wake();
    }
  }

 private:
  static constexpr unsigned kSpins = 64;
  static constexpr unsigned kYields = 256;

  __attribute__((noinline)) void lock_contended() noexcept {
    for (unsigned spins = 0; spins < kSpins; ++spins) {
      cpu_relax();
      if (state_.load(std::memory_order_relaxed) == 0 && try_lock()) return;
    }
    if constexpr (kWait == LockWait::kSleep) {
      // Marked as having sleepers, so the holder's unlock wakes one; a woken thread marks it
      // again, since others may still sleep.
      while (state_.exchange(2, std::memory_order_acquire) != 0)
        ::syscall(SYS_futex, reinterpret_cast<int*>(&state_), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
    } else {
      for (unsigned yields = 0;;) {
        if (yields < kYields) {
          ++yields;
          std::this_thread::yield();
        } else {
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (state_.load(std::memory_order_relaxed) == 0 && try_lock()) return;
      }
    }
  }
  __attribute__((noinline)) void wake() noexcept {
    ::syscall(SYS_futex, reinterpret_cast<int*>(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }

  std::atomic<int> state_{0};
  static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
                "the futex word is the atomic itself");
};

// A lock held a few instructions at a time.
using SpinLock = BasicSpinLock<LockWait::kYield>;
// A lock whose holder may wait while it holds it; its waiters sleep.
using SleepingSpinLock = BasicSpinLock<LockWait::kSleep>;

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_SPIN_LOCK_H
