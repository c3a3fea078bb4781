// The chart's data model: look-ups by position, the tick count, the
// quadrant rules, the bar length rules and the box-plot statistics.
#include <gtest/gtest.h>

#include "console/chart/chart.h"

namespace {

using namespace chart;
using platform::gdi::RGB;

TEST(ChartModel, ColoursAndLegendTextsAreLookedUpByPosition) {
  CGraph g(BarChart);
  // Colours for the groups 0, 1, 2 and 2 again: four entries, the fourth
  // serves group index 3.
  g.SetColor(0, RGB(1, 0, 0));
  g.SetColor(1, RGB(2, 0, 0));
  g.SetColor(2, RGB(3, 0, 0));
  g.SetColor(2, RGB(4, 0, 0));
  EXPECT_EQ(g.colorCount(), 4);
  EXPECT_EQ(g.GetColor(3), RGB(4, 0, 0));
  EXPECT_EQ(g.GetColor(4), 0u);  // past the end: black
  EXPECT_EQ(g.GetColor(-1), RGB(1, 0, 0));
  g.RemoveColor(0);
  g.RemoveColor(7);  // outside: nothing
  EXPECT_EQ(g.GetColor(0), RGB(2, 0, 0));
  EXPECT_EQ(g.colorCount(), 3);

  g.SetLegend(0, "Up");
  g.SetLegend(1, "Unreachable");
  EXPECT_EQ(g.legend().GetLegendText(2), "");
  EXPECT_EQ(g.legend().GetLegendText(-3), "Up");
  EXPECT_EQ(g.hasLegend(), 1);
  EXPECT_EQ(g.maxLegendLength(), 11);
  // Removals keep the lengths and the legend flag.
  g.RemoveAllData();
  EXPECT_EQ(g.legend().GetLegendText(0), "");
  EXPECT_EQ(g.maxLegendLength(), 11);
  EXPECT_EQ(g.legend().GetLegendLength(), 11);
  EXPECT_EQ(g.hasLegend(), 1);
  EXPECT_EQ(g.colorCount(), 0);

  CGraph scatter(ScatterChart);
  scatter.SetLegend(0, "x");
  EXPECT_EQ(scatter.hasLegend(), 0);
  EXPECT_EQ(scatter.legend().GetCount(), 0);
}

TEST(ChartModel, SeriesDataAndGroupCount) {
  CGraph g(LineChart);
  auto *a = new CGraphSeries;
  a->SetLabel("a");
  a->SetData(0, 5);
  a->SetData(0, 9);  // the same group again: the first stays in force
  a->SetData(1, 7);
  EXPECT_EQ(a->GetData(0), 5);
  EXPECT_EQ(a->GetData(4), 0);
  EXPECT_EQ(a->GetFirstGroup(), 0);
  g.AddSeries(a);
  EXPECT_EQ(g.groupCount(), 3);
  a->SetData(2, 1);  // after adding: drawn, but the count stays
  EXPECT_EQ(g.groupCount(), 3);
  auto *b = new CGraphSeries;
  b->SetLabel("a");
  g.AddSeries(b);
  g.RemoveSeries("a");  // the first of the two goes
  ASSERT_EQ(g.seriesCount(), 1);
  EXPECT_EQ(g.series(0).GetDataCount(), 0);
  g.RemoveSeries("A");  // case matters: nothing
  EXPECT_EQ(g.seriesCount(), 1);
  CGraphSeries empty;
  EXPECT_EQ(empty.GetFirstGroup(), 0);
  EXPECT_EQ(empty.GetFirstValue(), 0);
}

TEST(ChartModel, TickLimitsCountTheTicks) {
  struct Case {
    int min, max, step, count;
  } cases[] = {
      {0, 100, 10, 10}, {0, 101, 10, 11}, {0, 95, 10, 10}, {-50, 50, 25, 4}, {5, 5, 1, 0},
      {0, 100, 0, 0},  // no step: no ticks rather than a division by zero
      {0, 100, 1000, 1},
  };
  for (const Case &c : cases) {
    CGraph g(BarChart);
    g.SetTickLimits(c.min, c.max, c.step);
    EXPECT_EQ(g.tickCount(), c.count) << c.min << " " << c.max << " " << c.step;
    EXPECT_EQ(g.minTick(), c.min);
    EXPECT_EQ(g.maxTick(), c.max);
  }
}

TEST(ChartModel, QuadrantAndAlignmentSetters) {
  CGraph bar(BarChart);
  EXPECT_EQ(bar.quadrantFixed(), 0);
  bar.SetGraphQuadrant(5);
  EXPECT_EQ(bar.quadrant(), 1);
  EXPECT_EQ(bar.quadrantFixed(), 0);
  bar.SetGraphQuadrant(3);
  EXPECT_EQ(bar.quadrant(), 3);
  EXPECT_EQ(bar.quadrantFixed(), 1);
  CGraph line(LineChart);
  EXPECT_EQ(line.quadrantFixed(), 1);
  line.SetGraphQuadrant(3);
  EXPECT_EQ(line.quadrant(), 1);
  CGraph l3(Line3DChart);
  l3.SetGraphAlignment(0);
  EXPECT_EQ(l3.vertical(), 1);
  bar.SetGraphAlignment(0);
  EXPECT_EQ(bar.vertical(), 0);
}

TEST(ChartRules, QuadrantFromTheFirstDataSets) {
  struct Case {
    std::vector<std::pair<int, int>> firsts;
    int quadrant;
  } cases[] = {
      {{}, 1},
      {{{0, 5}, {1, 7}}, 1},
      {{{0, -5}, {1, 7}}, 3},   // a negative value only
      {{{-1, 5}, {1, 7}}, 2},   // a negative group only
      {{{-1, 5}, {1, -7}}, 4},  // both, in different series
      {{{0, 0}}, 1},
  };
  for (const Case &c : cases) EXPECT_EQ(ChooseQuadrant(c.firsts), c.quadrant) << c.quadrant;
}

TEST(ChartRules, BarLengthMinimumsAndCaps) {
  struct Case {
    const char *name;
    long long v;
    int minTick;
    double scale;
    MinRule rule;
    Cap cap;
    int axis;
    int length;
  } cases[] = {
      {"plain", 50, 0, 2.9, MinRule::M1, Cap::Full, 300, 145},
      {"value at the minimum: no minimum under M1", 0, 0, 2.9, MinRule::M1, Cap::Full, 300, 0},
      {"value at the minimum: one scale unit under M0", 0, 0, 2.9, MinRule::M0, Cap::Full, 300, 2},
      {"negative under M0 too", -20, 0, 2.9, MinRule::M0, Cap::Half, 300, 2},
      {"small positive rounds up to the scale", 1, 0, 0.5, MinRule::M1, Cap::Full, 300, 0},
      {"small positive, scale above 1", 1, 0, 0.9, MinRule::M1, Cap::Full, 300, 0},
      {"below the minimum: no minimum length", 1, 5, 3.5, MinRule::M1, Cap::Full, 300, -14},
      {"full cap", 200, 0, 2.0, MinRule::M1, Cap::Full, 300, 300},
      {"full cap passes negatives", -200, 0, 2.0, MinRule::None, Cap::Full, 300, -400},
      {"half cap", 200, 0, 2.0, MinRule::M1, Cap::Half, 300, 150},
      {"half cap passes negatives", -200, 0, 2.0, MinRule::None, Cap::Half, 300, -400},
      {"signed half cap, negative", -200, 0, 2.0, MinRule::None, Cap::SignedHalf, 300, -150},
      {"signed half cap, positive", 200, 0, 2.0, MinRule::None, Cap::SignedHalf, 300, 150},
      {"no rule leaves a negative", -10, 0, 2.0, MinRule::None, Cap::SignedHalf, 300, -20},
  };
  for (const Case &c : cases)
    EXPECT_EQ(BarLength(c.v, c.minTick, c.scale, c.rule, c.cap, c.axis), c.length) << c.name;
}

TEST(ChartRules, BoxPlotStatistics) {
  struct Case {
    std::vector<int> values;
    BoxStats stats;  // minimum, lower quartile, median, upper quartile, maximum
  } cases[] = {
      {{}, {0, 0, 0, 0, 0}},
      {{7}, {7, 7, 7, 7, 7}},
      {{4, 9}, {4, 4, 6, 9, 9}},
      {{5, 3, 9}, {3, 3, 5, 9, 9}},
      {{1, 2, 3, 4}, {1, 1, 2, 3, 4}},
      {{10, 20, 30, 40, 50}, {10, 15, 30, 45, 50}},
      {{-5, 8}, {0, 0, 4, 8, 8}},  // negative values count as 0
      {{6, 6, 1}, {1, 1, 6, 6, 6}},
  };
  for (const Case &c : cases) {
    BoxStats s = BoxStatistics(c.values);
    EXPECT_EQ(s, c.stats) << c.values.size() << " values: " << s.minimum << " " << s.lowerQuartile << " "
                          << s.median << " " << s.upperQuartile << " " << s.maximum;
  }
}

}  // namespace
