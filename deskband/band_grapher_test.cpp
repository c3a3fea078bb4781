// The band's graph model: which graph and targets it loads, its refresh
// rate, when a paint draws twice, and the splash.
#include <gtest/gtest.h>

#include <cstring>

#include "console/config/graph_store.h"
#include "console/config/target_record.h"
#include "deskband/band_grapher.h"
#include "platform/gdi.h"
#include "platform/registry.h"
#include "tests/test_root.h"

namespace {

namespace reg = platform::registry;
namespace gdi = platform::gdi;

SampleValueStruct integer(uint64_t v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, 8);
  s.SetKind(kSampleKindUInt64);
  return s;
}
SampleValueStruct real(double v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, 8);
  s.SetKind(kSampleKindDouble);
  return s;
}

TEST(BandGrapherRange, SecondDrawingByTheRangesChangeRatio) {
  const SampleValueStruct zero = integer(0);
  struct Case {
    uint32_t rate;
    SampleValueStruct prevMax, newMax;
    bool redraw;
  } cases[] = {
      {1000, integer(100), integer(103), false},  // about 97.1
      {1000, integer(100), integer(110), true},   // about 90.9
      {1000, integer(100), integer(95), true},    // about 105.3
      {1000, integer(100), integer(100), false},
      {1000, real(100.0), integer(100), true},    // kinds differ: ratio 0
      {1000, integer(0), real(0.4), false},       // 0.4 counts as 0
      {200, integer(100), integer(200), false},   // 500 ms or faster: never twice
      {500, integer(100), integer(200), false},
      {1000, zero, integer(50), true},            // the first paint after a load
  };
  for (const Case &c : cases)
    EXPECT_EQ(band::NeedsSecondDrawing(c.rate, c.prevMax, c.newMax, zero, zero), c.redraw)
        << c.rate << " " << c.prevMax.AsDouble() << " -> " << c.newMax.AsDouble();
  EXPECT_NEAR(band::RangeChangeRatio(integer(100), integer(103)), 97.087, 0.001);
  // The lower end alone can ask for it too.
  EXPECT_TRUE(band::NeedsSecondDrawing(1000, zero, zero, real(-10.0), real(-20.0)));
}

class BandGrapherStore : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur_), reg::Status::Success); }
  void list(const std::string &name, std::vector<int32_t> ids) {
    cur_.writeBinary(name, ids.data(), static_cast<uint32_t>(ids.size() * 4));
  }
  void record(int32_t id, int32_t aquirer, int32_t graph, uint32_t rate, uint32_t colour) {
    config::TargetRecord r;
    r.TargetId = id;
    r.AquirerId = aquirer;
    r.GraphId = graph;
    r.RefreshRate = static_cast<int32_t>(rate);
    r.LineColor = colour;
    r.GraphType = 1;
    r.MarkType = 1;
    config::SetText(r.Title, "t" + std::to_string(id));
    auto bytes = config::SerializeTargetRecord(r);
    cur_.writeBinary("Target" + std::to_string(id), bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  kttest::TestRoot root_;
  reg::Key cur_;
};

TEST_F(BandGrapherStore, LoadsTheChosenGraphsTargetsInAquirerOrder) {
  band::CBandGrapher g;
  EXPECT_EQ(g.LoadInfo(), 0);
  EXPECT_EQ(g.GraphID, -1);  // no BandGraphID

  cur_.writeDword("BandGraphID", 3);
  config::GraphRecord graph;
  graph.GraphID = 3;
  config::SetText(graph.Name, "Memory");
  graph.BackColor = 0x00FFFFFF;
  config::WriteGraphRecord(graph, 3, &cur_);
  // No aquirers: the graph id stays, no targets, a splash on paint.
  EXPECT_EQ(g.LoadInfo(), 0);
  EXPECT_EQ(g.GraphID, 3);
  EXPECT_EQ(g.NumTargets, 0);
  gdi::MemoryDc dc(120, 20);
  g.DrawGraph(dc, {0, 0, 120, 20});
  EXPECT_EQ(dc.GetPixel(1, 1), gdi::RGB(255, 255, 255));
  g.FreeInfo();

  cur_.writeDword("NumberThreads", 2);
  list("ThreadIDs", {5, 2});
  cur_.writeDword("Thread5NumTargets", 3);
  list("Thread5TargetIDs", {8, 9, 4});
  cur_.writeDword("Thread2NumTargets", 1);
  list("Thread2TargetIDs", {1});
  record(8, 5, 3, 5000, 1);
  record(9, 5, 7, 1000, 2);  // another graph
  // Target 4 has no record: it is left out.
  record(1, 2, 3, 2000, 4);
  EXPECT_EQ(g.LoadInfo(), 0);
  EXPECT_EQ(g.GraphID, 3);
  EXPECT_EQ(g.NumTargets, 2);
  EXPECT_EQ(g.TargetID, (std::vector<int32_t>{8, 1}));
  EXPECT_EQ(g.MarkColors, (std::vector<uint32_t>{1, 4}));
  EXPECT_EQ(g.IsCounter, (std::vector<int>{0, 0}));
  EXPECT_EQ(g.IsBar, (std::vector<int>{1, 1}));
  EXPECT_EQ(g.RefreshRate, 2000u);
  EXPECT_EQ(g.SequenceID, (std::vector<int32_t>{-1, -1}));  // not joined: unmapped
  EXPECT_EQ(std::string(config::TextOf(g.GraphDetails.Name)), "Memory");
  EXPECT_EQ(g.countTarget(8), 1);

  // An unreadable aquirer list: the graph id is kept, with no targets.
  band::CBandGrapher h;
  list("ThreadIDs", {5});
  EXPECT_EQ(h.LoadInfo(), 1);
  EXPECT_EQ(h.GraphID, 3);
  EXPECT_EQ(h.NumTargets, 0);
}

TEST(BandGrapherRate, TheSmallestRateOfTheTargetsInOrder) {
  auto rateOf = [](std::vector<int32_t> rates) {
    band::CBandGrapher g;
    for (int32_t r : rates) {
      config::TargetRecord t;
      t.RefreshRate = r;
      g.TargetRecords.push_back(t);
    }
    g.NumTargets = static_cast<int32_t>(rates.size());
    g.SetupGraphInfo();
    return g.RefreshRate;
  };
  EXPECT_EQ(rateOf({0, 5000}), 5000u);
  EXPECT_EQ(rateOf({5000, 0}), 0u);
  EXPECT_EQ(rateOf({7000, 200, 5000}), 200u);
  band::CBandGrapher none;
  none.RefreshRate = 1234;
  EXPECT_EQ(none.SetupGraphInfo(), 1);
  EXPECT_EQ(none.RefreshRate, 1234u);  // a graph without targets keeps the earlier rate
}

TEST(BandGrapherSplash, WhiteWithTheNameAndMarkCentred) {
  band::CBandGrapher g;
  gdi::MemoryDc dc(200, 30);
  dc.FillRect({0, 0, 200, 30}, gdi::RGB(1, 2, 3));
  g.DrawGraph(dc, {0, 0, 200, 30});
  EXPECT_EQ(dc.GetPixel(0, 0), gdi::RGB(255, 255, 255));
  EXPECT_EQ(dc.GetPixel(199, 29), gdi::RGB(255, 255, 255));
  // Some black text pixels right of the middle's mark.
  int black = 0;
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 30; ++y)
      if (dc.GetPixel(x, y) == 0) ++black;
  EXPECT_GT(black, 20);
}

}  // namespace
