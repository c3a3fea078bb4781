// The console's echo engine beside a raw socket loop: 1 000 echoes of 32
// bytes to 127.0.0.1, one after another.
//
//   EngineEcho1000   CIcmpPing::Ping, as the tools and wizards call it: the
//                    request handed to the engine's receiver thread, the
//                    reply matched and checked, the caller woken
//   RawLoop1000      one raw ICMP socket: sendto of an echo request, then
//                    recv until its reply
//
// Needs root (the raw socket of the second loop); the engine goes through
// ping sockets or the ICMP helper. The ratio is printed at the end; the goal
// is 1.2 at most.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/raw_echo.h"
#include "bench/timing_reporter.h"
#include "console/tools/icmp/icmp_engine.h"

namespace {

constexpr int kEchoes = 1000;

void EngineEcho1000(benchmark::State &state) {
  tools::icmp::CIcmpPing ping;
  for (auto _ : state) {
    for (int i = 0; i < kEchoes; ++i) {
      tools::icmp::IcmpPingResult result;
      if (!ping.Ping("127.0.0.1", result, 64, 1000, 32, 0, false)) {
        state.SkipWithError("no reply");
        return;
      }
    }
  }
}
BENCHMARK(EngineEcho1000)->Unit(benchmark::kMillisecond)->Repetitions(7);

void RawLoop1000(benchmark::State &state) {
  // As the engine's socket: only replies and errors come through, with room
  // for what other programs send meanwhile.
  const int fd = ktbench::OpenRawIcmp((1U << 0) | (1U << 3) | (1U << 11));
  if (fd < 0) {
    state.SkipWithError("no raw socket");
    return;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(0x7F000001);
  const uint16_t id = static_cast<uint16_t>(getpid() ^ 0x5A5A);
  uint16_t seq = 0;
  std::vector<uint8_t> packet(8 + 32, 'E'), buffer(2048);
  for (auto _ : state) {
    for (int i = 0; i < kEchoes; ++i) {
      ++seq;
      ktbench::MakeEchoRequest(packet, id, seq);
      sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
      for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) {
          state.SkipWithError("no reply");
          close(fd);
          return;
        }
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        uint16_t replySeq = 0;
        if (ktbench::IsEchoReplyTo(buffer, n, id, &replySeq) && replySeq == seq) break;
      }
    }
  }
  close(fd);
}
BENCHMARK(RawLoop1000)->Unit(benchmark::kMillisecond)->Repetitions(7);

}  // namespace

int main(int argc, char **argv) {
  if (!tools::icmp::IcmpLoaded()) {
    std::fprintf(stderr, "%s\n", tools::icmp::IcmpUnavailableText().c_str());
    return 1;
  }
  const auto fastest = ktbench::RunBenchmarks<ktbench::FastestReporter>(argc, argv);
  auto ours = fastest.find("EngineEcho1000");
  auto raw = fastest.find("RawLoop1000");
  if (ours != fastest.end() && raw != fastest.end() && raw->second > 0)
    std::printf("Engine %.2f ms / raw socket loop %.2f ms, %d echoes to 127.0.0.1 (fastest of 7): %.2f (goal at most 1.2)\n",
                ours->second, raw->second, kEchoes, ours->second / raw->second);
  return 0;
}
