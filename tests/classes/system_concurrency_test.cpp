// Real threads through the synchronisation, queue and socket classes (label "concurrency": CI runs
// these under ThreadSanitizer): producers and consumers over one VMessageQueue with every message
// counted, a VMutex guarding a plain counter, VEvent signals, a VCondition with its VMutex, a
// VBarrier over rounds, and a tuple, an image, a region, a contour and a serialised dictionary sent
// between two threads through VSocket on 127.0.0.1; and integer owners of tools made and taken over
// on many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "VeskarLib/VBarrier.h"
#include "VeskarLib/VCondition.h"
#include "VeskarLib/VDict.h"
#include "VeskarLib/VEvent.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VMessage.h"
#include "VeskarLib/VMessageQueue.h"
#include "VeskarLib/VMutex.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VSocket.h"
#include "VeskarLib/VXLDCont.h"
#include "veskarcore/veskarcore_testctl.h"
#include "error_codes.h"

using namespace VeskarLib;

namespace {

const VTuple kNone;

}  // namespace

// Several producers and consumers over one queue, the consumers on the single-value dequeue: every
// message arrives exactly once, none is lost or duplicated, and the queue is empty at the end.
TEST(SystemConcurrency, ProducersAndConsumersOverOneQueueLoseAndDuplicateNothing) {
  constexpr int kProducers = 4, kConsumers = 3, kEach = 250;
  VMessageQueue queue;
  std::vector<std::thread> threads;
  std::vector<std::vector<std::pair<Vlong, Vlong>>> got(kConsumers);
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([&, c] {
      for (;;) {
        VMessage m = queue.DequeueMessage("timeout", VTuple(60.0));
        VTuple v = m.GetMessageTuple("v");
        if (v.Length() == 0) return;  // the end mark
        got[static_cast<size_t>(c)].emplace_back(v[0].L(), v[1].L());
      }
    });
  }
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      VMessage m;
      for (int i = 0; i < kEach; ++i) {
        m.SetMessageTuple("v", VTuple(Vlong{p}).Append(VTuple(Vlong{i})));
        queue.EnqueueMessage(m, kNone, kNone);  // a snapshot: m may change right away
      }
    });
  }
  for (auto& t : producers) t.join();
  VMessage end;
  end.SetMessageTuple("v", VTuple());
  for (int c = 0; c < kConsumers; ++c) queue.EnqueueMessage(end, kNone, kNone);
  for (auto& t : threads) t.join();

  std::map<std::pair<Vlong, Vlong>, int> seen;
  for (const auto& list : got)
    for (const auto& k : list) ++seen[k];
  EXPECT_EQ(static_cast<size_t>(kProducers * kEach), seen.size());
  for (const auto& s : seen) EXPECT_EQ(1, s.second) << s.first.first << "/" << s.first.second;
  // Each producer's messages reach any one consumer in the order they were sent.
  for (const auto& list : got) {
    std::map<Vlong, Vlong> last;
    for (const auto& k : list) {
      auto it = last.find(k.first);
      if (it != last.end()) {
        EXPECT_LT(it->second, k.second);
      }
      last[k.first] = k.second;
    }
  }
  EXPECT_EQ(VTuple(Vlong{0}), queue.GetMessageQueueParam("message_num"));
}

TEST(SystemConcurrency, AMutexMakesIncrementsOfAPlainCounterExclusive) {
  constexpr int kThreads = 4, kEach = 500;
  VMutex mutex("type", "sleep");
  long counter = 0;  // guarded by mutex alone
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      VMutex mine(mutex);  // a copy shares the core mutex
      for (int i = 0; i < kEach; ++i) {
        if (i % 2) {
          mine.LockMutex();
        } else {
          while (mine.TryLockMutex() == 0) std::this_thread::yield();
        }
        ++counter;
        mine.UnlockMutex();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(kThreads * kEach, counter);
}

TEST(SystemConcurrency, EventSignalsAreCountedAndEachWaitTakesOne) {
  constexpr int kSignals = 200;
  VEvent event(kNone, kNone);
  std::atomic<int> taken{0};
  std::thread waiter([&] {
    for (int i = 0; i < kSignals; ++i) {
      event.WaitEvent();
      taken.fetch_add(1, std::memory_order_relaxed);
    }
  });
  for (int i = 0; i < kSignals; ++i) event.SignalEvent();
  waiter.join();
  EXPECT_EQ(kSignals, taken.load());
  EXPECT_EQ(0, event.TryWaitEvent());
}

// One condition carries two predicates (the slot filled, the slot emptied), so both sides broadcast
// after each change, as such a condition needs: every waiter wakes and tests its own predicate.
TEST(SystemConcurrency, AConditionWithItsMutexHandsOverEveryValue) {
  constexpr int kValues = 200;
  VMutex mutex(kNone, kNone);
  VCondition cond(kNone, kNone);
  int slot = -1;  // guarded by mutex: -1 empty, else the value waiting to be taken
  long sum = 0;
  std::thread consumer([&] {
    for (int i = 0; i < kValues; ++i) {
      mutex.LockMutex();
      while (slot < 0) cond.WaitCondition(mutex);
      sum += slot;
      slot = -1;
      cond.BroadcastCondition();
      mutex.UnlockMutex();
    }
  });
  for (int i = 0; i < kValues; ++i) {
    mutex.LockMutex();
    while (slot >= 0) cond.TimedWaitCondition(mutex, 60 * 1000 * 1000);
    slot = i;
    cond.BroadcastCondition();
    mutex.UnlockMutex();
  }
  consumer.join();
  EXPECT_EQ(static_cast<long>(kValues) * (kValues - 1) / 2, sum);
}

TEST(SystemConcurrency, ABarrierLetsNoThreadIntoTheNextRoundEarly) {
  constexpr int kThreads = 4, kRounds = 20;
  VBarrier barrier(kNone, kNone, kThreads);
  std::vector<int> marks(kThreads, 0);  // marks[t] is written by thread t before each barrier
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 1; r <= kRounds; ++r) {
        marks[static_cast<size_t>(t)] = r;
        barrier.WaitBarrier();
        for (int o = 0; o < kThreads; ++o)
          if (marks[static_cast<size_t>(o)] < r) wrong.fetch_add(1);
        barrier.WaitBarrier();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, wrong.load());
}

// A clear of the kind from another thread wakes a thread that waits on an event.
TEST(SystemConcurrency, AClearAllWakesAWaiterWithAnError) {
  VEvent event(kNone, kNone);
  std::atomic<unsigned> code{0};
  std::thread waiter([&] {
    try {
      event.WaitEvent();
    } catch (const VOperatorException& x) {
      code = x.ErrorCode();
    }
  });
  while (code.load() == 0) {
    ClearAllEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  waiter.join();
  EXPECT_EQ(verr::kErrHandle, code.load());
}

// Threads hand dictionaries to their integers and take them over again while others detach and
// clear events and run clear_all_events, all on the one table of shares: every integer names its
// dictionary with its entry until the take-over, and no tool outlives its owners.
TEST(SystemConcurrency, IntegerOwnersOfManyThreadsKeepTheirToolsAndLeakNothing) {
  const long base = vcore_test::counters().handles;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        Vlong n = 0;
        {
          VDict d;
          d.SetDictTuple("k", VTuple(Vlong(t * 1000 + i)));
          n = d.GetHandle();
          d.InvalidateHandle();
        }
        VDict again(n);
        if (again.GetDictTuple("k")[0].L() != t * 1000 + i) ++wrong;
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 200; ++i) {
      VEvent e(kNone, kNone);
      e.Detach();
      if (i % 2) e.ClearHandle();
      ClearAllEvents();
    }
  });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(0, wrong.load());
  EXPECT_EQ(base, vcore_test::counters().handles);
}

TEST(SystemConcurrency, SocketsCarryTuplesIconicObjectsAndASerialisedDictionary) {
  VSocket listener(0, "protocol", "TCP4");
  const Vlong port = listener.GetSocketParam("port")[0].L();
  VImage image("byte", 8, 6);
  image.SetGrayval(VTuple(Vlong{2}), VTuple(Vlong{3}), VTuple(Vlong{200}));
  VRegion region(1.0, 2.0, 4.0, 7.0);
  VXLDCont contour(VTuple(1.0).Append(VTuple(5.0)), VTuple(2.0).Append(VTuple(9.0)));
  VDict dict;
  dict.SetDictTuple("name", VTuple("ü-text").Append(VTuple(Vlong{42})));

  std::string server_error;
  std::thread server([&] {
    try {
      VSocket peer = listener.SocketAcceptConnect("true");
      peer.SendTuple(peer.ReceiveTuple());  // echoes everything it receives
      peer.SendImage(peer.ReceiveImage());
      peer.SendRegion(peer.ReceiveRegion());
      peer.SendXld(peer.ReceiveXld());
      peer.SendSerializedItem(peer.ReceiveSerializedItem());
      peer.CloseSocket();
    } catch (const VException& x) {
      server_error = std::string(x.ProcName().Text()) + " " + std::to_string(x.ErrorCode());
    }
  });
  try {  // a failure here must still let the server thread end
    VSocket client("127.0.0.1", port, "protocol", "TCP4");
    const VTuple sent = VTuple(Vlong{1}).Append(VTuple(2.5)).Append(VTuple("drei"));
    client.SendTuple(sent);
    EXPECT_EQ(sent, client.ReceiveTuple());
    client.SendImage(image);
    client.SendRegion(region);
    client.SendXld(contour);
    VTuple item_tuple;
    SerializeHandle(dict, &item_tuple);
    VSerializedItem item(item_tuple.H());
    client.SendSerializedItem(item);

    EXPECT_EQ(VString("image"), client.GetNextSocketDataType());
    VImage image_back = client.ReceiveImage();
    VRegion region_back = client.ReceiveRegion();
    VXLD contour_back = client.ReceiveXld();
    VTuple equal;
    const std::vector<std::pair<VObject, VObject>> pairs = {
        {image_back, image}, {region_back, region}, {contour_back, contour}};
    for (const auto& pr : pairs) {
      TestEqualObj(pr.first, pr.second, &equal);
      EXPECT_EQ(VTuple(Vlong{1}), equal);
    }
    VSerializedItem item_back = client.ReceiveSerializedItem();
    VTuple dict_back_tuple;
    DeserializeHandle(item_back, &dict_back_tuple);
    VDict dict_back(dict_back_tuple.H());
    EXPECT_FALSE(dict_back == dict);
    EXPECT_EQ(dict.GetDictTuple("name"), dict_back.GetDictTuple("name"));
    client.CloseSocket();
  } catch (const VException& x) {
    ADD_FAILURE() << x.ProcName().Text() << " " << x.ErrorCode();
  }
  server.join();
  EXPECT_EQ("", server_error);
  listener.CloseSocket();
}
