// tools_bench.cpp: the core's tools beside standard-library code of the same shape, the whole call
// protocol included: a message of one value through a message queue between two threads, against a
// std::mutex/std::condition_variable queue of one-entry maps; set_dict_tuple plus get_dict_tuple of
// a one-value tuple, against std::unordered_map insert and find.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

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

// set_dict_tuple plus get_dict_tuple of a one-value tuple under a text key.
static void BM_CoreDictSetGet(benchmark::State& state) {
  VTuple dict, got;
  CreateDict(&dict);
  const VTuple key("key");
  Vlong i = 0;
  for (auto _ : state) {
    SetDictTuple(dict, key, VTuple(i++));
    GetDictTuple(dict, key, &got);
    benchmark::DoNotOptimize(got.Length());
  }
}
BENCHMARK(BM_CoreDictSetGet);

static void BM_StdMapInsertFind(benchmark::State& state) {
  std::unordered_map<std::string, std::vector<long long>> map;
  const std::string key = "key";
  long long i = 0;
  for (auto _ : state) {
    map.insert_or_assign(key, std::vector<long long>{i++});
    std::vector<long long> got = map.find(key)->second;  // a copy, as get_dict_tuple answers one
    benchmark::DoNotOptimize(got.data());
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
