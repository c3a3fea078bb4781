// The log panes as the console reaches them: the real main frame and view
// with the application's neighbours, an app process (tests/logapp) logging
// through the core library's logging client into the real log writer, the
// live tail carrying each new line to the bottom bar and the Logs window
// that Aquirer > Logs opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QPrintPreviewDialog>
#include <QTabBar>
#include <fstream>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/config/console_model.h"
#include "console/config/layout_test_support.h"
#include "console/config/workspace_store.h"
#include "console/panes/logs/log_dialog.h"
#include "console/panes/logs/log_reader.h"
#include "console/panes/logs/log_tail.h"
#include "console/panes/logs/log_viewer.h"
#include "console/panes/bottom_bar.h"
#include "console/panes/sidebar/side_bar.h"
#include "console/config/app_settings.h"
#include "console/helpers/console_helpers.h"
#include "console/shell/view_printing.h"
#include "console/widgets/sizing_control_bar.h"
#include "logger/daily_log.h"
#include "platform/clock.h"
#include "console/panes/sound/alarm_sound.h"
#include "console/canvas/workspace.h"
#include "console/config/target_table.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/view_commands.h"
#include "platform/registry.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;

// One app process joined to the app table, logging on request.
class LogApp {
 public:
  LogApp() : child_("logapp", {"7a01"}) {
    child_.nextLine(20000);  // slot=N
    EXPECT_TRUE(child_.waitForLine("ready", 20000));
  }
  void log(int level, const std::string &text) {
    ASSERT_TRUE(child_.writeLine("log " + std::to_string(level) + " " + text));
    EXPECT_EQ(child_.nextLine(20000), "logged");
  }

 private:
  kttest::Child child_;
};

class LogsWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    // The home folder is the build's bin folder, where KeltraneLogger lies.
    ASSERT_NO_FATAL_FAILURE(config::testing::WriteHomeAndLabWorkspace(std::string(KT_BIN_DIR) + "/"));
  }
  void TearDown() override {
    console::CloseMainFrame(frame_);
    app_.reset();
    // The log writers the apps started are not children of this process:
    // end the ones of this test's root.
    for (pid_t pid : loggerPids()) ::kill(pid, SIGKILL);
  }
  void start() {
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 900, 700));
  }
  std::vector<pid_t> loggerPids() const {
    std::vector<pid_t> pids;
    const std::string program = kttest::binPath("KeltraneLogger");
    const std::string env = std::string("KELTRANE_ROOT=") + root_.path();
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return pids;
    while (dirent *d = readdir(proc)) {
      char *end = nullptr;
      const long pid = std::strtol(d->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') continue;
      const std::string base = std::string("/proc/") + d->d_name;
      char exe[4096];
      const ssize_t n = readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
      if (n <= 0 || std::string(exe, static_cast<size_t>(n)) != program) continue;
      FILE *f = std::fopen((base + "/environ").c_str(), "rb");
      if (f == nullptr) continue;
      std::string all;
      char buf[4096];
      size_t got;
      while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, got);
      std::fclose(f);
      if (all.find(env + '\0') != std::string::npos) pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return pids;
  }
  // The Aquirer menu's Logs item, clicked in the menu bar.
  logs::CLogDialog *openLogsFromMenu() {
    std::vector<QAction *> path = kttest::menuPathTo(frame_->menuBar()->actions(), cmd::Logs);
    if (path.size() != 2 || path[0]->text() != "A&quirer") return nullptr;
    if (!kttest::clickMenuCommand(*frame_, cmd::Logs)) return nullptr;
    QApplication::processEvents();
    return dynamic_cast<logs::CLogDialog *>(view_->ConsoleWindowSlot(ConsoleWindow::Logs));
  }
  // The row of `list` whose message holds `text`, -1 when none.
  static int rowWith(const logs::CLogViewer *list, const QString &text) {
    for (int r = 0; r < list->RowCount(); ++r)
      if (list->CellText(r, 4).contains(text)) return r;
    return -1;
  }

  kttest::TestRoot root_;
  AppNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<LogApp> app_;
};

TEST_F(LogsWiringTest, TheLogsWindowShowsTodaysLinesAndFollowsNewOnes) {
  start();
  app_ = std::make_unique<LogApp>();
  app_->log(2, "before the window opened");
  logs::CLogDialog *dialog = openLogsFromMenu();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Log Viewer");
  logs::CLogViewer *list = dialog->List();
  // The last page of today's file, newest on top.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rowWith(list, "before the window opened") >= 0; }, 20000));
  const int before = rowWith(list, "before the window opened");
  EXPECT_EQ(list->CellText(before, 1), "Warning");
  EXPECT_EQ(list->RowImage(before), 1);
  EXPECT_TRUE(dialog->Following());
  EXPECT_FALSE(dialog->CommandAction(logs::CLogDialog::kBack)->isEnabled());
  // New lines arrive live, in order, on top.
  app_->log(1, "live one");
  app_->log(3, "live two");
  ASSERT_TRUE(QTest::qWaitFor([&] { return rowWith(list, "live two") >= 0; }, 20000));
  EXPECT_EQ(rowWith(list, "live two") + 1, rowWith(list, "live one"));
  EXPECT_LT(rowWith(list, "live one"), rowWith(list, "before the window opened"));
  EXPECT_EQ(list->CellText(rowWith(list, "live two"), 1), "Error");
  EXPECT_EQ(list->CellText(rowWith(list, "live two"), 3), " Client");
  // Each line once.
  int count = 0;
  for (int r = 0; r < list->RowCount(); ++r) count += list->CellText(r, 4).contains("live one") ? 1 : 0;
  EXPECT_EQ(count, 1);
  dialog->UpdateStatusText();
  EXPECT_TRUE(dialog->StatusText().startsWith(QString("Showing %1 log lines (").arg(list->RowCount())));
  // Copy puts the rows on the clipboard.
  dialog->OnCommand(logs::CLogDialog::kCopy);
  EXPECT_TRUE(QApplication::clipboard()->text().contains("live two\t\n")) << QApplication::clipboard()->text().left(300).toStdString();
  const QImage shot = dialog->grab().toImage();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/log_viewer.png"));
  // Closing removes it from the windows the live lines go to.
  const platform::ui::WindowHandle handle = dialog->Window();
  dialog->close();
  QApplication::processEvents();
  for (platform::ui::WindowHandle w : logs::LogWindowList()) EXPECT_NE(w, handle);
}

TEST_F(LogsWiringTest, ASoundActionsTargetTurningCriticalReachesTheAlarmSoundPlayer) {
  // A recording player in place of the sound device.
  std::mutex mu;
  std::vector<std::string> played;
  sound::ProcessAlarmSound().SetPlay([&](const std::string &path) {
    std::lock_guard<std::mutex> hold(mu);
    played.push_back(path);
    return true;
  });
  start();
  EXPECT_TRUE(sound::ProcessAlarmSound().Running());
  config::ConsoleModel &m = config::Model();
  config::NotificGraphicEntry action;
  action.Id = 7;
  action.Type = 2;
  action.Workspace = 2;
  action.Name = "siren";
  config::SoundAction snd;
  snd.CriticalSnd = "siren.wav";
  snd.WarningSnd = "/opt/sounds/warn.wav";
  action.Data = snd;
  m.NotificGraphics.Entries.push_back(action);
  config::TargetRecord target;
  target.TargetId = 0;
  target.Workspace = 2;
  target.Role = 1;
  target.AlarmCondition = 1;  // Critical
  target.Actions.push_back({7, 0, 1});
  m.Targets.Records.push_back(target);
  m.Targets.IdMap.assign(1, static_cast<int32_t>(m.Targets.Records.size() - 1));
  CWorkspace *canvas = m.Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  const std::string folder = std::string(KT_BIN_DIR) + "/Web/AlarmSounds/";
  canvas->repaint();
  EXPECT_EQ(sound::ProcessAlarmSound().CurrentSound(), folder + "siren.wav");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard<std::mutex> hold(mu);
        return !played.empty();
      },
      20000));
  {
    std::lock_guard<std::mutex> hold(mu);
    EXPECT_EQ(played.front(), folder + "siren.wav");
  }
  // Warning: a full path plays as it stands; OK has no sound: silence.
  m.Targets.Records.back().AlarmCondition = 2;
  canvas->repaint();
  EXPECT_EQ(sound::ProcessAlarmSound().CurrentSound(), "/opt/sounds/warn.wav");
  m.Targets.Records.back().AlarmCondition = 0;
  canvas->repaint();
  EXPECT_FALSE(sound::ProcessAlarmSound().CurrentSound().has_value());
  m.Targets.Records.pop_back();
  m.Targets.IdMap.clear();
  m.NotificGraphics.Entries.pop_back();
}

// The bottom bar's Logs tab shown as the operator shows it: a click on it.
void showLogsTab(CBottomBarWindow *bar) {
  QTabBar *tabs = bar->Tabs();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CBottomBarWindow::kLogsTab).center());
  ASSERT_EQ(bar->CurrentTab(), CBottomBarWindow::kLogsTab);
}

TEST_F(LogsWiringTest, LiveLinesReachTheBottomBarAndTheLogsWindowInOrder) {
  start();
  auto *bar = dynamic_cast<CBottomBar *>(frame_->BottomBar());
  ASSERT_NE(bar, nullptr);
  CBottomBarWindow *window = bar->BarWindow();
  showLogsTab(window);
  logs::CLogViewer *list = window->LogList();
  EXPECT_TRUE(list->isVisible());
  EXPECT_FALSE(window->AlarmGrid()->isVisible());
  app_ = std::make_unique<LogApp>();
  logs::CLogDialog *dialog = openLogsFromMenu();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !logs::LogWindowList().empty(); }, 10000));
  app_->log(1, "first line");
  app_->log(2, "long " + std::string(1500, 'L'));
  app_->log(3, "third line");
  ASSERT_TRUE(QTest::qWaitFor([&] { return rowWith(list, "third line") >= 0; }, 20000));
  // Read back from today's file: the long record (cut by the logging client
  // with its line end) and the record after it are rows of their own.
  {
    logs::LogRowVector read;
    logs::LogReadRequest r;
    r.FilePath = ktlog::DailyLogFilePath(platform::clock::wallTime());
    r.List = &read;
    logs::ReadLogBackward(r);
    auto find = [&read](const std::string &text) {
      for (size_t i = 0; i < read.Rows.size(); ++i)
        if (read.Rows[i].Message.find(text) != std::string::npos) return static_cast<int>(i);
      return -1;
    };
    const int third = find("third line"), longer = find("long LLL");
    ASSERT_GE(third, 0);
    ASSERT_GE(longer, 0);
    EXPECT_EQ(longer, third + 1);  // newest first
    EXPECT_EQ(read.Rows[size_t(longer)].Type, "Warning");
    EXPECT_EQ(read.Rows[size_t(third)].Type, "Error");
  }
  // A line written in two halves (as a writer that is slow to finish it
  // would) arrives as one row once it is whole; a line of 1500 characters
  // written straight into the file (the logging client cuts its own lines
  // shorter) arrives as a piece of 1022 bytes and a piece with the rest.
  const std::string path = ktlog::DailyLogFilePath(platform::clock::wallTime());
  std::ofstream(path, std::ios::binary | std::ios::app) << "Info\tClient\t1:00:00 PM 12/13/2026\thalf";
  QTest::qWait(300);
  const std::string head = "Info\tClient\t1:00:01 PM 12/13/2026\t";
  std::ofstream(path, std::ios::binary | std::ios::app)
      << " and the rest\r\n" << head << std::string(1500 - head.size(), 'W') << "\r\n";
  ASSERT_TRUE(QTest::qWaitFor([&] { return rowWith(list, "WWW") == 0 && list->CellText(1, 4).contains("WWW"); }, 20000));
  const int first = rowWith(list, "first line"), third = rowWith(list, "third line"),
            half = rowWith(list, "half and the rest"), longer = rowWith(list, "long LLL");
  // Newest on top: the 1500-byte line's two pieces, the half line, third,
  // the logged long line, first.
  EXPECT_EQ(list->CellText(0, 1), "");
  EXPECT_EQ(list->CellText(0, 4), QString(1500 - 1022, 'W'));
  EXPECT_EQ(list->CellText(1, 1), "Info");
  EXPECT_EQ(list->CellText(1, 4), QString(1022 - head.size(), 'W'));
  EXPECT_EQ(half, 2);
  EXPECT_EQ(third, 3);
  EXPECT_EQ(longer, 4);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(list->CellText(longer, 1), "Warning");
  EXPECT_TRUE(list->CellText(longer, 4).endsWith("LLLLLLLLLL"));
  EXPECT_EQ(list->CellText(third, 1), "Error");
  EXPECT_EQ(list->RowImage(third), 2);
  EXPECT_EQ(list->RowData(half).StateMark, 0);
  // The Logs window got the same lines.
  logs::CLogViewer *viewer = dialog->List();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rowWith(viewer, "half and the rest") >= 0; }, 10000));
  EXPECT_LT(rowWith(viewer, "third line"), rowWith(viewer, "first line"));
  // What a person sees: the Error row's red star, the odd rows shaded.
  frame_->resize(1000, 700);
  QApplication::processEvents();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = list->viewport()->grab().toImage();
  ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/bottom_bar_logs.png"));
  const QRect errorRow = list->visualItemRect(list->topLevelItem(third));
  const QRect iconCell(list->header()->sectionPosition(0), errorRow.top(), list->columnWidth(0), errorRow.height());
  bool red = false;
  for (int dx = -3; dx <= 3; ++dx)
    for (int dy = -2; dy <= 2; ++dy) {
      const QColor c = shot.pixelColor(iconCell.center() + QPoint(dx, dy));
      red = red || (c.red() > 180 && c.green() < 90 && c.blue() < 90);
    }
  EXPECT_TRUE(red) << "no red star in the Error row's icon cell";
  // Beside the centred type words, where no text is drawn.
  const int x = list->header()->sectionPosition(1) + list->columnWidth(1) - 3;
  const QColor even = shot.pixelColor(x, list->visualItemRect(list->topLevelItem(2)).center().y());
  const QColor odd = shot.pixelColor(x, list->visualItemRect(list->topLevelItem(3)).center().y());
  EXPECT_EQ(even.red() - odd.red(), 8) << even.name().toStdString() << " " << odd.name().toStdString();
  EXPECT_EQ(even.blue() - odd.blue(), 8);
}

TEST_F(LogsWiringTest, CaptionButtonsCloseAndReachTheVisiblePane) {
  start();
  auto *bar = dynamic_cast<CBottomBar *>(frame_->BottomBar());
  auto *side = dynamic_cast<CSizingControlBarG *>(frame_->SideBar());
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(side, nullptr);
  CBottomBarWindow *window = bar->BarWindow();
  QWidget *gripper = bar->Gripper();
  // Docked at the bottom: a column at the left edge; at the side: a row at
  // the top right, close rightmost.
  ASSERT_TRUE(bar->Horizontal());
  EXPECT_LT(bar->Button(0).GetRect().right(), 14);
  EXPECT_LT(bar->Button(0).GetRect().top(), bar->Button(1).GetRect().top());
  EXPECT_LT(bar->Button(1).GetRect().top(), bar->Button(2).GetRect().top());
  EXPECT_FALSE(side->Horizontal());
  EXPECT_EQ(side->Button(0).GetRect().top(), side->Button(2).GetRect().top());
  EXPECT_GT(side->Button(0).GetRect().left(), side->Button(1).GetRect().left());
  EXPECT_GT(side->Button(0).GetRect().right(), side->Gripper()->width() - 14);
  EXPECT_GT(gripper->height(), 40);
  showLogsTab(window);
  platform::ui::PostMsg(window->Window(), logs::MsgLogLine, 0, 0,
                        logs::LiveLogLines{{"Info\tClient\t1:00:00 PM 12/13/2026\tcopied by the caption\r\n", 0}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return rowWith(window->LogList(), "copied by the caption") >= 0; }, 5000));
  auto click = [&](CSizingControlBarG *b, int index) {
    const QPoint at = b->Button(index).GetRect().center();
    QTest::mouseMove(b->Gripper(), at);
    QTest::mousePress(b->Gripper(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(b->Gripper(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  };
  // Copy: the log list's rows.
  QApplication::clipboard()->setText("nothing");
  click(bar, CSizingControlBarG::kCopy);
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::clipboard()->text().contains("copied by the caption"); }, 5000));
  // Disabled: never hit, nothing posted.
  bar->SetButtonDisabled(CSizingControlBarG::kCopy, true);
  QApplication::clipboard()->setText("nothing");
  click(bar, CSizingControlBarG::kCopy);
  QTest::qWait(50);
  EXPECT_EQ(QApplication::clipboard()->text(), "nothing");
  EXPECT_EQ(bar->HitTest(bar->Button(CSizingControlBarG::kCopy).GetRect().center()), 0);
  bar->SetButtonDisabled(CSizingControlBarG::kCopy, false);
  // Print preview: the view previews the visible pane (kind 20 for the
  // logs, 3 for the alarms).
  std::vector<int32_t> kinds;
  view_->Printing().RunPreview = [&](QPrintPreviewDialog &) { kinds.push_back(view_->Printing().Kind()); };
  click(bar, CSizingControlBarG::kPrintPreview);
  ASSERT_TRUE(QTest::qWaitFor([&] { return kinds.size() == 1; }, 5000));
  EXPECT_EQ(kinds[0], CBottomBarWindow::kLogPrintKind);
  // (An empty alarm grid has nothing to preview: the view only takes the
  // request.)
  window->ShowTab(CBottomBarWindow::kAlarmsTab);
  click(bar, CSizingControlBarG::kPrintPreview);
  EXPECT_TRUE(QTest::qWaitFor([&] { return view_->Printing().Kind() == CBottomBarWindow::kAlarmsPrintKind; }, 5000));
  EXPECT_EQ(view_->Printing().SourceWindow(), window->Window());
  // The side bar's buttons act on the grid in front: the properties (kind
  // 12), the items tree (kind 13).
  auto *sideHost = dynamic_cast<CSideBarWindow *>(side->widget());
  ASSERT_NE(sideHost, nullptr);
  sideHost->ShowTab(CSideBarWindow::kPropertiesTab);
  click(side, CSizingControlBarG::kPrintPreview);
  EXPECT_TRUE(QTest::qWaitFor([&] { return view_->Printing().Kind() == 12; }, 5000));
  sideHost->ShowTab(CSideBarWindow::kItemsTab);
  click(side, CSizingControlBarG::kPrintPreview);
  EXPECT_TRUE(QTest::qWaitFor([&] { return view_->Printing().Kind() == 13; }, 5000));
  QApplication::clipboard()->setText("nothing");
  click(side, CSizingControlBarG::kCopy);
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::clipboard()->text() != "nothing"; }, 5000));
  // Hovering the close button frames it; what a person sees of the gripper.
  QTest::mouseMove(gripper, bar->Button(0).GetRect().center());
  QApplication::processEvents();
  EXPECT_TRUE(bar->Button(0).Hover);
  const QImage shot = gripper->grab().toImage();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/bottom_bar_gripper.png"));
  const QPoint glyph = bar->Button(0).GetRect().topLeft() + QPoint(1, 1);
  EXPECT_EQ(shot.pixelColor(glyph + QPoint(4, 4)), QColor(Qt::black));  // the cross's centre
  EXPECT_EQ(shot.pixelColor(glyph + QPoint(4, 0)), QColor(Qt::white));  // the hover's white ground
  const QPoint copyGlyph = bar->Button(2).GetRect().topLeft() + QPoint(1, 1);
  EXPECT_EQ(shot.pixelColor(copyGlyph), QColor(Qt::black));
  // Close hides the bar; the frame's Bottom Bar command shows it unchecked.
  click(bar, CSizingControlBarG::kClose);
  EXPECT_TRUE(bar->isHidden());
  frame_->UpdateCommands();
  EXPECT_FALSE(frame_->Command(cmd::BottomBar)->isChecked());
}

TEST_F(LogsWiringTest, OneReadsLinesEnterTheBottomBarInOneStep) {
  start();
  CBottomBarWindow *window = dynamic_cast<CBottomBar *>(frame_->BottomBar())->BarWindow();
  logs::CLogViewer *list = window->LogList();
  showLogsTab(window);
  // Only the lines posted here: the log folder's watch (which brings the
  // view's own start lines at any time) stops, and what it posted is taken.
  logs::StopLogWatchThread();
  QTest::qWait(100);
  list->ClearRows();
  auto lineOf = [](const char *type, const std::string &message) {
    return std::string(type) + "\tAquirer\t1:00:00 PM 12/13/2026\t" + message + "\r\n";
  };
  logs::LiveLogLines old;
  for (int i = 0; i < 500; ++i) old.push_back({lineOf("Info", "old " + std::to_string(i)), i});
  platform::ui::PostMsg(window->Window(), logs::MsgLogLine, 0, 0, std::move(old));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->RowCount() == 500; }, 5000));
  std::vector<QString> before;
  for (int r = 0; r < list->RowCount(); ++r) before.push_back(list->CellText(r, 4));
  // One read of 1500 lines, every third a Debug line (not shown at first):
  // the list takes them in one insertion and drops its oldest rows in one
  // removal.
  int insertions = 0, removals = 0;
  QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list, [&] { ++insertions; });
  QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, list, [&] { ++removals; });
  logs::LiveLogLines read;
  for (int i = 0; i < 1500; ++i)
    read.push_back({lineOf(i % 3 == 2 ? "Debug" : "Warning", "new " + std::to_string(i)), 1000 + i});
  platform::ui::PostMsg(window->Window(), logs::MsgLogLine, 0, 0, std::move(read));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->CellText(0, 4) == "new 1498"; }, 5000));
  EXPECT_EQ(insertions, 1);
  EXPECT_EQ(removals, 1);
  // Newest on top, in the file's order, the oldest past 1023 gone.
  std::vector<QString> expected;
  for (int i = 1499; i >= 0; --i)
    if (i % 3 != 2) expected.push_back(QString("new %1").arg(i));
  for (size_t i = 0; expected.size() < 1023; ++i) expected.push_back(before[i]);
  ASSERT_EQ(list->RowCount(), 1023);
  int wrong = 0;
  for (int r = 0; r < 1023; ++r) wrong += list->CellText(r, 4) != expected[static_cast<size_t>(r)];
  EXPECT_EQ(wrong, 0) << "row 1000 shows " << list->CellText(1000, 4).toStdString();
  EXPECT_EQ(list->RowImage(0), 1);  // Warning's icon
  EXPECT_EQ(list->RowData(0).FilePosition, 1000 + 1498);
  EXPECT_EQ(list->RowImage(1022), 0);  // an Info line's
  // Scrolled down, the list keeps showing the rows it showed as a read's
  // lines arrive on top.
  QApplication::processEvents();
  list->verticalScrollBar()->setValue(100);
  QApplication::processEvents();
  const QTreeWidgetItem *shown = list->itemAt(QPoint(40, 2));
  ASSERT_NE(shown, nullptr);
  const QString shownText = shown->text(4);
  logs::LiveLogLines more;
  for (int i = 0; i < 7; ++i) more.push_back({lineOf("Error", "later " + std::to_string(i)), 5000 + i});
  platform::ui::PostMsg(window->Window(), logs::MsgLogLine, 0, 0, std::move(more));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->CellText(0, 4) == "later 6"; }, 5000));
  QApplication::processEvents();
  shown = list->itemAt(QPoint(40, 2));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(4), shownText);
  EXPECT_EQ(list->RowCount(), 1023);
}

TEST_F(LogsWiringTest, TheBottomBarsFiltersAndItsRowLimit) {
  InstallDoNotAskStore();
  start();
  CBottomBarWindow *window = dynamic_cast<CBottomBar *>(frame_->BottomBar())->BarWindow();
  logs::CLogViewer *list = window->LogList();
  showLogsTab(window);
  list->ClearRows();
  // 1030 lines: the bar keeps the newest 1023.
  for (int i = 0; i < 1030; ++i)
    window->AddLiveLine({"Info\tClient\t1:00:00 PM 12/13/2026\tline " + std::to_string(i) + "\r\n", i});
  EXPECT_EQ(list->RowCount(), 1023);
  EXPECT_EQ(list->CellText(0, 4), "line 1029");
  EXPECT_EQ(list->CellText(1022, 4), "line 7");
  // A clicked row (its Message cell, past the bar's right edge) moves down
  // as lines arrive and goes with the 1023rd after it: the newest line stays
  // in view, the "!" column too. The lines come as the log folder's watch
  // posts them, while the event loop runs (Qt's own scroll to a clicked row
  // comes after the double-click time).
  QApplication::processEvents();
  ASSERT_GT(list->horizontalScrollBar()->maximum(), 0) << "the message column runs past the bar's edge";
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    QPoint(list->viewport()->width() - 20, list->visualItemRect(list->topLevelItem(0)).center().y()));
  ASSERT_EQ(list->currentItem(), list->topLevelItem(0));
  // Those of one read in one message (here one to three lines).
  for (int i = 0; i < 1100;) {
    logs::LiveLogLines read;
    for (const int end = std::min(1100, i + 1 + i % 3); i < end; ++i)
      read.push_back({"Info\tClient\t1:00:00 PM 12/13/2026\tmore " + std::to_string(i) + "\r\n", i});
    platform::ui::PostMsg(window->Window(), logs::MsgLogLine, 0, 0, std::move(read));
    if (i % 25 < 3) QTest::qWait(12);
  }
  QTest::qWait(QApplication::doubleClickInterval() + 200);
  ASSERT_EQ(list->RowCount(), 1023);
  EXPECT_EQ(list->CellText(0, 4), "more 1099");
  const QRect newest = list->visualItemRect(list->topLevelItem(0));
  EXPECT_TRUE(newest.top() >= 0 && newest.bottom() < list->viewport()->height()) << "newest row at y " << newest.top();
  EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
  list->ClearRows();
  const std::string alarm =
      "Info\tAlarm\t1:00:01 PM 12/13/2026\tTarget 'disk' on host 'h' status changed from 'OK' to 'Critical', info '', "
      "TargetID {3}\r\n";
  window->AddLiveLine({alarm, 0});
  window->AddLiveLine({"Warning\tAquirer\t1:00:02 PM 12/13/2026\tslow\r\n", 100});
  window->AddLiveLine({"Debug\tAquirer\t1:00:03 PM 12/13/2026\tnot shown\r\n", 200});
  ASSERT_EQ(list->RowCount(), 2);  // Debug is off at first
  EXPECT_EQ(list->RowData(1).StateMark, 16);
  EXPECT_EQ(list->RowData(0).FilePosition, 100);
  // Alarms off keeps the marked Info row while Info is on; Info off then
  // removes it.
  window->OnCommand(CBottomBarWindow::kShowAlarms);
  EXPECT_EQ(list->RowCount(), 2);
  window->OnCommand(CBottomBarWindow::kShowInfo);
  ASSERT_EQ(list->RowCount(), 1);
  EXPECT_EQ(list->CellText(0, 4), "slow");
  // Debug on with the remembered answer "reload": the last 250 lines of
  // today's file that match (Info is off now), without a question.
  const std::string path = ktlog::DailyLogFilePath(platform::clock::wallTime());
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (int i = 0; i < 600; ++i)
      out << (i % 2 ? "Debug" : "Info") << "\tClient\t1:00:00 PM 12/13/2026\treload " << i << "\r\n";
  }
  ASSERT_EQ(config::WriteSettingDword("MsgBoxLogReload", 3), 0);
  window->OnCommand(CBottomBarWindow::kShowDebug);
  EXPECT_EQ(list->RowCount(), 250);
  EXPECT_EQ(list->CellText(0, 4), "reload 599");
  EXPECT_EQ(list->CellText(0, 1), "Debug");
  for (int r = 0; r < list->RowCount(); ++r) ASSERT_NE(list->CellText(r, 1), "Info") << r;
  // Remembered "only from now on": the filter changes, the rows stay.
  ASSERT_EQ(config::WriteSettingDword("MsgBoxLogReload", 1), 0);
  window->OnCommand(CBottomBarWindow::kShowInfo);
  EXPECT_EQ(list->RowCount(), 250);
  EXPECT_TRUE(window->CommandAction(CBottomBarWindow::kShowInfo)->isChecked());
}

}  // namespace
}  // namespace console
