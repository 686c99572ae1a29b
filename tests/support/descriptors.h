// descriptors.h: the number of descriptors this process has open, for tests that check what a
// close gives back, and the one skip of the tests that leave no descriptor free.
#ifndef VESKAR_TESTS_SUPPORT_DESCRIPTORS_H
#define VESKAR_TESTS_SUPPORT_DESCRIPTORS_H

#include <filesystem>

// A test that leaves its process no free descriptor is left to the builds without the address
// sanitizer: that runtime (and the undefined-behaviour checks beside it) opens a pipe of its own to
// check the memory it reports on, and with no descriptor left takes every object for an invalid one.
#if defined(__SANITIZE_ADDRESS__)
#define VESKAR_SKIP_WHERE_DESCRIPTORS_CANNOT_RUN_OUT() \
  GTEST_SKIP() << "the sanitizers need descriptors of their own, which the test takes away"
#else
#define VESKAR_SKIP_WHERE_DESCRIPTORS_CANNOT_RUN_OUT() static_cast<void>(0)
#endif

namespace veskar_test {

// The descriptors open in this process (the entries of /proc/self/fd).
inline long OpenDescriptors() {
  long n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_DESCRIPTORS_H
