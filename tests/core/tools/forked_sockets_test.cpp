// forked_sockets_test.cpp: sockets a forked child shares with its parent. A close in one process
// closes that process's descriptor only, so the connection ends for the peer when its last
// descriptor closes: the fork server (the parent accepts, forks a worker, closes its own copy and
// accepts the next connection; the worker serves) and a child that closes the sockets it inherited
// leave the other process's connection and listener working. Label "concurrency": CI runs it under
// ThreadSanitizer (no parent thread is running at these forks, so the address sanitizer runs it too).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "error_codes.h"
#include "support/child_process.h"
#include "support/descriptors.h"
#include "support/raw_socket.h"
#include "support/served_socket.h"
#include "support/tools_support.h"

namespace tools_test {
namespace {

using namespace VeskarLib;
using namespace verr;
using veskar_test::RawConnect;
using veskar_test::Int32;
using veskar_test::RawRead;
using veskar_test::Received;
using veskar_test::Served;


// The parent accepts, forks a worker and closes its copy of the connection; the worker serves it:
// the peer's request after the parent's close gets the worker's answer, and the connection ends
// for the peer with the worker's close. The parent accepts and serves the next connection.
TEST(ForkedChild, AWorkerServesTheConnectionItsParentClosed) {
  Served s;
  const pid_t worker = fork();
  if (worker == 0) {
    VTuple got, from;
    if (receive_data(s.accepted, "i", &got, &from) != kOk) _exit(1);
    if (send_data(s.accepted, "i", L(got) + 1, VTuple()) != kOk) _exit(2);
    _exit(close_socket(s.accepted) == kOk ? 0 : 3);
  }
  EXPECT_EQ(close_socket(s.accepted), kOk);
  const int next = RawConnect(s.port);
  VTuple second;
  EXPECT_EQ(socket_accept_connect(s.server, "true", &second), kOk) << veskar_test::LastErrorDetail();
  const std::string request = Int32(41);
  EXPECT_EQ(::send(s.peer, request.data(), request.size(), MSG_NOSIGNAL), 4);
  EXPECT_EQ(RawRead(s.peer, 4), Int32(42)) << "the worker's answer";
  EXPECT_TRUE(veskar_test::RawEnded(s.peer)) << "the connection did not end with the worker's close";
  EXPECT_EQ(veskar_test::ReapWithin(worker, veskar_test::kChildSeconds), 0) << "1 the receive, 2 the send, 3 the close failed";
  EXPECT_EQ(Received(next, second), 7) << veskar_test::LastErrorDetail();
  ::close(next);
}

// A child that closes the listener and the connection it inherited gives back its own
// descriptors (each socket's and its wake-up descriptor) and nothing of the parent's: the
// parent's connection carries bytes both ways and its listener accepts.
TEST(ForkedChild, ClosesTheSocketsItInheritedAndLeavesTheParentsWorking) {
  const std::pair<const char*, std::function<unsigned(Served&)>> closes[] = {
      {"close_socket of each",
       [](Served& s) {
         const unsigned c = close_socket(s.accepted);
         return c != kOk ? c : close_socket(s.server);
       }},
      {"close_all_sockets", [](Served&) { return close_all_sockets(); }}};
  for (const auto& close : closes) {
    SCOPED_TRACE(close.first);
    Served s;
    EXPECT_EQ(veskar_test::InChildWithin(veskar_test::kChildSeconds, [&] {
                const long open = veskar_test::OpenDescriptors();
                if (close.second(s) != kOk) return 1;
                return veskar_test::OpenDescriptors() == open - 4 ? 0 : 2;
              }),
              0)
        << "1 a close failed, 2 other descriptors than the child's four were closed";
    EXPECT_EQ(send_data(s.accepted, "i", 5, VTuple()), kOk) << veskar_test::LastErrorDetail();
    EXPECT_EQ(RawRead(s.peer, 4), Int32(5));
    EXPECT_EQ(Received(s.peer, s.accepted), 7) << veskar_test::LastErrorDetail();
    const int next = RawConnect(s.port);
    VTuple second;
    EXPECT_EQ(socket_accept_connect(s.server, "true", &second), kOk) << veskar_test::LastErrorDetail();
    EXPECT_EQ(Received(next, second), 7) << veskar_test::LastErrorDetail();
    ::close(next);
  }
}

// A child forked while the process has every descriptor its limit allows open, so the system has
// no wake-up descriptor to give the child: the child's close of the connection it inherited
// wakes no wait of the parent's, whose connection carries bytes both ways after the child ends.
TEST(ForkedChild, ClosesASocketOfAForkWithoutFreeDescriptorsAndLeavesTheParentsWorking) {
  veskar_test::Served s;
  EXPECT_EQ(veskar_test::InChildWithoutFreeDescriptors(veskar_test::kChildSeconds, [&] { return close_socket(s.accepted) == kOk ? 0 : 1; }), 0)
      << "1 the close failed, 300 no fork at the limit";
  // A receive that waits: the value comes a moment after it started.
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string bytes = veskar_test::Int32(7);
    EXPECT_EQ(::send(s.peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), 4);
  });
  VTuple got, from;
  EXPECT_EQ(receive_data(s.accepted, "i", &got, &from), kOk) << veskar_test::LastErrorDetail();
  sender.join();
  EXPECT_EQ(L(got), 7);
  EXPECT_EQ(send_data(s.accepted, "i", 5, VTuple()), kOk) << veskar_test::LastErrorDetail();
  EXPECT_EQ(veskar_test::RawRead(s.peer, 4), veskar_test::Int32(5));
}

}  // namespace
}  // namespace tools_test
