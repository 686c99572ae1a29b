// own_folder_test.cpp: what the pages' programs, and every other test, rely on in the shared main
// (support/test_main.cpp): a test runs in a working folder of its own, named after it, that holds
// nothing when the test starts, whatever an aborted earlier run left there, and is gone once the
// test has ended; and a temporary folder of support/temp_file.h starts empty likewise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_file.h"

namespace {

namespace fs = std::filesystem;

// Runs the test `filter` of this executable in a child started in `start`, as ctest starts it, and
// answers its wait status.
int RunAlone(const fs::path& start, const std::string& filter) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::chdir(start.c_str()) == 0)
      ::execl("/proc/self/exe", "docs_test", "--gtest_also_run_disabled_tests",
              ("--gtest_filter=" + filter).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child ? status : -1;
}

// The test each test below runs in a child. Each has one of its own: ctest runs the tests below at
// once, and a folder two of them prepared would be one neither could count on.
const char* const kFresh = "OwnFolder.DISABLED_ATestStartsInAnEmptyFolderNamedAfterIt";
const char* const kFreshAfterLink = "OwnFolder.DISABLED_ATestStartsInAnEmptyFolderWhereALinkWas";

// What the child checks: it runs in an empty folder named after itself, below test-folders.
void ExpectAnEmptyFolderNamedAfterThisTest() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  const fs::path here = fs::current_path();
  EXPECT_EQ(here.filename(), std::string(info->test_suite_name()) + "." + info->name());
  EXPECT_EQ(here.parent_path().filename(), "test-folders");
  EXPECT_TRUE(fs::is_empty(here)) << "a file of an earlier run is still there";
  veskar_test::WriteBytes("notes.txt", "written by the test");
}

// Run only by the tests below, in a process of their own (ctest runs no disabled test).
TEST(OwnFolder, DISABLED_ATestStartsInAnEmptyFolderNamedAfterIt) { ExpectAnEmptyFolderNamedAfterThisTest(); }
TEST(OwnFolder, DISABLED_ATestStartsInAnEmptyFolderWhereALinkWas) { ExpectAnEmptyFolderNamedAfterThisTest(); }

TEST(OwnFolder, WhatAnAbortedRunLeftIsGoneWhenTheTestRunsAgain) {
  const fs::path here = fs::current_path();
  ASSERT_EQ(here.filename(), "OwnFolder.WhatAnAbortedRunLeftIsGoneWhenTheTestRunsAgain");
  const fs::path start = here.parent_path().parent_path();
  const fs::path fresh = start / "test-folders" / kFresh;
  fs::create_directories(fresh / "notes");  // as a killed run of that test leaves it
  veskar_test::WriteBytes((fresh / "notes" / "todo.txt").string(), "left by a run that was killed");
  const int status = RunAlone(start, kFresh);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test run again failed: status " << status;
  EXPECT_FALSE(fs::exists(fresh)) << "the test's folder stayed behind after it ended";
}

// Sets or clears the immutable flag of a file; false where the file system or the rights refuse it.
bool SetImmutable(const fs::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

const char* const kChecksNothing = "OwnFolder.DISABLED_ATestThatReadsNothingOfItsFolder";

// Run only by the test below: it relies on the shared main alone to start it in an empty folder.
TEST(OwnFolder, DISABLED_ATestThatReadsNothingOfItsFolder) {}

// A leftover that the emptying cannot remove (a file made immutable) fails the test that would run
// beside it, instead of that test running in a folder that is not empty.
TEST(OwnFolder, AFolderThatCannotBeEmptiedFailsItsTest) {
  const fs::path start = fs::current_path().parent_path().parent_path();
  const fs::path folder = start / "test-folders" / kChecksNothing;
  const fs::path stuck = folder / "stuck.txt";
  if (fs::exists(stuck)) SetImmutable(stuck, false);  // as a run killed before it cleared the flag left it
  fs::create_directories(folder);
  veskar_test::WriteBytes(stuck.string(), "left by a run that was killed");
  if (!SetImmutable(stuck, true)) {
    fs::remove_all(folder);
    GTEST_SKIP() << "no immutable files here (a file system without the flag, or no right to set it)";
  }
  const int status = RunAlone(start, kChecksNothing);
  EXPECT_TRUE(SetImmutable(stuck, false));
  fs::remove_all(folder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
      << "a test ran in a folder that still held a file of an earlier run: status " << status;
}

// A leftover link in the place of a test's folder is removed as a link: the emptying neither
// enters the folder it names nor gives back rights there, and the test gets a new folder.
TEST(OwnFolder, ALinkInThePlaceOfTheFolderIsRemovedAsALink) {
  const fs::path start = fs::current_path().parent_path().parent_path();
  const fs::path folder = start / "test-folders" / kFreshAfterLink;
  const fs::path elsewhere = fs::current_path() / "elsewhere";
  fs::create_directories(elsewhere / "kept");
  veskar_test::WriteBytes((elsewhere / "kept" / "notes.txt").string(), "not the test's");
  fs::permissions(elsewhere / "kept", fs::perms::owner_read | fs::perms::owner_exec);
  fs::remove_all(folder);
  fs::create_directory_symlink(elsewhere, folder);
  const int status = RunAlone(start, kFreshAfterLink);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test run again failed: status " << status;
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << "the link or a folder stayed behind";
  EXPECT_TRUE(fs::exists(elsewhere / "kept" / "notes.txt")) << "a file the link led to is gone";
  EXPECT_EQ(fs::status(elsewhere / "kept").permissions() & fs::perms::owner_all,
            fs::perms::owner_read | fs::perms::owner_exec)
      << "the rights of a folder the link led to were changed";
  fs::permissions(elsewhere / "kept", fs::perms::owner_all);
}

// The temporary folders of the tests are named by the process and a count: a folder of that name
// that an aborted earlier process of the same id left behind is emptied before it is used.
TEST(OwnFolder, ATemporaryFolderNeverTakesOneAnEarlierProcessOfTheSameIdLeft) {
  // Folders a killed process of this id left, under every name a folder of a counted or of a fixed
  // name would have had.
  const std::string prefix = "veskar_own_folder_" + std::to_string(::getpid());
  std::vector<fs::path> left;
  for (const std::string& end : {std::string(), std::string("_1"), std::string("_2"), std::string("_3")})
    left.push_back(fs::temp_directory_path() / (prefix + end));
  for (const fs::path& p : left) {
    fs::create_directories(p / "notes");
    veskar_test::WriteBytes((p / "notes" / "todo.txt").string(), "left by a process that was killed");
  }
  {
    const veskar_test::TempFolder first("own_folder");
    const veskar_test::TempFolder second("own_folder");
    for (const veskar_test::TempFolder* f : {&first, &second}) {
      EXPECT_TRUE(f->Names().empty()) << f->dir() << ": the leftover is still there";
      for (const fs::path& p : left) EXPECT_NE(f->dir(), p) << "a leftover was taken for a new folder";
    }
    EXPECT_NE(first.dir(), second.dir());
  }
  for (const fs::path& p : left) {
    EXPECT_TRUE(fs::exists(p / "notes" / "todo.txt")) << p << ": another process's folder was touched";
    fs::remove_all(p);
  }
}

}  // namespace
