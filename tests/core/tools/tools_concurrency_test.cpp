// Several threads on one tool of the bundled core, through the global functions: a message queue
// with producers and consumers, mutexes (and the core's global lock), conditions, barriers and
// events, and clears that wake waiters. CI runs these under ThreadSanitizer (ctest label
// "concurrency"). No test measures time: the one timeout test only checks the timeout code.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "VeskarLib/VException.h"
#include "error_codes.h"
#include "veskarcore/veskarcore.h"
#include "support/tools_support.h"

using namespace VeskarLib;
using namespace tools_test;
using namespace verr;

namespace {

const VTuple kNone;

// Runs fn(k) on n threads and joins them.
template <class Fn>
void OnThreads(int n, Fn fn) {
  std::vector<std::thread> threads;
  for (int k = 0; k < n; ++k) threads.emplace_back([&fn, k] { fn(k); });
  for (auto& t : threads) t.join();
}

// Threads set and get one dictionary: a key of each thread's own, which only that thread writes
// and so always answers its last value, and a shared key that turns between integers and a text,
// while copies and serialised forms are taken. Every answer is a value some thread stored.
TEST(Dict, ThreadsSetAndGetOneDictionary) {
  constexpr int kThreads = 4, kRounds = 300;
  VTuple dict;
  CreateDict(&dict);
  SetDictTuple(dict, VTuple("shared"), VTuple(Vlong(0)));
  std::atomic<int> wrong{0};
  OnThreads(kThreads, [&](int t) {
    const VTuple own(("own " + std::to_string(t)).c_str()), shared("shared");
    VTuple got, copy, item;
    for (int r = 0; r < kRounds; ++r) {
      SetDictTuple(dict, own, VTuple(Vlong(r)));
      if (r % 3 == 0)
        SetDictTuple(dict, shared, VTuple("text"));
      else
        SetDictTuple(dict, shared, VTuple(Vlong(t * kRounds + r)));
      GetDictTuple(dict, own, &got);
      if (L(got) != r) ++wrong;
      GetDictTuple(dict, shared, &got);
      const Vlong n = L(got);
      if (S(got) != "text" && (n < 0 || n >= kThreads * kRounds)) ++wrong;
      if (r % 50 == 0) {
        CopyDict(dict, kNone, kNone, &copy);
        GetDictTuple(copy, own, &got);
        if (L(got) != r) ++wrong;
        SerializeHandle(dict, &item);
      }
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

// A clear races calls on the dictionary from other threads: every call either works on the
// dictionary as it was or is refused as a call on a cleared handle, and the stored values go with
// the clear even when it comes while a call is still using the dictionary.
TEST(Dict, AClearRacingCallsRefusesOrFinishesEachOne) {
  constexpr int kThreads = 4, kRounds = 200;
  for (int attempt = 0; attempt < 4; ++attempt) {
    VTuple dict;
    CreateDict(&dict);
    std::atomic<int> started{0}, wrong{0};
    OnThreads(kThreads + 1, [&](int t) {
      if (t == kThreads) {
        while (started.load() < kThreads) std::this_thread::yield();
        ClearHandle(dict);
        return;
      }
      const VTuple key(("key " + std::to_string(t)).c_str()), text("a text value");
      VTuple got;
      for (int r = 0; r < kRounds; ++r) {
        if (r == 1) ++started;
        try {
          SetDictTuple(dict, key, text);
          GetDictTuple(dict, key, &got);
          if (S(got) != "a text value") ++wrong;
        } catch (const VOperatorException& e) {
          if (e.ErrorCode() != kErrHandle) ++wrong;
        }
      }
    });
    EXPECT_EQ(wrong.load(), 0);
  }
}

// Threads take and drop references to one dictionary and call it through them while its
// creator drops its own: the dictionary lives while any reference does and ends with the last,
// on whichever thread that is.
TEST(Dict, TheLastReferenceEndsTheDictionaryOnAnyThread) {
  constexpr int kThreads = 4, kRounds = 200;
  for (int attempt = 0; attempt < 4; ++attempt) {
    VTuple dict;
    CreateDict(&dict);
    _Vhandle* const h = H(dict);
    std::vector<_Vhandle*> held(kThreads, nullptr);
    for (auto& mine : held) ASSERT_EQ(VLICopyHandle(h, &mine), kOk);
    std::atomic<int> started{0}, wrong{0};
    OnThreads(kThreads + 1, [&](int t) {
      if (t == kThreads) {
        while (started.load() < kThreads) std::this_thread::yield();
        dict = VTuple();  // the creator's reference goes
        return;
      }
      _Vhandle* const mine = held[static_cast<size_t>(t)];
      const VTuple key(("key " + std::to_string(t)).c_str());
      VTuple got;
      for (int r = 0; r < kRounds; ++r) {
        if (r == 1) ++started;
        _Vhandle* copy = nullptr;
        if (VLICopyHandle(mine, &copy) != kOk) ++wrong;
        SetDictTuple(Mixed({CH(copy)}), key, VTuple(Vlong(r)));
        if (VLIClearHandle(copy) != kOk) ++wrong;
        GetDictTuple(Mixed({CH(mine)}), key, &got);
        if (L(got) != r) ++wrong;
      }
      if (VLIClearHandle(mine) != kOk) ++wrong;
    });
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(VLIClearHandle(h), kErrHandle) << "ended with the last reference";
  }
}

TEST(Queue, EveryMessageArrivesOnce) {
  constexpr int kProducers = 4, kConsumers = 3, kEach = 150;
  VTuple queue;
  CreateMessageQueue(&queue);
  std::vector<std::vector<Vlong>> received(kConsumers);
  std::atomic<int> failures{0};
  std::vector<std::thread> consumers;
  for (int k = 0; k < kConsumers; ++k) {
    consumers.emplace_back([&, k, q = queue] {
      for (;;) {
        VTuple message, value;
        if (dequeue_message(q, kNone, kNone, &message) != kOk) {
          ++failures;
          return;
        }
        GetMessageTuple(message, VTuple("id"), &value);
        if (L(value) < 0) return;  // the end marker, one per consumer
        received[static_cast<size_t>(k)].push_back(L(value));
      }
    });
  }
  OnThreads(kProducers, [&, q = queue](int p) {
    VTuple message;
    CreateMessage(&message);  // one message reused: the queue keeps what it held at enqueue
    for (int i = 0; i < kEach; ++i) {
      SetMessageTuple(message, VTuple("id"), VTuple(Vlong(p * kEach + i)));
      EnqueueMessage(q, message, kNone, kNone);
    }
  });
  VTuple stop;
  CreateMessage(&stop);
  SetMessageTuple(stop, VTuple("id"), VTuple(Vlong(-1)));
  for (int k = 0; k < kConsumers; ++k) EnqueueMessage(queue, stop, kNone, kNone);
  for (auto& t : consumers) t.join();

  EXPECT_EQ(failures.load(), 0);
  std::multiset<Vlong> all;
  for (const auto& r : received) all.insert(r.begin(), r.end());
  ASSERT_EQ(all.size(), size_t(kProducers * kEach));
  for (Vlong id = 0; id < kProducers * kEach; ++id) EXPECT_EQ(all.count(id), 1u) << "message " << id;
  VTuple left;
  GetMessageQueueParam(queue, VTuple("message_num"), &left);
  EXPECT_EQ(L(left), 0);
}

TEST(Queue, TimeoutIsAnErrorCode) {
  VTuple queue, message, got;
  CreateMessageQueue(&queue);
  SetMessageQueueParam(queue, VTuple("timeout"), VTuple(0.05));
  EXPECT_EQ(dequeue_message(queue, kNone, kNone, &message), kErrTimeout);
  EXPECT_EQ(dequeue_message(queue, VTuple("timeout"), VTuple(Vlong(0)), &message), kErrTimeout);
  GetMessageQueueParam(queue, VTuple("timeout"), &got);
  EXPECT_EQ(ValsOf(got)[0].d, 0.05);
  SetMessageQueueParam(queue, VTuple("timeout"), VTuple("infinite"));
  GetMessageQueueParam(queue, VTuple("timeout"), &got);
  EXPECT_EQ(S(got), "infinite");
}

TEST(Queue, ClearWakesAWaitingConsumer) {
  VTuple queue;
  CreateMessageQueue(&queue);
  std::atomic<unsigned> code{0};
  std::thread consumer([&code, q = queue] {
    VTuple message;
    code = dequeue_message(q, kNone, kNone, &message);  // waits without a timeout
  });
  // The clear ends the wait whether it comes before or during it.
  WaitSeconds(VTuple(0.02));
  ClearMessageQueue(queue);
  consumer.join();
  EXPECT_EQ(code.load(), kErrHandle);
}

// A lock held by one thread is not released by another thread's unlock: the unlock is refused
// (9020), and a third thread that wants the lock still waits until the holder lets it go. Over the
// core's global lock (the one exported procedures share) and a mutex tool. No time is measured: the
// waiter is only checked not to have the lock while the holder keeps it.
TEST(Locks, AnUnlockByAThreadThatDoesNotHoldTheLockIsRefusedAndKeepsIt) {
  VTuple mutex;
  CreateMutex(kNone, kNone, &mutex);
  struct Lock {
    const char* what;
    std::function<unsigned()> lock, unlock;
  };
  const Lock locks[] = {
      {"the global lock", [] { return VXThreadLockGlobalVar(nullptr); }, [] { return VXThreadUnlockGlobalVar(nullptr); }},
      {"a mutex", [&] { return lock_mutex(mutex); }, [&] { return unlock_mutex(mutex); }},
  };
  for (const Lock& l : locks) {
    SCOPED_TRACE(l.what);
    ASSERT_EQ(l.lock(), kOk);
    std::thread([&] { EXPECT_EQ(l.unlock(), kErrLockNotHeld); }).join();
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
      EXPECT_EQ(l.lock(), kOk);
      taken = true;
      EXPECT_EQ(l.unlock(), kOk);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(taken.load()) << "the refused unlock let the lock go";
    EXPECT_EQ(l.unlock(), kOk) << "the holder still holds it";
    waiter.join();
    EXPECT_TRUE(taken.load());
  }
  ClearMutex(mutex);
}

TEST(Mutex, ExcludesAndKnowsItsOwner) {
  constexpr int kThreads = 4, kRounds = 300;
  VTuple mutex;
  CreateMutex(kNone, kNone, &mutex);
  long counter = 0;  // guarded by the core's mutex only
  OnThreads(kThreads, [&, m = mutex](int) {
    for (int i = 0; i < kRounds; ++i) {
      LockMutex(m);
      ++counter;
      UnlockMutex(m);
    }
  });
  EXPECT_EQ(counter, kThreads * kRounds);

  LockMutex(mutex);
  EXPECT_EQ(lock_mutex(mutex), kErrLockHeld) << "a non-recursive mutex locked twice";
  VTuple got;
  TryLockMutex(mutex, &got);
  EXPECT_EQ(L(got), 0) << "the holder's try_lock of a non-recursive mutex nested";
  OnThreads(1, [&, m = mutex](int) {
    VTuple r;
    TryLockMutex(m, &r);
    got = r;
    EXPECT_EQ(unlock_mutex(m), kErrLockNotHeld);
  });
  EXPECT_EQ(L(got), 0);
  UnlockMutex(mutex);
  EXPECT_EQ(unlock_mutex(mutex), kErrLockNotHeld);
  // One unlock let it go whatever the holder tried: another thread takes it at once.
  OnThreads(1, [&, m = mutex](int) {
    VTuple r;
    TryLockMutex(m, &r);
    got = r;
    if (L(r) == 1) UnlockMutex(m);
  });
  EXPECT_EQ(L(got), 1) << "the mutex stayed held after its holder's unlock";

  VTuple recursive;
  CreateMutex(VTuple("type"), VTuple("recursive"), &recursive);
  LockMutex(recursive);
  TryLockMutex(recursive, &got);
  EXPECT_EQ(L(got), 1);
  UnlockMutex(recursive);
  UnlockMutex(recursive);
  EXPECT_EQ(unlock_mutex(recursive), kErrLockNotHeld);
}

TEST(Condition, WaitersSeeTheStateTheyWaitFor) {
  constexpr int kWaiters = 3;
  VTuple mutex, cond;
  CreateMutex(kNone, kNone, &mutex);
  CreateCondition(kNone, kNone, &cond);
  long ready = 0, seen = 0;  // under the core's mutex
  OnThreads(kWaiters + 1, [&, m = mutex, c = cond](int k) {
    LockMutex(m);
    if (k == kWaiters) {
      ready = 1;
      BroadcastCondition(c);
    } else {
      while (!ready) WaitCondition(c, m);
      ++seen;
    }
    UnlockMutex(m);
  });
  EXPECT_EQ(seen, kWaiters);

  // A signal wakes one waiter; a timed wait that nobody signals times out holding the mutex again.
  long tokens = 0;
  OnThreads(2, [&, m = mutex, c = cond](int k) {
    LockMutex(m);
    if (k == 0) {
      while (tokens == 0) WaitCondition(c, m);
      --tokens;
    } else {
      ++tokens;
      SignalCondition(c);
    }
    UnlockMutex(m);
  });
  EXPECT_EQ(tokens, 0);
  LockMutex(mutex);
  EXPECT_EQ(timed_wait_condition(cond, mutex, VTuple(Vlong(50000))), kErrTimeout);
  UnlockMutex(mutex);
  EXPECT_EQ(wait_condition(cond, mutex), kErrLockNotHeld);
}

// A signal is for a thread already waiting: one that starts to wait after it cannot take it, so the
// first waiter always wakes, and the late one times out.
TEST(Condition, ASignalWakesAThreadThatWasAlreadyWaiting) {
  VTuple mutex, cond;
  CreateMutex(kNone, kNone, &mutex);
  CreateCondition(kNone, kNone, &cond);
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> waiting{false}, first_woke{false};
    std::thread first([&, m = mutex, c = cond] {
      LockMutex(m);
      waiting = true;
      const unsigned code = timed_wait_condition(c, m, VTuple(Vlong(5000000)));
      first_woke = code == 2;
      UnlockMutex(m);
    });
    while (!waiting) std::this_thread::yield();
    LockMutex(mutex);  // held by the first thread until its wait gives it up
    SignalCondition(cond);
    // This thread now waits too, while the first one has yet to take the mutex back.
    EXPECT_EQ(timed_wait_condition(cond, mutex, VTuple(Vlong(20000))), kErrTimeout) << "round " << round;
    UnlockMutex(mutex);
    first.join();
    EXPECT_TRUE(first_woke) << "round " << round;
  }
  ClearCondition(cond);
  ClearMutex(mutex);
}

TEST(Barrier, NoThreadPassesBeforeTheTeamIsComplete) {
  constexpr int kTeam = 4, kRounds = 25;
  VTuple barrier;
  CreateBarrier(kNone, kNone, VTuple(Vlong(kTeam)), &barrier);
  std::atomic<int> arrived[kRounds] = {};
  std::atomic<int> early{0};
  OnThreads(kTeam, [&, b = barrier](int) {
    for (int r = 0; r < kRounds; ++r) {
      ++arrived[r];
      WaitBarrier(b);
      if (arrived[r].load() != kTeam) ++early;
    }
  });
  EXPECT_EQ(early.load(), 0);
}

TEST(Barrier, ClearWakesWaiters) {
  VTuple barrier;
  CreateBarrier(kNone, kNone, VTuple(Vlong(3)), &barrier);
  std::atomic<unsigned> codes[2] = {};
  std::thread waiters[2];
  for (int k = 0; k < 2; ++k) waiters[k] = std::thread([&codes, k, b = barrier] { codes[k] = wait_barrier(b); });
  WaitSeconds(VTuple(0.02));
  ClearAllBarriers();
  for (auto& t : waiters) t.join();
  for (auto& c : codes) EXPECT_EQ(c.load(), kErrHandle);
}

TEST(Event, SignalsAreCountedAcrossThreads) {
  constexpr int kSignals = 200;
  VTuple event, got;
  CreateEvent(kNone, kNone, &event);
  OnThreads(2, [&, e = event](int k) {
    for (int i = 0; i < kSignals; ++i) {
      if (k == 0)
        SignalEvent(e);
      else
        WaitEvent(e);
    }
  });
  TryWaitEvent(event, &got);
  EXPECT_EQ(L(got), 0);
  SignalEvent(event);
  TryWaitEvent(event, &got);
  EXPECT_EQ(L(got), 1);
}

TEST(Threads, EachThreadHasItsOwnId) {
  constexpr int kThreads = 4;
  Vlong ids[kThreads] = {};
  OnThreads(kThreads, [&](int k) {
    VTuple id;
    GetCurrentVthreadId(&id);
    ids[k] = L(id);
  });
  VTuple mine;
  GetCurrentVthreadId(&mine);
  std::set<Vlong> distinct(ids, ids + kThreads);
  distinct.insert(L(mine));
  EXPECT_EQ(distinct.size(), size_t(kThreads + 1));
}

}  // namespace
