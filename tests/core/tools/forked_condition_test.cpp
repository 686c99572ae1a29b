// forked_condition_test.cpp: a condition a parent thread waits on at a fork is the child's to use:
// the child's signal wakes the child's own waiter, never the place of the gone parent thread.
// Label "concurrency": CI runs it under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "error_codes.h"
#include "support/child_process.h"
#include "support/thread_state.h"
#include "support/tools_support.h"

namespace tools_test {
namespace {

using namespace VeskarLib;
using namespace verr;

// A wait on `cond` with a mutex of its own, bounded by `micros`: its answer.
unsigned WaitOn(const VTuple& cond, Vlong micros) {
  VTuple m;
  unsigned code = create_mutex(VTuple(), VTuple(), &m);
  if (code == kOk) code = lock_mutex(m);
  if (code == kOk) code = timed_wait_condition(cond, m, VTuple(micros));
  if (code == kOk) code = unlock_mutex(m);
  clear_mutex(m);
  return code;
}

TEST(ForkedChild, SignalsItsOwnWaiterOfAConditionAParentThreadWaitsOn) {
  VESKAR_SKIP_WHERE_A_THREADED_PARENT_CANNOT_FORK();
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer starts no thread in a child of a threaded parent";
#endif
  VTuple cond;
  ASSERT_EQ(create_condition(VTuple(), VTuple(), &cond), kOk);
  std::atomic<long> tid{0};
  auto parent = std::async(std::launch::async, [&] {
    tid = veskar_test::ThreadId();
    return WaitOn(cond, 5000000);
  });
  veskar_test::WaitUntilAsleep(tid);
  const int child = veskar_test::InChildWithin(veskar_test::kChildSeconds, [&] {
    std::atomic<long> waiter_tid{0};
    auto waiter = std::async(std::launch::async, [&] {
      waiter_tid = veskar_test::ThreadId();
      return WaitOn(cond, 3000000);
    });
    veskar_test::WaitUntilAsleep(waiter_tid);
    if (signal_condition(cond) != kOk) return 1;
    const unsigned answer = waiter.get();
    return answer == kOk ? 0 : answer == kErrTimeout ? 2 : 3;
  });
  EXPECT_EQ(child, 0) << "1 the signal failed, 2 the child's waiter was not woken, 3 its wait failed";
  EXPECT_EQ(signal_condition(cond), kOk);
  EXPECT_EQ(parent.get(), kOk) << "the parent's waiter is woken by the parent's signal";
  EXPECT_EQ(clear_condition(cond), kOk);
}

}  // namespace
}  // namespace tools_test
