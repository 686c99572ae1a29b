// socket_test.cpp: TCP sockets on 127.0.0.1 between two threads, through the global operator
// functions: tuples, images, regions, contours and a serialised dictionary sent and received, the
// type of the next message, raw data by format, and a peer that misbehaves (a huge length, a
// truncated message, bytes of another protocol), a receive that times out and a close that wakes a
// waiting receiver. Label "concurrency": CI runs it under ThreadSanitizer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "VeskarLib/VException.h"
#include "tools_support.h"

namespace tools_test {
namespace {

using namespace VeskarLib;

constexpr unsigned kTimeout = 9062, kSerialData = 9066, kFileIO = 9063, kParamValue = 9060;

VTuple Listen() {
  VTuple server;
  OpenSocketAccept(0, VTuple("protocol"), VTuple("TCP4"), &server);
  return server;
}

Vlong PortOf(const VTuple& server) {
  VTuple port;
  GetSocketParam(server, "port", &port);
  return L(port);
}

// A connected pair: the client connects from another thread while the server accepts.
struct Pair {
  VTuple server, client, accepted;
  Pair() {
    server = Listen();
    const Vlong port = PortOf(server);
    auto connect = std::async(std::launch::async, [port] {
      VTuple c;
      OpenSocketConnect("127.0.0.1", port, VTuple("timeout"), VTuple(5.0), &c);
      return c;
    });
    SocketAcceptConnect(server, "true", &accepted);
    client = connect.get();
  }
  ~Pair() {
    CloseSocket(client);
    CloseSocket(accepted);
    CloseSocket(server);
  }
};

unsigned CodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const VOperatorException& e) {
    return e.ErrorCode();
  }
  return 2;
}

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
  EXPECT_EQ(CodeOf([&] { ReceiveTuple(p.accepted, &t); }), kParamValue);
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
  EXPECT_EQ(Values(from).at(0).s, "127.0.0.1");
  // Big-endian is the default: the bytes of a 16-bit 258 are 1, 2.
  SendData(p.client, "H", 258, VTuple());
  ReceiveData(p.accepted, "2B", &got, &from);
  EXPECT_TRUE(Same(got, Mixed({CL(1), CL(2)}))) << Show(got);
  EXPECT_EQ(CodeOf([&] { SendData(p.client, "b", 300, VTuple()); }), kParamValue);
  EXPECT_EQ(CodeOf([&] { SendData(p.client, "2i", 1, VTuple()); }), 9008u);
}

// A peer of our own making that writes raw bytes.
int RawConnect(Vlong port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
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

std::vector<unsigned char> Header(unsigned char kind, uint64_t size) {
  std::vector<unsigned char> h = {'V', 'S', 'K', 'T', 1, kind, 0, 0};
  for (int k = 0; k < 8; ++k) h.push_back(static_cast<unsigned char>(size >> (8 * k)));
  return h;
}

TEST(Sockets, AMisbehavingPeerGetsAClearErrorNeverAHang) {
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;  // what the peer sends before it closes
    unsigned code;
  };
  std::vector<unsigned char> truncated = Header(1, 100);
  truncated.insert(truncated.end(), 10, 0);
  const Case cases[] = {
      {"a length of 2^40 bytes", Header(1, uint64_t(1) << 40), kSerialData},
      {"a message cut off after 10 of 100 bytes", truncated, kFileIO},
      {"bytes of another protocol", {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'}, kSerialData},
      {"a header cut off", {'V', 'S', 'K'}, kFileIO},
      {"an unknown message kind", Header(99, 0), kSerialData},
      {"a tuple payload that is garbage", [] {
         auto h = Header(1, 4);
         h.insert(h.end(), {1, 2, 3, 4});
         return h;
       }(), kSerialData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VTuple server = Listen();
    int fd = RawConnect(PortOf(server));
    ASSERT_GE(fd, 0);
    VTuple accepted;
    SocketAcceptConnect(server, "true", &accepted);
    SetSocketParam(accepted, "timeout", 2.0);
    ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    ::close(fd);
    VTuple t;
    EXPECT_EQ(CodeOf([&] { ReceiveTuple(accepted, &t); }), c.code) << LastErrorText();
    CloseSocket(accepted);
    CloseSocket(server);
  }
}

TEST(Sockets, TimeoutsAndClosesEndEveryWait) {
  Pair p;
  SetSocketParam(p.accepted, "timeout", 0.2);
  VTuple t, timeout;
  GetSocketParam(p.accepted, "timeout", &timeout);
  EXPECT_EQ(Values(timeout).at(0).d, 0.2);
  EXPECT_EQ(CodeOf([&] { ReceiveTuple(p.accepted, &t); }), kTimeout);
  VTuple none;
  EXPECT_EQ(CodeOf([&] { SocketAcceptConnect(p.server, "false", &none); }), kTimeout);

  // A receive without a time limit is woken by a close from another thread.
  SetSocketParam(p.client, "timeout", "infinite");
  auto waiting = std::async(std::launch::async, [&] { return CodeOf([&] { VTuple x; ReceiveTuple(p.client, &x); }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  CloseSocket(p.client);
  EXPECT_NE(waiting.get(), 2u);
  EXPECT_EQ(CodeOf([&] { SendTuple(p.client, 1); }), 9003u);  // a closed socket is refused
  p.client = Listen();  // something the fixture can close
}

TEST(Sockets, OpeningChecksItsInputs) {
  VTuple s;
  EXPECT_EQ(CodeOf([&] { OpenSocketAccept(70000, VTuple(), VTuple(), &s); }), kParamValue);
  EXPECT_EQ(CodeOf([&] { OpenSocketAccept(0, VTuple("protocol"), VTuple("UDP"), &s); }), 9050u);
  EXPECT_EQ(CodeOf([&] { OpenSocketAccept(0, VTuple("colour"), VTuple("red"), &s); }), kParamValue);
  VTuple server = Listen();
  const Vlong port = PortOf(server);
  CloseSocket(server);  // nobody listens there now
  EXPECT_EQ(CodeOf([&] { OpenSocketConnect("127.0.0.1", port, VTuple("timeout"), VTuple(2.0), &s); }), kFileIO);
}

}  // namespace
}  // namespace tools_test
