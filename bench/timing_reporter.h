// The console reporters of the benchmarks that print a ratio: they keep the
// time per iteration of each benchmark by name (in the benchmark's unit).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace ktbench {

// The time of each benchmark by its full name.
class TimingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

// The fastest repetition of each benchmark by its function's name: the
// machine's other load only ever adds time.
class FastestReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.run_name.function_name;
      const double t = r.GetAdjustedRealTime();
      if (!times.count(name) || t < times[name]) times[name] = t;
    }
  }
  std::map<std::string, double> times;
};

// Runs the benchmarks the command line selects, printed as the console
// reporter prints them, and returns what `Reporter` kept of their times.
template <class Reporter = TimingReporter>
std::map<std::string, double> RunBenchmarks(int &argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.times;
}

}  // namespace ktbench
