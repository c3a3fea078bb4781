// Graphs drawn through the default data source from real history rings and
// summary files: a graph target and an alarm target are loaded into global
// map slots, samples go in through the aquirer's own push path while a test
// clock steps time, and every graph type and mode is drawn into a recording
// DC. Expected points are worked out by hand from the consolidation and
// drawing rules:
//
// - the graph target gets the values 1, 2, ... 648, one every 5 minutes
//   (average mode), so level 1 holds each value, level 2 record j the mean of
//   6j-5 .. 6j (6j - 2.5), level 3 36j - 17.5 and level 4 216j - 107.5, every
//   level's newest record written at the last push ("now");
// - the last eight pushes also write an alarm condition each.
//
// x = plot right - age x pixels-per-unit / unit; y = zero line - value x
// plot height / range.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/draw.h"
#include "core/draw_graph_fixture.h"
#include "core/logger_testing.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/shared_app_table.h"
#include "core/summary_file.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/registry.h"

namespace {

using namespace platform::gdi;
using drawtest::Graph;
using drawtest::Series;
using platform::registry::Hive;
using platform::registry::Key;

constexpr int32_t kWindow = 0x52;
constexpr int32_t kGraphTarget = 42;
constexpr int32_t kAlarmTarget = 43;
constexpr int kPushes = 648;  // 54 hours: three level-4 records
constexpr uint32_t kStepMs = 300000;
// Alarm conditions of the last eight pushes, oldest first.
constexpr uint64_t kConditions[8] = {0, 1, 2, 3, 1, 4, 0, 2};

SampleValueStruct intSample(uint64_t v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, 8);
  s.Kind = kSampleKindUInt64;
  return s;
}

// The calls named in `ops` that lie inside the plot's clipping: the series.
std::vector<std::string> Plotted(const RecordingDc &dc, std::vector<std::string> ops) {
  std::vector<std::string> out;
  bool inside = false;
  for (const DcCall &c : dc.calls()) {
    if (c.op == "IntersectClipRect") inside = true;
    if (c.op == "RemoveClip") inside = false;
    if (!inside) continue;
    for (const std::string &op : ops)
      if (c.op == op) out.push_back(c.toString());
  }
  return out;
}

// The calls after the clipping was removed: the decoration.
std::vector<DcCall> Decoration(const RecordingDc &dc) {
  std::vector<DcCall> out;
  bool after = false;
  for (const DcCall &c : dc.calls()) {
    if (after) out.push_back(c);
    if (c.op == "RemoveClip") after = true;
  }
  return out;
}

size_t OpenDescriptors() {
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator();
       ++it)
    ++n;
  return n;
}

class DrawRealSource : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktdXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
    setenv("TZ", "UTC0", 1);
    tzset();
    platform::clock::install(&clock_);
    setGraphDataSource(nullptr);  // the real rings and files
    ResetSharedAppTableForTesting();
    LoggerResetForTesting();
    Key key;
    platform::registry::createKey(Hive::User, "SOFTWARE\\Keltrane\\App", key);
    key.writeString("HomePath", root_ + "/");
    // No log writer is started: the programs' folder holds one, and one
    // that comes up while a case runs would make the first reconnect pause
    // on the installed test clock at a moment of its own.
    LoggerSetProgramFolderForTesting(root_ + "/");
    CTargets::CleanAppList();
    ASSERT_EQ(CTargets::Startup(kWindow, 1), 0);
    th_ = FindOrRunAquirer();
  }
  void TearDown() override {
    CTargets::UnmapAllHistoryMaps(0);
    CTargets::CloseHistoryList();
    CTargets::DestroyAllMaps();
    CTargets::CloseApp(kWindow, true);
    ktcore::state().liveness.close();
    ktcore::state().barrier.close();
    LoggerResetForTesting();
    ResetSharedAppTableForTesting();
    LoggerSetProgramFolderForTesting("");
    platform::clock::install(nullptr);
    unsetenv("KELTRANE_ROOT");
    (void)std::system(("rm -rf '" + root_ + "'").c_str());
  }

  int FindOrRunAquirer() {
    int th = CTargets::FindNextThreadSeqID();
    EXPECT_NE(th, -1);
    std::lock_guard lock(ktcore::state().mapLock);
    ThreadMapSlot *t = ktcore::maps::threadSlot(th);
    t->AquirerId = 7;
    t->Signal = kSignalRun;
    t->ThreadHandle = 0x7001;
    return th;
  }

  // A free global slot for the target with its ring mapped, as an aquirer
  // start does.
  int Load(int32_t targetId) {
    int seq = CTargets::FindNextTargetSeqID();
    EXPECT_NE(seq, -1);
    {
      std::lock_guard lock(ktcore::state().mapLock);
      GlobalMapSlot *g = ktcore::maps::globalSlot(seq);
      ktcore::maps::setSlotTarget(seq, targetId);
      g->AquirerId = 7;
      g->AquirerSeqId = th_;
    }
    CTargets::AddTargetToHistoryList(seq);
    return seq;
  }

  // The graph target and the alarm target, their files created and filled.
  void Fill() {
    graph_ = Load(kGraphTarget);
    alarm_ = Load(kAlarmTarget);
    int32_t seqs[3] = {graph_, alarm_, -1};
    uint8_t alarmFlags[3] = {0, 1, 0};
    CTargets::RRDLoadV2(3, seqs, alarmFlags);
    for (int k = 1; k <= kPushes; ++k) {
      clock_.advanceMs(kStepMs);
      CTargets::HandleGauge(graph_, intSample(uint64_t(k)), false, summary::kModeAverage);
      if (k > kPushes - 8) {
        ASSERT_TRUE(CTargets::RRDPushValue(alarm_, intSample(kConditions[k - kPushes + 7]), summary::kPushAlarm,
                                           false, 0));
      }
    }
    // The files the load left to be made hold the records pushed meanwhile
    // once they are made.
    summary::waitForLoadedFiles();
  }

  std::string root_;
  platform::clock::TestClock clock_{100000};
  int th_ = -1;
  int graph_ = -1;
  int alarm_ = -1;
};

TEST_F(DrawRealSource, EveryTypeAndModeDrawsTheRecordsPushed) {
  Fill();
  struct Case {
    const char *name;
    uint8_t type, mode;
    uint32_t lookBack;
    double offset, multiplier;
    std::vector<std::string> plotted;
    const char *caption;  // null: no caption (types 0 and 1)
    bool grid;
  };
  // Types 2-4: rectangle 245 x 135, plot (5, 5) - (205, 105), height 100,
  // range 0..100 so y = 105 - value. One record (or 5 live minutes) is 20
  // pixels; the first point left of the plot is the last one drawn.
  const std::vector<std::string> newest648 = {
      "MoveTo(205, 57)", "LineTo(185, 58)", "LineTo(165, 59)", "LineTo(145, 60)", "LineTo(125, 61)",
      "LineTo(105, 62)", "LineTo(85, 63)",  "LineTo(65, 64)",  "LineTo(45, 65)",  "LineTo(25, 66)",
      "LineTo(5, 67)",   "LineTo(-15, 68)"};
  // Types 0 and 1: plot right 200, height 100 (the rectangle less one), so
  // y = 100 - value.
  const std::vector<std::string> bare648 = {
      "MoveTo(200, 52)", "LineTo(180, 53)", "LineTo(160, 54)", "LineTo(140, 55)", "LineTo(120, 56)",
      "LineTo(100, 57)", "LineTo(80, 58)",  "LineTo(60, 59)",  "LineTo(40, 60)",  "LineTo(20, 61)",
      "LineTo(0, 62)",   "LineTo(-20, 63)"};
  const std::vector<Case> cases = {
      // Live: the ring's 648 .. 637, less 600.
      {"live", 2, 0, 0, -600, 1, newest648, "Second", false},
      // 5 minutes: level 1 holds each value; the file has wrapped (648 records).
      {"5 min", 2, 1, 0, -600, 1, newest648, "Hours", false},
      // 30 minutes: 645.5, 639.5, ... less 550: 95.5, 89.5, ... 29.5.
      {"30 min",
       2,
       2,
       0,
       -550,
       1,
       {"MoveTo(205, 10)", "LineTo(185, 16)", "LineTo(165, 22)", "LineTo(145, 28)", "LineTo(125, 34)",
        "LineTo(105, 40)", "LineTo(85, 46)", "LineTo(65, 52)", "LineTo(45, 58)", "LineTo(25, 64)", "LineTo(5, 70)",
        "LineTo(-15, 76)"},
       "Days",
       false},
      // 180 minutes: 630.5, 594.5, ... (630.5 - 230) / 4 = 100.125, 91.125, ...
      {"180 min",
       2,
       3,
       0,
       -230,
       0.25,
       {"MoveTo(205, 5)", "LineTo(185, 14)", "LineTo(165, 23)", "LineTo(145, 32)", "LineTo(125, 41)",
        "LineTo(105, 50)", "LineTo(85, 59)", "LineTo(65, 68)", "LineTo(45, 77)", "LineTo(25, 86)", "LineTo(5, 95)",
        "LineTo(-15, 104)"},
       "Weeks",
       false},
      // 1080 minutes: 540.5, 324.5, 108.5 (x 0.1); the next record was never
      // written and ends the series.
      {"1080 min", 2, 4, 0, 0, 0.1, {"MoveTo(205, 51)", "LineTo(185, 73)", "LineTo(165, 95)"}, "Quarters", false},
      // Alarm history, 30 s a unit: 10 pixels a push; plot right 235, fills
      // from the half line 55 to 105; markers from 17 to 50. Newest first:
      // Warning, OK, Starting, Critical (grey: Starting follows it), Stopped,
      // Warning, Critical, OK.
      {"alarm",
       2,
       255,
       0,
       0,
       1,
       {"FillRect(235, 55, 235, 105, 49407)", "FillRect(225, 55, 235, 105, 65280)", "MoveTo(215, 17)",
        "LineTo(215, 50)", "MoveTo(215, 17)", "LineTo(212, 20)", "MoveTo(215, 17)", "LineTo(218, 20)",
        "FillRect(205, 55, 225, 105, 8421504)", "FillRect(195, 55, 205, 105, 4210752)", "MoveTo(195, 17)",
        "LineTo(195, 50)", "MoveTo(195, 50)", "LineTo(192, 47)", "MoveTo(195, 50)", "LineTo(198, 47)",
        "FillRect(185, 55, 195, 105, 49407)", "FillRect(175, 55, 185, 105, 255)",
        "FillRect(165, 55, 175, 105, 65280)"},
       "Real (Mins)",
       false},
      // Looking 600 s back: the records of now, -300 and -600 are passed
      // over; 645 .. 635 follow from x 185.
      {"5 min looking back",
       2,
       1,
       600,
       -600,
       1,
       {"MoveTo(185, 60)", "LineTo(165, 61)", "LineTo(145, 62)", "LineTo(125, 63)", "LineTo(105, 64)",
        "LineTo(85, 65)", "LineTo(65, 66)", "LineTo(45, 67)", "LineTo(25, 68)", "LineTo(5, 69)", "LineTo(-15, 70)"},
       "Hours",
       false},
      {"bare", 0, 1, 0, -600, 1, bare648, nullptr, false},
      {"bar control", 1, 0, 0, -600, 1, bare648, nullptr, false},
      {"grid", 3, 3, 0, -230, 0.25,
       {"MoveTo(205, 5)", "LineTo(185, 14)", "LineTo(165, 23)", "LineTo(145, 32)", "LineTo(125, 41)",
        "LineTo(105, 50)", "LineTo(85, 59)", "LineTo(65, 68)", "LineTo(45, 77)", "LineTo(25, 86)", "LineTo(5, 95)",
        "LineTo(-15, 104)"},
       "Weeks", true},
      // Type 4 labels 1,800,000 ms a record at 20 pixels a record: 90 s a
      // pixel, a quarter of the width (50 pixels) 4500 s: hours.
      {"automatic units", 4, 2, 0, -550, 1,
       {"MoveTo(205, 10)", "LineTo(185, 16)", "LineTo(165, 22)", "LineTo(145, 28)", "LineTo(125, 34)",
        "LineTo(105, 40)", "LineTo(85, 46)", "LineTo(65, 52)", "LineTo(45, 58)", "LineTo(25, 64)", "LineTo(5, 70)",
        "LineTo(-15, 76)"},
       "Real (Hours)", true},
  };

  // The level files the loads queued are made by a thread of the writer's
  // own, which holds a descriptor while it makes one: counted once it is idle.
  summary::waitForLoadedFiles();
  const size_t descriptors = OpenDescriptors();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Graph g;
    Series s;
    s.targetId = c.mode == 255 ? kAlarmTarget : kGraphTarget;
    s.seqId = c.mode == 255 ? alarm_ : graph_;
    s.refresh = kStepMs;
    s.offset = c.offset;
    s.multiplier = c.multiplier;
    g.series = {s};
    g.title = "Real";
    g.mode = c.mode;
    g.type = c.type;
    g.lookBack = c.lookBack;
    g.reference = FakeDouble(200);
    if (c.mode == 0) {
      g.liveUnit = 60000;  // a minute a unit, 4 pixels a minute
      g.xScale = 4;
    } else if (c.mode == 255) {
      g.liveUnit = 30;
      g.xScale = 1;
    } else {
      g.xScale = 20;
    }
    g.rect = c.type >= 2 ? Draw::Rect{0, 0, 245, 135} : c.type == 1 ? Draw::Rect{0, 0, 203, 101}
                                                                     : Draw::Rect{0, 0, 200, 101};
    RecordingDc dc;
    g.draw(dc);
    EXPECT_EQ(Plotted(dc, {"FillRect", "MoveTo", "LineTo"}), c.plotted);

    // In the summary modes the records are counted from the writer's next
    // index while this process maps the target's ring, else from the head
    // the file gave: both read the same records.
    if (c.mode != 0) {
      g.series[0].seqId = -1;
      RecordingDc byHead;
      g.draw(byHead);
      EXPECT_EQ(Plotted(byHead, {"FillRect", "MoveTo", "LineTo"}), c.plotted);
    }

    std::vector<std::string> texts, fills;
    bool grid = false;
    for (const DcCall &call : Decoration(dc)) {
      if (call.op == "DrawText") texts.push_back(call.text);
      if (call.op == "FillRect") fills.push_back(call.toString());
      if (call.op == "SelectPen" && call.args[0] == long(PenStyle::Dot)) grid = true;
    }
    if (c.caption) {
      EXPECT_NE(std::find(texts.begin(), texts.end(), c.caption), texts.end());
    } else {
      EXPECT_TRUE(texts.empty());
    }
    EXPECT_EQ(grid, c.grid);
    // Type 1: the bar control, range top 100 against the reference 200: green
    // up to half the height.
    if (c.type == 1) {
      EXPECT_EQ(fills, (std::vector<std::string>{"FillRect(201, 0, 203, 101, 16777215)",
                                                 "FillRect(201, 51, 203, 101, 4259648)"}));
    } else if (c.type == 0) {
      EXPECT_TRUE(fills.empty());
    }
  }
  // Every summary file the drawings opened was closed again.
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(DrawRealSource, SeriesWithoutFilesAreSkippedAndTheOthersDrawn) {
  Fill();
  // The alarm target has no level files and the graph target no alarm
  // summary: each is skipped where its file is missing.
  Series alarmSeries;
  alarmSeries.targetId = kAlarmTarget;
  alarmSeries.seqId = alarm_;
  alarmSeries.colour = RGB(255, 0, 0);
  Series graphSeries;
  graphSeries.targetId = kGraphTarget;
  graphSeries.seqId = graph_;
  graphSeries.colour = RGB(0, 255, 0);
  graphSeries.offset = 0;
  graphSeries.multiplier = 0.1;
  Graph g;
  g.series = {alarmSeries, graphSeries};
  g.mode = 4;
  g.xScale = 20;
  g.rect = {0, 0, 200, 101};
  RecordingDc dc;
  g.draw(dc);
  EXPECT_EQ(Plotted(dc, {"SelectPen", "MoveTo", "LineTo"}),
            (std::vector<std::string>{"SelectPen(0, 1, 255)", "SelectPen(0, 1, 0)", "SelectPen(0, 1, 65280)",
                                      "MoveTo(200, 46)", "LineTo(180, 68)", "LineTo(160, 90)",
                                      "SelectPen(0, 1, 0)"}));
  EXPECT_DOUBLE_EQ(g.maxValue.AsDouble(), 54.05);

  g.mode = 255;
  g.liveUnit = 30;
  g.xScale = 1;
  RecordingDc alarmOnly;
  g.draw(alarmOnly);
  EXPECT_EQ(Plotted(alarmOnly, {"FillRect"}).size(), 7u);  // eight samples, one Starting
  EXPECT_EQ(Plotted(alarmOnly, {"FillRect"}).front(), "FillRect(200, 50, 200, 100, 49407)");
}

TEST_F(DrawRealSource, LiveGraphReadsNoMoreThanTheRingHolds) {
  // A ring of 10 items (from the target record) drawn with a history size of
  // 360: one sample a second, 2 pixels a second, range 0..50 on a plot 50
  // high, so y = 50 - value.
  Key key;
  platform::registry::createKey(Hive::User, "SOFTWARE\\Keltrane\\Current", key);
  std::vector<uint8_t> record(3384, 0);
  record[3160] = 10;
  key.writeBinary("Target44", record.data(), uint32_t(record.size()));
  const int seq = Load(44);
  Graph g;
  Series s;
  s.targetId = 44;
  s.seqId = seq;
  s.refresh = 1000;
  s.history = 360;
  g.series = {s};
  g.yMax = FakeDouble(50);

  // Four pushes: the fifth item was never written and ends the series.
  for (uint64_t v = 1; v <= 4; ++v) {
    clock_.advanceMs(1000);
    ASSERT_EQ(CTargets::PushValueV2(intSample(v), seq), 0);
  }
  RecordingDc partial;
  g.draw(partial);
  EXPECT_EQ(Plotted(partial, {"MoveTo", "LineTo"}),
            (std::vector<std::string>{"MoveTo(100, 46)", "LineTo(98, 47)", "LineTo(96, 48)", "LineTo(94, 49)"}));

  // Fifteen pushes: the ten newest, then the read wraps to the newest again,
  // which lies right of the last point and ends the series.
  for (uint64_t v = 5; v <= 15; ++v) {
    clock_.advanceMs(1000);
    ASSERT_EQ(CTargets::PushValueV2(intSample(v), seq), 0);
  }
  RecordingDc wrapped;
  g.draw(wrapped);
  EXPECT_EQ(Plotted(wrapped, {"MoveTo", "LineTo"}),
            (std::vector<std::string>{"MoveTo(100, 35)", "LineTo(98, 36)", "LineTo(96, 37)", "LineTo(94, 38)",
                                      "LineTo(92, 39)", "LineTo(90, 40)", "LineTo(88, 41)", "LineTo(86, 42)",
                                      "LineTo(84, 43)", "LineTo(82, 44)"}));
  EXPECT_DOUBLE_EQ(g.maxValue.AsDouble(), 15);

  // A cleared ring keeps its head; its items read as never written.
  CTargets::ClearHistory(seq);
  RecordingDc cleared;
  g.draw(cleared);
  EXPECT_TRUE(Plotted(cleared, {"MoveTo", "LineTo"}).empty());
}

}  // namespace
