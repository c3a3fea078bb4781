// 360 connected line segments (a graph of one series, one sample a pixel
// step) into a 400 x 200 memory DC through the drawing layer, beside raw
// cairo drawing the same segments on the same surface. Prints the ratio.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi.h"

#include "bench/timing_reporter.h"

namespace {

using namespace platform::gdi;

constexpr int kWidth = 400, kHeight = 200, kSegments = 360;

const std::vector<Point> &points() {
  static const std::vector<Point> pts = [] {
    std::vector<Point> p;
    for (int i = 0; i <= kSegments; ++i) {
      double t = i / double(kSegments);
      p.push_back({kWidth - 20 - int(t * (kWidth - 40)),
                   int(kHeight / 2 + 70 * std::sin(t * 12.0) + 15 * std::sin(t * 97.0))});
    }
    return p;
  }();
  return pts;
}

void Layer(benchmark::State &state) {
  MemoryDc dc(kWidth, kHeight);
  dc.SelectPen({PenStyle::Solid, 1, RGB(0, 0, 255)});
  const auto &p = points();
  for (auto _ : state) {
    dc.MoveTo(p[0].x, p[0].y);
    for (int i = 1; i <= kSegments; ++i) dc.LineTo(p[i].x, p[i].y);
    benchmark::DoNotOptimize(dc.bitmap().data());
  }
}
BENCHMARK(Layer);

void RawCairo(benchmark::State &state) {
  MemoryDc dc(kWidth, kHeight);
  const Bitmap &bm = dc.bitmap();
  cairo_surface_t *s = cairo_image_surface_create_for_data(const_cast<uint8_t *>(bm.data()), CAIRO_FORMAT_ARGB32, bm.width(),
                                                           bm.height(), bm.stride());
  cairo_t *cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgb(cr, 0, 0, 1);
  const auto &p = points();
  for (auto _ : state) {
    cairo_move_to(cr, p[0].x + 0.5, p[0].y + 0.5);
    for (int i = 1; i <= kSegments; ++i) cairo_line_to(cr, p[i].x + 0.5, p[i].y + 0.5);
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
  auto times = ktbench::RunBenchmarks(argc, argv);
  if (times.count("Layer") && times.count("RawCairo") && times["RawCairo"] > 0)
    std::printf("gdi: 360 segments through the layer %.1f us, raw cairo %.1f us, ratio %.2f\n",
                times["Layer"] / 1000, times["RawCairo"] / 1000,
                times["Layer"] / times["RawCairo"]);
  return 0;
}
