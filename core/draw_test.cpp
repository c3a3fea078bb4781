// The time graph, the alarm graph and the bar control, drawn from known
// samples into a recording DC. Expected positions are worked out by hand from
// the graph rules: x = plot right - age x pixels-per-unit / unit, y = zero
// line - value x plot height / range.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/draw.h"
#include "core/draw_graph_fixture.h"

namespace {

using namespace platform::gdi;
using drawtest::Graph;
using drawtest::Ops;
using drawtest::Series;

class DrawGraph : public drawtest::DrawFixture {};

TEST_F(DrawGraph, LiveLineSeriesIsPlacedByAgeAndValue) {
  // Plot 100 x 51 (height 50), range 0..100 so the zero line is y 50; one
  // unit is 1000 ms and 2 pixels.
  data.rings[0] = {{100000, FakeDouble(50)}, {95000, FakeDouble(100)}, {90000, FakeDouble(0)}, {85000, FakeInt(20)}};
  Graph g;
  g.series = {Series{}};
  RecordingDc dc;
  g.draw(dc);
  EXPECT_EQ(Ops(dc, {"IntersectClipRect", "SelectPen", "MoveTo", "LineTo", "RemoveClip"}),
            (std::vector<std::string>{"IntersectClipRect(0, 0, 100, 51)", "SelectPen(0, 1, 16711680)",
                                      "MoveTo(100, 25)", "LineTo(90, 0)", "LineTo(80, 50)", "LineTo(70, 40)",
                                      "SelectPen(0, 1, 0)", "RemoveClip()"}));
  EXPECT_DOUBLE_EQ(g.maxValue.AsDouble(), 100);
  EXPECT_EQ(g.maxValue.GetKind(), kSampleKindDouble);
  EXPECT_DOUBLE_EQ(g.minValue.AsDouble(), 0);
}

TEST_F(DrawGraph, GapsBreakLinesAndColumns) {
  // Refresh 5000: a step is a gap above max(2 x 5000, 10000) ms.
  data.rings[0] = {{100000, FakeDouble(50)}, {91000, FakeDouble(50)}, {80000, FakeDouble(50)}, {78000, FakeDouble(50)}};
  Graph g;
  g.series = {Series{}};
  RecordingDc line;
  g.draw(line);
  EXPECT_EQ(Ops(line, {"MoveTo", "LineTo"}),
            (std::vector<std::string>{"MoveTo(100, 25)", "LineTo(82, 25)", "MoveTo(60, 25)", "LineTo(56, 25)"}));

  g.series[0].mark = 1;
  RecordingDc columns;
  g.draw(columns);
  std::set<long long> xs;
  for (const DcCall &c : columns.calls())
    if (c.op == "MoveTo") xs.insert(c.args[0]);
  // Columns 100 .. 83 for the first step, none across the gap, 60 .. 57 after.
  for (long long x = 56; x <= 100; ++x) EXPECT_EQ(xs.count(x), (x >= 83 || (x >= 57 && x <= 60)) ? 1u : 0u) << x;
}

TEST_F(DrawGraph, ColumnsInterpolateBetweenPointsAndLinesLieOnTop) {
  // Points (100, 25) and (96, 0): four columns from x 100 down to 97, their
  // tops 25 + (25 - 50) x k / 4 for k = 0..3.
  data.rings[0] = {{100000, FakeDouble(50)}, {98000, FakeDouble(100)}};
  Graph g;
  g.series = {Series{}};
  g.series[0].mark = 2;  // both passes
  RecordingDc dc;
  g.draw(dc);
  EXPECT_EQ(Ops(dc, {"MoveTo", "LineTo"}),
            (std::vector<std::string>{"MoveTo(100, 50)", "LineTo(100, 25)", "MoveTo(99, 50)", "LineTo(99, 19)",
                                      "MoveTo(98, 50)", "LineTo(98, 13)", "MoveTo(97, 50)", "LineTo(97, 7)",
                                      "MoveTo(100, 25)", "LineTo(96, 0)"}));

  // Two points in one pixel column: that column alone, up to the newer one.
  data.rings[0] = {{99900, FakeDouble(50)}, {99800, FakeDouble(100)}};
  g.series[0].mark = 1;
  RecordingDc same;
  g.draw(same);
  EXPECT_EQ(Ops(same, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(99, 50)", "LineTo(99, 25)"}));
}

TEST_F(DrawGraph, CounterSeriesDrawsRatesPerSecond) {
  Graph g;
  g.series = {Series{}};
  g.series[0].counter = 1;
  g.yMax = FakeDouble(200);

  // 1000 -> 400 over 6 s read newest first: a rate of 100 a second, one point.
  data.rings[0] = {{100000, FakeInt(1000)}, {94000, FakeInt(400)}};
  RecordingDc two;
  g.draw(two);
  EXPECT_EQ(Ops(two, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(88, 25)"}));
  EXPECT_DOUBLE_EQ(g.maxValue.AsDouble(), 100);

  data.rings[0] = {{100000, FakeInt(1000)}};
  RecordingDc one;
  g.draw(one);
  EXPECT_TRUE(Ops(one, {"MoveTo", "LineTo"}).empty());

  // In a summary mode a stored rate is drawn as it is.
  g.mode = 1;
  g.series[0].storedRate = 1;
  g.xScale = 1;
  data.files[{1, 1}] = {{uint32_t(now - 300), FakeDouble(100)}, {uint32_t(now - 600), FakeDouble(50)}};
  RecordingDc stored;
  g.draw(stored);
  EXPECT_EQ(Ops(stored, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(99, 25)", "LineTo(98, 38)"}));
}

// A counter's rate across a wrap counts the rise through the top, as the
// summaries count it; a reset (the agent restarted) draws no point, and the
// line breaks there instead of plunging to a huge negative rate. Readings 5 s
// apart, newest first; a point lies at the older reading's place, y = 50 -
// rate / 4 (range 0..200).
TEST_F(DrawGraph, CounterWrapCountsAcrossItAndResetBreaksTheLine) {
  Graph g;
  g.series = {Series{}};
  g.series[0].counter = 1;
  g.yMax = FakeDouble(200);

  // 32 bits: 4294967096 -> 300 rose by 500 in 5 s: 100 a second.
  data.rings[0] = {{100000, FakeInt(700)},
                   {95000, FakeInt(300)},
                   {90000, FakeInt(4294967096ULL)},
                   {85000, FakeInt(4294966896ULL)},
                   {80000, FakeInt(4294966696ULL)}};
  RecordingDc wrap;
  g.draw(wrap);
  EXPECT_EQ(Ops(wrap, {"MoveTo", "LineTo"}),
            (std::vector<std::string>{"MoveTo(90, 30)", "LineTo(80, 25)", "LineTo(70, 40)", "LineTo(60, 40)"}));
  EXPECT_DOUBLE_EQ(g.maxValue.AsDouble(), 100);

  // 64 bits: 2^64 - 100 -> 400 rose by 500.
  data.rings[0] = {{100000, FakeInt(800)}, {95000, FakeInt(400)}, {90000, FakeInt(0xFFFFFFFFFFFFFF9CULL)}};
  g.maxValue = g.minValue = SampleValueStruct{};
  RecordingDc wide;
  g.draw(wide);
  EXPECT_EQ(Ops(wide, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(90, 30)", "LineTo(80, 25)"}));

  // snmpd restarted between 85 s and 90 s: 3000200 -> 100.
  data.rings[0] = {{100000, FakeInt(700)},
                   {95000, FakeInt(300)},
                   {90000, FakeInt(100)},
                   {85000, FakeInt(3000200)},
                   {80000, FakeInt(3000000)}};
  g.maxValue = g.minValue = SampleValueStruct{};
  RecordingDc reset;
  g.draw(reset);
  EXPECT_EQ(Ops(reset, {"MoveTo", "LineTo"}),
            (std::vector<std::string>{"MoveTo(90, 30)", "LineTo(80, 40)", "MoveTo(60, 40)"}));
  EXPECT_DOUBLE_EQ(g.maxValue.AsDouble(), 80);
  EXPECT_DOUBLE_EQ(g.minValue.AsDouble(), 0);

  // Columns: none across the reset either.
  g.series[0].mark = 1;
  RecordingDc columns;
  g.draw(columns);
  std::set<long long> xs;
  for (const DcCall &c : columns.calls())
    if (c.op == "MoveTo") xs.insert(c.args[0]);
  for (long long x = 55; x <= 100; ++x) EXPECT_EQ(xs.count(x), (x >= 81 && x <= 90) ? 1u : 0u) << x;
}

TEST_F(DrawGraph, FlatRangeDrawsOnThePlotBottom) {
  data.rings[0] = {{100000, FakeDouble(50)}, {95000, FakeDouble(20)}};
  Graph g;
  g.series = {Series{}};
  for (bool automatic : {false, true}) {
    g.yMax = g.yMin = FakeDouble(50);
    g.maxAuto = g.minAuto = automatic;
    g.maxValue = g.minValue = FakeInt(0);
    RecordingDc dc;
    g.draw(dc);
    EXPECT_EQ(Ops(dc, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(100, 50)", "LineTo(90, 50)"}))
        << automatic;
    EXPECT_DOUBLE_EQ(g.maxValue.AsDouble(), 50);
  }
}

TEST_F(DrawGraph, AutomaticRangeFollowsTheDataDrawn) {
  // Automatic top 200 from the last drawing, automatic bottom above 0 becomes
  // 0: the zero line is the plot's bottom and 150 lies 3/4 of the way up.
  data.rings[0] = {{100000, FakeDouble(150)}, {95000, FakeDouble(50)}};
  Graph g;
  g.series = {Series{}};
  g.maxAuto = g.minAuto = true;
  g.maxValue = FakeDouble(200);
  g.minValue = FakeDouble(10);
  RecordingDc dc;
  g.draw(dc);
  EXPECT_EQ(Ops(dc, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(100, 13)", "LineTo(90, 38)"}));
  EXPECT_DOUBLE_EQ(g.maxValue.AsDouble(), 150);
  EXPECT_DOUBLE_EQ(g.minValue.AsDouble(), 0);

  // Negative data: the bottom follows it, the top stays at least 0.
  data.rings[0] = {{100000, FakeDouble(-40)}};
  g.maxValue = FakeInt(0);
  g.minValue = FakeDouble(-80);
  RecordingDc negative;
  g.draw(negative);
  // Range 0..-80: zero line at the top; -40 half way down.
  EXPECT_EQ(Ops(negative, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(100, 25)"}));
  EXPECT_DOUBLE_EQ(g.maxValue.AsDouble(), 0);
  EXPECT_DOUBLE_EQ(g.minValue.AsDouble(), -40);
}

TEST_F(DrawGraph, SamplesEndAtTheLeftEdgeOrWhenTheyRunRight) {
  Graph g;
  g.series = {Series{}};
  g.series[0].refresh = 60000;  // no gaps here
  // 60 s old is x -20: still drawn, and nothing older is read.
  data.rings[0] = {{100000, FakeDouble(0)}, {40000, FakeDouble(0)}, {39000, FakeDouble(0)}};
  RecordingDc left;
  g.draw(left);
  EXPECT_EQ(Ops(left, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(100, 50)", "LineTo(-20, 50)"}));

  // A sample newer than the one before it ends the series.
  data.rings[0] = {{100000, FakeDouble(0)}, {90000, FakeDouble(0)}, {95000, FakeDouble(0)}, {80000, FakeDouble(0)}};
  RecordingDc right;
  g.draw(right);
  EXPECT_EQ(Ops(right, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(100, 50)", "LineTo(80, 50)"}));

  // A ring stamp of 0 (never written) ends it too, as does the history size.
  data.rings[0] = {{100000, FakeDouble(0)}, {99000, FakeDouble(0)}, {0, FakeDouble(0)}, {97000, FakeDouble(0)}};
  RecordingDc empty;
  g.draw(empty);
  EXPECT_EQ(Ops(empty, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(100, 50)", "LineTo(98, 50)"}));
  g.series[0].history = 1;
  RecordingDc limited;
  g.draw(limited);
  EXPECT_EQ(Ops(limited, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(100, 50)"}));
}

TEST_F(DrawGraph, LookBackMovesTheRightEdgeIntoThePast) {
  // The right edge shows 5 s ago (tick 95000): newer samples are passed over.
  data.rings[0] = {{100000, FakeDouble(0)}, {97000, FakeDouble(0)}, {95000, FakeDouble(0)}, {94000, FakeDouble(0)},
                   {90000, FakeDouble(0)}};
  Graph g;
  g.series = {Series{}};
  g.lookBack = 5;
  RecordingDc dc;
  g.draw(dc);
  EXPECT_EQ(Ops(dc, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(98, 50)", "LineTo(90, 50)"}));
}

TEST_F(DrawGraph, TickWrapKeepsTheOrderOfSamples) {
  // The tick wrapped 1 s ago: a stamp from before the wrap is 3 s old.
  clock.setTick(1000);
  data.rings[0] = {{1000, FakeDouble(0)}, {uint32_t(-2000), FakeDouble(0)}};
  Graph g;
  g.series = {Series{}};
  RecordingDc dc;
  g.draw(dc);
  EXPECT_EQ(Ops(dc, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(100, 50)", "LineTo(94, 50)"}));
}

TEST_F(DrawGraph, SeriesSourcesByMode) {
  // Ring of sequence id -1 is not drawn live; the same series is drawn from
  // its summary file in mode 1, and a series without a file is skipped.
  Series ringless{};
  ringless.seqId = -1;
  ringless.targetId = 7;
  ringless.colour = RGB(255, 0, 0);
  Series fileless{};
  fileless.targetId = 8;
  fileless.seqId = 1;
  fileless.colour = RGB(0, 255, 0);
  data.rings[-1] = {{100000, FakeDouble(0)}};
  data.rings[1] = {{100000, FakeDouble(100)}};
  data.files[{7, 1}] = {{uint32_t(now - 300), FakeDouble(50)}, {uint32_t(now - 3000), FakeDouble(100)}};

  Graph g;
  g.series = {ringless, fileless};
  RecordingDc live;
  g.draw(live);
  EXPECT_EQ(Ops(live, {"SelectPen", "MoveTo", "LineTo"}),
            (std::vector<std::string>{"SelectPen(0, 1, 65280)", "MoveTo(100, 0)", "SelectPen(0, 1, 0)"}));

  // Mode 1: a record is 300 s and, at x scale 1, one pixel.
  g.mode = 1;
  g.xScale = 1;
  RecordingDc summary;
  g.draw(summary);
  EXPECT_EQ(Ops(summary, {"SelectPen", "MoveTo", "LineTo"}),
            (std::vector<std::string>{"SelectPen(0, 1, 255)", "MoveTo(99, 25)", "LineTo(90, 0)", "SelectPen(0, 1, 0)",
                                      "SelectPen(0, 1, 65280)", "SelectPen(0, 1, 0)"}));
  EXPECT_EQ(data.opened, 1);
  EXPECT_EQ(data.closed, 1);
}

TEST_F(DrawGraph, OffsetAndMultiplierApplyBeforeScaling) {
  data.rings[0] = {{100000, FakeDouble(10)}};
  Graph g;
  g.series = {Series{}};
  g.series[0].offset = 15;
  g.series[0].multiplier = 2;  // (10 + 15) x 2 = 50
  g.yScale = 1.5f;             // 50 x 50 / 100 x 1.5 = 37
  RecordingDc dc;
  g.draw(dc);
  EXPECT_EQ(Ops(dc, {"MoveTo"}), (std::vector<std::string>{"MoveTo(100, 13)"}));
}

TEST_F(DrawGraph, ZeroLineOfBareGraphs) {
  data.rings[0] = {};
  Graph g;
  g.series = {Series{}};
  g.yMin = FakeDouble(-100);  // zero half way: y 25
  for (uint8_t type : {0, 1, 9}) {
    g.type = type;
    RecordingDc dc;
    g.draw(dc);
    const std::string right = type == 1 ? "98" : "101";
    auto ops = Ops(dc, {"SelectPen", "MoveTo", "LineTo"});
    auto at = std::find(ops.begin(), ops.end(), "SelectPen(2, 1, 0)");
    ASSERT_NE(at, ops.end()) << int(type);
    EXPECT_EQ(*(at + 1), "MoveTo(0, 25)");
    EXPECT_EQ(*(at + 2), "LineTo(" + right + ", 25)");
  }
  g.type = 0;
  g.yMin = FakeDouble(0);
  RecordingDc none;
  g.draw(none);
  EXPECT_TRUE(Ops(none, {"MoveTo", "LineTo"}).empty());
}

TEST_F(DrawGraph, AlarmGraphFillsStretchesByCondition) {
  // Mode 255: stamps in seconds, 10 s a unit, 1 pixel a unit; plot 100 x 41
  // (height 40): fills from y 20 to 40.
  Graph g;
  g.series = {Series{}};
  g.mode = 255;
  g.liveUnit = 10;
  g.xScale = 1;
  g.rect = {0, 0, 100, 41};
  data.files[{1, 255}] = {{uint32_t(now - 100), FakeInt(0)}, {uint32_t(now - 200), FakeInt(2)},
                          {uint32_t(now - 300), FakeInt(1)}};
  RecordingDc dc;
  g.draw(dc);
  EXPECT_EQ(Ops(dc, {"FillRect"}),
            (std::vector<std::string>{"FillRect(90, 20, 100, 40, 65280)", "FillRect(80, 20, 90, 40, 49407)",
                                      "FillRect(70, 20, 80, 40, 255)"}));
  EXPECT_TRUE(Ops(dc, {"MoveTo", "LineTo"}).empty());

  // Starting (newest) fills nothing and marks up; the OK before it is grey up
  // to the right edge; Stopped is dark grey with its mark pointing down.
  data.files[{1, 255}] = {{uint32_t(now - 100), FakeInt(4)}, {uint32_t(now - 200), FakeInt(0)},
                          {uint32_t(now - 300), FakeInt(3)}};
  RecordingDc marks;
  g.draw(marks);
  EXPECT_EQ(Ops(marks, {"FillRect", "MoveTo", "LineTo"}),
            (std::vector<std::string>{"MoveTo(90, 5)", "LineTo(90, 15)", "MoveTo(90, 5)", "LineTo(87, 8)",
                                      "MoveTo(90, 5)", "LineTo(93, 8)", "FillRect(80, 20, 100, 40, 8421504)",
                                      "FillRect(70, 20, 80, 40, 4210752)", "MoveTo(70, 5)", "LineTo(70, 15)",
                                      "MoveTo(70, 15)", "LineTo(67, 12)", "MoveTo(70, 15)", "LineTo(73, 12)"}));
}

TEST_F(DrawGraph, BarControlComparesTheRangeWithTheReference) {
  struct Case {
    double top, reference;
    std::vector<std::string> fills;
  };
  // Graph rectangle 100 x 41: the strip is x 98..99.
  const std::vector<Case> cases = {
      {200, 100, {"FillRect(98, 0, 100, 41, 16777215)", "FillRect(98, 21, 100, 41, 4259648)", "FillRect(98, 0, 100, 21, 255)"}},
      {50, 100, {"FillRect(98, 0, 100, 41, 16777215)", "FillRect(98, 21, 100, 41, 4259648)"}},
      {50, 0, {"FillRect(98, 0, 100, 41, 16777215)"}},
      {0, 100, {"FillRect(98, 0, 100, 41, 16777215)"}},
  };
  for (const Case &c : cases) {
    RecordingDc dc;
    Draw::DrawBarControlV2(dc, {0, 0, 100, 41}, 1.0f, FakeDouble(c.top), FakeDouble(0), false, false, FakeDouble(999),
                           FakeDouble(c.reference), RGB(0, 0, 255), 0, 1);
    EXPECT_EQ(Ops(dc, {"FillRect"}), c.fills) << c.top << " " << c.reference;
    EXPECT_EQ(Ops(dc, {"SelectPen", "MoveTo", "LineTo"}),
              (std::vector<std::string>{"SelectPen(0, 1, 16711680)", "MoveTo(97, 41)", "LineTo(97, -1)",
                                        "MoveTo(99, 39)", "LineTo(97, 39)", "MoveTo(99, 31)", "LineTo(97, 31)",
                                        "MoveTo(99, 23)", "LineTo(97, 23)", "MoveTo(99, 15)", "LineTo(97, 15)",
                                        "MoveTo(99, 7)", "LineTo(97, 7)", "SelectPen(0, 1, 0)"}));
  }
  RecordingDc off;
  Draw::DrawBarControlV2(off, {0, 0, 100, 41}, 1.0f, FakeDouble(1), FakeDouble(0), false, false, FakeDouble(1),
                         FakeDouble(1), 0, 0, 0);
  EXPECT_TRUE(off.calls().empty());

  // Through the graph: type 1 hands over the automatic top as it was on entry.
  data.rings[0] = {{100000, FakeDouble(10)}};
  Graph g;
  g.series = {Series{}};
  g.type = 1;
  g.rect = {0, 0, 100, 41};
  g.maxAuto = true;
  g.maxValue = FakeDouble(200);
  g.reference = FakeDouble(100);
  RecordingDc graph;
  g.draw(graph);
  auto fills = Ops(graph, {"FillRect"});
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[2], "FillRect(98, 0, 100, 21, 255)");
}

TEST(DrawRects, PlotAreasAndStops) {
  struct Case {
    uint8_t type, mode;
    Draw::Rect rect;
    int width;
    unsigned pixels;
  };
  const Case cases[] = {
      {1, 0, {0, 0, 97, 100}, 97, 97},    {2, 0, {5, 5, 60, 70}, 55, 55}, {2, 255, {5, 5, 90, 70}, 85, 85},
      {3, 0, {0, 0, 100, 100}, 100, 100}, {4, 1, {0, 0, 100, 100}, 100, 100}, {0, 0, {0, 0, 100, 100}, 100, 100},
  };
  for (const Case &c : cases) {
    Draw::Rect r{0, 0, 100, 100};
    EXPECT_EQ(Draw::GetGraphRect(r, c.type, c.mode), c.width) << int(c.type);
    EXPECT_EQ(r, c.rect) << int(c.type);
    EXPECT_EQ(Draw::GetNoPixals({0, 0, 100, 100}, c.type, c.mode), c.pixels) << int(c.type);
  }
  EXPECT_FALSE(Draw::TestDrawStop(9, 0, 0, 10));
  EXPECT_TRUE(Draw::TestDrawStop(10, 0, 0, 10));
  EXPECT_FALSE(Draw::TestDrawStop(359, 0, 1, 10));
  EXPECT_TRUE(Draw::TestDrawStop(360, 0, 255, 10000));
}

}  // namespace
