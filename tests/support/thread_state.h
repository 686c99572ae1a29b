// thread_state.h: a test's look at one of its threads through /proc: its system id, and a wait
// until it sleeps in the system (in a lock, a poll or a condition variable it is meant to wait in).
#ifndef VESKAR_TESTS_SUPPORT_THREAD_STATE_H
#define VESKAR_TESTS_SUPPORT_THREAD_STATE_H

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>

namespace veskar_test {

// The calling thread's system id.
inline long ThreadId() { return ::syscall(SYS_gettid); }

// Whether thread `tid` of this process sleeps in the system (its state in /proc is 'S').
inline bool ThreadSleeps(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'S';
}

// Waits (at most 5 s) until the thread whose id `tid` receives (0 until it is known) sleeps in the
// system, and 20 ms longer, so that it has reached the wait it makes.
inline void WaitUntilAsleep(const std::atomic<long>& tid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((tid.load() == 0 || !ThreadSleeps(tid.load())) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// A call on a thread of its own, made before the constructor returns and asleep in the system by
// then (inside the wait it makes): a parent thread's call across a fork, say.
class CallAsleep {
 public:
  explicit CallAsleep(std::function<unsigned()> call)
      : done_(std::async(std::launch::async, [this, call] {
          tid_ = ThreadId();
          return call();
        })) {
    WaitUntilAsleep(tid_);
  }
  // The call's answer once it ended (within 10 s), or 0, which no call answers, when it did not.
  unsigned Answer() {
    if (done_.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return 0;
    return done_.get();
  }

 private:
  std::atomic<long> tid_{0};  // before done_: the thread sets it
  std::future<unsigned> done_;
};

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_THREAD_STATE_H
