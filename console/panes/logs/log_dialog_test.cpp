// The Log Viewer window over a real daily log file: paging through 25 000
// lines, the type, workspace and host filters as a table, following with
// its cap of 5000 rows, another day's file, and how the rows look.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "console/config/console_model.h"
#include "console/panes/logs/log_dialog.h"
#include "console/panes/logs/log_viewer.h"
#include "platform/ui_tooltip.h"
#include "logger/daily_log.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console::logs {
namespace {

class LogDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    platform::paths::ensureFolder(ktlog::DailyLogFolder());
    today_ = ktlog::DailyLogFilePath(platform::clock::wallTime());
    // Targets 1 (workspace 2, host "alpha") and 2 (workspace 3, host "10.0.0.9").
    config::ConsoleModel &m = config::Model();
    m.Targets.Records.clear();
    for (auto [id, ws, host] : {std::tuple<int32_t, int32_t, const char *>{1, 2, "alpha"}, {2, 3, "10.0.0.9"}}) {
      config::TargetRecord r;
      r.TargetId = id;
      r.Workspace = ws;
      r.Role = 1;
      std::snprintf(r.Host.data(), r.Host.size(), "%s", host);
      m.Targets.Records.push_back(r);
    }
    m.Targets.IdMap = {-1, 0, 1};
  }
  void TearDown() override {
    dialog_.reset();
    config::Model().Targets.Records.clear();
    config::Model().Targets.IdMap.clear();
  }
  void write(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
  }
  static std::string line(const char *level, const char *source, const std::string &text) {
    return std::string(level) + "\t" + source + "\t1:00:00 PM 12/13/2026\t" + text + "\r\n";
  }
  CLogDialog *open() {
    LogDialogHooks hooks;
    hooks.Workspaces = [] { return std::vector<std::pair<std::string, int32_t>>{{"Lab", 2}, {"Branch", 3}}; };
    dialog_ = std::make_unique<CLogDialog>(nullptr, platform::ui::kNoWindow, hooks);
    dialog_->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog_->show();
    EXPECT_TRUE(QTest::qWaitFor([this] {
      const auto &w = LogWindowList();
      return std::find(w.begin(), w.end(), dialog_->Window()) != w.end();
    }, 5000));
    return dialog_.get();
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (int r = 0; r < dialog_->List()->RowCount(); ++r) out.push_back(dialog_->List()->CellText(r, 4).toStdString());
    return out;
  }
  bool enabled(int32_t id) const { return dialog_->CommandAction(id)->isEnabled(); }

  kttest::TestRoot root_;
  std::string today_;
  std::unique_ptr<CLogDialog> dialog_;
};

TEST_F(LogDialogTest, PagesThroughTwentyFiveThousandLines) {
  std::string bytes;
  for (int i = 0; i < 25000; ++i) bytes += line("Info", "Client", "n" + std::to_string(i));
  write(today_, bytes);
  CLogDialog *d = open();
  CLogViewer *list = d->List();
  // Following at first: the last 1000 lines, newest on top; paging is off.
  ASSERT_EQ(list->RowCount(), 1000);
  EXPECT_EQ(list->CellText(0, 4), "n24999");
  EXPECT_EQ(list->CellText(999, 4), "n24000");
  EXPECT_TRUE(d->Following());
  EXPECT_FALSE(enabled(CLogDialog::kBack));
  EXPECT_TRUE(d->CommandAction(CLogDialog::kFollow)->isChecked());
  d->UpdateStatusText();
  EXPECT_EQ(d->StatusText(), "Showing 1000 log lines (1:00:00 PM 12/13/2026 - 1:00:00 PM 12/13/2026)");
  d->OnCommand(CLogDialog::kFollow);  // stop following
  EXPECT_FALSE(d->Following());
  EXPECT_TRUE(enabled(CLogDialog::kBack));
  EXPECT_FALSE(enabled(CLogDialog::kForward));
  d->OnCommand(CLogDialog::kBack);
  EXPECT_EQ(list->CellText(0, 4), "n23999");
  EXPECT_EQ(list->CellText(999, 4), "n23000");
  EXPECT_TRUE(enabled(CLogDialog::kForward));
  d->OnCommand(CLogDialog::kFirst);
  EXPECT_EQ(list->CellText(0, 4), "n999");
  EXPECT_EQ(list->CellText(999, 4), "n0");
  EXPECT_FALSE(enabled(CLogDialog::kBack));
  EXPECT_FALSE(enabled(CLogDialog::kFirst));
  // Forward to the end, page by page: every line once.
  int pages = 1;
  std::vector<std::string> seen = messages();
  while (enabled(CLogDialog::kForward) && pages < 40) {
    d->OnCommand(CLogDialog::kForward);
    const std::vector<std::string> page = messages();
    seen.insert(seen.end(), page.begin(), page.end());
    ++pages;
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen.size(), 25000u);
  d->OnCommand(CLogDialog::kLast);
  EXPECT_EQ(list->CellText(0, 4), "n24999");
  EXPECT_FALSE(enabled(CLogDialog::kForward));
}

TEST_F(LogDialogTest, FiltersAsATable) {
  write(today_, line("Info", "Client", "plain") + line("Warning", "Aquirer", "warn") + line("Error", "Client", "err") +
                    line("Debug", "Client", "dbg") + line("Info", "Alarm", "alarm TargetID {1}") +
                    line("Info", "Aquirer", "on alpha TargetID {1}") + line("Info", "Aquirer", "on nine TargetID {2}"));
  CLogDialog *d = open();
  struct Case {
    const char *name;
    std::vector<int32_t> toggles;  // type buttons pressed, in order
    int workspace;                 // workspace combo index (0 "<All>")
    const char *host;              // host combo text
    std::vector<std::string> expect;
  };
  const std::vector<Case> cases = {
      {"at first: Debug off", {}, 0, "<All>", {"on nine TargetID {2}", "on alpha TargetID {1}", "alarm TargetID {1}", "err", "warn", "plain"}},
      {"Debug on", {CLogDialog::kShowDebug}, 0, "<All>",
       {"on nine TargetID {2}", "on alpha TargetID {1}", "alarm TargetID {1}", "dbg", "err", "warn", "plain"}},
      {"no alarms", {CLogDialog::kShowAlarms}, 0, "<All>", {"on nine TargetID {2}", "on alpha TargetID {1}", "err", "warn", "plain"}},
      {"all types off",
       {CLogDialog::kShowInfo, CLogDialog::kShowWarning, CLogDialog::kShowError},
       0, "<All>", {}},
      {"workspace Branch", {}, 2, "<All>", {"on nine TargetID {2}"}},
      {"workspace Lab", {}, 1, "<All>", {"on alpha TargetID {1}", "alarm TargetID {1}"}},
      {"host alpha", {}, 0, "alpha", {"on alpha TargetID {1}", "alarm TargetID {1}"}},
  };
  for (const Case &c : cases) {
    for (int32_t id : c.toggles) d->OnCommand(id);
    d->WorkspaceCombo()->setCurrentIndex(c.workspace);
    emit d->WorkspaceCombo()->activated(c.workspace);
    const int host = d->HostCombo()->findText(c.host);
    ASSERT_GE(host, 0) << c.name;
    d->HostCombo()->setCurrentIndex(host);
    emit d->HostCombo()->activated(host);
    EXPECT_EQ(messages(), c.expect) << c.name;
    // Back to everything for the next case.
    for (int32_t id : c.toggles) d->OnCommand(id);
    d->WorkspaceCombo()->setCurrentIndex(0);
    emit d->WorkspaceCombo()->activated(0);
  }
  // Live lines pass the same filters: with Branch chosen, a line naming no
  // target is dropped, one of target 2 is shown.
  d->WorkspaceCombo()->setCurrentIndex(2);
  emit d->WorkspaceCombo()->activated(2);
  d->OnLiveLine({line("Info", "Client", "no target"), 0});
  d->OnLiveLine({line("Info", "Client", "live TargetID {2}"), 0});
  EXPECT_EQ(d->List()->CellText(0, 4), "live TargetID {2}");
  EXPECT_EQ(d->List()->RowCount(), 2);
}

TEST_F(LogDialogTest, FollowingKeepsFiveThousandRowsAndAnotherDayStopsIt) {
  std::string bytes;
  for (int i = 0; i < 1500; ++i) bytes += line("Info", "Client", "old " + std::to_string(i));
  write(today_, bytes);
  CLogDialog *d = open();
  CLogViewer *list = d->List();
  ASSERT_EQ(list->RowCount(), 1000);
  for (int i = 0; i < 4500; ++i) d->OnLiveLine({line("Warning", "Aquirer", "live " + std::to_string(i)), i});
  EXPECT_EQ(list->RowCount(), 5000);
  EXPECT_EQ(list->CellText(0, 4), "live 4499");
  EXPECT_EQ(list->RowData(0).FilePosition, 4499);
  EXPECT_EQ(list->CellText(4999, 4), "old 1000");  // the 500 oldest went
  // A line without tabs: all message, no icon, no type.
  d->OnLiveLine({"no tabs here\r\n", 1});
  EXPECT_EQ(list->CellText(0, 4), "no tabs here");
  EXPECT_EQ(list->CellText(0, 1), "");
  EXPECT_EQ(list->RowImage(0), -2);
  // How it looks: the Warning row's orange icon, shaded odd rows.
  d->resize(900, 400);
  QApplication::processEvents();
  const QImage shot = list->viewport()->grab().toImage();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/log_viewer_follow.png"));
  const QRect warnRow = list->visualItemRect(list->topLevelItem(1));
  bool orange = false;
  for (int x = 0; x < list->columnWidth(0); ++x)
    for (int y = warnRow.top(); y <= warnRow.bottom(); ++y) {
      const QColor c = shot.pixelColor(list->header()->sectionPosition(0) + x, y);
      orange = orange || (c.red() > 200 && c.green() > 100 && c.green() < 180 && c.blue() < 60);
    }
  EXPECT_TRUE(orange) << "no orange icon in the Warning row";
  const QColor odd = shot.pixelColor(list->header()->sectionPosition(4) - 3, warnRow.center().y());
  const QColor even = shot.pixelColor(list->header()->sectionPosition(4) - 3,
                                      list->visualItemRect(list->topLevelItem(2)).center().y());
  EXPECT_EQ(even.red() - odd.red(), 8);  // row 1 shaded, row 2 not
  // Another day's file: its first 1000 lines from its start; follow off and
  // disabled; live lines no longer arrive.
  const std::string other = ktlog::DailyLogFolder() + "/log01-02-2026.txt";
  std::string older;
  for (int i = 0; i < 1200; ++i) older += line("Info", "Client", "day " + std::to_string(i));
  write(other, older);
  d->RefreshWorkspaces(false);
  // The file combo lists the folder's files when the window opens: open a
  // new one to see the new file.
  dialog_.reset();
  d = open();
  const int index = d->FileCombo()->findText("log01-02-2026");
  ASSERT_GE(index, 0);
  d->FileCombo()->setCurrentIndex(index);
  emit d->FileCombo()->activated(index);
  EXPECT_FALSE(d->Following());
  EXPECT_FALSE(d->TodayChosen());
  EXPECT_FALSE(enabled(CLogDialog::kFollow));
  ASSERT_EQ(d->List()->RowCount(), 1000);
  EXPECT_EQ(d->List()->CellText(0, 4), "day 999");
  EXPECT_EQ(d->List()->CellText(999, 4), "day 0");
  d->OnLiveLine({line("Info", "Client", "today's"), 0});
  EXPECT_EQ(d->List()->CellText(0, 4), "day 999");
}

// Lines as the running console hands them on: those of one read (here
// one, two or three lines) posted to the window in one message, with the
// event loop running between reads, over more than the double-click time
// (when Qt's own scroll to a clicked row comes).
void postLinesOverTime(platform::ui::WindowHandle window, int count, const std::function<std::string(int)> &lineOf) {
  for (int i = 0; i < count;) {
    LiveLogLines read;
    for (const int end = std::min(count, i + 1 + i % 3); i < end; ++i) read.push_back(LiveLogLine{lineOf(i), i});
    platform::ui::PostMsg(window, MsgLogLine, 0, 0, std::move(read));
    if (i % 50 < 3) QTest::qWait(12);
  }
  QTest::qWait(QApplication::doubleClickInterval() + 200);
}

// A click on a Message cell shows the row where it is: the list scrolls
// sideways only by the scroll bar or the keys.
TEST_F(LogDialogTest, AClickOnAMessageScrollsNothingSideways) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += line("Info", "Client", "old " + std::to_string(i));
  write(today_, bytes);
  CLogDialog *d = open();
  d->resize(600, 400);
  CLogViewer *list = d->List();
  QTest::qWait(50);
  QScrollBar *sideways = list->horizontalScrollBar();
  ASSERT_GT(sideways->maximum(), 0) << "the message column runs past the window's edge";
  const int y = list->visualItemRect(list->topLevelItem(3)).center().y();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(list->viewport()->width() - 20, y));
  ASSERT_EQ(list->currentItem(), list->topLevelItem(3));
  QTest::qWait(QApplication::doubleClickInterval() + 200);
  EXPECT_EQ(sideways->value(), 0);
  EXPECT_EQ(list->verticalScrollBar()->value(), 0);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->currentItem(), list->topLevelItem(4));
  EXPECT_EQ(sideways->value(), 0);
  QTest::keyClick(list, Qt::Key_Right);
  EXPECT_GT(sideways->value(), 0);
  const QImage shot = d->grab().toImage();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/log_viewer_click_message.png"));
}

// Following keeps the newest line in view while the cap drops the oldest:
// a clicked row that reaches the bottom and goes does not carry the view
// down with it, nor sideways.
TEST_F(LogDialogTest, FollowingKeepsTheNewestLineInViewPastTheCap) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += line("Info", "Client", "old " + std::to_string(i));
  write(today_, bytes);
  CLogDialog *d = open();
  d->resize(700, 400);
  CLogViewer *list = d->List();
  ASSERT_EQ(list->RowCount(), 1000);
  QTest::qWait(50);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    QPoint(list->viewport()->width() - 20, list->visualItemRect(list->topLevelItem(0)).center().y()));
  ASSERT_EQ(list->currentItem(), list->topLevelItem(0));
  // The clicked row reaches the bottom after 4999 lines and goes with the
  // next; 200 more follow.
  postLinesOverTime(d->Window(), 5200, [](int i) { return line("Info", "Aquirer", "live " + std::to_string(i)); });
  ASSERT_EQ(list->RowCount(), 5000);
  EXPECT_EQ(list->CellText(0, 4), "live 5199");
  const QRect newest = list->visualItemRect(list->topLevelItem(0));
  EXPECT_TRUE(newest.top() >= 0 && newest.bottom() < list->viewport()->height()) << "newest row at y " << newest.top();
  EXPECT_EQ(list->itemAt(QPoint(newest.center().x(), 1)), list->topLevelItem(0));
  EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
  const QImage shot = d->grab().toImage();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/log_viewer_follow_past_cap.png"));
}

TEST_F(LogDialogTest, CutOffCellsShowTheirWholeTextEscapedInTheTooltip) {
  CLogDialog *d = open();
  CLogViewer *list = d->List();
  list->ClearRows();
  d->OnLiveLine({line("Info", "Client", "<b>bold?</b> " + std::string(400, 'x')), 0});
  d->resize(600, 300);
  QApplication::processEvents();
  const QRect row = list->visualItemRect(list->topLevelItem(0));
  // The message runs past the window's edge: the whole text, "<b>" shown
  // literally.
  list->CheckToolTip(QPoint(list->header()->sectionPosition(4) + 20, row.center().y()));
  EXPECT_TRUE(consoleToolTip().Text().startsWith("&lt;b&gt;bold?&lt;/b&gt; xxx")) << consoleToolTip().Text().toStdString();
  // The type fits its column: no tooltip.
  list->CheckToolTip(QPoint(list->header()->sectionPosition(1) + 10, row.center().y()));
  EXPECT_TRUE(consoleToolTip().Text().isEmpty());
}

TEST_F(LogDialogTest, ADoubleClickCentresTheRowsTargetOnTheShownWorkspace) {
  // A recording window stands in for the shown workspace's canvas.
  QObject canvas;
  std::vector<std::pair<uintptr_t, intptr_t>> centred;
  const platform::ui::WindowHandle handle = platform::ui::registerWindow(&canvas, [&](platform::ui::WindowMessage &m) {
    if (m.number() == 7779) centred.emplace_back(m.wParam(), m.lParam());
    return intptr_t{0};
  });
  config::ConsoleModel &m = config::Model();
  m.Workspaces.ShownNumber = 2;
  m.Workspaces.ShownCanvasWindow = handle;
  const int32_t device = m.Elements.AllocElementSlot();
  m.Elements.Slot(device)->Type = config::kElementDevice;
  m.Elements.Slot(device)->Workspace = 2;
  m.Elements.Slot(device)->FQDN = "ALPHA";
  m.Elements.CommitElement(device, 0);
  write(today_, line("Info", "Alarm", "on alpha TargetID {1}") + line("Info", "Alarm", "on nine TargetID {2}") +
                    line("Info", "Client", "no target"));
  CLogDialog *d = open();
  CLogViewer *list = d->List();
  ASSERT_EQ(list->RowCount(), 3);
  auto doubleClick = [&](int row) {
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    // On the row's Type cell (the row runs on past the window's edge).
    const QPoint at(list->header()->sectionPosition(1) + 10, r.center().y());
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  };
  doubleClick(2);  // target 1: its device, found by name ignoring case
  ASSERT_EQ(centred.size(), 1u);
  EXPECT_EQ(centred[0].first, static_cast<uintptr_t>(device));
  EXPECT_EQ(centred[0].second, -1);
  centred.clear();
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  doubleClick(1);  // target 2: on workspace 3, not shown
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  doubleClick(0);  // no target
  EXPECT_TRUE(centred.empty());
  platform::ui::unregisterWindow(handle);
  m.Workspaces.ShownCanvasWindow = 0;
}

}  // namespace
}  // namespace console::logs
