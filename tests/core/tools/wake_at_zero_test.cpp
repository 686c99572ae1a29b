// wake_at_zero_test.cpp: a file or a socket whose wake-up descriptor is number 0, as it is in a
// process that runs without standard input and opens its first tool. Number 0 is a descriptor
// like any other: a close from another thread ends a read, a write or a receive that waits beside
// it and gives it back, a close's last bytes still wait for room in a pipe, and a forked child
// gets a wake-up descriptor of its own for a file and a socket, so that its close wakes no wait of
// its parent.
//
// The executable puts its own eventfd before the system's: after NextWakeUpAtZero(), the next
// eventfd made is moved to number 0 (taking the place of standard input), so the tool being opened
// gets 0 as its wake-up descriptor whatever else is open. Each case runs in a forked child, so the
// suite's own standard input stays as it was.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "VeskarLib/VSocket.h"
#include "error_codes.h"
#include "support/child_process.h"
#include "support/descriptors.h"
#include "support/temp_file.h"
#include "support/thread_state.h"
#include "support/tools_support.h"

namespace {

std::atomic<bool> g_next_wake_at_zero{false};

// The next eventfd made is number 0.
void NextWakeUpAtZero() { g_next_wake_at_zero = true; }

// open_file of `path` as `type`, its wake-up descriptor made at number 0: whether it opened.
bool OpenAtZero(const std::string& path, const char* type, VeskarLib::VTuple* file) {
  NextWakeUpAtZero();
  return VeskarLib::open_file(path.c_str(), type, file) == verr::kOk;
}

}  // namespace

// Seen by the dynamic linker (the suite is compiled with hidden visibility).
extern "C" __attribute__((visibility("default"))) int eventfd(unsigned int count, int flags) {
  static const auto next = reinterpret_cast<int (*)(unsigned int, int)>(dlsym(RTLD_NEXT, "eventfd"));
  const int fd = next(count, flags);
  if (fd <= 0 || !g_next_wake_at_zero.exchange(false)) return fd;
  const int moved = ::dup3(fd, 0, (flags & EFD_CLOEXEC) ? O_CLOEXEC : 0);
  ::close(fd);
  return moved;
}

namespace tools_test {
namespace {

using namespace VeskarLib;
using namespace verr;
using namespace std::chrono_literals;
using veskar_test::OpenDescriptors;

// The answer of `call` on a thread of its own, once it sleeps in the system (inside its wait).
template <class Fn>
std::future<unsigned> Waiting(Fn call) {
  std::atomic<long> tid{0};
  auto done = std::async(std::launch::async, [&tid, call] {
    tid = veskar_test::ThreadId();
    return call();
  });
  veskar_test::WaitUntilAsleep(tid);
  return done;
}

// A FIFO with its own reader (`reader`, which reads nothing until the test asks) and a full pipe.
struct FullFifo {
  explicit FullFifo(const std::string& at) : path(at) {
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int fill = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    char block[4096] = {};
    for (ssize_t n; (n = ::write(fill, block, sizeof block)) > 0;) filled += n;
    ::close(fill);
  }
  ~FullFifo() { ::close(reader); }
  // Reads on a thread, after `delay`, until every writer has gone: the bytes beyond the filling.
  std::future<std::string> DrainAfter(std::chrono::milliseconds delay) {
    return std::async(std::launch::async, [this, delay] {
      std::this_thread::sleep_for(delay);
      std::string got;
      char block[4096];
      for (;;) {
        const ssize_t n = ::read(reader, block, sizeof block);
        if (n > 0) got.append(block, static_cast<size_t>(n));
        if (n == 0) return got.substr(std::min(got.size(), static_cast<size_t>(filled)));
        if (n < 0) std::this_thread::sleep_for(1ms);
      }
    });
  }
  std::string path;
  int reader = -1;
  off_t filled = 0;
};

// A listening socket and a client whose connection waits in its queue until it is accepted: 0, or
// the number of the step that failed.
int Connected(VTuple* server, VTuple* client) {
  VTuple port;
  if (open_socket_accept(0, VTuple("protocol"), VTuple("TCP4"), server) != kOk) return 1;
  if (get_socket_param(*server, "port", &port) != kOk) return 2;
  return open_socket_connect("127.0.0.1", port, VTuple("timeout"), VTuple(5.0), client) == kOk ? 0 : 3;
}

// Each case's child answers 0, or the number of the step that went otherwise.
TEST(WakeUpAtZero, IsADescriptorLikeAnyOther) {
  VESKAR_SKIP_WHERE_A_THREADED_PARENT_CANNOT_FORK();  // each case's child starts threads and forks
  veskar_test::TempFolder folder{"wake-at-zero"};
  const std::string fifo = folder.Path("fifo");
  struct Case {
    const char* what;
    int (*run)(const std::string& fifo);
  };
  const Case cases[] = {
      {"a read that waits is ended by a close from another thread, which gives back both descriptors",
       [](const std::string& fifo) {
         if (::mkfifo(fifo.c_str(), 0600) != 0) return 1;
         const long before = OpenDescriptors();
         VTuple file, line, eof;
         if (!OpenAtZero(fifo, "input", &file)) return 2;
         const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // a writer that writes nothing
         auto read = Waiting([&] { return fread_line(file, &line, &eof); });
         if (read.wait_for(50ms) != std::future_status::timeout) return 3;
         if (close_file(file) != kOk) return 4;
         if (read.wait_for(5s) != std::future_status::ready) return 5;
         if (read.get() != kErrHandle) return 6;
         ::close(writer);
         return OpenDescriptors() == before - 1 ? 0 : 7;  // standard input was the one at 0
       }},
      {"a write that waits for room is ended by a close from another thread",
       [](const std::string& fifo) {
         FullFifo full(fifo);
         if (full.reader < 0) return 1;
         VTuple file;
         if (!OpenAtZero(fifo, "output", &file)) return 2;
         const std::string text(20000, 'w');
         auto write = Waiting([&] { return fwrite_string(file, text.c_str()); });
         if (write.wait_for(50ms) != std::future_status::timeout) return 3;
         if (close_file(file) != kOk) return 4;
         if (write.wait_for(5s) != std::future_status::ready) return 5;
         return write.get() == kErrHandle ? 0 : 6;
       }},
      {"the only close waits for room for the stream's last bytes, which all arrive",
       [](const std::string& fifo) {
         FullFifo full(fifo);
         if (full.reader < 0) return 1;
         VTuple file;
         if (!OpenAtZero(fifo, "output", &file)) return 2;
         if (fwrite_string(file, "the last bytes") != kOk) return 3;  // kept in the stream
         auto drained = full.DrainAfter(100ms);
         if (close_file(file) != kOk) return 4;
         if (drained.wait_for(5s) != std::future_status::ready) return 5;
         return drained.get() == "the last bytes" ? 0 : 6;
       }},
      {"a forked child's close wakes no read of its parent",
       [](const std::string& fifo) {
         if (::mkfifo(fifo.c_str(), 0600) != 0) return 1;
         VTuple file, line, eof;
         if (!OpenAtZero(fifo, "input", &file)) return 2;
         const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
         if (writer < 0) return 3;
         const int child = veskar_test::InChildWithin(veskar_test::kChildSeconds, [&] { return close_file(file) == kOk ? 0 : 1; });
         if (child != 0) return 4;
         if (::write(writer, "after\n", 6) != 6) return 5;
         if (fread_line(file, &line, &eof) != kOk) return 6;
         if (S(line) != "after\n") return 7;
         ::close(writer);
         return close_file(file) == kOk ? 0 : 8;
       }},
      {"a receive that waits is ended by a close from another thread, which gives back both descriptors",
       [](const std::string&) {
         VTuple server, client, accepted, got, from;
         if (int failed = Connected(&server, &client)) return failed;
         const long before = OpenDescriptors();
         NextWakeUpAtZero();
         if (socket_accept_connect(server, "true", &accepted) != kOk) return 20;
         if (set_socket_param(accepted, "timeout", "infinite") != kOk) return 4;
         auto receive = Waiting([&] { return receive_data(accepted, "i", &got, &from); });
         if (receive.wait_for(50ms) != std::future_status::timeout) return 5;
         if (close_socket(accepted) != kOk) return 6;
         if (receive.wait_for(5s) != std::future_status::ready) return 7;
         if (receive.get() != kErrHandle) return 8;
         // The accepted socket and its wake-up descriptor are gone (standard input was the one at 0).
         const long left = OpenDescriptors();
         close_socket(client);
         close_socket(server);
         return left == before - 1 ? 0 : 9;
       }},
      {"a forked child's close of a socket wakes no receive of its parent",
       [](const std::string&) {
         VTuple server, client, accepted, got, from;
         if (int failed = Connected(&server, &client)) return failed;
         NextWakeUpAtZero();
         if (socket_accept_connect(server, "true", &accepted) != kOk) return 4;
         const int child = veskar_test::InChildWithin(veskar_test::kChildSeconds, [&] { return close_socket(accepted) == kOk ? 0 : 1; });
         if (child != 0) return 5;
         if (set_socket_param(accepted, "timeout", 5.0) != kOk) return 6;
         // A receive that waits for the peer is not ended as if the socket were closed here.
         auto receive = Waiting([&] { return receive_data(accepted, "i", &got, &from); });
         if (receive.wait_for(50ms) != std::future_status::timeout) return 7;
         if (send_data(client, "i", 7, VTuple()) != kOk) return 8;
         if (receive.wait_for(5s) != std::future_status::ready || receive.get() != kOk) return 9;
         if (L(got) != 7) return 10;
         close_socket(accepted);
         close_socket(client);
         close_socket(server);
         return 0;
       }},
      {"a socket whose own descriptor is number 0 gives it back at its close",
       [](const std::string&) {
         VTuple server, client, accepted;
         if (int failed = Connected(&server, &client)) return failed;
         ::close(0);  // the accepted socket takes number 0
         const long before = OpenDescriptors();
         if (socket_accept_connect(server, "true", &accepted) != kOk) return 4;
         VTuple number;
         if (get_socket_descriptor(accepted, &number) != kOk || L(number) != 0) return 5;
         if (close_socket(accepted) != kOk) return 6;
         const long left = OpenDescriptors();
         close_socket(client);
         close_socket(server);
         return left == before ? 0 : 7;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(fifo.c_str());
    EXPECT_EQ(veskar_test::InChildWithin(veskar_test::kChildSeconds, [&] { return c.run(fifo); }), 0);
  }
}

}  // namespace
}  // namespace tools_test
