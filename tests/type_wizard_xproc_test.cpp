// The Target Type Change Wizard and the cell browse sheets in the real main
// frame beside a real KeltraneService and a real snmpd on 127.0.0.1. In the
// Alarm List (Ctrl+E, Allow Edits) the operator picks "SNMP" in a counter
// target's Type row: the wizard tests the agent, walks it, and the target is
// rewritten under a new id that the service then polls. The browse buttons
// of the "SNMP MIB/OID" and "Perf Counter" rows open the browse sheets,
// whose choice comes back into the cell and is stored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "console/config/console_model.h"
#include "console/config/layout_file.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "console/grids/grid_editors.h"
#include "console/grids/properties/properties_grid.h"
#include "console/panes/alarm_list_grid.h"
#include "console/panes/alarm_list_window.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/view_neighbours.h"
#include "console/tools/snmp/snmp_grid.h"
#include "console/wizards/edit_wizard.h"
#include "console/wizards/wizard_sheet_test_driver.h"
#include "core/targets.h"
#include "platform/ui.h"
#include "tests/console_frame.h"
#include "tests/qt_widgets.h"
#include "tests/default_definition.h"
#include "tests/polled_target.h"
#include "tests/snmpd_fixture.h"

namespace console {
namespace {

using kttest::SnmpAgent;
using Node = CPropertiesGrid::CTreeItem;
using namespace wizards::testing;

class TypeWizardXproc : public kttest::ConsoleFrameTest {
 protected:
  void SetUp() override {
    ConsoleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::ProgramsFolderAsHome();
    if (HasFatalFailure()) return;
    // A short walk: the system group and the test objects.
    const std::string t = kTest;
    agent_.setExtraConfig("view kttw included .1.3.6.1.2.1.1\n"
                          "view kttw included " + t + "\n"
                          "rocommunity kt-tw 127.0.0.1 -V kttw\n"
                          "override " + t + ".1.0 uinteger 50\n"
                          "override " + t + ".2.0 integer 4321\n");
    ASSERT_TRUE(agent_.start("kt-unused")) << agent_.log();

    // Two alarm targets of this computer's counters, each the master of
    // its own aquirer: the first on the agent's address (changed to SNMP),
    // the second on this computer (its counter browsed).
    config::LayoutContents c;
    kttest::ParseDefaultDefinition(c);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(c.Workspaces.empty());
    const int32_t workspace = c.Workspaces[0].Number;
    int32_t aquirer = 0;
    for (const config::TargetRecord &t : c.Targets) aquirer = std::max(aquirer, t.AquirerId + 1);
    oldAquirer_ = aquirer;
    config::TargetRecord moving = kttest::PolledTargetRecord(aquirer, "agent load", true, true, workspace);
    moving.SourceType = config::kSourcePerfMon;
    moving.RefreshRate = 500;
    config::SetText(moving.Host, agent_.address().c_str());
    config::SetText(moving.Community, "kt-tw");
    config::SetText(moving.CounterPath, "\\Memory()\\Available Bytes");
    config::TargetRecord local = kttest::PolledTargetRecord(aquirer + 1, "local memory", true, true, workspace);
    local.SourceType = config::kSourcePerfMon;
    config::SetText(local.CounterPath, "\\Memory()\\Available Bytes");
    movingId_ = static_cast<int32_t>(c.Targets.size());
    localId_ = movingId_ + 1;
    moving.TargetId = movingId_;
    local.TargetId = localId_;
    c.Targets.push_back(moving);
    c.Targets.push_back(local);
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);
  }
  static void settle() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
  }
  CAlarmList *alarmList() const {
    return dynamic_cast<CAlarmList *>(view_->ConsoleWindowSlot(ConsoleWindow::AlarmList));
  }
  // The Alarm List with edits allowed and the target's properties shown.
  CPropertiesGrid *showTarget(int32_t targetId) {
    CAlarmList *list = alarmList();
    if (list == nullptr) return nullptr;
    CAlarmListGrid *grid = list->Grid();
    if (!QTest::qWaitFor([&] { return grid->FindTargetRow(targetId) != nullptr; }, 10000)) return nullptr;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->CellRect(grid->GetItemRow(grid->FindTargetRow(targetId)), 0).center());
    settle();
    CPropertiesGrid *p = list->Properties();
    if (!QTest::qWaitFor([&] { return p->ShownAlarmTarget() == targetId; }, 10000)) return nullptr;
    return p;
  }
  // A click on a row's value cell; the editor it opened.
  static QWidget *openEditor(CPropertiesGrid *grid, Node *row) {
    if (row == nullptr) return nullptr;
    grid->SelectTreeItem(row);
    QApplication::processEvents();
    const int r = grid->GetItemRow(row);
    grid->EnsureVisible(r);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(r, 1).center());
    return grid->CurrentEditor();
  }

  static void shot(const std::string &name) { wizards::testing::sheetShot(KT_SCREENSHOT_DIR, name); }
  // Waits until the walk listed the object and clicks its row.
  static bool pickObject(const std::string &oid) {
    auto *grid = page()->findChild<tools::CToolSNMPGrid *>("4097");
    if (grid == nullptr) return false;
    tools::CToolSNMPGrid::CTreeItem *target = nullptr;
    auto find = [&] {
      for (int r = 0; r < grid->GetRootItemCount() && target == nullptr; ++r)
        for (auto *n = grid->GetRootAt(r); n != nullptr; n = grid->NextTreeItem(grid->GetRootAt(r), n, false, false))
          if (grid->Cell(n, 2) == oid) target = n;
      return target != nullptr;
    };
    if (!QTest::qWaitFor(find, 30000)) return false;
    const int row = grid->SelectTreeItem(target);
    grid->EnsureVisible(row);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, 0).center());
    return true;
  }
  // The service's log told that the target changed to `state`.
  bool statusSeen(int32_t targetId, const std::string &state) {
    for (const std::string &l : log_->matching("TargetID {" + std::to_string(targetId) + "}"))
      if (l.find("to '" + state + "'") != std::string::npos) return true;
    return false;
  }

  static constexpr const char *kTest = ".1.3.6.1.4.1.8072.9999.9998";
  static std::string oid(const char *suffix) { return std::string(kTest) + "." + suffix; }
  SnmpAgent agent_;
  int32_t movingId_ = -1, localId_ = -1, oldAquirer_ = -1;
  AppNeighbours appNeighbours_;
};

TEST_F(TypeWizardXproc, AlarmListTypeChangeToSnmpIsPolledAndBrowseButtonsFillTheirCells) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(1200, 900, &appNeighbours_));
  config::ConsoleModel &m = config::Model();

  // --- Alarm List, Allow Edits, the Type row of the counter target -----------------------------
  frame_->UpdateCommands();
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32781));  // Show/Edit Alarms (Ctrl+E)
  ASSERT_TRUE(QTest::qWaitFor([this] { return alarmList() != nullptr && alarmList()->isVisible(); }, 10000));
  CAlarmList *list = alarmList();
  ASSERT_NE(list, nullptr);
  if (!list->AllowEdits()) {
    ASSERT_TRUE(kttest::clickToolButton(*list, list->Command(CAlarmList::kAllowEdits)));
  }
  settle();
  ASSERT_TRUE(list->AllowEdits());
  CPropertiesGrid *props = showTarget(movingId_);
  ASSERT_NE(props, nullptr);
  ASSERT_EQ(props->ValueOf(props->FindTargetFieldRow(movingId_, "Type")), "PerfMon");
  auto *combo = dynamic_cast<CComboInListView *>(openEditor(props, props->FindTargetFieldRow(movingId_, "Type")));
  ASSERT_NE(combo, nullptr);

  int32_t newId = -1;
  const bool ran = drive(
      [&] {
        ASSERT_TRUE(kttest::clickPopupItem(combo, "SNMP"));
        settle();
      },
      [&] {
        auto *wiz = dynamic_cast<wizards::CWizEdit *>(sheet());
        ASSERT_NE(wiz, nullptr);
        EXPECT_EQ(sheet()->windowTitle().toStdString(), "Alarm Type Wizard");
        EXPECT_EQ(control<QLineEdit>("1024")->text().toStdString(), "SNMP");
        EXPECT_EQ(control<QComboBox>("1021")->currentText().toStdString(), agent_.address());
        EXPECT_EQ(control<QLineEdit>("1020")->text().toStdString(), "kt-tw");
        ASSERT_TRUE(nextEnabled()) << control<QPlainTextEdit>("1005")->toPlainText().toStdString();
        QTest::mouseClick(sheet()->NextButton(), Qt::LeftButton);
        ASSERT_EQ(sheet()->ActiveIndex(), 1);
        ASSERT_TRUE(pickObject(oid("2.0")));
        ASSERT_TRUE(nextEnabled());
        EXPECT_EQ(control<QLineEdit>("1032")->text().toStdString(), "INTEGER");
        shot("type_wizard_frame_snmp_browser");
        QTest::mouseClick(sheet()->NextButton(), Qt::LeftButton);
        newId = wiz->NewTargetId();
      });
  ASSERT_TRUE(ran);
  ASSERT_GE(newId, 0);
  ASSERT_NE(newId, movingId_);
  // Stored under the new id as SNMP on the agent, its action with it; the
  // old id is gone from the table.
  config::TargetRecord stored;
  ASSERT_EQ(config::ReadTargetRecord(newId, stored), 0);
  EXPECT_EQ(stored.SourceType, config::kSourceSnmp);
  EXPECT_EQ(std::string(config::TextOf(stored.Host)), agent_.address());
  EXPECT_EQ(std::string(config::TextOf(stored.ObjectId)), oid("2.0"));
  EXPECT_EQ(std::string(config::TextOf(stored.Title)), "agent load");
  EXPECT_EQ(stored.RefreshRate, 500);
  EXPECT_EQ(stored.MasterId, -1);
  EXPECT_NE(stored.AquirerId, oldAquirer_);
  int32_t index = -1;
  EXPECT_FALSE(config::TargetIdToIndex(m.Targets, movingId_, index));
  EXPECT_TRUE(config::TargetIdToIndex(m.Targets, newId, index));
  // The service starts the new aquirer and polls the agent's object.
  EXPECT_TRUE(log_->waitFor("Starting SNMP for Aquirer " + std::to_string(stored.AquirerId), 30000));
  auto lines = [&] {
    std::string all;
    for (const std::string &l : log_->matching("")) all += l + "\n";
    return all;
  };
  // Its first sample, 4321, is above the Critical value 90.
  ASSERT_TRUE(QTest::qWaitFor([&] { return statusSeen(newId, "Critical"); }, 60000)) << lines();
  // The list shows the new target.
  EXPECT_TRUE(QTest::qWaitFor([&] { return list->Grid()->FindTargetRow(newId) != nullptr; }, 10000));

  // --- the SNMP MIB/OID browse button ------------------------------------------------------------
  props = showTarget(newId);
  ASSERT_NE(props, nullptr);
  auto *browse = dynamic_cast<CListEditExt *>(openEditor(props, props->FindTargetFieldRow(newId, "SNMP MIB/OID")));
  ASSERT_NE(browse, nullptr);
  bool browsed = drive([&] { QTest::mouseClick(browse->BrowseButton(), Qt::LeftButton); },
                       [&] {
                         EXPECT_EQ(sheet()->windowTitle().toStdString(), wizards::kSnmpBrowseTitle);
                         ASSERT_TRUE(pickObject(oid("1.0")));
                         ASSERT_TRUE(nextEnabled());
                         QTest::mouseClick(sheet()->NextButton(), Qt::LeftButton);
                       });
  ASSERT_TRUE(browsed);
  EXPECT_EQ(browse->Field()->text().toStdString(), oid("1.0"));
  QTest::keyClick(browse->Field(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return props->CurrentEditor() == nullptr; }, 10000));
  ASSERT_EQ(config::ReadTargetRecord(newId, stored), 0);
  EXPECT_EQ(std::string(config::TextOf(stored.ObjectId)), oid("1.0"));
  // The object now polled, 50, is below the Warning value 80.
  EXPECT_TRUE(QTest::qWaitFor([&] { return statusSeen(newId, "OK"); }, 60000)) << lines();

  // --- the Perf Counter browse button of the local counter target -----------------------------------
  props = showTarget(localId_);
  ASSERT_NE(props, nullptr);
  browse = dynamic_cast<CListEditExt *>(openEditor(props, props->FindTargetFieldRow(localId_, "Perf Counter")));
  ASSERT_NE(browse, nullptr);
  browsed = drive([&] { QTest::mouseClick(browse->BrowseButton(), Qt::LeftButton); },
                  [&] {
                    EXPECT_EQ(sheet()->windowTitle().toStdString(), wizards::kPerfBrowseTitle);
                    auto *objects = control<QComboBox>("1034");
                    // The stored path is chosen as the lists fill.
                    ASSERT_TRUE(QTest::qWaitFor([&] { return objects->currentText() == "Memory"; }, 10000));
                    ASSERT_TRUE(pick(control<QListWidget>("1035"), "Committed Bytes"));
                    ASSERT_TRUE(nextEnabled());
                    QTest::mouseClick(sheet()->NextButton(), Qt::LeftButton);
                  });
  ASSERT_TRUE(browsed);
  EXPECT_EQ(browse->Field()->text().toStdString(), "\\Memory()\\Committed Bytes");
  QTest::keyClick(browse->Field(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return props->CurrentEditor() == nullptr; }, 10000));
  ASSERT_EQ(config::ReadTargetRecord(localId_, stored), 0);
  EXPECT_EQ(std::string(config::TextOf(stored.CounterPath)), "\\Memory()\\Committed Bytes");

  closeFrame();
  stopService();
}

}  // namespace
}  // namespace console
