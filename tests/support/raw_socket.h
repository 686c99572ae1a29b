// raw_socket.h: a peer of the tests' own making on the loopback interface, a plain blocking TCP
// socket that a test writes raw bytes to and reads raw bytes from, each read bounded in time; and a
// port that refuses connections.
#ifndef VESKAR_TESTS_SUPPORT_RAW_SOCKET_H
#define VESKAR_TESTS_SUPPORT_RAW_SOCKET_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace veskar_test {

// A socket connected to `port` of the loopback interface, or -1.
inline int RawConnect(long long port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A port of the loopback interface that refuses every connection for as long as this lives: a TCP
// socket bound to it that never listens. A port that was only bound once and closed again is no
// such port: ctest runs other tests at once, and the system may give it to one of their listeners.
class RefusedPort {
 public:
  RefusedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
  }
  ~RefusedPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  // The port, or 0 when the system gave none.
  long long port() const { return port_; }

 private:
  int fd_ = -1;
  long long port_ = 0;
};

// What arrives on `fd` until `n` bytes came, the peer ended the connection or `seconds` passed.
inline std::string RawRead(int fd, size_t n, double seconds = 10.0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::string got;
  while (got.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    const ssize_t k = ::recv(fd, buf, std::min(sizeof buf, n - got.size()), 0);
    if (k <= 0) break;
    got.append(buf, static_cast<size_t>(k));
  }
  return got;
}

// Whether the peer ended the connection within `seconds` (a read answers its end, not a byte).
inline bool RawEnded(int fd, double seconds = 10.0) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
  char c;
  return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_RAW_SOCKET_H
