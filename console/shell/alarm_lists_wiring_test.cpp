// The alarm list and target list windows as an operator reaches them from
// the real main frame over a real store: Alarms > Show/Edit Alarms (Ctrl+E)
// opens the alarm list with every alarm target of the definition grouped by
// host, a click on a target shows its properties beside the list, the view
// bar switches views, and the target commands act through the store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QTest>

#include "console/config/aquirer_lists.h"
#include "console/config/store_services.h"
#include "console/config/target_table.h"
#include "console/config/workspace_store.h"
#include "console/grids/properties/properties_grid.h"
#include "console/helpers/console_helpers.h"
#include "console/helpers/edit_lock.h"
#include "console/messages/grid_messages.h"
#include "console/panes/alarm_list_messages.h"
#include "console/panes/alarm_list_window.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/panes/target_list_window.h"
#include "console/config/pipe_helper.h"
#include "core/shared_app_table.h"
#include "platform/process.h"
#include "tests/request_sink.h"
#include "platform/registry.h"
#include "platform/ui_message_box.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;
namespace ui = platform::ui;

struct TargetSpec {
  int32_t Id;
  int32_t Aquirer;
  int32_t Master;
  uint8_t Role;
  uint8_t Source;
  const char *Host;
  const char *Name;
};

class AlarmListsTest : public ::testing::Test {
 protected:
  // One console for the suite: the core joins once per process.
  static void SetUpTestSuite() {
    kttest::qtApp();
    QDir().mkpath(KT_SCREENSHOT_DIR);
    root_ = new kttest::TestRoot;
    writeStore();
    InstallDoNotAskStore();
    neighbours_ = new AppNeighbours;
    view_ = new CKTRsdiView(*neighbours_);
    neighbours_->SetView(view_);
    frame_ = new CMainFrame(view_);
    frame_->resize(1000, 700);
    frame_->show();
    started_ = QTest::qWaitFor([] { return view_->Started() && !view_->Busy(); }, 60000);
    settle();
  }
  static void TearDownTestSuite() {
    EditLockFlags = 0;
    frame_->close();
    delete frame_;
    frame_ = nullptr;
    delete neighbours_;
    config::Model() = {};
    ui::setDoNotAskStore(nullptr);
    delete root_;
  }
  static void writeStore() {
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
    for (auto [number, title] : {std::pair{2, "Lab"}, std::pair{5, "Branch"}}) {
      config::WorkspaceStoreRecord rec;
      config::SetText(rec.Title, title);
      rec.SizeX = 800;
      rec.SizeY = 400;
      rec.Scale = rec.ScaleOld = 1.0;
      ASSERT_EQ(config::WriteWorkspaceRecord(number, rec, 0), 0);
    }
    ASSERT_EQ(config::WriteWorkspaceList({2, 5}), reg::Status::Success);
    // Alarm targets on two hosts of workspace 2, one on workspace 5, a graph
    // target (not listed) and a linked alarm target sharing aquirer 1.
    const TargetSpec specs[] = {
        {0, 0, -1, 1, config::kSourceSnmp, "10.0.0.1", "cpu"},
        {1, 1, -1, 1, config::kSourceSnmp, "10.0.0.1", "disk"},
        {2, 2, -1, 1, config::kSourceScript, "db", "load"},
        {3, 3, -1, 0, config::kSourceSnmp, "10.0.0.1", "traffic"},
        {4, 1, 1, 1, config::kSourceSnmp, "10.0.0.1", "swap"},
        {5, 5, -1, 1, config::kSourcePerfMon, "branch-gw", "queue"},
    };
    for (const TargetSpec &s : specs) {
      config::TargetRecord t;
      t.MasterId = s.Master;
      t.AquirerId = s.Aquirer;
      t.Role = s.Role;
      t.SourceType = s.Source;
      t.Workspace = s.Id == 5 ? 5 : 2;
      t.GraphId = s.Role == 1 ? -1 : 0;
      t.RefreshRate = 5000 + s.Id;
      t.Timeout = 1000;
      t.AlarmOperator = '>';
      t.WarningValue.SetInt32(50);
      t.CriticalValue.SetInt32(90);
      config::SetText(t.Host, s.Host);
      config::SetText(t.Title, s.Name);
      config::SetText(t.ObjectId, ".1.3.6.1.2.1.1.3.0");
      ASSERT_EQ(config::WriteTargetRecord(s.Id, t), reg::Status::Success);
      ASSERT_TRUE(config::AddTargetToThread(s.Aquirer, s.Id));
    }
  }
  void SetUp() override {
    ASSERT_TRUE(started_);
    EditLockFlags = 0;
  }
  void TearDown() override {
    EditLockFlags = 0;
    if (sink_) {
      // Requests the sink took never reach the aquirer app: they leave the
      // sent count, which the close waits to see balanced.
      GetSharedAppTable()->PipesSent = sentBefore_;
      GetSharedAppTable()->ServerPipeCount = realPipe_;
      PipeHelper::OpenClientPipe(5);
      sink_.reset();
    }
  }
  void start() {}
  static void settle() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
  }
  void keys(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
    frame_->UpdateCommands();
    QTest::keyClick(frame_->windowHandle(), key, modifiers);
    settle();
  }
  void menu(int32_t id) {
    ASSERT_NE(frame_->Command(id), nullptr) << id;
    frame_->UpdateCommands();
    frame_->Command(id)->trigger();
    settle();
  }
  CAlarmList *alarmList() const { return dynamic_cast<CAlarmList *>(view_->ConsoleWindowSlot(ConsoleWindow::AlarmList)); }
  // The grid's rows as "depth:first|sub0|sub1..." of the shown columns.
  static std::vector<std::string> rows(CAlarmListGrid *grid, int cells) {
    std::vector<std::string> out;
    for (int r = 0; r < grid->GetItemCount(); ++r) {
      CSuperGridCtrl::CTreeItem *node = grid->GetTreeItemAt(r);
      const CItemInfo *info = grid->GetItemInfo(node);
      std::string line = std::to_string(grid->GetIndent(node)) + ":" + info->GetItemText();
      for (int i = 0; i < cells && i < info->GetSubItemCount(); ++i) line += "|" + info->GetSubItem(i);
      out.push_back(line);
    }
    return out;
  }
  static void clickCell(CAlarmListGrid *grid, int row, int column) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, column).center());
    settle();
  }

  // From here on the requests go to a sink instead of the aquirer app.
  void collectRequests() {
    realPipe_ = GetSharedAppTable()->ServerPipeCount;
    sentBefore_ = GetSharedAppTable()->PipesSent;
    GetSharedAppTable()->ServerPipeCount = 96;
    sink_ = std::make_unique<kttest::RequestSink>("KTRnamedpipe" + platform::process::userName() + "96");
    ASSERT_TRUE(sink_->valid());
    ASSERT_EQ(PipeHelper::OpenClientPipe(5), 0);
  }
  CTargetList *targetList() const { return dynamic_cast<CTargetList *>(view_->ConsoleWindowSlot(ConsoleWindow::TargetList)); }

  static inline kttest::TestRoot *root_ = nullptr;
  static inline AppNeighbours *neighbours_ = nullptr;
  static inline CKTRsdiView *view_ = nullptr;
  static inline CMainFrame *frame_ = nullptr;
  static inline bool started_ = false;
  std::unique_ptr<kttest::RequestSink> sink_;
  int32_t realPipe_ = 0;
  uint32_t sentBefore_ = 0;
};

TEST_F(AlarmListsTest, CtrlEOpensTheAlarmListWithItsPropertiesAndViews) {
  start();
  keys(Qt::Key_E);
  CAlarmList *list = alarmList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(Panes().Get(Pane::AlarmList), list->Window());
  EXPECT_EQ(list->windowTitle().toStdString(), "Alarm List");
  CAlarmListGrid *grid = list->Grid();
  // The summary columns of the tree.
  std::vector<std::string> titles;
  for (int c = 0; c < grid->GetColumnCount(); ++c) titles.push_back(grid->GetColumnCaption(c));
  EXPECT_EQ(titles, (std::vector<std::string>{"Name", "Status", "Duration", "Attempts", "Last Try", "Info",
                                              "Workspace", "Target ID"}));
  // Every alarm target, under its host, in table order; the graph target is not listed.
  // No aquirer runs here: the targets show as stopped.
  EXPECT_EQ(rows(grid, 1), (std::vector<std::string>{"1:10.0.0.1", "2:cpu|Stopped", "2:disk|Stopped",
                                                     "2:swap|Stopped", "1:db", "2:load|Stopped", "1:branch-gw",
                                                     "2:queue|Stopped"}));
  CSuperGridCtrl::CTreeItem *swap = grid->FindTargetRow(4);
  ASSERT_NE(swap, nullptr);
  EXPECT_EQ(grid->GetItemInfo(swap)->GetSubItem(5), "Lab");
  EXPECT_EQ(grid->GetItemInfo(swap)->GetSubItem(6), "4");
  EXPECT_EQ(grid->GetItemInfo(grid->FindTargetRow(5))->GetSubItem(5), "Branch");
  // The workspace filter lists the open workspaces.
  ASSERT_EQ(list->WorkspaceCombo()->count(), 3);
  EXPECT_EQ(list->WorkspaceCombo()->itemText(0).toStdString(), "<All>");
  EXPECT_EQ(list->WorkspaceCombo()->itemText(2).toStdString(), "Branch");

  // A click on a target row shows its properties beside the list and
  // enables the target's edit buttons.
  clickCell(grid, grid->GetItemRow(swap), 0);
  settle();
  EXPECT_EQ(list->Properties()->ShownAlarmTarget(), 4);
  EXPECT_TRUE(list->Properties()->AlarmListMode());
  EXPECT_GT(list->Properties()->GetItemCount(), 0);
  EXPECT_TRUE(list->Command(CAlarmList::kCopy)->isEnabled());
  EXPECT_TRUE(list->Command(CAlarmList::kDelete)->isEnabled());
  EXPECT_FALSE(list->Command(CAlarmList::kPaste)->isEnabled());

  const QImage shot = list->grab().toImage();
  shot.save(QString(KT_SCREENSHOT_DIR) + "/alarm_list.png");
  // The Status cell of "cpu" in the stopped colour (COLORREF 0x8080FF), at its right end.
  const int cpuRow = grid->GetItemRow(grid->FindTargetRow(0));
  const QRect status = grid->CellRect(cpuRow, 1);
  const QPoint probe = grid->viewport()->mapTo(list, QPoint(status.right() - 3, status.center().y()));
  EXPECT_EQ(shot.pixelColor(probe * shot.devicePixelRatio()).name().toStdString(), "#ff8080");
  // The properties pane lies right of the grid.
  EXPECT_GT(list->Properties()->mapTo(list, QPoint(0, 0)).x(), grid->mapTo(list, QPoint(grid->width() - 1, 0)).x());

  // The view bar: active alarms only (none here is a problem), then all again.
  list->Command(CAlarmList::kShowAll)->trigger();
  settle();
  EXPECT_TRUE(grid->ProblemsOnly);
  EXPECT_EQ(grid->GetItemCount(), 0);
  list->Command(CAlarmList::kShowAll)->trigger();
  settle();
  EXPECT_EQ(grid->GetItemCount(), 8);
  // Flat list: the Host column first, rows sorted by host.
  list->Command(CAlarmList::kTreeView)->trigger();
  settle();
  EXPECT_TRUE(grid->FlatList);
  EXPECT_FALSE(list->Command(CAlarmList::kTreeView)->isChecked());
  EXPECT_EQ(grid->GetColumnCaption(0), "Host");
  EXPECT_EQ(rows(grid, 1), (std::vector<std::string>{"1:10.0.0.1|cpu", "1:10.0.0.1|disk", "1:10.0.0.1|swap",
                                                     "1:branch-gw|queue", "1:db|load"}));
  // Allow Edits off: the properties pane goes and every edit button is off.
  list->Command(CAlarmList::kAllowEdits)->trigger();
  settle();
  EXPECT_FALSE(list->Properties()->isVisible());
  for (int id : {CAlarmList::kCopy, CAlarmList::kCut, CAlarmList::kPaste, CAlarmList::kPasteToHost,
                 CAlarmList::kDelete, CAlarmList::kAdd})
    EXPECT_FALSE(list->Command(id)->isEnabled()) << id;
  list->Command(CAlarmList::kAllowEdits)->trigger();
  settle();
  EXPECT_TRUE(list->Properties()->isVisible());

  // The workspace filter: Branch only.
  list->WorkspaceCombo()->setCurrentIndex(2);
  emit list->WorkspaceCombo()->activated(2);
  settle();
  EXPECT_EQ(grid->WorkspaceFilter, 5);
  EXPECT_EQ(rows(grid, 1), (std::vector<std::string>{"1:branch-gw|queue"}));

  // Ctrl+E again: the same window, titled and filled again.
  keys(Qt::Key_E);
  EXPECT_EQ(alarmList(), list);
  EXPECT_EQ(list->windowTitle().toStdString(), "Alarm List (Showing:'All Items' Host:All)");
  // The view's fan-out reaches it: a removed target leaves the list.
  list->WorkspaceCombo()->setCurrentIndex(0);
  emit list->WorkspaceCombo()->activated(0);
  settle();
  ASSERT_NE(grid->FindTargetRow(2), nullptr);
  ui::SendMsg(list->Window(), msg::MsgTargetRemoved, 0, 2);
  EXPECT_EQ(grid->FindTargetRow(2), nullptr);
  // It prints as kind 5 through its grid's rows.
  EXPECT_EQ(list->CountPrintLines(QRect(0, 0, 500, 500)), grid->GetItemCount());
}

// Aquirer states as the test sets them (the core of this process runs none).
class FakeStates : public elements::TargetStates {
 public:
  int TargetIDtoSeq(int32_t) override { return -1; }
  bool VerifySeqID(int32_t, int) override { return false; }
  int PullValueV2(SampleValueStruct &s, int, int) override {
    s = SampleValueStruct{};
    s.SetKind(kSampleKindNoValue);
    return 1;
  }
  uint32_t AquirerMode(int32_t) override { return 0; }
  int64_t LastConditionTime(int) override { return 0; }
  int ThreadState(int32_t aquirerId, uint32_t &mode) override {
    mode = 0;
    auto it = state.find(aquirerId);
    return it != state.end() ? it->second : 4;
  }
  std::map<int32_t, int> state;
};

using Bytes = std::vector<uint8_t>;
Bytes request(uint8_t code, int32_t aquirer) {
  return {code, uint8_t(aquirer & 0xFF), uint8_t((aquirer >> 8) & 0xFF), uint8_t((aquirer >> 16) & 0xFF),
          uint8_t((aquirer >> 24) & 0xFF)};
}

TEST_F(AlarmListsTest, TheAquirerMenuOpensTheTargetListWhoseActionsReachTheAquirerApp) {
  start();
  menu(32772);
  CTargetList *list = targetList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(Panes().Get(Pane::TargetList), list->Window());
  CThreadGrid *grid = list->Grid();
  FakeStates states;
  states.state = {{0, 1}, {1, 1}, {2, 4}, {3, 1}, {5, 4}};
  grid->Services().States = &states;
  grid->FillGrid(-1);
  // Tree view: the masters by name, the linked target under its master.
  std::vector<std::string> shown;
  for (int r = 0; r < grid->GetItemCount(); ++r) {
    CSuperGridCtrl::CTreeItem *node = grid->GetTreeItemAt(r);
    const CItemInfo *info = grid->GetItemInfo(node);
    shown.push_back(std::to_string(grid->GetIndent(node)) + ":" + info->GetItemText() + "|" + info->GetSubItem(0) + "|" +
                    info->GetSubItem(4) + "|" + info->GetSubItem(6) + "|" + info->GetSubItem(7));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"1:cpu [0]|0|Running|SNMP|Alarm", "1:disk [1]|1|Running|SNMP|Alarm",
                                             "2:swap [1]|4|Running|SNMP|Alarm", "1:load [2]|2|Stopped|Script|Alarm",
                                             "1:queue [5]|5|Stopped|PerfMon|Alarm",
                                             "1:traffic [3]|3|Running|SNMP|Graph"}));
  // Nothing selected: the action buttons are off; stop all and start all on.
  for (int id : {CTargetList::kStop, CTargetList::kStart, CTargetList::kReload, CTargetList::kRestart,
                 CTargetList::kImmediateCheck, CTargetList::kDelete})
    EXPECT_FALSE(list->Command(id)->isEnabled()) << id;
  EXPECT_TRUE(list->Command(CTargetList::kStopAll)->isEnabled());

  collectRequests();
  auto click = [&](int32_t targetId, Qt::KeyboardModifiers keys = {}) {
    const int row = grid->GetItemRow(grid->FindTargetRow(targetId));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, keys, grid->CellRect(row, 1).center());
    settle();
  };
  // cpu and (Shift) swap: aquirers 0 and 1, both running.
  click(0);
  click(4, Qt::ShiftModifier);
  EXPECT_EQ(grid->SelectedAquirers(), (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(list->Command(CTargetList::kStop)->isEnabled());
  EXPECT_FALSE(list->Command(CTargetList::kStart)->isEnabled());
  list->Command(CTargetList::kStop)->trigger();
  list->Command(CTargetList::kRestart)->trigger();
  list->Command(CTargetList::kImmediateCheck)->trigger();
  // The context menu offers the same, and runs the chosen command.
  grid->MenuChooser = [](QMenu &menu) {
    std::vector<std::string> enabled;
    for (QAction *a : menu.actions())
      if (!a->isSeparator() && a->isEnabled()) enabled.push_back(a->text().toStdString());
    EXPECT_EQ(enabled, (std::vector<std::string>{"Stop", "Reload", "Restart", "Delete", "Immediate Check"}));
    return CThreadGrid::kImmediateCheck;
  };
  grid->OnContextMenu(QPoint(0, 0));
  // load (aquirer 2, stopped): Start.
  click(2);
  EXPECT_EQ(grid->SelectedAquirers(), (std::vector<int32_t>{2}));
  EXPECT_TRUE(list->Command(CTargetList::kStart)->isEnabled());
  EXPECT_FALSE(list->Command(CTargetList::kStop)->isEnabled());
  list->Command(CTargetList::kStart)->trigger();
  settle();
  std::vector<Bytes> got = sink_->waitFor(7);
  ASSERT_GE(got.size(), 7u);
  EXPECT_EQ(got[0], request(2, 0));
  EXPECT_EQ(got[1], request(2, 1));
  EXPECT_EQ(got[2], request(5, 0));
  EXPECT_EQ(got[3], request(5, 1));
  EXPECT_EQ(got[4], request(11, 0));
  EXPECT_EQ(got[5], request(11, 1));
  EXPECT_EQ(got[6], request(11, 0));
  // Start: request 3 for aquirer 2 in the shown workspace's mode (active, 0).
  got = sink_->waitFor(9);
  ASSERT_GE(got.size(), 9u);
  EXPECT_EQ(got[8], (Bytes{3, 2, 0, 0, 0, 0, 0, 0, 0}));

  // Stop all with "<All>": every running aquirer once (0, 1, 3).
  list->Command(CTargetList::kStopAll)->trigger();
  got = sink_->waitFor(12);
  ASSERT_GE(got.size(), 12u);
  EXPECT_EQ(std::vector<Bytes>(got.begin() + 9, got.begin() + 12),
            (std::vector<Bytes>{request(2, 0), request(2, 1), request(2, 3)}));

  // Under the edit lock-down only the immediate check stays.
  EditLockFlags = 0xFFFFFFFF;
  click(0);
  list->UpdateActionButtons();
  EXPECT_FALSE(list->Command(CTargetList::kStop)->isEnabled());
  EXPECT_TRUE(list->Command(CTargetList::kImmediateCheck)->isEnabled());
  EditLockFlags = 0;

  const QImage shot = list->grab().toImage();
  shot.save(QString(KT_SCREENSHOT_DIR) + "/target_list.png");
  // The State cells: running green, stopped in its colour (COLORREF 0xFF0000).
  auto probe = [&](int32_t targetId) {
    const QRect cell = grid->CellRect(grid->GetItemRow(grid->FindTargetRow(targetId)), 5);
    const QPoint at = grid->viewport()->mapTo(list, QPoint(cell.right() - 3, cell.center().y()));
    return shot.pixelColor(at * shot.devicePixelRatio()).name().toStdString();
  };
  EXPECT_EQ(probe(1), "#00ff00");
  EXPECT_EQ(probe(2), "#0000ff");
}

}  // namespace
}  // namespace console
