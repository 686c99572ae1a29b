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
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "error_codes.h"
#include "support/child_process.h"
#include "support/descriptors.h"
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
  if (pid == 0) {
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker ends a child that leaves its parent's objects before the C library flushes
    // the streams at exit: here the child makes that flush itself and ends without the check.
    const int code = fn();
    std::fflush(nullptr);
    _exit(code);
#endif
    std::exit(fn());
  }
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
  std::future<std::string> Drain() {
    return std::async(std::launch::async, [this] {
      std::string got;
      char block[4096];
      for (;;) {
        const ssize_t n = read(reader, block, sizeof block);
        if (n > 0) got.append(block, static_cast<size_t>(n));
        if (n == 0) return got;
        if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  // What filled the pipe, as Drain reads it.
  std::string Filling() const { return std::string(static_cast<size_t>(filled), '\0'); }
};

// A parent thread inside fwrite_string of `text` to `file` (a full FIFO's), waiting for room; its
// answer comes once the FIFO's reader made room for it.
class WritingThread : public veskar_test::CallAsleep {
 public:
  WritingThread(const VTuple& file, const std::string& text)
      : CallAsleep([&file, &text] { return fwrite_string(file, text.c_str()); }) {}
};

off_t SizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(ForkedChild, WritesNoneOfTheBytesAParentThreadWasWriting) {
  VESKAR_SKIP_WHERE_A_THREADED_PARENT_CANNOT_FORK();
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
    WritingThread writer(file, text);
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
    EXPECT_EQ(writer.Answer(), kOk);
    EXPECT_EQ(close_file(file), kOk);
    ASSERT_EQ(drain.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(static_cast<off_t>(drain.get().size()), fifo.filled + 5 + static_cast<off_t>(text.size()))
        << "other bytes than the parent's, once";
  }
}

// The same for a whole-file writer (libpng writes its image in small pieces, so the stream holds
// some while the write waits): a child that ends at once, the parent's bytes once in the FIFO.
TEST(ForkedChild, WritesNoneOfTheBytesOfAParentThreadsWholeFileWrite) {
  VESKAR_SKIP_WHERE_A_THREADED_PARENT_CANNOT_FORK();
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
  EXPECT_EQ(static_cast<off_t>(drain.get().size()), fifo.filled + SizeOf(reference)) << "other bytes than the parent's, once";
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

// A write stream with bytes of the parent's in its buffer (fwrite_string without a line end), free
// at the fork or held by a parent thread that waits inside a write to a full FIFO, and a child that
// writes bytes of its own, ends, or closes the file, and then ends through exit() as a process
// pool's worker does (which flushes every stream): the file holds the parent's bytes once, and the
// child's own where the child may write (a stream a parent thread held answers 9069 there).
TEST(ForkedChild, StartsEveryWriteStreamWithAnEmptyBuffer) {
  enum class Child { kWritesItsOwn, kEnds, kCloses };
  const struct {
    const char* what;
    Child child;
  } children[] = {{"the child writes bytes of its own", Child::kWritesItsOwn},
                  {"the child ends", Child::kEnds},
                  {"the child closes the file", Child::kCloses}};
  for (const bool held : {false, true}) {
#if defined(__SANITIZE_ADDRESS__)
    if (held) continue;  // the address sanitizer's allocator is not fork-safe in a threaded parent
#endif
    for (const auto& c : children) {
      SCOPED_TRACE(std::string(held ? "held by a parent thread: " : "free: ") + c.what);
      FullFifo fifo;
      const std::string path = held ? fifo.path : fifo.folder.Path("free");
      VTuple file;
      ASSERT_EQ(open_file(path.c_str(), "output", &file), kOk) << veskar_test::LastErrorDetail();
      ASSERT_EQ(fwrite_string(file, "parent"), kOk);
      const std::string text(20000, 'p');  // what the parent thread writes into the full FIFO
      std::optional<WritingThread> writer;
      if (held) writer.emplace(file, text);
      const int child = InChildThatExits([&] {
        switch (c.child) {
          case Child::kWritesItsOwn: return fwrite_string(file, "child") == (held ? kErrForkedInUse : kOk) ? 0 : 1;
          case Child::kCloses: return close_file(file) == kOk ? 0 : 2;
          case Child::kEnds: break;
        }
        return 0;
      });
      EXPECT_EQ(child, 0) << "1 the write, 2 the close answered otherwise, 400 hung";
      if (held) {
        auto drain = fifo.Drain();
        EXPECT_EQ(writer->Answer(), kOk);
        EXPECT_EQ(close_file(file), kOk);
        ASSERT_EQ(drain.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(drain.get(), fifo.Filling() + "parent" + text);
      } else {
        EXPECT_EQ(close_file(file), kOk);
        EXPECT_EQ(veskar_test::ReadBytes(path), c.child == Child::kWritesItsOwn ? "childparent" : "parent");
      }
    }
  }
}

// A child's close of a file a parent thread was writing gives back both of the child's
// descriptors, the FIFO's and its wake-up descriptor: once the parent closes its own, the FIFO's
// reader sees its end while the child still lives.
TEST(ForkedChild, ClosesBothDescriptorsOfAFileAParentThreadWrites) {
  VESKAR_SKIP_WHERE_A_THREADED_PARENT_CANNOT_FORK();
  FullFifo fifo;
  VTuple file;
  ASSERT_EQ(open_file(fifo.path.c_str(), "output", &file), kOk) << veskar_test::LastErrorDetail();
  const std::string text(20000, 'p');
  WritingThread writer(file, text);
  int go[2];  // the child lives on until the parent writes to it (or ends it)
  ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
  const pid_t child = fork();
  if (child == 0) {
    const long open = veskar_test::OpenDescriptors();
    const int result = close_file(file) != kOk ? 1 : veskar_test::OpenDescriptors() != open - 2 ? 2 : 0;
    char c;
    _exit(read(go[0], &c, 1) == 1 ? result : 3);
  }
  auto drain = fifo.Drain();
  EXPECT_EQ(writer.Answer(), kOk);
  EXPECT_EQ(close_file(file), kOk);
  EXPECT_EQ(drain.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "the FIFO's reader saw no end while the child lived";
  EXPECT_EQ(write(go[1], "x", 1), 1);  // its read end stays open here, so this write never raises SIGPIPE
  close(go[0]);
  close(go[1]);
  EXPECT_EQ(veskar_test::ReapWithin(child, 10.0), 0) << "1 the close failed, 2 other than two descriptors closed";
  EXPECT_EQ(drain.get(), fifo.Filling() + text);
}

}  // namespace
}  // namespace tools_test
