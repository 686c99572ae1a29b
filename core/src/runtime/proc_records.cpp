// proc_records.cpp: the slabs procedure records are carved from, the shared list of free records
// beside each thread's own list, and the count of live instances (proc_records.h).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include "fork_locks.h"
#include "per_thread_list.h"
#include "proc_records.h"
#include "tracing.h"
#include "tuple_record.h"
#include "veskarcore/veskarcore.h"

namespace vcore {

namespace {

// ---- live instances ----
//
// Slabs: slab i holds kSlabFirst << i records (at most kSlabMost). A slab, once published through
// g_slab_count (release), never moves and is never freed, so a reader that loaded the count
// (acquire) may look at the first `count` entries of g_slabs without a lock.
//
// Free records: each thread keeps a short list of the records it deleted last and takes new ones
// from it first, so the common create/delete pair of one call touches no shared state at all. The
// shared list (under g_pool_mu) takes what a thread list cannot hold and the lists of threads that
// end; a record moves between threads only through it, so the mutex orders the old owner's writes
// before the new owner's. A free record keeps every output and encoded input empty (encoded_mask 0)
// and its key variables null; VDeleteVProc restores that before the record is freed.

constexpr size_t kSlabFirst = 16;
constexpr size_t kSlabMost = 1024;
constexpr int kRefillBatch = 8;

std::mutex& pool_mutex() {
  static auto* mu = new std::mutex();  // never destroyed: threads may end after static destruction
  return *mu;
}
Instance* g_shared_free = nullptr;  // under pool_mutex()
[[maybe_unused]] const bool kPoolForkLock = (register_fork_lock(ForkRank::kRecords, pool_mutex()), true);

}  // namespace

Slab g_slabs[kMaxSlabs];
std::atomic<int> g_slab_count{0};

__thread ThreadFree t_free __attribute__((tls_model("initial-exec"))) = {};

namespace {

void push_shared(Instance* first, Instance* last) noexcept {
  std::lock_guard<std::mutex> lock(pool_mutex());
  last->next_free = g_shared_free;
  g_shared_free = first;
}

void flush_records() noexcept {
  t_free.state.closed = true;
  Instance* first = t_free.list.take_all();
  if (!first) return;
  Instance* last = first;
  while (last->next_free) last = last->next_free;
  push_shared(first, last);
}
thread_local ThreadListFlusher<flush_records> t_flusher;

// Registers the flusher before this thread's list first holds a record (a thread that ends with
// records in its list hands them back).
inline void arm_records() noexcept {
  if (__builtin_expect(!t_free.state.armed, 0)) {
    t_flusher.arm();
    t_free.state.armed = true;
  }
}

// Carves a new slab; its records go to the shared list. Called under pool_mutex().
bool add_slab_locked() noexcept {
  const int n = g_slab_count.load(std::memory_order_relaxed);
  if (n >= kMaxSlabs) return false;
  const size_t count = std::min(kSlabMost, kSlabFirst << std::min(n, 16));
  void* raw = ::operator new(count * sizeof(Instance), std::nothrow);
  if (!raw) return false;
  Instance* records = static_cast<Instance*>(raw);
  for (size_t i = 0; i < count; ++i) {
    Instance* r = new (&records[i]) Instance;
    r->head.call = &r->call;
    r->head.start = r->start;
    r->head.settings = r->settings;
    std::fill(std::begin(r->settings), std::end(r->settings), 0);
    std::fill(std::begin(r->output_table), std::end(r->output_table), nullptr);
    std::fill(std::begin(r->call.outp_key), std::end(r->call.outp_key), nullptr);
    r->table_outputs = 0;
    r->table_iconic = 0;
    for (VCTUPLE& t : r->outputs) tuple_init(&t);
    for (VCTUPLE& t : r->encoded) tuple_init(&t);
    for (VCTUPLE& t : r->call.inp_rec) tuple_init(&t);
    std::fill(std::begin(r->key_vars), std::end(r->key_vars), nullptr);
    r->encoded_mask = 0;
    r->failed_mask = 0;
    r->next_free = i + 1 < count ? &records[i + 1] : g_shared_free;
  }
  g_shared_free = records;
  g_slabs[n].begin = reinterpret_cast<uintptr_t>(records);
  g_slabs[n].end = reinterpret_cast<uintptr_t>(records + count);
  g_slab_count.store(n + 1, std::memory_order_release);
  return true;
}

}  // namespace

// A record from the shared list, with a few more for this thread's list. Out of line: the usual
// take from the thread's own list then needs no frame for the lock.
__attribute__((noinline)) Instance* take_shared_record() noexcept {
  std::lock_guard<std::mutex> lock(pool_mutex());
  if (!g_shared_free && !add_slab_locked()) return nullptr;
  Instance* r = g_shared_free;
  g_shared_free = r->next_free;
  // A few more for this thread, so a burst of nested calls does not come back for each one.
  if (!t_free.state.closed) {
    for (int k = 0; k < kRefillBatch && g_shared_free; ++k) {
      Instance* more = g_shared_free;
      g_shared_free = more->next_free;
      t_free.list.push(more);
    }
    arm_records();
  }
  return r;
}

void give_record(Instance* r) noexcept {
  if (!t_free.state.closed && t_free.list.count[0] < kThreadCacheMost) {
    arm_records();  // a record another thread created may be this thread's first
    t_free.list.push(r);
    return;
  }
  r->next_free = nullptr;
  push_shared(r, r);
}

__thread Instance* t_last_created __attribute__((tls_model("initial-exec"))) = nullptr;

// Counted from the records' states rather than kept in a shared counter, which would cost every
// create and delete an atomic read-modify-write; only the tests' leak checks ask.
long live_instances() noexcept {
  long live = 0;
  const int n = g_slab_count.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i) {
    const Instance* first = reinterpret_cast<const Instance*>(g_slabs[i].begin);
    const Instance* end = reinterpret_cast<const Instance*>(g_slabs[i].end);
    for (const Instance* r = first; r < end; ++r) live += r->state.load(std::memory_order_relaxed) == kLiveRecord;
  }
  return live;
}

}  // namespace vcore
