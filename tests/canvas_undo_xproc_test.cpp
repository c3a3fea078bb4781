// Undo of a graph deletion between real processes: KeltraneService polls
// the default definition while this process joins as a console and shows
// workspace 0 on a canvas (QT_QPA_PLATFORM=offscreen). The processor graph
// is deleted (its aquirer stops and hands its other targets on), Undo
// re-creates it under its own target id and a new aquirer that the service
// starts and polls, Redo deletes that aquirer again, and a second Undo
// brings the graph back polling once more. Each deletion asks the aquirer
// app once per aquirer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/aquirer_lists.h"
#include "console/config/graph_store.h"
#include "console/config/pipe_helper.h"
#include "console/config/store_services.h"
#include "console/config/target_table.h"
#include "console/elements/element_ops.h"
#include "console/elements/null_element_windows.h"
#include "core/pipes.h"
#include "core/targets.h"
#include "platform/registry.h"
#include "tests/app_join.h"
#include "tests/default_definition.h"
#include "tests/qt_app.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
namespace reg = platform::registry;
namespace ui = platform::ui;

constexpr int32_t kWindow = 0x2c4;

class CanvasUndoXproc : public kttest::XprocTest {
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
  // The graph's plot maps its one target to a ring and has drawn the
  // target's colour.
  static bool plotting(CWorkspace &canvas, int32_t g, uint32_t colorref) {
    CGraphWindow *w = canvas.GraphWindow(g);
    if (!w || !w->Plot() || w->Plot()->Targets().Count() != 1 || w->Plot()->Targets().SeqIds[0] == -1) return false;
    w->Plot()->repaint();
    const QImage image = w->Plot()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor want(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == want) return true;
    return false;
  }

  config::ConsoleModel model_;
  kttest::NullElementWindows windows_;
  elements::ElementOps ops_{model_, windows_};
};

TEST_F(CanvasUndoXproc, ADeletedGraphComesBackUnderItsOwnTargetIdAndANewAquirerAndIsPolledAgain) {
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
  {
    CWorkspace canvas(0, nullptr, model_, state);
    model_.Workspaces.ShownCanvasWindow = canvas.Window();
    canvas.RemoveTargetFromGraphs = [this](int32_t id, bool quiet) { ops_.RemoveTargetFromGraphs(id, quiet); };
    canvas.ApplySettings(record);
    canvas.resize(1000, 500);
    canvas.show();
    constexpr uint32_t kCpuColor = 0x0000C0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return CTargets::ThreadIDToSeq(0) != -1 && canvas.GraphWindow(0); }, 30000))
        << service.output();
    const config::TargetRecord before = *targetOf(0);
    ASSERT_EQ(before.MasterId, -1);
    ASSERT_EQ(before.AquirerId, 0);

    // How many stops ("stop") or restarts ("restart") of `aquirer` the
    // aquirer app logged; handled() waits until a marker request sent now
    // was handled, and with it everything sent before.
    auto heard = [this](const char *what, int32_t aquirer) {
      const std::string head = std::string(what[0] == 's' ? "Pipe received: SignalAquirerStop, Aquirer "
                                                          : "Pipe received: SignalThreadRestart, Aquirer ") +
                               std::to_string(aquirer);
      int n = 0;
      for (const std::string &l : log_->matching(head)) {
        const size_t at = l.find(head) + head.size();
        if (at >= l.size() || !std::isdigit(static_cast<unsigned char>(l[at]))) ++n;
      }
      return n;
    };
    auto handled = [this] {
      const int markers = log_->count("Pipe received: Dump passive ClientIPs");
      PipeHelper::SignalDumpPassiveList();
      EXPECT_GT(log_->waitForCount("Pipe received: Dump passive ClientIPs", markers + 1, 30000), markers);
    };

    // The graph window's Delete: the canvas records the step and deletes.
    // The aquirer goes on for its other targets: one restart, no stop.
    const int stops0 = heard("stop", 0), restarts0 = heard("restart", 0);
    ASSERT_EQ(ui::SendMsg(canvas.Window(), graphmsg::kDeleteGraph, 0, 0), 0);
    ui::SendMsg(canvas.Window(), graphmsg::kDestroyGraphWindow, 0, 0);
    config::ReloadTargetTable(model_.Targets);
    EXPECT_EQ(graphNamed("Processor time"), -1);
    handled();
    EXPECT_EQ(heard("stop", 0), stops0);
    EXPECT_EQ(heard("restart", 0), restarts0 + 1);

    for (int round = 0; round < 2; ++round) {
      canvas.OnEditUndo();
      const int32_t g = graphNamed("Processor time");
      ASSERT_GE(g, 0) << round;
      const config::TargetRecord *t = targetOf(g);
      ASSERT_NE(t, nullptr);
      // Its own target id (held by the deletion's step), and a new aquirer
      // of its own: the old one kept the targets it handed on.
      EXPECT_EQ(t->TargetId, before.TargetId) << round;
      EXPECT_EQ(t->MasterId, -1);
      EXPECT_NE(t->AquirerId, before.AquirerId) << round;
      EXPECT_EQ(config::FindThreadMasterTarget(model_.Targets, before.AquirerId), 1);
      EXPECT_EQ(config::TextOf(t->CounterPath), config::TextOf(before.CounterPath));
      EXPECT_EQ(t->LineColor, before.LineColor);
      // The store holds what the table holds, and the service polls it.
      config::TargetRecord stored;
      config::ReadTargetRecord(t->TargetId, stored);
      EXPECT_EQ(stored.AquirerId, t->AquirerId);
      EXPECT_EQ(stored.GraphId, g);
      std::vector<int32_t> list;
      ASSERT_EQ(config::ReadThreadTargetIds(t->AquirerId, list, 1), 0);
      EXPECT_EQ(list, (std::vector<int32_t>{t->TargetId}));
      config::GraphRecord graph;
      config::ReadGraphRecord(graph, g);
      EXPECT_EQ(graph.GraphID, g);
      EXPECT_EQ(graph.Rect, model_.Graphs.Slots[size_t(g)].Rect);
      const int32_t aquirer = t->AquirerId;
      ASSERT_TRUE(QTest::qWaitFor([&] { return CTargets::ThreadIDToSeq(aquirer) != -1; }, 30000))
          << service.output();
      ASSERT_TRUE(QTest::qWaitFor([&] { return plotting(canvas, g, kCpuColor); }, 30000)) << round;
      if (round == 1) break;
      // Redo deletes it again: its aquirer stops, once.
      const int stops = heard("stop", aquirer);
      canvas.OnEditRedo();
      EXPECT_EQ(graphNamed("Processor time"), -1);
      handled();
      EXPECT_EQ(heard("stop", aquirer), stops + 1);
      EXPECT_EQ(log_->count("could not locate ThreadSeqID"), 0);
      ASSERT_TRUE(QTest::qWaitFor([&] { return CTargets::ThreadIDToSeq(aquirer) == -1; }, 30000));
    }
  }
  kttest::LeaveAsApp(kWindow, appPipe, false);
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0);
}

}  // namespace
