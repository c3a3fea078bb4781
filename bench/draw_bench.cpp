// A 360-sample line graph drawn by Draw::DrawBarMeterV2 into a 400 x 200
// memory DC (a bare graph, and the same with its scales), beside raw cairo
// drawing the same 359 line segments on the same surface. Prints the ratios.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/draw.h"
#include "core/fake_graph_data.h"
#include "platform/clock.h"

#include "bench/timing_reporter.h"

namespace {

using namespace platform::gdi;

constexpr int kWidth = 400, kHeight = 200, kSamples = 360;
constexpr uint32_t kTick = 10000000;

double Value(int i) { return 50 + 40 * std::sin(i / 20.0) + 5 * std::sin(i * 1.7); }

struct Setup {
  Setup() {
    for (int i = 0; i < kSamples; ++i) data.rings[0].push_back({kTick - uint32_t(i) * 1000, FakeDouble(Value(i))});
    platform::clock::install(&clock);
    setGraphDataSource(&data);
  }
  platform::clock::TestClock clock{kTick};
  FakeGraphData data;
};

Setup &Data() {
  static Setup setup;
  return setup;
}

void DrawGraph(benchmark::State &state, uint8_t type) {
  Data();
  MemoryDc dc(kWidth, kHeight);
  const int32_t targetIds[1] = {1}, seqIds[1] = {0}, history[1] = {kSamples};
  const uint32_t refresh[1] = {1000}, colours[1] = {RGB(0, 0, 255)};
  const int counters[1] = {0}, marks[1] = {0};
  const uint8_t stored[1] = {0};
  const double offsets[1] = {0}, multipliers[1] = {1};
  for (auto _ : state) {
    SampleValueStruct maxValue = FakeDouble(100), minValue = FakeDouble(0);
    Draw::DrawBarMeterV2(dc, 1, targetIds, seqIds, refresh, history, colours, counters, stored, marks, offsets,
                         multipliers, 1000, FakeDouble(100), {0, 0, kWidth, kHeight}, 1.0f, 1.0f, FakeDouble(100),
                         FakeDouble(0), false, false, maxValue, minValue, 0, RGB(255, 255, 255), 0, 0, type, 0, "");
    benchmark::DoNotOptimize(dc.bitmap().data());
  }
}

void DrawBare(benchmark::State &state) { DrawGraph(state, 0); }
BENCHMARK(DrawBare);

void DrawWithScales(benchmark::State &state) { DrawGraph(state, 2); }
BENCHMARK(DrawWithScales);

void RawCairo(benchmark::State &state) {
  MemoryDc dc(kWidth, kHeight);
  const Bitmap &bm = dc.bitmap();
  cairo_surface_t *s = cairo_image_surface_create_for_data(const_cast<uint8_t *>(bm.data()), CAIRO_FORMAT_ARGB32,
                                                           bm.width(), bm.height(), bm.stride());
  cairo_t *cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgb(cr, 0, 0, 1);
  // The points the bare graph draws: one a pixel from the right edge.
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i < kSamples; ++i) points.push_back({kWidth - 3 - i, int(kHeight - 1 - Value(i) * (kHeight - 1) / 100)});
  for (auto _ : state) {
    cairo_move_to(cr, points[0].first + 0.5, points[0].second + 0.5);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].first + 0.5, points[i].second + 0.5);
    cairo_stroke(cr);
    cairo_surface_flush(s);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
BENCHMARK(RawCairo);


}  // namespace

int main(int argc, char **argv) {
  auto t = ktbench::RunBenchmarks(argc, argv);
  if (t.count("DrawBare") && t.count("DrawWithScales") && t.count("RawCairo") && t["RawCairo"] > 0)
    std::printf("draw: 360-sample line graph %.1f us (with scales %.1f us), raw cairo 359 segments %.1f us, "
                "ratio %.2f (with scales %.2f)\n",
                t["DrawBare"] / 1000, t["DrawWithScales"] / 1000, t["RawCairo"] / 1000, t["DrawBare"] / t["RawCairo"],
                t["DrawWithScales"] / t["RawCairo"]);
  return 0;
}
