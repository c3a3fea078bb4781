// The frame of graphs with scales: axes, value labels, time labels in every
// mode, grid, caption. The recording DC measures every character 6 pixels
// wide and 12 high in the scale font (16 high in a DC's default font), so
// label positions are worked out by hand. The graph rectangle is 300 x 235
// unless said: the plot is 200 pixels high (y 5..205), the value axis at
// x 260 and the time labels' top at y 211.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/draw.h"
#include "core/draw_graph_fixture.h"

namespace {

using namespace platform::gdi;
using drawtest::Ops;

struct Scales {
  Draw::Rect rect{0, 0, 300, 235};
  float xScale = 2;
  float yScale = 1;
  SampleValueStruct top = FakeDouble(100);
  SampleValueStruct bottom = FakeDouble(0);
  bool autoTop = false;
  bool autoBottom = false;
  SampleValueStruct autoTopValue{};
  SampleValueStruct autoBottomValue{};
  int zeroLine = 205;
  uint8_t mode = 0;
  uint8_t type = 2;
  uint32_t liveUnit = 1000;
  COLORREF scale = RGB(0, 0, 0);
  COLORREF back = RGB(255, 255, 255);
  const char *title = "CPU";
  uint32_t lookBack = 0;

  void draw(Dc &dc) {
    Draw::DrawMeterScalesV2(dc, rect, xScale, yScale, top, bottom, autoTop, autoBottom, autoTopValue, autoBottomValue,
                            zeroLine, mode, type, SampleValueStruct{}, liveUnit, scale, back, title, lookBack);
  }
};

// Texts drawn with their top at `top`, as (centre x, text).
std::vector<std::pair<long long, std::string>> TextsAt(const RecordingDc &dc, long long top) {
  std::vector<std::pair<long long, std::string>> out;
  for (const DcCall &c : dc.calls())
    if (c.op == "DrawText" && c.args[1] == top) out.push_back({(c.args[0] + c.args[2]) / 2, c.text});
  return out;
}

// Value labels as (y, text): their box is centred on y in the label column.
std::set<std::pair<long long, std::string>> ValueLabels(const RecordingDc &dc, long long left) {
  std::set<std::pair<long long, std::string>> out;
  for (const DcCall &c : dc.calls())
    if (c.op == "DrawText" && c.args[0] == left) out.insert({(c.args[1] + c.args[3]) / 2, c.text});
  return out;
}

// x of the lines that run from (x, y0) to (x, y1).
std::vector<long long> Verticals(const RecordingDc &dc, long long y0, long long y1) {
  std::vector<long long> xs;
  const auto &calls = dc.calls();
  for (size_t i = 0; i + 1 < calls.size(); ++i)
    if (calls[i].op == "MoveTo" && calls[i + 1].op == "LineTo" && calls[i].args[1] == y0 &&
        calls[i + 1].args[1] == y1 && calls[i].args[0] == calls[i + 1].args[0])
      xs.push_back(calls[i].args[0]);
  return xs;
}

class DrawScales : public drawtest::DrawFixture {};

TEST(DrawScaleText, MetricPrefixes) {
  const std::pair<double, const char *> cases[] = {
      {0, "0"},          {1500, "1.5k"},       {250, "250.0 "},    {0.002, "2.0m"},   {0.001, "1.0m"},
      {0.00005, "50.0u"}, {-1500, "-1.5k"},    {2.5e6, "2.5M"},    {7e9, "7.0G"},     {1e12, "1.0T"},
      {3e-9, "3.0n"},     {4e-12, "4.0p"},     {5e-15, "5.0f"},    {1e15, "1000.0T"}, {1, "1.0 "},
  };
  for (const auto &[value, text] : cases) EXPECT_EQ(draw_detail::ScaleValueText(value), text) << value;
}

TEST_F(DrawScales, ValueLabelsStepOnRoundNumbers) {
  // Range 0..100 over 200 pixels, text 12 high: at most 13 labels, 15 pixels
  // and 7.5 a step, rounded to 8 every 16 pixels.
  Scales s;
  s.mode = 9;  // no time labels
  RecordingDc dc;
  s.draw(dc);
  std::set<std::pair<long long, std::string>> expected;
  for (int k = 0; k <= 12; ++k) expected.insert({205 - 16 * k, k == 0 ? "0" : std::to_string(8 * k) + ".0 "});
  EXPECT_EQ(ValueLabels(dc, 266), expected);
  // Each label has a tick left of it; type 2 has no grid.
  const auto moves = Ops(dc, {"MoveTo"});
  EXPECT_NE(std::find(moves.begin(), moves.end(), "MoveTo(261, 189)"), moves.end());
  EXPECT_TRUE(Ops(dc, {"SelectPen"}).size() == 1);

  // Type 3: a dotted grid line at every label but the first, a quarter of
  // the way from the background to the scale colour.
  s.type = 3;
  RecordingDc grid;
  s.draw(grid);
  const auto ops = Ops(grid, {"SelectPen", "MoveTo", "LineTo"});
  int gridLines = 0;
  for (size_t i = 0; i + 2 < ops.size(); ++i)
    if (ops[i] == "SelectPen(2, 1, 12566463)" && ops[i + 1].rfind("MoveTo(5, ", 0) == 0) {
      EXPECT_EQ(ops[i + 2], "LineTo(260, " + ops[i + 1].substr(10)) << ops[i + 1];
      ++gridLines;
    }
  EXPECT_EQ(gridLines, 12);
}

TEST_F(DrawScales, NegativeValuesAreMirroredBelowTheZeroLine) {
  Scales s;
  s.mode = 9;
  s.bottom = FakeDouble(-100);
  s.zeroLine = 105;
  RecordingDc dc;
  s.draw(dc);
  const auto labels = ValueLabels(dc, 266);
  for (const auto &label : std::vector<std::pair<long long, std::string>>{
           {5, "100.0 "}, {85, "20.0 "}, {105, "0"}, {125, "-20.0 "}, {205, "-100.0 "}})
    EXPECT_EQ(labels.count(label), 1u) << label.second;
  EXPECT_EQ(labels.size(), 11u);

  // Axes with both arrows at each end.
  const auto lines = Ops(dc, {"MoveTo", "LineTo"});
  const std::vector<std::string> axes = {
      "MoveTo(261, 105)", "LineTo(5, 105)",   "MoveTo(5, 105)",   "LineTo(10, 108)",  "LineTo(8, 105)",
      "MoveTo(5, 105)",   "LineTo(10, 102)",  "LineTo(8, 105)",   "MoveTo(260, 206)", "LineTo(260, 5)",
      "MoveTo(260, 5)",   "LineTo(263, 10)",  "LineTo(260, 8)",   "MoveTo(260, 206)", "LineTo(263, 200)",
      "LineTo(260, 202)"};
  ASSERT_GE(lines.size(), axes.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(axes.size())), axes);
}

TEST_F(DrawScales, AutomaticRangeAndVerticalScale) {
  // Automatic values 50..-10 stretched by 0.5 show 100..-20; the zero axis
  // is clamped into the plot.
  Scales s;
  s.mode = 9;
  s.autoTop = s.autoBottom = true;
  s.autoTopValue = FakeDouble(50);
  s.autoBottomValue = FakeDouble(10);  // above 0: the bottom shown is 0
  s.yScale = 0.5f;
  s.zeroLine = 400;
  RecordingDc dc;
  s.draw(dc);
  const auto lines = Ops(dc, {"MoveTo", "LineTo"});
  EXPECT_EQ(lines[0], "MoveTo(261, 205)");
  // 100 over 200 pixels: same labels as a fixed 0..100, but counted from a
  // zero line below the plot, so the lowest lies at 400 - 16 x 13.
  const auto labels = ValueLabels(dc, 266);
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(*labels.rbegin(), std::make_pair(192LL, std::string("104.0 ")));

  // A fixed range upside down has no step: no labels.
  Scales upsideDown;
  upsideDown.mode = 9;
  upsideDown.top = FakeDouble(-50);
  upsideDown.bottom = FakeDouble(50);
  RecordingDc none;
  upsideDown.draw(none);
  EXPECT_TRUE(ValueLabels(none, 266).empty());
}

TEST_F(DrawScales, LiveTimeAxisCountsSecondsBack) {
  // W 255, a quarter 63 pixels; "252" is 18 wide, so 7 labels 36 pixels
  // apart, 18 s each at 2 pixels a second.
  Scales s;
  s.top = FakeDouble(0);  // no value labels below 0..0
  RecordingDc dc;
  s.draw(dc);
  const std::vector<std::pair<long long, std::string>> labels = {
      {260, "0"}, {224, "-18"}, {188, "-36"}, {152, "-54"}, {116, "-72"}, {80, "-90"}, {44, "-108"}};
  EXPECT_EQ(TextsAt(dc, 211), labels);
  EXPECT_EQ(Verticals(dc, 206, 211), (std::vector<long long>{260, 224, 188, 152, 116, 80, 44}));
  // The caption line is as high as the caller's font (16) at the bottom.
  EXPECT_EQ(TextsAt(dc, 219), (std::vector<std::pair<long long, std::string>>{{150, "Second"}}));
  const auto texts = Ops(dc, {"DrawText"});
  EXPECT_EQ(texts[0], "DrawText(5, 219, 295, 235, 32805, \"Second\")");
  EXPECT_EQ(texts[1], "DrawText(254, 211, 266, 223, 289, \"0\")");
  EXPECT_TRUE(Verticals(dc, 205, 5).empty());

  s.type = 3;
  RecordingDc grid;
  s.draw(grid);
  EXPECT_EQ(Verticals(grid, 205, 5), (std::vector<long long>{224, 188, 152, 116, 80, 44}));

  // Under a second a step: no labels (and no endless loop).
  s.liveUnit = 10;
  RecordingDc fine;
  s.draw(fine);
  EXPECT_TRUE(TextsAt(fine, 211).empty());
}

TEST_F(DrawScales, HoursLabelsSitOnSixHourBoundaries) {
  // 14:30 UTC: the 12:00 boundary is 30 records back; labels every 72
  // records, ticks every 12.
  clock.setWallSeconds(1796913000);
  Scales s;
  s.mode = 1;
  s.xScale = 1;
  RecordingDc dc;
  s.draw(dc);
  EXPECT_EQ(TextsAt(dc, 211),
            (std::vector<std::pair<long long, std::string>>{{230, "12"}, {158, "6"}, {86, "0"}, {14, "18"}}));
  EXPECT_EQ(Verticals(dc, 206, 211), (std::vector<long long>{230, 158, 86, 14}));
  const auto minor = Verticals(dc, 206, 209);
  ASSERT_EQ(minor.size(), 21u);
  EXPECT_EQ(minor.front(), 254);
  EXPECT_EQ(minor.back(), 14);
  EXPECT_EQ(TextsAt(dc, 219), (std::vector<std::pair<long long, std::string>>{{150, "Hours"}}));
}

TEST_F(DrawScales, HoursAcrossADaylightSavingChange) {
  // Central Europe, standard offset 1 hour east. The boundaries are standard
  // hours 0, 6, 12, 18, so in summer time they read one hour later.
  SetZone("CET-1CEST,M3.5.0,M10.5.0/3");
  Scales s;
  s.mode = 1;
  s.xScale = 1;
  clock.setWallSeconds(1774189800);  // Sun 22 March 2026 14:30 UTC, winter time
  RecordingDc winter;
  s.draw(winter);
  EXPECT_EQ(TextsAt(winter, 211),
            (std::vector<std::pair<long long, std::string>>{{218, "12"}, {146, "6"}, {74, "0"}}));
  clock.setWallSeconds(1774794600);  // Sun 29 March 2026 14:30 UTC, summer time since 01:00 UTC
  RecordingDc summer;
  s.draw(summer);
  EXPECT_EQ(TextsAt(summer, 211),
            (std::vector<std::pair<long long, std::string>>{{218, "13"}, {146, "7"}, {74, "1"}}));
}

TEST_F(DrawScales, DaysLabelsAcrossMidnight) {
  Scales s;
  s.mode = 2;
  s.xScale = 1;
  clock.setWallSeconds(1796860200);  // Wed 9 December 2026 23:50 UTC
  RecordingDc before;
  s.draw(before);
  EXPECT_EQ(TextsAt(before, 211),
            (std::vector<std::pair<long long, std::string>>{{213, "Wed"}, {117, "Mon"}, {21, "Sat"}}));
  clock.setWallSeconds(1796861400);  // Thu 10 December 2026 00:10 UTC
  RecordingDc after;
  s.draw(after);
  EXPECT_EQ(TextsAt(after, 211),
            (std::vector<std::pair<long long, std::string>>{{260, "Thur"}, {164, "Tues"}, {68, "Sun"}}));
  EXPECT_EQ(Verticals(after, 206, 209).size(), 22u);  // every 6 hours: 12 records
}

TEST_F(DrawScales, WeeksLabelsShowTheSundaysDate) {
  Scales s;
  s.mode = 3;
  s.xScale = 1;
  clock.setWallSeconds(1765238400);  // Tue 9 December 2025 00:00 UTC: 16 records after Sunday
  RecordingDc dc;
  s.draw(dc);
  EXPECT_EQ(TextsAt(dc, 211), (std::vector<std::pair<long long, std::string>>{
                                  {244, "12/7"}, {188, "11/30"}, {132, "11/23"}, {76, "11/16"}, {20, "11/9"}}));
  EXPECT_TRUE(Verticals(dc, 206, 209).empty());

  // Eastern America, 5 hours west: the Sunday of the week in which summer
  // time ended keeps its date, and so do the summer Sundays before it.
  SetZone("EST5EDT,M3.2.0,M11.1.0");
  clock.setWallSeconds(1793707200);  // Tue 3 November 2026 12:00 UTC
  RecordingDc dst;
  s.draw(dst);
  EXPECT_EQ(TextsAt(dst, 211), (std::vector<std::pair<long long, std::string>>{
                                   {242, "11/1"}, {186, "10/25"}, {130, "10/18"}, {74, "10/11"}, {18, "10/4"}}));
}

// Quarters: a mark with the month's name on the midnight that starts each
// calendar month, counted back from now in records of 18 hours (one pixel
// each at X scale 1); unlabelled major ticks every 90 days stay.
TEST_F(DrawScales, QuartersLabelEachCalendarMonthOnItsFirstDay) {
  Scales s;
  s.mode = 4;
  s.xScale = 1;
  // 14 December 2026 12:00 UTC: 1 December is 13.5 days = 18 records back.
  clock.setWallSeconds(1797249600);
  RecordingDc december;
  s.draw(december);
  EXPECT_EQ(TextsAt(december, 211), (std::vector<std::pair<long long, std::string>>{
                                        {242, "Dec"}, {202, "Nov"}, {161, "Oct"}, {121, "Sep"}, {80, "Aug"},
                                        {38, "Jul"}}));
  EXPECT_EQ(TextsAt(december, 219), (std::vector<std::pair<long long, std::string>>{{150, "Quarters"}}));

  // Every month of a year, on its first day, its 14th and its last day: the
  // current month first, then each month before it once, in calendar order,
  // each on its own first midnight (worked out here from civil days).
  using namespace std::chrono;
  static constexpr const char *kNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (unsigned month = 1; month <= 12; ++month) {
    const year_month ym = year(2026) / month;
    const unsigned last = unsigned((ym / std::chrono::last).day());
    for (const auto &[day, secondOfDay] : {std::pair<unsigned, int>{1, 1800}, {14, 43200}, {last, 84600}}) {
      const int64_t now = sys_days(ym / day).time_since_epoch().count() * 86400 + secondOfDay;
      clock.setWallSeconds(now);
      RecordingDc dc;
      s.draw(dc);
      std::vector<std::pair<long long, std::string>> want;
      for (int back = 0;; ++back) {
        const year_month shown = ym - months(back);
        const int64_t first = sys_days(shown / 1).time_since_epoch().count() * 86400;
        const int64_t records = (now - first) / 64800;
        if (records >= 255) break;
        want.push_back({260 - records, kNames[unsigned(shown.month()) - 1]});
      }
      ASSERT_GE(want.size(), 6u);
      EXPECT_EQ(TextsAt(dc, 211), want) << "2026-" << month << "-" << day;
      // Each month's mark once, and the ticks under them.
      const auto minor = Verticals(dc, 206, 209);
      EXPECT_EQ(minor.size(), want.size()) << "2026-" << month << "-" << day;
    }
  }

  // Central Europe: the marks sit on local midnights, summer time too
  // (1 July 00:00 CEST is 30 June 22:00 UTC).
  SetZone("CET-1CEST,M3.5.0,M10.5.0/3");
  clock.setWallSeconds(1783857600);  // 12 July 2026 12:00 UTC
  RecordingDc summer;
  s.draw(summer);
  const auto texts = TextsAt(summer, 211);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], (std::pair<long long, std::string>{260 - (1783857600 - 1782856800) / 64800, "Jul"}));
  EXPECT_EQ(texts[1].second, "Jun");
}

TEST_F(DrawScales, AlarmGraphPicksItsUnitFromAQuarterOfTheWidth) {
  // Rectangle 195 wide, inset 10: 180 pixels, a quarter 45.
  Scales s;
  s.rect = {0, 0, 195, 235};
  s.mode = 255;
  s.liveUnit = 1;  // 45 seconds a quarter
  RecordingDc secs;
  s.draw(secs);
  EXPECT_EQ(TextsAt(secs, 206), (std::vector<std::pair<long long, std::string>>{
                                    {185, "0"}, {140, "-45"}, {95, "-90"}, {50, "-135"}}));
  EXPECT_EQ(Ops(secs, {"DrawText"})[1], "DrawText(179, 206, 191, 221, 293, \"0\")");
  EXPECT_EQ(TextsAt(secs, 235 - 16), (std::vector<std::pair<long long, std::string>>{{97, "CPU (Secs)"}}));
  EXPECT_TRUE(ValueLabels(secs, 191).empty());  // no value labels on the alarm graph

  s.liveUnit = 160;  // 2 hours a quarter
  RecordingDc hours;
  s.draw(hours);
  EXPECT_EQ(TextsAt(hours, 206),
            (std::vector<std::pair<long long, std::string>>{{185, "0"}, {140, "-2"}, {95, "-4"}, {50, "-6"}}));

  s.lookBack = 5400;  // 1.5 hours: labels move 11.25 pixels right, the first off the axis
  RecordingDc back;
  s.draw(back);
  EXPECT_EQ(TextsAt(back, 206),
            (std::vector<std::pair<long long, std::string>>{{151, "-3"}, {106, "-5"}, {61, "-7"}}));

  s.liveUnit = 0;
  RecordingDc none;
  s.draw(none);
  EXPECT_TRUE(TextsAt(none, 206).empty());
}

TEST_F(DrawScales, TypeFourLabelsTimeInAutomaticUnitsWithValueLabels) {
  // 1000 ms a unit at half a pixel: 2 s a pixel; a quarter of 255 pixels is
  // 126 s, so steps of 2 minutes every 60 pixels.
  Scales s;
  s.type = 4;
  s.xScale = 0.5f;
  RecordingDc dc;
  s.draw(dc);
  EXPECT_EQ(TextsAt(dc, 206), (std::vector<std::pair<long long, std::string>>{
                                  {260, "0"}, {200, "-2"}, {140, "-4"}, {80, "-6"}, {20, "-8"}}));
  EXPECT_EQ(Verticals(dc, 205, 5), (std::vector<long long>{200, 140, 80, 20}));
  EXPECT_EQ(ValueLabels(dc, 266).size(), 13u);
  EXPECT_EQ(TextsAt(dc, 219), (std::vector<std::pair<long long, std::string>>{{150, "CPU (Mins)"}}));
}

TEST_F(DrawScales, RestoresTheDeviceContext) {
  RecordingDc dc;
  const Font font{"Verdana", 20, 700, true, false};
  dc.SelectFont(font);
  dc.SelectPen({PenStyle::Solid, 3, RGB(1, 2, 3)});
  dc.SetTextColor(RGB(9, 9, 9));
  dc.SetBkMode(BkMode::Opaque);
  Scales s;
  s.type = 3;
  s.scale = RGB(255, 0, 0);
  s.back = RGB(0, 0, 0);
  s.draw(dc);
  EXPECT_EQ(dc.font(), font);
  EXPECT_EQ(dc.pen(), (Pen{PenStyle::Solid, 3, RGB(1, 2, 3)}));
  EXPECT_EQ(dc.GetTextColor(), RGB(9, 9, 9));
  EXPECT_EQ(dc.GetBkMode(), BkMode::Opaque);
  // Tahoma 12, normal; grid colour 255 / 4 = 63.75 -> 64.
  const auto ops = Ops(dc, {"SelectFont", "SelectPen"});
  EXPECT_NE(std::find(ops.begin(), ops.end(), "SelectFont(12, 400, 0, 0, \"Tahoma\")"), ops.end());
  EXPECT_NE(std::find(ops.begin(), ops.end(), "SelectPen(2, 1, 64)"), ops.end());
  // The caption line follows the caller's font: 20 high.
  EXPECT_EQ(Ops(dc, {"DrawText"})[0], "DrawText(5, 215, 295, 235, 32805, \"Second\")");
}

}  // namespace
