// Undo of a graph deletion gives back the same target, with its stamp and
// its history, between real processes: KeltraneService polls the default
// definition while this process joins as a console and shows workspace 0 on
// a canvas (QT_QPA_PLATFORM=offscreen). The processor graph is deleted with
// its window's Delete and comes back with Edit > Undo: its target keeps its
// id and stamp, and its line keeps the samples taken before the deletion
// (no "fresh history"), and its window its place among the others. Redo
// deletes it again; once the deletion can no
// longer be undone (the canvas and its edit history are gone) the target's
// summary folder goes too, and no folder of GraphStorage is left without
// its target.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/aquirer_lists.h"
#include "console/config/graph_store.h"
#include "console/config/item_records.h"
#include "console/config/layout_file.h"
#include "console/config/pipe_helper.h"
#include "console/config/store_services.h"
#include "console/config/target_table.h"
#include "console/elements/element_ops.h"
#include "console/elements/null_element_windows.h"
#include "core/pipes.h"
#include "core/summary_file.h"
#include "core/target_identity.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "tests/app_join.h"
#include "tests/default_definition.h"
#include "tests/qt_app.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
namespace ui = platform::ui;

constexpr int32_t kWindow = 0x2c5;

class UndoIdentityXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kttest::qtApp();
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
    if (HasFatalFailure()) return;
    config::setStoreServices({&PipeHelper::Signals(), &config::CoreLibraryQueries(), nullptr});
  }
  void TearDown() override {
    config::setStoreServices({});
    XprocTest::TearDown();
  }

  int32_t graphNamed(const std::string &name) const {
    for (int32_t g = 0; g < model_.Graphs.SlotCount(); ++g) {
      const config::GraphRecord &r = model_.Graphs.Slots[size_t(g)];
      if (r.GraphID != -1 && config::TextOf(r.Name) == name) return g;
    }
    return -1;
  }
  const config::TargetRecord *targetOf(int32_t g) const {
    for (const config::TargetRecord &t : model_.Targets.Records)
      if (t.GraphId == g) return &t;
    return nullptr;
  }
  // The ticks of the samples the console reads for target `id`.
  static std::vector<uint32_t> ticks(int32_t id) {
    std::vector<uint32_t> out;
    int32_t seq = -1;
    CTargets::GraphSeqIDs(1, &id, &seq);
    if (seq == -1) return out;
    for (int back = 0; back < 360; ++back) {
      SampleValueStruct s;
      uint32_t tick = 0;
      if (CTargets::PullValueV2(s, tick, seq, back) != 0) break;
      if (tick != 0) out.push_back(tick);
    }
    return out;
  }
  static bool holds(int32_t id, uint32_t tick) {
    for (uint32_t t : ticks(id))
      if (t == tick) return true;
    return false;
  }
  // The place of graph `g`'s window among the canvas's graph windows, from
  // the bottom of the stack.
  static int stackPlace(CWorkspace &canvas, int32_t g) {
    int place = 0;
    for (QObject *child : canvas.children())
      if (auto *w = dynamic_cast<CGraphWindow *>(child)) {
        if (w->GraphIndex() == g) return place;
        ++place;
      }
    return -1;
  }
  static bool folderOf(int32_t id) {
    struct stat st;
    return stat(summary::targetFolder(id).c_str(), &st) == 0;
  }
  // Every summary folder belongs to a target listed in the store.
  static std::vector<int32_t> foldersWithoutTarget() {
    config::TargetTable table;
    config::LoadTargetTable(table);
    std::vector<int32_t> orphans;
    for (int32_t id : ktcore::HistoryFolderIds()) {
      int32_t index = -1;
      if (!config::TargetIdToIndex(table, id, index)) orphans.push_back(id);
    }
    return orphans;
  }

  config::ConsoleModel model_;
  kttest::NullElementWindows windows_;
  elements::ElementOps ops_{model_, windows_};
};

TEST_F(UndoIdentityXproc, UndoOfADeletedGraphBringsBackItsTargetWithItsHistory) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  ktcore::AppPipeServer appPipe;
  ASSERT_EQ(kttest::JoinAsApp(kWindow, 1, appPipe), 0);
  ktcore::ServerPipeClient::instance().send(ktcore::buildRequest(ktcore::ReqSignalThreadStart, 0, 0));

  config::LoadTargetTable(model_.Targets);
  config::LoadGraphsAndElements(model_);
  config::WorkspaceEntry entry;
  entry.Number = 0;
  entry.Scale = 1.0;
  entry.ScaleType = 1;
  model_.Workspaces.Entries.push_back(entry);
  config::WorkspaceStoreRecord record;
  record.SizeX = 1000;
  record.SizeY = 500;
  record.Color = 0xFFFFFF;
  canvas::CanvasState state;
  int32_t id = -1;
  {
    CWorkspace canvas(0, nullptr, model_, state);
    model_.Workspaces.ShownCanvasWindow = canvas.Window();
    canvas.RemoveTargetFromGraphs = [this](int32_t t, bool quiet) { ops_.RemoveTargetFromGraphs(t, quiet); };
    canvas.ApplySettings(record);
    canvas.resize(1000, 500);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return CTargets::ThreadIDToSeq(0) != -1 && canvas.GraphWindow(0); }, 30000))
        << service.output();
    const config::TargetRecord before = *targetOf(0);
    id = before.TargetId;
    const uint64_t stamp = config::ReadTargetStamp(id);
    ASSERT_NE(stamp, 0u);
    // A few samples of its own, and its summary folder claimed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks(id).size() >= 3; }, 30000)) << service.output();
    const uint32_t first = ticks(id).back();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ktcore::ReadHistoryIdentity(id) == stamp; }, 30000));
    const size_t freshBefore = log_->matching("start a fresh history").size();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      for (int32_t w = 0; w < 4; ++w)
        if (!canvas.GraphWindow(w) || !canvas.GraphWindow(w)->Plot()) return false;
      return true;
    }, 30000));
    // The other graphs brought to the front, as a person's clicks on them
    // do: the processor graph lies at the bottom of the stack.
    for (int32_t w = 1; w < 4; ++w) canvas.GraphWindow(w)->raise();
    const int place = stackPlace(canvas, 0);
    ASSERT_EQ(place, 0);

    // The graph window's Delete, then Edit > Undo.
    ASSERT_EQ(ui::SendMsg(canvas.Window(), graphmsg::kDeleteGraph, 0, 0), 0);
    ui::SendMsg(canvas.Window(), graphmsg::kDestroyGraphWindow, 0, 0);
    config::ReloadTargetTable(model_.Targets);
    ASSERT_EQ(graphNamed("Processor time"), -1);
    EXPECT_TRUE(folderOf(id)) << "the summary folder went while the deletion can be undone";
    canvas.OnEditUndo();
    const int32_t g = graphNamed("Processor time");
    ASSERT_GE(g, 0);
    const config::TargetRecord *t = targetOf(g);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->TargetId, id) << "the target came back under another id";
    EXPECT_EQ(g, 0) << "the graph came back in another slot";
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.GraphWindow(g) && canvas.GraphWindow(g)->Plot(); }, 30000));
    QApplication::processEvents();
    EXPECT_EQ(stackPlace(canvas, g), place) << "the graph came back in another place of the stack";
    EXPECT_EQ(config::ReadTargetStamp(t->TargetId), stamp) << "the target came back with another stamp";
    const int32_t back = t->TargetId, aquirer = t->AquirerId;
    ASSERT_TRUE(QTest::qWaitFor([&] { return CTargets::ThreadIDToSeq(aquirer) != -1; }, 30000))
        << service.output();
    // Its line holds the samples taken before the deletion, and goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return holds(back, first) && ticks(back).front() != first; }, 30000))
        << "the graph came back without its history";
    EXPECT_EQ(ktcore::ReadHistoryIdentity(back), stamp);
    const std::vector<std::string> fresh = log_->matching("start a fresh history");
    for (size_t i = freshBefore; i < fresh.size(); ++i) ADD_FAILURE() << fresh[i];

    // Redo deletes it again; the deletion can still be undone, so the
    // folder stays until the edit history goes with the canvas.
    canvas.OnEditRedo();
    ASSERT_EQ(graphNamed("Processor time"), -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CTargets::ThreadIDToSeq(aquirer) == -1; }, 30000));
    EXPECT_TRUE(folderOf(back));
    id = back;
  }
  // The deletion can no longer be undone: no folder outlives its target.
  EXPECT_FALSE(folderOf(id)) << "GraphStorage/" << id << " outlived its target";
  EXPECT_EQ(foldersWithoutTarget(), std::vector<int32_t>{});
  kttest::LeaveAsApp(kWindow, appPipe, false);
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0);
}

// The store's rule under File > Open, checked where it lives (the layout
// stored as File > Open stores it, with a hold an undo step would keep): a
// layout that leaves targets out removes their summary folders (no folder
// outlives its target), as does a folder from before stamps under an id no
// target has; the kept targets keep theirs, and a folder an undo step holds
// stays until the hold goes.
TEST_F(UndoIdentityXproc, AnOpenedLayoutLeavesNoFolderOfATargetItLeftOut) {
  config::LayoutContents c;
  kttest::ParseDefaultDefinition(c);
  ASSERT_EQ(c.Targets.size(), 7u);
  for (int32_t id = 0; id < 7; ++id) {
    const uint64_t stamp = config::ReadTargetStamp(id);
    ASSERT_NE(stamp, 0u) << id;
    ASSERT_TRUE(ktcore::WriteHistoryIdentity(id, stamp));
  }
  ASSERT_TRUE(ktcore::WriteHistoryIdentity(9, 0x5151));
  ASSERT_TRUE(ktcore::WriteHistoryIdentity(9, 0));  // a folder from before stamps
  ASSERT_TRUE(folderOf(9));
  ASSERT_TRUE(ktcore::WriteHistoryIdentity(12, 0x7777));
  {
    const config::TargetHistoryHold held(12);  // a deleted target an undo step keeps
    c.Targets.resize(5);  // the two last alarms left out
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);
    for (int32_t id = 0; id < 5; ++id) EXPECT_TRUE(folderOf(id)) << id;
    for (int32_t id : {5, 6, 9}) EXPECT_FALSE(folderOf(id)) << "GraphStorage/" << id << " outlived its target";
    EXPECT_TRUE(folderOf(12)) << "the folder went while an undo step keeps it";
  }
  EXPECT_FALSE(folderOf(12)) << "GraphStorage/12 outlived the undo step that kept it";
  EXPECT_EQ(foldersWithoutTarget(), std::vector<int32_t>{});
}

// A start of the service after a run whose rings it takes up says why a
// ring is not taken up: a removed target's ring is freed as such, and a
// store that keeps no stamps says so; neither is "made for other targets"
// (another layout was opened).
TEST_F(UndoIdentityXproc, AFreshHistoryIsLoggedWithItsTrueReason) {
  constexpr int32_t kAlarm = 4;  // the processor alarm, on aquirer 0
  const uint64_t alarmStamp = config::ReadTargetStamp(kAlarm);
  ASSERT_NE(alarmStamp, 0u);
  // A run of the service; with `poll`, this process joins, has aquirer 0
  // started and waits until its targets have claimed their history.
  auto run = [&](const char *why, bool poll) {
    const int starts = log_->count("Service is up and running.");
    Child service("KeltraneService", {"/debug"});
    ASSERT_EQ(log_->waitForCount("ServiceExecutionThread: Service is up and running.", starts + 1, 30000), starts + 1)
        << why << service.output();
    if (poll) {
      ktcore::AppPipeServer appPipe;
      ASSERT_EQ(kttest::JoinAsApp(kWindow + 1, 1, appPipe), 0) << why;
      ktcore::ServerPipeClient::instance().send(ktcore::buildRequest(ktcore::ReqSignalThreadStart, 0, 0));
      EXPECT_TRUE(QTest::qWaitFor([&] { return ktcore::ReadHistoryIdentity(kAlarm) == alarmStamp; }, 30000)) << why;
      kttest::LeaveAsApp(kWindow + 1, appPipe, false);
      ResetSharedAppTableForTesting();
    }
    service.kill(SIGTERM);
    EXPECT_EQ(service.wait(30000), 0) << why;
  };
  run("first run", true);
  // The alarm target removed, with its record and stamp.
  config::TargetTable table;
  config::LoadTargetTable(table);
  config::RemoveTargetFromThread(table, kAlarm, true);
  config::DeleteTargetValues(kAlarm);
  run("a target removed", false);
  const auto freed = log_->matching("rings of removed targets");
  ASSERT_FALSE(freed.empty());
  EXPECT_NE(freed.back().find(" 1 rings of removed targets"), std::string::npos) << freed.back();
  EXPECT_EQ(log_->count("made for other targets"), 0) << "a removed target's ring was said to be another's";
  // A store without stamps.
  config::LoadTargetTable(table);
  for (const config::TargetRecord &t : table.Records) config::WriteTargetStamp(t.TargetId, 0);
  run("a store without stamps", false);
  EXPECT_EQ(log_->count("made for other targets"), 0) << "rings of a store without stamps were said to be another's";
  EXPECT_GE(log_->count("belong to targets the store keeps no stamp for"), 1);
}

}  // namespace
