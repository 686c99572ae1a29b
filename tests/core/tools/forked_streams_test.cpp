// forked_streams_test.cpp: a child forked while a parent thread waits inside a write to a file (a
// FIFO whose reader reads nothing yet), with bytes in the file's stream or in a whole-file
// writer's. Those bytes are the parent's: the child's end (exit flushes every stream of the
// process) and the child's close write none of them, into the FIFO or into a file the child opens
// afterwards under the number of the descriptor its close gave back; the child ends at once.
// Label "concurrency": CI runs it under ThreadSanitizer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>

#include "error_codes.h"
#include "support/child_process.h"
#include "support/iconic_fixtures.h"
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

// A FIFO whose pipe is full, so a writer of it waits; its reader, opened without waiting, reads
// nothing until Drain.
struct FullFifo {
  veskar_test::TempFolder folder{"forked-streams"};
  std::string path = folder.Path("fifo");
  int reader = -1;
  off_t filled = 0;  // the bytes that fill the pipe
  FullFifo() {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int fill = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fill, 0);
    char block[4096] = {};
    for (ssize_t n; (n = write(fill, block, sizeof block)) > 0;) filled += n;
    close(fill);
  }
  ~FullFifo() { close(reader); }
  // Reads on a thread until every writer has gone; the bytes read.
  std::future<off_t> Drain() {
    return std::async(std::launch::async, [this] {
      off_t got = 0;
      char block[4096];
      for (;;) {
        const ssize_t n = read(reader, block, sizeof block);
        if (n > 0) got += n;
        if (n == 0) return got;
        if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
};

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
    FullFifo fifo;
    const std::string other = fifo.folder.Path("other");
    VTuple file;
    ASSERT_EQ(open_file(fifo.path.c_str(), "output", &file), kOk) << veskar_test::LastErrorDetail();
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
    auto drain = fifo.Drain();
    EXPECT_EQ(writer.get(), kOk);
    EXPECT_EQ(close_file(file), kOk);
    ASSERT_EQ(drain.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(drain.get(), fifo.filled + 5 + static_cast<off_t>(text.size())) << "other bytes than the parent's, once";
  }
}

// The same for a whole-file writer (libpng writes its image in small pieces, so the stream holds
// some while the write waits): a child that ends at once, the parent's bytes once in the FIFO.
TEST(ForkedChild, WritesNoneOfTheBytesOfAParentThreadsWholeFileWrite) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe in a threaded parent";
#endif
  FullFifo fifo;
  std::mt19937 noise(7);
  const VObject image =
      iconic_test::MakeImage<uint8_t>("byte", 512, 512, [&](int, int) { return static_cast<uint8_t>(noise()); });
  auto png = [&](const std::string& path) { return write_image(image, VTuple("png"), VTuple(Vlong(0)), VTuple(path.c_str())); };
  const std::string reference = fifo.folder.Path("reference.png");
  ASSERT_EQ(png(reference), kOk) << veskar_test::LastErrorDetail();
  std::atomic<long> tid{0};
  auto writer = std::async(std::launch::async, [&] {
    tid = veskar_test::ThreadId();
    return png(fifo.path);
  });
  veskar_test::WaitUntilAsleep(tid);
  EXPECT_EQ(InChildThatExits([] { return 0; }), 0) << "400: the child's end waited for the parent's bytes";
  auto drain = fifo.Drain();
  EXPECT_EQ(writer.get(), kOk) << veskar_test::LastErrorDetail();
  ASSERT_EQ(drain.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(drain.get(), fifo.filled + SizeOf(reference)) << "other bytes than the parent's, once";
}

// A file no parent thread was writing at the fork is the child's to write as well.
TEST(ForkedChild, WritesToAFileNoParentThreadWasWriting) {
  veskar_test::TempFolder folder{"forked-streams"};
  const std::string path = folder.Path("free");
  VTuple file;
  ASSERT_EQ(open_file(path.c_str(), "output", &file), kOk) << veskar_test::LastErrorDetail();
  EXPECT_EQ(veskar_test::InChildWithin(10.0, [&] {
              if (fwrite_string(file, "from the child") != kOk) return 1;
              return close_file(file) == kOk ? 0 : 2;
            }),
            0)
      << "1 the write failed, 2 its close failed";
  EXPECT_EQ(close_file(file), kOk);
  EXPECT_EQ(veskar_test::ReadBytes(path), "from the child");
}

}  // namespace
}  // namespace tools_test
