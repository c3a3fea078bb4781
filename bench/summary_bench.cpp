// Summary files: one summary update beside the raw cost of the same work, a
// pwrite of one 24-byte record into an open file. With
// --benchmark_repetitions=N the ratios use the median of the repetitions.
//
//   SummaryDoPush      one record written through the engine: the record and
//                      the head stored into the file's shared mapping
//   SummaryPushDue     one plain sample whose level-1 record is due: four
//                      levels consolidated and one record written
//   SummaryPushOnly    one plain sample with no record due (no file access)
//   RawPwrite24        pwrite of the same 24 bytes into an open file
//   RawRecordAndHead   the two pwrites a record needs without a mapping
//                      (record, then head) into an open file: what an update
//                      cost before the files were mapped
//
// Then the level files a start makes: targets whose four level files are
// missing are loaded (the service's start, a first run), and the engine's
// own thread makes their files; the process's CPU per file beside the raw
// cost of making the same files in place (the target's folder, then each
// file opened, its 8 644 zero bytes written, closed). At 50 000 targets a
// start makes 200 000 such files while the aquirers poll.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "core/summary_file.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace {

platform::clock::TestClock g_clock;

SampleValueStruct sample(std::uint64_t v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, 8);
  s.Kind = kSampleKindUInt64;
  return s;
}

struct Target {
  std::array<SummaryState, 4> state{};
  summary::SummaryTarget t{7, std::span<SummaryState, 4>(state), {}};
  Target() {
    for (std::uint8_t level = 1; level <= 4; ++level) summary::create(t, level);
  }
};

void SummaryDoPush(benchmark::State& st) {
  Target x;
  std::uint64_t k = 0;
  for (auto _ : st) benchmark::DoNotOptimize(summary::doPush(x.t, sample(++k), 1));
  st.counters["mapped"] = static_cast<double>(summary::mappedFileCount());
}
BENCHMARK(SummaryDoPush);

void SummaryPushDue(benchmark::State& st) {
  Target x;
  std::uint64_t k = 0;
  for (auto _ : st) {
    g_clock.advanceMs(300000);
    benchmark::DoNotOptimize(summary::pushValue(x.t, sample(++k), summary::kPushPlain, false, 0));
  }
}
BENCHMARK(SummaryPushDue);

void SummaryPushOnly(benchmark::State& st) {
  Target x;
  std::uint64_t k = 0;
  for (auto _ : st) benchmark::DoNotOptimize(summary::pushValue(x.t, sample(++k), summary::kPushPlain, false, 0));
}
BENCHMARK(SummaryPushOnly);

void RawPwrite24(benchmark::State& st) {
  Target x;
  int fd = ::open(summary::filePath(7, 1).c_str(), O_RDWR | O_CLOEXEC);
  SummaryRecord rec{};
  int i = 0;
  for (auto _ : st) {
    rec.Time = ++i;
    rec.Sample = sample(static_cast<std::uint64_t>(i));
    benchmark::DoNotOptimize(::pwrite(fd, &rec, sizeof rec, static_cast<off_t>(summary::recordOffset(i % 360))));
  }
  ::close(fd);
}
BENCHMARK(RawPwrite24);

void RawRecordAndHead(benchmark::State& st) {
  Target x;
  int fd = ::open(summary::filePath(7, 1).c_str(), O_RDWR | O_CLOEXEC);
  SummaryRecord rec{};
  std::int32_t i = 0;
  for (auto _ : st) {
    rec.Time = ++i;
    rec.Sample = sample(static_cast<std::uint64_t>(i));
    std::int32_t e = i % 360;
    benchmark::DoNotOptimize(::pwrite(fd, &rec, sizeof rec, static_cast<off_t>(summary::recordOffset(e))));
    benchmark::DoNotOptimize(::pwrite(fd, &e, sizeof e, 0));
  }
  ::close(fd);
}
BENCHMARK(RawRecordAndHead);

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU seconds of the process per level file, for `targets` targets whose
// four files are missing: loaded, then made by the engine's thread.
double loadedFilesCpuPerFile(std::int32_t firstId, int targets) {
  std::vector<std::array<SummaryState, 4>> states(static_cast<std::size_t>(targets));
  const double c0 = processCpuSeconds();
  for (std::uint8_t level = 1; level <= 4; ++level)
    for (int i = 0; i < targets; ++i) {
      summary::SummaryTarget t{firstId + i, std::span<SummaryState, 4>(states[static_cast<std::size_t>(i)]), {}};
      summary::loadLevel(t, false, level);
    }
  summary::waitForLoadedFiles();
  return (processCpuSeconds() - c0) / (4.0 * targets);
}

// The same files made in place, without the engine: the raw cost.
double rawFilesCpuPerFile(std::int32_t firstId, int targets) {
  static const std::array<std::uint8_t, summary::kFileSize> zeros{};
  const double c0 = processCpuSeconds();
  for (int i = 0; i < targets; ++i) {
    const std::string folder = summary::targetFolder(firstId + i);
    ::mkdir(folder.c_str(), 0700);
    for (std::uint8_t level = 1; level <= 4; ++level) {
      int fd = ::open(summary::filePath(firstId + i, level).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0) return -1;
      if (::pwrite(fd, zeros.data(), zeros.size(), 0) != static_cast<ssize_t>(zeros.size())) return -1;
      ::close(fd);
    }
  }
  return (processCpuSeconds() - c0) / (4.0 * targets);
}

class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medians[r.run_name.str()] = r.GetAdjustedRealTime();
        ns[r.run_name.str()] = r.GetAdjustedRealTime();
      } else if (r.run_type == Run::RT_Iteration && medians.count(r.run_name.str()) == 0) {
        auto& all = times[r.run_name.str()];
        all.push_back(r.GetAdjustedRealTime());
        std::sort(all.begin(), all.end());
        ns[r.run_name.str()] = all[all.size() / 2];  // the median of the repetitions
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> times;
  std::map<std::string, double> medians;
  std::map<std::string, double> ns;
};

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/ktbenchXXXXXX";
  std::string root = mkdtemp(tmpl);
  setenv("KELTRANE_ROOT", root.c_str(), 1);
  platform::clock::install(&g_clock);

  benchmark::Initialize(&argc, argv);
  Collect rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  benchmark::Shutdown();

  double raw = rep.ns["RawPwrite24"];
  double floor = rep.ns["RawRecordAndHead"];
  if (raw > 0) {
    for (const char* name : {"SummaryDoPush", "SummaryPushDue", "SummaryPushOnly"})
      if (rep.ns.count(name)) std::printf("%-16s %8.0f ns  = %5.2f x raw pwrite of 24 bytes (%.0f ns)\n", name,
                                          rep.ns[name], rep.ns[name] / raw, raw);
    if (floor > 0 && rep.ns.count("SummaryDoPush"))
      std::printf("%-16s %8.0f ns  = %5.1f x raw pwrite; SummaryDoPush = %.2f x these two pwrites\n",
                  "RawRecordAndHead", floor, floor / raw, rep.ns["SummaryDoPush"] / floor);
    if (rep.ns.count("SummaryDoPush"))
      std::printf("one summary update / one 24-byte pwrite: ratio %.2f (goal <= 0.5)\n", rep.ns["SummaryDoPush"] / raw);
  }
  {
    constexpr int kTargets = 5000;
    platform::paths::ensureFolder(summary::storageFolder(), 0700);
    const double raw = rawFilesCpuPerFile(100000, kTargets);
    const double made = loadedFilesCpuPerFile(200000, kTargets);
    if (raw > 0 && made > 0)
      std::printf("level files of %d loaded targets made in the background: %.1f us CPU per file; made in place "
                  "(folder, open, 8 644 zero bytes, close) %.1f us; ratio %.2f (goal at most 1)\n",
                  kTargets, made * 1e6, raw * 1e6, made / raw);
    else
      std::printf("level files: not measured (a file could not be made)\n");
  }
  platform::clock::install(nullptr);
  (void)std::system(("rm -rf '" + root + "'").c_str());
  return 0;
}
