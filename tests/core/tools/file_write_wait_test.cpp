// file_write_wait_test.cpp: writes that wait for a pipe's reader or for room in the pipe. A write
// on a file that open_file opened, waiting on a full pipe, is ended by close_file or
// close_all_files from another thread (kErrHandle, as a waiting read is); a handled signal
// without SA_RESTART interrupting any wait of a writer (the open that waits for a FIFO's reader,
// a write that waits for room) does not fail the write. Label "concurrency": CI runs it under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "error_codes.h"
#include "whole_file_writers.h"

using namespace VeskarLib;
using namespace verr;
using tools_test::Folder;
using tools_test::Has;
using tools_test::LongTuple;
using tools_test::Writer;
using tools_test::Writers;
using namespace std::chrono_literals;

namespace {

constexpr int kPipePage = 4096;

// What a call answered: its code and the detail text of its failure.
struct Answer {
  unsigned code = 0;
  std::string detail;
};

// A pipe whose reader holds it and takes nothing until it is read (Drain()), with a buffer of one page that
// Fill() leaves full: a FIFO reached by its name, or a pipe reached through /proc/self/fd/N.
class HeldPipe {
 public:
  HeldPipe(bool fifo, const std::string& fifo_path) : fifo_(fifo ? fifo_path : "") {
    if (fifo) {
      if (mkfifo(fifo_path.c_str(), 0600) != 0) return;
      reader_ = open(fifo_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      filler_ = open(fifo_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      path_ = fifo_path;
    } else {
      int ends[2];
      if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
      reader_ = ends[0];
      filler_ = ends[1];
      path_ = "/proc/self/fd/" + std::to_string(filler_);
    }
  }
  ~HeldPipe() {
    if (reader_ >= 0) close(reader_);
    if (filler_ >= 0) close(filler_);
    if (!fifo_.empty()) unlink(fifo_.c_str());
  }
  HeldPipe(const HeldPipe&) = delete;
  HeldPipe& operator=(const HeldPipe&) = delete;
  bool ok() const { return reader_ >= 0 && filler_ >= 0 && fcntl(reader_, F_SETPIPE_SZ, kPipePage) == kPipePage; }
  const std::string& path() const { return path_; }
  int reader() const { return reader_; }
  // Fills the buffer to its last byte (without waiting): true when it is full.
  bool Fill() {
    char bytes[512] = {};
    while (write(filler_, bytes, sizeof bytes) > 0) {
    }
    while (write(filler_, bytes, 1) > 0) {
    }
    return errno == EAGAIN;
  }
  void Drain() {
    char bytes[kPipePage];
    while (read(reader_, bytes, sizeof bytes) > 0) {
    }
  }

 private:
  std::string fifo_;
  std::string path_;
  int reader_ = -1;
  int filler_ = -1;
};

// A write that waits for room in a full pipe, on a file that open_file opened for writing.
struct WaitingWrite {
  const char* what;
  std::function<unsigned(const VTuple&)> write;
};
const WaitingWrite kWaitingWrites[] = {
    {"fwrite_string of more than the stream holds",
     [](const VTuple& f) { return fwrite_string(f, VTuple(std::string(100000, 'x').c_str())); }},
    {"fnew_line", [](const VTuple& f) { return fnew_line(f); }},
    {"fwrite_serialized_item",
     [](const VTuple& f) {
       VTuple item;
       SerializeTuple(LongTuple(), &item);
       const unsigned code = fwrite_serialized_item(f, item);
       ClearSerializedItem(item);
       return code;
     }},
};

struct Close {
  const char* what;
  std::function<unsigned(const VTuple&)> close;
};
const Close kCloses[] = {{"close_file", [](const VTuple& f) { return close_file(f); }},
                         {"close_all_files", [](const VTuple&) { return close_all_files(); }}};

// A write waiting on a full pipe whose reader holds it and reads nothing holds no close: the close
// returns at once and answers success (the ended write's bytes are the write's failure), the write
// ends with kErrHandle, and the handle stays closed.
TEST_F(Folder, ACloseFromAnotherThreadEndsAWriteThatWaits) {
  for (const bool fifo : {true, false})
    for (const WaitingWrite& w : kWaitingWrites)
      for (const Close& c : kCloses) {
        const std::string what = std::string(fifo ? "a FIFO" : "a pipe") + ", " + w.what + ", " + c.what;
        HeldPipe pipe(fifo, Path("fifo"));
        ASSERT_TRUE(pipe.ok()) << what;
        VTuple file;
        ASSERT_EQ(open_file(VTuple(pipe.path().c_str()), VTuple("output"), &file), kOk) << what;
        ASSERT_TRUE(pipe.Fill()) << what;
        auto written = std::async(std::launch::async, [&] {
          const unsigned code = w.write(file);
          return Answer{code, veskar_test::LastErrorDetail()};
        });
        EXPECT_EQ(written.wait_for(100ms), std::future_status::timeout) << what << ": the write waits";
        auto closed = std::async(std::launch::async, [&] {
          const unsigned code = c.close(file);
          return Answer{code, veskar_test::LastErrorDetail()};
        });
        const bool close_returned = closed.wait_for(2s) == std::future_status::ready;
        const bool write_ended = written.wait_for(2s) == std::future_status::ready;
        EXPECT_TRUE(close_returned) << what;
        EXPECT_TRUE(write_ended) << what;
        // A write that the close did not end goes on once the pipe is read, so the test ends.
        while (written.wait_for(10ms) != std::future_status::ready || closed.wait_for(0ms) != std::future_status::ready)
          pipe.Drain();
        const Answer got = written.get();
        const Answer closing = closed.get();
        EXPECT_EQ(got.code, kErrHandle) << what << ": " << got.detail;
        EXPECT_TRUE(Has(got.detail, "closed")) << what << ": " << got.detail;
        EXPECT_EQ(closing.code, kOk) << what << ": " << closing.detail;
        EXPECT_EQ(fnew_line(file), kErrHandle) << what << ": the handle stays closed";
      }
}

// A close writes the stream's last bytes as any write does: it waits for room while the reader
// is slow, and the reader gets every byte; another close that comes meanwhile ends that wait (the
// first close answers kErrHandle, the second success), so no close waits for good.
TEST_F(Folder, ACloseWaitsForRoomForItsLastBytesUntilAnotherCloseComes) {
  const std::string last(1000, 'y');
  for (const bool fifo : {true, false})
    for (const Close* later : {static_cast<const Close*>(nullptr), &kCloses[0], &kCloses[1]}) {
      const std::string what =
          std::string(fifo ? "a FIFO" : "a pipe") + (later ? std::string(", then ") + later->what : ", read on");
      HeldPipe pipe(fifo, Path("fifo"));
      ASSERT_TRUE(pipe.ok()) << what;
      VTuple file;
      ASSERT_EQ(open_file(VTuple(pipe.path().c_str()), VTuple("output"), &file), kOk) << what;
      ASSERT_TRUE(pipe.Fill()) << what;
      ASSERT_EQ(fwrite_string(file, VTuple(last.c_str())), kOk) << what;  // kept in the stream's buffer
      auto closed = std::async(std::launch::async, [&] {
        const unsigned code = close_file(file);
        return Answer{code, veskar_test::LastErrorDetail()};
      });
      EXPECT_EQ(closed.wait_for(100ms), std::future_status::timeout) << what << ": the close waits for room";
      std::future<unsigned> second;
      if (later) {
        second = std::async(std::launch::async, [&] { return later->close(file); });
        EXPECT_EQ(closed.wait_for(2s), std::future_status::ready) << what << ": the later close ends the wait";
        EXPECT_EQ(second.wait_for(2s), std::future_status::ready) << what;
      }
      std::string got;
      char bytes[kPipePage];
      auto read_all = [&] {
        for (ssize_t n; (n = read(pipe.reader(), bytes, sizeof bytes)) > 0;) got.append(bytes, static_cast<size_t>(n));
      };
      // Bounded: a close ends once all is read.
      while (closed.wait_for(1ms) != std::future_status::ready || (later && second.wait_for(0ms) != std::future_status::ready))
        read_all();
      read_all();
      const Answer answer = closed.get();
      if (later) {
        EXPECT_EQ(second.get(), kOk) << what;
        EXPECT_EQ(answer.code, kErrHandle) << what << ": " << answer.detail;
        EXPECT_TRUE(Has(answer.detail, "another close")) << what << ": " << answer.detail;
      } else {
        EXPECT_EQ(answer.code, kOk) << what << ": " << answer.detail;
        EXPECT_TRUE(got.size() >= last.size() && got.compare(got.size() - last.size(), last.size(), last) == 0)
            << what << ": the last bytes arrive";
      }
    }
}

// ---- signals that interrupt a wait ----

void Ignore(int) {}

// A handler of SIGUSR2 installed without SA_RESTART for the scope, so a wait that it interrupts
// answers EINTR.
class InterruptingSignal {
 public:
  InterruptingSignal() {
    struct sigaction act {};
    act.sa_handler = Ignore;
    sigemptyset(&act.sa_mask);
    act.sa_flags = 0;
    sigaction(SIGUSR2, &act, &old_);
  }
  ~InterruptingSignal() { sigaction(SIGUSR2, &old_, nullptr); }
  InterruptingSignal(const InterruptingSignal&) = delete;
  InterruptingSignal& operator=(const InterruptingSignal&) = delete;

 private:
  struct sigaction old_ {};
};

long ThisThread() { return syscall(SYS_gettid); }

// Whether the thread `tid` of this process sleeps in the system (its state in /proc is S).
bool Asleep(long tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::stringstream text;
  text << in.rdbuf();
  const std::string stat = text.str();
  const size_t name_end = stat.rfind(')');
  return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'S';
}

// Interrupts the thread `tid` a few times once it sleeps (at most 10 s after the call), unless
// `done` is ready first.
template <class T>
void InterruptWhileAsleep(const std::atomic<long>& tid, std::future<T>& done) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until && done.wait_for(0ms) != std::future_status::ready &&
         (tid.load() == 0 || !Asleep(tid.load())))
    std::this_thread::sleep_for(1ms);
  for (int k = 0; k < 5 && done.wait_for(10ms) != std::future_status::ready; ++k)
    syscall(SYS_tgkill, getpid(), tid.load(), SIGUSR2);
}

// Reads the FIFO open (without waiting) as `fd` up to its end, that is until a writer came and
// left, for at most 10 s.
std::string ReadToEnd(int fd) {
  std::string got;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char bytes[kPipePage];
    const ssize_t n = read(fd, bytes, sizeof bytes);
    if (n > 0) got.append(bytes, static_cast<size_t>(n));
    if (n == 0) break;
  }
  return got;
}

// One write to a FIFO on another thread: `opened_file` when it is a write of a file that
// open_file opened (which never waits for a reader), else a whole-file write.
struct InterruptedWrite {
  std::string what;
  std::function<unsigned(const std::string& fifo)> write;
  std::string expected;  // what the FIFO's reader receives
  bool opened_file;
};

class Interrupted : public Writers {
 protected:
  std::vector<InterruptedWrite> Cases() {
    std::vector<InterruptedWrite> cases;
    for (const Writer& w : All()) {
      EXPECT_EQ(w.write(Path("file")), kOk) << w.what;
      cases.push_back({w.what, w.write, Content(Path("file")), false});
    }
    const std::string text(100000, 'x');
    cases.push_back({"fwrite_string and close_file",
                     [text](const std::string& fifo) {
                       VTuple file;
                       unsigned code = open_file(VTuple(fifo.c_str()), VTuple("output"), &file);
                       if (code != kOk) return code;
                       code = fwrite_string(file, VTuple(text.c_str()));
                       const unsigned closed = close_file(file);
                       return code != kOk ? code : closed;
                     },
                     text, true});
    return cases;
  }
};

// A handled signal without SA_RESTART that interrupts a writer waiting for a FIFO's reader (the
// open) or for room in the FIFO (a write) fails nothing: the write goes on and the reader gets
// every byte.
TEST_F(Interrupted, ASignalThatInterruptsAWaitOfAWriterFailsNothing) {
  InterruptingSignal signal;
  const std::string fifo = Path("fifo");
  for (const InterruptedWrite& c : Cases())
    for (const bool reader_first : {false, true}) {
      if (c.opened_file && !reader_first) continue;  // open_file refuses a pipe without a reader
      const std::string what = c.what + (reader_first ? ", waiting for room" : ", waiting for the reader");
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      int reader = -1;
      if (reader_first) {
        reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, kPipePage), kPipePage);
      }
      std::atomic<long> tid{0};
      auto written = std::async(std::launch::async, [&] {
        tid = ThisThread();
        const unsigned code = c.write(fifo);
        return Answer{code, veskar_test::LastErrorDetail()};
      });
      InterruptWhileAsleep(tid, written);
      if (!reader_first) {
        reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
      }
      // A write that failed in its open never comes: nothing to read then. One that is done has
      // left its bytes in the pipe.
      std::optional<Answer> done;
      if (written.wait_for(0ms) == std::future_status::ready) done = written.get();
      const std::string got = done && done->code != kOk ? "" : ReadToEnd(reader);
      const Answer answer = done ? *done : written.get();
      EXPECT_EQ(answer.code, kOk) << what << ": " << answer.detail;
      EXPECT_EQ(got.size(), c.expected.size()) << what;
      EXPECT_TRUE(got == c.expected) << what;
      close(reader);
      unlink(fifo.c_str());
    }
}

}  // namespace
