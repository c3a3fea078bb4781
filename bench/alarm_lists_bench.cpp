// One full refresh round of the alarm list grid: 5 000 alarm targets on 100
// hosts (tree view, all rows shown), RefreshNextRow called once per row
// position (host rows included) so that every target row is re-read from
// the core and rewritten; beside reading the same 5 000 live states with
// GetTargetStatusRow in a plain loop. Prints the ratio.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/console_targets.h"
#include "bench/timing_reporter.h"
#include "console/config/console_model.h"
#include "console/panes/alarm_list_grid.h"
#include "console/services/target_status.h"

namespace {

constexpr int kTargets = 5000;
constexpr int kHosts = 100;

config::ConsoleModel &model() {
  static config::ConsoleModel m;
  static bool filled = false;
  if (!filled) {
    filled = true;
    m.Targets.IdMap.resize(kTargets);
    for (int i = 0; i < kTargets; ++i)
      ktbench::AppendTarget(m.Targets, i, i, -1, 1, "10.1." + std::to_string(i % kHosts) + ".1");
  }
  return m;
}

void GridRefreshRound(benchmark::State &state) {
  console::CAlarmListGrid grid;
  console::AlarmGridServices services;
  services.Model = &model();
  grid.SetServices(services);
  grid.ProblemsOnly = false;
  grid.Fill(-1);
  const int positions = grid.GetItemCount();
  if (positions != kTargets + kHosts) state.SkipWithError("rows missing");
  for (auto _ : state) {
    for (int i = 0; i <= positions; ++i) grid.RefreshNextRow();
    if (grid.RoundRobinRow() != 0) state.SkipWithError("the round did not wrap");
  }
}
BENCHMARK(GridRefreshRound)->Unit(benchmark::kMillisecond);

void PlainStateLoop(benchmark::State &state) {
  const config::TargetTable &table = model().Targets;
  for (auto _ : state) {
    for (const config::TargetRecord &r : table.Records) {
      console::TargetStateInfo s;
      console::GetTargetStatusRow(r, s);
      benchmark::DoNotOptimize(s.StatusCode);
    }
  }
}
BENCHMARK(PlainStateLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  auto t = ktbench::RunBenchmarks(argc, argv);
  if (t.count("GridRefreshRound") && t.count("PlainStateLoop") && t["PlainStateLoop"] > 0)
    std::printf("alarm list: one refresh round over %d alarm rows %.2f ms; the same live states read in a plain loop "
                "%.2f ms; ratio %.1f (goal at most 5)\n",
                kTargets, t["GridRefreshRound"], t["PlainStateLoop"], t["GridRefreshRound"] / t["PlainStateLoop"]);
  std::fflush(stdout);
  return 0;
}
