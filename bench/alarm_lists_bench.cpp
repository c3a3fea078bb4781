// One full refresh round of each of the console's two big lists, at 5 000
// and 100 000 targets, beside reading the same live states in a plain loop.
// - The alarm list grid (tree view, all rows shown, 50 alarm targets per
//   host row): RefreshNextRow called once per row position (host rows
//   included), so that every target row is re-read from the core and
//   rewritten where it changed; beside GetTargetStatusRow over the same
//   records.
// - The aquirer / target list (CThreadGrid, tree view, aquirers of 10
//   targets: a master row with 9 rows under it): RefreshAllRows, the round
//   the list's refresh makes row by row while it shows (and all at once
//   after a filter change), over the core library's states (no target runs
//   in this process, so no row changes), and over running targets whose
//   info text changes every round (every row rewritten; a stand-in answers
//   at no cost, so the plain loop is nearly free); each beside reading the
//   same live states (slot, aquirer state, alarm time, info text, newest
//   sample) in a plain loop.
// Prints each round beside its plain loop with the ratio (goal at most 5).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "bench/console_targets.h"
#include "bench/timing_reporter.h"
#include "console/config/console_model.h"
#include "console/elements/target_states.h"
#include "console/panes/alarm_list_grid.h"
#include "console/panes/thread_grid.h"
#include "console/services/target_status.h"

namespace {

constexpr int kSizes[] = {5000, 100000};
constexpr int kPerHost = 50;
constexpr int kPerAquirer = 10;

std::string hostOf(int i) {
  const int host = i / kPerHost;
  return "10.1." + std::to_string(host / 250) + "." + std::to_string(host % 250 + 1);
}

// `n` targets: alarm targets (role 1), each its own aquirer's master, for
// the alarm list; graph targets grouped by aquirer (the first of each ten
// its master) for the aquirer / target list.
config::ConsoleModel &model(int n, bool alarms) {
  static std::map<std::pair<int, bool>, std::unique_ptr<config::ConsoleModel>> models;
  auto &m = models[{n, alarms}];
  if (m) return *m;
  m = std::make_unique<config::ConsoleModel>();
  m->Targets.IdMap.resize(static_cast<size_t>(n));
  m->Targets.Records.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (alarms) ktbench::AppendTarget(m->Targets, i, i, -1, 1, hostOf(i));
    else
      ktbench::AppendTarget(m->Targets, i, i / kPerAquirer, i % kPerAquirer == 0 ? -1 : i - i % kPerAquirer, 0,
                            hostOf(i));
  }
  return *m;
}

void AlarmListRound(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  console::CAlarmListGrid grid;
  console::AlarmGridServices services;
  services.Model = &model(n, true);
  grid.SetServices(services);
  grid.ProblemsOnly = false;
  grid.Fill(-1);
  const int positions = grid.GetItemCount();
  if (positions != n + n / kPerHost) state.SkipWithError("rows missing");
  for (auto _ : state) {
    for (int i = 0; i <= positions; ++i) grid.RefreshNextRow();
    if (grid.RoundRobinRow() != 0) state.SkipWithError("the round did not wrap");
  }
}

void AlarmPlainLoop(benchmark::State &state) {
  const config::TargetTable &table = model(static_cast<int>(state.range(0)), true).Targets;
  for (auto _ : state) {
    for (const config::TargetRecord &r : table.Records) {
      console::TargetStateInfo s;
      console::GetTargetStatusRow(r, s);
      benchmark::DoNotOptimize(s.StatusCode);
    }
  }
}

// Running targets, each in its own slot, polled by running aquirers; the
// info text of every target changes with each round when `changing`.
class RunningStates : public elements::TargetStates {
 public:
  explicit RunningStates(bool changing) : changing_(changing) {}
  void NextRound() { round_ += changing_ ? 1 : 0; }
  int TargetIDtoSeq(int32_t targetId) override { return targetId; }
  bool VerifySeqID(int32_t, int) override { return true; }
  int PullValueV2(SampleValueStruct &sample, int, int) override {
    sample.SetInt32(20);
    return 0;
  }
  uint32_t AquirerMode(int32_t) override { return 0; }
  int64_t LastConditionTime(int) override { return 0; }
  int ThreadState(int32_t, uint32_t &mode) override {
    mode = 0;
    return 1;
  }
  int PullNewest(SampleValueStruct &sample, uint32_t &tick, int seqId) override {
    tick = 1000 + static_cast<uint32_t>(round_);
    return PullValueV2(sample, seqId, 0);
  }
  void AlarmInfo(int, uint32_t &word, int64_t &time) override {
    word = 0;
    time = 0;
  }
  const char *InfoText(int) override { return round_ % 2 == 0 ? "OK, 20 in 3 ms" : "OK, 20 in 4 ms"; }

 private:
  bool changing_;
  int round_ = 0;
};

// Without `states` the core library's (no target runs in this process).
void TargetListRound(benchmark::State &state, RunningStates *states) {
  const int n = static_cast<int>(state.range(0));
  config::ConsoleModel &m = model(n, false);
  console::CThreadGrid grid;
  console::ThreadGridServices services;
  services.Model = &m;
  services.States = states;
  grid.SetServices(services);
  grid.FillGrid(-1);
  if (grid.GetItemCount() != n) state.SkipWithError("rows missing");
  for (auto _ : state) {
    if (states != nullptr) states->NextRound();
    grid.RefreshAllRows();
  }
  if (grid.GetItemCount() != n) state.SkipWithError("the round added rows");
}
void TargetListRound(benchmark::State &state) { TargetListRound(state, nullptr); }
void TargetListChangingRound(benchmark::State &state) {
  RunningStates states(true);
  TargetListRound(state, &states);
}

void TargetPlainLoop(benchmark::State &state, elements::TargetStates &s) {
  const config::TargetTable &table = model(static_cast<int>(state.range(0)), false).Targets;
  for (auto _ : state) {
    for (const config::TargetRecord &r : table.Records) {
      const int seq = s.TargetIDtoSeq(r.TargetId);
      uint32_t mode = 0, word = 0, tick = 0;
      int64_t time = 0;
      SampleValueStruct sample{};
      const int running = s.ThreadState(r.AquirerId, mode);
      s.AlarmInfo(seq, word, time);
      const char *info = seq >= 0 ? s.InfoText(seq) : nullptr;
      s.PullNewest(sample, tick, seq);
      benchmark::DoNotOptimize(running);
      benchmark::DoNotOptimize(info);
      benchmark::DoNotOptimize(tick);
    }
  }
}
void TargetPlainLoop(benchmark::State &state) { TargetPlainLoop(state, elements::CoreTargetStates()); }
void TargetChangingPlainLoop(benchmark::State &state) {
  RunningStates states(true);
  TargetPlainLoop(state, states);
}

void Sizes(benchmark::internal::Benchmark *b) {
  for (int n : kSizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(AlarmListRound)->Apply(Sizes);
BENCHMARK(AlarmPlainLoop)->Apply(Sizes);
BENCHMARK(TargetListRound)->Apply(Sizes);
BENCHMARK(TargetListChangingRound)->Apply(Sizes);
BENCHMARK(TargetPlainLoop)->Apply(Sizes);
BENCHMARK(TargetChangingPlainLoop)->Apply(Sizes);

}  // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  auto t = ktbench::RunBenchmarks(argc, argv);
  for (auto [round, plain, what] :
       {std::tuple{"AlarmListRound", "AlarmPlainLoop", "alarm list"},
        std::tuple{"TargetListRound", "TargetPlainLoop", "aquirer / target list, no state changed"},
        std::tuple{"TargetListChangingRound", "TargetChangingPlainLoop",
                    "aquirer / target list, every info text changed (states of a stand-in that costs nothing)"}}) {
    for (int n : kSizes) {
      const std::string suffix = "/" + std::to_string(n);
      if (!t.count(round + suffix) || !t.count(plain + suffix) || t[plain + suffix] <= 0) continue;
      std::printf("%s: one refresh round over %d target rows %.2f ms; the same live states read in a plain loop "
                  "%.2f ms; ratio %.1f (goal at most 5)\n",
                  what, n, t[round + suffix], t[plain + suffix], t[round + suffix] / t[plain + suffix]);
    }
  }
  std::fflush(stdout);
  return 0;
}
