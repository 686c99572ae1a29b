// descriptors.h: the number of descriptors this process has open, for tests that check what a
// close gives back.
#ifndef VESKAR_TESTS_SUPPORT_DESCRIPTORS_H
#define VESKAR_TESTS_SUPPORT_DESCRIPTORS_H

#include <filesystem>

namespace veskar_test {

// The descriptors open in this process (the entries of /proc/self/fd).
inline long OpenDescriptors() {
  long n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_DESCRIPTORS_H
