// The New Workspace wizard's host scan of a /24 beside the raw cost of
// asking the same 254 addresses: 254 echo requests from one raw socket,
// waiting for the replies with the scan's echo time-out (2000 ms).
//
//   Scan24        HostScan with the wizard's prober and pool over
//                 10.62.7.0/24: the echo of every address, and for each of
//                 the 10 that answer the reverse name, the SNMP probe (no
//                 agent there: its time-out), the trace and the MAC
//   RawEchoes254  one raw ICMP socket: 254 requests sent at once, replies
//                 read until every address answered or 2000 ms after the
//                 last request
//
// The /24 lives in network namespaces the benchmark makes (bench/
// ws_scan_net.sh; root): run without arguments, the program runs itself
// there. The ratio of the fastest runs is printed at the end; it is a
// figure to watch, not a bound.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bench/raw_echo.h"
#include "bench/timing_reporter.h"
#include "console/tools/icmp/icmp_engine.h"
#include "console/wizards/newworkspace/host_scan.h"

namespace {

constexpr uint32_t kNetwork = 0x0A3E0700;  // 10.62.7.0
constexpr int kAddresses = 254;
constexpr int kTimeOutMs = 2000;

void Scan24(benchmark::State &state) {
  auto snapshot = std::make_shared<newws::ScanSnapshot>();
  snapshot->Blocks.push_back(newws::ScanBlock{0, "10.62.7.0", "255.255.255.0", kNetwork, 0xFFFFFF00});
  const auto prober = newws::MakeNetworkProber();
  size_t answered = 0;
  for (auto _ : state) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    size_t hosts = 0;
    newws::ScanEvents events;
    events.HostProbed = [&](newws::HostProbeRecord &&) {
      std::lock_guard lock(mutex);
      ++hosts;
    };
    events.Finished = [&] {
      std::lock_guard lock(mutex);
      finished = true;
      done.notify_all();
    };
    newws::HostScan scan(snapshot, prober, events);
    scan.Start();
    {
      std::unique_lock lock(mutex);
      done.wait(lock, [&] { return finished; });
    }
    scan.Wait();
    answered = hosts;
  }
  state.counters["answered"] = static_cast<double>(answered);
}
BENCHMARK(Scan24)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

void RawEchoes254(benchmark::State &state) {
  const int fd = ktbench::OpenRawIcmp(1U << 0);  // echo replies only
  if (fd < 0) {
    state.SkipWithError("no raw socket");
    return;
  }
  const uint16_t id = static_cast<uint16_t>(getpid() ^ 0x3C3C);
  std::vector<uint8_t> packet(8 + 32, 'E'), buffer(2048);
  size_t answered = 0;
  for (auto _ : state) {
    std::set<uint16_t> replied;
    for (int host = 1; host <= kAddresses; ++host) {
      const uint16_t seq = static_cast<uint16_t>(host);
      ktbench::MakeEchoRequest(packet, id, seq);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = htonl(kNetwork + static_cast<uint32_t>(host));
      sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeOutMs);
    while (replied.size() < static_cast<size_t>(kAddresses)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
      uint16_t seq = 0;
      if (ktbench::IsEchoReplyTo(buffer, n, id, &seq)) replied.insert(seq);
    }
    answered = replied.size();
  }
  close(fd);
  state.counters["answered"] = static_cast<double>(answered);
}
BENCHMARK(RawEchoes254)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || std::strcmp(argv[1], "--inside") != 0) {
    // Runs itself inside the namespaces.
    if (geteuid() != 0) {
      std::fprintf(stderr, "the /24 is made of network namespaces: run as root\n");
      return 1;
    }
    std::vector<char *> args;
    std::string script = KT_WS_SCAN_NET, self = "/proc/self/exe", inside = "--inside";
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) self.assign(path, static_cast<size_t>(n));
    args.push_back(script.data());
    args.push_back(self.data());
    args.push_back(inside.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(script.c_str(), args.data());
    std::perror("ws_scan_net.sh");
    return 1;
  }
  argv[1] = argv[0];
  ++argv;
  --argc;
  if (!tools::icmp::IcmpLoaded()) {
    std::fprintf(stderr, "%s\n", tools::icmp::IcmpUnavailableText().c_str());
    return 1;
  }
  const auto fastest = ktbench::RunBenchmarks<ktbench::FastestReporter>(argc, argv);
  auto ours = fastest.find("Scan24");
  auto raw = fastest.find("RawEchoes254");
  if (ours != fastest.end() && raw != fastest.end() && raw->second > 0)
    std::printf("Scan of a /24 with 10 answering hosts %.0f ms / 254 raw echoes from one socket %.0f ms "
                "(time-out %d ms, fastest of 3): %.2f\n",
                ours->second, raw->second, kTimeOutMs, ours->second / raw->second);
  return 0;
}
