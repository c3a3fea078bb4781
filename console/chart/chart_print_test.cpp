// The chart on paper: the twips layout recorded through a 1440-dot DC (one
// pixel a twip, rows turned over), the legend's size, the lowered bottom
// edge, the fixed 3-D depth and the grey grid.
#include <gtest/gtest.h>

#include "console/chart/chart.h"
#include "console/chart/chart_print.h"

namespace {

using namespace chart;
using platform::gdi::DcCall;
using platform::gdi::RecordingDc;
using platform::gdi::RGB;

RecordingDc::Measure FixedMeasure(const platform::gdi::Font &f) { return {f.height / 2, f.height, f.height}; }

std::unique_ptr<CGraph> Chart(int type, int groups) {
  auto g = std::make_unique<CGraph>(type);
  g->SetGraphTitle("Printed");
  g->SetXAxisLabel("Day");
  g->SetYAxisLabel("Checks");
  g->SetTickLimits(0, 100, 10);
  for (int i = 0; i < groups; ++i) {
    g->SetLegend(i, "Group " + std::to_string(i));
    g->SetColor(i, RGB(50 * i, 100, 200));
  }
  for (int k = 0; k < 2; ++k) {
    auto *s = new CGraphSeries;
    s->SetLabel(k ? "Tue" : "Mon");
    for (int i = 0; i < groups; ++i) s->SetData(i, 20 + 10 * i + 5 * k);
    g->AddSeries(s);
  }
  // A letter page in twips, top at 0, y growing upwards.
  g->SetPrintArea(-15840, 0, 12240, 0);
  return g;
}

TEST(ChartPrint, LegendBoxAndTheBottomEdgeLoweredOnEveryCall) {
  auto g = Chart(BarChart, 4);
  RecordingDc dev({12240, 15840});
  dev.setMeasurer(FixedMeasure);
  TwipsDc dc(dev, 1440);
  EXPECT_EQ(g->PrintGraph(dc), -15840 - 90);
  EXPECT_EQ(g->printArea()[3], -15930);
  EXPECT_EQ(g->PrintGraph(dc), -15840 - 180);
  // Four groups: 2 x (2 x 240 + 300) = 1560 twips high, centred on the
  // middle row of the print area (device rows are the twips turned over).
  dev.clear();
  auto h = Chart(BarChart, 4);
  h->PrintGraph(dc);
  const DcCall *box = nullptr;
  for (const DcCall &c : dev.calls())
    if (c.op == "Rectangle" && !box) box = &c;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->args[3] - box->args[1], 1560);
  EXPECT_EQ((box->args[1] + box->args[3]) / 2, 15840 / 2);
  EXPECT_EQ(box->args[2], 12240 - 100);
  // The title in 24-point Times New Roman near the top.
  bool title = false;
  for (size_t i = 1; i < dev.calls().size(); ++i)
    if (dev.calls()[i].op == "TextOut" && dev.calls()[i].text == "Printed") {
      title = true;
      EXPECT_EQ(dev.calls()[i].args[1], 50);
    }
  EXPECT_TRUE(title);
}

TEST(ChartPrint, ThreeDDepthIsFivePercentWhateverTheRatio) {
  auto g = Chart(Bar3DChart, 2);
  g->SetDepthRatio(0.3);
  RecordingDc dev({12240, 15840});
  dev.setMeasurer(FixedMeasure);
  TwipsDc dc(dev, 1440);
  g->PrintGraph(dc);
  // The axis height before the depth: the page less the layout's bands.
  const int shortened = g->yAxisHeight();
  EXPECT_EQ(g->depth(), (shortened + g->depth()) * 5 / 100);
  EXPECT_GT(g->depth(), 100);
}

TEST(ChartPrint, GridLinesAreGreyLikeTheScreens) {
  auto g = Chart(LineChart, 2);
  g->SetGridLines(1);
  RecordingDc dev({12240, 15840});
  dev.setMeasurer(FixedMeasure);
  TwipsDc dc(dev, 1440);
  g->PrintGraph(dc);
  int grey = 0;
  for (const DcCall &c : dev.calls())
    if (c.op == "SelectPen" && c.args[2] == (long long)RGB(128, 128, 128)) ++grey;
  EXPECT_EQ(grey, 10);  // one a value tick
}

TEST(ChartPrint, EveryTypeAndAnUnknownOnePrintWithoutFault) {
  std::vector<std::string> lines;
  SetChartLogSink([&](const std::string &line) { lines.push_back(line); });
  for (int type : {0, 1, 2, 3, 4, 20, 21, 30, 31, 32, 320, 7}) {
    for (int vertical : {1, 0}) {
      auto g = Chart(type, 3);
      g->SetGraphAlignment(vertical);
      g->SetXLabelAngle(vertical ? 45 : 200);
      RecordingDc dev({12240, 15840});
      TwipsDc dc(dev, 1440);
      g->PrintGraph(dc);
      if (type == 7) {
        bool said = false;
        for (const DcCall &c : dev.calls()) said |= c.op == "DrawText" && c.text == "No graph type to print";
        EXPECT_TRUE(said);
      }
      CGraph empty(type);
      empty.SetPrintArea(-100, 0, 100, 0);
      empty.PrintGraph(dc);
    }
  }
  SetChartLogSink(nullptr);
  EXPECT_EQ(lines.size(), 4u);  // once for each unknown chart (two a turn)
}

}  // namespace
