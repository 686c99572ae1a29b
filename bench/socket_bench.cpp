// socket_bench.cpp: a 4 MB byte image (2048 x 2048) sent and received over TCP on loopback through
// send_image/receive_image, beside a plain copy of the same number of bytes over a loopback TCP
// connection with send()/recv() (the floor any protocol over that connection has); and 1,000,000
// raw bytes sent by a plain peer and read by receive_data with the format "1000000b", beside a
// plain recv() loop into a buffer. Each iteration starts one sender thread in both of a pair, so
// their cost cancels out.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <thread>
#include <vector>

#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

using namespace VeskarLib;

namespace {

constexpr int kSide = 2048;

void BM_SendReceiveImage4MB(benchmark::State& state) {
  VTuple server, client, accepted, port;
  OpenSocketAccept(0, VTuple(), VTuple(), &server);
  GetSocketParam(server, "port", &port);
  auto connect = std::async(std::launch::async, [&] {
    VTuple c;
    OpenSocketConnect("127.0.0.1", port, VTuple(), VTuple(), &c);
    return c;
  });
  SocketAcceptConnect(server, "true", &accepted);
  client = connect.get();
  std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide);
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>(k * 7);
  VObject image;
  GenImage1(&image, "byte", Vlong(kSide), Vlong(kSide), Vlong(reinterpret_cast<intptr_t>(pixels.data())));
  for (auto _ : state) {
    std::thread sender([&] { SendImage(image, client); });
    VObject got;
    ReceiveImage(&got, accepted);
    sender.join();
    benchmark::DoNotOptimize(got.Key());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
  CloseSocket(client);
  CloseSocket(accepted);
  CloseSocket(server);
}
BENCHMARK(BM_SendReceiveImage4MB)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A plain TCP listener on loopback (any free port) and its port.
int PlainListener(uint16_t* port) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return listener;
}

// A plain socket connected to a loopback port, without Nagle's delay.
int PlainConnect(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Sends all of `bytes` on fd.
void SendAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t k = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (k <= 0) return;
    sent += static_cast<size_t>(k);
  }
}

// Receives into all of `bytes` on fd with a plain recv() loop.
void ReceiveAll(int fd, std::vector<uint8_t>* bytes) {
  size_t got = 0;
  while (got < bytes->size()) {
    ssize_t k = ::recv(fd, bytes->data() + got, bytes->size() - got, 0);
    if (k <= 0) break;
    got += static_cast<size_t>(k);
  }
}

// `size` bytes of a pattern.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> out(size);
  for (size_t k = 0; k < out.size(); ++k) out[k] = static_cast<uint8_t>(k * 7);
  return out;
}

// The floor: `size` bytes from a plain sender thread, read by a plain recv() loop into a buffer.
void PlainCopy(benchmark::State& state, size_t size) {
  uint16_t port;
  int listener = PlainListener(&port);
  int client = PlainConnect(port);
  int server = ::accept(listener, nullptr, nullptr);
  const std::vector<uint8_t> out = Pattern(size);
  std::vector<uint8_t> in(out.size());
  for (auto _ : state) {
    std::thread sender([&] { SendAll(client, out); });
    ReceiveAll(server, &in);
    sender.join();
    benchmark::DoNotOptimize(in.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
  ::close(client);
  ::close(server);
  ::close(listener);
}

void BM_PlainSocketCopy4MB(benchmark::State& state) { PlainCopy(state, static_cast<size_t>(kSide) * kSide); }
BENCHMARK(BM_PlainSocketCopy4MB)->Unit(benchmark::kMicrosecond)->UseRealTime();

constexpr size_t kRawBytes = 1000000;

// receive_data(Socket, "1000000b") of bytes a plain peer sends: the values as a user gets them.
void BM_ReceiveData1000000Bytes(benchmark::State& state) {
  VTuple server, accepted, port;
  OpenSocketAccept(0, VTuple(), VTuple(), &server);
  GetSocketParam(server, "port", &port);
  int peer = PlainConnect(static_cast<uint16_t>(port.L()));
  SocketAcceptConnect(server, "true", &accepted);
  const std::vector<uint8_t> out = Pattern(kRawBytes);
  for (auto _ : state) {
    std::thread sender([&] { SendAll(peer, out); });
    VTuple data, from;
    ReceiveData(accepted, "1000000b", &data, &from);
    sender.join();
    benchmark::DoNotOptimize(data.Length());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
  ::close(peer);
  CloseSocket(accepted);
  CloseSocket(server);
}
BENCHMARK(BM_ReceiveData1000000Bytes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The reference: the same bytes read by a plain recv() loop into a buffer.
void BM_PlainRecvLoop1000000Bytes(benchmark::State& state) { PlainCopy(state, kRawBytes); }
BENCHMARK(BM_PlainRecvLoop1000000Bytes)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
