// The add-controller wizard from the real main frame beside a real
// KeltraneService, in a network namespace of this test: a fence controller
// (snmpd at 10.62.0.1:161, the only answering address of 10.62.0.0/29) is
// found by the scan, its zones are named and drawn, and Finish builds the
// device, actions and alarms, checked in the console and in the store. The
// service then polls the alarms; when the controller reports the zone's
// alarm the target turns Critical and the zone's line turns red on the
// canvas; when the controller stops answering, the line and the Alarm List
// turn to Warning. The wizard writes nothing to the standard output. Every
// page is photographed into the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/target_table.h"
#include "console/config/workspace_store.h"
#include "console/fence/fence_agent_fixture.h"
#include "console/fence/fence_wizards.h"
#include "console/fence/harvik_ener_grid.h"
#include "console/fence/harvik_scan_dialogs.h"
#include "console/fence/workspace_preview.h"
#include "console/helpers/edit_lock.h"
#include "console/panes/alarm_list_grid.h"
#include "console/panes/alarm_list_window.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "core/targets.h"
#include "platform/registry.h"
#include "tests/console_frame.h"
#include "tests/polled_target.h"
#include "tests/test_root.h"

namespace {

namespace reg = platform::registry;

// This process (and the service and snmpd it starts) in a network namespace
// of its own: loopback only, with the address 10.62.0.1/29 beside 127.0.0.1.
bool g_namespace = false;
class NamespaceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0) return;
    g_namespace = std::system("ip link set lo up && ip addr add 10.62.0.1/29 dev lo") == 0;
  }
};
const auto *g_environment = ::testing::AddGlobalTestEnvironment(new NamespaceEnvironment);

void screenshot(QWidget *w, const char *name) {
  QDir().mkpath(KT_SCREENSHOT_DIR);
  EXPECT_TRUE(w->grab().toImage().save(QString(KT_SCREENSHOT_DIR) + "/" + name));
}

// What a new process reads of a text value of the Current key ("" when it
// cannot be read).
std::string storedText(const std::string &value) {
  const std::string cmd = "'" + kttest::binPath("ktstorevalue") + "' 'SOFTWARE\\Keltrane\\Current' '" + value + "'";
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    if (pclose(p) != 0) return "";
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Cell `column` of the line of the list's copied text whose first cell is
// `name` ("" when there is none).
std::string cellOf(const std::string &text, const std::string &name, size_t column) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
    if (!cells.empty() && cells[0] == name && column < cells.size()) return cells[column];
  }
  return "";
}

// The standard output of this process, from construction to end(), caught
// in a file.
class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    char path[] = "/tmp/kt-fence-stdout-XXXXXX";
    file_ = mkstemp(path);
    path_ = path;
    saved_ = dup(1);
    if (file_ >= 0 && saved_ >= 0) dup2(file_, 1);
  }
  ~StdoutCapture() { end(); }
  std::string end() {
    if (saved_ < 0) return text_;
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    saved_ = -1;
    std::ifstream in(path_);
    text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (file_ >= 0) close(file_);
    unlink(path_.c_str());
    return text_;
  }

 private:
  int file_ = -1, saved_ = -1;
  std::string path_, text_;
};

void clickCell(console::CSuperGridCtrl *grid, int row, int column) {
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, column).center());
  QApplication::processEvents();
}

void typeName(const char *text) {
  QWidget *focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClicks(focus, text);
  QTest::keyClick(focus, Qt::Key_Return);
  QApplication::processEvents();
  QApplication::processEvents();
}

class FenceE2eXproc : public kttest::ConsoleFrameTest {
 protected:
  void SetUp() override {
    if (!g_namespace) GTEST_SKIP() << "needs root for a network namespace";
    ConsoleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    config::WorkspaceStoreRecord rec;
    config::SetText(rec.Title, "Site");
    rec.SizeX = 1000;
    rec.SizeY = 700;
    rec.Scale = rec.ScaleOld = 1.0;
    ASSERT_EQ(config::WriteWorkspaceRecord(2, rec, 0), 0);
    ASSERT_EQ(config::WriteWorkspaceList({2}), reg::Status::Success);
    console::EditLockFlags = 0;
    // The unanswered addresses of the /29 are given up after 0.6 s.
    fence::ControllerScanOptions().TimeoutMs = 300;
    fence::ControllerScanOptions().Retries = 1;
  }
  void TearDown() override {
    service_.reset();
    closeFrame();
    config::Model().Workspaces = {};
    ConsoleFrameTest::TearDown();
  }
  // The console's own: its windows (the Alarm List) open as a person sees them.
  console::AppNeighbours appNeighbours_;
};

TEST_F(FenceE2eXproc, AControllerIsFoundNamedDrawnBuiltAndItsZoneAlarmTurnsTheLineRed) {
  fencetest::FenceAgent agent;
  auto cells = fencetest::FenceAgent::Table({0, 1, 3, 31});
  for (int column : {0, 1, 6}) cells[{column, 0}] = 1;  // energizer 1 on, voltage and mains fine
  agent.setCells(cells);
  ASSERT_TRUE(agent.start("fence62", "Tolmar Management System 4.1 (unit 7)", "10.62.0.1", 161)) << agent.log();

  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800, &appNeighbours_));
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);

  // The canvas menu's "Add Tolmar Vorn Wizard" at (200, 150).
  bool chose = false, ran = false;
  QTimer popup;
  QObject::connect(&popup, &QTimer::timeout, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    popup.stop();
    for (QAction *a : menu->actions()) {
      if (a->text() != "Add Tolmar Vorn Wizard") continue;
      EXPECT_TRUE(a->isEnabled());
      chose = true;
      menu->setActiveAction(a);
      QTest::keyClick(menu, Qt::Key_Return);
    }
  });
  popup.start(10);
  kttest::onModal(
      [&](QWidget *w) {
        auto *wizard = dynamic_cast<fence::WizHarvikAddTMS *>(w);
        ASSERT_NE(wizard, nullptr);
        ran = true;
        wizard->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(wizard));
        EXPECT_EQ(wizard->windowTitle(), "Add Tolmar Vorn Wizard");
        // The networks of this computer's interfaces, loopback left out.
        ASSERT_EQ(wizard->Networks.size(), 1u);
        EXPECT_EQ(wizard->Networks[0].Network, "10.62.0.0");
        EXPECT_EQ(wizard->Networks[0].Netmask, "255.255.255.248");
        // Page 1: "public" while no community was used before; Next
        // needs one.
        auto *community = wizard->CommunityPage();
        EXPECT_EQ(community->Community()->text(), "public");
        EXPECT_TRUE(wizard->NextButton()->isEnabled());
        EXPECT_FALSE(wizard->BackButton()->isEnabled());
        QTest::mouseClick(community->Community(), Qt::LeftButton);
        QTest::keyClick(community->Community(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(community->Community(), Qt::Key_Delete);
        EXPECT_FALSE(wizard->NextButton()->isEnabled());
        QTest::keyClicks(community->Community(), "fence62");
        EXPECT_TRUE(wizard->NextButton()->isEnabled());
        screenshot(wizard, "fence_wizard_1_community.png");
        // Page 2: the scan runs by itself and finds the one controller.
        bool scanShot = false;
        QTimer scanWatch;
        QObject::connect(&scanWatch, &QTimer::timeout, [&] {
          auto *scan = dynamic_cast<fence::WizHarvikScan *>(QApplication::activeModalWidget());
          if (scan == nullptr || scanShot) return;
          scanShot = true;
          EXPECT_EQ(scan->Status()->text().startsWith("Scanning Networks") ||
                        scan->Status()->text().startsWith("Waiting for Responses"),
                    true);
          screenshot(scan, "fence_wizard_scan.png");
        });
        scanWatch.start(5);
        QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
        auto *select = wizard->SelectPage();
        ASSERT_TRUE(QTest::qWaitFor([&] { return select->List()->count() == 1; }, 30000));
        scanWatch.stop();
        EXPECT_TRUE(scanShot);
        EXPECT_EQ(select->List()->currentText(), "10.62.0.1");
        EXPECT_EQ(fence::FenceControllers().Entries[0].Description, "Tolmar Management System 4.1 (unit 7)");
        EXPECT_TRUE(wizard->NextButton()->isEnabled());
        screenshot(wizard, "fence_wizard_2_select.png");
        // Page 3: energizers 1, 2, 4 and 32; two zones of energizer 1 named.
        QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
        wizard->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(wizard));
        fence::CHarvikEnerGrid *names = wizard->NamePage()->Grid();
        ASSERT_EQ(names->GetItemCount(), 1 + 4 * 5);
        EXPECT_EQ(names->GetItemInfo(names->GetTreeItemAt(16))->GetItemText(), "Energizer-32");
        EXPECT_FALSE(wizard->NextButton()->isEnabled());
        clickCell(names, names->ZoneRow(0, 0, 0), 1);
        typeName("North fence");
        clickCell(names, names->ZoneRow(0, 0, 2), 1);
        typeName("East gate");
        EXPECT_TRUE(wizard->NextButton()->isEnabled());
        screenshot(wizard, "fence_wizard_3_names.png");
        // Page 4: the North fence's perimeter clicked on the picture.
        QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
        EXPECT_EQ(wizard->NextButton()->text(), "Finish");
        fence::CHarvikEnerGrid *draw = wizard->DrawPage()->Grid();
        ASSERT_EQ(draw->GetItemCount(), 1 + 4 + 2);
        draw->RunZoneDialog = [&](fence::WorkspacePreview &dialog) {
          dialog.show();
          EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
          // The workspace (1000 x 700) fitted: each click lands at
          // (click - origin) / zoom in workspace units.
          const QPoint o = dialog.Origin();
          const float z = dialog.Zoom();
          QTest::mouseClick(&dialog, Qt::LeftButton, {}, o + QPoint(int(300 * z), int(400 * z)));
          QTest::mouseClick(&dialog, Qt::LeftButton, {}, o + QPoint(int(700 * z), int(400 * z)));
          EXPECT_EQ(dialog.Points().size(), 2u);
          screenshot(&dialog, "fence_wizard_zone_dialog.png");
          dialog.OkButton()->click();
          return dialog.result();
        };
        QTimer help;
        QObject::connect(&help, &QTimer::timeout, [&] {
          if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            help.stop();
            box->button(QMessageBox::Ok)->click();
          }
        });
        help.start(10);
        clickCell(draw, draw->ZoneRow(0, 0, 0), 2);
        help.stop();
        EXPECT_EQ(draw->GetItemInfo(draw->GetTreeItemAt(draw->ZoneRow(0, 0, 0)))->GetSubItem(1), "- Edit -");
        screenshot(wizard, "fence_wizard_4_draw.png");
        QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
      },
      20000);
  // The scan and the energizer reads of the wizard write nothing to the
  // console's standard output.
  StdoutCapture output;
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(200, 150), canvas->mapToGlobal(QPoint(200, 150)));
  QApplication::sendEvent(canvas, &event);
  EXPECT_EQ(output.end(), "") << "the console's standard output during the wizard";
  ASSERT_TRUE(chose);
  ASSERT_TRUE(ran);
  QApplication::processEvents();

  // The device at the clicked point, 85 units square, with the community as
  // its head text; selected.
  const config::ConsoleModel &model = config::Model();
  int32_t device = -1;
  for (int32_t i = 0; i < model.Elements.UsedBound(); ++i)
    if (model.Elements.Slot(i)->Type == config::kElementDevice) device = i;
  ASSERT_GE(device, 0);
  const config::ElementSlot &d = *model.Elements.Slot(device);
  EXPECT_EQ(d.Rect, (config::ElementRect{200, 150, 285, 235}));
  EXPECT_EQ(d.IP, "10.62.0.1");
  EXPECT_EQ(d.DetailText, "TMS");
  EXPECT_EQ(d.Picture, "LogoHarvik");
  EXPECT_EQ(d.SubType, 8);  // a circle
  EXPECT_EQ(d.HeadText, "fence62");
  EXPECT_EQ(d.Workspace, 2);
  EXPECT_EQ(storedText("Element" + std::to_string(device) + "HeadText"), "fence62");
  std::string remembered;
  config::ReadSettingString("WizHarvikDefaultCommunity", remembered);
  EXPECT_EQ(remembered, "fence62");

  // The actions: the shared sound and one line per named zone.
  std::map<std::string, const config::NotificGraphicEntry *> actions;
  for (const auto &e : model.NotificGraphics.Entries) actions[e.Name] = &e;
  ASSERT_EQ(actions.size(), 3u);
  ASSERT_EQ(actions.count("North fence"), 1u);
  const auto &line = std::get<config::LinesAction>(actions["North fence"]->Data);
  // The clicks at (300, 400) and (700, 400) of the fitted picture, within a
  // unit of rounding.
  ASSERT_EQ(line.Points.size(), 2u);
  EXPECT_NEAR(line.Points[0].X, 300, 1);
  EXPECT_NEAR(line.Points[0].Y, 400, 1);
  EXPECT_NEAR(line.Points[1].X, 700, 1);
  EXPECT_NEAR(line.Points[1].Y, 400, 1);
  EXPECT_EQ(actions["North fence"]->Workspace, 2);
  const int32_t soundId = actions["Sound Alarm"]->Id;
  const int32_t northId = actions["North fence"]->Id;
  ASSERT_EQ(actions.count("East gate"), 1u);
  const int32_t eastId = actions["East gate"]->Id;

  // The alarms, value by value, in the store as in the console.
  struct Want {
    std::string Oid;
    int32_t Refresh, Warning, Critical;
  };
  const std::string p = ".1.3.6.1.4.1.17345.16.2.1.";
  const std::map<std::string, Want> want = {
      {"North fence", {p + "2.0", 1000, 255, 1}},
      {"Bypass (North fence)", {p + "10.0", 10000, 1, 255}},
      {"Service Fence (North fence)", {p + "22.0", 10000, 1, 255}},
      {"East gate", {p + "4.0", 1000, 255, 1}},
      {"Bypass (East gate)", {p + "12.0", 10000, 1, 255}},
      {"Energizer OFF (Energizer 1)", {p + "0.0", 3000, 0, 255}},
      {"Low Voltage (Energizer 1)", {p + "1.0", 3000, 0, 255}},
      {"Mains OFF (Energizer 1)", {p + "6.0", 10000, 0, 255}},
      {"Tamper (Energizer 1)", {p + "7.0", 3000, 1, 255}},
      {"Service Unit (Energizer 1)", {p + "8.0", 10000, 1, 255}},
      {"Comms Failure (Energizer 1)", {p + "9.0", 10000, 0, 255}},
      {"Battery Low (Energizer 1)", {p + "24.0", 10000, 1, 255}},
  };
  ASSERT_EQ(model.Targets.Count(), int32_t(want.size()));
  int32_t northAlarm = -1;
  for (const config::TargetRecord &t : model.Targets.Records) {
    const std::string name(config::TextOf(t.Title));
    SCOPED_TRACE(name);
    ASSERT_EQ(want.count(name), 1u);
    const Want &w = want.at(name);
    config::TargetRecord stored;
    ASSERT_EQ(config::ReadTargetRecord(t.TargetId, stored), 0);
    for (const config::TargetRecord *r : std::initializer_list<const config::TargetRecord *>{&t, &stored}) {
      EXPECT_EQ(config::TextOf(r->ObjectId), w.Oid);
      EXPECT_EQ(config::TextOf(r->Host), "10.62.0.1");
      EXPECT_EQ(config::TextOf(r->Community), "fence62");
      EXPECT_EQ(r->RefreshRate, w.Refresh);
      EXPECT_EQ(r->Timeout, 10000);
      EXPECT_EQ(r->WarningValue.AsInt32(), w.Warning);
      EXPECT_EQ(r->CriticalValue.AsInt32(), w.Critical);
      EXPECT_EQ(r->ValueMask, 1);
      EXPECT_EQ(r->AlarmOperator, '=');
      EXPECT_EQ(r->SourceType, 1);
      EXPECT_EQ(r->Role, 1);
      EXPECT_EQ(r->Workspace, 2);
    }
    // Zone alarms: their line and the sound; energizer-wide alarms: the
    // sound and the lines of both named zones.
    std::vector<int32_t> ids;
    for (const auto &a : t.Actions) {
      EXPECT_EQ(a.Kind, 0);
      EXPECT_EQ(a.Enabled, 1);
      ids.push_back(a.ActionId);
    }
    if (name.find("(Energizer 1)") != std::string::npos)
      EXPECT_EQ(ids, (std::vector<int32_t>{soundId, northId, eastId}));
    else if (name.find("North") != std::string::npos)
      EXPECT_EQ(ids, (std::vector<int32_t>{northId, soundId}));
    else
      EXPECT_EQ(ids, (std::vector<int32_t>{eastId, soundId}));
    if (name == "North fence") northAlarm = t.TargetId;
  }
  ASSERT_GE(northAlarm, 0);
  screenshot(canvas, "fence_canvas_built.png");

  // The service polls the new alarms; the controller reports the North
  // fence's alarm: the target turns Critical and its line red.
  ASSERT_TRUE(QTest::qWaitFor([&] { return kttest::Polled(northAlarm); }, 30000));
  canvas->update();
  QApplication::processEvents();
  const QPoint onLine(500, line.Points[0].Y);  // workspace units at zoom 1, no scroll
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        canvas->repaint();
        return canvas->grab().toImage().pixel(onLine) == qRgb(0, 255, 0);
      },
      20000))
      << "the line is green while the zone is quiet";
  cells[{2, 0}] = 1;
  agent.setCells(cells);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        canvas->repaint();
        return canvas->grab().toImage().pixel(onLine) == qRgb(255, 0, 0);
      },
      30000))
      << "the line turns red";
  screenshot(canvas, "fence_canvas_alarm.png");

  // The controller stops answering: its alarms have no value, which counts
  // as Warning. The red line turns to the zone's Warning colour, never to
  // the grey of an unknown state, and the Alarm List says Warning.
  agent.stop();
  const QRgb warning = qRgb(255, 192, 0), unknown = qRgb(192, 192, 192);
  bool grey = false;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        canvas->repaint();
        const QRgb now = canvas->grab().toImage().pixel(onLine);
        grey = grey || now == unknown;
        return now == warning;
      },
      60000))
      << "the line takes the Warning colour";
  EXPECT_FALSE(grey) << "the line went grey";
  screenshot(canvas, "fence_canvas_controller_gone.png");
  // Alarms > Show/Edit Alarms by its keys, Ctrl+E.
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  frame_->UpdateCommands();
  QTest::keyClick(frame_->windowHandle(), Qt::Key_E, Qt::ControlModifier);
  console::CAlarmList *alarms = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        alarms = dynamic_cast<console::CAlarmList *>(view_->ConsoleWindowSlot(console::ConsoleWindow::AlarmList));
        return alarms != nullptr && alarms->isVisible();
      },
      10000));
  std::string status;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        status = cellOf(alarms->Grid()->ClipboardText(), "North fence", 1);
        return status == "Warning";
      },
      20000))
      << status << "\n" << alarms->Grid()->ClipboardText();
  screenshot(alarms, "fence_alarm_list_controller_gone.png");
  alarms->close();
}

}  // namespace
