// Undo of a graph deletion gives back the same target, with its stamp and
// its history, between real processes: KeltraneService polls the default
// definition while this process runs the console's main frame beside it
// (QT_QPA_PLATFORM=offscreen). The processor graph is picked with a band
// dragged around it, deleted with the Delete key and OK in the box that
// asks, and comes back with Edit > Undo clicked in the menu bar: its target
// keeps its id and stamp, its line keeps the samples taken before the
// deletion (no "fresh history"), and its window its place among the
// others. Edit > Redo deletes it again; once the deletion can no longer be
// undone (the console closed, its edit history gone) the target's summary
// folder goes too, and no folder of GraphStorage is left without its
// target.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <map>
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
#include "tests/console_frame.h"
#include "tests/console_driver_answers.h"
#include "tests/default_definition.h"
#include "tests/qt_app.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
using kttest::driver::answer;
using kttest::driver::ring;
namespace ui = platform::ui;

constexpr int32_t kWindow = 0x2c5;

class UndoIdentityXproc : public kttest::ConsoleFrameTest {
 protected:
  void SetUp() override {
    ConsoleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
    if (HasFatalFailure()) return;
    config::setStoreServices({&PipeHelper::Signals(), &config::CoreLibraryQueries(), nullptr});
  }
  void TearDown() override {
    ConsoleFrameTest::TearDown();
    config::setStoreServices({});
  }

  // The graph named `name` of the console's model (-1: none).
  static int32_t graphNamed(const std::string &name) {
    const config::ConsoleModel &m = config::Model();
    for (int32_t g = 0; g < m.Graphs.SlotCount(); ++g) {
      const config::GraphRecord &r = m.Graphs.Slots[size_t(g)];
      if (r.GraphID != -1 && config::TextOf(r.Name) == name) return g;
    }
    return -1;
  }
  static const config::TargetRecord *targetOf(int32_t g) {
    for (const config::TargetRecord &t : config::Model().Targets.Records)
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

  // Answers the box that asks before a deletion with a click on its OK.
  static void answerOkOnce(bool &answered) {
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &answered] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      for (QAbstractButton *b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::AcceptRole) {
          timer->stop();
          timer->deleteLater();
          answered = true;
          QTest::mouseClick(b, Qt::LeftButton);
          return;
        }
    });
    timer->start(20);
  }
};

TEST_F(UndoIdentityXproc, UndoOfADeletedGraphBringsBackItsTargetWithItsHistory) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(1200, 900));
  CWorkspace *canvas = view_->Canvas(0);
  ASSERT_NE(canvas, nullptr);
  int32_t id = -1;
  {
    ASSERT_TRUE(QTest::qWaitFor([&] { return CTargets::ThreadIDToSeq(0) != -1 && canvas->GraphWindow(0); }, 30000))
        << service_->output();
    ASSERT_EQ(graphNamed("Processor time"), 0);
    const config::TargetRecord before = *targetOf(0);
    id = before.TargetId;
    const uint64_t stamp = config::ReadTargetStamp(id);
    ASSERT_NE(stamp, 0u);
    // A few samples of its own, and its summary folder claimed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks(id).size() >= 3; }, 30000)) << service_->output();
    const uint32_t first = ticks(id).back();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ktcore::ReadHistoryIdentity(id) == stamp; }, 30000));
    const size_t freshBefore = log_->matching("start a fresh history").size();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      for (int32_t w = 0; w < 4; ++w)
        if (!canvas->GraphWindow(w) || !canvas->GraphWindow(w)->Plot()) return false;
      return true;
    }, 30000));
    ASSERT_TRUE(kttest::waitFrameSettled(*frame_, canvas));
    // The other graphs brought to the front with a person's click on each:
    // the processor graph lies at the bottom of the stack.
    for (int32_t w = 1; w < 4; ++w) {
      CGraphWindow *graph = canvas->GraphWindow(w);
      ASSERT_NO_FATAL_FAILURE(kttest::clickCanvas(*frame_, canvas, graph->geometry().center()));
    }
    const int place = stackPlace(*canvas, 0);
    ASSERT_EQ(place, 0);

    // The graph picked with a band dragged around it on the canvas (a click
    // on the graph itself would bring it to the front), the Delete key, and
    // OK in the box that asks.
    const QRect around = canvas->GraphWindow(0)->geometry().adjusted(-6, -6, 6, 6);
    ASSERT_EQ(canvas->childAt(around.topLeft()), nullptr) << "the band does not start on the bare canvas";
    if (QApplication::activeWindow() != frame_.get()) {
      frame_->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get(), 30000));
    }
    QTest::mousePress(canvas, Qt::LeftButton, {}, around.topLeft());
    QTest::mouseMove(canvas, around.center());
    QTest::mouseMove(canvas, around.bottomRight());
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, around.bottomRight());
    ASSERT_TRUE(kttest::postedHandled());
    ASSERT_EQ(stackPlace(*canvas, 0), place) << "picking the graph moved it in the stack";
    bool asked = false;
    answerOkOnce(asked);
    QTest::keyClick(canvas, Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return graphNamed("Processor time") == -1; }, 30000)) << "the graph stayed";
    EXPECT_TRUE(asked) << "the deletion was not asked";
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->GraphWindow(0) == nullptr; }, 30000));
    EXPECT_TRUE(folderOf(id)) << "the summary folder went while the deletion can be undone";

    // Edit > Undo in the menu bar.
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::Undo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return graphNamed("Processor time") >= 0; }, 30000)) << "Undo brought nothing back";
    const int32_t g = graphNamed("Processor time");
    const config::TargetRecord *t = targetOf(g);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->TargetId, id) << "the target came back under another id";
    EXPECT_EQ(g, 0) << "the graph came back in another slot";
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->GraphWindow(g) && canvas->GraphWindow(g)->Plot(); }, 30000));
    ASSERT_TRUE(kttest::postedHandled());
    EXPECT_EQ(stackPlace(*canvas, g), place) << "the graph came back in another place of the stack";
    EXPECT_EQ(config::ReadTargetStamp(t->TargetId), stamp) << "the target came back with another stamp";
    const int32_t back = t->TargetId, aquirer = t->AquirerId;
    ASSERT_TRUE(QTest::qWaitFor([&] { return CTargets::ThreadIDToSeq(aquirer) != -1; }, 30000))
        << service_->output();
    // Its line holds the samples taken before the deletion, and goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return holds(back, first) && ticks(back).front() != first; }, 30000))
        << "the graph came back without its history";
    EXPECT_EQ(ktcore::ReadHistoryIdentity(back), stamp);
    const std::vector<std::string> fresh = log_->matching("start a fresh history");
    for (size_t i = freshBefore; i < fresh.size(); ++i) ADD_FAILURE() << fresh[i];

    // Edit > Redo deletes it again; the deletion can still be undone, so
    // the folder stays until the edit history goes with the console.
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, console::cmd::Redo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return graphNamed("Processor time") == -1; }, 30000)) << "Redo deleted nothing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return CTargets::ThreadIDToSeq(aquirer) == -1; }, 30000));
    EXPECT_TRUE(folderOf(back));
    id = back;
  }
  // The console closed: the deletion can no longer be undone, and no folder
  // outlives its target.
  closeFrame();
  EXPECT_FALSE(folderOf(id)) << "GraphStorage/" << id << " outlived its target";
  EXPECT_EQ(foldersWithoutTarget(), std::vector<int32_t>{});
  stopService();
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

// The same rule and each target's history through the console's own File >
// Open, as a person opens a layout: the console (ktconsoledriver through its
// own entry) beside a real KeltraneService on the example definition. A
// graph is deleted and brought back with Edit > Undo, another deleted (an
// undo step keeps its target's history); then File > Save As and File >
// Open of that file, each through the menu, the file dialog with the path
// typed into its name field and its Open (Save) button, and the question
// answered by its button. The file numbers the targets by their place, so
// the kept ones take other ids: each graph's target keeps its stamp and its
// history (ring and summary files), no target starts afresh, and once the
// console has ended through its own leave path no summary folder is left
// without its target. A new console and service read each graph's history
// back, and no start says a target's history was another's.
TEST_F(UndoIdentityXproc, APersonsFileOpenKeepsEachTargetsHistoryAndLeavesNoFolderWithoutItsTarget) {
  auto service = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service->output();
  auto console = std::make_unique<Child>("ktconsoledriver", std::vector<std::string>{"survive"});
  ASSERT_TRUE(console->waitForLine("ready", 120000)) << console->output();

  // Each stored target by its stamp: its id, the graph it draws on (none
  // for an alarm's) and the ticks of the samples the console's graphs read
  // for it (newest first).
  struct Seen {
    int32_t Target = -1;
    std::string Graph;
    std::vector<uint32_t> Ticks;
  };
  auto seen = [](Child &c) {
    config::ConsoleModel m;
    config::LoadTargetTable(m.Targets);
    config::LoadGraphsAndElements(m);
    std::map<uint64_t, Seen> out;
    for (const config::TargetRecord &t : m.Targets.Records) {
      Seen &s = out[config::ReadTargetStamp(t.TargetId)];
      s.Target = t.TargetId;
      if (t.GraphId >= 0 && t.GraphId < m.Graphs.SlotCount())
        s.Graph = std::string(config::TextOf(m.Graphs.Slots[size_t(t.GraphId)].Name));
      s.Ticks = ring(c, t.TargetId);
    }
    return out;
  };
  auto stampOf = [](const std::map<uint64_t, Seen> &all, const std::string &graph) {
    for (const auto &[stamp, s] : all)
      if (s.Graph == graph) return stamp;
    return uint64_t{0};
  };
  std::map<uint64_t, Seen> before;
  ASSERT_TRUE(kttest::eventually(
      [&] {
        before = seen(*console);
        return before.size() >= 5 && before.count(0) == 0 && before.at(stampOf(before, "Processor time")).Ticks.size() >= 3 &&
               before.at(stampOf(before, "Available memory")).Ticks.size() >= 3;
      },
      60000, 500))
      << console->output();
  // The summary folder of every target polled carries its stamp.
  for (const auto &[stamp, s] : before)
    if (!s.Ticks.empty()) {
      ASSERT_TRUE(kttest::eventually([&] { return ktcore::ReadHistoryIdentity(s.Target) == stamp; }, 30000, 250))
          << s.Target;
    }

  // The memory graph deleted and brought back with Edit > Undo, the
  // processor graph deleted for good: its target's folder stays while the
  // step can be undone.
  config::ConsoleModel m;
  config::LoadGraphsAndElements(m);
  auto graphOf = [&m](const std::string &name) {
    for (int32_t g = 0; g < m.Graphs.SlotCount(); ++g)
      if (m.Graphs.Slots[size_t(g)].GraphID != -1 && config::TextOf(m.Graphs.Slots[size_t(g)].Name) == name) return g;
    return -1;
  };
  const uint64_t memory = stampOf(before, "Available memory");
  ASSERT_EQ(answer(*console, "delete " + std::to_string(graphOf("Available memory")), "delete ", 60000), "delete end")
      << console->output();
  ASSERT_EQ(answer(*console, "undo", "undo ", 60000), "undo end") << console->output();
  const auto undone = [&] {
    const std::map<uint64_t, Seen> now = seen(*console);
    const auto it = now.find(memory);
    return it != now.end() && it->second.Target == before.at(memory).Target && it->second.Graph == "Available memory";
  };
  ASSERT_TRUE(kttest::eventually(undone, 30000, 250)) << "Edit > Undo did not bring the target back\n"
                                                      << console->output();
  const uint64_t gone = stampOf(before, "Processor time");
  const int32_t goneTarget = before.at(gone).Target;
  ASSERT_EQ(answer(*console, "delete " + std::to_string(graphOf("Processor time")), "delete ", 60000), "delete end")
      << console->output();
  EXPECT_EQ(ktcore::ReadHistoryIdentity(goneTarget), gone) << "the folder went while the deletion can be undone";

  const int fresh = log_->count("start a fresh history");
  const std::string file = root_.path() + "/kept.ktd";
  ASSERT_EQ(answer(*console, "layout save " + file, "layout ", 120000), "layout end") << console->output();
  ASSERT_EQ(answer(*console, "layout open " + file, "layout ", 120000), "layout end") << console->output();

  // Every kept target, under whatever id the file gave it: its summary
  // files and its ring with the samples from before the open, and its
  // graph.
  auto keptTheirHistory = [&](const std::map<uint64_t, Seen> &now) {
    bool all = now.count(gone) == 0 && now.size() + 1 == before.size();
    for (const auto &[stamp, s] : now) {
      const auto was = before.find(stamp);
      if (was == before.end()) return false;
      all = all && s.Graph == was->second.Graph;
      if (!was->second.Ticks.empty())
        all = all && ktcore::ReadHistoryIdentity(s.Target) == stamp && !s.Ticks.empty() &&
              static_cast<int32_t>(s.Ticks.back() - was->second.Ticks.back()) <= 0 &&
              s.Ticks.front() != was->second.Ticks.front();
    }
    return all;
  };
  std::map<uint64_t, Seen> opened;
  EXPECT_TRUE(kttest::eventually(
      [&] {
        opened = seen(*console);
        return keptTheirHistory(opened);
      },
      60000, 500))
      << "a kept target lost its history";
  int renumbered = 0;
  for (const auto &[stamp, s] : opened) {
    if (before.count(stamp) == 0) {
      ADD_FAILURE() << "target " << s.Target << " of the file has a stamp no target had";
      continue;
    }
    const Seen &was = before.at(stamp);
    SCOPED_TRACE("target " + std::to_string(was.Target) + " now " + std::to_string(s.Target) + " " + was.Graph);
    if (was.Ticks.empty()) continue;
    renumbered += s.Target != was.Target;
    EXPECT_EQ(ktcore::ReadHistoryIdentity(s.Target), stamp) << "its summary files";
    ASSERT_FALSE(s.Ticks.empty());
    EXPECT_LE(static_cast<int32_t>(s.Ticks.back() - was.Ticks.back()), 0) << "its samples from before the open";
  }
  EXPECT_GE(renumbered, 2) << "the file gave no polled target another id";
  const std::vector<std::string> freshLines = log_->matching("start a fresh history");
  for (size_t i = static_cast<size_t>(fresh); i < freshLines.size(); ++i) ADD_FAILURE() << freshLines[i];

  // The console leaves through its own way out (the window's close) and
  // the service ends: the store and the folders as they are left.
  ASSERT_TRUE(console->writeLine("quit"));
  EXPECT_EQ(console->wait(60000), 0) << console->output();
  console.reset();
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0) << service->output();
  service.reset();
  EXPECT_EQ(foldersWithoutTarget(), std::vector<int32_t>{});
  for (int32_t id : ktcore::HistoryFolderIds())
    EXPECT_NE(ktcore::ReadHistoryIdentity(id), gone)
        << "GraphStorage/" << id << " keeps the history of the deleted graph's target";

  // Both programs start again: a new console reads each graph's history
  // back, and no start gives a target another's history.
  const int starts = log_->count("Service is up and running.");
  service = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
  ASSERT_EQ(log_->waitForCount("ServiceExecutionThread: Service is up and running.", starts + 1, 30000), starts + 1)
      << service->output();
  {
    Child reader("ktconsoledriver", {"survive"});
    ASSERT_TRUE(reader.waitForLine("ready", 120000)) << reader.output();
    std::map<uint64_t, Seen> restarted;
    EXPECT_TRUE(kttest::eventually(
        [&] {
          restarted = seen(reader);
          return keptTheirHistory(restarted);
        },
        60000, 500))
        << "a target lost its history across the restart";
    for (const auto &[stamp, s] : restarted) EXPECT_EQ(s.Target, opened[stamp].Target) << s.Graph;
    ASSERT_TRUE(reader.writeLine("quit"));
    EXPECT_EQ(reader.wait(60000), 0) << reader.output();
  }
  const std::vector<std::string> later = log_->matching("start a fresh history");
  for (size_t i = static_cast<size_t>(fresh); i < later.size(); ++i) ADD_FAILURE() << later[i];
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(30000), 0) << service->output();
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
