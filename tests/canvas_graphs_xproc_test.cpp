// Graph windows between real processes: KeltraneService polls the default
// definition while this process joins as a console, loads the definition's
// targets and graphs from the store and shows workspace 0 on a canvas
// (QT_QPA_PLATFORM=offscreen). The plots map the service's rings, draw their
// samples, pick up a target whose aquirer starts later through the retry,
// and draw a summary level after the graph menu switched its mode.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include <csignal>
#include <map>
#include <utility>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/graph_store.h"
#include "console/config/target_table.h"
#include "core/graph_data_source.h"
#include "core/pipes.h"
#include "core/targets.h"
#include "platform/registry.h"
#include "tests/app_join.h"
#include "tests/default_definition.h"
#include "tests/graph_probes.h"
#include "tests/qt_app.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
namespace reg = platform::registry;

using kttest::CurvePixels;
using kttest::Mapped;
using kttest::RecordingSource;

constexpr int32_t kWindow = 0x2c0;

class CanvasGraphsXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kttest::qtApp();
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
    if (HasFatalFailure()) return;
  }
};

TEST_F(CanvasGraphsXproc, TheConsolesGraphWindowsPlotTheServicesSamples) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  ktcore::AppPipeServer appPipe;
  ASSERT_EQ(kttest::JoinAsApp(kWindow, 1, appPipe), 0);
  ktcore::ServerPipeClient &server = ktcore::ServerPipeClient::instance();
  // The processor aquirer (0) stops before the console shows its graphs.
  server.send(ktcore::buildRequest(ktcore::ReqSignalThreadStop, 0));
  ASSERT_TRUE(QTest::qWaitFor([] { return CTargets::ThreadIDToSeq(0) == -1; }, 20000));

  config::ConsoleModel model;
  config::LoadTargetTable(model.Targets);
  config::LoadGraphsAndElements(model);
  ASSERT_EQ(model.Graphs.InUse, 4);
  config::WorkspaceEntry entry;
  entry.Number = 0;
  entry.Scale = 1.0;
  model.Workspaces.Entries.push_back(entry);
  config::WorkspaceStoreRecord record;
  record.SizeX = 1000;
  record.SizeY = 500;
  record.Color = 0xFFFFFF;
  canvas::CanvasState state;
  {
    CWorkspace canvas(0, nullptr, model, state);
    canvas.ApplySettings(record);
    canvas.resize(1000, 500);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.GraphWindowCount() == 4 && canvas.GraphWindow(0)->Plot(); }, 5000));
    CTargetGraphs *cpu = canvas.GraphWindow(0)->Plot();
    CTargetGraphs *memory = canvas.GraphWindow(1)->Plot();
    EXPECT_EQ(cpu->Targets().TargetIds, (std::vector<int32_t>{0}));
    // The memory graph's target copies the processor's aquirer (master 0).
    EXPECT_EQ(memory->Targets().TargetIds, (std::vector<int32_t>{1}));
    EXPECT_EQ(memory->Targets().MinRefresh, 5000u);
    EXPECT_EQ(cpu->TimerPeriod(), 1000u);
    // The stopped aquirer's graph reads the ring its slot keeps: its history
    // stays drawn while nothing polls.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Mapped(canvas, 0); }, 5000));

    // The aquirer starts again: the plots draw its new samples.
    server.send(ktcore::buildRequest(ktcore::ReqSignalThreadStart, 0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Mapped(canvas, 0) && Mapped(canvas, 1); }, 30000))
        << service.output();
    EXPECT_TRUE(QTest::qWaitFor([&] { return CurvePixels(canvas, 0, 0x0000C0) > 0; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return CurvePixels(canvas, 1, 0x008000) > 0; }, 30000));
    QDir().mkpath(KT_SCREENSHOT_DIR);
    canvas.grab().save(QString(KT_SCREENSHOT_DIR) + "/default_definition_graphs.png");

    // 5 Minute through the menu: the plot opens the summary files of level 1
    // and reads no ring; Active reads the ring again.
    RecordingSource source;
    setGraphDataSource(&source);
    canvas.GraphWindow(0)->RunCommand(kGraphMode5Min);
    EXPECT_EQ(model.Graphs.Slots[0].Mode, 1);
    const int32_t ring = cpu->Targets().SeqIds[0];
    source.ringReads.clear();
    cpu->repaint();
    EXPECT_GT(source.opened(0, 1), 0);
    EXPECT_EQ(source.opened(0, 2) + source.opened(0, 3) + source.opened(0, 4), 0);
    EXPECT_EQ(source.ringReads[ring], 0);
    canvas.GraphWindow(0)->RunCommand(kGraphModeActive);
    const int opened = source.opened(0, 1);
    cpu->repaint();
    EXPECT_GT(source.ringReads[ring], 0);
    EXPECT_EQ(source.opened(0, 1), opened);
    setGraphDataSource(nullptr);
    // The mode went to the store as well.
    config::GraphRecord stored;
    config::ReadGraphRecord(stored, 0);
    EXPECT_EQ(stored.Mode, 0);
  }
  kttest::LeaveAsApp(kWindow, appPipe, false);
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0);
}

}  // namespace
