// forked_tools_test.cpp: a child forked while a parent thread waits inside a tool (a read of a
// FIFO, a receive on a socket, a dequeue), or while other threads keep a queue busy. Each child's
// call ends within a bound: a tool a gone thread held answers 9069 at once and its close gives back
// the child's descriptors; a tool that was free works. The parent's tools go on as before the
// child's calls. Label "concurrency": CI runs it under ThreadSanitizer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "VeskarLib/VSocket.h"
#include "error_codes.h"
#include "support/child_process.h"
#include "support/descriptors.h"
#include "support/temp_file.h"
#include "support/thread_state.h"
#include "support/tools_support.h"

namespace tools_test {
namespace {

using namespace VeskarLib;
using namespace verr;


// A parent thread that makes one call that waits, started before a fork and ended after it.
using Waiter = veskar_test::CallAsleep;

// A FIFO opened by open_file for reading, with a writer the test holds (so a read waits for bytes
// instead of meeting the end).
struct Fifo {
  veskar_test::TempFolder folder{"forked"};
  std::string path = folder.Path("fifo");
  VTuple file;
  int writer = -1;
  Fifo() {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(open_file(path.c_str(), "input", &file), kOk) << veskar_test::LastErrorDetail();
    writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(writer, 0);
  }
  ~Fifo() {
    close_file(file);
    if (writer >= 0) ::close(writer);
  }
  void Write(const std::string& text) { EXPECT_EQ(::write(writer, text.data(), text.size()), ssize_t(text.size())); }
};

// A connected pair of sockets whose accepted end waits without a limit.
struct SocketPair {
  VTuple server, client, accepted;
  SocketPair() {
    open_socket_accept(0, VTuple("protocol"), VTuple("TCP4"), &server);
    VTuple port;
    get_socket_param(server, "port", &port);
    auto connect = std::async(std::launch::async, [&] {
      VTuple c;
      open_socket_connect("127.0.0.1", port, VTuple("timeout"), VTuple(5.0), &c);
      return c;
    });
    socket_accept_connect(server, "true", &accepted);
    client = connect.get();
    set_socket_param(accepted, "timeout", "infinite");
  }
  ~SocketPair() {
    close_socket(client);
    close_socket(accepted);
    close_socket(server);
  }
};

// The steps of a child: each answers the expected code, or the child answers the step's number.
int Steps(const std::vector<std::pair<std::function<unsigned()>, unsigned>>& steps) {
  for (size_t k = 0; k < steps.size(); ++k)
    if (steps[k].first() != steps[k].second) return static_cast<int>(k) + 1;
  return 0;
}

using veskar_test::OpenDescriptors;
// kOk when `n` descriptors were closed since there were `before`.
unsigned Closed(long before, long n) { return OpenDescriptors() == before - n ? kOk : 1; }

// Each case: the parent's tool, the call a parent thread waits in at the fork (none: the tool is
// free), the child's calls, what ends the parent's wait and what it then answers.
TEST(ForkedChild, MeetsEachToolAsAParentThreadLeftIt) {
  VESKAR_SKIP_WHERE_A_THREADED_PARENT_CANNOT_FORK();
  VTuple line, eof, got, from, message;
  const std::pair<const char*, std::function<unsigned(const VTuple&)>> closes[] = {
      {"close_file", [](const VTuple& file) { return close_file(file); }},
      {"close_all_files", [](const VTuple&) { return close_all_files(); }}};
  for (const auto& close : closes) {
    SCOPED_TRACE(std::string("a file a parent thread reads, closed by ") + close.first + " in the child");
    Fifo fifo;
    Waiter reader([&] { return fread_line(fifo.file, &line, &eof); });
    EXPECT_EQ(veskar_test::InChildWithin(veskar_test::kChildSeconds, [&] {
                const long open = OpenDescriptors();
                return Steps({{[&] { return fread_line(fifo.file, &line, &eof); }, kErrForkedInUse},
                              {[&] { return fwrite_string(fifo.file, "x"); }, kErrForkedInUse},
                              {[&] { return close.second(fifo.file); }, kOk},
                              {[&] { return Closed(open, 2); }, kOk},  // the FIFO and its wake-up descriptor
                              {[&] { return fread_line(fifo.file, &line, &eof); }, kErrHandle}});
              }),
              0);
    fifo.Write("after\n");
    EXPECT_EQ(reader.Answer(), kOk);
    EXPECT_EQ(S(line), "after\n");
  }
  for (const bool without_input : {false, true}) {
    // Without standard input (as a daemon runs), the child's first new descriptor is number 0.
    SCOPED_TRACE(std::string("a file no thread uses, closed in the child and read on in the parent") +
                 (without_input ? ", forked without standard input" : ""));
    Fifo fifo;
    const int input = without_input ? ::fcntl(0, F_DUPFD_CLOEXEC, 3) : -1;
    if (without_input) ::close(0);
    const int child =
        veskar_test::InChildWithin(veskar_test::kChildSeconds, [&] { return Steps({{[&] { return close_file(fifo.file); }, kOk}}); });
    if (input >= 0) {
      ::dup2(input, 0);
      ::close(input);
    }
    EXPECT_EQ(child, 0);
    fifo.Write("after\n");
    EXPECT_EQ(fread_line(fifo.file, &line, &eof), kOk) << veskar_test::LastErrorDetail();
    EXPECT_EQ(S(line), "after\n");
  }
  {
    // The system has no wake-up descriptor to give the child: the child's close must not signal
    // the shared one, which would end the parent's wait.
    SCOPED_TRACE("a file no thread uses, closed in a child forked without free descriptors, and read on in the parent");
    Fifo fifo;
    EXPECT_EQ(veskar_test::InChildWithoutFreeDescriptors(veskar_test::kChildSeconds,
                                                         [&] { return Steps({{[&] { return close_file(fifo.file); }, kOk}}); }),
              0)
        << "300: no fork at the limit";
    Waiter reader([&] { return fread_line(fifo.file, &line, &eof); });
    fifo.Write("after\n");
    EXPECT_EQ(reader.Answer(), kOk) << veskar_test::LastErrorDetail();
    EXPECT_EQ(S(line), "after\n");
  }
  {
    SCOPED_TRACE("a socket a parent thread receives on");
    SocketPair pair;
    Waiter receiver([&] { return receive_data(pair.accepted, "i", &got, &from); });
    EXPECT_EQ(veskar_test::InChildWithin(veskar_test::kChildSeconds, [&] {
                const long open = OpenDescriptors();
                return Steps({{[&] { return set_socket_param(pair.accepted, "timeout", 0.0); }, kErrForkedInUse},
                              {[&] { return receive_data(pair.accepted, "i", &got, &from); }, kErrForkedInUse},
                              {[&] { return close_socket(pair.accepted); }, kOk},
                              {[&] { return Closed(open, 2); }, kOk},  // the socket and its wake-up descriptor
                              {[&] { return receive_data(pair.accepted, "i", &got, &from); }, kErrHandle}});
              }),
              0);
    EXPECT_EQ(send_data(pair.client, "i", 7, VTuple()), kOk);
    EXPECT_EQ(receiver.Answer(), kOk);
    EXPECT_EQ(L(got), 7);
  }
  {
    SCOPED_TRACE("a queue a parent thread dequeues from");
    VTuple queue, sent;
    create_message_queue(&queue);
    create_message(&sent);
    Waiter taker([&] { return dequeue_message(queue, "timeout", "infinite", &message); });
    EXPECT_EQ(veskar_test::InChildWithin(veskar_test::kChildSeconds, [&] {
                return Steps({{[&] { return enqueue_message(queue, sent, VTuple(), VTuple()); }, kOk},
                              {[&] { return dequeue_message(queue, "timeout", Vlong(0), &message); }, kOk},
                              {[&] { return clear_message_queue(queue); }, kOk}});
              }),
              0);
    EXPECT_EQ(enqueue_message(queue, sent, VTuple(), VTuple()), kOk);
    EXPECT_EQ(taker.Answer(), kOk);
    clear_message(message);
    clear_message(sent);
    clear_message_queue(queue);
  }
}

// A file on a FIFO and a socket, free at the fork: in the child, a read or receive of a thread of
// the child's own waits, and the child's close ends it at once (through the child's own wake-up
// descriptor); the parent's read or receive then works.
TEST(ForkedChild, EndsAWaitOfItsOwnThreadWithItsClose) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer cannot follow a thread a forked child starts";
#endif
  VTuple line, eof, got, from;
  for (const bool without_input : {false, true}) {
    // Without standard input (as a daemon runs), the child's new wake-up descriptor is number 0.
    SCOPED_TRACE(std::string("a file on a FIFO") + (without_input ? ", forked without standard input" : ""));
    Fifo fifo;
    const int input = without_input ? ::fcntl(0, F_DUPFD_CLOEXEC, 3) : -1;
    if (without_input) ::close(0);
    const int child = veskar_test::InChildWithin(veskar_test::kChildSeconds, [&] {
      Waiter reader([&] { return fread_line(fifo.file, &line, &eof); });
      if (close_file(fifo.file) != kOk) return 1;
      return reader.Answer() == kErrHandle ? 0 : 2;
    });
    if (input >= 0) {
      ::dup2(input, 0);
      ::close(input);
    }
    EXPECT_EQ(child, 0) << "1 the close failed, 2 the read did not end with the close";
    fifo.Write("after\n");
    EXPECT_EQ(fread_line(fifo.file, &line, &eof), kOk) << veskar_test::LastErrorDetail();
    EXPECT_EQ(S(line), "after\n");
  }
  {
    SCOPED_TRACE("a socket");
    SocketPair pair;
    EXPECT_EQ(veskar_test::InChildWithin(veskar_test::kChildSeconds, [&] {
                Waiter receiver([&] { return receive_data(pair.accepted, "i", &got, &from); });
                if (close_socket(pair.accepted) != kOk) return 1;
                return receiver.Answer() == kErrHandle ? 0 : 2;
              }),
              0)
        << "1 the close failed, 2 the receive did not end with the close";
    EXPECT_EQ(send_data(pair.client, "i", 7, VTuple()), kOk);
    EXPECT_EQ(receive_data(pair.accepted, "i", &got, &from), kOk) << veskar_test::LastErrorDetail();
    EXPECT_EQ(L(got), 7);
  }
}

// Forks `forks` children, each bounded, while six threads each run `busy(thread number)` over and
// over; a child that does not answer 0 fails the test (after three such, no more are forked).
void ForkWhileThreadsKeepBusy(int forks, const std::function<void(int)>& busy, const std::function<int()>& child) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      while (!stop.load()) busy(t);
    });
  int failures = 0;
  for (int k = 0; k < forks && failures < 3; ++k) {
    const int result = veskar_test::InChildWithin(veskar_test::kChildSeconds, child);
    if (result != 0) ADD_FAILURE() << "child " << k << ": " << result << " (400: hung and killed)";
    failures += result != 0;
  }
  stop = true;
  for (std::thread& t : threads) t.join();
}

// Threads that enqueue, dequeue and flush on one queue while the main thread forks: each child's
// enqueue and dequeue answer at once, either as usual or 9069 when a parent thread held the queue,
// and its clear answers at once.
TEST(ForkedChild, EnqueuesOnAQueueOtherThreadsKeepBusy) {
  VESKAR_SKIP_WHERE_A_THREADED_PARENT_CANNOT_FORK();
  // About one child in three thousand waits for ever under the thread sanitizer in the sanitizer's
  // own allocator (its free of the queue's messages spins on the lock of the sanitizer's block
  // metadata, which a parent thread held at the fork); no other build has a lock there.
  VESKAR_SKIP_WHERE_THE_SANITIZERS_ALLOCATOR_IS_HELD_AT_FORK();
  VTuple queue, sent;
  create_message_queue(&queue);
  create_message(&sent);
  VTuple several;  // one message many times: a longer hold of the queue's lock
  for (int k = 0; k < 64; ++k) several.Append(sent);
  ForkWhileThreadsKeepBusy(
      50,
      [&](int t) {
        VTuple m;
        if (t % 3 == 0) enqueue_message(queue, several, VTuple(), VTuple());
        else if (t % 3 == 1) set_message_queue_param(queue, "flush_queue", "true");
        else if (dequeue_message(queue, "timeout", Vlong(0), &m) == kOk) clear_message(m);
      },
      [&] {
        VTuple m;
        const unsigned in = enqueue_message(queue, sent, VTuple(), VTuple());
        if (in != kOk && in != kErrForkedInUse) return 1;
        const unsigned out = dequeue_message(queue, "timeout", Vlong(0), &m);
        if (in == kOk ? out != kOk : out != kErrForkedInUse) return 2;
        if (clear_message_queue(queue) != kOk) return 3;
        return enqueue_message(queue, sent, VTuple(), VTuple()) == kErrHandle ? 0 : 4;
      });
  clear_message(sent);
  clear_message_queue(queue);
}

// Threads that make and end dictionaries while the main thread forks: the list of live stores,
// which every store made or ended takes for a moment, is the child's to take, so each child makes
// and ends a dictionary of its own at once.
TEST(ForkedChild, MakesADictionaryWhileParentThreadsMakeAndEndThem) {
  VESKAR_SKIP_WHERE_A_THREADED_PARENT_CANNOT_FORK();
  VESKAR_SKIP_WHERE_THE_SANITIZERS_ALLOCATOR_IS_HELD_AT_FORK();
  ForkWhileThreadsKeepBusy(
      100,
      [](int) {
        VTuple dict;
        if (create_dict(&dict) == kOk) clear_handle(dict);
      },
      [] {
        VTuple dict;
        if (create_dict(&dict) != kOk) return 1;
        return clear_handle(dict) == kOk ? 0 : 2;
      });
}

}  // namespace
}  // namespace tools_test
