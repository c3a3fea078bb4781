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
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <csignal>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/config/console_model.h"
#include "console/config/workspace_store.h"
#include "console/panes/logs/log_dialog.h"
#include "console/panes/logs/log_viewer.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/view_commands.h"
#include "platform/registry.h"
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
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    // The home folder is the build's bin folder, where KeltraneLogger lies.
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
    config::WorkspaceStoreRecord rec;
    config::SetText(rec.Title, "Lab");
    rec.SizeX = 800;
    rec.SizeY = 400;
    rec.Scale = rec.ScaleOld = 1.0;
    ASSERT_EQ(config::WriteWorkspaceRecord(2, rec, 0), 0);
    ASSERT_EQ(config::WriteWorkspaceList({2}), reg::Status::Success);
  }
  void TearDown() override {
    if (frame_ != nullptr) frame_->close();
    frame_.reset();
    app_.reset();
    // The log writers the apps started are not children of this process:
    // end the ones of this test's root.
    for (pid_t pid : loggerPids()) ::kill(pid, SIGKILL);
  }
  void start() {
    view_ = new CKTRsdiView(neighbours_);
    neighbours_.SetView(view_);
    frame_ = std::make_unique<CMainFrame>(view_);
    frame_->resize(900, 700);
    frame_->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return view_->Started() && !view_->Busy(); }, 60000));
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
  // The Aquirer menu's Logs item, as a click on it runs it.
  logs::CLogDialog *openLogsFromMenu() {
    for (QAction *top : frame_->menuBar()->actions()) {
      if (top->text() != "A&quirer" || top->menu() == nullptr) continue;
      for (QAction *item : top->menu()->actions())
        if (item->data().toInt() == cmd::Logs) {
          item->trigger();
          QApplication::processEvents();
          return dynamic_cast<logs::CLogDialog *>(view_->ConsoleWindowSlot(ConsoleWindow::Logs));
        }
    }
    return nullptr;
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

}  // namespace
}  // namespace console
