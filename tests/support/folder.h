// folder.h: the fixture of the file tests: a fresh temporary folder (removed with the fixture), its
// sorted names, and whole files read and put in one call.
#ifndef VESKAR_TESTS_SUPPORT_FOLDER_H
#define VESKAR_TESTS_SUPPORT_FOLDER_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "temp_file.h"

namespace tools_test {

class Folder : public testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("files");
    dir_ = folder_->dir();
  }
  void TearDown() override { folder_.reset(); }
  std::string Path(const std::string& name) const { return folder_->Path(name); }
  std::vector<std::string> Names() const { return folder_->Names(); }
  static std::string Content(const std::string& path) { return veskar_test::ReadBytes(path); }
  static void Put(const std::string& path, const std::string& bytes) { veskar_test::WriteBytes(path, bytes); }
  // A sparse file of `size` bytes: "head" at 0, "middle" at size / 2, holes elsewhere up to the end.
  static void PutSparse(const std::string& path, off_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
    ASSERT_EQ(pwrite(fd, "middle", 6, size / 2), 6);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
  }
  std::filesystem::path dir_;

 private:
  std::optional<veskar_test::TempFolder> folder_;
};

}  // namespace tools_test

#endif  // VESKAR_TESTS_SUPPORT_FOLDER_H
