// The per-thread lists that keep the data of ended strings and tuples for the thread's next ones:
// they keep no more than their bound however many values end, a thread that makes and ends values
// in turn keeps reusing what it kept, and values that end while the thread ends, after its list
// has gone (from the destructor of a thread-local object that outlives it), go back to the heap.
// Counted with the test allocation functions (support/alloc_failure.cpp): the C++ allocations of
// the process not yet freed.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "VeskarLib/VString.h"
#include "VeskarLib/VTuple.h"
#include "support/alloc_failure.h"

namespace {

using namespace VeskarLib;
using veskar_test::LiveAllocations;

// Values of one kind, made and ended together.
struct Values {
  std::vector<VString> strings;
  std::vector<VTuple> tuples;
};
struct Kind {
  const char* what;
  void (*make)(Values*, size_t n);
};
const Kind kKinds[] = {
    {"strings",
     [](Values* v, size_t n) {
       for (size_t k = 0; k < n; ++k) v->strings.emplace_back("a string of its own data");
     }},
    {"tuples",
     [](Values* v, size_t n) {
       for (size_t k = 0; k < n; ++k) v->tuples.emplace_back(1.5);
     }},
};

void End(Values* v) { *v = Values(); }

// Runs fn on a thread of its own, started after a first thread has made and ended each kind once
// (so that every one-time allocation is behind).
template <class Fn>
void OnAFreshThread(Fn fn) {
  std::thread([] {
    Values v;
    for (const Kind& k : kKinds) k.make(&v, 1);
  }).join();
  std::thread(fn).join();
}

TEST(KeptItems, ManyEndedValuesKeepNoMoreThanTheBound) {
  constexpr size_t kValues = 20000;
  for (const Kind& kind : kKinds) {
    long grown = 0;
    OnAFreshThread([&] {
      const long before = LiveAllocations();
      Values v;
      v.strings.reserve(kValues);
      v.tuples.reserve(kValues);
      kind.make(&v, kValues);
      End(&v);
      grown = LiveAllocations() - before;
    });
    EXPECT_LT(grown, 1000) << kind.what << ": allocations still live after " << kValues << " ended";
  }
}

TEST(KeptItems, AThreadThatMakesAndEndsValuesInTurnKeepsReusingThem) {
  for (const Kind& kind : kKinds) {
    long after_first = 0, after_last = 0;
    OnAFreshThread([&] {
      for (int round = 0; round < 200; ++round) {
        Values v;
        v.strings.reserve(2);  // no value is copied into a larger vector
        v.tuples.reserve(2);
        kind.make(&v, 2);
        End(&v);
        if (round == 0) after_first = LiveAllocations();
      }
      after_last = LiveAllocations();
    });
    EXPECT_EQ(after_last, after_first) << kind.what << ": what the first round kept is no longer kept";
  }
}

// Values a thread holds until it ends. Touched before the thread's first value, so its destructor
// runs after the lists' own end of the thread.
struct HeldUntilTheEnd {
  Values values;
};
thread_local HeldUntilTheEnd t_held;

TEST(KeptItems, ValuesEndedAfterTheThreadsListHasGoneGoBackToTheHeap) {
  constexpr int kThreads = 50;
  OnAFreshThread([] {});  // what the first values of the process allocate for good, before the count
  for (const Kind& kind : kKinds) {
    const long before = LiveAllocations();
    for (int t = 0; t < kThreads; ++t)
      OnAFreshThread([&] {
        t_held.values.strings.reserve(8);
        t_held.values.tuples.reserve(8);
        Values first;  // ended at once: the thread's list is armed
        kind.make(&first, 2);
        End(&first);
        kind.make(&t_held.values, 8);
      });
    EXPECT_EQ(LiveAllocations(), before) << kind.what;
  }
}

}  // namespace
