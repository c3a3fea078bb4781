// The New Workspace wizard over a real routed network (ws_netns_test.sh runs
// this program inside its namespaces): Workspace > New Workspace Wizard in
// the real main frame, the real scan (echo, names, SNMP probe, trace, the
// neighbour table), the real route traces to an exit inside the topology,
// and the generated workspace with its SNMP graph and alarm, asked of a real
// snmpd; a real KeltraneService, running beside the console, then polls the
// generated SNMP targets from that snmpd.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <map>
#include <fstream>
#include <iostream>

#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/config/element_table.h"
#include "console/config/layout_test_support.h"
#include "console/config/target_record.h"
#include "console/config/workspace_store.h"
#include "console/helpers/console_helpers.h"
#include "console/helpers/edit_lock.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/wizards/newworkspace/ws_wizard.h"
#include "core/alarm.h"
#include "core/targets.h"
#include "platform/registry.h"
#include "platform/ui_message_box.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"
#include "tests/xproc_fixture.h"

namespace console {
namespace {

namespace reg = platform::registry;
namespace fs = std::filesystem;

class WsWizardTest : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::qtApp();
    home_ = root_.path() + "/home dir/";
    fs::create_directories(home_ + "ScriptsTargets/JScript");
    fs::copy_file(std::string(KT_SOURCE_DIR) + "/examples/ScriptsTargets/JScript/PING.js",
                  home_ + "ScriptsTargets/JScript/PING.js");
    ASSERT_NO_FATAL_FAILURE(config::testing::WriteHomeAndLabWorkspace(home_, 1000, 700));
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeDword("WizStatNoBlocks", 0);
    config::WriteSettingString("WizInternetHost", "10.61.9.1");
    EditLockFlags = 0;
  }
  void TearDown() override {
    console::CloseMainFrame(frame_);
    config::Model().Workspaces = {};
    platform::ui::setDoNotAskStore(nullptr);
    XprocTest::TearDown();
  }
  // The service's last sample of the target (false while it has none).
  static bool lastSample(int32_t targetId, SampleValueStruct &sample) {
    uint32_t tick = 0;
    const int seq = CTargets::TargetIDtoSeq(targetId);
    return seq != -1 && CTargets::PullValueV2(sample, tick, seq, 0) == 0 && tick != 0;
  }
  void start() {
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 900, 700));
  }
  static void next(CWizStart *sheet) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->NextButton()->isEnabled(); }, 20000));
    QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
  }
  static void shot(QWidget *w, const char *name) {
    QDir().mkpath(KT_SCREENSHOT_DIR);
    EXPECT_TRUE(w->grab().save(QStringLiteral(KT_SCREENSHOT_DIR) + "/" + name));
  }

  std::string home_;
  AppNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(WsWizardTest, RealNetworksAreScannedTracedDrawnAndPolled) {
  InstallDoNotAskStore();
  kttest::Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  start();
  ASSERT_TRUE(view_->Joined());
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  bool ran = false;
  kttest::onModal([&](QWidget *w) {
    auto *sheet = dynamic_cast<CWizStart *>(w);
    ASSERT_NE(sheet, nullptr);
    ran = true;
    next(sheet);
    CWizStartBlocks *blocks = sheet->BlocksPage();
    for (const char *net : {"10.61.1.0", "10.61.2.0", "10.61.3.0"}) {
      QTest::keyClicks(blocks->AddressEdit(), net);
      QTest::keyClicks(blocks->NetmaskEdit(), "255.255.255.248");
      QTest::mouseClick(sheet->findChild<QPushButton *>("1003"), Qt::LeftButton);
    }
    ASSERT_EQ(blocks->List()->count(), 3);
    next(sheet);

    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->NextButton()->isEnabled(); }, 120000))
        << sheet->HostsPage()->Status()->text().toStdString();
    CWizStartSuperGrid *grid = sheet->HostsPage()->Grid();
    struct Host {
      const char *address, *hops, *fqdn, *snmp;
      bool mac;
    };
    for (const Host &h : {Host{"10.61.1.1", "1", "ws-router1", "No Response", true},
                          Host{"10.61.1.3", "1", "ws-a1", "No Response", true},
                          Host{"10.61.2.2", "2", "ws-router2", "No Response", false},
                          Host{"10.61.3.1", "2", "ws-router2-c", "No Response", false},
                          Host{"10.61.3.2", "3", "ws-c1", "Responded", false}}) {
      SCOPED_TRACE(h.address);
      auto *row = grid->FindRow(h.address);
      ASSERT_NE(row, nullptr);
      const CItemInfo *info = grid->GetItemInfo(row);
      EXPECT_EQ(info->GetSubItem(0), h.fqdn);
      EXPECT_EQ(info->GetSubItem(1), h.hops);
      EXPECT_EQ(info->GetSubItem(3), h.snmp);
      EXPECT_EQ(info->GetSubItem(5).size() == 17, h.mac) << info->GetSubItem(5);
    }
    shot(sheet, "ws_wizard_netns_hosts.png");
    next(sheet);

    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->NextButton()->isEnabled(); }, 120000));
    const std::vector<newws::RouteRow> rows = sheet->RoutesPage()->Grid()->Rows();
    std::map<std::string, newws::RouteRow> byNetwork;
    for (const newws::RouteRow &r : rows) byNetwork[r.Network] = r;
    EXPECT_EQ(byNetwork["10.61.1.0(255.255.255.248)"].Level, 1);
    EXPECT_EQ(byNetwork["10.61.2.0(255.255.255.248)"].ReachedThrough, "10.61.1.1");
    EXPECT_EQ(byNetwork["10.61.2.0(255.255.255.248)"].Level, 2);
    EXPECT_EQ(byNetwork["10.61.3.0(255.255.255.248)"].ReachedThrough, "10.61.2.2");
    EXPECT_EQ(byNetwork["10.61.3.0(255.255.255.248)"].EntersFrom, "10.61.3.1");
    EXPECT_EQ(byNetwork["10.61.3.0(255.255.255.248)"].Level, 3);
    EXPECT_EQ(byNetwork["0.0.0.0(0.0.0.0)"].ReachedThrough, "10.61.1.1");
    EXPECT_EQ(byNetwork["0.0.0.0(0.0.0.0)"].Level, 4);
    shot(sheet, "ws_wizard_netns_routes.png");
    next(sheet);
    sheet->FinishPage()->HostTest()->setCurrentIndex(sheet->FinishPage()->HostTest()->findText("<None>"));
    QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
  });
  // Every SNMP error box is answered and kept.
  std::vector<std::string> boxes;
  QTimer boxWatch;
  QObject::connect(&boxWatch, &QTimer::timeout, [&] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      boxes.push_back(box->text().toStdString());
      box->accept();
    }
  });
  boxWatch.start(50);
  frame_->Command(32777)->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran && QApplication::activeModalWidget() == nullptr; }, 240000));
  boxWatch.stop();
  // The agent has no route entry for its own address: that question's box.
  for (const std::string &b : boxes) EXPECT_NE(b.find("ipRouteIfIndex.10.61.3.2"), std::string::npos) << b;
  QApplication::processEvents();

  // The agent's host: a device with the agent's description, its interface
  // usage graph (two SNMP targets on one aquirer) and its state alarm.
  const config::ElementTable &table = config::Model().Elements;
  const config::ElementSlot *c1 = nullptr;
  for (int32_t i = 0; i < table.SlotCount(); ++i) {
    const config::ElementSlot *s = table.Slot(i);
    if (s != nullptr && !s->IsFree() && s->Type == config::kElementDevice && s->IP == "10.61.3.2") c1 = s;
  }
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(c1->HeadText, "public");
  EXPECT_NE(c1->DetailText, "");
  int in = 0, out = 0, alarms = 0;
  int32_t graph = -1, inId = 0, outId = 0, alarmId = 0;
  for (const config::TargetRecord &t : config::Model().Targets.Records) {
    if (config::TextOf(t.Host) != "10.61.3.2") continue;
    const std::string object(config::TextOf(t.ObjectId));
    if (object.rfind("interfaces.ifTable.ifEntry.ifInOctets.", 0) == 0) {
      ++in;
      inId = t.TargetId;
      graph = t.GraphId;
      EXPECT_EQ(t.MasterId, -1);
      EXPECT_EQ(t.LineColor, 0x0079FF79u);
      EXPECT_GT(t.MaxValue.AsDouble(), 0.0);
    }
    if (object.rfind("interfaces.ifTable.ifEntry.ifOutOctets.", 0) == 0) {
      ++out;
      outId = t.TargetId;
    }
    if (object.rfind("interfaces.ifTable.ifEntry.ifOperStatus.", 0) == 0) {
      ++alarms;
      alarmId = t.TargetId;
      EXPECT_EQ(t.Role, 1);
      EXPECT_EQ(t.WarningValue.AsInt32(), 3);
      EXPECT_EQ(t.CriticalValue.AsInt32(), 2);
      EXPECT_EQ(std::string(config::TextOf(t.Title)).rfind("Interface State (", 0), 0u);
    }
  }
  EXPECT_EQ(in, 1);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(alarms, 1);
  ASSERT_GE(graph, 0);
  const config::GraphRecord &g = config::Model().Graphs.Slots[static_cast<size_t>(graph)];
  EXPECT_EQ(std::string(g.Name.data()).rfind("Interface Usage (", 0), 0u);
  EXPECT_NE(canvas->GraphWindow(graph), nullptr);
  shot(canvas, "ws_wizard_netns_workspace.png");

  // The service polls the generated targets from the agent: both counters
  // of the graph, and the interface state of the alarm, whose history holds
  // its condition: OK, as the agent's answer (1, up) is neither the warning
  // value 3 nor the critical value 2 (an unanswered question would leave it
  // Unknown).
  SampleValueStruct inSample{}, outSample{}, state{};
  const bool polled = QTest::qWaitFor(
      [&] {
        return lastSample(inId, inSample) && lastSample(outId, outSample) && lastSample(alarmId, state) &&
               (inSample.AsDouble() > 0 || outSample.AsDouble() > 0);
      },
      90000);
  EXPECT_TRUE(polled);
  EXPECT_EQ(state.AsInt32(), kConditionOk);
  EXPECT_TRUE(log_->waitFor("on host '10.61.3.2' status changed from 'Starting' to 'OK'", 10000));
  if (!polled || state.AsInt32() != kConditionOk)
    for (const std::string &l : log_->matching("")) std::cerr << l << "\n";
}

}  // namespace
}  // namespace console
