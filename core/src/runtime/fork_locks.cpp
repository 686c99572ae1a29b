// fork_locks.cpp: the one pthread_atfork registration of the core, which walks the owners' hooks
// and mutexes in the order of their ranks (fork_locks.h).
#include "fork_locks.h"

#include <pthread.h>

#include <cstddef>
#include <cstdlib>

namespace vcore {
namespace {

constexpr size_t kRanks = static_cast<size_t>(ForkRank::kCount);
constexpr size_t kMostLocks = 4;  // mutexes of one rank

struct Rank {
  ForkHooks hooks;
  std::mutex* locks[kMostLocks];
  size_t lock_count;
};
// Filled at static initialisation, read by the handlers only (constant-initialised, so a
// registration from any file's static initialiser finds it ready).
Rank g_ranks[kRanks] = {};

void prepare() noexcept {
  for (Rank& r : g_ranks) {
    if (r.hooks.prepare) r.hooks.prepare();
    for (size_t k = 0; k < r.lock_count; ++k) r.locks[k]->lock();
  }
}

template <void (*ForkHooks::*kAfter)() noexcept>
void after() noexcept {
  for (size_t i = kRanks; i-- > 0;) {
    Rank& r = g_ranks[i];
    for (size_t k = r.lock_count; k-- > 0;) r.locks[k]->unlock();
    if (r.hooks.*kAfter) (r.hooks.*kAfter)();
  }
}

void register_handlers() noexcept {
  static const int registered = ::pthread_atfork(prepare, after<&ForkHooks::parent>, after<&ForkHooks::child>);
  (void)registered;
}

}  // namespace

void register_fork_hooks(ForkRank rank, const ForkHooks& hooks) noexcept {
  g_ranks[static_cast<size_t>(rank)].hooks = hooks;
  register_handlers();
}

void register_fork_lock(ForkRank rank, std::mutex& mu) noexcept {
  Rank& r = g_ranks[static_cast<size_t>(rank)];
  if (r.lock_count == kMostLocks) std::abort();  // a lock left out would hang a child: raise kMostLocks
  r.locks[r.lock_count++] = &mu;
  register_handlers();
}

}  // namespace vcore
