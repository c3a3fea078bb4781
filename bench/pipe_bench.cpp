// One message round trip over a pipe (write, the peer echoes, read) beside
// the same bytes over a raw socketpair, the least any socket transport pays.
// Prints the ratio of the two for each size.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/pipe.h"

namespace {

using platform::pipe::Error;
using platform::pipe::Pipe;
using platform::pipe::Server;

bool readFull(int fd, uint8_t *p, size_t n) {
  while (n > 0) {
    ssize_t r = ::read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool writeFull(int fd, const uint8_t *p, size_t n) {
  while (n > 0) {
    ssize_t r = ::write(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

void BM_PipeRoundTrip(benchmark::State &state) {
  const size_t size = static_cast<size_t>(state.range(0));
  Error e;
  Server server = Server::create("bench", {platform::pipe::Instances::Unlimited, -1}, &e);
  if (!server.valid()) {
    state.SkipWithError(platform::pipe::toString(e));
    return;
  }
  std::thread echo([&] {
    Pipe p;
    if (server.accept(&p, 10000) != Error::None) return;
    std::vector<uint8_t> buf(size);
    size_t got = 0;
    while (p.read(buf.data(), buf.size(), &got) == Error::None)
      if (p.write(buf.data(), got) != Error::None) break;
  });
  Pipe client = Pipe::connect("bench", 10000, &e);
  std::vector<uint8_t> out(size, 0x42), in(size);
  for (auto _ : state) {
    size_t got = 0;
    if (client.write(out.data(), out.size()) != Error::None ||
        client.read(in.data(), in.size(), &got) != Error::None || got != size) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  client.close();
  echo.join();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size * 2));
}

void BM_SocketpairRoundTrip(benchmark::State &state) {
  const size_t size = static_cast<size_t>(state.range(0));
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  std::thread echo([&] {
    std::vector<uint8_t> buf(size);
    while (readFull(fds[1], buf.data(), size) && writeFull(fds[1], buf.data(), size)) {
    }
  });
  std::vector<uint8_t> out(size, 0x42), in(size);
  for (auto _ : state) {
    if (!writeFull(fds[0], out.data(), size) || !readFull(fds[0], in.data(), size)) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  ::shutdown(fds[0], SHUT_RDWR);
  echo.join();
  ::close(fds[0]);
  ::close(fds[1]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size * 2));
}

BENCHMARK(BM_PipeRoundTrip)->Arg(64)->Arg(2048)->UseRealTime();
BENCHMARK(BM_SocketpairRoundTrip)->Arg(64)->Arg(2048)->UseRealTime();

// Keeps the real time of every run so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void printRatios() const {
    for (const char *size : {"64", "2048"}) {
      auto pipe = times_.find(std::string("BM_PipeRoundTrip/") + size + "/real_time");
      auto raw = times_.find(std::string("BM_SocketpairRoundTrip/") + size + "/real_time");
      if (pipe == times_.end() || raw == times_.end() || raw->second <= 0) continue;
      std::printf("round trip %5s bytes: pipe %.0f ns, socketpair %.0f ns, ratio %.2f\n", size, pipe->second,
                  raw->second, pipe->second / raw->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char **argv) {
  // Pipes live under a root of their own, like in the tests.
  char tmpl[] = "/tmp/ktbXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  setenv("KELTRANE_ROOT", tmpl, 1);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  std::string cmd = std::string("rm -rf '") + tmpl + "'";
  return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
