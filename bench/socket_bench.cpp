// socket_bench.cpp: a 4 MB byte image (2048 x 2048) sent and received over TCP on loopback through
// send_image/receive_image, beside a plain copy of the same number of bytes over a loopback TCP
// connection with send()/recv() (the floor any protocol over that connection has). Each iteration
// starts one sender thread in both, so their cost cancels out.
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

void BM_PlainSocketCopy4MB(benchmark::State& state) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int server = ::accept(listener, nullptr, nullptr);
  int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<uint8_t> out(static_cast<size_t>(kSide) * kSide), in(out.size());
  for (size_t k = 0; k < out.size(); ++k) out[k] = static_cast<uint8_t>(k * 7);
  for (auto _ : state) {
    std::thread sender([&] {
      size_t sent = 0;
      while (sent < out.size()) {
        ssize_t k = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (k <= 0) return;
        sent += static_cast<size_t>(k);
      }
    });
    size_t got = 0;
    while (got < in.size()) {
      ssize_t k = ::recv(server, in.data() + got, in.size() - got, 0);
      if (k <= 0) break;
      got += static_cast<size_t>(k);
    }
    sender.join();
    benchmark::DoNotOptimize(in.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
  ::close(client);
  ::close(server);
  ::close(listener);
}
BENCHMARK(BM_PlainSocketCopy4MB)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
