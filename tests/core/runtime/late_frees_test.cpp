// A block that a thread frees while it ends, from the destructor of a thread-local object that
// outlives the core's own per-thread state, goes back to the allocator: it is not counted as live
// once the thread has ended. Such a destructor is an application's usual way to let go of what a
// thread held (label "concurrency": CI runs it under ThreadSanitizer).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "error_codes.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

namespace {

// Blocks a thread holds until it ends. Touched before the thread's first core call, so its
// destructor runs after every thread-local object of the core that the thread touched later.
struct HeldUntilTheEnd {
  std::vector<void*> blocks;
  ~HeldUntilTheEnd() {
    for (void* p : blocks) EXPECT_EQ(VXFree(nullptr, p), verr::kOk);
  }
};
thread_local HeldUntilTheEnd t_held;

TEST(LateFrees, BlocksFreedAfterTheThreadsListClosedAreNotCountedLive) {
  const long before = vcore_test::counters().blocks;
  constexpr int kThreads = 8;
  for (int t = 0; t < kThreads; ++t)
    std::thread([] {
      t_held.blocks.reserve(4);
      // A freed small block arms the thread's list of kept blocks.
      void* p = nullptr;
      ASSERT_EQ(VXAlloc(nullptr, 40, &p), verr::kOk);
      ASSERT_EQ(VXFree(nullptr, p), verr::kOk);
      for (size_t size : {8u, 40u, 200u, 5000u}) {
        ASSERT_EQ(VXAlloc(nullptr, size, &p), verr::kOk);
        t_held.blocks.push_back(p);
      }
    }).join();
  EXPECT_EQ(vcore_test::counters().blocks, before);
}

}  // namespace
