// alloc_failure.h: the allocation-failure injector of the test executables that compile
// alloc_failure.cpp beside this file. It replaces the process's C++ allocation functions, so that a
// test can make one chosen allocation of its thread fail with std::bad_alloc, as the library's own
// `new` would under memory pressure. Disarmed, the functions only count.
#ifndef VESKARLIB_TESTS_ALLOC_FAILURE_H
#define VESKARLIB_TESTS_ALLOC_FAILURE_H

namespace veskar_test {

// Makes the n-th C++ allocation of this thread from now fail (1: the next one; 0 disarms); answers
// the count of this thread's allocations since the last call.
long FailAllocationAfter(long n);

// The number of C++ allocations of the process not yet freed.
long LiveAllocations();

// While alive, the n-th next C++ allocation of this thread (0: the next one) fails.
class AllocFailure {
 public:
  explicit AllocFailure(long n) { FailAllocationAfter(n + 1); }
  ~AllocFailure() { FailAllocationAfter(0); }
  AllocFailure(const AllocFailure&) = delete;
  AllocFailure& operator=(const AllocFailure&) = delete;
};

}  // namespace veskar_test

#endif  // VESKARLIB_TESTS_ALLOC_FAILURE_H
