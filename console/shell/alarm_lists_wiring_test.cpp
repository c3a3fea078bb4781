// The alarm list and target list windows as an operator reaches them from
// the real main frame over a real store: Alarms > Show/Edit Alarms (Ctrl+E)
// opens the alarm list with every alarm target of the definition grouped by
// host, a click on a target shows its properties beside the list, the view
// bar switches views, and the target commands act through the store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QToolBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <cstring>

#include "platform/registry_edits.h"
#include "console/config/aquirer_lists.h"
#include "console/config/id_list.h"
#include "console/config/layout_test_support.h"
#include "console/config/store_services.h"
#include "console/config/target_table.h"
#include "console/config/workspace_store.h"
#include "console/elements/target_states.h"
#include "console/grids/grid_editors.h"
#include "console/grids/properties/properties_grid.h"
#include "console/helpers/console_helpers.h"
#include "console/helpers/edit_lock.h"
#include "console/messages/grid_messages.h"
#include "console/panes/alarm_list_messages.h"
#include "console/panes/alarm_list_window.h"
#include "console/panes/bottom_bar.h"
#include "console/shell/alarm_lists_wiring.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "platform/ui_tooltip.h"
#include "console/panes/target_list_window.h"
#include "console/config/pipe_helper.h"
#include "core/shared_app_table.h"
#include "platform/process.h"
#include "tests/request_sink.h"
#include "platform/registry.h"
#include "platform/ui_message_box.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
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
    root_ = new kttest::TestRoot;
    kttest::qtApp();
    QDir().mkpath(KT_SCREENSHOT_DIR);
    writeStore();
    InstallDoNotAskStore();
    neighbours_ = new AppNeighbours;
    view_ = new CKTRsdiView(*neighbours_);
    neighbours_->SetView(view_);
    frame_ = new CMainFrame(view_);
    frame_->resize(1000, 700);
    frame_->show();
    started_ = QTest::qWaitFor([] { return view_->Started() && !view_->Busy(); }, 60000);
    // The console starts the shown workspace's aquirers; none finds targets
    // of its own and each stops again. The tests read the targets as stopped
    // and click rows that a state change rewrites: wait until all have stopped.
    if (started_)
      started_ = QTest::qWaitFor(
          [] {
            for (int32_t id : {0, 1, 2, 3, 5}) {
              uint32_t mode = 0;
              elements::CoreTargetStates().ThreadState(id, mode);
              if (mode != 2) return false;
            }
            return true;
          },
          60000);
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
    writeTargets();
  }
  // The definition's targets and aquirer lists exactly as below, whatever a
  // test edited, deleted, pasted or added before.
  static void writeTargets() {
    // The test's own store, written as a file it prepares (not a person's
    // edit of the console).
    platform::registry::EditScope prepared("The test's targets");
    reg::Key current;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", current), reg::Status::Success);
    ASSERT_EQ(config::WriteIdList(current, "NumberThreads", "ThreadIDs", {}), reg::Status::Success);
    for (int32_t aquirer : {0, 1, 2, 3, 5})
      ASSERT_EQ(config::WriteIdList(current, "Thread" + std::to_string(aquirer) + "NumTargets",
                                    "Thread" + std::to_string(aquirer) + "TargetIDs", {}),
                reg::Status::Success);
    // Alarm targets on two hosts of workspace 2, one on workspace 5, a graph
    // target (not listed) and a linked alarm target sharing aquirer 1.
    const TargetSpec specs[] = {
        {0, 0, -1, 1, config::kSourceSnmp, "127.0.0.1", "cpu"},
        {1, 1, -1, 1, config::kSourceSnmp, "127.0.0.1", "disk"},
        {2, 2, -1, 1, config::kSourceScript, "db", "load"},
        {3, 3, -1, 0, config::kSourceSnmp, "127.0.0.1", "traffic"},
        {4, 1, 1, 1, config::kSourceSnmp, "127.0.0.1", "swap"},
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
      if (s.Id == 2) {
        // "load" holds real thresholds, as the wizards store them.
        const double warn = 50.0;
        t.WarningValue = {};
        std::memcpy(t.WarningValue.Value, &warn, sizeof warn);
        t.WarningValue.SetKind(kSampleKindDouble);
      }
      config::SetText(t.Host, s.Host);
      config::SetText(t.Title, s.Name);
      config::SetText(t.ObjectId, ".1.3.6.1.2.1.1.3.0");
      ASSERT_EQ(config::WriteTargetRecord(s.Id, t), reg::Status::Success);
      ASSERT_TRUE(config::AddTargetToThread(s.Aquirer, s.Id));
    }
    ASSERT_TRUE(prepared.Finish());
  }
  void SetUp() override {
    ASSERT_TRUE(started_);
    EditLockFlags = 0;
    // The tests share one console: each starts from the same definition,
    // so none depends on which tests ran before it in this process.
    writeTargets();
    config::LoadTargetTable(config::Model().Targets);
    config::Model().Clipboard = {};
  }
  void TearDown() override {
    EditLockFlags = 0;
    // The next test opens its own alarm list and target list windows.
    for (ConsoleWindow which : {ConsoleWindow::AlarmList, ConsoleWindow::TargetList})
      if (QWidget *window = view_->ConsoleWindowSlot(which)) window->close();
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
          return view_->ConsoleWindowSlot(ConsoleWindow::AlarmList) == nullptr &&
                 view_->ConsoleWindowSlot(ConsoleWindow::TargetList) == nullptr;
        },
        30000));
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
    ASSERT_TRUE(kttest::clickCommand(*frame_, id)) << id;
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
  // The tool bar button a person clicks for a command of a list window.
  static QToolButton *buttonOf(QAction *action) {
    for (QObject *o : action->associatedObjects())
      if (auto *b = qobject_cast<QToolButton *>(o); b != nullptr && b->defaultAction() == action) return b;
    ADD_FAILURE() << "no button shows " << action->text().toStdString();
    return nullptr;
  }
  static void clickCommand(CListWindow *list, int id) {
    QToolButton *b = buttonOf(list->Command(id));
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << id;
    QTest::mouseClick(b, Qt::LeftButton);
    settle();
  }
  // Picks `text` in the alarm list's workspace filter as a person does.
  static void pickWorkspace(CAlarmList *list, const QString &text) {
    ASSERT_TRUE(kttest::openPopup(list->WorkspaceCombo()));
    ASSERT_TRUE(kttest::clickPopupItem(list->WorkspaceCombo(), text));
    settle();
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
  // No aquirer runs any more (see above): the targets show as stopped.
  EXPECT_EQ(rows(grid, 1), (std::vector<std::string>{"1:127.0.0.1", "2:cpu|Stopped", "2:disk|Stopped",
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
  clickCommand(list, CAlarmList::kShowAll);
  EXPECT_TRUE(grid->ProblemsOnly);
  EXPECT_EQ(grid->GetItemCount(), 0);
  clickCommand(list, CAlarmList::kShowAll);
  EXPECT_EQ(grid->GetItemCount(), 8);
  // Flat list: the Host column first, rows sorted by host.
  clickCommand(list, CAlarmList::kTreeView);
  EXPECT_TRUE(grid->FlatList);
  EXPECT_FALSE(list->Command(CAlarmList::kTreeView)->isChecked());
  EXPECT_EQ(grid->GetColumnCaption(0), "Host");
  EXPECT_EQ(rows(grid, 1), (std::vector<std::string>{"1:127.0.0.1|cpu", "1:127.0.0.1|disk", "1:127.0.0.1|swap",
                                                     "1:branch-gw|queue", "1:db|load"}));
  // Allow Edits off: the properties pane goes and every edit button is off.
  clickCommand(list, CAlarmList::kAllowEdits);
  EXPECT_FALSE(list->Properties()->isVisible());
  for (int id : {CAlarmList::kCopy, CAlarmList::kCut, CAlarmList::kPaste, CAlarmList::kPasteToHost,
                 CAlarmList::kDelete, CAlarmList::kAdd})
    EXPECT_FALSE(list->Command(id)->isEnabled()) << id;
  clickCommand(list, CAlarmList::kAllowEdits);
  EXPECT_TRUE(list->Properties()->isVisible());

  // The workspace filter: Branch only.
  pickWorkspace(list, "Branch");
  EXPECT_EQ(grid->WorkspaceFilter, 5);
  EXPECT_EQ(rows(grid, 1), (std::vector<std::string>{"1:branch-gw|queue"}));

  // Ctrl+E again: the same window, titled and filled again.
  keys(Qt::Key_E);
  EXPECT_EQ(alarmList(), list);
  EXPECT_EQ(list->windowTitle().toStdString(), "Alarm List (Showing:'All Items' Host:All)");
  // The view's fan-out reaches it: a removed target leaves the list.
  pickWorkspace(list, "<All>");
  ASSERT_NE(grid->FindTargetRow(2), nullptr);
  ui::SendMsg(list->Window(), msg::MsgTargetRemoved, 0, 2);
  EXPECT_EQ(grid->FindTargetRow(2), nullptr);
  // It prints as kind 5 through its grid's rows: a line each on a wide
  // page, more where a narrow page wraps the info texts.
  EXPECT_EQ(list->CountPrintLines(QRect(0, 0, 3000, 500)), grid->GetItemCount());
  EXPECT_GE(list->CountPrintLines(QRect(0, 0, 500, 500)), grid->GetItemCount());
}

// Allow Edits clicked twice, at sizes a person drags the window to: the
// properties pane goes and comes back, and the grid lays itself out for
// each size without feeding its own resize (a scroll bar that comes or goes
// with the pane resizes the grid once more). The rows are ones a person
// left behind: the list's first target clicked, so the pane shows its rows.
TEST_F(AlarmListsTest, AllowEditsClickedTwiceAtEverySizeKeepsTheListAlive) {
  keys(Qt::Key_E);
  CAlarmList *list = alarmList();
  ASSERT_NE(list, nullptr);
  CAlarmListGrid *grid = list->Grid();
  clickCell(grid, grid->GetItemRow(grid->FindTargetRow(0)), 0);
  ASSERT_EQ(list->Properties()->ShownAlarmTarget(), 0);
  // The size it opens at, then sizes about the rows' and columns' extents
  // (the scroll bars come and go among them), then small and large ones.
  // (Narrower than the tool bars, Allow Edits is in their overflow menu.)
  std::vector<QSize> sizes = {list->size()};
  for (int h = 150; h <= 460; h += 9) sizes.emplace_back(h % 2 == 0 ? 760 : 640, h);
  for (int w = 620; w <= 1200; w += 29) sizes.emplace_back(w, 300);
  for (QSize s : {QSize(640, 120), QSize(1400, 900), QSize(760, 420)}) sizes.push_back(s);
  bool scrolledBoth = false, scrolledNone = false;
  for (const QSize &size : sizes) {
    list->resize(size);
    settle();
    for (bool shown : {false, true}) {
      clickCommand(list, CAlarmList::kAllowEdits);
      ASSERT_EQ(list->Properties()->isVisible(), shown) << size.width() << "x" << size.height();
      ASSERT_EQ(list->Command(CAlarmList::kAllowEdits)->isChecked(), shown);
      // The header sits on the viewport and spans it.
      EXPECT_EQ(grid->viewport()->width(), grid->findChild<QHeaderView *>()->width());
    }
    scrolledBoth |= grid->verticalScrollBar()->isVisible() && grid->horizontalScrollBar()->isVisible();
    scrolledNone |= !grid->verticalScrollBar()->isVisible() && !grid->horizontalScrollBar()->isVisible();
  }
  // The sizes took the scroll bars in and out.
  EXPECT_TRUE(scrolledBoth);
  EXPECT_TRUE(scrolledNone);
  // The list still answers: a click on a row shows its properties.
  clickCell(grid, grid->GetItemRow(grid->FindTargetRow(4)), 0);
  EXPECT_EQ(list->Properties()->ShownAlarmTarget(), 4);
  list->grab().save(QString(KT_SCREENSHOT_DIR) + "/alarm_list_allow_edits.png");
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
  ASSERT_TRUE(kttest::clickToolButton(*list, list->Command(CTargetList::kStop)));
  ASSERT_TRUE(kttest::clickToolButton(*list, list->Command(CTargetList::kRestart)));
  ASSERT_TRUE(kttest::clickToolButton(*list, list->Command(CTargetList::kImmediateCheck)));
  // Restart and Immediate Check look apart, on the tool bar and in the
  // context menu alike.
  const auto picture = [](const QIcon &icon) { return icon.pixmap(QSize(16, 15)).toImage(); };
  EXPECT_NE(picture(list->Command(CTargetList::kRestart)->icon()),
            picture(list->Command(CTargetList::kImmediateCheck)->icon()));
  {
    std::unique_ptr<QMenu> shown(grid->BuildContextMenu(grid));
    QImage restart, check;
    for (QAction *a : shown->actions()) {
      if (a->data().toInt() == CThreadGrid::kRestart) restart = picture(a->icon());
      if (a->data().toInt() == CThreadGrid::kImmediateCheck) check = picture(a->icon());
    }
    EXPECT_FALSE(restart.isNull());
    EXPECT_NE(restart, check);
  }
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
  ASSERT_TRUE(kttest::clickToolButton(*list, list->Command(CTargetList::kStart)));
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
  ASSERT_TRUE(kttest::clickToolButton(*list, list->Command(CTargetList::kStopAll)));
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
  // Each row's first cell shows its aquirer type's image: SNMP the walk
  // tree's yellow box, Script the script page's bright green box without
  // yellow, PerfMon the counter picture's dark green line without either.
  auto inFirstCell = [&](int32_t targetId, QColor want) {
    const QRect cell = grid->CellRect(grid->GetItemRow(grid->FindTargetRow(targetId)), 0);
    const QRect area(grid->viewport()->mapTo(list, cell.topLeft()), cell.size());
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
        n += std::abs(c.red() - want.red()) < 10 && std::abs(c.green() - want.green()) < 10 &&
             std::abs(c.blue() - want.blue()) < 10;
      }
    return n;
  };
  const QColor snmpYellow(0xfc, 0xe9, 0x4f), scriptGreen(0x8a, 0xe2, 0x34), counterGreen(0x4e, 0x9a, 0x06);
  for (int32_t snmp : {0, 1, 3}) EXPECT_GT(inFirstCell(snmp, snmpYellow), 0) << snmp;
  EXPECT_GT(inFirstCell(2, scriptGreen), 0);
  EXPECT_EQ(inFirstCell(2, snmpYellow), 0);
  EXPECT_GT(inFirstCell(5, counterGreen), 0);
  EXPECT_EQ(inFirstCell(5, snmpYellow) + inFirstCell(5, scriptGreen), 0);
}

// An aquirer that stops after its row was selected: the tool bar follows
// its state without another click on the row, and its Start button, a
// click away, starts it (Aquirer > Aquirer / Target List from the menu).
TEST_F(AlarmListsTest, TheTargetListsButtonsFollowAnAquirerThatStopsWhileSelected) {
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32772));
  ASSERT_TRUE(QTest::qWaitFor([this] { return targetList() != nullptr && targetList()->isVisible(); }, 10000));
  CTargetList *list = targetList();
  CThreadGrid *grid = list->Grid();
  FakeStates states;
  states.state = {{0, 1}, {1, 1}, {2, 2}, {3, 1}, {5, 4}};  // load's aquirer (2) is stopping
  grid->Services().States = &states;
  grid->FillGrid(-1);
  collectRequests();
  const int row = grid->GetItemRow(grid->FindTargetRow(2));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, 1).center());
  settle();
  ASSERT_EQ(grid->SelectedAquirers(), (std::vector<int32_t>{2}));
  // A stopping aquirer is started again, kept stopped or restarted; it
  // has nothing to reload.
  for (int id : {CTargetList::kStop, CTargetList::kStart, CTargetList::kRestart})
    EXPECT_TRUE(list->Command(id)->isEnabled()) << id;
  EXPECT_FALSE(list->Command(CTargetList::kReload)->isEnabled());
  // The aquirer app has stopped it: Stop goes, Start stays.
  states.state[2] = 4;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->Command(CTargetList::kStop)->isEnabled(); }, 5000));
  EXPECT_TRUE(list->Command(CTargetList::kStart)->isEnabled());
  EXPECT_FALSE(list->Command(CTargetList::kReload)->isEnabled());
  EXPECT_TRUE(list->Command(CTargetList::kDelete)->isEnabled());
  // Its context menu offers the same.
  std::unique_ptr<QMenu> offered(grid->BuildContextMenu(grid));
  for (QAction *a : offered->actions()) {
    if (a->data().toInt() == CThreadGrid::kStart) {
      EXPECT_TRUE(a->isEnabled());
    }
  }
  QWidget *start = nullptr;
  for (QToolBar *bar : list->findChildren<QToolBar *>())
    if (QWidget *w = bar->widgetForAction(list->Command(CTargetList::kStart))) start = w;
  ASSERT_NE(start, nullptr);
  QTest::mouseClick(start, Qt::LeftButton);
  // Start: request 3 for aquirer 2 in the shown workspace's mode.
  const std::vector<Bytes> got = sink_->waitFor(1);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), (Bytes{3, 2, 0, 0, 0, 0, 0, 0, 0}));
  grid->Services().States = nullptr;
}

// The stored record's bytes.
std::array<uint8_t, config::kTargetRecordSize> storedBytes(int32_t id) {
  config::TargetRecord r;
  config::ReadTargetRecord(id, r);
  return config::SerializeTargetRecord(r);
}

TEST_F(AlarmListsTest, EditsInTheCellsAreStoredSignalledAndAnnounced) {
  // A grid in the full layout (the one that edits in place) with the console's services.
  CAlarmListGrid grid;
  std::vector<std::string> told;
  AlarmGridServices services = ConsoleAlarmGridServices(&grid, view_);
  services.SendToView = [&](uint32_t message, uintptr_t wParam, intptr_t lParam) {
    told.push_back(std::to_string(message) + (wParam == grid.Window() ? " grid " : " " + std::to_string(wParam) + " ") +
                   std::to_string(lParam));
  };
  grid.SetServices(services);
  grid.FullColumns = true;
  grid.ProblemsOnly = false;
  grid.CommandsEnabled = true;
  grid.resize(900, 300);
  grid.show();
  grid.LoadWorkspaceNames();
  grid.Fill(-1);
  collectRequests();
  size_t seen = 0;
  // The request codes that came since the last look (16 item dirty, 3 start,
  // 4 reload, 5 restart), with their aquirer or target id.
  auto requests = [&](size_t expected) {
    settle();
    const std::vector<Bytes> got = expected > 0 ? sink_->waitFor(seen + expected) : sink_->waitFor(seen, 0);
    std::string out;
    for (size_t i = seen; i < got.size(); ++i) {
      const Bytes &b = got[i];
      const int32_t id = b[0] == 16 ? int32_t(b[2] | b[3] << 8) : int32_t(b[1] | b[2] << 8);
      out += (out.empty() ? "" : " ") + std::to_string(b[0]) + ":" + std::to_string(id);
    }
    seen = got.size();
    return out;
  };
  auto edit = [&](int32_t targetId, int column, const std::string &text, int64_t param = 0) {
    GridEditItem item;
    CSuperGridCtrl::CTreeItem *node = targetId >= 0 ? grid.FindTargetRow(targetId) : grid.GetRootAt(0);
    item.Row = grid.GetItemRow(node);
    item.Column = column;
    item.Text = text;
    item.Param = param;
    grid.EndEdit(item);
  };
  // Each commit: the bytes of the stored record that changed, the requests
  // to the aquirer app (an aquirer this console does not run is started
  // rather than reloaded: 3), and what the view was told.
  struct Case {
    const char *what;
    int32_t target;
    int column;
    const char *text;
    int64_t param;
    const char *runs;
    size_t requestCount;
    const char *requests;
    std::vector<std::string> told;
  } cases[] = {
      {"name", 0, 0, "cpu load", 0, "3220-3224", 2, "16:0 3:0", {"6092 grid 0"}},
      {"name again without case: nothing", 0, 0, "CPU LOAD", 0, "", 0, "", {}},
      {"refresh rate from the spin", 0, 14, "7000", 0, "24-25", 2, "16:0 3:0", {"6092 grid 0"}},
      {"the same rate: nothing", 0, 14, "7000 ms", 0, "", 0, "", {}},
      {"time-out", 0, 15, "2500", 0, "20-21", 2, "16:0 3:0", {"6092 grid 0"}},
      {"operator <> is stored as !", 0, 11, "<>", 0, "3200-3200", 2, "16:0 3:0", {"6092 grid 0"}},
      {"warning 5.5 as a double", 0, 12, "5.5", 0, "3168-3168,3174-3176", 2, "16:0 3:0", {"6092 grid 0"}},
      {"warning 5.5 again: nothing", 0, 12, "5.5", 0, "", 0, "", {}},
      {"critical 90 equals the stored integer: nothing", 0, 13, "90", 0, "", 0, "", {}},
      {"workspace Branch (stored and signalled)", 0, 6, "Branch", 1, "8-8", 2, "16:0 3:0", {"6092 grid 0"}},
      {"action script: nothing", 0, 16, "x", 0, "", 0, "", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = storedBytes(c.target);
    told.clear();
    edit(c.target, c.column, c.text, c.param);
    EXPECT_EQ(config::testing::ChangedRuns(before, storedBytes(c.target)), c.runs);
    EXPECT_EQ(requests(c.requestCount), c.requests);
    EXPECT_EQ(told, c.told);
  }
  // The row shows what is stored.
  const CItemInfo *cpu = grid.GetItemInfo(grid.FindTargetRow(0));
  EXPECT_EQ(cpu->GetItemText(), "cpu load");
  EXPECT_EQ(cpu->GetSubItem(10), "<>");
  EXPECT_EQ(cpu->GetSubItem(11), "5.5");
  EXPECT_EQ(cpu->GetSubItem(13), "7000 ms");
  EXPECT_EQ(cpu->GetSubItem(5), "Branch");

  // Remote host of a master: its linked target follows; each is announced
  // by its own id, then the aquirer restarts.
  {
    const auto master = storedBytes(1), linked = storedBytes(4);
    told.clear();
    edit(1, 10, "agent-9");
    EXPECT_EQ(config::testing::ChangedRuns(master, storedBytes(1)), "307-313");
    EXPECT_EQ(config::testing::ChangedRuns(linked, storedBytes(4)), "307-313");
    EXPECT_EQ(requests(3), "16:1 16:4 5:1");
    EXPECT_EQ(told, (std::vector<std::string>{"6092 grid 4", "6092 grid 1"}));
  }
  // A host row's new text: every target below it takes the host.
  {
    told.clear();
    CSuperGridCtrl::CTreeItem *host = grid.GetParentItem(grid.FindTargetRow(1));
    GridEditItem item;
    item.Row = grid.GetItemRow(host);
    item.Column = 0;
    item.Text = "10.0.0.9";
    grid.EndEdit(item);
    for (int32_t id : {0, 1, 4}) {
      int32_t index = -1;
      ASSERT_TRUE(config::TargetIdToIndex(config::Model().Targets, id, index));
      EXPECT_EQ(std::string(config::TextOf(config::Model().Targets.Records[size_t(index)].Host)), "10.0.0.9") << id;
      config::TargetRecord stored;
      config::ReadTargetRecord(id, stored);
      EXPECT_EQ(std::string(config::TextOf(stored.Host)), "10.0.0.9") << id;
    }
    EXPECT_EQ(requests(6), "16:0 16:1 16:4 3:0 3:1 3:1");
    EXPECT_EQ(told, (std::vector<std::string>{"6093 grid 0", "6093 grid 1", "6093 grid 4"}));
    ASSERT_NE(grid.FindTargetRow(0), nullptr);
    EXPECT_EQ(grid.GetItemInfo(grid.GetParentItem(grid.FindTargetRow(0)))->GetItemText(), "10.0.0.9");
  }
}

TEST_F(AlarmListsTest, EveryEditingEntryPointNeedsTheEditRightAndCommandsEnabled) {
  CAlarmListGrid grid;
  AlarmGridServices services = ConsoleAlarmGridServices(&grid, view_);
  int told = 0;
  services.SendToView = [&](uint32_t, uintptr_t, intptr_t) { ++told; };
  grid.SetServices(services);
  grid.FullColumns = true;
  grid.ProblemsOnly = false;
  grid.resize(900, 300);
  grid.show();
  grid.LoadWorkspaceNames();
  grid.Fill(-1);
  collectRequests();
  config::Model().Clipboard = {};
  const auto before = storedBytes(2);
  auto select = [&](int column) {
    grid.SelectTreeItem(grid.FindTargetRow(2));
    grid.SetFocusColumn(column);
  };
  // Each entry point on target 2 ("load"); none may change anything.
  struct Entry {
    const char *name;
    std::function<void()> act;
  } entries[] = {
      {"a click on the Warn Indicator cell",
       [&] {
         QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                           grid.CellRect(grid.GetItemRow(grid.FindTargetRow(2)), 12).center());
         settle();
         EXPECT_EQ(grid.CurrentEditor(), nullptr);
       }},
      {"a click on the Host Check cell",
       [&] {
         QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                           grid.CellRect(grid.GetItemRow(grid.FindTargetRow(2)), 7).center());
         settle();
       }},
      {"an edit that ends", [&] {
         GridEditItem item;
         item.Row = grid.GetItemRow(grid.FindTargetRow(2));
         item.Column = 0;
         item.Text = "renamed";
         grid.EndEdit(item);
       }},
      {"the context menu", [&] {
         select(0);
         std::unique_ptr<QMenu> menu(grid.BuildContextMenu(&grid));
         for (QAction *a : menu->actions())
           if (a->data().toInt() >= 8200 && a->data().toInt() <= 8204) {
             EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
           }
       }},
      {"the Delete key", [&] {
         select(0);
         QTest::keyClick(&grid, Qt::Key_Delete);
         settle();
       }},
      {"the tool bar's copy, cut, delete and add", [&] {
         select(0);
         grid.CopySelected();
         grid.CutSelected();
         grid.DeleteSelected();
         grid.AddAlarmForSelected();
         settle();
       }},
  };
  // Locked with commands on (the alarm list under a lock-down), and unlocked
  // with commands off (a grid whose owner does not enable them).
  for (bool locked : {true, false}) {
    EditLockFlags = locked ? 0xFFFFFFFF : 0;
    grid.CommandsEnabled = locked;
    for (const Entry &e : entries) {
      SCOPED_TRACE(std::string(e.name) + (locked ? " (locked)" : " (commands off)"));
      std::vector<std::string> boxes = kttest::answerModals({}, e.act);
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(config::testing::ChangedRuns(before, storedBytes(2)), "");
      EXPECT_NE(grid.FindTargetRow(2), nullptr);
      int32_t index = -1;
      EXPECT_TRUE(config::TargetIdToIndex(config::Model().Targets, 2, index));
      EXPECT_EQ(config::Model().Clipboard.Count(), 0);
      EXPECT_EQ(told, 0);
    }
  }
  EditLockFlags = 0;
  EXPECT_TRUE(sink_->waitFor(0, 0).empty());
}

TEST_F(AlarmListsTest, TheAlarmListsMenuDeleteKeyAndHostTest) {
  keys(Qt::Key_E);
  CAlarmList *list = alarmList();
  ASSERT_NE(list, nullptr);
  CAlarmListGrid *grid = list->Grid();
  auto rowOf = [&](int32_t id) { return grid->GetItemRow(grid->FindTargetRow(id)); };
  // A right click on "disk" selects it and offers the target commands; its
  // aquirer does not run, so no reload or check; not on a fence controller,
  // so no Edit Fence Alarm. Copy fills the clipboard.
  grid->MenuChooser = [](QMenu &menu) {
    std::vector<std::string> enabled;
    for (QAction *a : menu.actions())
      if (!a->isSeparator() && a->isEnabled()) enabled.push_back(a->text().toStdString());
    EXPECT_EQ(enabled, (std::vector<std::string>{"Copy", "Cut", "Delete", "Add Energizer"}));
    return 8200;
  };
  QContextMenuEvent right(QContextMenuEvent::Mouse, grid->CellRect(rowOf(1), 0).center(),
                          grid->viewport()->mapToGlobal(grid->CellRect(rowOf(1), 0).center()));
  QApplication::sendEvent(grid->viewport(), &right);
  settle();
  ASSERT_EQ(config::Model().Clipboard.Count(), 1);
  EXPECT_EQ(std::string(config::TextOf(config::Model().Clipboard.Entries[0].Title)), "disk");
  // On the host row: Paste (the clipboard holds a target), Add and Add
  // Energizer.
  grid->MenuChooser = [](QMenu &menu) {
    std::vector<std::string> enabled;
    for (QAction *a : menu.actions())
      if (!a->isSeparator() && a->isEnabled()) enabled.push_back(a->text().toStdString());
    EXPECT_EQ(enabled, (std::vector<std::string>{"Paste", "Add", "Add Energizer"}));
    return 0;
  };
  const int hostRow = grid->GetItemRow(grid->GetParentItem(grid->FindTargetRow(1)));
  QContextMenuEvent onHost(QContextMenuEvent::Mouse, grid->CellRect(hostRow, 0).center(),
                           grid->viewport()->mapToGlobal(grid->CellRect(hostRow, 0).center()));
  QApplication::sendEvent(grid->viewport(), &onHost);
  settle();

  // The Delete key on "load": the box names the target and its host, Cancel
  // keeps it; OK with the tick deletes it and the next delete asks no more.
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(config::Model().Targets, 2, index));
  config::SetText(config::Model().Targets.Records[size_t(index)].Title, "load <b>hot</b>");
  grid->SelectTreeItem(grid->FindTargetRow(2));
  grid->SetFocusColumn(0);
  std::vector<std::string> boxes = kttest::answerModals({kttest::press(QMessageBox::Cancel)}, [&] {
    QTest::keyClick(grid, Qt::Key_Delete);
    settle();
  });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("The Target named 'load &lt;b&gt;hot&lt;/b&gt;' on host 'db' will be"), std::string::npos)
      << boxes[0];
  EXPECT_NE(grid->FindTargetRow(2), nullptr);
  boxes = kttest::answerModals({[](QWidget *w) {
                                  auto *box = qobject_cast<QMessageBox *>(w);
                                  ASSERT_NE(box, nullptr);
                                  ASSERT_NE(box->checkBox(), nullptr);
                                  box->checkBox()->setChecked(true);
                                  box->button(QMessageBox::Ok)->click();
                                }},
                               [&] {
                                 QTest::keyClick(grid, Qt::Key_Delete);
                                 settle();
                               });
  EXPECT_EQ(boxes.size(), 1u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->FindTargetRow(2) == nullptr; }, 5000));
  EXPECT_FALSE(config::TargetIdToIndex(config::Model().Targets, 2, index));
  EXPECT_EQ(grid->FindTargetRow(2), nullptr);
  // Remembered: the next delete asks nothing.
  grid->SelectTreeItem(grid->FindTargetRow(5));
  grid->SetFocusColumn(0);
  boxes = kttest::answerModals({}, [&] {
    QTest::keyClick(grid, Qt::Key_Delete);
    settle();
  });
  EXPECT_TRUE(boxes.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->FindTargetRow(5) == nullptr; }, 5000));
}

// A click and the double-click event that follows it.
void doubleClick(CAlarmListGrid &grid, int row) {
  const QPoint at = grid.CellRect(row, 2).center();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), grid.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &dbl);
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

TEST_F(AlarmListsTest, TheHostTestMovesWithAWarningAndADoubleClickCentresTheDevice) {
  CAlarmListGrid grid;
  AlarmGridServices services = ConsoleAlarmGridServices(&grid, view_);
  std::vector<int32_t> centred;
  services.CenterOnItem = [&](int32_t element) { centred.push_back(element); };
  grid.SetServices(services);
  grid.FullColumns = true;
  grid.ProblemsOnly = false;
  grid.CommandsEnabled = true;
  grid.resize(900, 300);
  grid.show();
  grid.LoadWorkspaceNames();
  grid.Fill(-1);
  auto hostTest = [](int32_t id) {
    config::TargetRecord r;
    config::ReadTargetRecord(id, r);
    return int(r.HostTest);
  };
  auto clickHostCheck = [&](int32_t id) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(grid.GetItemRow(grid.FindTargetRow(id)), 7).center());
    settle();
  };
  // cpu takes the host test: no other target holds it, no box.
  std::vector<std::string> boxes = kttest::answerModals({}, [&] { clickHostCheck(0); });
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(hostTest(0), 1);
  EXPECT_EQ(grid.GetItemInfo(grid.FindTargetRow(0))->GetSubItem(6), "Enabled");
  // disk on the same host: the warning names cpu; Cancel changes nothing.
  boxes = kttest::answerModals({kttest::press(QMessageBox::Cancel)}, [&] { clickHostCheck(1); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Only one Target can be the 'Host Test' for a host."), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("cpu"), std::string::npos);
  EXPECT_EQ(hostTest(0), 1);
  EXPECT_EQ(hostTest(1), 0);
  // OK moves it: both saved, both rows rewritten.
  boxes = kttest::answerModals({kttest::press(QMessageBox::Ok)}, [&] { clickHostCheck(1); });
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(hostTest(0), 0);
  EXPECT_EQ(hostTest(1), 1);
  EXPECT_EQ(grid.GetItemInfo(grid.FindTargetRow(0))->GetSubItem(6), "Disabled");
  EXPECT_EQ(grid.GetItemInfo(grid.FindTargetRow(1))->GetSubItem(6), "Enabled");
  // A click on the holder clears it without a box.
  boxes = kttest::answerModals({}, [&] { clickHostCheck(1); });
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(hostTest(1), 0);

  // A double-click on a target of the shown workspace centres the first
  // device with its host; one of another workspace centres nothing.
  config::ConsoleModel &m = config::Model();
  const int32_t device = m.Elements.AllocElementSlot();
  config::ElementSlot *slot = m.Elements.Slot(device);
  slot->Type = config::kElementDevice;
  slot->IP = "127.0.0.1";
  slot->Workspace = m.Workspaces.ShownNumber;
  ASSERT_EQ(m.Workspaces.ShownNumber, 2);
  doubleClick(grid, grid.GetItemRow(grid.FindTargetRow(4)));
  EXPECT_EQ(centred, (std::vector<int32_t>{device}));
  ASSERT_NE(grid.FindTargetRow(5), nullptr);
  doubleClick(grid, grid.GetItemRow(grid.FindTargetRow(5)));
  EXPECT_EQ(grid.TargetIdOf(grid.GetSelectedItem()), 5);
  EXPECT_EQ(centred.size(), 1u);
}

// The Alarm List's pane beside the grid, as a person uses it: the keys that
// move the grid's highlight (End, Up) move the pane to that alarm; a number
// editor opens on the number alone, so End, a digit and Return store the
// longer number; a secondary alarm shows the rate its primary's aquirer
// polls at (the primary's edit reaches it), greyed, and opens no editor; a real threshold typed with a comma
// ("3,5") is refused with the balloon and the stored one stays; a change of
// the shown alarm made elsewhere shows in the pane.
TEST_F(AlarmListsTest, ThePaneFollowsTheKeysAndTakesNumbersAsTyped) {
  keys(Qt::Key_E);
  CAlarmList *list = alarmList();
  ASSERT_NE(list, nullptr);
  CAlarmListGrid *grid = list->Grid();
  CPropertiesGrid *pane = list->Properties();
  auto rowOf = [&](int32_t id) { return grid->GetItemRow(grid->FindTargetRow(id)); };
  clickCell(grid, rowOf(0), 0);
  ASSERT_EQ(pane->ShownAlarmTarget(), 0);
  ASSERT_EQ(QApplication::focusWidget(), grid);
  auto press = [](Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key);
    settle();
  };
  press(Qt::Key_End);
  EXPECT_EQ(grid->TargetIdOf(grid->GetSelectedItem()), 5);
  EXPECT_EQ(pane->ShownAlarmTarget(), 5) << "the pane kept the clicked alarm";
  EXPECT_NE(pane->FindTargetFieldRow(5, "Target Title"), nullptr);
  press(Qt::Key_Up);  // the host row of branch-gw
  press(Qt::Key_Up);
  EXPECT_EQ(grid->TargetIdOf(grid->GetSelectedItem()), 2);
  EXPECT_EQ(pane->ShownAlarmTarget(), 2);

  // The value cell of a pane row clicked (a first click selects the row, a
  // second opens its editor, as for a person); the editor.
  auto open = [&](int32_t id, const char *label) -> QWidget * {
    CPropertiesGrid::CTreeItem *row = pane->FindTargetFieldRow(id, label);
    if (row == nullptr) return nullptr;
    const int r = pane->GetItemRow(row);
    pane->EnsureVisible(r);
    for (int i = 0; i < 2 && pane->CurrentEditor() == nullptr; ++i) {
      QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, pane->CellRect(r, 1).center());
      settle();
    }
    return pane->CurrentEditor();
  };
  auto value = [&](int32_t id, const char *label) {
    CPropertiesGrid::CTreeItem *row = pane->FindTargetFieldRow(id, label);
    return row == nullptr ? std::string("<none>") : pane->ValueOf(row);
  };
  auto stored = [](int32_t id) {
    config::TargetRecord r;
    EXPECT_EQ(config::ReadTargetRecord(id, r), 0);
    return r;
  };
  auto typed = [&](const std::vector<int> &keysTyped) {
    for (int k : keysTyped) QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->CurrentEditor() == nullptr; }, 5000));
    settle();
  };

  // disk's Refresh Rate: the editor holds "5001"; End, 5, Return store 50015.
  clickCell(grid, rowOf(1), 0);
  ASSERT_EQ(pane->ShownAlarmTarget(), 1);
  EXPECT_EQ(value(1, "Refresh Rate"), "5001 ms");
  auto *spin = dynamic_cast<CListSpin *>(open(1, "Refresh Rate"));
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->Field()->text().toStdString(), "5001");
  typed({Qt::Key_End, Qt::Key_5, Qt::Key_Return});
  EXPECT_EQ(stored(1).RefreshRate, 50015);
  EXPECT_EQ(value(1, "Refresh Rate"), "50015 ms");

  // swap is polled by disk's aquirer: its rate is disk's, greyed, no editor.
  clickCell(grid, rowOf(4), 0);
  ASSERT_EQ(pane->ShownAlarmTarget(), 4);
  EXPECT_EQ(value(4, "Refresh Rate"), "50015 ms");
  EXPECT_EQ(open(4, "Refresh Rate"), nullptr);
  EXPECT_EQ(stored(4).RefreshRate, 50015);  // the primary's edit is copied to it

  // load's warning value: "3,5" refused, "3.5" taken.
  clickCell(grid, rowOf(2), 0);
  ASSERT_EQ(pane->ShownAlarmTarget(), 2);
  EXPECT_EQ(value(2, "Alarm Warn Value"), "50");
  ASSERT_NE(open(2, "Alarm Warn Value"), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), "3,5");
  typed({Qt::Key_Return});
  EXPECT_EQ(stored(2).WarningValue.AsDouble(), 50.0);
  EXPECT_EQ(value(2, "Alarm Warn Value"), "50");
  EXPECT_TRUE(QTest::qWaitFor([] { return consoleToolTip().Text().contains("Invalid Number"); }, 2000));
  list->grab().save(QString(KT_SCREENSHOT_DIR) + "/alarm_list_pane_refused.png");
  ASSERT_NE(open(2, "Alarm Warn Value"), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), "3.5");
  typed({Qt::Key_Return});
  EXPECT_EQ(stored(2).WarningValue.AsDouble(), 3.5);
  EXPECT_EQ(value(2, "Alarm Warn Value"), "3.5");

  // queue (workspace Branch, not the shown one) in the pane; its critical
  // value typed into another alarm grid (the bottom bar's full layout): the
  // pane shows the new value.
  clickCell(grid, rowOf(5), 0);
  ASSERT_EQ(pane->ShownAlarmTarget(), 5);
  EXPECT_EQ(value(5, "Alarm Critical Value"), "90");
  CAlarmListGrid other;
  other.SetServices(ConsoleAlarmGridServices(&other, view_));
  other.FullColumns = true;
  other.ProblemsOnly = false;
  other.CommandsEnabled = true;
  other.resize(1200, 300);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  other.LoadWorkspaceNames();
  other.Fill(-1);
  const int queue = other.GetItemRow(other.FindTargetRow(5));
  ASSERT_GE(queue, 0);
  for (int i = 0; i < 2 && other.CurrentEditor() == nullptr; ++i)
    QTest::mouseClick(other.viewport(), Qt::LeftButton, {}, other.CellRect(queue, 13).center());
  ASSERT_NE(other.CurrentEditor(), nullptr);
  EXPECT_EQ(other.GetFocusColumn(), 13);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), "80");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return other.CurrentEditor() == nullptr; }, 5000));
  settle();
  EXPECT_EQ(stored(5).CriticalValue.AsDouble(), 80.0);
  EXPECT_EQ(pane->ShownAlarmTarget(), 5);
  EXPECT_EQ(value(5, "Alarm Critical Value"), "80") << "the pane does not show the change made elsewhere";
}


// The bottom bar's alarm grid in its full layout (the owner's column flag
// set, edits allowed): a real threshold typed into the Warn Indicator cell's
// editor is read as the Properties tab reads it. A text that is no number
// ("3,5", "7x") is refused with the "Invalid Number" balloon, the stored
// threshold and the cell stay; "3.5" and "12.5 percent" are taken.
TEST_F(AlarmListsTest, TheBottomBarsFullGridRefusesAThresholdThatIsNoNumber) {
  auto *bar = dynamic_cast<CBottomBar *>(frame_->BottomBar());
  ASSERT_NE(bar, nullptr);
  CAlarmListGrid *grid = bar->BarWindow()->AlarmGrid();
  ASSERT_TRUE(grid->isVisible());
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
  grid->FullColumns = true;
  grid->ProblemsOnly = false;
  grid->CommandsEnabled = true;
  grid->Clear();
  grid->Fill(-1);
  settle();
  const int warn = 12;  // the tree's Warn Indicator column
  ASSERT_EQ(grid->GetColumnCaption(warn), "Warn Indicator");
  auto stored = [] {
    config::TargetRecord r;
    EXPECT_EQ(config::ReadTargetRecord(2, r), 0);
    return r.WarningValue;
  };
  auto cell = [&] { return grid->GetItemInfo(grid->FindTargetRow(2))->GetSubItem(warn - 1); };
  struct Case {
    const char *Typed;
    bool Taken;
    double Stored;
  };
  const Case cases[] = {{"3,5", false, 50.0}, {"7x", false, 50.0}, {"3.5", true, 3.5}, {"12.5 percent", true, 12.5}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.Typed);
    consoleToolTip().Hide();
    const std::string before = cell();
    const int row = grid->GetItemRow(grid->FindTargetRow(2));
    ASSERT_GE(row, 0);
    grid->EnsureVisible(row);
    // The wide grid scrolled until the cell shows (as a person drags the
    // scroll bar), then the cell clicked: a first click selects the row, a
    // second opens the editor.
    grid->ScrollColumnIntoView(warn);
    settle();
    for (int i = 0; i < 2 && grid->CurrentEditor() == nullptr; ++i) clickCell(grid, row, warn);
    ASSERT_NE(grid->CurrentEditor(), nullptr);
    ASSERT_EQ(grid->GetFocusColumn(), warn);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), k.Typed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() == nullptr; }, 5000));
    settle();
    EXPECT_EQ(stored().AsDouble(), k.Stored);
    if (k.Taken) {
      EXPECT_EQ(stored().GetKind(), kSampleKindDouble);
      EXPECT_EQ(cell(), k.Typed == std::string("3.5") ? "3.5" : "12.5");
      EXPECT_FALSE(consoleToolTip().Text().contains("Invalid Number"));
    } else {
      EXPECT_EQ(cell(), before);
      EXPECT_TRUE(QTest::qWaitFor([] { return consoleToolTip().Text().contains("Invalid Number"); }, 2000));
      if (k.Typed == std::string("3,5"))
        frame_->grab().save(QString(KT_SCREENSHOT_DIR) + "/bottom_bar_alarm_grid_refused.png");
    }
  }
  consoleToolTip().Hide();
  grid->FullColumns = false;
  grid->CommandsEnabled = false;
  grid->ProblemsOnly = true;
  grid->Clear();
  grid->Fill(-1);
}

}  // namespace
}  // namespace console
