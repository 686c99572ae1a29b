// message_queue_bench.cpp: 1,000 round trips of a message between two threads through the
// VMessageQueue and VMessage classes (each way: SetMessageTuple, EnqueueMessage, the single-value
// DequeueMessage with its nested create, GetMessageTuple), beside the same ping-pong through two
// std::mutex/std::condition_variable queues of one-entry maps.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "VeskarLib/VMessage.h"
#include "VeskarLib/VMessageQueue.h"
#include "std_message_queue.h"

using namespace VeskarLib;

namespace {

constexpr int kTrips = 1000;  // round trips per benchmark iteration

}  // namespace

// The echo thread answers every message with its value plus one; -1 ends it.
static void BM_VMessageQueueRoundTrip(benchmark::State& state) {
  const VTuple none;
  VMessageQueue to_echo, back;
  std::thread echo([&] {
    VMessage reply;
    for (;;) {
      VMessage m = to_echo.DequeueMessage("timeout", VTuple(60.0));
      const Vlong v = m.GetMessageTuple("v")[0].L();
      if (v < 0) return;
      reply.SetMessageTuple("v", VTuple(v + 1));
      back.EnqueueMessage(reply, none, none);
    }
  });
  VMessage out;
  Vlong sum = 0;
  for (auto _ : state) {
    for (Vlong k = 0; k < kTrips; ++k) {
      out.SetMessageTuple("v", VTuple(k));
      to_echo.EnqueueMessage(out, none, none);
      VMessage answer = back.DequeueMessage("timeout", VTuple(60.0));
      sum += answer.GetMessageTuple("v")[0].L();
    }
  }
  out.SetMessageTuple("v", VTuple(Vlong{-1}));
  to_echo.EnqueueMessage(out, none, none);
  echo.join();
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTrips);
}
BENCHMARK(BM_VMessageQueueRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_StdQueueRoundTrip(benchmark::State& state) {
  StdQueue to_echo, back;
  std::thread echo([&] {
    for (;;) {
      StdMessage m = to_echo.pop();
      const long long v = m.find("v")->second[0];
      if (v < 0) return;
      StdMessage reply;
      reply.emplace("v", std::vector<long long>{v + 1});
      back.push(std::move(reply));
    }
  });
  long long sum = 0;
  for (auto _ : state) {
    for (long long k = 0; k < kTrips; ++k) {
      StdMessage m;
      m.emplace("v", std::vector<long long>{k});
      to_echo.push(std::move(m));
      StdMessage answer = back.pop();
      sum += answer.find("v")->second[0];
    }
  }
  StdMessage end;
  end.emplace("v", std::vector<long long>{-1});
  to_echo.push(std::move(end));
  echo.join();
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTrips);
}
BENCHMARK(BM_StdQueueRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);
