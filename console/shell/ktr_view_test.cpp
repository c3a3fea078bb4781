// The console's view in this process under the offscreen platform: its first
// show joins the core library (alone, so as the aquirer app), makes one
// canvas and tab per stored workspace, handles and fans out the window
// messages, and its destroy order writes the workspaces back. A screenshot of
// the main window goes to the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/canvas/wiz_coord.h"
#include "console/canvas/workspace.h"
#include "console/config/console_model.h"
#include "console/config/aquirer_lists.h"
#include "console/config/layout_file.h"
#include "console/config/pipe_helper.h"
#include "console/config/target_record.h"
#include "console/config/workspace_store.h"
#include "console/shell/console_messages.h"
#include "console/shell/element_context_menu.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "core/pipes.h"
#include "core/targets.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/recording_neighbours.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;
namespace ui = platform::ui;

struct Received {
  Pane pane;
  uint32_t number;
  uintptr_t w;
  intptr_t l;
};

// A fan-out window that records what reaches it (into one list for all, so
// the order across windows shows).
class PaneRecorder {
 public:
  PaneRecorder(Pane pane, std::vector<Received> &log) : object_(std::make_unique<QObject>()) {
    ui::WindowHandle h = ui::registerWindow(object_.get(), [pane, &log](ui::WindowMessage &m) {
      log.push_back({pane, m.number(), m.wParam(), m.lParam()});
      return intptr_t{0};
    });
    Panes().Set(pane, h);
    handle_ = h;
  }
  ui::WindowHandle handle() const { return handle_; }
  void close() { object_.reset(); }

 private:
  std::unique_ptr<QObject> object_;
  ui::WindowHandle handle_;
};

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
  }
  void TearDown() override {
    console::CloseMainFrame(frame_);
  }

  void storeWorkspace(int32_t number, const char *title, uint32_t color) {
    config::WorkspaceStoreRecord rec;
    config::SetText(rec.Title, title);
    rec.Color = color;
    rec.SizeX = 1000;
    rec.SizeY = 500;
    rec.Scale = rec.ScaleOld = 1.0;
    ASSERT_EQ(config::WriteWorkspaceRecord(number, rec, 0), 0);
  }
  void storeList(const std::vector<int32_t> &numbers) {
    ASSERT_EQ(config::WriteWorkspaceList(numbers), reg::Status::Success);
  }

  // Builds the main window and its view, shows it and waits for the first show.
  void start() {
    // 800 x 900: room for the frame's bars beside the canvas.
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 800, 900));
  }
  // Lets posted messages arrive.
  static void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  // Target 1 of workspace 2 in `role` (1 alarm, 2 tracker) on `host`, and a
  // device of that workspace at `ip`; the device's slot.
  static int32_t targetOnADevice(uint8_t role, const char *host, const char *ip) {
    config::ConsoleModel &m = config::Model();
    config::TargetRecord t{};
    t.TargetId = 1;
    t.GraphId = -1;
    t.Role = role;
    t.Workspace = 2;
    config::SetText(t.Host, host);
    m.Targets.Records = {t};
    m.Targets.IdMap = {-1, 0};
    int32_t dev = m.Elements.AllocElementSlot();
    m.Elements.Slot(dev)->Type = config::kElementDevice;
    m.Elements.Slot(dev)->Workspace = 2;
    m.Elements.Slot(dev)->IP = ip;
    m.Elements.Slot(dev)->Mask = "255.255.255.0";
    m.Elements.CommitElement(dev, 0);
    return dev;
  }
  // An alarm target on host 10.0.0.9 and a device at that address.
  static int32_t alarmTargetOnADevice() { return targetOnADevice(1, "10.0.0.9", "10.0.0.9"); }

  kttest::TestRoot root_;
  kttest::RecordingNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(ViewTest, FirstShowJoinsMakesATabPerWorkspaceAndDestroyWritesThemBack) {
  storeWorkspace(3, "Core routers", 0x00336699);
  storeWorkspace(7, "", 0x00FFFFFF);
  storeList({3, 7});
  start();
  EXPECT_TRUE(view_->Joined());
  EXPECT_TRUE(CTargets::IsAppAquirer());
  EXPECT_EQ(CTargets::GetAppID(static_cast<int32_t>(view_->Window())), 0);
  ASSERT_EQ(view_->Tabs()->count(), 2);
  EXPECT_EQ(view_->Tabs()->tabText(0).toStdString(), "Core routers");
  EXPECT_EQ(view_->Tabs()->tabText(1).toStdString(), "Untitled 7");
  EXPECT_EQ(view_->Tabs()->tabData(0).toInt(), 3);
  EXPECT_EQ(view_->Tabs()->tabData(1).toInt(), 7);
  EXPECT_EQ(view_->Canvas(0)->objectName().toStdString(), "Workspace3");
  EXPECT_EQ(view_->Canvas(1)->objectName().toStdString(), "Workspace7");
  EXPECT_TRUE(view_->Canvas(0)->isVisible());
  EXPECT_FALSE(view_->Canvas(1)->isVisible());
  EXPECT_EQ(view_->TabColor(0), 0x00336699u);
  EXPECT_FALSE(view_->FirstRunTimerActive());
  EXPECT_EQ(config::Model().Workspaces.ShownNumber, 3);

  // What a person sees: the tab strip over the shown workspace's canvas.
  QImage shot = frame_->grab().toImage();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/console_main_window.png"));
  // A point on the page (below and right of it the canvas hatches).
  QPoint onPage = view_->Canvas(0)->mapTo(frame_.get(), QPoint(20, 20));
  EXPECT_EQ(shot.pixelColor(onPage), QColor(0x99, 0x66, 0x33));
  QRect tab = view_->Tabs()->tabRect(0);
  QPoint tabPoint = view_->Tabs()->mapTo(frame_.get(), tab.center());
  EXPECT_NE(shot.pixelColor(tabPoint), QColor(0x99, 0x66, 0x33));
  int distinct = 0;
  QColor first = shot.pixelColor(0, 0);
  for (int x = 0; x < shot.width(); x += 7)
    for (int y = 0; y < shot.height(); y += 7)
      if (shot.pixelColor(x, y) != first) ++distinct;
  EXPECT_GT(distinct, 100);

  // The operator renamed tab 1 to 40 characters: shown in full, 29 stored.
  std::string forty(40, 'n');
  view_->Tabs()->setTabText(1, QString::fromStdString(forty));
  CWorkspace *canvas = view_->Canvas(0);
  QPointer<CWorkspace> watched(canvas);
  frame_->close();
  EXPECT_TRUE(watched.isNull());
  reg::Key cur;
  ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur), reg::Status::Success);
  std::string title;
  ASSERT_EQ(cur.readString("Workspace7Title", title), reg::Status::Success);
  EXPECT_EQ(title, std::string(29, 'n'));
  uint32_t count = 0;
  ASSERT_EQ(cur.readDword("WorkspaceCount", count), reg::Status::Success);
  EXPECT_EQ(count, 2u);
  std::vector<uint8_t> nos;
  ASSERT_EQ(cur.readBinary("WorkspaceNos", nos), reg::Status::Success);
  EXPECT_EQ(nos, (std::vector<uint8_t>{3, 0, 0, 0, 7, 0, 0, 0}));
  EXPECT_EQ(CTargets::GetAppID(static_cast<int32_t>(view_->Window())), -1);  // left the app table
  EXPECT_EQ(config::Model().Workspaces.Count(), 0);
}

TEST_F(ViewTest, TheDefaultDefinitionsWorkspaceShowsInItsTab) {
  config::LayoutSession session;
  ASSERT_EQ(config::LoadLayoutFile(std::string(KT_SOURCE_DIR) + "/examples/default.ktd", session), 0);
  start();
  settle();
  ASSERT_EQ(view_->Tabs()->count(), 1);
  EXPECT_EQ(view_->Tabs()->tabText(0).toStdString(), "This computer");
  CWorkspace *canvas = view_->Canvas(0);
  QApplication::processEvents();
  QImage shot = frame_->grab().toImage();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/console_default_workspace.png"));
  // Fitted to the width: the white page, its red bottom edge, the hatch
  // below it, and a graph window on each of the four graphs.
  const double zoom = canvas->Zoom();
  const int bottom = int(500 * zoom);
  auto at = [&](int x, int y) { return shot.pixelColor(canvas->mapTo(frame_.get(), QPoint(x, y))); };
  EXPECT_EQ(at(int(8 * zoom), int(8 * zoom)), QColor(255, 255, 255));
  EXPECT_EQ(canvas->GraphWindowCount(), 4);
  EXPECT_EQ(at(int(250 * zoom), int(20 * zoom) + 4), QColor(0xB0, 0xB0, 0xD9));  // the title line
  EXPECT_EQ(at(300, bottom), QColor(255, 0, 0));
  int black = 0;
  for (int x = 100; x < 180; ++x) black += at(x, bottom + 4) == QColor(0, 0, 0);
  EXPECT_EQ(black, 10);
}

TEST_F(ViewTest, NoStoredWorkspaceGivesUntitledZeroAndTheFirstRunTimer) {
  start();
  ASSERT_EQ(view_->Tabs()->count(), 1);
  EXPECT_EQ(view_->Tabs()->tabText(0).toStdString(), "Untitled 0");
  EXPECT_TRUE(view_->FirstRunTimerActive());
  // A path handed to the view stops the timer; the upper-case extension opens nothing.
  ui::PostMsg(view_->Window(), msg::MsgOpenPathFile, 0, 0, std::string("/data/net.KTD"));
  settle();
  EXPECT_FALSE(view_->FirstRunTimerActive());
  EXPECT_EQ(config::Model().Workspaces.Count(), 1);
}

// An agent coming online reaches the view from the pipe thread as a posted
// message; the view starts the aquirers of the agent's targets (its name
// compared without case) in the mode of their workspace.
TEST_F(ViewTest, AnAgentComingOnlineStartsItsAquirersFromTheView) {
  storeWorkspace(3, "Agents", 0x00FFFFFF);
  storeList({3});
  config::TargetRecord t;
  t.MasterId = -1;
  t.Workspace = 3;
  t.ValueKind = kSampleKindDouble;
  t.SourceType = config::kSourcePerfMon;
  t.Timeout = 2000;
  t.RefreshRate = 5000;
  t.Multiplier = 1.0;
  t.HistorySize = 60;
  t.AquirerId = 5;
  t.GraphId = -1;
  config::SetText(t.Host, "localhost");
  config::SetText(t.RemoteHost, "Agent-A");
  config::SetText(t.CounterPath, "\\Processor(_Total)\\% Processor Time");
  ASSERT_EQ(config::WriteTargetRecord(0, t), reg::Status::Success);
  ASSERT_TRUE(config::AddTargetToThread(5, 0));
  start();
  auto state = [](uint32_t &mode) {
    int32_t word = 0;
    return CTargets::GetThreadState(5, word, mode);
  };
  uint32_t mode = 2;
  ASSERT_TRUE(QTest::qWaitFor([&] { return state(mode) == 1; }, 20000));
  PipeHelper::SignalThreadStop(5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state(mode) == 4; }, 20000));
  ui::PostMsg(view_->Window(), msg::MsgRemoteAgentOnline, 0x0100007F, 0, std::optional<std::string>("agent-a"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return state(mode) == 1; }, 20000));
  EXPECT_EQ(mode, 0u);
}

TEST_F(ViewTest, MessagesActAndFanOutToLiveWindowsOnly) {
  storeWorkspace(2, "Site", 0x00102030);
  storeList({2});
  start();
  std::vector<Received> log;
  PaneRecorder side(Pane::SideBar, log), bottom(Pane::BottomBar, log), alarms(Pane::AlarmList, log),
      targets(Pane::TargetList, log), logs(Pane::Logs, log);
  ui::WindowHandle view = view_->Window();
  neighbours_.Clear();
  auto panesOf = [&log](uint32_t number) {
    std::vector<Pane> out;
    for (const Received &r : log)
      if (r.number == number) out.push_back(r.pane);
    return out;
  };

  // Renamed by the target list: every other window hears it, the tab follows.
  view_->Canvas(0)->SetTitle("Site renamed");
  ui::PostMsg(view, msg::MsgWorkspaceRenamed, 0, static_cast<intptr_t>(targets.handle()));
  settle();
  EXPECT_EQ(panesOf(msg::MsgWorkspaceRenamed),
            (std::vector<Pane>{Pane::BottomBar, Pane::SideBar, Pane::AlarmList, Pane::Logs}));
  EXPECT_EQ(view_->Tabs()->tabText(0).toStdString(), "Site renamed");

  // Sent on, in its order.
  ui::SendMsg(view, msg::MsgTargetListChanged, 5, 17);
  EXPECT_EQ(panesOf(msg::MsgTargetListChanged), (std::vector<Pane>{Pane::BottomBar, Pane::SideBar, Pane::AlarmList}));

  // An unknown target is not passed on; a known one refreshes its device.
  ui::PostMsg(view, msg::MsgTargetChanged, 0, 999);
  settle();
  EXPECT_TRUE(panesOf(msg::MsgTargetChanged).empty());
  config::ConsoleModel &m = config::Model();
  const int32_t dev = alarmTargetOnADevice();
  int32_t bare = m.Elements.AllocElementSlot();
  m.Elements.Slot(bare)->Type = config::kElementDevice;
  m.Elements.CommitElement(bare, 0);
  // A closed window is skipped.
  logs.close();
  ui::PostMsg(view, msg::MsgTargetChanged, 0, 1);
  settle();
  EXPECT_EQ(panesOf(msg::MsgTargetChanged),
            (std::vector<Pane>{Pane::BottomBar, Pane::SideBar, Pane::AlarmList, Pane::TargetList}));
  // The device of the target's host was rebuilt: attached, and Unknown while
  // no aquirer runs it.
  ASSERT_NE(m.Elements.Slot(dev)->Runtime, nullptr);
  EXPECT_EQ(m.Elements.Slot(dev)->Runtime->TargetIds, (std::vector<int32_t>{1}));
  EXPECT_EQ(m.Elements.Slot(dev)->Runtime->UnknownIds, (std::vector<int32_t>{1}));

  // An alarm notification to the shown canvas: its device turns Critical,
  // the lists hear it, the target list by the target id.
  AlarmNotificationStruct alarm{};
  alarm.TargetId = 1;
  alarm.Condition = 1;
  alarm.Workspace = 2;
  std::strcpy(alarm.Host, "10.0.0.9");
  ui::SendMsg(view_->Canvas(0)->Window(), msg::MsgAlarmNotification, 0, reinterpret_cast<intptr_t>(&alarm));
  settle();
  EXPECT_EQ(m.Elements.Slot(dev)->Runtime->CriticalIds, (std::vector<int32_t>{1}));
  EXPECT_EQ(panesOf(msg::MsgAlarmNotification),
            (std::vector<Pane>{Pane::AlarmList, Pane::SideBar, Pane::BottomBar, Pane::TargetList}));
  for (const Received &r : log) {
    if (r.number == msg::MsgAlarmNotification && r.pane == Pane::TargetList) {
      EXPECT_EQ(r.l, 1);
    }
  }

  // Tools: none for a device without address or name.
  ui::SendMsg(view, msg::MsgOpenToolForElement, 3, bare);
  ui::SendMsg(view, msg::MsgOpenToolForElement, 3, dev);
  ui::SendMsg(view, msg::MsgFirstRunChoice, 0, 2);
  settle();
  EXPECT_EQ(neighbours_.Calls(), (std::vector<std::string>{"OpenTool 3 10.0.0.9 255.255.255.0"}));
  // A path by its extension: a layout opens (the workspace has devices: the
  // question first, closed as Cancel), a workspace file imports (there is no
  // such file: it says so, and adds no workspace).
  ui::PostMsg(view, msg::MsgOpenPathFile, 0, 0, std::string("/data/net.ktd"));
  std::vector<std::string> boxes = kttest::boxesDuring([] { settle(); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].starts_with("Warning (File Open): All Workspaces will be")) << boxes[0];
  ui::PostMsg(view, msg::MsgOpenPathFile, 0, 0, std::string("/data/ws.kte"));
  EXPECT_EQ(kttest::boxesDuring([] { settle(); }),
            (std::vector<std::string>{"Error: Import Failure, Could not complete file open"}));
  EXPECT_EQ(view_->Tabs()->count(), 1);
  EXPECT_EQ(m.Elements.Slot(dev)->Workspace, 2);

  // Recolour and re-layout of the shown workspace.
  ui::SendMsg(view, msg::MsgSetWorkspaceColor, 0, 0x000000FF);
  EXPECT_EQ(view_->Canvas(0)->BackColor(), 0x000000FFu);
  EXPECT_EQ(view_->TabColor(0), 0x000000FFu);
  QRect before = view_->Canvas(0)->geometry();
  ui::PostMsg(view, msg::MsgForceRelayout, 0, 0);
  QApplication::processEvents();
  EXPECT_TRUE(view_->RelayoutPending() || view_->Canvas(0)->geometry() == before);
  settle();
  EXPECT_FALSE(view_->RelayoutPending());
  EXPECT_EQ(view_->Canvas(0)->geometry(), before);
  for (Pane p : {Pane::SideBar, Pane::BottomBar, Pane::AlarmList, Pane::TargetList, Pane::Logs})
    Panes().Set(p, ui::kNoWindow);
}

// The element menu's tracker entries run the tracker wizard over the view
// for the element, and the view hears of the target the wizard stored (the
// wizard's own pages and finish are the canvas's tests).
// An alarm notification that reaches the pipe thread while the
// user-interface thread waits (as it waits for the aquirer app while a
// close sends a thousand aquirer starts, and the aquirer app waits to write
// its next notification): the pipe thread hands it on without waiting for
// the user-interface thread, and the shown canvas takes it, condition first,
// once that thread runs again.
TEST_F(ViewTest, AnAlarmOnThePipeThreadIsHandedOnWithoutWaitingForTheUserInterfaceThread) {
  storeWorkspace(2, "Site", 0x00102030);
  storeList({2});
  start();
  ASSERT_TRUE(QTest::qWaitFor([this] { return view_->Started() && !view_->Busy(); }, 60000));
  config::ConsoleModel &m = config::Model();
  const int32_t dev = alarmTargetOnADevice();
  ui::PostMsg(view_->Window(), msg::MsgTargetChanged, 0, 1);
  settle();
  ASSERT_NE(m.Elements.Slot(dev)->Runtime, nullptr);

  AlarmNotificationStruct alarm{};
  alarm.TargetId = 1;
  alarm.Condition = 1;
  alarm.Workspace = 2;
  std::strcpy(alarm.Host, "10.0.0.9");
  std::vector<uint8_t> payload(sizeof alarm);
  std::memcpy(payload.data(), &alarm, sizeof alarm);
  std::atomic<bool> handedOn{false};
  std::thread pipeThread([&] {
    PipeHelper::DispatchPipeMessage(7, ktcore::MsgNotification, payload);
    handedOn = true;
  });
  // This thread handles no message meanwhile (bounded: a pipe thread that
  // waits for it is let go below).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!handedOn && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(handedOn.load()) << "the pipe thread waited for the user-interface thread";
  EXPECT_TRUE(m.Elements.Slot(dev)->Runtime->CriticalIds.empty());
  settle();
  pipeThread.join();
  settle();
  EXPECT_EQ(m.Targets.Records[0].AlarmCondition, 1);
  EXPECT_EQ(m.Elements.Slot(dev)->Runtime->CriticalIds, (std::vector<int32_t>{1}));
}

TEST_F(ViewTest, ElementMenuRunsTheTrackerWizardOverTheView) {
  storeWorkspace(2, "Map", 0x00FFFFFF);
  storeList({2});
  start();
  std::vector<Received> log;
  PaneRecorder targets(Pane::TargetList, log);
  const int32_t dev = targetOnADevice(2, "", "10.0.0.7");
  ASSERT_TRUE(elementMenuHooks().TrackerWizard);
  std::string title;
  QWidget *parent = nullptr;
  kttest::onModal([&](QWidget *w) {
    auto *wizard = static_cast<WizCoord *>(w);
    title = wizard->windowTitle().toStdString();
    parent = wizard->parentWidget();
    wizard->Hooks.TargetChanged(1);
    QTest::mouseClick(wizard->CancelButton(), Qt::LeftButton);
  });
  elementMenuHooks().TrackerWizard("Add Target!", "10.0.0.7", 2, dev);
  EXPECT_EQ(title, "Add Tracker Wizard");
  EXPECT_EQ(parent, view_);
  settle();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].number, msg::MsgTargetChanged);
  EXPECT_EQ(log[0].l, 1);
}

}  // namespace
}  // namespace console
