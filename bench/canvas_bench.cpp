// Repainting a 200-element workspace (devices with their marks, lines,
// clouds, marked-up texts, the outside hatch) at 1600 x 1200 through the
// renderers, beside raw cairo and pango drawing the same primitives: the
// calls of one paint are recorded once and replayed straight onto a cairo
// surface. Prints the ratio.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "console/render/workspace_fixture.h"
#include "console/render/workspace_paint.h"

#include "bench/timing_reporter.h"

namespace {

namespace gdi = platform::gdi;
using namespace canvas;

constexpr int kWidth = 1600, kHeight = 1200;

// 200 elements: 80 devices of the four shapes, 60 lines, 20 clouds, 40
// texts, on a 1600 x 1100 page.
struct Scene {
  config::ConsoleModel model;
  RenderState state;
  Scene() {
    config::WorkspaceEntry e;
    e.Number = 0;
    model.Workspaces.Entries.push_back(e);
    for (int i = 0; i < 80; ++i) {
      int x = 20 + (i % 10) * 155, y = 30 + (i / 10) * 130;
      testing::AddElement(model, testing::Device(0, {x, y, x + 110, y + 70}, i % 4, true, "host-name",
                                                 "10.0.0.1", {1, 2, 3, 4}, {1}, {2}));
    }
    for (int i = 0; i < 60; ++i) {
      int y = 105 + (i % 8) * 130, x = 20 + (i / 8) * 200;
      testing::AddElement(model, testing::Slot(config::kElementLine, 0, {x, y, x + 180, y + 3}, 1, 0xC00000, 0));
    }
    for (int i = 0; i < 20; ++i) {
      int x = 30 + (i % 10) * 155, y = 1060 - (i / 10) * 40;
      testing::AddElement(model, testing::Slot(config::kElementCloud, 0, {x, y - 40, x + 120, y + 30}, 0, 0,
                                               0xC07B7B));
    }
    for (int i = 0; i < 40; ++i) {
      int x = 20 + (i % 10) * 155, y = 5 + (i / 10) * 260;
      config::ElementSlot t = testing::Slot(config::kElementText, 0, {x, y, x + 140, y + 24}, 1, 0, 0xFFFFFF);
      t.DetailText = "<b>Floor</b> <font color=#C00000>" + std::to_string(i) + "</font>";
      testing::AddElement(model, std::move(t));
    }
  }
  WorkspaceDrawContext context(gdi::Dc &dc) {
    WorkspaceDrawContext ws;
    ws.Dc = &dc;
    ws.Extent = {0, 0, 1600, 1100};
    ws.DeviceFont = "Tahoma";
    ws.DeviceFontSize = 11;
    ws.DeviceFontColor = 0;
    ws.TextFont = "Verdana";
    ws.TextFontSize = 12;
    ws.State = &state;
    ws.Model.Elements = &model.Elements;
    ws.Model.Actions = &model.NotificGraphics;
    ws.Model.Entry = &model.Workspaces.Entries[0];
    return ws;
  }
};

Scene &scene() {
  static Scene s;
  return s;
}

void Renderers(benchmark::State &state) {
  gdi::MemoryDc dc(kWidth, kHeight);
  for (auto _ : state) {
    WorkspaceDrawContext ws = scene().context(dc);
    PaintWorkspace(ws, {0, 0, kWidth, kHeight}, nullptr);
    benchmark::DoNotOptimize(dc.bitmap().data());
  }
}
BENCHMARK(Renderers)->Unit(benchmark::kMillisecond);

void setColor(cairo_t *cr, uint32_t c) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

// The same primitives straight onto cairo: fills, outlined ellipses and
// polygons, lines, clipped parts and texts through one pango layout.
void RawCairo(benchmark::State &state) {
  gdi::RecordingDc rec({kWidth, kHeight});
  WorkspaceDrawContext ws = scene().context(rec);
  PaintWorkspace(ws, {0, 0, kWidth, kHeight}, nullptr);
  const std::vector<gdi::DcCall> calls = rec.calls();

  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t *cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1);
  PangoLayout *layout = pango_cairo_create_layout(cr);
  cairo_surface_t *tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
  cairo_pattern_t *hatch = cairo_pattern_create_for_surface(tile);
  cairo_pattern_set_extend(hatch, CAIRO_EXTEND_REPEAT);
  for (auto _ : state) {
    uint32_t pen = 0, brush = 0xFFFFFF;
    bool hollow = false;
    double px = 0, py = 0;
    for (const gdi::DcCall &c : calls) {
      const auto &a = c.args;
      if (c.op == "SelectPen") {
        pen = uint32_t(a[2]);
      } else if (c.op == "SelectBrush") {
        hollow = a[0] == 1;
        brush = uint32_t(a[1]);
      } else if (c.op == "SelectFont") {
        PangoFontDescription *d = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(d, std::max<long long>(1, a[0]) * PANGO_SCALE);
        pango_layout_set_font_description(layout, d);
        pango_font_description_free(d);
      } else if (c.op == "FillRect") {
        cairo_rectangle(cr, a[0], a[1], a[2] - a[0], a[3] - a[1]);
        setColor(cr, uint32_t(a[4]));
        cairo_fill(cr);
      } else if (c.op == "FrameRect" || c.op == "Rectangle" || c.op == "RoundRect") {
        cairo_rectangle(cr, a[0] + 0.5, a[1] + 0.5, a[2] - a[0] - 1, a[3] - a[1] - 1);
        if (!hollow && c.op != "FrameRect") {
          setColor(cr, brush);
          cairo_fill_preserve(cr);
        }
        setColor(cr, pen);
        cairo_stroke(cr);
      } else if (c.op == "Ellipse" || c.op == "Chord") {
        cairo_save(cr);
        cairo_translate(cr, (a[0] + a[2]) / 2.0, (a[1] + a[3]) / 2.0);
        cairo_scale(cr, std::max(1.0, (a[2] - a[0]) / 2.0), std::max(1.0, (a[3] - a[1]) / 2.0));
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        if (!hollow) {
          setColor(cr, brush);
          cairo_fill_preserve(cr);
        }
        setColor(cr, pen);
        cairo_stroke(cr);
      } else if (c.op == "Polygon") {
        for (size_t i = 0; i + 1 < a.size(); i += 2)
          i == 0 ? cairo_move_to(cr, a[i], a[i + 1]) : cairo_line_to(cr, a[i], a[i + 1]);
        cairo_close_path(cr);
        if (!hollow) {
          setColor(cr, brush);
          cairo_fill_preserve(cr);
        }
        setColor(cr, pen);
        cairo_stroke(cr);
      } else if (c.op == "MoveTo") {
        px = a[0] + 0.5;
        py = a[1] + 0.5;
      } else if (c.op == "LineTo") {
        cairo_move_to(cr, px, py);
        px = a[0] + 0.5;
        py = a[1] + 0.5;
        cairo_line_to(cr, px, py);
        setColor(cr, pen);
        cairo_stroke(cr);
      } else if (c.op == "SelectClipRgn" || c.op == "IntersectClipRect") {
        cairo_reset_clip(cr);
        if (a.size() == 4) {
          cairo_rectangle(cr, a[0], a[1], a[2] - a[0], a[3] - a[1]);
          cairo_clip(cr);
        }
      } else if (c.op == "RemoveClip" || c.op == "RestoreDC") {
        cairo_reset_clip(cr);
      } else if (c.op == "FillRgn") {
        cairo_rectangle(cr, a[0], a[1], a[2] - a[0], a[3] - a[1]);
        cairo_set_source(cr, hatch);
        cairo_fill(cr);
      } else if ((c.op == "DrawText" && !(a[4] & gdi::DT_CALCRECT)) || c.op == "ExtTextOut") {
        pango_layout_set_text(layout, c.text.data(), int(c.text.size()));
        cairo_move_to(cr, a[0], a[1]);
        setColor(cr, 0);
        pango_cairo_show_layout(cr, layout);
        cairo_new_path(cr);
      } else if (c.op == "DrawText") {
        pango_layout_set_text(layout, c.text.data(), int(c.text.size()));
        int w, h;
        pango_layout_get_pixel_size(layout, &w, &h);
        benchmark::DoNotOptimize(w);
      }
    }
    cairo_surface_flush(s);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
  }
  cairo_pattern_destroy(hatch);
  cairo_surface_destroy(tile);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  state.counters["calls"] = double(calls.size());
}
BENCHMARK(RawCairo)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char **argv) {
  auto times = ktbench::RunBenchmarks(argc, argv);
  if (times.count("Renderers") && times.count("RawCairo") && times["RawCairo"] > 0)
    std::printf("canvas: 200 elements at 1600 x 1200 through the renderers %.2f ms, raw cairo %.2f ms, ratio %.2f\n",
                times["Renderers"], times["RawCairo"],
                times["Renderers"] / times["RawCairo"]);
  return 0;
}
