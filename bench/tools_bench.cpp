// tools_bench.cpp: the core's tools beside standard-library code of the same shape, the whole call
// protocol included: a message of one value through a message queue between two threads, against a
// std::mutex/std::condition_variable queue of one-entry maps; a one-value tuple stored and read back
// under a text key through VDict's members and through the global functions, against
// std::unordered_map insert_or_assign, find and copy; a mutex locked and unlocked by one thread,
// against std::mutex (the ratio of the two is the figure to watch: the whole call protocol twice
// beside two atomic operations).
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "VeskarLib/VDict.h"
#include "VeskarLib/VMutex.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "std_message_queue.h"

using namespace VeskarLib;

namespace {

constexpr int kBatch = 1000;  // messages per benchmark iteration
const VTuple kNone;

// A consumer thread that takes `total` messages and sums their values.
template <class Take>
void Consume(long long total, Take take, std::atomic<long long>* done) {
  for (long long k = 0; k < total; ++k) {
    benchmark::DoNotOptimize(take());
    done->fetch_add(1, std::memory_order_release);
  }
}

void WaitFor(const std::atomic<long long>& done, long long n) {
  while (done.load(std::memory_order_acquire) < n) std::this_thread::yield();
}

}  // namespace

// Per message: set_message_tuple and enqueue_message on this thread, dequeue_message and
// get_message_tuple on the consumer.
static void BM_CoreQueueMessage(benchmark::State& state) {
  VTuple queue, message;
  CreateMessageQueue(&queue);
  CreateMessage(&message);
  const long long total = static_cast<long long>(state.max_iterations) * kBatch;
  std::atomic<long long> done{0};
  std::thread consumer([&, q = queue] {
    Consume(
        total,
        [&] {
          VTuple m, v;
          DequeueMessage(q, kNone, kNone, &m);
          GetMessageTuple(m, VTuple("v"), &v);
          return v.Length();
        },
        &done);
  });
  long long sent = 0;
  for (auto _ : state) {
    for (int k = 0; k < kBatch; ++k) {
      SetMessageTuple(message, VTuple("v"), VTuple(Vlong(sent++)));
      EnqueueMessage(queue, message, kNone, kNone);
    }
    WaitFor(done, sent);
  }
  consumer.join();
  state.SetItemsProcessed(sent);
}
BENCHMARK(BM_CoreQueueMessage)->UseRealTime();

static void BM_StdQueueMessage(benchmark::State& state) {
  StdQueue queue;
  const long long total = static_cast<long long>(state.max_iterations) * kBatch;
  std::atomic<long long> done{0};
  std::thread consumer([&] {
    Consume(
        total,
        [&] {
          StdMessage m = queue.pop();
          return m.find("v")->second.size();
        },
        &done);
  });
  long long sent = 0;
  for (auto _ : state) {
    for (int k = 0; k < kBatch; ++k) {
      StdMessage m;
      m.emplace("v", std::vector<long long>{sent++});
      queue.push(std::move(m));
    }
    WaitFor(done, sent);
  }
  consumer.join();
  state.SetItemsProcessed(sent);
}
BENCHMARK(BM_StdQueueMessage)->UseRealTime();

// The dictionary as application code uses it: VDict's members with a text literal key, a fresh
// one-value tuple stored and read back each time.
static void BM_DictMemberSetGet(benchmark::State& state) {
  VDict dict;
  double gain = 0.0;
  for (auto _ : state) {
    dict.SetDictTuple("gain", VTuple(gain));
    VTuple got = dict.GetDictTuple("gain");
    benchmark::DoNotOptimize(got.Length());
    gain += 1.0;
  }
}
BENCHMARK(BM_DictMemberSetGet);

// The same through the global functions, with the handle and the key tuple built once.
static void BM_CoreDictSetGet(benchmark::State& state) {
  VTuple dict, got;
  CreateDict(&dict);
  const VTuple key("gain");
  double gain = 0.0;
  for (auto _ : state) {
    SetDictTuple(dict, key, VTuple(gain));
    GetDictTuple(dict, key, &got);
    benchmark::DoNotOptimize(got.Length());
    gain += 1.0;
  }
}
BENCHMARK(BM_CoreDictSetGet);

// Reference: a standard map of texts to vectors of reals, the answer copied out as the core's is.
static void BM_StdMapInsertFind(benchmark::State& state) {
  std::unordered_map<std::string, std::vector<double>> map;
  double gain = 0.0;
  for (auto _ : state) {
    map.insert_or_assign("gain", std::vector<double>{gain});
    std::vector<double> got = map.find("gain")->second;
    benchmark::DoNotOptimize(got.data());
    gain += 1.0;
  }
}
BENCHMARK(BM_StdMapInsertFind);

// The floor of every figure above: one call of the cheapest tool operator (one integer output),
// i.e. the call protocol of library and core with almost no work of the operator's own.
static void BM_CoreCallFloor(benchmark::State& state) {
  VTuple id;
  for (auto _ : state) {
    GetCurrentVthreadId(&id);
    benchmark::DoNotOptimize(id.Length());
  }
}
BENCHMARK(BM_CoreCallFloor);

// A mutex tool locked and unlocked by its only user, through VMutex's members: two calls, each of
// which reads the calling thread's serial to know the holder.
static void BM_CoreMutexLockUnlock(benchmark::State& state) {
  VMutex mutex("type", "sleep");
  for (auto _ : state) {
    mutex.LockMutex();
    mutex.UnlockMutex();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CoreMutexLockUnlock);

// Reference: std::mutex locked and unlocked by its only user.
static void BM_StdMutexLockUnlock(benchmark::State& state) {
  std::mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    benchmark::ClobberMemory();
    mutex.unlock();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdMutexLockUnlock);
