// fork_locks.h: the locks a forked child can meet, taken by the forking thread before fork() and
// given back after it in the parent and in the child (one pthread_atfork registration, made by
// the first owner that registers its hooks). A child has this one thread; every lock it meets is
// then free and the state behind it whole, as malloc's is.
// Private to the core.
#ifndef VESKARCORE_SRC_RUNTIME_FORK_LOCKS_H
#define VESKARCORE_SRC_RUNTIME_FORK_LOCKS_H

#include <mutex>

namespace vcore {

// The order in which the owners take their locks before a fork, outer first: an owner's locks are
// never taken while a thread holds the locks of an owner further down. The library's own locks
// come before all of these (its handler registers after the core's, and prepare handlers run in
// the reverse order of registration).
//  - kOnce: the core's one-time initialisations that a call can reach without a lock of its own
//    (the registration of the operators, with the tables it builds; the few others are made when
//    the core loads): completed, or waited for,
//    before any lock is taken, since they take locks of every rank below. A child then finds none
//    of them halfway (a thread that was making one is gone there, and the child would wait for it
//    for ever). Those a lock of a rank below guards are complete once that lock is taken.
//  - kStores: every dictionary's and message's entries (ops_tool_dict.cpp). Their holders take
//    only locks further down (the handles, the memory).
//  - kToolRegistries: the table of the clear_all_* registries, then each registry (ops_tool.cpp).
//  - kScripts, kThreads, kRandom, kCodesets, kShares: scripted calls, the thread and window tables,
//    tuple_rand's generator, the code sets named at run time, the held shares of handles; each
//    guards its own table for a few operations and takes nothing else.
//  - kKeys, kSurrogates, kHandles: the tables of object keys, of the integers that stand for iconic
//    objects (taken under the keys' lock; iconic/ops_iconic.cpp) and of handles (objects.cpp).
//  - kSteps, kRecords: the recorded steps (proc_trace.cpp) and the shared list of free procedure
//    records (proc_records.cpp).
//  - kMemory: the shards of the table of live blocks in index order, then the list of threads
//    that keep blocks (memory.cpp); the innermost, since nearly everything allocates.
// Settings are atomics and need no lock. Locks of single tools other than the stores (a file's
// stream, a socket's reads and writes, a queue, a user's mutex) are not taken: their holders may
// wait for as long as a peer makes them (a pipe, a socket, another thread), which would make the
// fork wait as long. In the child, each such tool of the registries tries its locks while the
// child has its one thread (Tool::after_fork_in_child, tools.h): one a gone thread held is refused
// from then on without its locks, so no call of the child waits for that thread.
enum class ForkRank {
  kOnce,
  kStores,
  kToolRegistries,
  kScripts,
  kThreads,
  kRandom,
  kCodesets,
  kShares,
  kKeys,
  kSurrogates,
  kHandles,
  kSteps,
  kRecords,
  kMemory,
  kCount
};

// What an owner does around a fork: prepare takes its locks, parent gives them back in the parent,
// child in the child (where it also drops what the other threads, gone there, kept of its state).
struct ForkHooks {
  void (*prepare)() noexcept;
  void (*parent)() noexcept;
  void (*child)() noexcept;
};

// Registers the hooks of one owner (one registration per rank, at static initialisation). The
// parent and child hooks run in the reverse order of the ranks, each once its rank's mutexes are
// given back.
void register_fork_hooks(ForkRank rank, const ForkHooks& hooks) noexcept;

// Registers a mutex that guards a table of its owner for a few operations: it is taken before the
// fork and given back after it in both processes, after the rank's hooks and the rank's mutexes
// registered before it (in the order of registration within the rank).
void register_fork_lock(ForkRank rank, std::mutex& mu) noexcept;

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_FORK_LOCKS_H
