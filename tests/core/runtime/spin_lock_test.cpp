// spin_lock_test.cpp: the sleeping spin lock's mark of sleepers: a try_lock while a thread sleeps on
// the lock leaves the mark, so the holder's unlock wakes the sleeper.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/spin_lock.h"
#include "support/thread_state.h"

namespace {

TEST(SleepingSpinLock, ATryLockLeavesTheSleepersToBeWoken) {
  // Static: a sleeper that a fault never wakes is left behind and still finds them.
  static vcore::SleepingSpinLock lock;
  static std::atomic<long> tid{0};
  static std::atomic<bool> got{false};
  lock.lock();
  std::thread sleeper([] {
    tid = veskar_test::ThreadId();
    lock.lock();
    got = true;
    lock.unlock();
  });
  veskar_test::WaitUntilAsleep(tid);
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!got && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!got) {
    ADD_FAILURE() << "the unlock did not wake the thread that sleeps on the lock";
    sleeper.detach();
    return;
  }
  sleeper.join();
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

}  // namespace
