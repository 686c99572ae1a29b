// ops_tool_socket.cpp: TCP sockets (IPv4). A socket tool owns one non-blocking descriptor; every
// wait goes through poll() with the socket's timeout (finite by default), so a peer that stops
// halfway or never answers gives a timeout, never a hang. Tuples, iconic objects and serialised
// items travel as messages of the core's own wire format (docs/tools.md): a 16-byte header with a
// magic word, a version, the kind and the payload length, then the payload in the core's serialised
// form. Every length from the peer is checked against a limit before it is trusted, and a payload is
// read in bounded steps, so a claimed length costs memory only as its bytes actually arrive.
// send_data/receive_data exchange raw binary values described by a format string.
//
// A clear (close_socket, close_all_sockets) closes this process's descriptor as close(2) does, so
// the connection ends for the peer when its last descriptor closes (a forked process may hold
// another). Every wait polls beside the socket's wake-up descriptor, which the clear signals: a
// thread of this process waiting on the socket ends at once (it then fails as on any cleared
// tool), and the descriptor is closed once the operations that use it have let it go, so a number
// the system hands out again is never used by a late operation on the old tool.
//
// Every receive reads through the socket's input buffer: the bytes of a message (or of the values
// of receive_data) stay there until all of it has arrived, and only then are they taken. A receive
// that times out part way so keeps what arrived, and the next receive completes the message; one
// that fails otherwise (the peer closed, a read failed, the payload does not parse) frees the
// buffer.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "iconic/iconic.h"
#include "runtime/errors.h"
#include "runtime/iconic_objects.h"
#include "runtime/memory_blocks.h"
#include "runtime/no_eintr.h"
#include "runtime/operators.h"
#include "runtime/serial_items.h"
#include "runtime/tuple_record.h"
#include "runtime/wake_up.h"
#include "semantic_types.h"
#include "tools.h"
#include "tuple/tuple.h"

namespace vcore {
namespace tools {
namespace {

constexpr double kDefaultTimeout = 30.0;  // seconds
// The largest message payload a receive accepts; a larger claim is refused before any allocation.
constexpr uint64_t kMaxMessage = uint64_t(1) << 30;
// A payload is read in steps of at most this many bytes.
constexpr size_t kReadStep = size_t(1) << 20;
// What a receive holds before the payload starts to arrive.
constexpr size_t kFirstStep = size_t(4) << 20;
// The largest input buffer a socket keeps for its next message once a message is taken.
constexpr size_t kKeepBuffer = size_t(64) << 20;
// The longest string of the 'z' format of send_data and receive_data.
constexpr size_t kMaxDataString = size_t(1) << 16;

// The wire format: "VSKT", version, kind, two zero bytes, payload length (64-bit little-endian).
constexpr unsigned char kWireMagic[4] = {'V', 'S', 'K', 'T'};
constexpr unsigned char kWireVersion = 1;
constexpr size_t kWireHeader = 16;
enum WireKind : unsigned char { kWireTuple = 1, kWireImage = 2, kWireRegion = 3, kWireXld = 4, kWireItem = 5 };

const char* kind_name(unsigned char kind) {
  switch (kind) {
    case kWireTuple: return "tuple";
    case kWireImage: return "image";
    case kWireRegion: return "region";
    case kWireXld: return "xld";
    case kWireItem: return vsem::kSerializedItem;
    default: return nullptr;
  }
}

struct Socket : Tool {
  // The socket's descriptor and its wake-up descriptor, set before the handle exists; closed by
  // the clear (under mu, send_mu and recv_mu, so an operation reads them under any of the three)
  // and -1 from then on, or by the destructor.
  int fd = -1;
  int wake = -1;
  bool wake_shared = false;  // a forked child's that got no wake-up descriptor of its own: never signalled
  bool accepting = false;   // a listening socket of open_socket_accept
  double timeout = kDefaultTimeout;  // seconds, < 0 for no limit (under mu)
  std::mutex send_mu;       // one message at a time in each direction
  std::mutex recv_mu;
  // The send buffer, kept between messages (under send_mu), so that a stream of messages of one
  // size allocates nothing after the first; one beyond kKeepBuffer is let go after its message.
  std::vector<unsigned char> send_buf;
  // The input buffer (under recv_mu): bytes taken from the descriptor that no receive has
  // delivered yet are in [in_begin, in_end). Kept between messages like the send buffer.
  std::unique_ptr<unsigned char[]> in;
  size_t in_cap = 0, in_begin = 0, in_end = 0;
  // Why the incoming stream cannot be read on (a receive failed in the middle of a message for a
  // reason other than a timeout, so the next bytes are no message start); empty while it can.
  std::string broken;
  size_t unread() const { return in_end - in_begin; }
  const unsigned char* at(size_t offset) const { return in.get() + in_begin + offset; }
  void take(size_t n) {
    in_begin += n;
    if (in_begin == in_end) in_begin = in_end = 0;
  }
  void free_input() {
    in.reset();
    in_cap = in_begin = in_end = 0;
  }
  ~Socket() override {
    if (!cleared_in_child.load()) close_descriptors();
  }
  void close_descriptors() {
    if (fd >= 0) ::close(fd);
    if (wake >= 0) ::close(wake);
    fd = wake = -1;
  }
  void shutdown() override {
    if (held_at_fork) {
      // A forked child's clear of a socket a parent thread held: the child's descriptors are
      // closed (once), without a lock and without waking the parent's threads.
      if (!cleared_in_child.exchange(true)) close_descriptors();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mu);
      cleared = true;
      if (wake >= 0 && !wake_shared) signal_wake_up(wake);
    }
    // Once the woken operations have let the descriptor go (in the order the operations take the
    // locks: a wait's lock, then mu).
    std::lock_guard<std::mutex> receiving(recv_mu);
    std::lock_guard<std::mutex> sending(send_mu);
    std::lock_guard<std::mutex> lock(mu);
    close_descriptors();
  }
  // In a forked child: held by a gone thread, or the child's to use with a wake-up descriptor of
  // its own, so a close in one process wakes no wait of the other. Where the system has none to
  // give, the child never signals the shared one (its close then waits for a wait of its own to
  // end: at the socket's timeout, or with no limit for the peer's bytes or end).
  void after_fork_in_child() override {
    if (!free_at_fork(mu) || !free_at_fork(send_mu) || !free_at_fork(recv_mu)) {
      held_at_fork = true;
      return;
    }
    if (wake >= 0) wake_shared = !renew_wake_up_in_child(wake);
  }
  double current_timeout() {
    std::lock_guard<std::mutex> lock(mu);
    return timeout;
  }
};

using Clock = std::chrono::steady_clock;

// A deadline `seconds` from now (none when seconds < 0).
struct Deadline {
  explicit Deadline(double seconds) : unlimited(seconds < 0) {
    if (!unlimited) at = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }
  // The milliseconds left for poll() (-1: no limit), 0 once passed.
  int poll_ms() const {
    if (unlimited) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
  }
  bool unlimited;
  Clock::time_point at;
};

// The failure of an operation on a socket that was cleared (closed) before or while it waited.
unsigned cleared_socket(std::string* why) {
  *why = std::string("the ") + vsem::kSocket + " was cleared";
  return kErrHandle;
}

// Waits until fd is ready for `events`, beside the wake-up descriptor `wake` (none when -1);
// kErrTimeout when the deadline passes, kErrHandle once `wake` is signalled, kErrNetwork on an
// error.
unsigned wait_ready(int fd, int wake, short events, const Deadline& d, std::string* why) {
  // The time left is taken again at each try, so a wait a signal interrupts still ends at the
  // deadline; a deadline passed gives one last look without waiting, so a zero timeout still sees
  // data that is there.
  pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
  const int n = no_eintr([&] { return ::poll(p, wake >= 0 ? 2 : 1, d.poll_ms()); });
  if (n > 0 && wake >= 0 && p[1].revents) return cleared_socket(why);
  if (n > 0) return kOk;
  if (n == 0) {
    *why = "timeout while waiting for the peer";
    return kErrTimeout;
  }
  *why = "poll failed: " + system_reason(errno);
  return kErrNetwork;
}

// After a recv() or send() on the socket that failed (other than by a signal): kOk when the call
// is to be made again (the descriptor had nothing ready and became ready before the deadline),
// else the error.
unsigned after_failed_io(const Socket& s, short events, const char* what, const Deadline& d, std::string* why) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) {
    *why = std::string(what) + " failed: " + system_reason(errno);
    return kErrNetwork;
  }
  return wait_ready(s.fd, s.wake, events, d, why);
}

// Reads from the descriptor until the input buffer holds `need` unread bytes; what arrives stays
// there whatever happens. The buffer grows only when full (beyond kFirstStep by doubling), so a
// claimed length costs memory only as its bytes come in, and nothing beyond `need` is read. The
// descriptor is non-blocking: it is read first and waited for only when it has nothing, which
// saves a poll() per step of a long message. A socket cleared before or meanwhile fails with
// kErrHandle. Under recv_mu.
unsigned fill(Socket& s, size_t need, const Deadline& d, std::string* why) {
  if (s.fd < 0) return cleared_socket(why);
  while (s.unread() < need) {
    if (s.in_end == s.in_cap) {
      if (s.in_begin > 0) {
        std::memmove(s.in.get(), s.in.get() + s.in_begin, s.unread());
        s.in_end -= s.in_begin;
        s.in_begin = 0;
      } else {
        // Up to `need`, doubling from kFirstStep, and at least doubling below it (values and
        // strings of receive_data ask for a few bytes more each time).
        const size_t cap = std::max({std::min(need, std::max(kFirstStep, 2 * s.in_cap)), std::min(2 * s.in_cap, kFirstStep),
                                     size_t(64)});
        std::unique_ptr<unsigned char[]> grown;
        try {
          grown.reset(new unsigned char[cap]);
        } catch (const std::bad_alloc&) {
          *why = "cannot hold a message of " + std::to_string(need) + " bytes";
          return kErrNoMemory;
        }
        if (s.in_end) std::memcpy(grown.get(), s.in.get(), s.in_end);
        s.in = std::move(grown);
        s.in_cap = cap;
      }
    }
    const size_t step = std::min({s.in_cap - s.in_end, need - s.unread(), kReadStep});
    const ssize_t k = no_eintr([&] { return ::recv(s.fd, s.in.get() + s.in_end, step, 0); });
    if (k > 0) {
      s.in_end += static_cast<size_t>(k);
      continue;
    }
    const int err = errno;
    if (s.is_cleared()) return cleared_socket(why);
    if (k == 0) {
      *why = "the peer closed the connection after " + std::to_string(s.unread()) + " of " + std::to_string(need) + " bytes";
      return kErrNetwork;
    }
    errno = err;
    unsigned c = after_failed_io(s, POLLIN, "receive", d, why);
    if (c != kOk) return c;
  }
  return kOk;
}

// Ends a receive: after a timeout (or a message of another kind, or a header that is refused as it
// stands) the buffered bytes stay for the next receive; after any other failure the buffer is
// freed; after a success a buffer beyond kKeepBuffer is let go.
unsigned end_receive(OpContext& ctx, Socket& s, unsigned c, const std::string& why, bool keep = false) {
  if ((c != kOk && c != kErrTimeout && !keep) || (s.in_cap > kKeepBuffer && s.unread() == 0)) s.free_input();
  if (c == kOk) return kOk;
  return c == kErrHandle ? cleared_error(ctx, vsem::kSocket) : fail(ctx, c, why);
}

// A failure in the middle of a message (other than a timeout or a clear) leaves the stream at no
// message start: every later receive fails with the reason.
unsigned broke_off(OpContext& ctx, Socket& s, unsigned c, const std::string& why) {
  if (c != kErrTimeout && c != kErrHandle) s.broken = "the connection broke off in the middle of a message: " + why;
  return end_receive(ctx, s, c, why);
}

unsigned check_intact(OpContext& ctx, const Socket& s) {
  return s.broken.empty() ? kOk : fail(ctx, kErrNetwork, s.broken);
}

// Sends all n bytes on the socket, or fails (kErrHandle once it was cleared). Under send_mu.
unsigned write_all(const Socket& s, const unsigned char* data, size_t n, const Deadline& d, std::string* why) {
  if (s.fd < 0) return cleared_socket(why);
  size_t sent = 0;
  while (sent < n) {
    const ssize_t k = no_eintr([&] { return ::send(s.fd, data + sent, n - sent, MSG_NOSIGNAL); });
    if (k < 0) {
      unsigned c = after_failed_io(s, POLLOUT, "send", d, why);
      if (c != kOk) return c;
      continue;
    }
    sent += static_cast<size_t>(k);
  }
  return kOk;
}

// The socket of input i, of the kind the operator works on; it is not left locked (its waits lock
// only what they wait for).
using SocketRef = LockedTool<Socket>;
unsigned socket_arg(OpContext& ctx, int i, SocketRef* out, bool want_accepting = false) {
  unsigned c = out->read(ctx, i, vsem::kSocket);
  if (c != kOk) return c;
  if ((*out)->accepting != want_accepting)
    return fail(ctx, kErrParamValue, want_accepting ? "an accepting socket is expected" : "this is an accepting socket; accept a connection first");
  out->unlock();
  return kOk;
}

int new_nonblocking_socket() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd;
}

// A number: an integer, a real, or a number written as text, as set_system takes one (the scalar
// member of the socket class passes every value as text). A text holds the number and nothing
// else: no space, no unit.
bool number_value(const Vcpar& v, double* out) {
  if (v.type == V_TYPE_LONG || v.type == V_TYPE_DOUBLE) {
    *out = v.type == V_TYPE_LONG ? static_cast<double>(v.par.l) : v.par.d;
    return true;
  }
  if (v.type != V_TYPE_STRING || !v.par.s) return false;
  const char* begin = v.par.s + (v.par.s[0] == '+' && v.par.s[1] != '-' ? 1 : 0);
  const char* end = begin + std::strlen(begin);
  const auto [ptr, ec] = std::from_chars(begin, end, *out);
  return begin != end && ec == std::errc() && ptr == end;
}

// The generic parameters of the opening operators: "protocol" (TCP or TCP4) and "timeout".
unsigned open_params(OpContext& ctx, int names_at, int values_at, double* timeout) {
  std::vector<GenParam> params;
  unsigned c = gen_params(ctx, names_at, values_at, &params);
  if (c != kOk) return c;
  *timeout = kDefaultTimeout;
  for (const GenParam& p : params) {
    if (p.name == "protocol") {
      std::string v = p.value.type == V_TYPE_STRING && p.value.par.s ? p.value.par.s : "";
      if (v != "TCP" && v != "TCP4")
        return fail(ctx, kErrNotAvailable, "protocol '" + v + "': the bundled core has TCP over IPv4 only");
    } else if (p.name == "timeout") {
      double v;
      if (p.value.type == V_TYPE_STRING && p.value.par.s && std::strcmp(p.value.par.s, "infinite") == 0) {
        *timeout = -1;
      } else if (number_value(p.value, &v)) {
        if (!std::isfinite(v) || v < 0 || v > 1e7) return fail(ctx, kErrParamValue, "timeout: seconds 0..1e7 or 'infinite'");
        *timeout = v;
      } else {
        return fail(ctx, kErrParamValue, "timeout: seconds or 'infinite' expected");
      }
    } else {
      return fail(ctx, kErrParamValue, "unknown socket parameter '" + p.name + "'");
    }
  }
  return kOk;
}

// A new socket tool that owns `fd` (closed here when the tool cannot be made).
unsigned new_socket_tool(OpContext& ctx, int fd, bool accepting, double timeout) {
  const int wake = open_wake_up();
  if (wake < 0) {
    const int error = errno;
    ::close(fd);
    return fail(ctx, kErrNetwork, "cannot make the socket's wake-up descriptor: " + system_reason(error));
  }
  auto s = std::make_shared<Socket>();
  s->fd = fd;
  s->wake = wake;
  s->accepting = accepting;
  s->timeout = timeout;
  return out_new_tool(ctx, vsem::kSocket, std::move(s), true);
}

// ---- opening and closing ----

unsigned op_open_socket_accept(OpContext& ctx) {
  Vlong port;
  unsigned c = in_long(ctx, 0, &port);
  if (c != kOk) return c;
  if (port < 0 || port > 65535) return fail(ctx, kErrParamValue, input_name(ctx, 0) + ": 0..65535 expected (0: any free port)");
  double timeout;
  if ((c = open_params(ctx, 1, 2, &timeout)) != kOk) return c;
  int fd = new_nonblocking_socket();
  if (fd < 0) return fail(ctx, kErrNetwork, "cannot create a socket: " + system_reason(errno));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    int err = errno;
    ::close(fd);
    return fail(ctx, kErrNetwork, "cannot listen on port " + std::to_string(port) + ": " + system_reason(err));
  }
  return new_socket_tool(ctx, fd, true, timeout);
}

unsigned op_socket_accept_connect(OpContext& ctx) {
  SocketRef s;
  unsigned c = socket_arg(ctx, 0, &s, true);
  if (c != kOk) return c;
  int wait = 0;
  if ((c = in_choice(ctx, 1, {"false", "true"}, &wait)) != kOk) return c;
  Deadline d(wait ? s->current_timeout() : 0.0);
  std::string why;
  std::lock_guard<std::mutex> io(s->recv_mu);
  for (;;) {
    if (s->fd < 0) return cleared_error(ctx, vsem::kSocket);
    c = wait_ready(s->fd, s->wake, POLLIN, d, &why);
    if (c == kErrHandle) return cleared_error(ctx, vsem::kSocket);
    if (c != kOk) return fail(ctx, c, wait ? why : "no connection is waiting");
    if ((c = s.lock(ctx)) != kOk) return c;
    s.unlock();
    const int fd = no_eintr([&] { return ::accept4(s->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); });
    if (fd >= 0) {
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return new_socket_tool(ctx, fd, false, s->current_timeout());
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED)
      return fail(ctx, kErrNetwork, "accept failed: " + system_reason(errno));
  }
}

unsigned op_open_socket_connect(OpContext& ctx) {
  std::string host;
  Vlong port;
  unsigned c = in_string(ctx, 0, &host);
  if (c == kOk) c = in_long(ctx, 1, &port);
  if (c != kOk) return c;
  if (port < 1 || port > 65535) return fail(ctx, kErrParamValue, input_name(ctx, 1) + ": 1..65535 expected");
  double timeout;
  if ((c = open_params(ctx, 2, 3, &timeout)) != kOk) return c;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0 || !found) return fail(ctx, kErrNetwork, "cannot resolve '" + host + "': " + ::gai_strerror(rc));
  sockaddr_in addr;
  std::memcpy(&addr, found->ai_addr, sizeof addr);
  ::freeaddrinfo(found);
  int fd = new_nonblocking_socket();
  if (fd < 0) return fail(ctx, kErrNetwork, "cannot create a socket: " + system_reason(errno));
  std::string why;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) {
      int err = errno;
      ::close(fd);
      return fail(ctx, kErrNetwork, "cannot connect to " + host + ":" + std::to_string(port) + ": " + system_reason(err));
    }
    c = wait_ready(fd, -1, POLLOUT, Deadline(timeout), &why);
    int err = 0;
    socklen_t len = sizeof err;
    if (c == kOk && (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)) {
      c = kErrNetwork;
      why = system_reason(err);
    }
    if (c != kOk) {
      ::close(fd);
      return fail(ctx, c, "cannot connect to " + host + ":" + std::to_string(port) + ": " + why);
    }
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return new_socket_tool(ctx, fd, false, timeout);
}

unsigned op_close_socket(OpContext& ctx) { return clear_tools(ctx, vsem::kSocket); }

unsigned op_close_all_sockets(OpContext&) {
  registry(vsem::kSocket).shutdown_all();
  return kOk;
}

// ---- parameters ----

unsigned any_socket_arg(OpContext& ctx, int i, SocketRef* out) {
  unsigned c = out->read(ctx, i, vsem::kSocket);
  out->unlock();
  return c;
}

unsigned op_get_socket_param(OpContext& ctx) {
  SocketRef s;
  unsigned c = any_socket_arg(ctx, 0, &s);
  if (c != kOk) return c;
  std::string name;
  if ((c = in_string(ctx, 1, &name)) != kOk) return c;
  if (name == "timeout") {
    double t = s->current_timeout();
    return t < 0 ? out_string(ctx, 0, "infinite") : out_real(ctx, 0, t);
  }
  if (name == "protocol") return out_string(ctx, 0, "TCP4");
  if (name == "type") return out_string(ctx, 0, s->accepting ? "accepting" : "connected");
  if (name == "port" || name == "address") {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    std::unique_lock<std::mutex> lock(s->mu);  // the descriptor stays open meanwhile
    if (s->cleared) {
      lock.unlock();
      return cleared_error(ctx, vsem::kSocket);
    }
    if (::getsockname(s->fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return fail(ctx, kErrNetwork, "cannot read the socket's address: " + system_reason(errno));
    if (name == "port") return out_long(ctx, 0, ntohs(addr.sin_port));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    return out_string(ctx, 0, text);
  }
  return fail(ctx, kErrParamValue, "unknown socket parameter '" + name + "'");
}

unsigned op_set_socket_param(OpContext& ctx) {
  SocketRef s;
  unsigned c = any_socket_arg(ctx, 0, &s);
  if (c != kOk) return c;
  std::string name;
  if ((c = in_string(ctx, 1, &name)) != kOk) return c;
  if (name != "timeout") return fail(ctx, kErrParamValue, "unknown or read-only socket parameter '" + name + "'");
  double timeout;
  if ((c = open_params(ctx, 1, 2, &timeout)) != kOk) return c;
  std::lock_guard<std::mutex> lock(s->mu);
  s->timeout = timeout;
  return kOk;
}

unsigned op_get_socket_descriptor(OpContext& ctx) {
  SocketRef s;
  unsigned c = s.read(ctx, 0, vsem::kSocket);  // the descriptor is read under the socket's lock
  if (c != kOk) return c;
  const int fd = s->fd;
  s.unlock();
  return out_long(ctx, 0, fd);
}

// ---- messages ----

void put_header(unsigned char kind, uint64_t size, unsigned char* out) {
  std::memcpy(out, kWireMagic, 4);
  out[4] = kWireVersion;
  out[5] = kind;
  out[6] = out[7] = 0;
  put_u64(out + 8, size);
}

// Sends one message: `fill` writes the payload into the socket's send buffer (or answers its own
// bytes in *data and *size and leaves the buffer alone).
template <class Fill>
unsigned send_message(OpContext& ctx, int socket_at, unsigned char kind, Fill fill) {
  SocketRef s;
  unsigned c = socket_arg(ctx, socket_at, &s);
  if (c != kOk) return c;
  std::lock_guard<std::mutex> io(s->send_mu);
  const unsigned char* data = nullptr;
  size_t size = 0;
  c = fill(&s->send_buf, &data, &size);
  if (c == kOk) {
    if (!data) {
      data = s->send_buf.data();
      size = s->send_buf.size();
    }
    unsigned char head[kWireHeader];
    put_header(kind, size, head);
    Deadline d(s->current_timeout());
    std::string why;
    c = write_all(*s, head, kWireHeader, d, &why);
    if (c == kOk) c = write_all(*s, data, size, d, &why);
    if (c != kOk) c = s->is_cleared() ? cleared_error(ctx, vsem::kSocket) : fail(ctx, c, why);
  }
  if (s->send_buf.capacity() > kKeepBuffer) std::vector<unsigned char>().swap(s->send_buf);
  return c;
}

// Buffers the header of the next message without taking it and checks it in full. A refused
// header stays in the buffer, so every later receive refuses it alike (the stream cannot be
// resynchronised).
unsigned next_header(Socket& s, const Deadline& d, unsigned char* kind, uint64_t* size, std::string* why, bool* keep) {
  *keep = false;
  unsigned c = fill(s, kWireHeader, d, why);
  if (c != kOk) return c;
  *keep = true;
  const unsigned char* head = s.at(0);
  if (std::memcmp(head, kWireMagic, 4) != 0) {
    *why = "the peer sent data that is not a message of this protocol";
    return kErrSerialData;
  }
  if (head[4] != kWireVersion) {
    *why = "message version " + std::to_string(head[4]) + " is not supported";
    return kErrSerialData;
  }
  if (!kind_name(head[5]) || head[6] != 0 || head[7] != 0) {
    *why = "the message header is corrupt";
    return kErrSerialData;
  }
  const uint64_t n = get_u64(head + 8);
  if (n > kMaxMessage) {
    *why = "the peer announces " + std::to_string(n) + " bytes, more than the limit of " + std::to_string(kMaxMessage);
    return kErrSerialData;
  }
  *kind = head[5];
  *size = n;
  return kOk;
}

// Receives the next message, which must be of `want` (a message of another kind stays unread), and
// hands its payload to `parse` while the receive lock is held. The whole message is buffered before
// it is taken: a timeout part way keeps what arrived for the next receive.
template <class Parse>
unsigned receive_message(OpContext& ctx, int socket_at, unsigned char want, Parse parse) {
  SocketRef s;
  unsigned c = socket_arg(ctx, socket_at, &s);
  if (c != kOk) return c;
  Deadline d(s->current_timeout());
  std::lock_guard<std::mutex> io(s->recv_mu);
  if ((c = check_intact(ctx, *s)) != kOk) return c;
  unsigned char kind;
  uint64_t size;
  std::string why;
  bool keep = false;
  if ((c = next_header(*s, d, &kind, &size, &why, &keep)) != kOk) return end_receive(ctx, *s, c, why, keep);
  if (kind != want)
    return end_receive(ctx, *s, kErrParamValue,
                       std::string("the next data on the socket is a ") + kind_name(kind) + ", not a " + kind_name(want), true);
  const size_t total = kWireHeader + static_cast<size_t>(size);
  if ((c = fill(*s, total, d, &why)) != kOk) return broke_off(ctx, *s, c, why);
  c = parse(s->at(kWireHeader), static_cast<size_t>(size));
  s->take(total);
  // parse failed the call itself (with its reason); the buffer goes as after any failure.
  if (c != kOk) s->free_input();
  end_receive(ctx, *s, kOk, why);
  return c;
}

unsigned op_get_next_socket_data_type(OpContext& ctx) {
  SocketRef s;
  unsigned c = socket_arg(ctx, 0, &s);
  if (c != kOk) return c;
  Deadline d(s->current_timeout());
  std::lock_guard<std::mutex> io(s->recv_mu);
  if ((c = check_intact(ctx, *s)) != kOk) return c;
  unsigned char kind;
  uint64_t size;
  std::string why;
  bool keep = false;
  if ((c = next_header(*s, d, &kind, &size, &why, &keep)) != kOk) return end_receive(ctx, *s, c, why, keep);
  return out_string(ctx, 0, kind_name(kind));
}

unsigned op_send_tuple(OpContext& ctx) {
  const VCTUPLE* t;
  unsigned c = input(ctx, 1, &t);
  if (c != kOk) return c;
  return send_message(ctx, 0, kWireTuple, [&](std::vector<unsigned char>* buf, const unsigned char**, size_t*) {
    std::string why;
    unsigned r = tup::tuple_serialize_block(t, buf, &why);
    return r == kOk ? kOk : fail(ctx, r, why);
  });
}

unsigned op_receive_tuple(OpContext& ctx) {
  return receive_message(ctx, 0, kWireTuple, [&](const unsigned char* data, size_t size) {
    VCTUPLE* out = nullptr;
    if (unsigned c = out_record(ctx, 0, &out); c != kOk) return c;
    std::string why;
    unsigned c = tup::tuple_parse_block(data, size, out, &why);
    return c == kOk ? kOk : fail(ctx, c, why);
  });
}

unsigned char object_kind(unsigned char wire) {
  return wire == kWireImage ? iconic::kSerialKindImage : wire == kWireRegion ? iconic::kSerialKindRegion : iconic::kSerialKindXld;
}

// Objects go as their item block, the pixels of byte channels straight from the images (the block
// holds everything else, and the splices say where the pixels belong), so a large image is not copied
// before it is sent.
unsigned send_objects(OpContext& ctx, unsigned char wire) {
  ObjectList objects;
  unsigned c = args::in_objects(ctx, 1, &objects);
  if (c != kOk) return c;
  SocketRef s;
  if ((c = socket_arg(ctx, 0, &s)) != kOk) return c;
  std::lock_guard<std::mutex> io(s->send_mu);
  std::vector<iconic::Splice> splices;
  unsigned failed_at = 0;
  c = iconic::serialize_object_block_spliced(objects, object_kind(wire), &s->send_buf, &splices, &failed_at);
  if (c == kErrObjectClass) return fail(ctx, c, "object " + std::to_string(failed_at) + " is not a " + kind_name(wire));
  if (c != kOk) return fail(ctx, c, "cannot serialize the objects");
  const std::vector<unsigned char>& block = s->send_buf;
  uint64_t total = block.size();
  for (const iconic::Splice& p : splices) total += p.size;
  unsigned char head[kWireHeader];
  put_header(wire, total, head);
  Deadline d(s->current_timeout());
  std::string why;
  c = write_all(*s, head, kWireHeader, d, &why);
  size_t from = 0, full = 0;  // position in the block, and in the whole item block
  for (const iconic::Splice& p : splices) {
    if (c != kOk) break;
    const size_t part = p.at - full;
    c = write_all(*s, block.data() + from, part, d, &why);
    from += part;
    full += part;
    if (c == kOk) c = write_all(*s, p.data, p.size, d, &why);
    full += p.size;
  }
  if (c == kOk) c = write_all(*s, block.data() + from, block.size() - from, d, &why);
  if (s->send_buf.capacity() > kKeepBuffer) std::vector<unsigned char>().swap(s->send_buf);
  if (c != kOk && s->is_cleared()) return cleared_error(ctx, vsem::kSocket);
  return c == kOk ? kOk : fail(ctx, c, why);
}

unsigned receive_objects(OpContext& ctx, unsigned char wire) {
  ObjectList objects;
  unsigned c = receive_message(ctx, 0, wire, [&](const unsigned char* data, size_t size) {
    std::string why;
    unsigned r = iconic::deserialize_object_block(data, size, object_kind(wire), &objects, &why);
    return r == kOk ? kOk : fail(ctx, r, why);
  });
  return c != kOk ? c : args::out_objects(ctx, 1, std::move(objects));
}

unsigned op_send_image(OpContext& ctx) { return send_objects(ctx, kWireImage); }
unsigned op_receive_image(OpContext& ctx) { return receive_objects(ctx, kWireImage); }
unsigned op_send_region(OpContext& ctx) { return send_objects(ctx, kWireRegion); }
unsigned op_receive_region(OpContext& ctx) { return receive_objects(ctx, kWireRegion); }
unsigned op_send_xld(OpContext& ctx) { return send_objects(ctx, kWireXld); }
unsigned op_receive_xld(OpContext& ctx) { return receive_objects(ctx, kWireXld); }

unsigned op_send_serialized_item(OpContext& ctx) {
  std::shared_ptr<const SerializedItem> item;
  unsigned c = args::in_item(ctx, 1, &item);
  if (c != kOk) return c;
  return send_message(ctx, 0, kWireItem, [&](std::vector<unsigned char>*, const unsigned char** data, size_t* size) {
    *data = item->bytes.data();
    *size = item->bytes.size();
    return unsigned(kOk);
  });
}

unsigned op_receive_serialized_item(OpContext& ctx) {
  std::vector<unsigned char> item;
  unsigned c = receive_message(ctx, 0, kWireItem, [&](const unsigned char* b, size_t size) {
    // The payload must be a whole item: a header the core reads and a size that matches what follows.
    SerialHead head;
    std::string why;
    const unsigned r = serial_block_read(b, size, &head, &why);
    if (r != kOk) return fail(ctx, r, "the peer sent a serialized item that is not valid: " + why);
    try {
      item.assign(b, b + size);
    } catch (const std::bad_alloc&) {
      return fail(ctx, kErrNoMemory, "cannot hold the serialized item");
    }
    return unsigned(kOk);
  });
  return c != kOk ? c : args::out_item(ctx, 0, std::move(item));
}

// ---- raw data ----

// One item of a data format: a count and a type letter.
struct DataItem {
  char type;
  size_t count;
};
struct DataFormat {
  bool little = false;
  std::vector<DataItem> items;
  size_t values = 0;
};

size_t data_width(char type) {
  switch (type) {
    case 'b': case 'B': return 1;
    case 'h': case 'H': return 2;
    case 'i': case 'I': case 'f': return 4;
    case 'q': case 'd': return 8;
    default: return 0;  // 'z': a NUL-terminated string
  }
}

// The values of a run decode into typed numbers (Vpar) or into cells (Vcpar, typed one by one).
inline Vpar& par_at(Vpar* out, size_t k) { return out[k]; }
inline Vpar& par_at(Vcpar* out, size_t k) { return out[k].par; }
inline void type_at(Vpar*, size_t, int) {}
inline void type_at(Vcpar* out, size_t k, int type) { out[k].type = type; }

inline uint8_t byte_swap(uint8_t v) { return v; }
inline uint16_t byte_swap(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t byte_swap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t byte_swap(uint64_t v) { return __builtin_bswap64(v); }

// n values of the unsigned width U from p, in the order Swap says (against the machine's), each
// read as Value: a signed or unsigned integer, float or double.
template <class U, class Value, bool Swap, class Out>
void decode_values(const unsigned char* p, size_t n, Out* out) {
  constexpr int kType = std::is_floating_point<Value>::value ? V_TYPE_DOUBLE : V_TYPE_LONG;
  for (size_t k = 0; k < n; ++k) {
    U u;
    std::memcpy(&u, p + k * sizeof(U), sizeof(U));
    if (Swap) u = byte_swap(u);
    Value v;
    std::memcpy(&v, &u, sizeof(U));  // the bits as the letter's type (a real's bits as the real)
    if (kType == V_TYPE_DOUBLE)
      par_at(out, k).d = static_cast<double>(v);
    else
      par_at(out, k).l = static_cast<Vlong>(v);
    type_at(out, k, kType);
  }
}
template <class U, class Value, class Out>
void decode_values(const unsigned char* p, size_t n, bool little, Out* out) {
  constexpr bool kMachineLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  if (sizeof(U) > 1 && little != kMachineLittle)
    decode_values<U, Value, true>(p, n, out);
  else
    decode_values<U, Value, false>(p, n, out);
}

// The n values of a fixed-width type letter from their bytes at p: reals, or integers (signed
// letters sign-extended), one loop a letter.
template <class Out>
void decode_run(char type, bool little, const unsigned char* p, size_t n, Out* out) {
  switch (type) {
    case 'b': return decode_values<uint8_t, int8_t>(p, n, little, out);
    case 'B': return decode_values<uint8_t, uint8_t>(p, n, little, out);
    case 'h': return decode_values<uint16_t, int16_t>(p, n, little, out);
    case 'H': return decode_values<uint16_t, uint16_t>(p, n, little, out);
    case 'i': return decode_values<uint32_t, int32_t>(p, n, little, out);
    case 'I': return decode_values<uint32_t, uint32_t>(p, n, little, out);
    case 'q': return decode_values<uint64_t, int64_t>(p, n, little, out);
    case 'f': return decode_values<uint32_t, float>(p, n, little, out);
    default: return decode_values<uint64_t, double>(p, n, little, out);  // 'd'
  }
}

// The one type of every value of a format without strings whose values are all integers or all
// reals; 0 for any other format.
int typed_format(const DataFormat& f) {
  int type = 0;
  for (const DataItem& item : f.items) {
    if (item.type == 'z') return 0;
    const int t = item.type == 'f' || item.type == 'd' ? V_TYPE_DOUBLE : V_TYPE_LONG;
    if (type && t != type) return 0;
    type = t;
  }
  return type;
}

unsigned parse_format(OpContext& ctx, int i, DataFormat* f) {
  std::string text;
  unsigned c = in_string(ctx, i, &text);
  if (c != kOk) return c;
  size_t k = 0;
  if (k < text.size() && (text[k] == '<' || text[k] == '>')) f->little = text[k++] == '<';
  while (k < text.size()) {
    if (text[k] == ' ') {
      ++k;
      continue;
    }
    size_t count = 0;
    bool has_count = false;
    while (k < text.size() && text[k] >= '0' && text[k] <= '9') {
      count = count * 10 + static_cast<size_t>(text[k++] - '0');
      has_count = true;
      if (count > 1000000) return fail(ctx, kErrFormat, input_name(ctx, i) + ": a count of more than 1000000 values");
    }
    if (k >= text.size()) return fail(ctx, kErrFormat, input_name(ctx, i) + ": a count without a type letter");
    char t = text[k++];
    if (!std::strchr("bBhHiIqfdz", t)) return fail(ctx, kErrFormat, input_name(ctx, i) + ": unknown type letter '" + t + "'");
    if (!has_count) count = 1;
    f->items.push_back({t, count});
    f->values += count;
    if (f->values > 1000000) return fail(ctx, kErrFormat, input_name(ctx, i) + ": more than 1000000 values");
  }
  return kOk;
}

unsigned op_send_data(OpContext& ctx) {
  DataFormat f;
  unsigned c = parse_format(ctx, 1, &f);
  if (c != kOk) return c;
  const VCTUPLE* data;
  const VCTUPLE* to;
  if ((c = input(ctx, 2, &data)) != kOk || (c = input(ctx, 3, &to)) != kOk) return c;
  if (to->length != 0)
    return fail(ctx, kErrParamValue, input_name(ctx, 3) + ": a connected TCP socket sends to its peer only (empty tuple expected)");
  if (static_cast<size_t>(data->length) != f.values)
    return fail(ctx, kErrLengths, input_name(ctx, 1) + " describes " + std::to_string(f.values) + " values, " +
                                      input_name(ctx, 2) + " has " + std::to_string(data->length));
  // A refused value of Data, by its position.
  auto refuse = [&ctx](unsigned code, Vlong at, const std::string& why) {
    return fail(ctx, code, input_name(ctx, 2) + " value " + std::to_string(at) + why);
  };
  std::vector<unsigned char> bytes;
  Vlong at = 0;
  for (const DataItem& item : f.items) {
    for (size_t n = 0; n < item.count; ++n, ++at) {
      Vcpar cell;
      tuple_cell(data, at, &cell);
      if (item.type == 'z') {
        if (cell.type != V_TYPE_STRING) return refuse(kErrType, at, ": a string is expected");
        const char* s = cell.par.s ? cell.par.s : "";
        const size_t len = std::strlen(s);
        // No longer than receive_data takes, so a peer of this core can read what is sent.
        if (len > kMaxDataString)
          return refuse(kErrParamValue, at, ": a string of " + std::to_string(len) + " bytes, more than the " +
                                                std::to_string(kMaxDataString) + " of 'z'");
        bytes.insert(bytes.end(), s, s + len + 1);
        continue;
      }
      const size_t w = data_width(item.type);
      if (item.type == 'f' || item.type == 'd') {
        double v;
        if (cell.type == V_TYPE_DOUBLE) v = cell.par.d;
        else if (cell.type == V_TYPE_LONG) v = static_cast<double>(cell.par.l);
        else return refuse(kErrType, at, ": a number is expected");
        // A real must be finite, and for 'f' within the range of a 32-bit real: 1e300 would arrive
        // as an infinity (and its conversion is undefined).
        if (!std::isfinite(v) || (item.type == 'f' && std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())))
          return refuse(kErrParamValue, at, std::string(" does not fit its format type '") + item.type + "'");
        uint64_t bits;
        if (item.type == 'f') {
          float fv = static_cast<float>(v);
          uint32_t b32;
          std::memcpy(&b32, &fv, 4);
          bits = b32;
        } else {
          bits = real_bits(v);
        }
        append_uint(&bytes, bits, w, f.little);
        continue;
      }
      Vlong v;
      // A real that is no whole number is a value the letter cannot hold, as one out of its range.
      if (cell.type == V_TYPE_DOUBLE && !cell_long(cell, &v))
        return refuse(kErrParamValue, at, std::string(" is no whole number for its format type '") + item.type + "'");
      if (!cell_long(cell, &v)) return refuse(kErrType, at, ": an integer is expected");
      const bool is_signed = item.type >= 'a';
      const long double lo = is_signed ? -std::ldexp(1.0L, static_cast<int>(8 * w - 1)) : 0.0L;
      const long double hi = is_signed ? std::ldexp(1.0L, static_cast<int>(8 * w - 1)) - 1 : std::ldexp(1.0L, static_cast<int>(8 * w)) - 1;
      if (w < 8 && (static_cast<long double>(v) < lo || static_cast<long double>(v) > hi))
        return refuse(kErrParamValue, at, std::string(" does not fit its format type '") + item.type + "'");
      append_uint(&bytes, static_cast<uint64_t>(v), w, f.little);
    }
  }
  SocketRef s;
  if ((c = socket_arg(ctx, 0, &s)) != kOk) return c;
  std::string why;
  std::lock_guard<std::mutex> io(s->send_mu);
  c = write_all(*s, bytes.data(), bytes.size(), Deadline(s->current_timeout()), &why);
  if (c != kOk && s->is_cleared()) return cleared_error(ctx, vsem::kSocket);
  return c == kOk ? kOk : fail(ctx, c, why);
}

unsigned op_receive_data(OpContext& ctx) {
  DataFormat f;
  unsigned c = parse_format(ctx, 1, &f);
  if (c != kOk) return c;
  SocketRef s;
  if ((c = socket_arg(ctx, 0, &s)) != kOk) return c;
  Deadline d(s->current_timeout());
  std::string why;
  std::vector<Vcpar> cells;
  auto release = [&cells] {
    for (Vcpar& cell : cells) cell_release(cell);
  };
  std::lock_guard<std::mutex> io(s->recv_mu);
  if ((c = check_intact(ctx, *s)) != kOk) return c;
  // The values are decoded in the input buffer and taken only when all of them are there: a
  // timeout part way keeps the bytes for the next receive. A format of integers only or of reals
  // only is decoded straight into a typed output; any other into cells.
  const int typed = typed_format(f);
  if (!typed) cells.reserve(f.values);
  Vpar* typed_out = nullptr;
  size_t at = 0;
  for (size_t i = 0; i < f.items.size();) {
    const DataItem& item = f.items[i];
    if (item.type == 'z') {
      for (size_t n = 0; n < item.count; ++n) {
        Vcpar cell{};
        size_t len = 0;
        for (;;) {
          if ((c = fill(*s, at + len + 1, d, &why)) != kOk) {
            release();
            return at + len > 0 ? broke_off(ctx, *s, c, why) : end_receive(ctx, *s, c, why);
          }
          if (*s->at(at + len) == 0) break;
          if (len >= kMaxDataString) {
            release();
            return broke_off(ctx, *s, kErrSerialData,
                             "a string of the data is longer than " + std::to_string(kMaxDataString) + " bytes");
          }
          ++len;
        }
        cell.type = V_TYPE_STRING;
        cell.par.s = block_strndup(reinterpret_cast<const char*>(s->at(at)), len);
        at += len + 1;
        if (!cell.par.s) {
          release();
          return broke_off(ctx, *s, kErrNoMemory, "cannot hold a received string");
        }
        cells.push_back(cell);
      }
      ++i;
      continue;
    }
    // A run of fixed-width values, up to the next string, is read as one: the socket is asked for
    // all of its bytes at once, so it takes as few reads as the bytes arrive in.
    size_t run_end = i, run_bytes = 0;
    for (; run_end < f.items.size() && f.items[run_end].type != 'z'; ++run_end)
      run_bytes += data_width(f.items[run_end].type) * f.items[run_end].count;
    if ((c = fill(*s, at + run_bytes, d, &why)) != kOk) {
      release();
      // The receive broke off in the middle once one of its values had arrived whole.
      const bool begun = at > 0 || s->unread() >= data_width(item.type);
      return begun ? broke_off(ctx, *s, c, why) : end_receive(ctx, *s, c, why);
    }
    if (typed && (c = out_numeric(ctx, 0, typed, static_cast<Vlong>(f.values), &typed_out)) != kOk) {
      s->take(at + run_bytes);
      end_receive(ctx, *s, kOk, why);
      return c;
    }
    for (; i < run_end; ++i) {
      const DataItem& run = f.items[i];
      if (typed) {
        decode_run(run.type, f.little, s->at(at), run.count, typed_out);
        typed_out += run.count;
      } else {
        const size_t first = cells.size();
        cells.resize(first + run.count);
        decode_run(run.type, f.little, s->at(at), run.count, cells.data() + first);
      }
      at += data_width(run.type) * run.count;
    }
  }
  s->take(at);
  end_receive(ctx, *s, kOk, why);
  if (!typed && (c = out_cells(ctx, 0, cells)) != kOk) return c;
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  char text[INET_ADDRSTRLEN] = {};
  if (::getpeername(s->fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  Vcpar from[2]{};
  from[0].type = V_TYPE_STRING;
  from[0].par.s = block_strdup(text);
  from[1].type = V_TYPE_LONG;
  from[1].par.l = ntohs(peer.sin_port);
  if (!from[0].par.s) return fail(ctx, kErrNoMemory, "cannot hold the peer's address");
  std::vector<Vcpar> from_cells{from[0], from[1]};
  return out_cells(ctx, 1, from_cells);
}

}  // namespace

void register_socket_ops() {
  register_op(vop::kReceiveImage, op_receive_image);
  register_op(vop::kSendImage, op_send_image);
  register_op(vop::kReceiveRegion, op_receive_region);
  register_op(vop::kSendRegion, op_send_region);
  register_op(vop::kReceiveXld, op_receive_xld);
  register_op(vop::kSendXld, op_send_xld);
  register_op(vop::kReceiveTuple, op_receive_tuple);
  register_op(vop::kSendTuple, op_send_tuple);
  register_op(vop::kReceiveData, op_receive_data);
  register_op(vop::kSendData, op_send_data);
  register_op(vop::kGetSocketParam, op_get_socket_param);
  register_op(vop::kSetSocketParam, op_set_socket_param);
  register_op(vop::kGetNextSocketDataType, op_get_next_socket_data_type);
  register_op(vop::kGetSocketDescriptor, op_get_socket_descriptor);
  register_op(vop::kCloseAllSockets, op_close_all_sockets);
  register_op(vop::kCloseSocket, op_close_socket);
  register_op(vop::kSocketAcceptConnect, op_socket_accept_connect);
  register_op(vop::kOpenSocketConnect, op_open_socket_connect);
  register_op(vop::kOpenSocketAccept, op_open_socket_accept);
  register_op(vop::kReceiveSerializedItem, op_receive_serialized_item);
  register_op(vop::kSendSerializedItem, op_send_serialized_item);
}

}  // namespace tools
}  // namespace vcore
