// tool_files.h: helpers of the end-to-end tests of the tool classes: a file name under the test's
// temporary directory that is removed with the object, and the bytes of a serialised item (equal
// records give equal bytes).
#ifndef VESKARLIB_TESTS_TOOL_FILES_H
#define VESKARLIB_TESTS_TOOL_FILES_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "VeskarLib/VSerializedItem.h"

namespace tool_files {

struct TempFile {
  std::string path;
  explicit TempFile(const std::string& name)
      : path(testing::TempDir() + "veskar_" + std::to_string(::getpid()) + "_" + name) {}
  ~TempFile() { std::remove(path.c_str()); }
};

inline std::string Bytes(const VeskarLib::VSerializedItem& item) {
  Vlong size = 0;
  const char* p = static_cast<const char*>(item.GetSerializedItemPtr(&size));
  return std::string(p, static_cast<size_t>(size));
}

}  // namespace tool_files

#endif  // VESKARLIB_TESTS_TOOL_FILES_H
