// std_message_queue.h: the standard-library reference of the message-queue benchmarks: a message is
// a map from key to values, moved through a deque under a std::mutex and a std::condition_variable.
#ifndef VESKARLIB_BENCH_STD_MESSAGE_QUEUE_H
#define VESKARLIB_BENCH_STD_MESSAGE_QUEUE_H

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

using StdMessage = std::unordered_map<std::string, std::vector<long long>>;

class StdQueue {
 public:
  void push(StdMessage m) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      q_.push_back(std::move(m));
    }
    cv_.notify_one();
  }
  StdMessage pop() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return !q_.empty(); });
    StdMessage m = std::move(q_.front());
    q_.pop_front();
    return m;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<StdMessage> q_;
};

#endif  // VESKARLIB_BENCH_STD_MESSAGE_QUEUE_H
