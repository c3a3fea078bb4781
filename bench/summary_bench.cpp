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
#include <unistd.h>

#include "core/summary_file.h"
#include "platform/clock.h"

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
  platform::clock::install(nullptr);
  (void)std::system(("rm -rf '" + root + "'").c_str());
  return 0;
}
