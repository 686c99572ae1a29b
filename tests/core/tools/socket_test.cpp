// socket_test.cpp: TCP sockets on 127.0.0.1 between two threads, through the global operator
// functions: tuples, images, regions, contours and a serialised dictionary sent and received, the
// type of the next message, raw data by format, and a peer that misbehaves (a huge length, a
// truncated message, bytes of another protocol), a receive that times out, a close that wakes a
// waiting receiver and a message of tens of MiB sent to a slow reader. Label "concurrency": CI runs
// it under ThreadSanitizer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <thread>
#include <vector>

#include "support/call_codes.h"
#include "support/child_process.h"
#include "support/descriptors.h"
#include "support/socket_pair.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VSocket.h"
#include "error_codes.h"
#include "support/tools_support.h"
#include "support/little_endian.h"
#include "support/raw_socket.h"

namespace tools_test {
namespace {

using namespace VeskarLib;
using veskar_test::AppendLittleEndian;

using veskar_test::CodeOf;

TEST(Sockets, EveryKindOfItemCrossesBetweenThreads) {
  Pair p;
  VObject image, region, contour;
  GenImageConst(&image, "byte", 7, 5);
  GenCircle(&region, 10.0, 12.0, 4.5);
  const double rows[] = {1.5, 2.5, 9.0}, cols[] = {0.5, 4.0, 4.0};
  GenContourPolygonXld(&contour, VTuple(rows, 3), VTuple(cols, 3));
  VTuple dict;
  CreateDict(&dict);
  SetDictTuple(dict, "answer", 42);
  VTuple item;
  SerializeHandle(dict, &item);
  const VTuple values = Mixed({CL(1), CD(2.5), CS("text")});

  // The future's destructor waits for the sender, also when a check below throws.
  auto sender = std::async(std::launch::async, [&] {
    SendTuple(p.client, values);
    SendImage(image, p.client);
    SendRegion(region, p.client);
    SendXld(contour, p.client);
    SendSerializedItem(p.client, item);
  });
  VTuple type, got;
  GetNextSocketDataType(p.accepted, &type);
  EXPECT_EQ(S(type), "tuple");
  ReceiveTuple(p.accepted, &got);
  EXPECT_TRUE(Same(got, values)) << Show(got);
  VObject image2, region2, contour2;
  ReceiveImage(&image2, p.accepted);
  ReceiveRegion(&region2, p.accepted);
  ReceiveXld(&contour2, p.accepted);
  VTuple eq;
  CompareObj(image, image2, 0.0, &eq);
  EXPECT_EQ(L(eq), 1);
  CompareObj(region, region2, 0.0, &eq);
  EXPECT_EQ(L(eq), 1);
  VTuple r2, c2;
  GetContourXld(contour2, &r2, &c2);
  EXPECT_TRUE(Same(r2, VTuple(rows, 3)));
  VTuple item2, dict2, answer;
  ReceiveSerializedItem(p.accepted, &item2);
  DeserializeHandle(item2, &dict2);
  GetDictTuple(dict2, "answer", &answer);
  EXPECT_EQ(L(answer), 42);
  sender.get();
  ClearHandle(dict);
  ClearHandle(dict2);
  ClearHandle(item);
  ClearHandle(item2);
}

// Images go with their byte pixels straight from the image: several images, channels of other types
// and the parts between them must arrive in order.
TEST(Sockets, SeveralImagesOfSeveralTypesArriveWhole) {
  Pair p;
  VObject a, b, c, ab, all;
  GenImageConst(&a, "byte", 9, 4);
  GenImageConst(&b, "uint2", 3, 5);
  GenImageConst(&c, "byte", 1, 1);
  VObject a2;
  ScaleImage(a, &a2, 1.0, 77.0);
  ConcatObj(a2, b, &ab);
  ConcatObj(ab, c, &all);
  std::thread sender([&] { SendImage(all, p.client); });
  VObject got;
  ReceiveImage(&got, p.accepted);
  sender.join();
  VTuple eq;
  CompareObj(all, got, 0.0, &eq);
  EXPECT_EQ(L(eq), 1);
}

TEST(Sockets, AReceiveOfTheWrongKindLeavesTheMessage) {
  Pair p;
  VObject region;
  GenRectangle1(&region, 0, 0, 2, 3);
  SendRegion(region, p.client);
  VTuple t;
  EXPECT_EQ(CodeOf([&] { ReceiveTuple(p.accepted, &t); }), verr::kErrParamValue);
  VObject back;
  ReceiveRegion(&back, p.accepted);
  VTuple eq;
  CompareObj(region, back, 0.0, &eq);
  EXPECT_EQ(L(eq), 1);
}

TEST(Sockets, RawDataByFormat) {
  Pair p;
  const VTuple data = Mixed({CL(-2), CL(300), CL(70000), CD(0.25), CS("hello"), CL(-1)});
  SendData(p.client, "<b H i d z q", data, VTuple());
  VTuple got, from;
  ReceiveData(p.accepted, "<b H i d z q", &got, &from);
  EXPECT_TRUE(Same(got, data)) << Show(got);
  EXPECT_EQ(ValsOf(from).at(0).s, "127.0.0.1");
  // Big-endian is the default: the bytes of a 16-bit 258 are 1, 2.
  SendData(p.client, "H", 258, VTuple());
  ReceiveData(p.accepted, "2B", &got, &from);
  EXPECT_TRUE(Same(got, Mixed({CL(1), CL(2)}))) << Show(got);
  EXPECT_EQ(CodeOf([&] { SendData(p.client, "b", 300, VTuple()); }), verr::kErrParamValue);
  EXPECT_EQ(CodeOf([&] { SendData(p.client, "2i", 1, VTuple()); }), verr::kErrLengths);
}

using veskar_test::RawConnect;  // a peer of our own making that writes raw bytes

std::vector<unsigned char> Header(unsigned char kind, uint64_t size) {
  std::vector<unsigned char> h = {'V', 'S', 'K', 'T', 1, kind, 0, 0};
  AppendLittleEndian(&h, size);
  return h;
}

// A library socket accepted from a peer of our own making (fd), with the given receive timeout
// (< 0: the default).
struct RawPeer {
  VTuple server, accepted;
  int fd = -1;
  explicit RawPeer(double timeout) {
    server = Listen();
    fd = RawConnect(PortOf(server));
    if (fd >= 0) {
      SocketAcceptConnect(server, "true", &accepted);
      if (timeout >= 0) SetSocketParam(accepted, "timeout", timeout);
    }
  }
  ~RawPeer() {
    if (fd >= 0) ::close(fd);
    if (fd != -1) CloseSocket(accepted);
    CloseSocket(server);
  }
  void Close() {
    ::close(fd);
    fd = -2;  // closed; the socket is still the fixture's to close
  }
};

TEST(Sockets, AMisbehavingPeerGetsAClearErrorNeverAHang) {
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;  // what the peer sends before it closes
    unsigned code;
  };
  std::vector<unsigned char> truncated = Header(1, 100);
  truncated.insert(truncated.end(), 10, 0);
  const Case cases[] = {
      {"a length of 2^40 bytes", Header(1, uint64_t(1) << 40), verr::kErrSerialData},
      {"a message cut off after 10 of 100 bytes", truncated, verr::kErrNetwork},
      {"bytes of another protocol", {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'}, verr::kErrSerialData},
      {"a header cut off", {'V', 'S', 'K'}, verr::kErrNetwork},
      {"an unknown message kind", Header(99, 0), verr::kErrSerialData},
      {"a tuple payload that is garbage", [] {
         auto h = Header(1, 4);
         h.insert(h.end(), {1, 2, 3, 4});
         return h;
       }(), verr::kErrSerialData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawPeer peer(2.0);
    ASSERT_GE(peer.fd, 0);
    ASSERT_EQ(::send(peer.fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    peer.Close();
    VTuple t;
    EXPECT_EQ(CodeOf([&] { ReceiveTuple(peer.accepted, &t); }), c.code) << veskar_test::LastErrorDetail();
  }
}

// An accept that the system refuses (here: no descriptor left for the connection) is a network
// failure at once, never taken for a connection not there yet and waited on until the time limit.
// In a child, whose descriptor limit the test lowers.
TEST(Sockets, AnAcceptTheSystemRefusesFailsAtOnce) {
  VESKAR_SKIP_WHERE_DESCRIPTORS_CANNOT_RUN_OUT();
  const int result = veskar_test::InChildWithin(20, [] {
    VTuple server;
    OpenSocketAccept(0, VTuple("timeout"), VTuple(5.0), &server);
    VTuple client;
    OpenSocketConnect("127.0.0.1", PortOf(server), VTuple("timeout"), VTuple(5.0), &client);
    const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // no descriptor below it is free
    if (lowest_free < 0) return 90;
    ::close(lowest_free);
    const rlimit none_left{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    if (::setrlimit(RLIMIT_NOFILE, &none_left) != 0) return 91;
    const auto start = std::chrono::steady_clock::now();
    VTuple accepted;
    const unsigned code = CodeOf([&] { SocketAcceptConnect(server, "true", &accepted); });
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (code != verr::kErrNetwork) return code == verr::kErrTimeout ? 2 : 3;
    return waited < 2.0 ? 0 : 4;
  });
  EXPECT_EQ(result, 0) << "2: waited for the time limit, 3: another code, 4: answered only after a wait";
}

TEST(Sockets, TimeoutsAndClosesEndEveryWait) {
  Pair p;
  SetSocketParam(p.accepted, "timeout", 0.2);
  VTuple t, timeout;
  GetSocketParam(p.accepted, "timeout", &timeout);
  EXPECT_EQ(ValsOf(timeout).at(0).d, 0.2);
  EXPECT_EQ(CodeOf([&] { ReceiveTuple(p.accepted, &t); }), verr::kErrTimeout);
  VTuple none;
  EXPECT_EQ(CodeOf([&] { SocketAcceptConnect(p.server, "false", &none); }), verr::kErrTimeout);

  // A receive without a time limit is woken by a close from another thread.
  SetSocketParam(p.client, "timeout", "infinite");
  auto waiting = std::async(std::launch::async, [&] { return CodeOf([&] { VTuple x; ReceiveTuple(p.client, &x); }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  CloseSocket(p.client);
  EXPECT_NE(waiting.get(), 2u);
  EXPECT_EQ(CodeOf([&] { SendTuple(p.client, 1); }), verr::kErrHandle);  // a closed socket is refused
  p.client = Listen();  // something the fixture can close
}

TEST(Sockets, OpeningChecksItsInputs) {
  VTuple s;
  EXPECT_EQ(CodeOf([&] { OpenSocketAccept(70000, VTuple(), VTuple(), &s); }), verr::kErrParamValue);
  EXPECT_EQ(CodeOf([&] { OpenSocketAccept(0, VTuple("protocol"), VTuple("UDP"), &s); }), verr::kErrNotAvailable);
  EXPECT_EQ(CodeOf([&] { OpenSocketAccept(0, VTuple("colour"), VTuple("red"), &s); }), verr::kErrParamValue);
  const veskar_test::RefusedPort refused;
  ASSERT_NE(refused.port(), 0);
  EXPECT_EQ(CodeOf([&] { OpenSocketConnect("127.0.0.1", refused.port(), VTuple("timeout"), VTuple(2.0), &s); }),
            verr::kErrNetwork);
}

// ---- a peer that stalls in the middle of a message ----

// The bytes the library sends for one tuple message, captured by a plain listening socket.
std::vector<unsigned char> TupleMessageBytes(const VTuple& t) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  EXPECT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  EXPECT_EQ(0, ::listen(listener, 1));
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  VTuple client;
  OpenSocketConnect("127.0.0.1", ntohs(addr.sin_port), VTuple("timeout"), VTuple(5.0), &client);
  int fd = ::accept(listener, nullptr, nullptr);
  SendTuple(client, t);
  std::vector<unsigned char> bytes(16);
  EXPECT_EQ(16, ::recv(fd, bytes.data(), 16, MSG_WAITALL));
  uint64_t size = 0;
  for (int k = 0; k < 8; ++k) size |= uint64_t(bytes[8 + k]) << (8 * k);
  bytes.resize(16 + size);
  EXPECT_EQ(static_cast<ssize_t>(size), ::recv(fd, bytes.data() + 16, size, MSG_WAITALL));
  CloseSocket(client);
  ::close(fd);
  ::close(listener);
  return bytes;
}

// Raw values of the format "i z" (big-endian) and what they read as.
const std::vector<unsigned char> kRawIntAndText = {0x12, 0x34, 0x56, 0x78, 'o', 'k', 0};
VTuple RawIntAndTextValues() { return Mixed({CL(0x12345678), CS("ok")}); }

// Receives the next tuple message, or (raw) the values of kRawIntAndText.
void ReceiveTupleOrRaw(const VTuple& socket, bool raw, VTuple* got) {
  VTuple from;
  if (raw)
    ReceiveData(socket, "i z", got, &from);
  else
    ReceiveTuple(socket, got);
}

// A receive that times out part way keeps what arrived, and the next receive completes the message:
// the rest of the stream is not read as the start of another message, and nothing is lost.
TEST(Sockets, AReceiveThatTimesOutPartWayIsCompletedByTheNext) {
  const VTuple sent = Mixed({CL(7), CD(2.5), CS("a text long enough to be cut in two"), CL(-1)});
  const std::vector<unsigned char> message = TupleMessageBytes(sent);
  const std::vector<unsigned char>& raw = kRawIntAndText;
  struct Case {
    const char* what;
    const std::vector<unsigned char>* bytes;
    size_t stall_after;
    bool raw;
  } cases[] = {
      {"stalled in the header", &message, 8, false},
      {"stalled in the payload", &message, 16 + (message.size() - 16) / 2, false},
      {"stalled before the last byte", &message, message.size() - 1, false},
      {"raw data stalled in a value", &raw, 2, true},
      {"raw data stalled in a string", &raw, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawPeer peer(0.2);
    ASSERT_GE(peer.fd, 0);
    const int fd = peer.fd;
    const VTuple& accepted = peer.accepted;
    const std::vector<unsigned char>& b = *c.bytes;
    ASSERT_EQ(static_cast<ssize_t>(c.stall_after), ::send(fd, b.data(), c.stall_after, MSG_NOSIGNAL));
    VTuple got, type;
    auto receive = [&] { ReceiveTupleOrRaw(accepted, c.raw, &got); };
    EXPECT_EQ(CodeOf(receive), verr::kErrTimeout) << veskar_test::LastErrorDetail();
    if (!c.raw) {
      EXPECT_EQ(CodeOf(receive), verr::kErrTimeout) << "a second timeout keeps it too: " << veskar_test::LastErrorDetail();
    }
    const size_t rest = b.size() - c.stall_after;
    ASSERT_EQ(static_cast<ssize_t>(rest), ::send(fd, b.data() + c.stall_after, rest, MSG_NOSIGNAL));
    if (!c.raw) {
      GetNextSocketDataType(accepted, &type);
      EXPECT_EQ(S(type), "tuple");
    }
    EXPECT_EQ(CodeOf(receive), 2u) << veskar_test::LastErrorDetail();
    EXPECT_TRUE(Same(got, c.raw ? RawIntAndTextValues() : sent)) << Show(got);
  }
}

// A peer that announces 1 GiB, sends 40 MiB and closes: the failed receive frees its buffer (the
// 64 MiB it had grown to stayed with the socket until it was closed); later receives say why the
// stream cannot be read on.
TEST(Sockets, AFailedReceiveFreesItsBuffer) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators do not report through mallinfo2";
#else
  // The heap's mapped bytes: glibc maps every large block on its own.
  auto MappedBytes = [] { return mallinfo2().hblkhd; };
  RawPeer raw(10.0);
  ASSERT_GE(raw.fd, 0);
  const int fd = raw.fd;
  const VTuple& accepted = raw.accepted;
  std::thread peer([fd] {
    const std::vector<unsigned char> head = Header(1, uint64_t(1) << 30);
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    const std::vector<unsigned char> part(size_t(40) << 20, 0);
    ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
  });
  const size_t before = MappedBytes();
  VTuple t;
  EXPECT_EQ(CodeOf([&] { ReceiveTuple(accepted, &t); }), verr::kErrNetwork) << veskar_test::LastErrorDetail();
  peer.join();
  EXPECT_LT(MappedBytes(), before + (size_t(8) << 20)) << "the received 40 MiB are let go";
  EXPECT_EQ(CodeOf([&] { ReceiveTuple(accepted, &t); }), verr::kErrNetwork);
  EXPECT_NE(veskar_test::LastErrorDetail().find("broke off in the middle of a message"), std::string::npos) << veskar_test::LastErrorDetail();
#endif
}

// A receive (and an accept) waiting without a time limit, ended by close_all_sockets from another
// thread, answers as on a cleared tool (the receive answered "the peer closed the connection"). The
// peer is a plain socket, which close_all_sockets does not close, so only the clear ends the wait.
TEST(Sockets, CloseAllSocketsEndsAWaitingReceiveAsAnInvalidHandle) {
  RawPeer peer(-1);
  ASSERT_GE(peer.fd, 0);
  SetSocketParam(peer.accepted, "timeout", "infinite");
  SetSocketParam(peer.server, "timeout", "infinite");
  auto receive = std::async(std::launch::async, [&] { return CodeOf([&] { VTuple x; ReceiveTuple(peer.accepted, &x); }); });
  auto accept = std::async(std::launch::async, [&] { return CodeOf([&] { VTuple x; SocketAcceptConnect(peer.server, "true", &x); }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  CloseAllSockets();
  EXPECT_EQ(receive.get(), verr::kErrHandle) << veskar_test::LastErrorDetail();
  EXPECT_EQ(accept.get(), verr::kErrHandle) << veskar_test::LastErrorDetail();
}

// A receive, an accept and a send (of more than the connection's buffers hold, to a peer that reads
// nothing) waiting without a time limit on other threads of this process are woken by
// close_socket of their socket and answer as on a cleared tool, each of several that wait on one
// socket (the first woken takes nothing from the others). The peer, a plain socket, sees the
// connection end at the close, as it does when the last descriptor of a socket closes.
TEST(Sockets, CloseSocketEndsAWaitOfThisProcessAndTheConnectionForThePeer) {
  enum class Wait { kReceive, kAccept, kSend };
  const struct {
    const char* what;
    Wait wait;
  } cases[] = {{"a receive", Wait::kReceive}, {"an accept", Wait::kAccept}, {"a send", Wait::kSend}};
  const VTuple big(std::string(size_t(32) << 20, 'b').c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawPeer peer(-1);
    ASSERT_GE(peer.fd, 0);
    VTuple& waited = c.wait == Wait::kAccept ? peer.server : peer.accepted;
    SetSocketParam(waited, "timeout", "infinite");
    constexpr int kWaiters = 3;  // one waits in the system, the others for the socket's lock
    std::vector<std::future<unsigned>> waits;
    for (int k = 0; k < kWaiters; ++k)
      waits.push_back(std::async(std::launch::async, [&] {
        return CodeOf([&] {
          VTuple x;
          if (c.wait == Wait::kAccept)
            SocketAcceptConnect(waited, "true", &x);
          else if (c.wait == Wait::kSend)
            SendTuple(waited, big);
          else
            ReceiveTuple(waited, &x);
        });
      }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    CloseSocket(waited);
    for (auto& wait : waits) {
      ASSERT_EQ(wait.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the close woke nothing";
      EXPECT_EQ(wait.get(), verr::kErrHandle) << veskar_test::LastErrorDetail();
    }
    if (c.wait == Wait::kReceive) {
      EXPECT_TRUE(veskar_test::RawEnded(peer.fd)) << "the peer did not see the connection end";
    }
    waited = Listen();  // something the fixture can close
  }
}

// Without standard input (as a daemon runs) the next socket gets descriptor 0: its close closes
// that one too, and every other descriptor the socket had. (Whether its port still takes a
// connection says nothing: another test that ctest runs at once may listen there by then.)
TEST(Sockets, ACloseWithoutStandardInputClosesDescriptorZero) {
  const int input = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  ::close(0);
  const long before = veskar_test::OpenDescriptors();
  VTuple server = Listen(), fd;
  GetSocketDescriptor(server, &fd);
  CloseSocket(server);
  const bool zero_closed = ::fcntl(0, F_GETFD) == -1 && errno == EBADF;
  const long after = veskar_test::OpenDescriptors();
  if (input >= 0) {
    ::dup2(input, 0);
    ::close(input);
  }
  EXPECT_EQ(L(fd), 0);
  EXPECT_TRUE(zero_closed) << "descriptor 0 is still open after the close";
  EXPECT_EQ(after, before) << "the closed listener kept descriptors";
}

// Every value must fit its letter, and is refused (a parameter value error) before anything is
// sent: reals finite and for 'f' within a 32-bit real, integers whole (a real of 'i' with a
// fraction is a wrong value, not a wrong type) and within the range of their width (a value cut to
// 32 or 16 bits would arrive as another), strings no longer than the 65536 bytes receive_data
// takes. What is sent arrives as it was.
TEST(Sockets, SendDataRefusesValuesItsFormatCannotHold) {
  Pair p;
  const std::string longest(65536, 'x'), longer(65537, 'x');
  struct Case {
    const char* what;
    const char* format;
    VTuple value;
    unsigned code;
  } cases[] = {
      {"1e300 as 'f'", "f", VTuple(1e300), verr::kErrParamValue},
      {"-1e39 as 'f'", "f", VTuple(-1e39), verr::kErrParamValue},
      {"NaN as 'f'", "f", VTuple(std::nan("")), verr::kErrParamValue},
      {"NaN as 'd'", "d", VTuple(std::nan("")), verr::kErrParamValue},
      {"infinity as 'd'", "d", VTuple(HUGE_VAL), verr::kErrParamValue},
      {"the largest 32-bit real as 'f'", "f", VTuple(static_cast<double>(std::numeric_limits<float>::max())), 2},
      {"1e300 as 'd'", "d", VTuple(1e300), 2},
      {"2.5 as 'i'", "i", VTuple(2.5), verr::kErrParamValue},
      {"-0.5 as 'B'", "B", VTuple(-0.5), verr::kErrParamValue},
      {"NaN as 'q'", "q", VTuple(std::nan("")), verr::kErrParamValue},
      {"3.0 as 'i'", "i", VTuple(3.0), 2},
      {"2^31 as 'i'", "i", VTuple(Vlong(1) << 31), verr::kErrParamValue},
      {"-2^31 - 1 as 'i'", "i", VTuple(-(Vlong(1) << 31) - 1), verr::kErrParamValue},
      {"2^32 as 'I'", "I", VTuple(Vlong(1) << 32), verr::kErrParamValue},
      {"-1 as 'I'", "I", VTuple(Vlong(-1)), verr::kErrParamValue},
      {"65536 as 'H'", "H", VTuple(Vlong(65536)), verr::kErrParamValue},
      {"-32769 as 'h'", "h", VTuple(Vlong(-32769)), verr::kErrParamValue},
      {"2^31 - 1 as 'i'", "i", VTuple((Vlong(1) << 31) - 1), 2},
      {"-2^31 as 'i'", "i", VTuple(-(Vlong(1) << 31)), 2},
      {"2^32 - 1 as 'I'", "I", VTuple((Vlong(1) << 32) - 1), 2},
      {"-32768 as 'h'", "h", VTuple(Vlong(-32768)), 2},
      {"2^63 - 1 as 'q'", "q", VTuple(std::numeric_limits<Vlong>::max()), 2},
      {"a string of 65537 bytes", "z", VTuple(longer.c_str()), verr::kErrParamValue},
      {"a string of 65536 bytes", "z", VTuple(longest.c_str()), 2},
      {"a text as 'i'", "i", VTuple("7"), verr::kErrType},
      {"a number as 'z'", "z", VTuple(Vlong(7)), verr::kErrType},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf([&] { SendData(p.client, c.format, c.value, VTuple()); }), c.code) << c.what << ": " << veskar_test::LastErrorDetail();
    if (c.code != 2) continue;
    VTuple got, from;
    ReceiveData(p.accepted, c.format, &got, &from);
    const Val want = ValsOf(c.value).at(0);
    EXPECT_TRUE(want.type == V_TYPE_DOUBLE && c.format[0] == 'i' ? ValsOf(got).at(0).l == Vlong(want.d)
                                                                  : ValsOf(got).at(0) == want)
        << c.what << ": " << Show(got);
  }
  // Nothing of a refused value was sent: the next value sent is the next to arrive.
  SendData(p.client, "i", 7, VTuple());
  VTuple got, from;
  ReceiveData(p.accepted, "i", &got, &from);
  EXPECT_EQ(L(got), 7);
}

// A message of tens of MiB fills the kernel's buffers many times over while the reader is slow to
// come: every send is partial, and the receiver gets the whole message, byte for byte, and the
// next one after it (a send that took a partial send as complete would leave the stream short).
TEST(Sockets, AMessageOfTensOfMiBArrivesWholeAtASlowReader) {
  Pair p;
  std::string text(size_t(32) << 20, '\0');
  for (size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>('a' + (k * 7919 % 26));
  const VTuple big(text.c_str());
  std::vector<unsigned char> raw(size_t(24) << 20);
  for (size_t k = 0; k < raw.size(); ++k) raw[k] = static_cast<unsigned char>(k * 131 % 251);
  VObject image;
  GenImage1(&image, "byte", 4096, 6144, static_cast<Vlong>(reinterpret_cast<uintptr_t>(raw.data())));
  auto sender = std::async(std::launch::async, [&] {
    return CodeOf([&] {
      SendTuple(p.client, big);
      SendImage(image, p.client);
      SendTuple(p.client, "after");
    });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the sender meets full buffers
  VTuple got;
  ReceiveTuple(p.accepted, &got);
  ASSERT_EQ(ValsOf(got).size(), 1u);
  EXPECT_TRUE(ValsOf(got)[0].s == text) << "the text arrived with " << ValsOf(got)[0].s.size() << " bytes";
  VObject back;
  ReceiveImage(&back, p.accepted);
  VTuple pointer, type, width, height;
  GetImagePointer1(back, &pointer, &type, &width, &height);
  ASSERT_EQ(L(width) * L(height), static_cast<Vlong>(raw.size()));
  const auto* pixels = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(L(pointer)));
  EXPECT_EQ(std::memcmp(pixels, raw.data(), raw.size()), 0);
  ReceiveTuple(p.accepted, &got);
  EXPECT_EQ(S(got), "after");
  EXPECT_EQ(sender.get(), 2u) << veskar_test::LastErrorDetail();
}

// The scalar member passes a socket parameter's value as text: a number written as text counts as
// the number, as set_system takes it; other texts are refused (9060) and keep the timeout.
TEST(Sockets, ATimeoutWrittenAsTextIsANumber) {
  struct Case {
    const char* text;
    double seconds;  // the timeout afterwards
    unsigned code;
  } cases[] = {
      {"5", 5.0, 2},       {"0.25", 0.25, 2},   {"+2", 2.0, 2},      {"1e3", 1000.0, 2},  {"0", 0.0, 2},
      {"-1", 1.0, verr::kErrParamValue},  {"2e7", 1.0, verr::kErrParamValue}, {"five", 1.0, verr::kErrParamValue}, {"", 1.0, verr::kErrParamValue},  {"5 s", 1.0, verr::kErrParamValue},
      {" 5", 1.0, verr::kErrParamValue},  {"nan", 1.0, verr::kErrParamValue}, {"inf", 1.0, verr::kErrParamValue},
  };
  VSocket listening(Vlong(0), "protocol", "TCP4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    listening.SetSocketParam("timeout", "1");
    EXPECT_EQ(CodeOf([&] { listening.SetSocketParam("timeout", c.text); }), c.code) << veskar_test::LastErrorDetail();
    EXPECT_EQ(ValsOf(listening.GetSocketParam("timeout")).at(0).d, c.seconds);
  }
  listening.SetSocketParam("timeout", "infinite");
  EXPECT_EQ(S(listening.GetSocketParam("timeout")), "infinite");
  // The opening operators take the same values.
  VTuple server, timeout;
  OpenSocketAccept(0, VTuple("timeout"), VTuple("0.5"), &server);
  GetSocketParam(server, "timeout", &timeout);
  EXPECT_EQ(ValsOf(timeout).at(0).d, 0.5);
  CloseSocket(server);
}

// A socket's timeout set on two threads while a third reads it: every read answers the first value
// or one of the values set, and (under ThreadSanitizer) the timeout is never set or read without
// the socket's lock.
TEST(Sockets, ATimeoutSetOnSeveralThreadsIsReadWhole) {
  Pair p;
  std::atomic<bool> stop{false};
  std::string fault;
  auto set = [&](const VTuple& value) {
    for (int k = 0; k < 2000; ++k) set_socket_param(p.accepted, VTuple("timeout"), value);
  };
  std::thread reader([&] {
    while (!stop.load()) {
      VTuple value;
      get_socket_param(p.accepted, VTuple("timeout"), &value);
      const std::vector<Val> v = ValsOf(value);
      const bool known = v.size() == 1 && ((v[0].type == V_TYPE_DOUBLE && (v[0].d == 0.25 || v[0].d == 30.0)) ||
                                           (v[0].type == V_TYPE_STRING && v[0].s == "infinite"));
      if (!known) fault = "a timeout that was never set: " + Show(value);
    }
  });
  std::thread setters[] = {std::thread(set, VTuple(0.25)), std::thread(set, VTuple("infinite"))};
  for (std::thread& t : setters) t.join();
  stop = true;
  reader.join();
  EXPECT_EQ(fault, "");
}

// A network failure is no file system failure: a refused connection, a host that does not resolve
// and a peer that closes in the middle of a message answer 9068 with a reason of their own, and
// get_error_text names the network.
TEST(Sockets, NetworkFailuresHaveACodeOfTheirOwn) {
  const veskar_test::RefusedPort refused;
  ASSERT_NE(refused.port(), 0);
  const Vlong port = refused.port();
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* reason;
  };
  VTuple s, t, from;
  const Case cases[] = {
      {"a refused connection", [&] { OpenSocketConnect("127.0.0.1", port, VTuple("timeout"), VTuple(2.0), &s); },
       "cannot connect"},
      {"a host that does not resolve", [&] { OpenSocketConnect("no-such-host.invalid", 80, VTuple(), VTuple(), &s); },
       "cannot resolve"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf(c.call), verr::kErrNetwork) << c.what << ": " << veskar_test::LastErrorDetail();
    EXPECT_NE(veskar_test::LastErrorDetail().find(c.reason), std::string::npos) << veskar_test::LastErrorDetail();
  }
  // A peer that closes in the middle of a message, and of raw values: the receive, and every later
  // one on the broken stream.
  std::vector<unsigned char> truncated = Header(1, 100);
  truncated.insert(truncated.end(), 10, 0);
  const std::vector<unsigned char> half_value = {0x12, 0x34};
  const std::pair<const std::vector<unsigned char>*, bool> peers[] = {{&truncated, false}, {&half_value, true}};
  for (const auto& peer_case : peers) {
    RawPeer peer(2.0);
    ASSERT_GE(peer.fd, 0);
    const std::vector<unsigned char>& bytes = *peer_case.first;
    ASSERT_EQ(::send(peer.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    peer.Close();
    auto receive = [&] {
      if (peer_case.second)
        ReceiveData(peer.accepted, "i", &t, &from);
      else
        ReceiveTuple(peer.accepted, &t);
    };
    EXPECT_EQ(CodeOf(receive), verr::kErrNetwork) << veskar_test::LastErrorDetail();
    EXPECT_NE(veskar_test::LastErrorDetail().find("the peer closed the connection"), std::string::npos) << veskar_test::LastErrorDetail();
    EXPECT_EQ(CodeOf(receive), verr::kErrNetwork) << veskar_test::LastErrorDetail();
    if (!peer_case.second) {
      EXPECT_NE(veskar_test::LastErrorDetail().find("broke off in the middle of a message"), std::string::npos) << veskar_test::LastErrorDetail();
    }
  }
  VTuple text;
  GetErrorText(Vlong{verr::kErrNetwork}, &text);
  EXPECT_EQ(S(text), "Network operation failed");
}

// Waits (up to 5 s) until the socket's descriptor has something to read, without reading it: the
// test knows the data or the connection is there before the library looks.
bool ReadyToRead(const VTuple& socket) {
  VTuple fd;
  GetSocketDescriptor(socket, &fd);
  pollfd p{static_cast<int>(L(fd)), POLLIN, 0};
  return ::poll(&p, 1, 5000) == 1;
}

// A zero timeout means no waiting, not no looking: a receive or an accept with timeout 0 takes the
// data or the connection that is ready when it is called, also when an earlier call with timeout
// 0 found nothing and what it waits for arrived after that first try (part of a message kept
// from the first try, the rest arriving later, included).
TEST(Sockets, AZeroTimeoutTakesWhatIsReadyWhenItIsCalled) {
  const VTuple sent = Mixed({CL(7), CS("a text long enough to be cut in two")});
  const std::vector<unsigned char> message = TupleMessageBytes(sent);
  const std::vector<unsigned char>& raw = kRawIntAndText;
  struct Case {
    const char* what;
    const std::vector<unsigned char>* bytes;
    size_t first;  // bytes sent before the first try
    bool raw;
  } cases[] = {
      {"a tuple sent after the first try", &message, 0, false},
      {"a tuple whose header came before the first try", &message, 16, false},
      {"a tuple whose last byte came after the first try", &message, message.size() - 1, false},
      {"raw data sent after the first try", &raw, 0, true},
      {"raw data whose string came after the first try", &raw, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawPeer peer(0.0);
    ASSERT_GE(peer.fd, 0);
    const std::vector<unsigned char>& b = *c.bytes;
    if (c.first > 0) {
      ASSERT_EQ(static_cast<ssize_t>(c.first), ::send(peer.fd, b.data(), c.first, MSG_NOSIGNAL));
      ASSERT_TRUE(ReadyToRead(peer.accepted));
    }
    VTuple got;
    auto receive = [&] { ReceiveTupleOrRaw(peer.accepted, c.raw, &got); };
    EXPECT_EQ(CodeOf(receive), verr::kErrTimeout) << "the first try: " << veskar_test::LastErrorDetail();
    const size_t rest = b.size() - c.first;
    ASSERT_EQ(static_cast<ssize_t>(rest), ::send(peer.fd, b.data() + c.first, rest, MSG_NOSIGNAL));
    ASSERT_TRUE(ReadyToRead(peer.accepted));
    EXPECT_EQ(CodeOf(receive), 2u) << veskar_test::LastErrorDetail();
    EXPECT_TRUE(Same(got, c.raw ? RawIntAndTextValues() : sent)) << Show(got);
  }

  // Accepts: "false" (no waiting whatever the timeout), and "true" on a socket whose timeout is 0.
  for (const char* wait : {"false", "true"}) {
    SCOPED_TRACE(std::string("an accept with Wait \"") + wait + "\" and a connection that came after the first try");
    VTuple server;
    OpenSocketAccept(0, VTuple("timeout"), VTuple(0.0), &server);
    VTuple accepted;
    EXPECT_EQ(CodeOf([&] { SocketAcceptConnect(server, wait, &accepted); }), verr::kErrTimeout);
    const int fd = RawConnect(PortOf(server));
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(ReadyToRead(server));
    EXPECT_EQ(CodeOf([&] { SocketAcceptConnect(server, wait, &accepted); }), 2u) << veskar_test::LastErrorDetail();
    ::close(fd);
    if (accepted.Length() > 0) CloseSocket(accepted);
    CloseSocket(server);
  }
}

// Every fixed-width letter reads its bytes in the byte order the format names, integers of the
// signed letters sign-extended, alone (a typed answer) and among other letters and strings (cells).
TEST(Sockets, RawDataReadsEveryLetterInEitherByteOrder) {
  struct Case {
    const char* format;
    std::vector<unsigned char> bytes;
    VTuple want;
  };
  const Case cases[] = {
      {">b", {0xff}, Mixed({CL(-1)})},
      {"<B", {0xff}, Mixed({CL(255)})},
      {">h", {0x80, 0x01}, Mixed({CL(-32767)})},
      {"<h", {0x01, 0x80}, Mixed({CL(-32767)})},
      {">H", {0x80, 0x01}, Mixed({CL(32769)})},
      {"<H", {0x01, 0x80}, Mixed({CL(32769)})},
      {">i", {0x80, 0, 0, 1}, Mixed({CL(-2147483647)})},
      {"<i", {1, 0, 0, 0x80}, Mixed({CL(-2147483647)})},
      {">I", {0x80, 0, 0, 1}, Mixed({CL(2147483649LL)})},
      {"<I", {1, 0, 0, 0x80}, Mixed({CL(2147483649LL)})},
      {">q", {0x80, 0, 0, 0, 0, 0, 0, 1}, Mixed({CL(std::numeric_limits<Vlong>::min() + 1)})},
      {"<q", {1, 0, 0, 0, 0, 0, 0, 0x80}, Mixed({CL(std::numeric_limits<Vlong>::min() + 1)})},
      {">f", {0x3f, 0xc0, 0, 0}, Mixed({CD(1.5)})},
      {"<f", {0, 0, 0xc0, 0x3f}, Mixed({CD(1.5)})},
      {">d", {0x3f, 0xf8, 0, 0, 0, 0, 0, 0}, Mixed({CD(1.5)})},
      {"<d", {0, 0, 0, 0, 0, 0, 0xf8, 0x3f}, Mixed({CD(1.5)})},
      {">2h B", {0xff, 0xfe, 0x00, 0x01, 0x80}, Mixed({CL(-2), CL(1), CL(128)})},
      {"<2d", {0, 0, 0, 0, 0, 0, 0xf8, 0x3f, 0, 0, 0, 0, 0, 0, 0xf8, 0xbf}, Mixed({CD(1.5), CD(-1.5)})},
      {">b f z H", {0xff, 0x3f, 0xc0, 0, 0, 'a', 0, 0x80, 0x01}, Mixed({CL(-1), CD(1.5), CS("a"), CL(32769)})},
      {"<h d", {0x01, 0x80, 0, 0, 0, 0, 0, 0, 0xf8, 0x3f}, Mixed({CL(-32767), CD(1.5)})},
  };
  RawPeer peer(2.0);
  ASSERT_GE(peer.fd, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ASSERT_EQ(::send(peer.fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    VTuple got, from;
    EXPECT_EQ(CodeOf([&] { ReceiveData(peer.accepted, c.format, &got, &from); }), 2u) << veskar_test::LastErrorDetail();
    EXPECT_TRUE(Same(got, c.want)) << Show(got);
  }
}

// Raw values are read a run at a time; a peer that closes in the middle of them breaks the stream
// once one value of the receive has arrived whole, and not before, as when they were read one by one.
TEST(Sockets, RawDataCutOffByThePeerBreaksTheStreamOnceAValueArrived) {
  struct Case {
    const char* what;
    const char* format;
    std::vector<unsigned char> bytes;  // what the peer sends before it closes
    bool broken;                       // whether a later receive finds the stream broken off
  } cases[] = {
      {"nothing", "2i", {}, false},
      {"part of the first value", "2i", {1, 2, 3}, false},
      {"exactly the first value", "2i", {1, 2, 3, 4}, true},
      {"the first value and part of the second", "2i", {1, 2, 3, 4, 5}, true},
      {"part of the first of two runs", "h i", {1}, false},
      {"the first run and part of the second", "h b i", {1, 2, 3, 4}, true},
      {"a string and part of the run after it", "z 2i", {'a', 0, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawPeer peer(2.0);
    ASSERT_GE(peer.fd, 0);
    if (!c.bytes.empty()) {
      ASSERT_EQ(::send(peer.fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    }
    peer.Close();
    VTuple got, from;
    EXPECT_EQ(CodeOf([&] { ReceiveData(peer.accepted, c.format, &got, &from); }), verr::kErrNetwork) << veskar_test::LastErrorDetail();
    EXPECT_NE(veskar_test::LastErrorDetail().find("the peer closed the connection"), std::string::npos) << veskar_test::LastErrorDetail();
    EXPECT_EQ(CodeOf([&] { ReceiveData(peer.accepted, c.format, &got, &from); }), verr::kErrNetwork) << veskar_test::LastErrorDetail();
    EXPECT_EQ(veskar_test::LastErrorDetail().find("broke off in the middle of a message") != std::string::npos, c.broken)
        << veskar_test::LastErrorDetail();
  }
}

// The socket descriptors the process holds.
std::vector<int> SocketDescriptors() {
  std::vector<int> fds;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path(), ec).string().compare(0, 7, "socket:") == 0)
      fds.push_back(std::stoi(e.path().filename().string()));
  }
  return fds;
}

// Every socket the core opens, accepted ones among them, is closed on exec: a program the caller
// starts never holds a connection of the caller's open.
TEST(Sockets, EverySocketIsClosedOnExec) {
  Pair p;
  const std::vector<int> sockets = SocketDescriptors();
  for (const int fd : sockets)
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd << " stays open on exec";
  EXPECT_GE(sockets.size(), 3u) << "the server, the client and the accepted socket";
}

// A closed socket gives its descriptor back once its handles are gone: the server, the client and
// the accepted socket.
TEST(Sockets, AClosedSocketGivesItsDescriptorBack) {
  const size_t before = SocketDescriptors().size();
  {
    Pair p;
    EXPECT_EQ(SocketDescriptors().size(), before + 3);
  }
  EXPECT_EQ(SocketDescriptors().size(), before) << "a closed socket's descriptor stayed open";
}

}  // namespace
}  // namespace tools_test
