// One refresh of 50 graph windows on a canvas (each plot repainted with 360
// samples of one target, full scales) beside 50 direct Draw::DrawBarMeterV2
// calls into memory DCs of the plots' size. Prints the ratio.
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
#include "core/draw.h"
#include "core/fake_graph_data.h"
#include "platform/clock.h"

namespace {

constexpr int kGraphs = 50, kSamples = 360, kColumns = 5, kWidth = 300, kHeight = 120;
constexpr uint32_t kTick = 10000000;

struct Setup {
  Setup() {
    platform::clock::install(&clock);
    setGraphDataSource(&data);
    CTargetGraphs::Mapper() = {[](int count, const int32_t *ids, int32_t *seq) {
                                 for (int i = 0; i < count; ++i) seq[i] = ids[i];
                                 return count;
                               },
                               [](int, const int32_t *, const int32_t *) { return true; }};
    model.Graphs.Grow(kGraphs);
    config::WorkspaceEntry entry;
    entry.Number = 1;
    entry.Scale = 1.0;
    model.Workspaces.Entries.push_back(entry);
    for (int g = 0; g < kGraphs; ++g) {
      config::GraphRecord &r = model.Graphs.Slots[size_t(g)];
      r.GraphID = g;
      r.Workspace = 1;
      const int x = (g % kColumns) * kWidth, y = (g / kColumns) * kHeight;
      r.Rect = {x, y, x + kWidth, y + kHeight};
      r.XScale = r.YScale = 1;
      r.YMaxAuto = r.YMinAuto = 1;
      r.ShowTitle = 1;
      std::snprintf(r.Name.data(), r.Name.size(), "graph %d", g);
      r.WinBackColor = 0xD9B0B0;
      r.BackColor = 0xFFFFFF;
      r.Scales = 2;
      config::TargetRecord t{};
      t.TargetId = g;
      t.MasterId = -1;
      t.GraphId = g;
      t.RefreshRate = 1000;
      t.HistorySize = kSamples;
      t.LineColor = 0xC00000;
      t.GraphType = 1;
      t.Multiplier = 1;
      model.Targets.Records.push_back(t);
      model.Targets.IdMap.push_back(g);
      for (int i = 0; i < kSamples; ++i)
        data.rings[g].push_back({kTick - uint32_t(i) * 1000, FakeDouble(50 + 40 * std::sin((i + g) / 20.0))});
    }
    config::WorkspaceStoreRecord record;
    record.SizeX = kColumns * kWidth;
    record.SizeY = kGraphs / kColumns * kHeight;
    canvas = std::make_unique<CWorkspace>(1, nullptr, model, state);
    canvas->ApplySettings(record);
    canvas->resize(record.SizeX, record.SizeY);
    canvas->show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    for (int g = 0; g < kGraphs; ++g) plots.push_back(canvas->GraphWindow(g)->Plot());
  }
  platform::clock::TestClock clock{kTick};
  FakeGraphData data;
  config::ConsoleModel model;
  canvas::CanvasState state;
  std::unique_ptr<CWorkspace> canvas;
  std::vector<CTargetGraphs *> plots;
};

std::unique_ptr<Setup> g_setup;

Setup &Data() {
  if (!g_setup) g_setup = std::make_unique<Setup>();
  return *g_setup;
}

// What the plots' timers do: every plot asks for a paint, and the next pass
// of the event loop paints them all and puts them on the screen.
void RefreshGraphWindows(benchmark::State &state) {
  Setup &s = Data();
  for (auto _ : state) {
    const int before = s.plots[0]->Paints();
    for (CTargetGraphs *plot : s.plots) plot->update();
    QApplication::processEvents();
    if (s.plots[0]->Paints() == before) state.SkipWithError("no paint");
  }
}

// The plots' own part alone: each renders into a memory DC of its size.
void RenderPlots(benchmark::State &state) {
  Setup &s = Data();
  for (auto _ : state)
    for (CTargetGraphs *plot : s.plots) {
      platform::gdi::MemoryDc dc(plot->width(), plot->height());
      plot->Render(dc);
      benchmark::DoNotOptimize(dc.bitmap().data());
    }
}
BENCHMARK(RenderPlots)->Unit(benchmark::kMicrosecond);
BENCHMARK(RefreshGraphWindows)->Unit(benchmark::kMicrosecond);

void DirectDraws(benchmark::State &state) {
  Setup &s = Data();
  const QSize size = s.plots[0]->size();
  const int32_t history[1] = {kSamples};
  const uint32_t refresh[1] = {1000}, colours[1] = {0xC00000};
  const int counters[1] = {0}, marks[1] = {0};
  const uint8_t stored[1] = {0};
  const double offsets[1] = {0}, multipliers[1] = {1};
  SampleValueStruct reference{};
  reference.SetInt32(0);
  // Each graph keeps the range its last drawing left, as the plots do, so
  // both draw the same curves over the same axes.
  std::vector<SampleValueStruct> maxValues(kGraphs, FakeInt(0)), minValues(kGraphs, FakeInt(0));
  for (auto _ : state) {
    for (int32_t g = 0; g < kGraphs; ++g) {
      platform::gdi::MemoryDc dc(size.width(), size.height());
      SampleValueStruct &maxValue = maxValues[size_t(g)], &minValue = minValues[size_t(g)];
      const int32_t ids[1] = {g}, seqs[1] = {g};
      Draw::DrawBarMeterV2(dc, 1, ids, seqs, refresh, history, colours, counters, stored, marks, offsets,
                           multipliers, 1000, reference, {0, 0, size.width(), size.height()}, 1.0f, 1.0f,
                           FakeInt(0), FakeInt(0), true, true, maxValue, minValue, 0, 0xFFFFFF, 0xD9B0B0, 0, 2, 0,
                           nullptr);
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
  if (t.count("RefreshGraphWindows") && t.count("DirectDraws") && t["DirectDraws"] > 0)
    std::printf("graph windows: one refresh of %d windows of %d samples %.0f us, %d direct draws %.0f us, "
                "ratio %.2f (goal <= 1.3)\n",
                kGraphs, kSamples, t["RefreshGraphWindows"], kGraphs, t["DirectDraws"],
                t["RefreshGraphWindows"] / t["DirectDraws"]);
  if (t.count("RenderPlots") && t["DirectDraws"] > 0)
    std::printf("the plots' rendering alone %.0f us, ratio %.2f\n", t["RenderPlots"], t["RenderPlots"] / t["DirectDraws"]);
  if (g_setup) std::printf("drawings in the last refresh of the first plot: %d\n", g_setup->plots[0]->LastDraws());
  std::fflush(stdout);
  g_setup.reset();
  return 0;
}
