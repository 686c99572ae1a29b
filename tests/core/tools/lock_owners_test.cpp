// A mutex tool whose holder has ended stays held by that thread, for every thread started later:
// the system gives an ended thread's id to the next thread it starts (here each case ends its
// holder before it starts the next thread, so that the next one usually gets the same id), and a
// mutex that knew its holder by that id would take the new thread for its holder.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "VeskarLib/VOperators.h"
#include "error_codes.h"
#include "support/tools_support.h"

namespace {

using namespace VeskarLib;
using tools_test::L;

const VTuple kNone;

TEST(LockOwners, AMutexHeldByAnEndedThreadIsNotHeldByTheNextThread) {
  struct Case {
    const char* what;
    const char* type;                          // the mutex's type
    std::function<unsigned(const VTuple&)> by_next;  // what the next thread does with the mutex
    unsigned code;
    Vlong answer;  // try_lock_mutex's answer, where it is asked (-1: not asked)
    bool waits;    // the call waits for the holder: a clear of the mutex ends it
  };
  Vlong got = -1;
  const Case cases[] = {
      {"unlock_mutex", "sleep", [](const VTuple& m) { return unlock_mutex(m); }, verr::kErrLockNotHeld, -1, false},
      {"unlock_mutex of a recursive mutex", "recursive", [](const VTuple& m) { return unlock_mutex(m); },
       verr::kErrLockNotHeld, -1, false},
      {"try_lock_mutex of a recursive mutex", "recursive",
       [&got](const VTuple& m) {
         VTuple busy;
         const unsigned c = try_lock_mutex(m, &busy);
         got = L(busy);
         return c;
       },
       verr::kOk, 0, false},
      {"timed_wait_condition", "sleep",
       [](const VTuple& m) {
         VTuple cond;
         CreateCondition(kNone, kNone, &cond);
         const unsigned c = timed_wait_condition(cond, m, VTuple(Vlong(1000)));
         ClearCondition(cond);
         return c;
       },
       verr::kErrLockNotHeld, -1, false},
      // A lock waits for a holder that never lets go: the clear below ends the wait.
      {"lock_mutex", "sleep", [](const VTuple& m) { return lock_mutex(m); }, verr::kErrHandle, -1, true},
      {"lock_mutex of a recursive mutex", "recursive", [](const VTuple& m) { return lock_mutex(m); }, verr::kErrHandle,
       -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    got = -1;
    VTuple mutex;
    CreateMutex(VTuple("type"), VTuple(c.type), &mutex);
    std::thread holder([&] { EXPECT_EQ(lock_mutex(mutex), verr::kOk); });
    holder.join();
    unsigned code = 0;
    std::thread next([&] { code = c.by_next(mutex); });
    if (c.waits) {
      // Whether the clear comes before the call or during its wait, the call answers kErrHandle.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ClearMutex(mutex);
    }
    next.join();
    if (!c.waits) ClearMutex(mutex);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(got, c.answer);
  }
}

}  // namespace
