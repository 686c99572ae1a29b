// alloc_failure.cpp: replaces the global allocation functions of this executable so that a test can
// make one chosen C++ allocation fail with std::bad_alloc (as the library's own `new` of tuple data
// would under memory pressure). Disarmed, the functions only count, and keep the number of blocks
// allocated and not yet freed.
#include <atomic>
#include <cstdlib>
#include <new>

#include "support.h"

namespace {

std::atomic<long> g_countdown{0};
std::atomic<long> g_count{0};
std::atomic<long> g_live{0};

void* Allocate(std::size_t size) {
  g_count.fetch_add(1, std::memory_order_relaxed);
  long n = g_countdown.load(std::memory_order_relaxed);
  if (n > 0 && g_countdown.fetch_sub(1, std::memory_order_relaxed) == 1) return nullptr;
  void* p = std::malloc(size ? size : 1);
  if (p) g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void Release(void* p) noexcept {
  if (!p) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

long tuple_ops_test::LiveAllocations() { return g_live.load(std::memory_order_relaxed); }

long tuple_ops_test::FailAllocationAfter(long n) {
  g_countdown.store(n > 0 ? n : 0, std::memory_order_relaxed);
  return g_count.exchange(0, std::memory_order_relaxed);
}

void* operator new(std::size_t size) {
  void* p = Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
