// vanishing_target_test.cpp: a whole-file write whose target is there, yet whose open of the path
// answers "no such file" (it went between the open and the look at the path, and came back): the
// write opens it again, a bounded number of times. A target that comes back within three tries is
// written; one that keeps going answers the system's reason, with the target as it was.
//
// The executable puts its own open before the system's: while g_vanish_left is above 0, each open
// of g_vanish_path that creates nothing answers ENOENT and counts it down.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

#include "error_codes.h"
#include "support/folder.h"
#include "support/tools_support.h"

namespace {

std::mutex g_vanish_mu;
std::string g_vanish_path;  // under g_vanish_mu
std::atomic<int> g_vanish_left{0};

void VanishFor(const std::string& path, int opens) {
  std::lock_guard<std::mutex> lock(g_vanish_mu);
  g_vanish_path = path;
  g_vanish_left = opens;
}

bool Vanishes(const char* path, int flags) {
  if ((flags & O_CREAT) || g_vanish_left.load() <= 0) return false;
  std::lock_guard<std::mutex> lock(g_vanish_mu);
  if (g_vanish_path != path || g_vanish_left.load() <= 0) return false;
  --g_vanish_left;
  return true;
}

int OpenThrough(const char* name, const char* path, int flags, mode_t mode) {
  if (Vanishes(path, flags)) {
    errno = ENOENT;
    return -1;
  }
  using Fn = int (*)(const char*, int, ...);
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name))(path, flags, mode);
}

mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

// Seen by the dynamic linker (the suite is compiled with hidden visibility).
extern "C" __attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenThrough("open", path, flags, mode);
}

extern "C" __attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenThrough("open64", path, flags, mode);
}

namespace tools_test {
namespace {

using namespace VeskarLib;
using namespace verr;

TEST_F(Folder, ATargetThatVanishesAtItsOpenIsOpenedAgainThreeTimes) {
  const struct {
    int vanishes;  // the opens of the target that answer "no such file"
    bool written;
  } cases[] = {{1, true}, {3, true}, {4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.vanishes) + " opens answer that the target is gone");
    const std::string path = Path("target-" + std::to_string(c.vanishes));
    ASSERT_EQ(write_tuple(VTuple(Vlong(1)), path.c_str()), kOk) << veskar_test::LastErrorDetail();
    const std::string before = veskar_test::ReadBytes(path);
    VanishFor(path, c.vanishes);
    const unsigned code = write_tuple(VTuple(Vlong(2)), path.c_str());
    const int left = g_vanish_left.exchange(0);
    if (c.written) {
      EXPECT_EQ(code, kOk) << veskar_test::LastErrorDetail();
      EXPECT_EQ(left, 0);
      VTuple back;
      EXPECT_EQ(read_tuple(path.c_str(), &back), kOk) << veskar_test::LastErrorDetail();
      EXPECT_EQ(L(back), 2);
    } else {
      EXPECT_EQ(code, kErrFileIO);
      EXPECT_NE(veskar_test::LastErrorDetail().find(std::strerror(ENOENT)), std::string::npos)
          << veskar_test::LastErrorDetail();
      EXPECT_EQ(left, 0) << "the write gave up before its last try";
      EXPECT_EQ(veskar_test::ReadBytes(path), before) << "the target changed";
    }
  }
}

}  // namespace
}  // namespace tools_test
