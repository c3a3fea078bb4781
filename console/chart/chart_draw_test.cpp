// The chart's drawing, on a recording DC with a fixed text measure (the
// worked examples of layout, axes and pies, the host-status pie, an unknown
// type, degenerate inputs) and on memory DCs written to PNG files and
// probed for the series colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/chart/chart.h"
#include "platform/gdi.h"

namespace {

using namespace chart;
using platform::gdi::DcCall;
using platform::gdi::MemoryDc;
using platform::gdi::RecordingDc;
using platform::gdi::RGB;

// Every character 6 pixels wide, the widest 8, the cell as high as the
// font asks: the numbers of the layout come out the same on any machine.
RecordingDc::Measure FixedMeasure(const platform::gdi::Font &f) { return {6, 8, f.height == 0 ? 16 : std::abs(f.height)}; }

std::unique_ptr<RecordingDc> Recorder(int w, int h) {
  auto dc = std::make_unique<RecordingDc>(platform::gdi::Size{w, h});
  dc->setMeasurer(FixedMeasure);
  return dc;
}

std::vector<DcCall> CallsOf(const RecordingDc &dc, const std::string &op) {
  std::vector<DcCall> out;
  for (const DcCall &c : dc.calls())
    if (c.op == op) out.push_back(c);
  return out;
}

// The index of the first call with that op and text, -1 when none.
int Find(const RecordingDc &dc, const std::string &op, const std::string &text) {
  for (size_t i = 0; i < dc.calls().size(); ++i)
    if (dc.calls()[i].op == op && dc.calls()[i].text == text) return int(i);
  return -1;
}

// The last SelectFont before call `index`.
DcCall FontBefore(const RecordingDc &dc, int index) {
  for (int i = index - 1; i >= 0; --i)
    if (dc.calls()[size_t(i)].op == "SelectFont") return dc.calls()[size_t(i)];
  return {};
}

bool HasLine(const RecordingDc &dc, int x0, int y0, int x1, int y1) {
  const auto &c = dc.calls();
  for (size_t i = 0; i + 1 < c.size(); ++i)
    if (c[i].op == "MoveTo" && c[i].args == std::vector<long long>{x0, y0} && c[i + 1].op == "LineTo" &&
        c[i + 1].args == std::vector<long long>{x1, y1})
      return true;
  return false;
}

TEST(ChartLayout, TitleHeightLegendBoxAndPiePlot) {
  // A 30-character title in a 300-pixel area: 30 x 12 and 30 x 11 are too
  // wide, 30 x 10 fits: height 20.
  CGraph g(PieChart);
  const std::string title(30, 'T');
  g.SetGraphTitle(title);
  for (int i = 0; i < 4; ++i) g.SetLegend(i, "Group " + std::to_string(i));
  auto *s = new CGraphSeries;
  for (int i = 0; i < 4; ++i) s->SetData(i, i + 1);
  g.AddSeries(s);
  auto dc = Recorder(300, 300);
  g.DrawGraph(*dc, {0, 0, 300, 300}, 1);
  const int title_at = Find(*dc, "DrawText", title);
  ASSERT_GE(title_at, 0);
  EXPECT_EQ(FontBefore(*dc, title_at).args[0], 20);
  EXPECT_EQ(dc->calls()[size_t(title_at)].args, (std::vector<long long>{0, 10, 300, 290, 0x40001}));
  // Four groups: a bottom legend box 98 high, its top at maxHeight - 103;
  // the pie's plot ends 10 above it.
  EXPECT_EQ(g.maxHeight(), 295);
  const int legend_at = Find(*dc, "TextOut", "Legend");
  ASSERT_GE(legend_at, 1);
  std::vector<DcCall> rects = CallsOf(*dc, "Rectangle");
  ASSERT_GE(rects.size(), 2u);
  const DcCall &box = rects[1];  // after the background
  EXPECT_EQ(box.args[3] - box.args[1], 98);
  EXPECT_EQ(box.args[1], g.maxHeight() - 103);
  EXPECT_EQ(g.yAxisHeight(), g.maxHeight() - 113);
  // Legend width: 7 characters x trunc(12 x 0.66) + 25 = 74, centred.
  EXPECT_EQ(box.args[2] - box.args[0], 74);
  EXPECT_EQ(box.args[0], 150 - 74 / 2);
  EXPECT_EQ(g.legendWidth(), 74);
}

TEST(ChartLayout, LegendAtTheRightShrinksTheWidthAndPosition2ShrinksNothing) {
  for (int position : {0, 2}) {
    CGraph g(BarChart);
    g.SetLegend(0, "a");
    auto *s = new CGraphSeries;
    s->SetData(0, 10);
    g.AddSeries(s);
    auto dc = Recorder(400, 300);
    g.DrawGraph(*dc, {0, 0, 400, 300}, position);
    const int originX = 3 * 6 + 50;
    if (position == 0)
      EXPECT_EQ(g.xAxisWidth(), (395 - (1 * 7 + 25)) - 10 - originX);
    else
      EXPECT_EQ(g.xAxisWidth(), 400 - 5 - originX);
    EXPECT_EQ(g.yAxisHeight(), 295 - 50 - 40);
  }
}

TEST(ChartAxes, TenTicksTwentyNinePixelsApart) {
  // A bar chart 0 .. 100 by 10 whose y axis is 300 high: (300 - 10) / 10.
  CGraph g(BarChart);
  g.SetTickLimits(0, 100, 10);
  auto *s = new CGraphSeries;
  s->SetLabel("one");
  s->SetData(0, 50);
  g.AddSeries(s);
  auto dc = Recorder(500, 395);
  g.DrawGraph(*dc, {0, 0, 500, 395}, 1);
  ASSERT_EQ(g.yAxisHeight(), 300);
  const int oX = g.originX(), oY = g.originY();
  for (int i = 1; i <= 10; ++i) {
    const int y = oY - 29 * i;
    EXPECT_TRUE(HasLine(*dc, oX - 3, y, oX + 3, y)) << i;
    const std::string t = std::to_string(10 * i);
    const int at = Find(*dc, "TextOut", t);
    ASSERT_GE(at, 0) << t;
    EXPECT_EQ(dc->calls()[size_t(at)].args,
              (std::vector<long long>{oX - 10 - (long long)t.size() * 6, y - 6}))
        << t;
  }
  EXPECT_EQ(g.lastYTick(), oY - 290);
  // No grid lines were asked for: nothing grey.
  for (const DcCall &c : CallsOf(*dc, "SelectPen")) EXPECT_NE(c.args[2], (long long)RGB(128, 128, 128));
}

TEST(ChartAxes, SeriesLabelsSitInTheMiddleOfTheirSlots) {
  CGraph g(BarChart);
  for (const char *name : {"a", "b", "c"}) {
    auto *s = new CGraphSeries;
    s->SetLabel(name);
    s->SetData(0, 10);
    g.AddSeries(s);
  }
  auto dc = Recorder(373, 300);
  g.DrawGraph(*dc, {0, 0, 373, 300}, 1);
  ASSERT_EQ(g.xAxisWidth(), 300);
  const int oX = g.originX(), oY = g.originY();
  int k = 0;
  for (const char *name : {"a", "b", "c"}) {
    const int x = oX + 50 + 100 * k++;
    EXPECT_TRUE(HasLine(*dc, x, oY - 3, x, oY + 3)) << name;
    const int at = Find(*dc, "TextOut", name);
    ASSERT_GE(at, 0);
    EXPECT_EQ(dc->calls()[size_t(at)].args, (std::vector<long long>{x - 4, oY + 8})) << name;
  }
  EXPECT_EQ(g.lastXTick(), oX + 250);
}

TEST(ChartAxes, TurnedSeriesLabels) {
  // 90 degrees: 8 left of the column, k x average width + 8 below the axis,
  // in a font turned by 900; 270: 2 right of the column, 8 below.
  for (int angle : {90, 270}) {
    CGraph g(BarChart);
    g.SetXLabelAngle(angle);
    g.SetXAxisLabel("Days");
    auto *s = new CGraphSeries;
    s->SetLabel("Mon");
    s->SetData(0, 10);
    g.AddSeries(s);
    auto dc = Recorder(400, 300);
    g.DrawGraph(*dc, {0, 0, 400, 300}, 1);
    const int at = Find(*dc, "TextOut", "Mon");
    ASSERT_GE(at, 0);
    const int x = g.originX() + g.xAxisWidth() - g.xAxisWidth() / 2;  // slot - slot / 2
    const std::vector<long long> want =
        angle == 90 ? std::vector<long long>{x - 8, g.originY() + 8 + 4 * 6} : std::vector<long long>{x + 2, g.originY() + 8};
    EXPECT_EQ(dc->calls()[size_t(at)].args, want) << angle;
    EXPECT_EQ(FontBefore(*dc, at).args.back(), angle * 10) << angle;
  }
}

TEST(ChartAxes, ThreeDDepthStubsAndShortenedAxis) {
  // y axis 200 high, depth ratio 0.05: depth 10, stubs of 2, axis left 190.
  CGraph g(Bar3DChart);
  g.SetTickLimits(0, 100, 10);
  auto *s = new CGraphSeries;
  s->SetData(0, 40);
  g.AddSeries(s);
  auto dc = Recorder(400, 295);
  g.DrawGraph(*dc, {0, 0, 400, 295}, 1);
  EXPECT_EQ(g.depth(), 10);
  EXPECT_EQ(g.yAxisHeight(), 190);
  const int oX = g.originX(), oY = g.originY();
  const int s19 = 190 / 10;
  EXPECT_TRUE(HasLine(*dc, oX - 2, oY - s19, oX, oY - s19));
  // Without grid lines the depth line at each tick still runs.
  EXPECT_TRUE(HasLine(*dc, oX, oY - s19, oX + 10, oY - s19 - 10));
  // The back axes stand one depth up and right.
  EXPECT_TRUE(HasLine(*dc, oX + 10, oY - 10, oX + 10, oY - 10 - 190));
}

TEST(ChartAxes, NoSeriesStillDrawsTheAxesAndNumbers) {
  CGraph g(LineChart);
  g.SetTickLimits(0, 50, 10);
  auto dc = Recorder(300, 200);
  g.DrawGraph(*dc, {0, 0, 300, 200}, 1);
  EXPECT_GE(Find(*dc, "TextOut", "50"), 0);
  EXPECT_TRUE(CallsOf(*dc, "Ellipse").empty());
}

TEST(ChartPie, FlatPieWorkedExample) {
  // r = 30 on (100, 50) .. (160, 110), values 1, 1, 2.
  PieLayout pie = LayPie({1, 1, 2}, 100, 80, 30, 20, 20, false);
  ASSERT_EQ(pie.slices.size(), 3u);
  EXPECT_EQ(pie.slices[0].start, (Point{100, 79}));  // group 0: raised one pixel
  EXPECT_EQ(pie.slices[0].end, (Point{130, 110}));
  EXPECT_EQ(pie.slices[1].end, (Point{160, 80}));
  EXPECT_EQ(pie.slices[2].end, (Point{100, 79}));
  ASSERT_EQ(pie.labels.size(), 3u);
  EXPECT_EQ(pie.labels[0].text, "25%");
  EXPECT_EQ(pie.labels[0].quadrant, 1);
  EXPECT_EQ(pie.labels[0].lineStart, (Point{130, 95}));
  EXPECT_EQ(pie.labels[0].lineEnd, (Point{145, 125}));
  EXPECT_EQ(pie.labels[0].textOrigin, (Point{150, 125}));
  EXPECT_EQ(pie.labels[2].text, "50%");
  EXPECT_EQ(pie.labels[2].quadrant, 3);
  EXPECT_EQ(pie.labels[2].lineStart, (Point{130, 65}));
  EXPECT_EQ(pie.labels[2].lineEnd, (Point{115, 35}));
}

TEST(ChartPie, SingleValuesAndTheLastSliceOfOne) {
  // One positive value in group 0: start and end meet at (x0, cy - 1), the
  // whole disc; in another group the start is not raised.
  PieLayout a = LayPie({5}, 100, 80, 30, 20, 20, false);
  ASSERT_EQ(a.slices.size(), 1u);
  EXPECT_EQ(a.slices[0].start, (Point{100, 79}));
  EXPECT_EQ(a.slices[0].end, (Point{100, 79}));
  EXPECT_EQ(a.labels[0].text, "100%");
  PieLayout b = LayPie({0, 5}, 100, 80, 30, 20, 20, true);
  ASSERT_EQ(b.slices.size(), 1u);
  EXPECT_EQ(b.slices[0].start, (Point{100, 80}));
  EXPECT_EQ(b.slices[0].end, (Point{100, 79}));
  // A last slice of value 1 has its middle at 360 degrees: quarter 0.
  PieLayout c = LayPie({99, 1}, 100, 80, 30, 20, 20, false);
  EXPECT_EQ(c.labels[1].quadrant, 0);
  // No positive total: no slices (nothing to divide by).
  EXPECT_TRUE(LayPie({0, 0}, 100, 80, 30, 20, 20, true).slices.empty());
  EXPECT_TRUE(LayPie({-3, 2}, 100, 80, 30, 20, 20, true).slices.empty());
}

// The host-status chart as the graph pane builds it.
std::unique_ptr<CGraph> HostStatusChart(const std::vector<int> &counts) {
  auto g = std::make_unique<CGraph>(Pie3DChart);
  g->SetGraphTitle("Host Status");
  const char *names[] = {"OK", "Warning", "Critical", "Unknown"};
  for (int i = 0; i < 4; ++i) g->SetLegend(i, names[i]);
  g->SetDepthRatio(0.1);
  auto *s = new CGraphSeries;
  s->SetLabel("");
  for (int i = 0; i < 4; ++i) s->SetData(i, counts[size_t(i)]);
  g->AddSeries(s);
  const COLORREF colours[] = {RGB(0, 200, 0), RGB(230, 200, 0), RGB(220, 0, 0), RGB(0, 0, 220)};
  for (int i = 0; i < 4; ++i) g->SetColor(i, colours[i]);
  return g;
}

TEST(ChartPie, HostStatusPieOfZeroThreeOneZero) {
  auto g = HostStatusChart({0, 3, 1, 0});
  auto dc = Recorder(300, 300);
  g->DrawGraph(*dc, {0, 0, 300, 300}, 1);
  // Two slices: 75% and 25%, each drawn twice on the wall pass's moved
  // circle and once on the top.
  EXPECT_GE(Find(*dc, "TextOut", "75%"), 0);
  EXPECT_GE(Find(*dc, "TextOut", "25%"), 0);
  EXPECT_EQ(Find(*dc, "TextOut", "0%"), -1);
  std::vector<DcCall> pies = CallsOf(*dc, "Pie");
  ASSERT_EQ(pies.size(), 4u);
  // The top pass: the first drawn slice (group 1) starts at (x0, cy), not
  // raised, and the last ends where the pie began, one pixel up.
  const DcCall &top1 = pies[2], &top2 = pies[3];
  const long long x0 = top1.args[0], cy = (top1.args[1] + top1.args[3]) / 2;
  EXPECT_EQ(top1.args[4], x0);
  EXPECT_EQ(top1.args[5], cy);
  EXPECT_EQ(top2.args[6], x0);
  EXPECT_EQ(top2.args[7], cy - 1);
  // The slice colours: 3 of 4 in the second group's colour.
  std::vector<DcCall> brushes = CallsOf(*dc, "SelectBrush");
  bool warning = false, critical = false;
  for (const DcCall &b : brushes) {
    warning |= b.args[1] == (long long)RGB(230, 200, 0);
    critical |= b.args[1] == (long long)RGB(220, 0, 0);
  }
  EXPECT_TRUE(warning && critical);
  // The pie is centred in the plot.
  const int r = int(top1.args[2] - top1.args[0]) / 2;
  EXPECT_EQ(x0, g->originX() + g->xAxisWidth() / 2 - r);
}

TEST(ChartFaults, UnknownTypeDrawsItsMessageAndLogsOnce) {
  std::vector<std::string> lines;
  SetChartLogSink([&](const std::string &line) { lines.push_back(line); });
  CGraph g(5);
  g.SetGraphTitle("Odd");
  g.SetLegend(0, "x");
  auto *s = new CGraphSeries;
  s->SetData(0, 4);
  g.AddSeries(s);
  for (int i = 0; i < 3; ++i) {
    auto dc = Recorder(300, 200);
    g.DrawGraph(*dc, {0, 0, 300, 200}, 1);
    EXPECT_GE(Find(*dc, "DrawText", "No graph type to display"), 0);
    EXPECT_GE(Find(*dc, "DrawText", "Odd"), 0);
    EXPECT_GE(Find(*dc, "TextOut", "Legend"), 0);
    EXPECT_TRUE(CallsOf(*dc, "Pie").empty());
  }
  SetChartLogSink(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("No graph type to display", 0), 0u);
}

const int kAllTypes[] = {BarChart,        LineChart,     PieChart,   ScatterChart, BoxWhiskerChart, StackedBarChart,
                         WideLineChart,   Bar3DChart,    Line3DChart, Pie3DChart,  StackedBar3DChart};

TEST(ChartFaults, DegenerateInputsDrawWithoutFault) {
  // No series, one value, equal limits, step 0, one tick, a total of 0,
  // values at the ends of int, boxes of 0 and 1 values, tiny and empty
  // areas: every type, every quadrant, both orientations. The sanitizer
  // build runs this too.
  struct Setup {
    const char *name;
    std::function<void(CGraph &)> fill;
  };
  auto series = [](CGraph &g, std::vector<int> values, const std::string &label = "s") {
    auto *s = new CGraphSeries;
    s->SetLabel(label);
    for (size_t i = 0; i < values.size(); ++i) s->SetData(int(i), values[i]);
    g.AddSeries(s);
  };
  const Setup setups[] = {
      {"no series", [](CGraph &) {}},
      {"one value", [&](CGraph &g) { series(g, {7}); }},
      {"equal limits", [&](CGraph &g) { g.SetTickLimits(5, 5, 1); series(g, {5, 3}); }},
      {"step 0", [&](CGraph &g) { g.SetTickLimits(0, 100, 0); series(g, {5, 3}); }},
      {"one tick", [&](CGraph &g) { g.SetTickLimits(0, 10, 10); series(g, {5, -3}); series(g, {-5, 3}); }},
      {"total of 0", [&](CGraph &g) { series(g, {0, 0, 0}); }},
      {"negative total", [&](CGraph &g) { series(g, {-9, 2}); }},
      {"maximum 0", [&](CGraph &g) { g.SetTickLimits(-10, 0, 5); series(g, {-2, 0}); }},
      {"ends of int",
       [&](CGraph &g) {
         g.SetTickLimits(INT_MIN, INT_MAX, 1 << 30);
         series(g, {INT_MAX, INT_MIN, 1});
         series(g, {INT_MIN, INT_MAX});
       }},
      {"empty box", [&](CGraph &g) { series(g, {}); series(g, {4}); }},
      {"negative groups", [&](CGraph &g) {
         auto *s = new CGraphSeries;
         s->SetData(-2, -40);
         s->SetData(1, 30);
         g.AddSeries(s);
         series(g, {10, 20, 30});
       }},
  };
  const Rect areas[] = {{0, 0, 320, 240}, {0, 0, 12, 9}, {0, 0, 0, 0}};
  for (int type : kAllTypes)
    for (const Setup &setup : setups)
      for (int vertical : {1, 0})
        for (int quadrant : {0, 1, 2, 3, 4})
          for (const Rect &area : areas) {
            CGraph g(type);
            g.SetLegend(0, "a");
            g.SetXAxisLabel("x");
            g.SetYAxisLabel("y");
            g.SetGridLines(1);
            g.SetXLabelAngle(quadrant == 3 ? 45 : 0);
            g.SetGraphAlignment(vertical);
            if (quadrant) g.SetGraphQuadrant(quadrant);
            setup.fill(g);
            RecordingDc rec({area.right, area.bottom});
            g.DrawGraph(rec, area, 1);
            if (area.right > 0) {
              MemoryDc mem(area.right, area.bottom);
              g.DrawGraph(mem, area, 0);
            }
          }
  SUCCEED();
}

// ---------------------------------------------------------------- pictures

const COLORREF kFirst = RGB(200, 40, 40), kSecond = RGB(40, 80, 200);

std::unique_ptr<CGraph> TwoSeriesChart(int type) {
  auto g = std::make_unique<CGraph>(type);
  g->SetGraphTitle("Chart type " + std::to_string(type));
  g->SetXAxisLabel("Day");
  g->SetYAxisLabel("Checks");
  g->SetTickLimits(0, 100, 10);
  g->SetLegend(0, "Passed");
  g->SetLegend(1, "Failed");
  const std::vector<std::vector<int>> values =
      type == BoxWhiskerChart ? std::vector<std::vector<int>>{{20, 35, 50, 65, 80}, {10, 30, 40, 45, 90}}
      : type == ScatterChart  ? std::vector<std::vector<int>>{{30, 60}, {70, 20}}
                              : std::vector<std::vector<int>>{{40, 70}, {60, 30}};
  const char *labels[] = {"Mon", "Tue"};
  for (int i = 0; i < 2; ++i) {
    auto *s = new CGraphSeries;
    s->SetLabel(labels[i]);
    if (type == ScatterChart)  // a point: its first data set's group and value
      s->SetData(values[size_t(i)][0], values[size_t(i)][1]);
    else
      for (size_t k = 0; k < values[size_t(i)].size(); ++k) s->SetData(int(k), values[size_t(i)][k]);
    g->AddSeries(s);
  }
  g->SetColor(0, kFirst);
  g->SetColor(1, kSecond);
  g->SetGridLines(1);
  return g;
}

std::map<COLORREF, int> Histogram(const MemoryDc &dc) {
  std::map<COLORREF, int> h;
  for (int y = 0; y < dc.extent().cy; ++y)
    for (int x = 0; x < dc.extent().cx; ++x) ++h[dc.GetPixel(x, y)];
  return h;
}

TEST(ChartPictures, AllElevenTypesWithTwoSeries) {
  const std::string dir = KT_SCREENSHOT_DIR;
  std::filesystem::create_directories(dir);
  auto shade = [](COLORREF c, int by) {
    auto part = [by](int v) { return uint8_t(std::clamp(v + by, 0, 255)); };
    return RGB(part(platform::gdi::GetRValue(c)), part(platform::gdi::GetGValue(c)), part(platform::gdi::GetBValue(c)));
  };
  for (int type : kAllTypes) {
    auto g = TwoSeriesChart(type);
    MemoryDc dc(480, 360);
    g->DrawGraph(dc, {0, 0, 480, 360}, 0);
    const std::string path = dir + "/chart_type_" + std::to_string(type) + ".png";
    std::string error;
    ASSERT_TRUE(dc.bitmap().writePng(path, &error)) << error;
    std::map<COLORREF, int> h = Histogram(dc);
    auto count = [&](COLORREF c) { return h.count(c) ? h[c] : 0; };
    // Each legend swatch alone holds about 60 pixels of its colour; the
    // body must add more.
    const int swatch = 120;
    switch (type) {
      case ScatterChart: {
        // No legend and black dots: one at each series' place.
        const double xs = (g->lastXTick() - g->originX()) / 100.0, ys = (g->originY() - g->lastYTick()) / 100.0;
        for (auto [gx, gy] : {std::pair{30, 60}, {70, 20}}) {
          const int x = int(gx * xs) + g->originX(), y = g->originY() - int(gy * ys);
          EXPECT_EQ(dc.GetPixel(x, y), RGB(0, 0, 0)) << gx << " at " << x << "," << y;
          EXPECT_GT(x, g->originX() + 50);
        }
        break;
      }
      case BoxWhiskerChart:
        EXPECT_GT(count(RGB(255, 0, 0)), 20) << type;  // the medians
        EXPECT_GT(count(RGB(0, 0, 0)), 2000) << type;  // the boxes
        break;
      case Line3DChart:
        // Ribbon faces in the lighter or darker shade of each group.
        EXPECT_GT(count(shade(kFirst, 35)) + count(shade(kFirst, -55)), 50) << type;
        EXPECT_GT(count(shade(kSecond, 35)) + count(shade(kSecond, -55)), 50) << type;
        break;
      default:
        EXPECT_GT(count(kFirst), swatch) << type;
        EXPECT_GT(count(kSecond), swatch) << type;
        if (type == Bar3DChart || type == StackedBar3DChart) {
          EXPECT_GT(count(shade(kFirst, 35)), 20) << type;
          EXPECT_GT(count(shade(kSecond, -35)), 20) << type;
        }
        if (type == Pie3DChart) {
          EXPECT_GT(count(shade(kFirst, -35)) + count(shade(kSecond, -35)), 20) << type;
        }
    }
    // The title is drawn in black near the top.
    bool titleInk = false;
    for (int y = 10; y < 34 && !titleInk; ++y)
      for (int x = 100; x < 380 && !titleInk; ++x) titleInk = dc.GetPixel(x, y) == RGB(0, 0, 0);
    EXPECT_TRUE(titleInk) << type;
  }
}

TEST(ChartPictures, HostStatusPieShowsItsTwoColours) {
  auto g = HostStatusChart({0, 3, 1, 0});
  MemoryDc dc(300, 300);
  g->DrawGraph(dc, {0, 0, 300, 300}, 1);
  ASSERT_TRUE(dc.bitmap().writePng(std::string(KT_SCREENSHOT_DIR) + "/chart_host_status.png"));
  std::map<COLORREF, int> h = Histogram(dc);
  // Three quarters yellow, one quarter red (plus the swatches).
  const int yellow = h[RGB(230, 200, 0)], red = h[RGB(220, 0, 0)];
  EXPECT_GT(yellow, 2 * red);
  EXPECT_GT(red, 300);
}

}  // namespace
