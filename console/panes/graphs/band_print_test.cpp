// The five-band printout drawn into a memory DC: the parts' places, each
// band's curves in the targets' colours, black frames on white, and a graph
// without targets (no division by its history size).
#include "console/panes/graphs/band_print.h"

#include <gtest/gtest.h>

#include <cmath>

#include "console/panes/graphs/band_test_support.h"
#include "core/fake_graph_data.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kTick = 50000000;
constexpr uint32_t kWall = 1796860800;

int Count(const platform::gdi::MemoryDc &dc, const graphs::Rect &r, uint32_t colour) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += dc.GetPixel(x, y) == colour;
  return n;
}

class Printout : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock::install(&clock_);
    setGraphDataSource(&data_);
  }
  void TearDown() override {
    setGraphDataSource(nullptr);
    platform::clock::install(nullptr);
  }
  // Two targets with a ring and four summary files each.
  graphs::PrintoutInput TwoTargets() {
    graphs::PrintoutInput in;
    in.GraphName = "Processor";
    in.Time = "10:00:00";
    in.Date = "12/13/26";
    const uint32_t colours[2] = {0x000000C0, 0x00008000};
    for (int k = 0; k < 2; ++k) {
      const int32_t id = 10 + k;
      auto &t = in.Targets;
      t.TargetIds.push_back(id);
      t.SeqIds.push_back(id + 100);
      t.HistorySizes.push_back(k == 0 ? 120 : 360);
      t.RefreshRates.push_back(1000);
      t.Colors.push_back(colours[k]);
      t.Counters.push_back(0);
      t.MarkTypes.push_back(0);
      t.Consolidations.push_back(0);
      t.Offsets.push_back(0);
      t.Multipliers.push_back(1);
      t.MinRefresh = 1000;
      in.Legend.push_back({k == 0 ? "cpu" : "memory", colours[k]});
      graphs::testing::FillBandSamples(data_, id, id + 100, k, kTick, kWall);
    }
    for (auto &s : in.Styles) {
      s.XScale = 1;
      s.YScale = 1;
      s.YMaxAuto = s.YMinAuto = true;
      s.BackColor = 0x00D9B0B0;  // the screen's colours are not printed
    }
    return in;
  }
  platform::clock::TestClock clock_{kTick, kWall};
  FakeGraphData data_;
};

TEST_F(Printout, FiveBandsOnOnePage) {
  platform::gdi::MemoryDc dc(770, 1000);
  ASSERT_TRUE(dc.valid());
  const graphs::PrintoutLayout l = graphs::DrawFiveBandPrintout(dc, {0, 0, 770, 1000}, TwoTargets());
  // The legend frame 15 below the title (less 5), the bands 25 below it.
  EXPECT_EQ(l.LegendFrame.top, l.Title.bottom + 10);
  EXPECT_EQ(l.Bands[0].top, l.LegendFrame.bottom + 25);
  EXPECT_EQ(l.Bands[0].left, 25);
  EXPECT_EQ(l.Bands[0].right, 745);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(l.Bands[i].top, l.Bands[i - 1].bottom + 25) << i;
  EXPECT_LE(l.Bands[4].bottom, 1000);
  // Band 0 at 720 pixels over the largest history (360), the others over 360.
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(l.XScales[i], 2.0f) << i;
  for (int i = 0; i < 5; ++i) {
    const graphs::Rect &b = l.Bands[i];
    EXPECT_GT(Count(dc, b, 0x000000C0), 50) << "band " << i;
    EXPECT_GT(Count(dc, b, 0x00008000), 50) << "band " << i;
    EXPECT_EQ(Count(dc, b, 0x00D9B0B0), 0) << "band " << i;
    EXPECT_EQ(dc.GetPixel(b.left, b.top + b.height() / 2), 0u) << "band " << i;        // the frame
    EXPECT_EQ(dc.GetPixel(b.right - 1, b.top + b.height() / 2), 0u) << "band " << i;
    EXPECT_EQ(dc.GetPixel(b.left + 2, b.top + 2), 0xFFFFFFu) << "band " << i;        // white inside
  }
  // The legend's swatches in the targets' colours, and black title text.
  EXPECT_GT(Count(dc, l.LegendFrame, 0x000000C0), 20);
  EXPECT_GT(Count(dc, l.LegendFrame, 0x00008000), 20);
  EXPECT_GT(Count(dc, l.Title, 0), 50);

  // Long names: the title stays on the page (a smaller font, else cut).
  for (size_t length : {40, 250}) {
    graphs::PrintoutInput longName = TwoTargets();
    longName.GraphName = std::string(length, 'W');
    platform::gdi::MemoryDc wide(770, 1000);
    const graphs::PrintoutLayout w = graphs::DrawFiveBandPrintout(wide, {0, 0, 770, 1000}, longName);
    EXPECT_EQ(Count(wide, {0, 0, 25, w.Title.bottom}, 0), 0);
    EXPECT_EQ(Count(wide, {745, 0, 770, w.Title.bottom}, 0), 0);
    EXPECT_GT(Count(wide, {25, 0, 80, w.Title.bottom}, 0), 10);
    EXPECT_GT(Count(wide, {690, 0, 745, w.Title.bottom}, 0), 10);
  }
}

TEST_F(Printout, AGraphWithoutTargetsPrintsEmptyBands) {
  graphs::PrintoutInput in;
  in.GraphName = "";
  platform::gdi::MemoryDc dc(600, 800);
  const graphs::PrintoutLayout l = graphs::DrawFiveBandPrintout(dc, {0, 0, 600, 800}, in);
  EXPECT_FLOAT_EQ(l.XScales[0], 550.0f / 360.0f);
  EXPECT_TRUE(std::isfinite(l.XScales[0]));
  for (const graphs::Rect &b : l.Bands) {
    EXPECT_GT(b.height(), 0);
    EXPECT_EQ(dc.GetPixel(b.left, b.top + 1), 0u);
  }
}

}  // namespace
