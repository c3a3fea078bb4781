// The action picker and the script picker over a real store and a real
// home folder: rows, ticks by clicks, the action references as the bytes a
// target stores, the script folders with headers, a syntax error, a script
// that loops past the test time, a language that is not installed, the
// failure texts, sorting and re-ticking.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <fstream>

#include "console/config/action_store.h"
#include "console/config/front_end_actions.h"
#include "console/config/target_record.h"
#include "console/grids/actions/actions_select_grid.h"
#include "console/grids/actions/avail_checks_grid.h"
#include "console/helpers/script_files.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

// --- action picker ----------------------------------------------------------------------

class ActionsSelectGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    auto backEnd = [](int32_t id, const char *name, const char *file) {
      config::NotificationRecord r;
      r.Name = name;
      r.File = file;
      ASSERT_TRUE(config::AddNotificationId(id));
      ASSERT_EQ(config::WriteNotification(id, r), 0);
    };
    backEnd(4, "page", "C:\\Scripts\\ScriptsActions\\JScript\\page.js");
    backEnd(2, "mail", "mail.js");
    backEnd(9, "log", "/srv/actions/log.js");
    config::NotificGraphicTable &table = config::Model().NotificGraphics;
    table.Entries.clear();
    config::NotificGraphicEntry text;
    text.Id = 3;
    text.Type = 3;
    text.Name = "banner";
    text.Data = config::TextAction{};
    config::NotificGraphicEntry fresh;
    fresh.Id = 5;
    fresh.Name = "New 5";
    table.Entries = {text, fresh};
  }
  void TearDown() override { config::Model().NotificGraphics = {}; }
  kttest::TestRoot root_;
};

TEST_F(ActionsSelectGridTest, RowsTicksAndTheReferencesATargetStores) {
  CActionsSelectGrid grid;
  grid.resize(400, 300);
  std::vector<config::TargetNotificationEntry> list = {{77, 1, 1}};
  grid.GetCheckedActions(list);  // no rows yet: untouched
  EXPECT_EQ(list, (std::vector<config::TargetNotificationEntry>{{77, 1, 1}}));
  grid.Populate();
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

  // Rows: name, script file name (after the last separator) or type.
  struct Row {
    const char *name, *type;
    int image;
  };
  const Row rows[] = {{"Backend Actions", "", 9}, {"page", "page.js", 4}, {"mail", "mail.js", 4},
                      {"log", "log.js", 4},      {"Frontend Actions", "", 10}, {"banner", "Text", 20},
                      {"New 5", "Unknown", 11}};
  ASSERT_EQ(grid.GetItemCount(), 7);
  for (int r = 0; r < 7; ++r) {
    const CItemInfo *info = grid.GetItemInfo(grid.GetTreeItemAt(r));
    EXPECT_EQ(info->GetItemText(), rows[r].name) << r;
    EXPECT_EQ(info->GetSubItem(0), rows[r].type) << r;
    EXPECT_EQ(info->GetImage(), rows[r].image) << r;
  }
  // The groups show no check box, the actions do.
  EXPECT_TRUE(grid.StateIconRect(0).isEmpty());
  EXPECT_TRUE(grid.StateIconRect(4).isEmpty());
  EXPECT_FALSE(grid.StateIconRect(1).isEmpty());

  // Filled without ticks: an empty list.
  grid.GetCheckedActions(list);
  EXPECT_TRUE(list.empty());

  // Clicks on three boxes (in a mixed order): every one stays ticked.
  for (int r : {5, 3, 1}) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.StateIconRect(r).center());
    QApplication::processEvents();
  }
  EXPECT_TRUE(grid.GetRowCheck(1) && grid.GetRowCheck(3) && grid.GetRowCheck(5));
  grid.GetCheckedActions(list);
  // The stored form, written by hand: id (4 bytes LE), kind, enabled, two zero bytes.
  const std::vector<uint8_t> expected = {4, 0, 0, 0, 1, 1, 0, 0,   // page, back-end
                                         9, 0, 0, 0, 1, 1, 0, 0,   // log, back-end
                                         3, 0, 0, 0, 0, 1, 0, 0};  // banner, front-end
  EXPECT_EQ(config::SerializeActionList(list), expected);
  // A second click unticks.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.StateIconRect(3).center());
  grid.GetCheckedActions(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].ActionId, 4);
  EXPECT_EQ(list[1].ActionId, 3);
  // A click where a group's box would be ticks nothing.
  const QRect label = grid.CellRect(0, 0);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(label.left() + 24, label.center().y()));
  grid.GetCheckedActions(list);
  EXPECT_EQ(list.size(), 2u);

  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = grid.grab().toImage();
  EXPECT_TRUE(shot.save(QStringLiteral(KT_SCREENSHOT_DIR) + "/action_picker.png"));
  // The tick of row 1 is drawn: dark pixels inside its box.
  const QRect box = grid.StateIconRect(1).adjusted(3, 3, -3, -3).translated(grid.viewport()->pos());
  int dark = 0;
  for (int x = box.left(); x <= box.right(); ++x)
    for (int y = box.top(); y <= box.bottom(); ++y) dark += qGray(shot.pixel(x, y)) < 110 ? 1 : 0;
  EXPECT_GT(dark, 3);
}

// --- script picker ----------------------------------------------------------------------

TEST(ScriptFailureCauseTest, TextsInTheirOrder) {
  ScriptCauseInput missing;
  missing.Language = "jscript";
  missing.LanguageInstalled = false;
  EXPECT_EQ(ScriptFailureCause(missing), "*Script Language 'jscript' is required, but is not present on this computer.");
  missing.SkipLanguageCheck = true;
  EXPECT_EQ(ScriptFailureCause(missing), "");

  ScriptCauseInput wizard;
  wizard.WorkspaceWizard = true;
  wizard.Findings = 0x3F;
  EXPECT_EQ(ScriptFailureCause(wizard),
            "*No Description Info found.\n*InArgs found that cannot be supplied by the Workspace Wizard.\n"
            "*Op-System implies the script must be run remotely.\n*OutArg0 not suitable for Workspace Wizard.\n"
            "*No OutArgs defined. *No <Host> InArg, required for Workspace Wizard. ");

  ScriptCauseInput graph;
  graph.OutArgs = {"Alarm state", "load, Load"};
  EXPECT_EQ(ScriptFailureCause(graph), "No OutArg suitable for a graph.");
  graph.ForAlarm = true;
  EXPECT_EQ(ScriptFailureCause(graph), "");
  graph.OutArgs = {};
  graph.ForAlarm = false;
  EXPECT_EQ(ScriptFailureCause(graph), "");  // no out-arguments: no such cause

  ScriptCauseInput failed;
  failed.LanguageInstalled = false;
  failed.Language = "Perl";
  failed.TestFailed = true;
  failed.TestError = "boom";
  EXPECT_EQ(ScriptFailureCause(failed),
            "*Script Language 'Perl' is required, but is not present on this computer.\n"
            "*Script failed test, Error:\n(boom). ");
}

class AvailChecksGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    home_ = root_.path() + "/home/";
    write("ScriptsTargets/JScript/disk.js",
          "//'^Descr: Disk usage\n//'^OS: any\n//'^InArg0: <Host>\n//'^OutArg0: Alarm state\n//'^OutArg1: Used, Graph used\n"
          "function TargetFunction(h) { return 1; }\n");
    write("ScriptsTargets/JScript/broken.js",
          "//'^Descr: Broken\n//'^OutArg0: Graph value\nfunction TargetFunction( { \n");
    write("ScriptsTargets/JScript/loop.js", "//'^Descr: Loops\n//'^OutArg0: Graph value\nwhile (true) {}\n");
    write("ScriptsTargets/JScript/cpu.js",
          "//'^Descr: CPU load\n//'^OS: Linux\n//'^OutArg0: load, Graph load\nfunction TargetFunction() { return 2; }\n");
    write("ScriptsTargets/VBScript/mem.vbs", "'^Descr: Memory\n'^OutArg0: Graph mem\n");
    write("ScriptsTargets/stray.js", "not listed: directly in the folder\n");
    write("ScriptsActions/JScript/page.js", "//'^Descr: Page\nwhile (true) {}\n");
  }
  void write(const std::string &name, const std::string &text) {
    const std::string path = home_ + name;
    QDir().mkpath(QString::fromStdString(path.substr(0, path.find_last_of('/'))));
    std::ofstream(path) << text;
  }
  static std::vector<std::string> column(const CAvailChecksGrid &grid, int c) {
    std::vector<std::string> texts;
    for (int r = 0; r < grid.GetItemCount(); ++r) {
      const CItemInfo *info = grid.GetItemInfo(grid.GetTreeItemAt(r));
      texts.push_back(c == 0 ? info->GetItemText() : info->GetSubItem(c - 1));
    }
    return texts;
  }
  int rowOf(const CAvailChecksGrid &grid, const std::string &file) {
    for (int r = 0; r < grid.GetItemCount(); ++r)
      if (grid.GetItemInfo(grid.GetTreeItemAt(r))->GetItemText() == file) return r;
    return -1;
  }
  kttest::TestRoot root_;
  std::string home_;
};

TEST_F(AvailChecksGridTest, ScanWithTestRunsFailureTextsSortAndTicks) {
  CAvailChecksGrid grid;
  grid.SetHomePath(home_);
  grid.SetTestScripts(true);
  grid.resize(620, 260);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  grid.ScanScripts(false, false, false, false, nullptr);
  // By file name ascending, the shipped check scripts (clock_check.js,
  // PING.js) among the home folder's; the stray file directly in the folder
  // is not listed.
  EXPECT_EQ(column(grid, 0), (std::vector<std::string>{"broken.js", "clock_check.js", "cpu.js", "disk.js", "loop.js",
                                                       "mem.vbs", "PING.js"}));
  EXPECT_EQ(column(grid, 1), (std::vector<std::string>{"JScript", "JScript", "JScript", "JScript", "JScript",
                                                       "VBScript", "JScript"}));
  const std::vector<std::string> causes = column(grid, 4);
  EXPECT_EQ(causes[1], "");
  EXPECT_EQ(causes[2], "");
  EXPECT_EQ(causes[3], "");
  EXPECT_EQ(causes[5],
            "*Script Language 'VBScript' is required, but is not present on this computer.\n*Script failed test, "
            "Error:\n(" + std::string(causes[5].substr(causes[5].find('(') + 1, causes[5].rfind(')') - causes[5].find('(') - 1)) + "). ");
  EXPECT_EQ(causes[0].rfind("*Script failed test, Error:\n(", 0), 0u) << causes[0];
  EXPECT_EQ(causes[4].rfind("*Script failed test, Error:\n(", 0), 0u) << causes[4];
  EXPECT_EQ(causes[6], "No OutArg suitable for a graph.");
  EXPECT_EQ(column(grid, 3)[3], "Disk usage");
  EXPECT_EQ(column(grid, 2)[2], "Linux");
  // A greyed row shows no box and cannot be ticked, by click or by name.
  const int broken = rowOf(grid, "broken.js");
  EXPECT_TRUE(grid.StateIconRect(broken).isEmpty());
  EXPECT_FALSE(grid.CheckScriptByName(home_ + "ScriptsTargets/JScript/broken.js"));
  const QRect label = grid.CellRect(broken, 0);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(label.left() + 26, label.center().y()));
  EXPECT_EQ(grid.GetCheckedCount(), 0);

  // One script at a time: ticking disk.js after cpu.js unticks cpu.js.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.StateIconRect(rowOf(grid, "cpu.js")).center());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.StateIconRect(rowOf(grid, "disk.js")).center());
  ASSERT_EQ(grid.GetCheckedCount(), 1);
  const std::string folder = QDir(QString::fromStdString(home_ + "ScriptsTargets")).absolutePath().toStdString();
  EXPECT_EQ(grid.GetCheckedScriptPath(5), (std::vector<std::string>{folder + "/JScript/disk.js"}));

  // Sort: "Lang" ascending, again descending, then "Description"; the tick stays.
  grid.OnColumnClick(1);
  EXPECT_EQ(column(grid, 1).back(), "VBScript");
  grid.OnColumnClick(1);
  EXPECT_EQ(column(grid, 1).front(), "VBScript");
  grid.OnColumnClick(3);
  EXPECT_EQ(column(grid, 3),
            (std::vector<std::string>{"Broken", "CPU load", "Disk usage", "Loops", "Memory",
                                      "Pings the host: 0 when it answers an echo, 1 when it does not",
                                      "Seconds of the current minute, a check that always answers"}));
  EXPECT_EQ(grid.GetCheckedScriptPath(5), (std::vector<std::string>{folder + "/JScript/disk.js"}));
  EXPECT_TRUE(grid.GetRowCheck(rowOf(grid, "disk.js")));
  // Re-ticking by a path whose folder differs in letter case.
  EXPECT_TRUE(grid.CheckScriptByName("/elsewhere/jscript/CPU.JS"));
  EXPECT_EQ(grid.GetCheckedCount(), 2);
  EXPECT_EQ(grid.GetCheckedScriptPath(1).size(), 1u);
  EXPECT_FALSE(grid.CheckScriptByName("/elsewhere/Perl/cpu.js"));
  grid.OnColumnClick(0);  // back to file names ascending for the next picker

  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = grid.grab().toImage();
  EXPECT_TRUE(shot.save(QStringLiteral(KT_SCREENSHOT_DIR) + "/script_picker.png"));
  // A greyed row is drawn grey across its failure cause.
  const QRect grey = grid.CellRect(rowOf(grid, "mem.vbs"), 4).translated(grid.viewport()->pos()).adjusted(2, 2, -2, -2);
  const QColor c(shot.pixel(grey.right() - 2, grey.top() + 1));
  EXPECT_EQ(c, QColor(0xCC, 0xCC, 0xCC));
}

TEST_F(AvailChecksGridTest, WorkspaceWizardCriteriaSeveralTicksAndActionScriptsNeverRun) {
  CAvailChecksGrid grid;
  grid.SetHomePath(home_);
  grid.resize(620, 260);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  grid.ScanScripts(false, true, true, false, nullptr);
  const std::vector<std::string> causes = column(grid, 4);
  // cpu.js: Linux means a remote run; no <Host> input.
  EXPECT_EQ(causes[rowOf(grid, "cpu.js")],
            "*Op-System implies the script must be run remotely.\n*OutArg0 not suitable for Workspace "
            "Wizard.\n*No <Host> InArg, required for Workspace Wizard. ");
  EXPECT_EQ(causes[rowOf(grid, "disk.js")], "");  // disk.js suits
  // Several ticks stay ticked in the workspace wizard.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.StateIconRect(rowOf(grid, "disk.js")).center());
  EXPECT_EQ(grid.GetCheckedCount(), 1);
  // Its list offers every script a check box, a greyed one too: a click
  // ticks cpu.js beside disk.js, and so does its path.
  for (int r = 0; r < grid.GetItemCount(); ++r) EXPECT_FALSE(grid.StateIconRect(r).isEmpty()) << column(grid, 0)[r];
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.StateIconRect(rowOf(grid, "cpu.js")).center());
  EXPECT_EQ(grid.GetCheckedCount(), 2);
  const std::string folder = QDir(QString::fromStdString(home_ + "ScriptsTargets")).absolutePath().toStdString();
  EXPECT_EQ(grid.GetCheckedScriptPath(5),
            (std::vector<std::string>{folder + "/JScript/cpu.js", folder + "/JScript/disk.js"}));
  EXPECT_TRUE(grid.CheckScriptByName(home_ + "ScriptsTargets/VBScript/mem.vbs"));
  EXPECT_EQ(grid.GetCheckedCount(), 3);

  // Action scripts: listed, never run, however asked.
  CAvailChecksGrid actions;
  actions.SetHomePath(home_);
  actions.SetTestScripts(true);
  QElapsedTimer timer;
  timer.start();
  actions.ScanScripts(true, false, false, true, nullptr);
  EXPECT_EQ(column(actions, 0), (std::vector<std::string>{"log_condition.js", "page.js"}));
  EXPECT_EQ(column(actions, 4), (std::vector<std::string>{"", ""}));
  // A home folder without scripts: the shipped ones, nothing ticked, no
  // paths; a ticked one is named by its place in the home folder, where the
  // programs find the shipped file.
  CAvailChecksGrid empty;
  const std::string nothing = root_.path() + "/nothing/";
  empty.SetHomePath(nothing);
  empty.resize(620, 260);
  empty.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
  empty.ScanScripts(false, false, false, false, nullptr);
  EXPECT_EQ(column(empty, 0), (std::vector<std::string>{"clock_check.js", "PING.js"}));
  EXPECT_EQ(column(empty, 3)[0], "Seconds of the current minute, a check that always answers");
  EXPECT_TRUE(empty.GetCheckedScriptPath(3).empty());
  QTest::mouseClick(empty.viewport(), Qt::LeftButton, {}, empty.StateIconRect(0).center());
  EXPECT_EQ(empty.GetCheckedScriptPath(3), (std::vector<std::string>{nothing + "ScriptsTargets/JScript/clock_check.js"}));
}

// The shipped example scripts, with the examples folder as the home folder:
// the pickers list them where the wizards look, without a failure cause (the
// check script suits graphs and alarms, the ping script alarms), and ticking
// one gives its language by its folder.
TEST(ShippedExampleScripts, ThePickersListAndAcceptThem) {
  kttest::qtApp();
  kttest::TestRoot root;
  const std::string home = std::string(KT_SOURCE_DIR) + "/examples/";
  struct Case {
    bool alarm, actions;
    std::vector<std::string> files;
  };
  const Case cases[] = {{false, false, {"clock_check.js"}},
                        {true, false, {"PING.js", "clock_check.js"}},
                        {false, true, {"log_condition.js"}}};
  for (const Case &c : cases) {
    CAvailChecksGrid grid;
    grid.SetHomePath(home);
    grid.resize(620, 260);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.ScanScripts(c.alarm, false, false, c.actions, nullptr);
    for (const std::string &file : c.files) {
      SCOPED_TRACE(file);
      int row = -1;
      for (int r = 0; r < grid.GetItemCount(); ++r)
        if (grid.GetItemInfo(grid.GetTreeItemAt(r))->GetItemText() == file) row = r;
      ASSERT_GE(row, 0);
      const CItemInfo *info = grid.GetItemInfo(grid.GetTreeItemAt(row));
      EXPECT_EQ(info->GetSubItem(0), "JScript");
      EXPECT_EQ(info->GetSubItem(3), "");  // no failure cause
      EXPECT_FALSE(info->GetSubItem(2).empty());  // the header's description
      QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.StateIconRect(row).center());
      ASSERT_EQ(grid.GetCheckedCount(), 1);
      const std::string path = grid.GetCheckedScriptPath(1).front();
      EXPECT_EQ(path.substr(path.size() - file.size() - 9), "/JScript/" + file);
      QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.StateIconRect(row).center());
    }
  }
}

}  // namespace
}  // namespace console

