// memory.cpp: the core's counted memory blocks (VXAlloc and friends, element storage, texts).
//
// Each block is preceded by a 32-byte header holding a magic word and the usable size (the header
// keeps the payload 16-byte aligned). Live blocks are also kept in a sharded table, so a pointer the
// core never handed out, or one freed already, is refused without being dereferenced; a small freed
// block that its thread keeps for reuse stays in the table, marked as kept in its magic word.
#include <atomic>
#include <mutex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core_errors.h"
#include "errors.h"
#include "fork_locks.h"
#include "memory_blocks.h"
#include "per_thread_list.h"
#include "pointer_set.h"
#include "spin_lock.h"
#include "veskarcore/veskarcore.h"

#if defined(__SANITIZE_ADDRESS__)
#define VESKAR_CORE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESKAR_CORE_ASAN 1
#endif
#endif
#if defined(VESKAR_CORE_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace vcore {

// ---- PointerSet ----

PointerSet::~PointerSet() { std::free(slots_); }

size_t PointerSet::home(uintptr_t v) const noexcept {
  // Fibonacci hashing: the high bits of the product mix every bit of the address.
  return static_cast<size_t>((static_cast<uint64_t>(v) * 0x9e3779b97f4a7c15ull) >> shift_);
}

bool PointerSet::contains(const void* p) const noexcept {
  const uintptr_t v = reinterpret_cast<uintptr_t>(p);
  if (!v || !slots_) return false;
  for (size_t i = home(v);; i = (i + 1) & mask_) {
    if (slots_[i] == v) return true;
    if (slots_[i] == 0) return false;
  }
}

bool PointerSet::grow() noexcept {
  const size_t capacity = slots_ ? (mask_ + 1) * 2 : 16;
  auto* fresh = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
  if (!fresh) return false;
  uintptr_t* old = slots_;
  const size_t old_capacity = slots_ ? mask_ + 1 : 0;
  slots_ = fresh;
  mask_ = capacity - 1;
  unsigned bits = 0;
  while ((size_t{1} << bits) < capacity) ++bits;
  shift_ = 64 - bits;
  grow_at_ = capacity / 2;
  for (size_t k = 0; k < old_capacity; ++k) {
    if (!old[k]) continue;
    size_t i = home(old[k]);
    while (slots_[i]) i = (i + 1) & mask_;
    slots_[i] = old[k];
  }
  std::free(old);
  return true;
}

bool PointerSet::insert(const void* p) noexcept {
  const uintptr_t v = reinterpret_cast<uintptr_t>(p);
  if (!v) return false;
  // At most half full, so probe runs stay short.
  if (size_ >= grow_at_ && !grow()) return false;
  size_t i = home(v);
  for (; slots_[i]; i = (i + 1) & mask_) {
    if (slots_[i] == v) return true;
  }
  slots_[i] = v;
  ++size_;
  return true;
}

bool PointerSet::erase(const void* p) noexcept {
  const uintptr_t v = reinterpret_cast<uintptr_t>(p);
  if (!v || !slots_) return false;
  size_t i = home(v);
  for (; slots_[i] != v; i = (i + 1) & mask_) {
    if (slots_[i] == 0) return false;
  }
  probe_erase(slots_, mask_, i, [this](uintptr_t e) { return home(e); });
  --size_;
  return true;
}

namespace {

constexpr uint64_t kLiveMagic = 0x5645534b424c4b31ull;  // "VESKBLK1"
constexpr uint64_t kDeadMagic = 0x646561646465616full;
constexpr uint64_t kCheckSalt = 0x9e3779b97f4a7c15ull;

struct alignas(16) BlockHeader {
  uint64_t magic;
  uint64_t size;
  uint64_t check;
  uint64_t reserved;
};
static_assert(sizeof(BlockHeader) == 32, "block header size");

std::atomic<long> g_fail_countdown{-1};

// Counts a scripted failure down; true when it comes due. Called only while one is scripted.
__attribute__((noinline)) bool scripted_failure_due() noexcept {
  long n = g_fail_countdown.load(std::memory_order_relaxed);
  while (n > 0) {
    if (g_fail_countdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
      if (n == 1) {
        g_fail_countdown.store(-1, std::memory_order_relaxed);
        return true;
      }
      return false;
    }
  }
  return false;
}

// Whether the scripted failure comes due with this allocation: one relaxed load when none is scripted.
inline bool scripted_failure() noexcept {
  return __builtin_expect(g_fail_countdown.load(std::memory_order_relaxed) > 0, 0) && scripted_failure_due();
}

// The table of live blocks, split into shards to keep threads apart; each shard on its own cache
// line. A shard's table size is its count of live blocks, so counting needs no shared counter.
constexpr size_t kShards = 64;
struct alignas(64) Shard {
  SpinLock lock;
  PointerSet live;
};
// Constant-initialised and never destroyed: blocks may be freed while the process exits.
union ShardTable {
  Shard shard[kShards];
  constexpr ShardTable() : shard() {}
  ~ShardTable() {}
};
ShardTable g_table;

// The shard of a block: the high bits of a product that mixes every bit of the address. Its
// multiplier differs from the one of the shards' own tables, whose slots also come from high bits.
inline Shard& shard_of(const void* p) noexcept {
  static_assert(kShards == 64, "six bits choose the shard");
  const uint64_t v = reinterpret_cast<uintptr_t>(p);
  return g_table.shard[(v * 0xff51afd7ed558ccdull) >> 58];
}

class ShardGuard {
 public:
  explicit ShardGuard(Shard& s) noexcept : s_(s) { s_.lock.lock(); }
  ~ShardGuard() { s_.lock.unlock(); }
  ShardGuard(const ShardGuard&) = delete;
  ShardGuard& operator=(const ShardGuard&) = delete;

 private:
  Shard& s_;
};

BlockHeader* header_of(const void* p) noexcept {
  return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(BlockHeader));
}

// The magic word of a block in the table, read and written through an atomic view: a kept block's
// word changes without its shard's lock (see below), while another thread may check the word of a
// pointer it was handed under that lock.
inline uint64_t load_magic(const BlockHeader* h) noexcept { return __atomic_load_n(&h->magic, __ATOMIC_RELAXED); }
inline void store_magic(BlockHeader* h, uint64_t v) noexcept { __atomic_store_n(&h->magic, v, __ATOMIC_RELAXED); }

// ---- the per-thread list of small freed blocks ----
//
// A small block that is freed is kept by the freeing thread for the next allocation of its size
// class, instead of going back to the allocator: a loop that makes and frees a text per call, as
// reading a file line by line does, then costs no allocator call and no change of the table.
// A kept block stays in the table of live blocks with the kept mark in its magic word, so it is
// refused as freed (a second free, a capacity query); the counts of live blocks take the kept
// ones off (each thread publishes how many it keeps). Small blocks are allocated at the full size
// of their class so that a kept one serves any request of that class. Under the address sanitizer
// a kept block's payload is poisoned but for its link word, so a use of it after its free is still
// caught there (a use of the link word, or of a block handed out again, is not).
constexpr uint64_t kKeptMagic = 0x564553484b505431ull;  // "VESHKPT1"
constexpr size_t kClassBytes = 16;
constexpr size_t kClasses = 16;  // blocks of up to 256 bytes
constexpr int kKeptPerClass = 8;

inline size_t class_of(size_t size) noexcept { return size ? (size - 1) / kClassBytes : 0; }

// The payload of a small block of `size` bytes spans its whole class. While the block is kept the
// payload but its first word (the link) is poisoned for the address sanitizer.
inline size_t class_payload(size_t size) noexcept { return (class_of(size) + 1) * kClassBytes; }
inline void poison_kept(BlockHeader* h, size_t size) noexcept {
#if defined(VESKAR_CORE_ASAN)
  ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(h + 1) + sizeof(void*), class_payload(size) - sizeof(void*));
#else
  (void)h;
  (void)size;
#endif
}
inline void unpoison_kept(BlockHeader* h, size_t size) noexcept {
#if defined(VESKAR_CORE_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(h + 1, class_payload(size));
#else
  (void)h;
  (void)size;
#endif
}

// The kept blocks of a class, linked through their payload's first word.
struct KeptLink {
  static BlockHeader*& next(BlockHeader* h) noexcept { return *reinterpret_cast<BlockHeader**>(h + 1); }
};

// A thread's kept blocks, in initial-exec TLS. `total` is written by its thread only (under the
// shard lock of the block it keeps or gives back to the allocator; without a lock when it takes
// one to hand out) and read by live_blocks.
struct KeptBlocks {
  FreeLists<BlockHeader, KeptLink, kClasses> lists;
  std::atomic<long> total;
  KeptBlocks* prev;  // the list of threads that keep blocks (under g_kept_mu)
  KeptBlocks* next;
  ThreadListState state;  // armed: registered in that list, and the flusher below too
};
thread_local KeptBlocks t_kept __attribute__((tls_model("initial-exec"))) = {};

std::mutex g_kept_mu;
KeptBlocks* g_kept_threads = nullptr;

inline void add_kept(KeptBlocks& k, long n) noexcept {
  k.total.store(k.total.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// Gives the kept blocks back when the thread ends; blocks freed later (by other thread-local
// destructors) go back at once.
void flush_kept() noexcept;
thread_local ThreadListFlusher<flush_kept> t_kept_flusher;

// Registers this thread's list, once, before its first block is kept.
__attribute__((noinline, cold)) void arm_kept(KeptBlocks& k) noexcept {
  t_kept_flusher.arm();
  std::lock_guard<std::mutex> lock(g_kept_mu);
  k.next = g_kept_threads;
  if (g_kept_threads) g_kept_threads->prev = &k;
  g_kept_threads = &k;
  k.state.armed = true;
}

// Takes a thread's list out of the list of threads that keep blocks. Under g_kept_mu.
void unlink_kept_locked(KeptBlocks& k) noexcept {
  if (k.prev) k.prev->next = k.next;
  else g_kept_threads = k.next;
  if (k.next) k.next->prev = k.prev;
  k.prev = k.next = nullptr;
}

// A kept block of the class of size, or null. Taken without the shard's lock: the block stays in
// the table, only its mark and this thread's count change (a count read meanwhile sees it kept or
// handed out, each true at a moment of the read).
inline BlockHeader* take_kept(size_t size) noexcept {
  if (size > kClasses * kClassBytes) return nullptr;
  KeptBlocks& k = t_kept;
  BlockHeader* h = k.lists.pop(static_cast<unsigned>(class_of(size)));
  if (h) {
    add_kept(k, -1);
    unpoison_kept(h, size);
  }
  return h;
}

// Keeps a freed block of `size` bytes (under its shard's lock), or answers false when it must go
// back to the allocator.
inline bool keep_block(BlockHeader* h, size_t size) noexcept {
  if (size > kClasses * kClassBytes) return false;
  KeptBlocks& k = t_kept;
  const auto c = static_cast<unsigned>(class_of(size));
  if (k.lists.count[c] >= kKeptPerClass || !k.state.keeps()) return false;
  store_magic(h, kKeptMagic);
  k.lists.push(h, c);
  poison_kept(h, size);
  add_kept(k, 1);
  return true;
}

// Gives every block of a thread's lists back to the allocator; with `locked`, the caller holds
// every shard's lock.
void release_kept(KeptBlocks& k, bool locked) noexcept {
  for (unsigned c = 0; c < kClasses; ++c) {
    while (BlockHeader* h = k.lists.pop(c)) {
      unpoison_kept(h, (c + 1) * kClassBytes);
      void* p = h + 1;
      Shard& s = shard_of(p);
      if (!locked) s.lock.lock();
      s.live.erase(p);
      add_kept(k, -1);
      if (!locked) s.lock.unlock();
      std::free(h);
    }
  }
}

void flush_kept() noexcept {
  KeptBlocks& k = t_kept;
  k.state.closed = true;
  release_kept(k, false);
  if (!k.state.armed) return;  // never registered
  std::lock_guard<std::mutex> lock(g_kept_mu);
  unlink_kept_locked(k);
}

// Around a fork: every shard and the list of threads that keep blocks are held, as live_blocks
// holds them. In the child the other threads are gone, and their lists with them: their kept
// blocks go back to the allocator and their lists leave the list of threads (the memory of a gone
// thread's list is reused for the next thread the child starts).
void lock_memory() noexcept {
  for (Shard& s : g_table.shard) s.lock.lock();
  g_kept_mu.lock();
}
void unlock_memory() noexcept {
  g_kept_mu.unlock();
  for (Shard& s : g_table.shard) s.lock.unlock();
}
void unlock_memory_in_child() noexcept {
  for (KeptBlocks* k = g_kept_threads; k;) {
    KeptBlocks* next = k->next;
    if (k != &t_kept) {
      release_kept(*k, true);
      unlink_kept_locked(*k);
    }
    k = next;
  }
  unlock_memory();
}
[[maybe_unused]] const bool kForkHooks =
    (register_fork_hooks(ForkRank::kMemory, {lock_memory, unlock_memory, unlock_memory_in_child}), true);

// A block of ours that is handed out: in the table and not kept. Under the shard's lock.
inline bool handed_out(Shard& s, void* p) noexcept {
  return s.live.contains(p) && load_magic(header_of(p)) == kLiveMagic;
}

bool is_live_block(const void* p) noexcept {
  // Blocks are 16-byte aligned; anything else cannot be ours.
  if (!p || (reinterpret_cast<uintptr_t>(p) & 15u) != 0) return false;
  Shard& s = shard_of(p);
  ShardGuard guard(s);
  return handed_out(s, const_cast<void*>(p));
}

}  // namespace

void* block_alloc(size_t size) noexcept {
  if (scripted_failure()) return nullptr;
  if (size > SIZE_MAX - sizeof(BlockHeader) - 16) return nullptr;
  if (BlockHeader* h = take_kept(size)) {
    // Still in the table: only its mark and size change.
    h->size = size;
    store_magic(h, kLiveMagic);
    return h + 1;
  }
  // A small block takes its whole class, so that it can be kept and serve the class again.
  const size_t payload = size > kClasses * kClassBytes ? size : (class_of(size) + 1) * kClassBytes;
  void* raw = std::malloc(sizeof(BlockHeader) + payload);
  if (!raw) return nullptr;
  BlockHeader* h = static_cast<BlockHeader*>(raw);
  void* p = static_cast<char*>(raw) + sizeof(BlockHeader);
  h->magic = kLiveMagic;
  h->size = size;
  h->check = reinterpret_cast<uintptr_t>(p) ^ kCheckSalt;
  h->reserved = 0;
  Shard& s = shard_of(p);
  bool inserted;
  {
    ShardGuard guard(s);
    inserted = s.live.insert(p);
  }
  if (!inserted) {
    std::free(raw);
    return nullptr;
  }
  return p;
}

unsigned block_free(void* p) noexcept {
  if (!p) return kOk;
  if ((reinterpret_cast<uintptr_t>(p) & 15u) != 0) return kErrForeignBlock;
  KeptBlocks& k = t_kept;
  if (__builtin_expect(!k.state.armed, 0) && kKeptPerClass > 0 && !k.state.closed) arm_kept(k);
  BlockHeader* h = header_of(p);
  {
    Shard& s = shard_of(p);
    ShardGuard guard(s);
    if (!handed_out(s, p)) return kErrForeignBlock;
    if (keep_block(h, static_cast<size_t>(h->size))) return kOk;
    s.live.erase(p);
  }
  h->magic = kDeadMagic;
  h->check = 0;
  std::free(h);
  return kOk;
}

size_t block_capacity(const void* p) noexcept {
  if (!is_live_block(p)) return 0;
  return static_cast<size_t>(header_of(p)->size);
}

bool block_query(const void* p, size_t* capacity) noexcept {
  if (!is_live_block(p)) return false;
  *capacity = static_cast<size_t>(header_of(p)->size);
  return true;
}

bool block_is_live(const void* p) noexcept { return is_live_block(p); }

char* block_strndup(const char* text, size_t n) noexcept {
  char* copy = static_cast<char*>(block_alloc(n + 1));
  if (!copy) return nullptr;
  if (n) std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

char* block_strdup(const char* text) noexcept {
  if (!text) text = "";
  return block_strndup(text, std::strlen(text));
}

// The core's trace of memory keeps every block handed out while memory is traced until a traced
// function frees it; one freed through an untraced function while memory is traced stays in the
// trace as never freed. Those frees are counted; the untraced functions pay one test of the flag.
namespace {
std::atomic<long> g_untraced_frees{0};
}  // namespace

long untraced_frees_while_tracing() noexcept { return g_untraced_frees.load(std::memory_order_relaxed); }

long live_blocks() noexcept {
  // Every shard held at once, so that no block enters or leaves the table, and no block is kept or
  // given back, while the count is read; a thread may still take a kept block to hand it out,
  // which only makes the count grow. Exact whenever no block is being allocated or freed.
  lock_memory();
  size_t n = 0;
  for (Shard& s : g_table.shard) n += s.live.size();
  long kept = 0;
  for (KeptBlocks* k = g_kept_threads; k; k = k->next) kept += k->total.load(std::memory_order_relaxed);
  unlock_memory();
  return static_cast<long>(n) - kept;
}

void set_fail_alloc_after(long n) noexcept { g_fail_countdown.store(n > 0 ? n : -1, std::memory_order_relaxed); }

}  // namespace vcore

using namespace vcore;

extern "C" {

VCORE_API int VTraceMemory = 0;

unsigned int VXAlloc(void* /*ph*/, size_t size, void** out) {
  return noted("VXAlloc", [&]() -> unsigned {
    if (!out) return kErrNullArg;
    *out = block_alloc(size);
    return *out ? kOk : kErrNoMemory;
  }());
}

unsigned int VXAllocMemCheck(void* ph, size_t size, const char* /*file*/, int /*line*/, int /*tag*/, void** out) {
  return noted("VXAllocMemCheck", [&]() -> unsigned {
    return VXAlloc(ph, size, out);
  }());
}

unsigned int VXFree(void* /*ph*/, void* mem) {
  if (__builtin_expect(VTraceMemory != 0, 0) && mem) g_untraced_frees.fetch_add(1, std::memory_order_relaxed);
  return noted("VXFree", block_free(mem));
}

unsigned int VXFreeMemCheck(void* /*ph*/, void* mem, const char* /*file*/, int /*line*/) {
  return noted("VXFreeMemCheck", block_free(mem));
}

unsigned int VXFreeGeneral(void* /*ph*/, void* mem) {
  if (__builtin_expect(VTraceMemory != 0, 0) && mem) g_untraced_frees.fetch_add(1, std::memory_order_relaxed);
  return noted("VXFreeGeneral", block_free(mem));
}

unsigned int VXFreeGeneralMemCheck(void* /*ph*/, void* mem, const char* /*file*/, int /*line*/) {
  return noted("VXFreeGeneralMemCheck", [&]() -> unsigned {
    return block_free(mem);
  }());
}

void* VTSProcHandle(void) {
  // One context record per thread; its address is the thread's stable context pointer.
  thread_local struct { uint64_t tag = 0x5654535048ull; } context __attribute__((tls_model("initial-exec")));
  return &context;
}

}  // extern "C"
