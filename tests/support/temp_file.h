// temp_file.h: a file in the test's temporary directory, named by the test's own prefix, the process
// and a name, and removed again at the end of its scope (tests run in parallel processes, so the
// process id keeps their files apart).
#ifndef VESKARLIB_TESTS_TEMP_FILE_H
#define VESKARLIB_TESTS_TEMP_FILE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace veskar_test {

struct TempFile {
  std::string path;
  TempFile(const char* prefix, const std::string& name)
      : path(testing::TempDir() + "veskar_" + prefix + "_" + std::to_string(::getpid()) + "_" + name) {}
  ~TempFile() { std::remove(path.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // The file's bytes, empty when it does not exist.
  std::string Bytes() const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Replaces the file's content with bytes.
  void Write(const std::string& bytes) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
};

}  // namespace veskar_test

#endif  // VESKARLIB_TESTS_TEMP_FILE_H
