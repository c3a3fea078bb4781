// The plot's target arrays, repaint period and double-draw rule, and the
// source each data mode reads.
#include "console/render/graph_plot.h"

#include <gtest/gtest.h>

#include "core/fake_graph_data.h"
#include "platform/clock.h"

namespace {

using canvas::PlotTargets;

config::TargetRecord Target(int32_t id, int32_t master, int32_t graph, int32_t refresh) {
  config::TargetRecord t{};
  t.TargetId = id;
  t.MasterId = master;
  t.GraphId = graph;
  t.RefreshRate = refresh;
  t.HistorySize = 100 + id;
  t.LineColor = 0x010000u * uint32_t(id);
  t.GraphType = uint8_t(id % 2);
  t.MarkType = uint8_t(id % 2);
  t.Multiplier = id;
  t.Offset = -id;
  t.MaxValue = FakeInt(uint64_t(id) * 10);
  return t;
}

config::TargetTable Table(std::vector<config::TargetRecord> records) {
  config::TargetTable table;
  table.Records = std::move(records);
  for (size_t i = 0; i < table.Records.size(); ++i) {
    const int32_t id = table.Records[i].TargetId;
    if (id >= table.IdMapSize()) table.IdMap.resize(size_t(id) + 1, -1);
    table.IdMap[size_t(id)] = int32_t(i);
  }
  return table;
}

// Maps every id but those listed as missing to id + 100.
canvas::SeqMapper Mapper(std::vector<int32_t> missing = {}) {
  return {[missing](int count, const int32_t *ids, int32_t *seq) {
            int found = 0;
            for (int i = 0; i < count; ++i) {
              const bool gone = std::find(missing.begin(), missing.end(), ids[i]) != missing.end();
              seq[i] = gone ? -1 : ids[i] + 100;
              found += gone ? 0 : 1;
            }
            return found;
          },
          [](int, const int32_t *, const int32_t *) { return true; }};
}

TEST(GraphPlot, MastersComeFirstAndCopiesTakeTheirMastersRateForTheMinimum) {
  // Graph 3: copy 4 (master 9, 300 ms, on another graph), master 5 (2000 ms),
  // copy 6 whose master 42 is unknown, master 7 (5000 ms); target 8 is on
  // graph 2 and is left out.
  config::TargetTable table = Table({Target(4, 9, 3, 4000), Target(5, -1, 3, 2000), Target(6, 42, 3, 100),
                                     Target(7, -1, 3, 5000), Target(8, -1, 2, 10), Target(9, -1, 1, 300)});
  PlotTargets t;
  EXPECT_TRUE(canvas::BuildPlotTargets(table, 3, Mapper(), t));
  EXPECT_EQ(t.TargetIds, (std::vector<int32_t>{5, 7, 4, 6}));
  EXPECT_EQ(t.SeqIds, (std::vector<int32_t>{105, 107, 104, 106}));
  EXPECT_EQ(t.RefreshRates, (std::vector<uint32_t>{2000, 5000, 4000, 0}));
  EXPECT_EQ(t.MinRefresh, 300u);  // the master of copy 4
  EXPECT_EQ(t.HistorySizes, (std::vector<int32_t>{105, 107, 104, 106}));
  EXPECT_EQ(t.Counters, (std::vector<int>{0, 0, 1, 1}));  // graph type 0 is a counter
  EXPECT_EQ(t.MarkTypes, (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(t.Colors[1], 0x070000u);
  EXPECT_EQ(t.Multipliers[2], 4.0);
  EXPECT_EQ(t.Offsets[3], -6.0);
  EXPECT_EQ(t.MaxValue.AsInt64(), 70);
  EXPECT_EQ(canvas::PlotTimerPeriod(t.MinRefresh), 300u);
}

TEST(GraphPlot, UnmappedTargetsAskForARetryAndAnEmptyGraphKeepsItsPeriod) {
  config::TargetTable table = Table({Target(1, -1, 0, 5000), Target(2, -1, 0, 2000)});
  PlotTargets t;
  EXPECT_FALSE(canvas::BuildPlotTargets(table, 0, Mapper({2}), t));
  EXPECT_EQ(t.SeqIds, (std::vector<int32_t>{101, -1}));
  EXPECT_EQ(canvas::PlotTimerPeriod(t.MinRefresh), 1000u);
  EXPECT_TRUE(canvas::BuildPlotTargets(table, 0, Mapper(), t));
  // Graph 5 has no target: no arrays, the earlier minimum stays.
  EXPECT_TRUE(canvas::BuildPlotTargets(table, 5, Mapper(), t));
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.MinRefresh, 2000u);
  EXPECT_EQ(canvas::PlotTimerPeriod(0), 1000u);  // never faster than once a second without targets
  EXPECT_EQ(canvas::PlotTimerPeriod(800), 800u);
}

TEST(GraphPlot, SecondDrawing) {
  struct Case {
    int mode;
    uint32_t refresh;
    SampleValueStruct maxBefore, maxAfter;
    bool again;
  } cases[] = {
      {0, 1000, FakeInt(100), FakeInt(90), false},  // 100 / 90 = 1: ratio 100
      {0, 1000, FakeInt(100), FakeInt(40), true},   // ratio 200
      {0, 1000, FakeInt(100), FakeInt(104), true},  // 100 / 104 = 0: ratio 0
      {0, 500, FakeInt(100), FakeInt(40), false},   // fast targets never draw twice
      {0, 1000, FakeDouble(100), FakeDouble(97), false},
      {0, 1000, FakeDouble(100), FakeDouble(90), true},  // 111.1
      {0, 1000, FakeInt(100), FakeDouble(100), true},    // kinds differ: ratio 0
      {0, 1000, FakeInt(100), FakeInt(0), false},        // a new zero never counts
      {2, 100, FakeInt(100), FakeInt(99), true},
      {2, 100, FakeInt(100), FakeInt(100), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(canvas::NeedsSecondDraw(c.mode, c.refresh, c.maxBefore, FakeInt(0), c.maxAfter, FakeInt(0)), c.again)
        << "mode " << c.mode << " refresh " << c.refresh << " max " << c.maxBefore.AsDouble() << " -> "
        << c.maxAfter.AsDouble();
}

class PlotDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock::install(&clock_);
    for (int i = 0; i < 50; ++i) data_.rings[107].push_back({kTick - uint32_t(i) * 1000, FakeDouble(10 + i)});
    for (int i = 0; i < 50; ++i) data_.files[{7, 3}].push_back({1700000000u - uint32_t(i) * 10800, FakeDouble(500)});
    setGraphDataSource(&data_);
    config::TargetTable table = Table({Target(7, -1, 0, 1000)});
    ASSERT_TRUE(canvas::BuildPlotTargets(table, 0, Mapper(), targets_));
  }
  void TearDown() override {
    setGraphDataSource(nullptr);
    platform::clock::install(nullptr);
  }
  static constexpr uint32_t kTick = 10000000;
  platform::clock::TestClock clock_{kTick};
  FakeGraphData data_;
  PlotTargets targets_;
};

TEST_F(PlotDrawing, ActiveReadsTheRingAndSummaryModesTheirFileLevel) {
  platform::gdi::MemoryDc dc(200, 80);
  canvas::PlotStyle style;
  style.BackColor = platform::gdi::RGB(255, 255, 255);
  SampleValueStruct max = FakeInt(0), min = FakeInt(0);
  canvas::PaintPlot(dc, targets_, style, {0, 0, 200, 80}, max, min);
  EXPECT_EQ(data_.opened, 0);
  EXPECT_NEAR(max.AsDouble(), (59 - 7) * 7, 1e-9);  // the ring's largest value, (v + offset) x multiplier
  style.Mode = 3;
  max = FakeInt(0);
  EXPECT_EQ(canvas::PaintPlot(dc, targets_, style, {0, 0, 200, 80}, max, min), 2);  // the range moved: twice
  EXPECT_EQ(data_.opened, 2);
  EXPECT_NEAR(max.AsDouble(), (500 - 7) * 7, 1e-9);
  // The range now holds: one drawing.
  EXPECT_EQ(canvas::PaintPlot(dc, targets_, style, {0, 0, 200, 80}, max, min), 1);
}

}  // namespace
