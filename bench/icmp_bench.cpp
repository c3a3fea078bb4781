// The console's echo engine beside a raw socket loop, to 127.0.0.1, with 32
// bytes of data, in a network namespace of the bench's own whose
// net.ipv4.ping_group_range admits no group: the engine's echoes go through
// the ICMP helper (KeltraneIcmp), as on every machine without ping sockets.
//
//   EngineEcho1000   CIcmpPing::Ping 1 000 times, one after another, as the
//                    tools and wizards call it: the request handed to the
//                    helper, the reply matched and checked, the caller woken
//   RawLoop1000      one raw ICMP socket: sendto of an echo request, then
//                    recv until its reply, 1 000 times
//   EngineBurst1000  1 000 echoes under way at once, as a network scan sends
//                    them: SendEchoAsync for each, then every completion
//   RawBurst1000     one raw ICMP socket: 1 000 requests sent, then their
//                    replies read
//
// Needs root (the namespace and the raw socket of the loops). The
// repetitions of the four run interleaved in a random order (unless the
// command line says otherwise), so that other work on the machine weighs on
// the engine and the raw loops alike. The ratios are printed at the end with
// the machine's load; the goal is 1.2 at most.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bench/load_average.h"
#include "bench/raw_echo.h"
#include "bench/timing_reporter.h"
#include "console/tools/icmp/icmp_engine.h"
#include "platform/net.h"

namespace {

constexpr int kEchoes = 1000;
const uint32_t kLoopback = htonl(0x7F000001);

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

void EngineBurst1000(benchmark::State &state) {
  tools::icmp::CIcmpPing ping;
  const tools::icmp::IcmpHandle handle = ping.OpenIcmpHandle();
  std::mutex m;
  std::condition_variable cv;
  int done = 0, replied = 0;
  for (auto _ : state) {
    {
      std::lock_guard lock(m);
      done = replied = 0;
    }
    for (int i = 0; i < kEchoes; ++i)
      ping.SendEchoAsync(
          handle,
          [&](const tools::icmp::EchoResult &r) {
            std::lock_guard lock(m);
            ++done;
            if (r.Status == tools::icmp::kIpSuccess && r.DataIntact) ++replied;
            if (done == kEchoes) cv.notify_all();
          },
          kLoopback, 64, 5000, 32, 0, false);
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done == kEchoes; });
    if (replied != kEchoes) {
      state.SkipWithError("echoes without a reply");
      break;
    }
  }
  ping.CloseIcmpHandle(handle);
}
BENCHMARK(EngineBurst1000)->Unit(benchmark::kMillisecond)->Repetitions(7);

// As the engine's socket: only replies and errors come through, with room
// for what other programs send meanwhile.
int OpenRaw() { return ktbench::OpenRawIcmp((1U << 0) | (1U << 3) | (1U << 11)); }

void RawLoop1000(benchmark::State &state) {
  const int fd = OpenRaw();
  if (fd < 0) {
    state.SkipWithError("no raw socket");
    return;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = kLoopback;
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

void RawBurst1000(benchmark::State &state) {
  const int fd = OpenRaw();
  if (fd < 0) {
    state.SkipWithError("no raw socket");
    return;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = kLoopback;
  const uint16_t id = static_cast<uint16_t>(getpid() ^ 0xA5A5);
  uint16_t seq = 0;
  std::vector<uint8_t> packet(8 + 32, 'E'), buffer(2048);
  for (auto _ : state) {
    const uint16_t first = static_cast<uint16_t>(seq + 1);
    for (int i = 0; i < kEchoes; ++i) {
      ktbench::MakeEchoRequest(packet, id, ++seq);
      sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    std::vector<bool> seen(kEchoes);
    for (int got = 0; got < kEchoes;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) {
        state.SkipWithError("no reply");
        close(fd);
        return;
      }
      const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
      uint16_t replySeq = 0;
      if (!ktbench::IsEchoReplyTo(buffer, n, id, &replySeq)) continue;
      const uint16_t at = static_cast<uint16_t>(replySeq - first);
      if (at < kEchoes && !seen[at]) seen[at] = true, ++got;
    }
  }
  close(fd);
}
BENCHMARK(RawBurst1000)->Unit(benchmark::kMillisecond)->Repetitions(7);

// A network namespace of this process's own with its loopback up, where
// no group may open a ping socket. False (and why) when it cannot be made.
bool OwnNamespace(std::string &why) {
  if (unshare(CLONE_NEWNET) != 0) return why = std::string("unshare: ") + std::strerror(errno), false;
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &ifr) == 0);
  if (s >= 0) close(s);
  if (!up) return why = "the namespace's loopback stays down", false;
  std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "1 0\n";
  if (const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP); probe >= 0) {
    close(probe);
    return why = "ping sockets stay open in the namespace", false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  std::string why;
  if (!OwnNamespace(why)) {
    std::fprintf(stderr, "bench_icmp needs root, for a network namespace without ping sockets: %s\n", why.c_str());
    return 1;
  }
  if (!tools::icmp::IcmpLoaded()) {
    std::fprintf(stderr, "%s\n", tools::icmp::IcmpUnavailableText().c_str());
    return 1;
  }
  std::vector<char *> args(argv, argv + argc);
  char interleaved[] = "--benchmark_enable_random_interleaving=true";
  if (std::none_of(args.begin(), args.end(), [](const char *a) {
        return std::strncmp(a, "--benchmark_enable_random_interleaving", 38) == 0;
      }))
    args.insert(args.begin() + 1, interleaved);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  const auto fastest = ktbench::RunBenchmarks<ktbench::FastestReporter>(count, args.data());
  auto ratio = [&](const char *ours, const char *raw, const char *what) {
    auto o = fastest.find(ours), r = fastest.find(raw);
    if (o != fastest.end() && r != fastest.end() && r->second > 0)
      std::printf("%s: engine through the ICMP helper %.2f ms / raw socket %.2f ms, %d echoes to 127.0.0.1 (fastest "
                  "of 7): %.2f (goal at most 1.2), %s\n",
                  what, o->second, r->second, kEchoes, o->second / r->second, ktbench::loadAverage().c_str());
  };
  ratio("EngineEcho1000", "RawLoop1000", "One after another");
  ratio("EngineBurst1000", "RawBurst1000", "All at once");
  return 0;
}
