// dlopen_threads.cpp: a program that links neither the library nor the core, starts two threads,
// and only then loads a module that uses both (dlopen_plugin) with dlopen, as a plugin host does.
// The core reads each thread's serial from initial-exec TLS, which a core loaded this way takes
// from the process's small static reserve: the load must find room, and each thread that was
// running before it must have a serial of its own, so a mutex one of them holds is refused to the
// other. Prints what went wrong and exits 1; exits 0 when all held.
//
//   dlopen_threads <module>
#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

namespace {

using Fn = long (*)();

// A thread that runs what it is handed, one task after the other, on the same thread.
class Worker {
 public:
  Worker() : thread_([this] { Run(); }) {}
  ~Worker() {
    Do(nullptr);
    thread_.join();
  }
  // Runs fn on the worker and answers its result; a null fn ends the worker.
  long Do(Fn fn) {
    std::promise<long> done;
    std::future<long> answer = done.get_future();
    {
      std::lock_guard<std::mutex> hold(mu_);
      task_ = fn;
      done_ = &done;
      has_task_ = true;
    }
    cv_.notify_one();
    return answer.get();
  }

 private:
  void Run() {
    for (;;) {
      std::unique_lock<std::mutex> hold(mu_);
      cv_.wait(hold, [this] { return has_task_; });
      has_task_ = false;
      const Fn fn = task_;
      std::promise<long>* done = done_;
      hold.unlock();
      done->set_value(fn ? fn() : 0);
      if (!fn) return;
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  bool has_task_ = false;
  Fn task_ = nullptr;
  std::promise<long>* done_ = nullptr;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dlopen_threads <module>\n");
    return 2;
  }
  int failures = 0;
  {
    Worker first, second;  // both running before the core is loaded
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      std::printf("dlopen failed: %s\n", dlerror());
      return 1;
    }
    const auto fn = [&](const char* name) {
      Fn f = reinterpret_cast<Fn>(dlsym(module, name));
      if (!f) {
        std::printf("%s: not in the module\n", name);
        ++failures;
      }
      return f;
    };
    const Fn make = fn("plugin_make"), lock = fn("plugin_lock"), try_lock = fn("plugin_try_lock"),
             unlock = fn("plugin_unlock"), end = fn("plugin_end");
    if (failures) return 1;
    const struct {
      const char* what;
      Worker& on;
      Fn step;
      long expected;
    } steps[] = {
        {"the first thread makes the mutex", first, make, 0},
        {"the first thread locks it", first, lock, 0},
        {"the second thread's try_lock finds it held", second, try_lock, 0},
        {"the second thread's unlock is refused (9020)", second, unlock, 9020},
        {"the first thread unlocks it", first, unlock, 0},
        {"the second thread's try_lock takes it", second, try_lock, 1},
        {"the first thread's unlock is refused (9020)", first, unlock, 9020},
        {"the second thread unlocks it", second, unlock, 0},
        {"the mutex is cleared and the core's counters are as before", first, end, 0},
    };
    for (const auto& s : steps) {
      const long got = s.on.Do(s.step);
      if (got != s.expected) {
        std::printf("%s: answered %ld, expected %ld\n", s.what, got, s.expected);
        ++failures;
      }
    }
  }
  if (failures == 0) std::printf("a core loaded with dlopen keeps each running thread's serial apart\n");
  return failures ? 1 : 0;
}
