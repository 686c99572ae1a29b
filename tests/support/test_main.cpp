// test_main.cpp: the main of every test executable. Besides running the tests it checks after each
// test that the core's counters of live instances, keys, handles and memory blocks are as they were
// before it, so any leak fails the test that caused it; and it runs each test in a working folder of
// its own, emptied when the test starts, so that what a test writes by a relative name meets no
// other test's files and no file an aborted earlier run left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "veskarcore/veskarcore_testctl.h"

namespace {

class LeakCheck : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    vcore_test::reset();
    before_ = vcore_test::counters();
  }
  void OnTestEnd(const testing::TestInfo& info) override {
    vcore_test::Counters after = vcore_test::counters();
    vcore_test::reset();
    if (after != before_)
      ADD_FAILURE() << info.test_suite_name() << "." << info.name() << " leaked: before "
                    << vcore_test::describe(before_) << ", after " << vcore_test::describe(after);
  }

 private:
  vcore_test::Counters before_;
};

// Each test's working folder: test-folders/<suite>.<name> below the folder the executable started
// in (ctest starts each test in its folder of the build), emptied first and removed once the test
// has ended. The name is the test's own, so tests that ctest runs at once in processes of their own
// never share a folder.
class OwnWorkingFolder : public testing::EmptyTestEventListener {
 public:
  OwnWorkingFolder() : start_(std::filesystem::current_path()) {}
  void OnTestStart(const testing::TestInfo& info) override {
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') c = '_';
    folder_ = start_ / "test-folders" / name;
    std::error_code ec;
    Empty(ec);
    std::filesystem::create_directories(folder_, ec);
    if (ec || ::chdir(folder_.c_str()) != 0) {
      ADD_FAILURE() << "the working folder " << folder_ << " cannot be made: " << ec.message();
      return;
    }
    // What the emptying could not remove would meet the test as if it had written it.
    if (!std::filesystem::is_empty(folder_, ec) || ec)
      ADD_FAILURE() << "the working folder " << folder_ << " cannot be emptied: it still holds what an earlier run left";
  }
  void OnTestEnd(const testing::TestInfo&) override {
    if (::chdir(start_.c_str()) != 0) ADD_FAILURE() << "the folder " << start_ << " cannot be entered again";
    std::error_code ec;
    Empty(ec);
  }

 private:
  // Removes the folder with all it holds; a folder a test took its rights from is given them back.
  // Links below it are removed, never followed.
  void Empty(std::error_code& ec) {
    // A link in the folder's place goes as a link: the folder it names is no test's.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(folder_, ec))) {
      std::filesystem::remove(folder_, ec);
      return;
    }
    for (auto it = std::filesystem::recursive_directory_iterator(folder_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    ec.clear();
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    ec.clear();
    std::filesystem::remove_all(folder_, ec);
  }

  const std::filesystem::path start_;
  std::filesystem::path folder_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new OwnWorkingFolder);
  testing::UnitTest::GetInstance()->listeners().Append(new LeakCheck);
  return RUN_ALL_TESTS();
}
