// fork_first_calls.cpp: the program that fork_first_calls_test starts afresh each time. Six threads
// make the process's first calls (operators, a dictionary, count_seconds, an empty tuple) while the
// main thread forks at once; the child calls operators and ends. Exits 0, 1 when the child hung (it
// is killed after 10 s), 2 when its calls failed.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "support/child_process.h"

using namespace VeskarLib;

namespace {

// 0 when the calls answer as they should.
int CallOperators() {
  try {
    VTuple sum, seconds, dict;
    TupleAdd(VTuple(40), VTuple(2), &sum);
    CountSeconds(&seconds);
    CreateDict(&dict);
    SetDictTuple(dict, "key", VTuple());
    ClearHandle(dict);
    return sum.Length() == 1 && sum[0].L() == 42 && seconds.Length() == 1 ? 0 : 2;
  } catch (...) {
    return 2;
  }
}

}  // namespace

int main() {
  std::atomic<bool> forked{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      CallOperators();
      // Alive until the fork is over (a thread that ended unjoined is a leak to ThreadSanitizer).
      while (!forked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  const int child = veskar_test::InChildWithin(10.0, CallOperators);
  forked = true;
  for (std::thread& t : threads) t.join();
  return child == 0 ? 0 : child == 400 ? 1 : 2;
}
