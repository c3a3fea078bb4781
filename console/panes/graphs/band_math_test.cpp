// The graph bands' arithmetic: the time ruler's geometry, units, labels and
// drags, stored time-line settings (damaged ones included), the pane's
// time-line commands at their limits, the band and show-all layouts,
// scrolling, the second drawing pass, the zoom selection and the printout's
// scales and legend shortening.
#include "console/panes/graphs/band_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "console/config/app_settings.h"
#include "core/draw.h"
#include "tests/test_root.h"

namespace {

using graphs::Rect;
using graphs::TimeLineState;

int SixPerChar(const std::string &s) { return int(s.size()) * 6; }

SampleValueStruct D(double v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, sizeof v);
  s.Kind = kSampleKindDouble;
  return s;
}

TimeLineState Line(float scale, uint32_t windowOffset, uint32_t rulerOffset, uint32_t span, uint32_t step = 40) {
  TimeLineState t;
  t.RulerScale = scale;
  t.WindowOffset = windowOffset;
  t.RulerOffset = rulerOffset;
  t.WindowSpan = span;
  t.StepSeconds = step;
  return t;
}

TEST(TimeRuler, WindowEdgesFollowOffsetsSpanAndScale) {
  struct Case {
    float scale;
    uint32_t windowOffset, rulerOffset, span;
    int left, right;
  } cases[] = {
      {64, 0, 0, 185, 598, 600},        // 185 / 64 rounds toward zero: 2 pixels
      {64, 640, 0, 640, 580, 590},      // ends 10 pixels back, 10 wide
      {1, 300, 100, 50, 350, 400},      // the ruler itself moved back 100 s
      {64, 0, 640, 185, 608, 610},      // ruler further back than the window's end: right of the ruler's edge
      {0.5f, 10, 0, 10, 560, 580},
  };
  for (const Case &c : cases) {
    const graphs::RulerEdges e = graphs::RulerWindowEdges({0, 0, 600, 30}, Line(c.scale, c.windowOffset, c.rulerOffset, c.span));
    EXPECT_EQ(e.Left, c.left) << c.scale << " " << c.windowOffset << " " << c.rulerOffset;
    EXPECT_EQ(e.Right, c.right) << c.scale << " " << c.windowOffset << " " << c.rulerOffset;
  }
}

TEST(TimeRuler, UnitsFollowHalfTheCoveredTime) {
  struct Case {
    int width;
    float scale;
    uint32_t rulerOffset;
    const char *unit;
    uint32_t unitSeconds;
  } cases[] = {
      {100, 1, 0, "Secs", 1},        // 100 s: half is 50
      {100, 1.2f, 0, "Secs", 1},     // 120 s: half is 60, not above
      {100, 2, 0, "Mins", 60},       // 200 s
      {100, 72, 0, "Mins", 60},      // 7200 s: half is 3600, not above
      {100, 100, 0, "Hrs", 3600},
      {600, 64, 0, "Hrs", 3600},     // 38400 s: half 19200
      {100, 2000, 5000, "Days", 86400},
  };
  for (const Case &c : cases) {
    const graphs::RulerScaleMarks m = graphs::RulerScale({0, 0, c.width, 30}, Line(c.scale, 0, c.rulerOffset, 185), SixPerChar);
    EXPECT_STREQ(m.Unit, c.unit) << c.width << " x " << c.scale;
    EXPECT_EQ(m.UnitSeconds, c.unitSeconds) << c.width << " x " << c.scale;
  }
}

TEST(TimeRuler, TicksAndLabelsOfASixHundredPixelRuler) {
  // 38400 s in hours; the left end's label "10.0 Hrs" is 48 pixels wide, so
  // 600 / 72 = 8 labels, a step of round(10.67 / 8) = 1 hour = 56.25 pixels.
  const graphs::RulerScaleMarks m = graphs::RulerScale({0, 0, 600, 30}, Line(64, 0, 0, 185), SixPerChar);
  EXPECT_EQ(m.LabelCount, 8);
  ASSERT_EQ(m.Ticks.size(), 11u);
  EXPECT_EQ(m.Ticks[0].X, 600);
  EXPECT_EQ(m.Ticks[0].Label, "0.0 Hrs");
  EXPECT_EQ(m.Ticks[1].X, 543);
  EXPECT_EQ(m.Ticks[1].Label, "1.0 Hrs");
  EXPECT_EQ(m.Ticks[10].X, 37);
  EXPECT_EQ(m.Ticks[10].Label, "10.0 Hrs");

  // The ruler moved back 5400 s: the first tick is the newest whole hour
  // (3600 s), 28 pixels right of the edge.
  const graphs::RulerScaleMarks back = graphs::RulerScale({0, 0, 600, 30}, Line(64, 0, 5400, 185), SixPerChar);
  ASSERT_FALSE(back.Ticks.empty());
  EXPECT_EQ(back.Ticks[0].X, 628);
  EXPECT_EQ(back.Ticks[0].Label, "1.0 Hrs");

  // Labels too wide for the ruler: none, and no ticks.
  const graphs::RulerScaleMarks none =
      graphs::RulerScale({0, 0, 600, 30}, Line(64, 0, 0, 185), [](const std::string &) { return 1000; });
  EXPECT_EQ(none.LabelCount, 0);
  EXPECT_TRUE(none.Ticks.empty());
  EXPECT_EQ(graphs::RulerLabel(7199, 3600, "Hrs"), "1.0 Hrs");
}

TEST(TimeRuler, LeftEdgeDragsRescaleByWholeFactors) {
  // The window is 640 s = 10 pixels at 64 s a pixel.
  const TimeLineState t = Line(64, 0, 0, 640, 40);
  struct Case {
    int dx;  // > 0 left, < 0 right
    uint32_t step, span;
  } cases[] = {
      {10, 80, 1280},   // its own width: k = trunc(1 + 1.5) = 2
      {1, 40, 640},     // k = trunc(0.1 + 1.5) = 1
      {25, 160, 2560},  // k = trunc(2.5 + 1.5) = 4
      {-10, 20, 320},   // right by its width: halves
      {-4, 40, 640},    // k = trunc(0.4 + 1.5) = 1
  };
  for (const Case &c : cases) {
    graphs::RulerPending p{t.StepSeconds, t.WindowSpan};
    p = c.dx > 0 ? graphs::RulerDragLeft(c.dx, t) : graphs::RulerDragRight(-c.dx, t, p);
    EXPECT_EQ(p.Step, c.step) << c.dx;
    EXPECT_EQ(p.Span, c.span) << c.dx;
  }
  // Right so far that step / k would be 0: the pending values stay.
  const TimeLineState small = Line(64, 0, 0, 640, 2);
  const graphs::RulerPending kept = graphs::RulerDragRight(100, small, {2, 640});
  EXPECT_EQ(kept.Step, 2u);
  EXPECT_EQ(kept.Span, 640u);
}

TEST(TimeRuler, MovingTheWindowNeverGoesPastNow) {
  EXPECT_EQ(graphs::RulerMoveWindow(1000, -2, 64), 1128u);  // left: further back
  EXPECT_EQ(graphs::RulerMoveWindow(1000, 3, 64), 808u);
  EXPECT_EQ(graphs::RulerMoveWindow(100, 2, 64), 100u);  // the step is larger than the offset: unchanged
  EXPECT_EQ(graphs::RulerMoveWindow(128, 2, 64), 0u);
}

TEST(TimeLine, StoredValuesAreClampedWhenLoaded) {
  kttest::TestRoot root;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    bool write;
    float scale;
    int32_t step, span;
    float wantScale;
    uint32_t wantStep, wantSpan;
  } cases[] = {
      {false, 0, 0, 0, 64.0f, 40, 185},  // nothing stored: the defaults
      {true, 32.0f, 10, 300, 32.0f, 10, 300},
      {true, 0.0f, 0, 0, 64.0f, 1, 185},
      {true, -1.0f, -1, -1, 64.0f, 1, 185},
      {true, nan, 40, 185, 64.0f, 40, 185},
      {true, inf, 40, 185, 64.0f, 40, 185},
      {true, 0.01f, 40, 185, 0.1f, 40, 185},
      {true, 1e30f, 0x7FFFFFFF, 0x7FFFFFFF, 864000.0f, 864000, 0x7FFFFFFF},
  };
  for (const Case &c : cases) {
    if (c.write) {
      uint8_t bytes[4];
      TimeLineState::ScaleToBytes(c.scale, bytes);
      ASSERT_EQ(config::WriteSettingBinary("TimeSlider-OnePixalIsXSec", bytes), 0);
      ASSERT_EQ(config::WriteSettingDword("TimeSlider-RefreshRate", c.step), 0);
      ASSERT_EQ(config::WriteSettingDword("TimeSlider-DisplayingXSecs", c.span), 0);
    }
    const TimeLineState t = TimeLineState::Load();
    EXPECT_EQ(t.RulerScale, c.wantScale) << c.scale;
    EXPECT_EQ(t.StepSeconds, c.wantStep) << c.step;
    EXPECT_EQ(t.WindowSpan, c.wantSpan) << c.span;
    EXPECT_EQ(t.WindowOffset, 0u);
    EXPECT_EQ(t.RulerOffset, 0u);
    // Whatever was loaded, the ruler's arithmetic stays finite.
    const graphs::RulerEdges e = graphs::RulerWindowEdges({0, 0, 600, 30}, t);
    EXPECT_LE(e.Left, e.Right);
    EXPECT_FALSE(graphs::RulerScale({0, 0, 600, 30}, t, SixPerChar).Ticks.empty());
  }
  // 64.0 is stored as the float's four bytes, little-endian.
  uint8_t bytes[4];
  TimeLineState::ScaleToBytes(64.0f, bytes);
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0x00);
  EXPECT_EQ(bytes[2], 0x80);
  EXPECT_EQ(bytes[3], 0x42);
  // Saved values read back.
  TimeLineState saved = Line(16.0f, 0, 0, 999, 7);
  saved.Save();
  const TimeLineState back = TimeLineState::Load();
  EXPECT_EQ(back.RulerScale, 16.0f);
  EXPECT_EQ(back.StepSeconds, 7u);
  EXPECT_EQ(back.WindowSpan, 999u);
}

TEST(TimeLine, CommandsStopAtTheirLimits) {
  TimeLineState t = Line(64, 0, 100, 185);
  t.MoveForward();
  EXPECT_EQ(t.RulerOffset, 0u);  // 100 - 384 is not above 0
  t.MoveBack();
  EXPECT_EQ(t.RulerOffset, 384u);
  t.MoveBack();
  EXPECT_EQ(t.RulerOffset, 768u);
  t.MoveForward();
  EXPECT_EQ(t.RulerOffset, 384u);
  // Held at the far end instead of wrapping round to "now".
  t.RulerScale = 864000.0f * 0.9f;
  for (int i = 0; i < 2000; ++i) t.MoveBack();
  EXPECT_EQ(t.RulerOffset, TimeLineState::kMaxRulerOffset);

  t.RulerScale = 0.15f;
  EXPECT_FALSE(t.ZoomIn());  // 0.075 is not above 0.1
  EXPECT_EQ(t.RulerScale, 0.15f);
  t.RulerScale = 0.4f;
  EXPECT_TRUE(t.ZoomIn());
  EXPECT_EQ(t.RulerScale, 0.2f);
  t.RulerScale = 432000.0f;
  EXPECT_FALSE(t.ZoomOut());  // 864000 is not below 864000
  t.RulerScale = 64.0f;
  EXPECT_TRUE(t.ZoomOut());
  EXPECT_EQ(t.RulerScale, 128.0f);
  t.SpanFromTiles(300);
  EXPECT_EQ(t.WindowSpan, 300u * 40u);
}

TEST(BandLayout, ColumnAndShowAllWindow) {
  // A column 300 pixels high: bands of 100 pixels, content below the window.
  EXPECT_EQ(graphs::ColumnBandHeight(300), 100);
  EXPECT_EQ(graphs::ColumnBandHeight(1000), 200);
  const Rect client{0, 0, 400, 300};
  EXPECT_EQ(graphs::ColumnBandRect(client, 0, 0), (Rect{4, 4, 396, 100}));
  EXPECT_EQ(graphs::ColumnBandRect(client, 4, 0), (Rect{4, 404, 396, 500}));
  EXPECT_EQ(graphs::ColumnBandRect(client, 1, 30), (Rect{4, 74, 396, 170}));
  EXPECT_TRUE(graphs::NeedsVerticalBar(300, 504));

  // Two targets in a window 700 pixels high.
  EXPECT_EQ(graphs::LegendHeight(2), 49);
  const Rect window{0, 0, 500, 700};
  const graphs::ShowAllBuild b = graphs::BuildShowAll(window, 2);
  EXPECT_EQ(b.LegendBlock, 54);
  const int builtTops[5] = {59, 188, 317, 446, 575};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(b.Bands[i].top, builtTops[i]) << i;
    EXPECT_EQ(b.Bands[i].height(), 119) << i;
    EXPECT_EQ(b.Bands[i].left, 5);
    EXPECT_EQ(b.Bands[i].right, 495);
  }
  bool none[5] = {};
  const graphs::ShowAllLayout l = graphs::LayoutShowAll(window, 2, b.LegendBlock, b.ContentHeight, none, 0);
  const int tops[5] = {59, 183, 312, 441, 570}, bottoms[5] = {178, 307, 436, 565, 694};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(l.Bands[i].top, tops[i]) << i;
    EXPECT_EQ(l.Bands[i].bottom, bottoms[i]) << i;
  }
  EXPECT_EQ(l.Legend, (Rect{5, 5, 495, 54}));

  // Band 2's property grid open: bands 3 and 4 move down 120.
  bool grown[5] = {false, false, true, false, false};
  const graphs::ShowAllLayout g = graphs::LayoutShowAll(window, 2, b.LegendBlock, b.ContentHeight + 120, grown, 0);
  EXPECT_EQ(g.Bands[2].bottom, 556);
  EXPECT_EQ(g.Bands[3].top, 561);
  EXPECT_EQ(g.Bands[4].top, 690);
  EXPECT_EQ(g.Bands[1].top, 183);
  // Scrolled by 40: everything moves up 40.
  const graphs::ShowAllLayout s = graphs::LayoutShowAll(window, 2, b.LegendBlock, b.ContentHeight, none, 40);
  EXPECT_EQ(s.Legend.top, -35);
  EXPECT_EQ(s.Bands[3].top, 401);

  // A window 400 high: bands 120 apart (the minimum) and a scroll bar.
  const graphs::ShowAllBuild low = graphs::BuildShowAll({0, 0, 500, 400}, 2);
  EXPECT_EQ(low.Bands[1].top - low.Bands[0].top, 120);
  EXPECT_TRUE(graphs::NeedsVerticalBar(400, low.ContentHeight));
}

TEST(BandLayout, Scrolling) {
  using graphs::ScrollAction;
  struct Case {
    int position;
    ScrollAction action;
    int want;
  } cases[] = {
      {10, ScrollAction::LineUp, 4},     {3, ScrollAction::LineUp, 0},      {10, ScrollAction::LineDown, 16},
      {497, ScrollAction::LineDown, 499}, {300, ScrollAction::PageUp, 50}, {100, ScrollAction::PageUp, 0},
      {300, ScrollAction::PageDown, 499}, {50, ScrollAction::Top, 0},      {50, ScrollAction::Bottom, 499},
      {50, ScrollAction::Thumb, 123},
  };
  for (const Case &c : cases)
    EXPECT_EQ(graphs::ScrollTo(c.position, c.action, 500, 250, 123), c.want) << c.position << " " << int(c.action);
  EXPECT_EQ(graphs::WheelLines(120), 12);  // one notch: 12 lines of 6 pixels
  EXPECT_EQ(graphs::WheelLines(-240), 24);
  EXPECT_EQ(graphs::WheelLines(5), 0);
}

TEST(BandPaint, RepaintPeriodsAndTheSecondPass) {
  EXPECT_EQ(graphs::BandRepaintPeriodMs(0, 5000), 5000u);
  EXPECT_EQ(graphs::BandRepaintPeriodMs(0, 0), 1000u);
  EXPECT_EQ(graphs::BandRepaintPeriodMs(1, 5000), 6000u);
  EXPECT_EQ(graphs::BandRepaintPeriodMs(2, 5000), 360000u);
  EXPECT_EQ(graphs::BandRepaintPeriodMs(3, 5000), 1080000u);  // 18 minutes
  EXPECT_EQ(graphs::BandRepaintPeriodMs(4, 5000), 2160000u);
  struct Case {
    int mode;
    bool force;
    double maxBefore, maxAfter, minBefore, minAfter;
    bool again;
  } cases[] = {
      {0, false, 100, 100, 0, 0, false},
      {0, false, 100, 104, 0, 0, false},   // 96 %
      {0, false, 100, 106, 0, 0, true},    // 94 %
      {0, false, 100, 95, 0, 0, true},     // 105.3 %
      {0, false, 0, 50, 0, 0, true},       // from nothing
      {0, false, 100, 0, 0, 0, false},     // a new value of 0 is not compared
      {0, false, 100, 100, -10, -11, true},
      {0, true, 100, 100, 0, 0, true},     // the first paint
      {1, false, 100, 100.5, 0, 0, true},  // summary modes on any change
      {4, false, 100, 100, -3, -3.001, true},
      {2, false, 100, 100, 0, 0, false},   // the same range: the same picture
  };
  for (const Case &c : cases)
    EXPECT_EQ(graphs::BandNeedsSecondDraw(c.mode, c.force, D(c.maxBefore), D(c.minBefore), D(c.maxAfter), D(c.minAfter)),
              c.again)
        << c.mode << " " << c.maxBefore << "->" << c.maxAfter;
}

TEST(BandZoom, SelectionToTimeAndValues) {
  Rect plot{0, 0, 400, 200};
  Draw::GetGraphRect(plot, 2, 0);
  ASSERT_EQ(plot, (Rect{5, 5, 360, 170}));
  // Mode 0, a 1000 ms graph at X scale 1: a pixel is a second.
  graphs::ZoomRequest z = graphs::ComputeZoom({300, 150, 100, 50}, plot, 0, 1000, 1.0f, 100.0, 0.0);
  EXPECT_FALSE(z.TooSmall);
  EXPECT_EQ(z.EndOffset, 60);
  EXPECT_EQ(z.Width, 200);
  EXPECT_NEAR(z.Bottom, 20 * 100.0 / 165, 1e-9);
  EXPECT_NEAR(z.Top, 120 * 100.0 / 165, 1e-9);
  // Ending right of the plot: offset 0, the width clipped to the plot.
  z = graphs::ComputeZoom({300, 50, 390, 150}, plot, 0, 1000, 1.0f, 100.0, 0.0);
  EXPECT_EQ(z.EndOffset, 0);
  EXPECT_EQ(z.Width, 60);
  // Summary modes: X scale x the level's seconds.
  const uint32_t seconds[5] = {0, 300, 1800, 10800, 64800};
  for (int mode = 1; mode <= 4; ++mode) {
    z = graphs::ComputeZoom({100, 50, 300, 150}, plot, mode, 1000, 2.0f, 10.0, -10.0);
    EXPECT_EQ(z.EndOffset, int32_t(60 * 2 * seconds[mode])) << mode;
  }
  // 2.5 s a pixel rounds toward zero.
  EXPECT_EQ(graphs::ComputeZoom({100, 50, 359, 150}, plot, 0, 2500, 1.0f, 1, 0).EndOffset, 2);
  // Too small either way.
  EXPECT_TRUE(graphs::ComputeZoom({100, 50, 102, 150}, plot, 0, 1000, 1.0f, 1, 0).TooSmall);
  EXPECT_TRUE(graphs::ComputeZoom({100, 50, 200, 52}, plot, 0, 1000, 1.0f, 1, 0).TooSmall);
  EXPECT_FALSE(graphs::ComputeZoom({100, 50, 103, 53}, plot, 0, 1000, 1.0f, 1, 0).TooSmall);
}

TEST(BandPrintout, ScalesBandsTitleAndLegend) {
  EXPECT_FLOAT_EQ(graphs::PrintXScale(0, 720, {}), 2.0f);  // no targets: 360, not a division by zero
  EXPECT_FLOAT_EQ(graphs::PrintXScale(0, 720, {0, 0}), 2.0f);
  EXPECT_FLOAT_EQ(graphs::PrintXScale(0, 720, {0, 100, 50}), 7.2f);
  EXPECT_FLOAT_EQ(graphs::PrintXScale(3, 720, {0, 100, 50}), 2.0f);
  const Rect page{0, 0, 770, 1000};
  // Bands from y = 200: (1000 - 200 - 125) / 5 = 135 high, 25 apart.
  EXPECT_EQ(graphs::PrintBandRect(page, 200, 0), (Rect{25, 200, 745, 335}));
  EXPECT_EQ(graphs::PrintBandRect(page, 200, 4), (Rect{25, 840, 745, 975}));
  EXPECT_EQ(graphs::PrintTitle("CPU", "10:00:00", "12/13/26"), "Graph: \"CPU\" (Time: 10:00:00 12/13/26)");
  EXPECT_EQ(graphs::PrintTitle("", "t", "d"), "Graph: \"Untitled\" (Time: t d)");
  auto ten = [](const std::string &s) { return int(s.size()) * 10; };
  EXPECT_EQ(graphs::ShortenLegendName("abcdefghij", 120, ten), "abcde");  // keeps 8, then 5
  EXPECT_EQ(graphs::ShortenLegendName("abcdefghij", 150, ten), "abcdefghij");
  EXPECT_EQ(graphs::ShortenLegendName("abcdefghij", 50, ten), "abcdefghij");  // too narrow to try
  EXPECT_EQ(graphs::ShortenLegendName("abcdefghij", 51, ten), "");
  EXPECT_EQ(graphs::ShortenLegendName("ab\xC3\xA9" "c", 95, ten), "ab");  // never half a character
  EXPECT_STREQ(graphs::DataModeName(2), "30 Minute");
}

}  // namespace
