// folder.h: the fixture of the file tests: a fresh temporary folder (removed with the fixture), its
// sorted names, and whole files read and put in one call.
#ifndef VESKAR_TESTS_TOOLS_FOLDER_H
#define VESKAR_TESTS_TOOLS_FOLDER_H

#include <gtest/gtest.h>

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
  std::filesystem::path dir_;

 private:
  std::optional<veskar_test::TempFolder> folder_;
};

}  // namespace tools_test

#endif  // VESKAR_TESTS_TOOLS_FOLDER_H
