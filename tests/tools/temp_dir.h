// temp_dir.h: the fixture of the tool tests that use files: a fresh directory under the system's
// temporary directory, removed with the fixture.
#ifndef VESKAR_TESTS_TOOLS_TEMP_DIR_H
#define VESKAR_TESTS_TOOLS_TEMP_DIR_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace tools_test {

class TempDir : public testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("veskar_tools_" + std::to_string(getpid()) + "_" + std::to_string(++n));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

}  // namespace tools_test

#endif  // VESKAR_TESTS_TOOLS_TEMP_DIR_H
