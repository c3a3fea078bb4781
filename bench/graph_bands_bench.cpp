// One refresh of the side bar's band column for a graph of 4 targets (five
// bands, one per data mode, each repainted and put on the screen) beside five
// direct Draw::DrawBarMeterV2 calls into memory DCs of the bands' size, one per
// mode (made once, as each band keeps its own). Prints the ratio. A band draws
// a second time when its drawn range moved, so the drawings of the last
// refresh are printed too, with the ratio per drawing.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/timing_reporter.h"
#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/panes/graphs/all_graphs.h"
#include "core/draw.h"
#include "core/fake_graph_data.h"
#include "platform/clock.h"

namespace {

constexpr int kTargets = 4, kSamples = 360;
constexpr uint32_t kTick = 10000000, kWall = 1796860800;
constexpr uint32_t kColours[kTargets] = {0x0000C0, 0x008000, 0xC00000, 0x008080};

struct Setup {
  Setup() {
    platform::clock::install(&clock);
    setGraphDataSource(&data);
    CTargetGraphs::Mapper() = {[](int count, const int32_t *ids, int32_t *seq) {
                                 for (int i = 0; i < count; ++i) seq[i] = ids[i];
                                 return count;
                               },
                               [](int, const int32_t *, const int32_t *) { return true; }};
    model.Graphs.Grow(1);
    config::WorkspaceEntry entry;
    entry.Number = 1;
    entry.Scale = 1.0;
    model.Workspaces.Entries.push_back(entry);
    config::GraphRecord &r = model.Graphs.Slots[0];
    r.GraphID = 0;
    r.Workspace = 1;
    r.Rect = {0, 0, 400, 200};
    r.XScale = r.YScale = 1;
    r.YMaxAuto = r.YMinAuto = 1;
    std::snprintf(r.Name.data(), r.Name.size(), "four targets");
    r.WinBackColor = 0xD9B0B0;
    r.BackColor = 0xFFFFFF;
    r.Scales = 2;
    const uint32_t spacing[5] = {0, 300, 1800, 10800, 64800};
    for (int k = 0; k < kTargets; ++k) {
      config::TargetRecord t{};
      t.TargetId = k;
      t.MasterId = -1;
      t.GraphId = 0;
      t.RefreshRate = 1000;
      t.HistorySize = kSamples;
      t.LineColor = kColours[k];
      t.GraphType = 1;
      t.Multiplier = 1;
      model.Targets.Records.push_back(t);
      model.Targets.IdMap.push_back(k);
      for (int i = 0; i < kSamples; ++i)
        data.rings[k].push_back({kTick - uint32_t(i) * 1000, FakeDouble(50 + 40 * std::sin((i + 20 * k) / 20.0))});
      for (uint8_t level = 1; level <= 4; ++level)
        for (int i = 0; i < kSamples; ++i)
          data.files[{k, level}].push_back(
              {kWall - uint32_t(i) * spacing[level], FakeDouble(30 + 20 * std::cos((i + 20 * k) / 25.0))});
    }
    config::WorkspaceStoreRecord record;
    record.SizeX = 600;
    record.SizeY = 400;
    canvas = std::make_unique<CWorkspace>(1, nullptr, model, state);
    canvas->ApplySettings(record);
    canvas->resize(600, 400);
    canvas->show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    host = std::make_unique<QWidget>();
    host->resize(400, 1000);
    column = new AllGraphScrollingWindow(0, host.get(), model);
    column->setGeometry(0, 0, 400, 1000);
    host->show();
    column->CreateBands();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  platform::clock::TestClock clock{kTick, kWall};
  FakeGraphData data;
  config::ConsoleModel model;
  canvas::CanvasState state;
  std::unique_ptr<CWorkspace> canvas;
  std::unique_ptr<QWidget> host;
  AllGraphScrollingWindow *column = nullptr;
};

std::unique_ptr<Setup> g_setup;

Setup &Data() {
  if (!g_setup) g_setup = std::make_unique<Setup>();
  return *g_setup;
}

// What the bands' timers do: each band asks for a paint and the next pass of
// the event loop paints them and puts them on the screen.
void RefreshBands(benchmark::State &state) {
  Setup &s = Data();
  if (!s.column->HasBands()) return state.SkipWithError("no bands");
  for (auto _ : state) {
    const int before = s.column->Band(0)->Paints();
    for (int i = 0; i < 5; ++i) s.column->Band(i)->update();
    QApplication::processEvents();
    if (s.column->Band(0)->Paints() == before) state.SkipWithError("no paint");
  }
}
BENCHMARK(RefreshBands)->Unit(benchmark::kMicrosecond);

void DirectDraws(benchmark::State &state) {
  Setup &s = Data();
  if (!s.column->HasBands()) return state.SkipWithError("no bands");
  const QSize size = s.column->Band(0)->size();
  const canvas::PlotTargets &t = s.column->Band(0)->Targets();
  std::vector<SampleValueStruct> maxValues(5, FakeInt(0)), minValues(5, FakeInt(0));
  std::vector<std::unique_ptr<platform::gdi::MemoryDc>> dcs;
  for (int mode = 0; mode < 5; ++mode)
    dcs.push_back(std::make_unique<platform::gdi::MemoryDc>(size.width(), size.height()));
  for (auto _ : state) {
    for (int mode = 0; mode < 5; ++mode) {
      platform::gdi::MemoryDc &dc = *dcs[size_t(mode)];
      Draw::DrawBarMeterV2(dc, t.Count(), t.TargetIds.data(), t.SeqIds.data(), t.RefreshRates.data(),
                           t.HistorySizes.data(), t.Colors.data(), t.Counters.data(), t.Consolidations.data(),
                           t.MarkTypes.data(), t.Offsets.data(), t.Multipliers.data(), t.MinRefresh, t.MaxValue,
                           {0, 0, size.width(), size.height()}, 1.0f, 1.0f, FakeInt(0), FakeInt(0), true, true,
                           maxValues[size_t(mode)], minValues[size_t(mode)], 1, 0xFFFFFF, 0xD9B0B0, uint8_t(mode), 3,
                           0, nullptr);
      benchmark::DoNotOptimize(dc.bitmap().data());
    }
  }
}
BENCHMARK(DirectDraws)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  auto t = ktbench::RunBenchmarks(argc, argv);
  if (t.count("RefreshBands") && t.count("DirectDraws") && t["DirectDraws"] > 0) {
    std::printf("graph bands: one refresh of the five bands of a %d-target graph %.0f us, five direct draws "
                "%.0f us, ratio %.2f (goal <= 1.3)\n",
                kTargets, t["RefreshBands"], t["DirectDraws"], t["RefreshBands"] / t["DirectDraws"]);
    if (g_setup && g_setup->column->HasBands()) {
      int drawings = 0;
      for (int i = 0; i < 5; ++i) drawings += g_setup->column->Band(i)->LastDraws();
      std::printf("drawings in the last refresh: %d (direct: 5); per drawing ratio %.2f\n", drawings,
                  t["RefreshBands"] / drawings / (t["DirectDraws"] / 5));
    }
  }
  std::fflush(stdout);
  g_setup.reset();
  return 0;
}
