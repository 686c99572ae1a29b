// fork_locks_test.cpp: the core's one registration of the locks taken around a fork, compiled into
// this test with two mutexes of one rank of its own: a fork waits for a thread that holds either
// until it leaves it, and the child and the parent find both free. Label "concurrency": CI runs it under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "runtime/fork_locks.h"
#include "support/child_process.h"

namespace {

std::mutex g_first, g_last;
[[maybe_unused]] const bool kRegistered = (vcore::register_fork_lock(vcore::ForkRank::kRandom, g_first),
                                           vcore::register_fork_lock(vcore::ForkRank::kRandom, g_last), true);

// Answers 0 when both mutexes are free (and leaves them free), else the number of the held one.
int HeldOne() {
  int k = 1;
  for (std::mutex* mu : {&g_first, &g_last}) {
    if (!mu->try_lock()) return k;
    mu->unlock();
    ++k;
  }
  return 0;
}

TEST(ForkLocks, AForkWaitsForEveryLockOfARank) {
  for (std::mutex* held : {&g_first, &g_last}) {
    SCOPED_TRACE(held == &g_first ? "the first lock of the rank" : "the last lock of the rank");
    std::atomic<bool> locked{false}, left{false}, forked{false};
    std::thread holder([&] {
      {
        std::lock_guard<std::mutex> lock(*held);
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        left = true;  // the state the lock guards, whole again
      }
      // Alive until the fork is over (a thread that ended unjoined is a leak to ThreadSanitizer).
      while (!forked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!locked) std::this_thread::yield();
    // The fork waits until the holder leaves the lock: the child finds the lock free and the state
    // whole (3: the fork went on while the holder was inside).
    EXPECT_EQ(veskar_test::InChildWithin(10.0, [&] { return left ? HeldOne() : 3; }), 0);
    forked = true;
    holder.join();
    EXPECT_EQ(HeldOne(), 0);  // and the parent has it back
  }
}

}  // namespace
