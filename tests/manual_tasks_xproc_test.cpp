// The manual's tasks done as the pages tell them, at the keyboard and with the
// mouse, on the real main frame beside KeltraneService polling the default
// definition (whose alarms log their status lines as they are first
// sampled): "see which alarms are active" (lists) and "read why an alarm
// fired" (logs). The definition's SNMP target asks a real snmpd on loopback
// for a value of the test's (338900), and its alarm "snmpd answers" is
// Critical above 2000, so one alarm is active whatever the computer's load.
// Each step checks what the page says the step shows, and leaves its
// screenshot in the build folder.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/panes/alarm_list_grid.h"
#include "console/panes/alarm_list_window.h"
#include "console/panes/logs/log_dialog.h"
#include "console/panes/logs/log_viewer.h"
#include "console/shell/app_neighbours.h"
#include "logger/daily_log.h"
#include "platform/clock.h"
#include "tests/console_frame.h"
#include "tests/default_definition.h"
#include "console/config/layout_file.h"
#include "console/grids/item_info.h"
#include "console/grids/properties/properties_grid.h"
#include "console/panes/target_list_window.h"
#include "console/panes/thread_grid.h"
#include "tests/qt_widgets.h"
#include "tests/snmpd_fixture.h"

namespace console {
namespace {

void screenshot(QWidget *w, const char *name) {
  QDir().mkpath(KT_SCREENSHOT_DIR);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_TRUE(w->grab().save(QString(KT_SCREENSHOT_DIR) + "/" + name));
}

// The one visible top-level window of type T that was not in `before`.
template <typename T>
T *newWindow(const QWidgetList &before) {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *t = dynamic_cast<T *>(w); t != nullptr && w->isVisible() && !before.contains(w)) return t;
  return nullptr;
}

// A click on the tool bar button of `action`, as a person presses it.
void press(QAction *action) {
  ASSERT_NE(action, nullptr);
  for (QObject *o : action->associatedObjects())
    if (auto *button = qobject_cast<QToolButton *>(o); button != nullptr && button->isVisible()) {
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  FAIL() << action->toolTip().toStdString() << " has no button on screen";
}

// Opens `combo`'s list with a click on its arrow and clicks the entry
// `text` in it.
void choose(QComboBox *combo, const QString &text) {
  ASSERT_TRUE(kttest::openPopup(combo));
  ASSERT_TRUE(kttest::clickPopupItem(combo, text)) << text.toStdString();
  ASSERT_EQ(combo->currentText(), text);
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The running log writers of this process's root (started by the programs,
// no children of the test).
std::vector<pid_t> logWriters(const std::string &root) {
  std::vector<pid_t> pids;
  const std::string program = kttest::binPath("KeltraneLogger");
  const std::string needle = "KELTRANE_ROOT=" + root + std::string(1, '\0');
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    const std::string exe = std::filesystem::read_symlink(entry.path() / "exe", ec).string();
    if (ec || exe.rfind(program, 0) != 0) continue;
    const std::string environ = std::string(1, '\0') + readFile(entry.path().string() + "/environ");
    if (environ.find(std::string(1, '\0') + needle) != std::string::npos) pids.push_back(std::stoi(name));
  }
  return pids;
}

// The real log writer keeps today's file, which the Log Viewer reads: the
// fixture's in-test reader steps aside for it.
class ManualTasks : public kttest::ConsoleFrameTest {
 protected:
  void SetUp() override {
    ConsoleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    log_.reset();
    agent_.setValues({{"1.0", "gauge", "338900"}});
    ASSERT_TRUE(agent_.start("public")) << agent_.log();
    ASSERT_NO_FATAL_FAILURE(kttest::ProgramsFolderAsHome());
    config::LayoutContents c;
    ASSERT_NO_FATAL_FAILURE(kttest::ParseDefaultDefinition(c));
    bool alarm = false;
    for (config::TargetRecord &t : c.Targets) {
      if (std::string(t.Host.data()) != "127.0.0.1") continue;  // the SNMP target and its alarm twin
      config::SetText(t.Host, agent_.address().c_str());
      config::SetText(t.ObjectId, kttest::SnmpAgent::oid("1.0").c_str());
      if (t.Role == 1) {
        ASSERT_EQ(std::string(t.Title.data()), kAlarm);
        t.AlarmOperator = '>';
        t.WarningValue = uint64Sample(1000);
        t.CriticalValue = uint64Sample(2000);
        alarm = true;
      }
    }
    ASSERT_TRUE(alarm) << "the default definition has no SNMP alarm";
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);
    service_.emplace("KeltraneService", std::vector<std::string>{"/debug"});
    ASSERT_TRUE(inLog("ServiceExecutionThread: Service is up and running.", 60000)) << service_->output();
    ASSERT_NO_FATAL_FAILURE(openFrame(1200, 900, &neighbours_));
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get(), 30000));
  }
  void TearDown() override {
    ConsoleFrameTest::TearDown();
    for (pid_t pid : logWriters(root_.path())) ::kill(pid, SIGKILL);
  }
  // Today's daily log file.
  static std::string logFile() { return ktlog::DailyLogFilePath(platform::clock::wallTime()); }
  // Waits up to `ms` until today's file holds `text`.
  bool inLog(const std::string &text, int ms) {
    return QTest::qWaitFor([&] { return readFile(logFile()).find(text) != std::string::npos; }, ms);
  }
  // A key typed into the console's main window.
  void keys(Qt::Key key) {
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    frame_->UpdateCommands();
    QTest::keyClick(frame_->windowHandle(), key, Qt::ControlModifier);
  }

  // Opens the Aquirer / Target List through the Aquirer menu and waits until
  // the alarm's row holds a sample: hands its cells (Name, ID, Last, Info, ...).
  std::vector<std::string> targetListRow(const char *shot) {
    const QWidgetList before = QApplication::topLevelWidgets();
    EXPECT_TRUE(kttest::clickMenuCommand(*frame_, 32772));  // Aquirer > Aquirer/Target List
    CTargetList *targets = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (targets = newWindow<CTargetList>(before)) != nullptr; }, 10000));
    if (targets == nullptr) return {};
    EXPECT_EQ(targets->windowTitle(), "Aquirer / Target List");
    std::vector<std::string> cells;
    const bool sampled = QTest::qWaitFor([&] {
      cells = rowOf(targets->Grid()->ClipboardText(), kAlarm);
      return cells.size() > 3 && cells[3] != "Pending" && cells[2] != "n/a";
    }, 30000);
    EXPECT_TRUE(sampled) << targets->Grid()->ClipboardText();
    screenshot(targets, shot);
    targets->close();
    return cells;
  }
  // The cells of the first line of `grid` (a list's clipboard text) whose
  // first cell is `name` (the Aquirer / Target List adds its aquirer's
  // number: "snmpd answers [2]").
  static std::vector<std::string> rowOf(const std::string &grid, const std::string &name) {
    std::istringstream lines(grid);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> cells;
      std::istringstream in(line);
      for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
      if (!cells.empty() && (cells[0] == name || cells[0].rfind(name + " [", 0) == 0)) return cells;
    }
    return {};
  }
  static SampleValueStruct uint64Sample(uint64_t v) {
    SampleValueStruct s{};
    std::memcpy(s.Value, &v, sizeof v);
    s.SetKind(kSampleKindUInt64);
    return s;
  }

  static constexpr const char *kAlarm = "snmpd answers";
  kttest::SnmpAgent agent_;
  AppNeighbours neighbours_;
};

TEST_F(ManualTasks, ReadWhyAnAlarmFiredAsTheLogsPageSays) {
  // The SNMP alarm's first sample logs its status line.
  const std::string change = "Target '" + std::string(kAlarm) + "' on host '" + agent_.address() + "' status changed from";
  ASSERT_TRUE(inLog(change, 60000)) << readFile(logFile());
  const QString host = QString::fromStdString(agent_.address());

  // 1. Ctrl+G opens the Log Viewer on today's file.
  const QWidgetList before = QApplication::topLevelWidgets();
  keys(Qt::Key_G);
  logs::CLogDialog *viewer = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (viewer = newWindow<logs::CLogDialog>(before)) != nullptr; }, 10000));
  viewer->resize(1100, 600);
  logs::CLogViewer *list = viewer->List();
  ASSERT_TRUE(QTest::qWaitFor([list] { return list->RowCount() > 0; }, 10000));
  screenshot(viewer, "manual_task_logs_1_opened.png");

  // 2. Show Alarms and Show Info stay pressed; Show Warning and Show Error
  // off (Show Debug is off already).
  EXPECT_TRUE(viewer->CommandAction(logs::CLogDialog::kShowAlarms)->isChecked());
  EXPECT_TRUE(viewer->CommandAction(logs::CLogDialog::kShowInfo)->isChecked());
  EXPECT_FALSE(viewer->CommandAction(logs::CLogDialog::kShowDebug)->isChecked());
  ASSERT_NO_FATAL_FAILURE(press(viewer->CommandAction(logs::CLogDialog::kShowWarning)));
  ASSERT_NO_FATAL_FAILURE(press(viewer->CommandAction(logs::CLogDialog::kShowError)));
  auto rows = [list] {
    std::vector<std::vector<std::string>> r;
    for (int i = 0; i < list->RowCount(); ++i) {
      std::vector<std::string> cells;
      for (int c = 0; c < 5; ++c) cells.push_back(list->CellText(i, c).toStdString());
      r.push_back(cells);
    }
    return r;
  };
  bool statusLine = false;
  for (const auto &r : rows()) {
    EXPECT_EQ(r[1], "Info") << r[4];
    if (r[3] == "Alarm" && r[4].find("status changed from") != std::string::npos) statusLine = true;
  }
  EXPECT_TRUE(statusLine) << "no alarm line among the Info lines";
  screenshot(viewer, "manual_task_logs_2_info_and_alarms.png");

  // 3. The device in the Host Filter: the lines that name one of its
  // targets, its alarm lines among them.
  ASSERT_NO_FATAL_FAILURE(choose(viewer->HostCombo(), host));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->RowCount() > 0; }, 10000));
  int alarmLines = 0;
  for (const auto &r : rows()) {
    EXPECT_NE(r[4].find("TargetID {"), std::string::npos) << "a line that names no target: " << r[4];
    if (r[3] == "Alarm" && r[4].find("on host '" + host.toStdString() + "' status changed from") != std::string::npos)
      ++alarmLines;
    // 4. The line's form.
    if (r[3] == "Alarm") {
      EXPECT_NE(r[4].find("Target '"), std::string::npos) << r[4];
      EXPECT_NE(r[4].find("', info '"), std::string::npos) << r[4];
    }
  }
  EXPECT_GT(alarmLines, 0);
  screenshot(viewer, "manual_task_logs_3_host_filter.png");
  viewer->close();

  // 4. The SNMP alarm's line says the sample the Info column of the Aquirer
  // / Target List shows, and its Last column says when it was taken.
  bool sample = false;
  std::istringstream lines(readFile(logFile()));
  for (std::string line; std::getline(lines, line);)
    if (line.find(change) != std::string::npos &&
        line.find("to 'Critical', info 'Result :338900', TargetID {") != std::string::npos)
      sample = true;
  EXPECT_TRUE(sample) << "no line of " << kAlarm << " going Critical with info 'Result :338900'";
  const std::vector<std::string> row = targetListRow("manual_task_logs_4_target_list.png");
  ASSERT_GT(row.size(), 3u) << "no row of " << kAlarm << " in the Aquirer / Target List";
  EXPECT_EQ(row[3], "Result :338900") << "Info";
  EXPECT_NE(row[2], "n/a") << "Last";
  EXPECT_EQ(row[2].find("338900"), std::string::npos) << "Last holds the sample: " << row[2];
}

TEST_F(ManualTasks, SeeWhichAlarmsAreActiveAsTheListsPageSays) {
  ASSERT_TRUE(inLog("status changed from", 60000));
  // 1. Ctrl+E opens the Alarm List with every alarm, under the title the page gives.
  const QWidgetList before = QApplication::topLevelWidgets();
  keys(Qt::Key_E);
  CAlarmList *alarms = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (alarms = newWindow<CAlarmList>(before)) != nullptr; }, 10000));
  const QString title = "Alarm List";
  EXPECT_EQ(alarms->windowTitle(), title);
  ASSERT_TRUE(QTest::qWaitFor([&] { return alarms->Grid()->ClipboardText().find("Clock check") != std::string::npos; },
                              10000))
      << alarms->Grid()->ClipboardText();
  screenshot(alarms, "manual_task_lists_1_all.png");

  // 2. Show All Alarms/Show Active Alarms: the button stays pressed, the OK
  // alarms leave the list, the title stays.
  QAction *showActive = alarms->Command(CAlarmList::kShowAll);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const std::vector<std::string> row = rowOf(alarms->Grid()->ClipboardText(), kAlarm);
    return row.size() > 1 && row[1] == "Critical";
  }, 30000)) << alarms->Grid()->ClipboardText();
  ASSERT_NO_FATAL_FAILURE(press(showActive));
  EXPECT_TRUE(showActive->isChecked());
  EXPECT_EQ(alarms->windowTitle(), title);
  const std::string shown = alarms->Grid()->ClipboardText();
  EXPECT_EQ(shown.find("\tOK\t"), std::string::npos) << shown;
  // The clock check reads the seconds of the minute: late in a minute it is
  // itself in Warning, and then it stays as any active alarm does.
  const std::vector<std::string> clock = rowOf(shown, "Clock check");
  EXPECT_TRUE(clock.size() < 2 || clock[1] != "OK") << "an OK alarm stays: " << shown;
  const std::vector<std::string> active = rowOf(shown, kAlarm);
  ASSERT_GT(active.size(), 1u) << "the active alarm left the list: " << shown;
  EXPECT_EQ(active[1], "Critical");
  screenshot(alarms, "manual_task_lists_2_active.png");

  // 3. A click on the alarm: its properties on the right, Status, Duration,
  // Last Try and Info among them, Info the target's info text.
  CAlarmListGrid *grid = alarms->Grid();
  int row = -1;
  for (int r = 0; r < grid->GetItemCount() && row < 0; ++r) {
    const CItemInfo *info = grid->GetItemInfo(grid->GetTreeItemAt(r));
    if (info != nullptr && info->GetItemText() == kAlarm) row = r;
  }
  ASSERT_GE(row, 0);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, 0).center());
  std::map<std::string, std::string> properties;
  const bool shownProperties = QTest::qWaitFor([&] {
    CPropertiesGrid *p = alarms->Properties();
    properties.clear();
    for (int r = 0; r < p->GetItemCount(); ++r) properties[p->LabelOf(p->GetTreeItemAt(r))] = p->ValueOf(p->GetTreeItemAt(r));
    return properties["Info"] == "Result :338900";
  }, 10000);
  std::string all;
  for (const auto &[label, value] : properties) all += label + "=" + value + "; ";
  EXPECT_TRUE(shownProperties) << all;
  EXPECT_EQ(properties["Status"], "Critical") << all;
  for (const char *label : {"Duration", "Last Tried"}) EXPECT_EQ(properties.count(label), 1u) << label << ": " << all;
  screenshot(alarms, "manual_task_lists_3_properties.png");
  // Pressed again: every alarm again.
  ASSERT_NO_FATAL_FAILURE(press(showActive));
  EXPECT_FALSE(showActive->isChecked());
  EXPECT_TRUE(QTest::qWaitFor([&] { return alarms->Grid()->ClipboardText().find("Clock check") != std::string::npos; },
                              10000));
  // Ctrl+E while it is open: the same window, every alarm, its longer title.
  ASSERT_NO_FATAL_FAILURE(press(showActive));
  keys(Qt::Key_E);
  EXPECT_TRUE(QTest::qWaitFor([&] { return alarms->windowTitle() == "Alarm List (Showing:'All Items' Host:All)"; }, 5000))
      << alarms->windowTitle().toStdString();
  EXPECT_FALSE(showActive->isChecked());
  alarms->close();

  // 4. The sample itself: the Info column of the Aquirer / Target List, its
  // Last column when it was taken.
  const std::vector<std::string> target = targetListRow("manual_task_lists_4_target_list.png");
  ASSERT_GT(target.size(), 3u) << "no row of " << kAlarm << " in the Aquirer / Target List";
  EXPECT_EQ(target[3], "Result :338900");
  EXPECT_NE(target[2], "n/a");
}

}  // namespace
}  // namespace console
