// The core's variable locks (the global one that exported procedures share and a thread context's
// local one) stay held by a holder that has ended, for every thread started later: the system gives
// an ended thread's id to the next thread it starts (each case ends its holder before it starts
// the next thread, so that the next one usually gets the same id), and a lock that knew its holder
// by that id would take the new thread for its holder. A lock left held for good would hold up the
// rest of the suite, so every case runs in a child of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "error_codes.h"
#include "support/child_process.h"
#include "veskarcore/veskarcore.h"

namespace {

// A lock of the core: taken and let go through the procedure thread `thread` (null: the global
// lock, outside any procedure thread).
struct VariableLock {
  const char* what;
  bool local;
  unsigned lock(void* thread) const { return local ? VXThreadLockLocalVar(thread, nullptr) : VXThreadLockGlobalVar(thread); }
  unsigned unlock(void* thread) const { return local ? VXThreadUnlockLocalVar(thread) : VXThreadUnlockGlobalVar(thread); }
};

// What the next thread does with the lock its ended holder left held; answers 0 when the lock
// behaves as held by another thread.
struct NextThread {
  const char* what;
  std::function<int(const VariableLock&, void*)> run;
};

TEST(VariableLockOwners, ALockHeldByAnEndedThreadIsNotHeldByTheNextThread) {
  const VariableLock locks[] = {{"the global lock", false}, {"a context's local lock", true}};
  const NextThread nexts[] = {
      {"unlocks it: refused",
       [](const VariableLock& l, void* thread) {
         unsigned code = 0;
         std::thread([&] { code = l.unlock(thread); }).join();
         return code == verr::kErrLockNotHeld ? 0 : 1;
       }},
      {"locks it: waits for the holder",
       [](const VariableLock& l, void* thread) {
         std::atomic<bool> taken{false};
         std::thread([&] { taken = l.lock(thread) == verr::kOk; }).detach();
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
         return taken.load() ? 2 : 0;  // the waiting thread ends with the child
       }},
  };
  for (const VariableLock& l : locks)
    for (const NextThread& n : nexts) {
      SCOPED_TRACE(std::string(l.what) + ", the next thread " + n.what);
      const int result = veskar_test::InChildWithin(10, [&] {
        void* context = nullptr;
        void* thread = nullptr;
        if (l.local && (VXCreateVThreadContext(&context) != verr::kOk || VXCreateVThread(context, &thread) != verr::kOk))
          return 10;
        unsigned held = 0;
        std::thread([&] { held = l.lock(thread); }).join();
        if (held != verr::kOk) return 11;
        return n.run(l, thread);
      });
      EXPECT_EQ(result, 0);
    }
}

}  // namespace
