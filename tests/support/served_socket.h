// served_socket.h: a listener of the core with one connection to it from a plain peer (raw_socket.h),
// accepted by the core, and the values such a peer sends and reads.
#ifndef VESKAR_TESTS_SUPPORT_SERVED_SOCKET_H
#define VESKAR_TESTS_SUPPORT_SERVED_SOCKET_H

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "error_codes.h"
#include "raw_socket.h"
#include "tools_support.h"

namespace veskar_test {

// A listener of the core and one connection to it from a plain peer, accepted by the core; its
// end closes the peer and every socket of the core.
struct Served {
  VeskarLib::VTuple server, accepted;
  long long port = 0;
  int peer = -1;
  Served() {
    EXPECT_EQ(VeskarLib::open_socket_accept(0, VeskarLib::VTuple("timeout"), VeskarLib::VTuple(5.0), &server), verr::kOk)
        << LastErrorDetail();
    VeskarLib::VTuple p;
    VeskarLib::get_socket_param(server, "port", &p);
    port = tools_test::L(p);
    peer = RawConnect(port);
    EXPECT_GE(peer, 0);
    EXPECT_EQ(VeskarLib::socket_accept_connect(server, "true", &accepted), verr::kOk) << LastErrorDetail();
  }
  ~Served() {
    ::close(peer);
    VeskarLib::close_all_sockets();
  }
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;
};

// The 4 bytes of one value of format "i" (big-endian, send_data's default).
inline std::string Int32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Sends a value from the peer and answers what the core's socket received, or -1.
inline long long Received(int peer, const VeskarLib::VTuple& socket) {
  const std::string bytes = Int32(7);
  if (::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL) != 4) return -1;
  VeskarLib::VTuple got, from;
  return VeskarLib::receive_data(socket, "i", &got, &from) == verr::kOk ? tools_test::L(got) : -1;
}

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_SERVED_SOCKET_H
