// The Properties tab's live values between real processes: KeltraneService
// polls the default definition while this process joins as a console. A
// graph page shows its targets' aquirer state as a snapshot; each refresh
// round rewrites one target's live rows, on the same row objects, so n + 1
// rounds cover n targets.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <string>

#include "console/config/graph_store.h"
#include "console/config/target_table.h"
#include "console/grids/properties/live_state.h"
#include "console/grids/properties/properties_grid.h"
#include "core/pipes.h"
#include "core/targets.h"
#include "tests/app_join.h"
#include "tests/default_definition.h"
#include "tests/qt_app.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
using console::CPropertiesGrid;

constexpr int32_t kWindow = 0x2c1;

class PropertyLiveXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kttest::qtApp();
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
  }
};

TEST_F(PropertyLiveXproc, AGraphPageFollowsTheAquirerOneTargetPerRound) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  ktcore::AppPipeServer appPipe;
  ASSERT_EQ(kttest::JoinAsApp(kWindow, 1, appPipe), 0);
  ktcore::ServerPipeClient &server = ktcore::ServerPipeClient::instance();
  // The processor aquirer (0) stops before the page is built.
  server.send(ktcore::buildRequest(ktcore::ReqSignalThreadStop, 0));
  ASSERT_TRUE(QTest::qWaitFor([] { return CTargets::ThreadIDToSeq(0) == -1; }, 20000));

  config::ConsoleModel model;
  config::LoadTargetTable(model.Targets);
  config::LoadGraphsAndElements(model);
  // Graph 0 draws target 0; the memory target (1, on aquirer 0 as well) is
  // put on it too, so the page has two targets.
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(model.Targets, 1, index));
  model.Targets.Records[size_t(index)].GraphId = 0;
  const config::TargetRecord &first = model.Targets.Records[size_t(index)];
  {
    CPropertiesGrid grid;
    grid.SetModel(&model);
    grid.SetLiveSource(&console::properties::LiveStateOf);
    grid.resize(360, 900);
    grid.show();
    grid.ShowProperties(0, -1);
    CPropertiesGrid::CTreeItem *state0 = grid.FindTargetFieldRow(0, "Aquirer Status");
    CPropertiesGrid::CTreeItem *state1 = grid.FindTargetFieldRow(1, "Aquirer Status");
    ASSERT_NE(state0, nullptr);
    ASSERT_NE(state1, nullptr);
    const std::string stopped = grid.ValueOf(state0);
    EXPECT_EQ(grid.ValueOf(state1), stopped);

    // The aquirer starts; the page keeps its snapshot until the rounds come.
    server.send(ktcore::buildRequest(ktcore::ReqSignalThreadStart, 0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console::properties::LiveStateOf(first).AquirerText != stopped; },
                                30000))
        << service.output();
    const std::string running = console::properties::LiveStateOf(first).AquirerText;
    EXPECT_EQ(grid.ValueOf(state0), stopped);
    grid.RefreshNextLiveValue();  // round 1: target 0
    EXPECT_EQ(grid.ValueOf(state0), running);
    EXPECT_EQ(grid.ValueOf(state1), stopped);
    grid.RefreshNextLiveValue();  // round 2: target 1
    EXPECT_EQ(grid.ValueOf(state1), running);
    EXPECT_EQ(grid.LiveRefreshPosition(), 2);
    grid.RefreshNextLiveValue();  // round 3: none, the cycle starts again
    EXPECT_EQ(grid.LiveRefreshPosition(), 0);
    EXPECT_EQ(grid.FindTargetFieldRow(0, "Aquirer Status"), state0);
    EXPECT_EQ(grid.FindTargetFieldRow(1, "Aquirer Status"), state1);
    // The info row now names what the running target reports.
    grid.RefreshNextLiveValue();
    EXPECT_NE(grid.ValueOf(grid.FindTargetFieldRow(0, "Info")), "?");
    QDir().mkpath(KT_SCREENSHOT_DIR);
    grid.grab().save(QString(KT_SCREENSHOT_DIR) + "/properties_live_graph.png");
  }
  kttest::LeaveAsApp(kWindow, appPipe, false);
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0);
}

}  // namespace
