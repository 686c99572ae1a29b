// threads.cpp: threads of parallel procedures and their variable locks, the graphics window stack,
// and VGetSerializedSize, which reads a serialised item's header (serial_items.h) for the library.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bytes.h"
#include "core_errors.h"
#include "errors.h"
#include "fork_locks.h"
#include "serial_items.h"
#include "thread_serial.h"
#include "veskarcore/veskarcore.h"

namespace vcore {
namespace {

// A lock that knows its owner (by thread_serial(), which no later thread takes over), so an unlock
// by a thread that does not hold it is refused instead of being undefined. The owner may lock it
// again (recursive).
// In a forked child (after_fork_in_child) a lock that a gone thread of the parent held is refused
// from then on (lock() and unlock() answer false at once), since that thread never unlocks it.
class OwnedLock {
 public:
  // False, at once, for a lock that a gone thread held at a fork.
  bool lock() {
    if (held_at_fork_) return false;
    std::unique_lock<std::mutex> l(m_);
    const std::uint64_t me = thread_serial();
    if (depth_ > 0 && owner_ == me) {
      ++depth_;
      return true;
    }
    cv_.wait(l, [this] { return depth_ == 0; });
    owner_ = me;
    depth_ = 1;
    return true;
  }
  // False for a lock the caller does not hold.
  bool unlock() {
    if (held_at_fork_) return false;
    std::lock_guard<std::mutex> l(m_);
    if (depth_ == 0 || owner_ != thread_serial()) return false;
    if (--depth_ == 0) {
      owner_ = 0;
      cv_.notify_one();
    }
    return true;
  }
  // Whether a gone thread held the lock at a fork (then lock and unlock answer false).
  bool held_at_fork() const { return held_at_fork_; }
  // In a forked child, while it has its one thread: the forking thread's hold is the child's (its
  // serial is the forking thread's); any other holder is gone. The condition variable is made anew,
  // as the gone waiters may still count in it (the old one is given up as it is).
  void after_fork_in_child() noexcept {
    std::unique_lock<std::mutex> l(m_, std::try_to_lock);
    if (!l.owns_lock() || (depth_ > 0 && owner_ != thread_serial())) held_at_fork_ = true;
    if (l.owns_lock()) l.unlock();
    new (&cv_) std::condition_variable;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t owner_ = 0;
  int depth_ = 0;
  bool held_at_fork_ = false;  // set in a forked child before it runs anything else
};

struct VThread;

struct ThreadContext {
  OwnedLock local;
  std::vector<VThread*> threads;
};

struct VThread {
  ThreadContext* context = nullptr;
  std::thread thread;
  bool started = false;
  bool direct = false;
  std::atomic<bool> ended{false};
  Vlong id = 0;
};

std::mutex g_thr_mu;
[[maybe_unused]] const bool kThreadsForkLock = (register_fork_lock(ForkRank::kThreads, g_thr_mu), true);
struct ThreadTables {
  std::unordered_set<ThreadContext*> contexts;
  std::unordered_set<VThread*> threads;
  std::unordered_map<Vlong, VThread*> running;  // started, not yet joined
  Vlong next_id = 1;
};
ThreadTables& tables() {
  static auto* t = new ThreadTables();
  return *t;
}

VThread* find_thread(void* thread) {
  std::lock_guard<std::mutex> lock(g_thr_mu);
  auto* t = static_cast<VThread*>(thread);
  return thread && tables().threads.count(t) ? t : nullptr;
}

OwnedLock& global_lock() {
  static auto* l = new OwnedLock();
  return *l;
}
// Made when the core loads: a thread that made it at a fork would leave its guard held in the child.
[[maybe_unused]] const bool kGlobalLockMade = (global_lock(), true);

// In a forked child (the thread tables whole, fork_locks.h): the variable locks of every context
// and the global one, each as OwnedLock::after_fork_in_child finds it.
void variable_locks_in_child() noexcept {
  global_lock().after_fork_in_child();
  for (ThreadContext* ctx : tables().contexts) ctx->local.after_fork_in_child();
}
[[maybe_unused]] const bool kThreadsForkHooks =
    (register_fork_hooks(ForkRank::kThreads, {nullptr, nullptr, variable_locks_in_child}), true);

std::mutex g_win_mu;
[[maybe_unused]] const bool kWindowsForkLock = (register_fork_lock(ForkRank::kThreads, g_win_mu), true);
std::vector<Vlong>& window_stack() {
  static auto* s = new std::vector<Vlong>();
  return *s;
}

}  // namespace
}  // namespace vcore

using namespace vcore;

extern "C" {

unsigned int VXCreateVThreadContext(void** context) {
  return noted("VXCreateVThreadContext", [&]() -> unsigned {
    if (!context) return kErrNullArg;
    *context = nullptr;
    return guarded(kErrThread, [&]() -> unsigned {
      auto* ctx = new ThreadContext();
      std::lock_guard<std::mutex> lock(g_thr_mu);
      try {
        tables().contexts.insert(ctx);
      } catch (...) {
        delete ctx;
        throw;
      }
      *context = ctx;
      return kOk;
    });
  }());
}

unsigned int VXClearVThreadContext(void* context) {
  return noted("VXClearVThreadContext", guarded(kErrThread, [&]() -> unsigned {
    auto* ctx = static_cast<ThreadContext*>(context);
    std::vector<VThread*> threads;
    {
      std::lock_guard<std::mutex> lock(g_thr_mu);
      if (!ctx || !tables().contexts.erase(ctx)) return kErrThread;
      threads = ctx->threads;
      for (VThread* t : threads) {
        tables().threads.erase(t);
        if (t->started) tables().running.erase(t->id);
      }
    }
    // Threads started and never joined are joined here, so none outlives its context.
    for (VThread* t : threads) {
      if (t->thread.joinable()) t->thread.join();
      delete t;
    }
    delete ctx;
    return kOk;
  }));
}

unsigned int VXCreateVThread(void* context, void** thread) {
  return noted("VXCreateVThread", [&]() -> unsigned {
    if (!thread) return kErrNullArg;
    *thread = nullptr;
    return guarded(kErrThread, [&]() -> unsigned {
      auto* ctx = static_cast<ThreadContext*>(context);
      std::lock_guard<std::mutex> lock(g_thr_mu);
      if (!ctx || !tables().contexts.count(ctx)) return kErrThread;
      auto* t = new VThread();
      t->context = ctx;
      try {
        ctx->threads.push_back(t);
        try {
          tables().threads.insert(t);
        } catch (...) {
          ctx->threads.pop_back();
          throw;
        }
      } catch (...) {
        delete t;
        throw;
      }
      *thread = t;
      return kOk;
    });
  }());
}

unsigned int VXStartVThread(void* thread, const void* procedure, void* argument, Vlong* thread_id) {
  return noted("VXStartVThread", [&]() -> unsigned {
    if (!procedure) return kErrNullArg;
    return guarded(kErrThread, [&]() -> unsigned {
      VThreadProc fn;
      static_assert(sizeof fn == sizeof procedure, "procedure pointers fit a data pointer");
      std::memcpy(&fn, &procedure, sizeof fn);
      std::lock_guard<std::mutex> lock(g_thr_mu);
      auto* t = static_cast<VThread*>(thread);
      if (!t || !tables().threads.count(t) || t->started) return kErrThread;
      Vlong id = tables().next_id;
      tables().running.emplace(id, t);
      try {
        t->thread = std::thread([fn, argument] { fn(argument); });
      } catch (...) {
        tables().running.erase(id);
        throw;
      }
      ++tables().next_id;
      t->started = true;
      t->id = id;
      if (thread_id) *thread_id = id;
      return kOk;
    });
  }());
}

unsigned int VXJoinVThread(Vlong thread_id) {
  return noted("VXJoinVThread", guarded(kErrThread, [&]() -> unsigned {
    VThread* t;
    {
      std::lock_guard<std::mutex> lock(g_thr_mu);
      auto it = tables().running.find(thread_id);
      if (it == tables().running.end()) return kErrThread;
      t = it->second;
      if (t->thread.get_id() == std::this_thread::get_id()) return kErrThread;  // joining itself
      tables().running.erase(it);
    }
    t->thread.join();
    return kOk;
  }));
}

unsigned int VXExitVThread(void* thread) {
  return noted("VXExitVThread", [&]() -> unsigned {
    VThread* t = find_thread(thread);
    if (!t) return kErrThread;
    t->ended.store(true);
    return kOk;
  }());
}

unsigned int VXPrepareDirectCall(void* thread) {
  return noted("VXPrepareDirectCall", guarded(kErrThread, [&]() -> unsigned {
    std::lock_guard<std::mutex> lock(g_thr_mu);
    auto* t = static_cast<VThread*>(thread);
    if (!t || !tables().threads.count(t) || t->started) return kErrThread;
    t->direct = true;
    return kOk;
  }));
}

unsigned int VXThreadLockGlobalVar(void* thread) {
  return noted("VXThreadLockGlobalVar", [&]() -> unsigned {
    // A null thread stands for code outside any procedure thread.
    if (thread && !find_thread(thread)) return kErrThread;
    return guarded(kErrThread, [&]() -> unsigned {
      return global_lock().lock() ? kOk : kErrForkedInUse;
    });
  }());
}

unsigned int VXThreadUnlockGlobalVar(void* thread) {
  return noted("VXThreadUnlockGlobalVar", [&]() -> unsigned {
    if (thread && !find_thread(thread)) return kErrThread;
    return guarded(kErrThread, [&]() -> unsigned {
      if (global_lock().held_at_fork()) return kErrForkedInUse;
      return global_lock().unlock() ? kOk : kErrLockNotHeld;
    });
  }());
}

unsigned int VXThreadLockLocalVar(void* thread, Vlong* use_count) {
  return noted("VXThreadLockLocalVar", guarded(kErrThread, [&]() -> unsigned {
    ThreadContext* ctx;
    Vlong users;
    {
      std::lock_guard<std::mutex> lock(g_thr_mu);
      auto* t = static_cast<VThread*>(thread);
      if (!t || !tables().threads.count(t)) return kErrThread;
      ctx = t->context;
      users = static_cast<Vlong>(ctx->threads.size());
    }
    if (!ctx->local.lock()) return kErrForkedInUse;
    if (use_count) *use_count = users;
    return kOk;
  }));
}

unsigned int VXThreadUnlockLocalVar(void* thread) {
  return noted("VXThreadUnlockLocalVar", guarded(kErrThread, [&]() -> unsigned {
    ThreadContext* ctx;
    {
      std::lock_guard<std::mutex> lock(g_thr_mu);
      auto* t = static_cast<VThread*>(thread);
      if (!t || !tables().threads.count(t)) return kErrThread;
      ctx = t->context;
    }
    if (ctx->local.held_at_fork()) return kErrForkedInUse;
    return ctx->local.unlock() ? kOk : kErrLockNotHeld;
  }));
}

// ---- window stack: ids are unique on the stack; the top is the active window ----

unsigned int VWindowStackPush(Vlong window) {
  return noted("VWindowStackPush", guarded(kErrThread, [&]() -> unsigned {
    std::lock_guard<std::mutex> lock(g_win_mu);
    std::vector<Vlong>& s = window_stack();
    s.erase(std::remove(s.begin(), s.end(), window), s.end());
    s.push_back(window);
    return kOk;
  }));
}

unsigned int VWindowStackPop(void) {
  return noted("VWindowStackPop", [&]() -> unsigned {
    std::lock_guard<std::mutex> lock(g_win_mu);
    if (window_stack().empty()) return kErrWindowEmpty;
    window_stack().pop_back();
    return kOk;
  }());
}

unsigned int VWindowStackGetActive(Vlong* window) {
  return noted("VWindowStackGetActive", [&]() -> unsigned {
    if (!window) return kErrNullArg;
    std::lock_guard<std::mutex> lock(g_win_mu);
    if (window_stack().empty()) return kErrWindowEmpty;
    *window = window_stack().back();
    return kOk;
  }());
}

unsigned int VWindowStackSetActive(Vlong window) {
  return noted("VWindowStackSetActive", [&]() -> unsigned {
    std::lock_guard<std::mutex> lock(g_win_mu);
    std::vector<Vlong>& s = window_stack();
    auto it = std::find(s.begin(), s.end(), window);
    if (it == s.end()) return kErrWindowUnknown;
    std::rotate(it, it + 1, s.end());
    return kOk;
  }());
}

unsigned int VWindowStackIsOpen(int* open) {
  return noted("VWindowStackIsOpen", [&]() -> unsigned {
    if (!open) return kErrNullArg;
    std::lock_guard<std::mutex> lock(g_win_mu);
    *open = window_stack().empty() ? 0 : 1;
    return kOk;
  }());
}

unsigned int VWindowStackCloseAll(void) {
  return noted("VWindowStackCloseAll", [&]() -> unsigned {
    std::lock_guard<std::mutex> lock(g_win_mu);
    window_stack().clear();
    return kOk;
  }());
}

// ---- serialised items ----

unsigned int VGetSerializedSize(const void* header, unsigned long long* size) {
  return noted("VGetSerializedSize", [&]() -> unsigned {
    if (!header || !size) return kErrNullArg;
    SerialHead head;
    std::string why;
    const unsigned c = serial_head_read(static_cast<const unsigned char*>(header), &head, &why);
    if (c != kOk) return c;
    *size = head.payload;
    return kOk;
  }());
}

}  // extern "C"
