// forked_streams_test.cpp: a child forked while a parent thread waits inside a write to a file (a
// FIFO whose reader reads nothing yet), with bytes in the file's stream. Those bytes are the
// parent's: the child's end (exit flushes every stream of the process) and the child's close
// write none of them, into the FIFO or into a file the child opens afterwards under the number
// of the descriptor its close gave back. Label "concurrency": CI runs it under ThreadSanitizer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "error_codes.h"
#include "support/child_process.h"
#include "support/temp_file.h"
#include "support/thread_state.h"
#include "support/tools_support.h"

namespace tools_test {
namespace {

using namespace VeskarLib;
using namespace verr;

// Runs `fn` in a child that ends through exit(), as a program ends (its streams flushed), within
// a bound: the child's exit code, 400 when it was killed for taking longer. The parent's streams
// are not flushed before the fork: a parent thread is inside one.
int InChildThatExits(const std::function<int()>& fn) {
  const pid_t pid = fork();
  if (pid == 0) std::exit(fn());
  return veskar_test::ReapWithin(pid, 10.0);
}

off_t SizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(ForkedChild, WritesNoneOfTheBytesAParentThreadWasWriting) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe in a threaded parent";
#endif
  const struct {
    const char* what;
    bool closes;  // the child closes the file and opens another before its end
  } endings[] = {{"the child ends without closing the file", false},
                 {"the child closes the file and opens another, which takes its descriptor's number", true}};
  for (const auto& e : endings) {
    SCOPED_TRACE(e.what);
    veskar_test::TempFolder folder{"forked-streams"};
    const std::string fifo = folder.Path("fifo"), other = folder.Path("other");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    VTuple file;
    ASSERT_EQ(open_file(fifo.c_str(), "output", &file), kOk) << veskar_test::LastErrorDetail();
    // The pipe is full, so the parent thread's write waits with the stream's buffer full.
    off_t filled = 0;
    {
      const int fill = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(fill, 0);
      char block[4096] = {};
      for (ssize_t n; (n = write(fill, block, sizeof block)) > 0;) filled += n;
      close(fill);
    }
    ASSERT_EQ(fwrite_string(file, "first"), kOk);
    const std::string text(20000, 'p');
    std::atomic<long> tid{0};
    auto writer = std::async(std::launch::async, [&] {
      tid = veskar_test::ThreadId();
      return fwrite_string(file, text.c_str());
    });
    veskar_test::WaitUntilAsleep(tid);
    const int child = InChildThatExits([&] {
      if (!e.closes) return 0;
      if (close_file(file) != kOk) return 1;
      return open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) >= 0 ? 0 : 2;
    });
    EXPECT_EQ(child, 0) << "1 the close failed, 2 no file could be opened, 400 hung";
    if (e.closes) {
      EXPECT_EQ(SizeOf(other), 0) << "the child wrote the parent's bytes into its own file";
    }
    // The parent's reader takes everything: the parent's bytes, once.
    off_t got = 0;
    auto drain = std::async(std::launch::async, [&] {
      char block[4096];
      for (;;) {
        const ssize_t n = read(reader, block, sizeof block);
        if (n > 0) got += n;
        if (n == 0) return;
        if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    EXPECT_EQ(writer.get(), kOk);
    EXPECT_EQ(close_file(file), kOk);
    ASSERT_EQ(drain.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(got, filled + 5 + static_cast<off_t>(text.size())) << "other bytes than the parent's, once";
    close(reader);
  }
}

}  // namespace
}  // namespace tools_test
