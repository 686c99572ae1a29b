// alloc_failure.cpp: the test executable's own global allocation functions (see alloc_failure.h).
// They replace the allocation functions process-wide, so only the executables whose tests inject
// failures compile this file. The countdown and the count are per thread, so that another thread's
// allocations neither trigger nor shift the failure a test arms.
#include "alloc_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local long t_countdown = 0;  // the allocation that fails when it reaches 0 (0: disarmed)
thread_local long t_count = 0;      // allocations of this thread since the last FailAllocationAfter
std::atomic<long> g_live{0};        // blocks allocated and not yet freed, all threads

void* Allocate(std::size_t size) {
  ++t_count;
  if (t_countdown > 0 && --t_countdown == 0) return nullptr;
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

long veskar_test::FailAllocationAfter(long n) {
  t_countdown = n > 0 ? n : 0;
  const long count = t_count;
  t_count = 0;
  return count;
}

long veskar_test::LiveAllocations() { return g_live.load(std::memory_order_relaxed); }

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
