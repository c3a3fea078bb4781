// The log writer's throughput: 1 000 000 log lines sent by a client over the
// pipe to the real KeltraneLogger program, timed until the last one is in the
// day's file, beside the raw cost of the same lines: one write() each to a
// file kept open, and one open, write and close each (what a writer that
// keeps no file open pays per line), and the same lines sent as length-framed
// messages over a Unix stream socket pair to a thread that writes what it
// receives to a file kept open (the floor of any writer that receives one
// message per line). Prints the ratios.
#include <benchmark/benchmark.h>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLines = 1000000;

using Clock = std::chrono::steady_clock;

// The lines as a client sends them (LF ended), and as the file stores them.
std::vector<std::string> makeLines() {
  std::vector<std::string> lines;
  lines.reserve(kLines);
  for (int i = 0; i < kLines; ++i)
    lines.push_back("Info\tAquirer\t3:46:45 PM 12/11/2026\tAquirer thread 3: target " + std::to_string(i) +
                    " value 42 in 17 ms\n");
  return lines;
}

const std::vector<std::string> &lines() {
  static const std::vector<std::string> all = makeLines();
  return all;
}

size_t storedSize() {
  size_t n = 0;
  for (const std::string &l : lines()) n += l.size() + 1;  // LF stored as CR LF
  return n;
}

std::string storedLine(const std::string &l) { return l.substr(0, l.size() - 1) + "\r\n"; }

std::string todaysFile() {
  std::string date = platform::clock::shortDate(platform::clock::wallTime());
  for (char &c : date)
    if (c == '/') c = '-';
  return platform::paths::dataFolder() + "/Logs/log" + date + ".txt";
}

off_t fileSize(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

void BM_LoggerThroughPipe(benchmark::State &state) {
  const std::string name = "\\\\.\\pipe\\KeltraneLogger" + platform::process::userName();
  const std::string file = todaysFile();
  for (auto _ : state) {
    ::unlink(file.c_str());
    pid_t pid = platform::process::startDetached(platform::paths::programFolder() + "KeltraneLogger");
    if (pid < 0) {
      state.SkipWithError("KeltraneLogger cannot be started");
      return;
    }
    platform::pipe::Error e;
    platform::pipe::Pipe p = platform::pipe::Pipe::connect(name, 10000, &e);
    if (!p.valid()) {
      state.SkipWithError(platform::pipe::toString(e));
      return;
    }
    std::string msg;
    auto start = Clock::now();
    for (const std::string &l : lines()) {
      msg.assign(1, '\x01');
      msg += l;
      msg.push_back('\0');
      if (p.write(msg.data(), msg.size()) != platform::pipe::Error::None) {
        state.SkipWithError("write failed");
        return;
      }
    }
    const off_t want = static_cast<off_t>(storedSize());
    auto deadline = Clock::now() + std::chrono::minutes(5);
    while (fileSize(file) < want && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(200));
    auto end = Clock::now();
    if (fileSize(file) != want) state.SkipWithError("the file did not receive every line");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());

    const char quit[] = {3, 0};
    p.write(quit, sizeof quit);
    p.close();
    for (int i = 0; i < 1000 && platform::process::isAlive(pid); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_RawWriteOpenFile(benchmark::State &state) {
  const std::string file = platform::paths::dataFolder() + "/raw.txt";
  platform::paths::ensureFolder(platform::paths::dataFolder());
  std::vector<std::string> stored;
  stored.reserve(kLines);
  for (const std::string &l : lines()) stored.push_back(storedLine(l));
  for (auto _ : state) {
    ::unlink(file.c_str());
    auto start = Clock::now();
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    for (const std::string &l : stored)
      if (::write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) state.SkipWithError("write failed");
    ::close(fd);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_RawOpenWriteClose(benchmark::State &state) {
  const std::string file = platform::paths::dataFolder() + "/raw.txt";
  platform::paths::ensureFolder(platform::paths::dataFolder());
  std::vector<std::string> stored;
  stored.reserve(kLines);
  for (const std::string &l : lines()) stored.push_back(storedLine(l));
  for (auto _ : state) {
    ::unlink(file.c_str());
    auto start = Clock::now();
    for (const std::string &l : stored) {
      int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (::write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) state.SkipWithError("write failed");
      ::close(fd);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_RawSocketToOpenFile(benchmark::State &state) {
  const std::string file = platform::paths::dataFolder() + "/raw.txt";
  platform::paths::ensureFolder(platform::paths::dataFolder());
  size_t total = 0;
  for (const std::string &l : lines()) total += 4 + l.size() + 2;
  for (auto _ : state) {
    ::unlink(file.c_str());
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      state.SkipWithError("socketpair failed");
      return;
    }
    int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    auto start = Clock::now();
    std::thread reader([&] {
      std::vector<char> buf(8192);
      size_t got = 0;
      while (got < total) {
        ssize_t n = ::recv(sv[1], buf.data(), buf.size(), 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (::write(out, buf.data(), static_cast<size_t>(n)) != n) break;
      }
    });
    std::string body;
    for (const std::string &l : lines()) {
      body.assign(1, '\x01');
      body += l;
      body.push_back('\0');
      uint32_t len = static_cast<uint32_t>(body.size());
      struct iovec iov[2] = {{&len, 4}, {body.data(), body.size()}};
      struct msghdr msg {};
      msg.msg_iov = iov;
      msg.msg_iovlen = 2;
      if (::sendmsg(sv[0], &msg, MSG_NOSIGNAL) != static_cast<ssize_t>(4 + body.size())) {
        state.SkipWithError("send failed");
        break;
      }
    }
    reader.join();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    ::close(out);
    ::close(sv[0]);
    ::close(sv[1]);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_LoggerThroughPipe)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteOpenFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawOpenWriteClose)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSocketToOpenFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps the time of every run so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        seconds_[r.run_name.function_name] = r.real_accumulated_time / static_cast<double>(r.iterations);
  }
  void printRatios() const {
    auto logger = seconds_.find("BM_LoggerThroughPipe");
    if (logger == seconds_.end()) return;
    std::printf("%d lines: log writer through the pipe %.3f s\n", kLines, logger->second);
    for (const char *raw : {"BM_RawWriteOpenFile", "BM_RawOpenWriteClose", "BM_RawSocketToOpenFile"}) {
      auto r = seconds_.find(raw);
      if (r == seconds_.end() || r->second <= 0) continue;
      std::printf("  %-22s %.3f s, ratio log writer / raw %.2f\n", raw + 3, r->second, logger->second / r->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char **argv) {
  // The log writer and the files live under a root of their own.
  char tmpl[] = "/tmp/ktlbXXXXXX";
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
