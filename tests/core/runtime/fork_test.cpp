// fork_test.cpp: a child forked from a program whose threads use the core and the library at that
// moment (counted blocks, kept blocks, operators, dictionaries, the live counts) uses them in its
// turn: it allocates, calls operators, reads the counts and ends within a bound (label
// "concurrency": CI runs it under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "VeskarLib/VDict.h"
#include "VeskarLib/VOperators.h"
#include "error_codes.h"
#include "support/child_process.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;

namespace {

// What a child does: blocks of a kept size and of a large one, an operator, a dictionary of its own
// and the parent's shared one, a thread that keeps blocks (its thread memory may be the memory of
// a parent thread that the child lacks), and the live counts before and after. Answers 0, or the
// number of the step that went wrong. ThreadSanitizer cannot start a thread in a child forked from
// a threaded parent, so that step is left out there.
int UseTheLibrary(const VDict& shared) {
  const vcore_test::Counters before = vcore_test::counters();
  if (before.blocks < 0) return 1;
  void* small = nullptr;
  void* large = nullptr;
  if (VXAlloc(nullptr, 40, &small) != verr::kOk || VXAlloc(nullptr, 5000, &large) != verr::kOk) return 2;
  if (vcore_test::counters().blocks != before.blocks + 2) return 3;
  if (VXFree(nullptr, small) != verr::kOk || VXFree(nullptr, large) != verr::kOk) return 4;
  try {
    VTuple sum;
    TupleAdd(VTuple(40), VTuple(2), &sum);
    if (sum.Length() != 1 || sum[0].L() != 42) return 5;
    VDict dict;
    dict.SetDictTuple("key", VTuple("value"));
    if (std::string(dict.GetDictTuple("key")[0].S()) != "value") return 6;
    if (shared.GetDictTuple("n").Length() != 1) return 9;
    // An integer that stands for an iconic object, and the object back from it.
    VObject box;
    GenRectangle1(&box, 0.0, 0.0, 3.0, 3.0);
    VObject back;
    IntegerToObj(&back, box.ObjToInteger(1, 1));
    if (back.CountObj() != 1) return 10;
  } catch (...) {
    return 7;
  }
#if !defined(__SANITIZE_THREAD__)
  std::thread([] {
    for (int k = 0; k < 100; ++k) {
      void* p = nullptr;
      if (VXAlloc(nullptr, static_cast<size_t>(k), &p) == verr::kOk) VXFree(nullptr, p);
    }
  }).join();
#endif
  if (vcore_test::counters() != before) return 8;
  return 0;
}

// Threads that allocate and free blocks of kept and unkept sizes, call operators, use one shared
// dictionary and read the live counts, all the while the main thread forks: whichever lock a
// thread holds at the fork, the child uses the library and ends. 50 forks, each child bounded.
TEST(ForkedChild, UsesTheLibraryWhileParentThreadsDo) {
  // The address sanitizer's own allocator (the compiler's runtime here) takes none of its locks
  // around a fork: a child's allocation can wait for ever for a lock a parent thread held, whatever
  // the library does. The child's use is checked in the other builds, ThreadSanitizer's included.
  VESKAR_SKIP_WHERE_A_THREADED_PARENT_CANNOT_FORK();
  VDict shared;
  shared.SetDictTuple("n", VTuple(0));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      std::vector<void*> held;
      for (unsigned round = 0; !stop.load(std::memory_order_relaxed); ++round) {
        void* p = nullptr;
        if (VXAlloc(nullptr, (round * 37 + static_cast<unsigned>(t)) % 300, &p) == verr::kOk) held.push_back(p);
        if (held.size() > 20 || round % 3 == 0) {
          for (void* q : held) VXFree(nullptr, q);
          held.clear();
        }
        try {
          VTuple sum;
          TupleAdd(VTuple(static_cast<Vlong>(round)), VTuple(1), &sum);
          shared.SetDictTuple("n", sum);
          shared.GetDictTuple("n");
          VDict own;  // a handle and a store made and ended
          own.SetDictTuple("k", sum);
          VObject box;  // an object that an integer stands for, made and ended
          GenRectangle1(&box, 0.0, 0.0, 1.0, 1.0);
          box.ObjToInteger(1, 1);
        } catch (...) {
        }
        if (round % 64 == 0) vcore_test::counters();
      }
      for (void* q : held) VXFree(nullptr, q);
    });
  }
  std::vector<std::string> failures;
  // Three failed children are enough to tell; stopping there keeps the test inside its time limit.
  for (int k = 0; k < 50 && failures.size() < 3; ++k) {
    const int result = veskar_test::InChildWithin(10.0, [&] { return UseTheLibrary(shared); });
    if (result != 0) failures.push_back("fork " + std::to_string(k) + ": " + std::to_string(result));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  for (std::thread& th : threads) th.join();
  for (const std::string& f : failures) ADD_FAILURE() << "child of " << f << " (400: hung and killed)";
}

}  // namespace
