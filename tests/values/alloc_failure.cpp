// alloc_failure.cpp: the test executable's own allocation functions, so that a test can make the n-th
// next C++ allocation of its thread throw std::bad_alloc (AllocFailure in support.h). Disarmed, they
// only forward to malloc and free.
#include <cstdlib>
#include <new>

#include "support.h"

namespace {

thread_local long t_fail_after = -1;

void* Allocate(std::size_t size) {
  if (t_fail_after >= 0 && t_fail_after-- == 0) return nullptr;
  return std::malloc(size ? size : 1);
}

}  // namespace

values_test::AllocFailure::AllocFailure(long n) { t_fail_after = n; }
values_test::AllocFailure::~AllocFailure() { t_fail_after = -1; }

void* operator new(std::size_t size) {
  void* p = Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
