// fork_kept_lists_test.cpp: the lists of kept blocks of threads that a forked child lacks. A
// parent thread keeps a freed block while the main thread forks; in the child a new thread (which
// the system gives that thread's memory again) keeps one too, and the child reads the live counts
// while that thread lives and after it ended, each within a bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "error_codes.h"
#include "support/child_process.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

namespace {

// Keeps one small block (allocated and freed on this thread), then waits until `stop`.
void KeepABlockUntil(std::atomic<bool>* kept, const std::atomic<bool>* stop) {
  void* p = nullptr;
  if (VXAlloc(nullptr, 40, &p) == verr::kOk) VXFree(nullptr, p);
  *kept = true;
  while (!stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int CountWhileANewThreadKeeps() {
  const vcore_test::Counters before = vcore_test::counters();
  std::atomic<bool> kept{false}, stop{false};
  std::thread keeper(KeepABlockUntil, &kept, &stop);
  while (!kept) std::this_thread::yield();
  const bool same_while = vcore_test::counters() == before;
  stop = true;
  keeper.join();
  if (!same_while) return 1;
  return vcore_test::counters() == before ? 0 : 2;
}

TEST(ForkedChild, CountsBlocksWhileItsNewThreadKeepsSome) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The address sanitizer's allocator is not fork-safe in a threaded parent, and ThreadSanitizer
  // starts no thread in such a child.
  GTEST_SKIP() << "a thread started in a child of a threaded parent";
#endif
  std::atomic<bool> kept{false}, stop{false};
  std::thread keeper(KeepABlockUntil, &kept, &stop);
  while (!kept) std::this_thread::yield();
  EXPECT_EQ(veskar_test::InChildWithin(10.0, CountWhileANewThreadKeeps), 0) << "400: hung and killed";
  stop = true;
  keeper.join();
}

}  // namespace
