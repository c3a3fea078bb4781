// History rings: 10 M samples pushed into a target's ring and each pulled
// back at once (PushValueV2 + PullValueV2, map lock, tick, bounds), beside
// the raw cost of the same work: memcpy of the same 24-byte items into and
// out of a plain 360-item array. Prints the ratio beside its goal (at most 1.5x
// memcpy) and the machine's load, which moves both figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/load_average.h"
#include "core/app_state.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/targets.h"
#include "platform/registry.h"

namespace {

constexpr int kSamples = 10'000'000;
// Runs of each; the medians are compared, so one run slowed by other work on
// the machine does not decide the ratio, and the runs of the two take turns
// (see main). Both are CPU time of the one thread: time the thread spent
// waiting for a processor is not its work.
constexpr int kRuns = 5;
constexpr int32_t kWindow = 0x42;
int g_seq = -1;

SampleValueStruct sample(uint64_t v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, 8);
  s.Kind = kSampleKindUInt64;
  return s;
}

void RingPushPull(benchmark::State& st) {
  SampleValueStruct out{};
  uint32_t tick = 0;
  for (auto _ : st) {
    for (int i = 0; i < kSamples; ++i) {
      CTargets::PushValueV2(sample(static_cast<uint64_t>(i)), g_seq);
      CTargets::PullValueV2(out, tick, g_seq, 0);
      benchmark::DoNotOptimize(out);
    }
  }
  st.SetItemsProcessed(st.iterations() * kSamples);
}
BENCHMARK(RingPushPull)->Iterations(1)->Repetitions(kRuns)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void RawMemcpy(benchmark::State& st) {
  std::vector<HistoryItem> ring(360);
  HistoryItem out{};
  for (auto _ : st) {
    int head = 0;
    for (int i = 0; i < kSamples; ++i) {
      HistoryItem in{sample(static_cast<uint64_t>(i)), static_cast<uint32_t>(i), 0};
      std::memcpy(&ring[static_cast<size_t>(head)], &in, sizeof in);
      head = head + 1 == 360 ? 0 : head + 1;
      std::memcpy(&out, &ring[static_cast<size_t>(head == 0 ? 359 : head - 1)], sizeof out);
      benchmark::DoNotOptimize(out);
      benchmark::ClobberMemory();
    }
  }
  st.SetItemsProcessed(st.iterations() * kSamples);
}
BENCHMARK(RawMemcpy)->Iterations(1)->Repetitions(kRuns)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

using ktbench::loadAverage;

class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) ms[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ms;
};

// Joins as the only app and loads one target whose ring the benchmark uses.
bool setUp(const std::string& root) {
  platform::registry::Key key;
  platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key);
  key.writeString("HomePath", root + "/");  // no log writer to start
  CTargets::CleanAppList();
  if (CTargets::Startup(kWindow, 1) != 0) return false;
  int th = CTargets::FindNextThreadSeqID();
  g_seq = CTargets::FindNextTargetSeqID();
  if (th == -1 || g_seq == -1) return false;
  {
    std::lock_guard lock(ktcore::state().mapLock);
    ktcore::maps::threadSlot(th)->AquirerId = 1;
    ktcore::maps::threadSlot(th)->ThreadHandle = 1;
    GlobalMapSlot* g = ktcore::maps::globalSlot(g_seq);
    ktcore::maps::setSlotTarget(g_seq, 1);
    g->AquirerId = 1;
    g->AquirerSeqId = th;
  }
  CTargets::AddTargetToHistoryList(g_seq);
  return CTargets::PushValueV2(sample(0), g_seq) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/ktbenchXXXXXX";
  std::string root = mkdtemp(tmpl);
  setenv("KELTRANE_ROOT", root.c_str(), 1);
  if (!setUp(root)) {
    std::fprintf(stderr, "maps bench: could not map a ring\n");
    return 1;
  }

  // The two benchmarks' runs take turns in a random order (unless the
  // command line says otherwise): a change in the machine's speed while they
  // run then moves both medians, not the ratio.
  setenv("BENCHMARK_ENABLE_RANDOM_INTERLEAVING", "true", 0);
  benchmark::Initialize(&argc, argv);
  Collect rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  benchmark::Shutdown();

  double raw = rep.ms["RawMemcpy/iterations:1/repeats:5_median"];
  double ours = rep.ms["RingPushPull/iterations:1/repeats:5_median"];
  if (raw > 0 && ours > 0)
    std::printf(
        "maps: 10 M samples pushed and pulled %.1f ms CPU (median of 5) (%.1f M/s), raw memcpy of the items %.1f ms CPU (median): %.2fx memcpy "
        "(goal at most 1.5x), %s\n",
        ours, kSamples / ours / 1000.0, raw, ours / raw, loadAverage().c_str());

  CTargets::UnmapAllHistoryMaps(0);
  CTargets::CloseHistoryList();
  CTargets::DestroyAllMaps();
  CTargets::CloseApp(kWindow, true);
  (void)std::system(("rm -rf '" + root + "'").c_str());
  return 0;
}
