// socket_pair.h: a listening TCP socket of the library on a free port of 127.0.0.1, its port, and a
// pair of library sockets connected through it (the client connects from another thread while the
// server accepts), as the socket tests use them.
#ifndef VESKAR_TESTS_SUPPORT_SOCKET_PAIR_H
#define VESKAR_TESTS_SUPPORT_SOCKET_PAIR_H

#include <future>

#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "tools_support.h"

namespace tools_test {

inline VeskarLib::VTuple Listen() {
  VeskarLib::VTuple server;
  VeskarLib::OpenSocketAccept(0, VeskarLib::VTuple("protocol"), VeskarLib::VTuple("TCP4"), &server);
  return server;
}

inline Vlong PortOf(const VeskarLib::VTuple& server) {
  VeskarLib::VTuple port;
  VeskarLib::GetSocketParam(server, "port", &port);
  return L(port);
}

// A connected pair: the client connects from another thread while the server accepts.
struct Pair {
  VeskarLib::VTuple server, client, accepted;
  Pair() {
    server = Listen();
    const Vlong port = PortOf(server);
    auto connect = std::async(std::launch::async, [port] {
      VeskarLib::VTuple c;
      VeskarLib::OpenSocketConnect("127.0.0.1", port, VeskarLib::VTuple("timeout"), VeskarLib::VTuple(5.0), &c);
      return c;
    });
    VeskarLib::SocketAcceptConnect(server, "true", &accepted);
    client = connect.get();
  }
  ~Pair() {
    VeskarLib::CloseSocket(client);
    VeskarLib::CloseSocket(accepted);
    VeskarLib::CloseSocket(server);
  }
};

}  // namespace tools_test

#endif  // VESKAR_TESTS_SUPPORT_SOCKET_PAIR_H
