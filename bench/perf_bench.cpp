// Performance counters: one collection of a query beside the raw cost of the
// same work, reading the /proc files it reads.
//
//   PerfCollectSystem   one collection of "% Processor Time" (_Total),
//                       "Available Bytes" and "Processes": /proc/stat,
//                       /proc/meminfo, /proc/vmstat, /proc/uptime, /proc/loadavg
//                       and the list of /proc
//   RawReadSystem       the same files read into memory, unparsed
//   PerfCollectProcess  one collection of "\Process(_Total)\% Processor Time":
//                       every /proc/<pid>/stat and statm
//   RawReadProcess      the same per-process files read, unparsed
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/perf.h"

namespace {

namespace perf = platform::perf;

size_t readAll(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[8192];
  size_t total = 0;
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) total += static_cast<size_t>(n);
  close(fd);
  return total;
}

std::vector<std::string> pids() {
  std::vector<std::string> out;
  if (DIR *dir = opendir("/proc")) {
    while (dirent *e = readdir(dir))
      if (e->d_name[0] >= '0' && e->d_name[0] <= '9') out.push_back(e->d_name);
    closedir(dir);
  }
  return out;
}

perf::Query queryOf(const std::vector<std::string> &paths) {
  perf::Query q;
  perf::openQuery(q);
  for (const std::string &p : paths) {
    perf::CounterHandle h;
    if (q.addCounter(p, h) != perf::kSuccess) std::abort();
  }
  return q;
}

void PerfCollectSystem(benchmark::State &state) {
  perf::Query q = queryOf({"\\Processor(_Total)\\% Processor Time", "\\Memory\\Available Bytes",
                           "\\System\\Processes"});
  for (auto _ : state) benchmark::DoNotOptimize(q.collect());
}
BENCHMARK(PerfCollectSystem);

void RawReadSystem(benchmark::State &state) {
  for (auto _ : state) {
    size_t n = readAll("/proc/stat") + readAll("/proc/meminfo") + readAll("/proc/vmstat") +
               readAll("/proc/uptime") + readAll("/proc/loadavg") + pids().size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(RawReadSystem);

void PerfCollectProcess(benchmark::State &state) {
  perf::Query q = queryOf({"\\Process(_Total)\\% Processor Time"});
  for (auto _ : state) benchmark::DoNotOptimize(q.collect());
}
BENCHMARK(PerfCollectProcess)->Unit(benchmark::kMillisecond);

void RawReadProcess(benchmark::State &state) {
  for (auto _ : state) {
    size_t n = readAll("/proc/uptime");
    for (const std::string &pid : pids()) n += readAll("/proc/" + pid + "/stat") + readAll("/proc/" + pid + "/statm");
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(RawReadProcess)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
