// A device that follows a tracker, every party a real process on loopback:
// KeltraneService is the aquirer app with the passive listeners, the real
// "Remote /debug" agent logs on and runs a tracker script, and this process
// joins as the console does. The tracker wizard, driven through its pages,
// binds a device of a calibrated map to the script run by the agent; the
// positions the script reports move the device on the canvas, and editing
// the tracker reloads its aquirer with the new arguments.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "console/canvas/canvas_state.h"
#include "console/canvas/wiz_coord.h"
#include "console/canvas/workspace.h"
#include "console/config/pipe_helper.h"
#include "console/config/store_services.h"
#include "console/config/target_table.h"
#include "core/sample_value.h"
#include "core/targets.h"
#include "platform/registry.h"
#include "tests/agent_setup.h"
#include "tests/console_join.h"
#include "tests/qt_app.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
namespace reg = platform::registry;

constexpr int32_t kConsoleWindow = 0x5a0;
constexpr const char *kSecret = "tracker secret";
constexpr const char *kAgent = "agent-gps";

// The view's part of the pipe helper: an aquirer without a slot is started
// in mode 0 (the workspace is shown).
class Windows : public PipeHelper::PipeWindows {
 public:
  bool SendWorkspaceAlarm(const uint8_t *) override { return false; }
  bool PostTargetListAlarm(int32_t) override { return false; }
  void StartThreadWithViewMode(int32_t aquirerId) override { PipeHelper::SignalThreadStart(aquirerId, 0); }
};

SampleValueStruct position(double longitude, double latitude) {
  SampleValueStruct s{};
  PackCoordinate(longitude, latitude, s);
  return s;
}

class TrackerE2E : public kttest::XprocTest {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kttest::qtApp();
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    home_ = root_.path() + "/home/";
    for (const std::string &d : {home_, home_ + "ScriptsTargets", home_ + "ScriptsTargets/Shell"})
      mkdir(d.c_str(), 0700);
    // The tracker script: reports the two arguments as latitude and
    // longitude.
    std::ofstream(home_ + "ScriptsTargets/Shell/GPSargs.sh")
        << "#^Descr: reports the position it is given\n#^InArg0: Latitude*\n#^InArg1: Longitude*\n"
        << "main() {\n  printf '%s\\t%s\\n' \"$1\" \"$2\"\n}\n";
    port_ = kttest::FreePortPair();
    ASSERT_NE(port_, 0);
    kttest::WritePassiveSettings(port_, kSecret);
    reg::Key notes;
    reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Notifications", notes);
    kttest::WriteAgentSettings(port_, kSecret, kAgent, "main $a $b\\n");
    PipeHelper::SetPipeWindows(&windows_);
    config::setStoreServices({&PipeHelper::Signals(), nullptr, nullptr});
  }
  void TearDown() override {
    PipeHelper::SetPipeWindows(nullptr);
    config::setStoreServices({});
    XprocTest::TearDown();
  }

  void join() {
    ASSERT_EQ(kttest::JoinAsConsole(kConsoleWindow,
                                    [](const std::function<bool()> &done) { return QTest::qWaitFor(done, 20000); }),
              0);
    joined_ = true;
  }
  void leave() {
    if (joined_) kttest::LeaveAsConsole(kConsoleWindow);
    joined_ = false;
  }

  // Runs the wizard for `device` through both pages: the agent, the
  // script, refresh and time-out, then the two parameters.
  void runWizard(config::ConsoleModel &model, int32_t device, const char *latitude, const char *longitude,
                 canvas::TrackerFinish expected) {
    WizCoord w("Add Target!", nullptr, 0, "10.9.8.7", 4, device, model);
    w.HomePath = home_;
    w.HistorySize = 360;
    w.open();
    QComboBox *host = w.SelRemote().RemoteHostCombo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 5000));
    host->setCurrentIndex(host->findText(kAgent));
    QComboBox *type = w.SelRemote().TypeCombo();
    type->setCurrentIndex(type->findText("Script: GPSargs.sh (Shell)"));
    ASSERT_GE(type->currentIndex(), 0);
    for (QLineEdit *e : {w.SelRemote().RefreshRateEdit(), w.SelRemote().TimeOutEdit()}) {
      e->selectAll();
      QTest::keyClicks(e, e == w.SelRemote().RefreshRateEdit() ? "1000" : "5000");
    }
    QTest::mouseClick(w.NextButton(), Qt::LeftButton);
    ASSERT_EQ(w.ActiveIndex(), 1);
    auto *lat = qobject_cast<QLineEdit *>(w.Params().Input(0));
    auto *lon = qobject_cast<QLineEdit *>(w.Params().Input(1));
    ASSERT_TRUE(lat && lon);
    lat->selectAll();
    QTest::keyClicks(lat, latitude);
    lon->selectAll();
    QTest::keyClicks(lon, longitude);
    QTest::mouseClick(w.NextButton(), Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.Outcome(), expected);
  }

  std::string home_;
  uint16_t port_ = 0;
  Windows windows_;
  bool joined_ = false;
};

TEST_F(TrackerE2E, TheAgentsPositionsMoveTheDeviceOnACalibratedMap) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  join();
  ASSERT_FALSE(HasFatalFailure());
  // The agent logs on; its coming online makes the console ask for the
  // agents list.
  auto agent = kttest::StartAgentIn(root_.path());
  ASSERT_NE(agent, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [] {
        for (const PipeHelper::RemoteClient &c : PipeHelper::RemoteClientList())
          if (c.Identifier && *c.Identifier == kAgent) return true;
        return false;
      },
      30000))
      << agent->nextLine(1);

  // Workspace 4: a map whose reference points are (100, 500) at 1 00 W,
  // 51 00 N and (700, 100) at 1 00 E, 52 40 N: 5 pixels per minute of
  // longitude east, 4 per minute of latitude north.
  config::ConsoleModel model;
  config::LoadTargetTable(model.Targets);
  config::WorkspaceEntry entry;
  entry.Number = 4;
  entry.Scale = 1.0;
  entry.ScaleType = 1;
  entry.MapRef[0] = {100, 500, position(-100, 5100)};
  entry.MapRef[1] = {700, 100, position(100, 5240)};
  model.Workspaces.Entries.push_back(entry);
  config::ElementSlot slot;
  slot.Type = config::kElementDevice;
  slot.Workspace = 4;
  slot.IP = "10.9.8.7";
  slot.FQDN = "truck-12";
  slot.Rect = {20, 20, 60, 50};
  slot.Color = 0x00804000;
  slot.FillColor = 0x00FFC0C0;
  const int32_t device = model.Elements.AllocElementSlot();
  *model.Elements.Slot(device) = std::move(slot);
  model.Elements.CommitElement(device, 0);
  config::WorkspaceStoreRecord record;
  record.SizeX = 900;
  record.SizeY = 600;
  record.Color = 0xFFFFFF;
  record.Scale = 1.0;
  record.ScaleType = 1;
  canvas::CanvasState state;
  CWorkspace canvas(4, nullptr, model, state);
  canvas.ApplySettings(record);
  canvas.resize(900, 600);
  canvas.show();

  runWizard(model, device, "5206", "030", canvas::TrackerFinish::Added);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(model.Elements.Slot(device)->Tracker);
  const int32_t id = model.Elements.Slot(device)->Tracker->TrackerTargetId;
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(model.Targets, id, index));
  const int32_t aquirer = model.Targets.Records[static_cast<size_t>(index)].AquirerId;
  EXPECT_TRUE(log_->waitFor("Pipe received: SignalAquirerStart, Aquirer " + std::to_string(aquirer) + ", Mode: 0"));

  // 52 06 N, 0 30 E: x = 400 + 5 x 30, y = 12740 - 4 x 3126; the device's
  // top-left corner goes there, its size kept.
  const config::ElementRect moved{550, 236, 590, 266};
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.Elements.Slot(device)->Rect == moved; }, 30000))
      << "device at " << model.Elements.Slot(device)->Rect.Left << "," << model.Elements.Slot(device)->Rect.Top;
  QDir().mkpath(KT_SCREENSHOT_DIR);
  QTest::qWait(1100);  // one more paint of the moved device
  const QImage shot = canvas.grab().toImage();
  shot.save(QString(KT_SCREENSHOT_DIR) + "/tracker_on_map.png");
  EXPECT_EQ(shot.pixelColor(570, 245), QColor(0xC0, 0xC0, 0xFF));  // the device's fill, where it went
  EXPECT_EQ(shot.pixelColor(40, 35), QColor(Qt::white));          // and nothing where it stood

  // Edited: the same target, its aquirer reloaded with the new arguments
  // (52 30 N, 0 30 W).
  runWizard(model, device, "5230", "-030", canvas::TrackerFinish::Edited);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(model.Elements.Slot(device)->Tracker->TrackerTargetId, id);
  EXPECT_TRUE(log_->waitFor("Pipe received: SignalAquirerReload, Aquirer " + std::to_string(aquirer)));
  const config::ElementRect again{250, 140, 290, 170};
  EXPECT_TRUE(QTest::qWaitFor([&] { return model.Elements.Slot(device)->Rect == again; }, 30000))
      << "device at " << model.Elements.Slot(device)->Rect.Left << "," << model.Elements.Slot(device)->Rect.Top;

  leave();
  agent->kill(SIGTERM);
  EXPECT_EQ(agent->wait(10000), 0);
}

}  // namespace
