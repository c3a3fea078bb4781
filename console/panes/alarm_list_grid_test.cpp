// The alarm list grid's rows over a model and a live state the test sets:
// problems only and the OK timer, the host change, the round-robin refresh
// with its wrap, the workspace filter and the tree-to-flat column click.
#include "console/panes/alarm_list_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QRegion>

#include <map>
#include <set>
#include <memory>

#include "console/panes/alarm_list_messages.h"
#include "console/messages/grid_messages.h"
#include "platform/ui.h"
#include "tests/qt_app.h"

namespace console {
namespace {

namespace ui = platform::ui;

class AlarmGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    grid_ = std::make_unique<CAlarmListGrid>();
    add(0, "10.0.0.1", "cpu");
    add(1, "10.0.0.1", "disk");
    add(2, "db", "load");
    AlarmGridServices s;
    s.Model = &model_;
    s.State = [this](const config::TargetRecord &r, TargetStateInfo &out) {
      out = TargetStateInfo{};
      const int cond = condition_.count(r.TargetId) ? condition_[r.TargetId] : 0;
      out.Sample.SetInt32(cond);
      out.StatusText = cond == 0 ? "OK" : "Critical";
      out.StatusCode = cond == 0 ? 1 : 3;
      out.AlarmTime = 1700000000;
      out.AgeText = "n/a";
      if (notPolling_.count(r.TargetId)) {
        out.NotPolling = true;
        out.Info = "Stopped with \"Stop Aquirer\"";
      }
      ++reads_[r.TargetId];
    };
    grid_->SetServices(s);
  }
  void add(int32_t id, const char *host, const char *name, int32_t workspace = 2) {
    config::TargetRecord r;
    r.TargetId = id;
    r.MasterId = -1;
    r.AquirerId = id;
    r.Role = 1;
    r.Workspace = workspace;
    config::SetText(r.Host, host);
    config::SetText(r.Title, name);
    model_.Targets.Records.push_back(r);
    model_.Targets.IdMap.resize(size_t(id) + 1, -1);
    model_.Targets.IdMap[size_t(id)] = model_.Targets.Count() - 1;
  }
  config::TargetRecord &rec(int32_t id) { return model_.Targets.Records[size_t(model_.Targets.IdMap[size_t(id)])]; }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (int r = 0; r < grid_->GetItemCount(); ++r) {
      CSuperGridCtrl::CTreeItem *node = grid_->GetTreeItemAt(r);
      out.push_back(std::to_string(grid_->GetIndent(node)) + ":" + grid_->GetItemInfo(node)->GetItemText());
    }
    return out;
  }
  void refill() {
    grid_->Clear();
    grid_->Fill(grid_->WorkspaceFilter);
  }

  config::ConsoleModel model_;
  std::map<int32_t, int> condition_;
  std::set<int32_t> notPolling_;
  std::map<int32_t, int> reads_;
  std::unique_ptr<CAlarmListGrid> grid_;
};

TEST_F(AlarmGridTest, ProblemsOnlyAndTheOkTimer) {
  condition_ = {{0, 1}, {1, 0}, {2, 2}};
  grid_->ProblemsOnly = true;
  grid_->FullColumns = false;
  grid_->Fill(-1);
  // disk is OK: no row.
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:10.0.0.1", "2:cpu", "1:db", "2:load"}));
  // An alarm notification finds cpu OK: the row stays for 10 s.
  condition_[0] = 0;
  grid_->RefreshTargetRow(0, true);
  ASSERT_TRUE(grid_->OkTimerRunning(0));
  EXPECT_EQ(grid_->OkTimerInterval(0), 10000);
  EXPECT_EQ(grid_->GetItemInfo(grid_->FindTargetRow(0))->GetSubItem(0), "OK");
  // A later notification finds it Critical again: the timer stops.
  condition_[0] = 1;
  grid_->RefreshTargetRow(0, true);
  EXPECT_FALSE(grid_->OkTimerRunning(0));
  // OK again, and the 10 s pass: the row goes, its host row with it.
  condition_[0] = 0;
  grid_->RefreshTargetRow(0, true);
  ASSERT_TRUE(grid_->OkTimerRunning(0));
  grid_->OnOkTimer(0);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:db", "2:load"}));
  EXPECT_FALSE(grid_->OkTimerRunning(0));
  // With problems only off, an OK timer that fires removes nothing.
  grid_->ProblemsOnly = false;
  refill();
  condition_[2] = 0;
  grid_->ProblemsOnly = true;  // the notification starts the timer ...
  grid_->RefreshTargetRow(2, true);
  ASSERT_TRUE(grid_->OkTimerRunning(2));
  grid_->ProblemsOnly = false;  // ... and the owner switches problems only off before it fires
  grid_->OnOkTimer(2);
  EXPECT_NE(grid_->FindTargetRow(2), nullptr);
  EXPECT_FALSE(grid_->OkTimerRunning(2));
}

// A target whose aquirer polls nothing (stopped while it failed, a script
// refused at its start) is a problem whatever its last condition: a fill
// with problems only shows it (a console started later), and an OK
// notification does not take it away.
TEST_F(AlarmGridTest, ProblemsOnlyShowsATargetThatPollsNothing) {
  condition_ = {{0, 0}, {1, 0}, {2, 0}};
  notPolling_ = {1};
  grid_->ProblemsOnly = true;
  grid_->FullColumns = false;
  grid_->Fill(-1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:10.0.0.1", "2:disk"}));
  grid_->RefreshTargetRow(1, true);
  EXPECT_FALSE(grid_->OkTimerRunning(1));
  EXPECT_NE(grid_->FindTargetRow(1), nullptr);
  // Polling again and OK: it leaves as any OK row does.
  notPolling_.clear();
  grid_->RefreshTargetRow(1, true);
  EXPECT_TRUE(grid_->OkTimerRunning(1));
}

TEST_F(AlarmGridTest, HostChangeRoundRobinAndWorkspaceFilter) {
  grid_->ProblemsOnly = false;
  grid_->FullColumns = false;
  grid_->Fill(-1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:10.0.0.1", "2:cpu", "2:disk", "1:db", "2:load"}));
  // disk moves to db: its row follows; a sender's own message changes nothing.
  config::SetText(rec(1).Host, "db");
  grid_->OnTargetMessage(msg::MsgTargetListUpdated, grid_->Window(), 1);
  EXPECT_EQ(grid_->GetItemInfo(grid_->GetParentItem(grid_->FindTargetRow(1)))->GetItemText(), "10.0.0.1");
  grid_->OnTargetMessage(msg::MsgTargetListUpdated, 0, 1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:10.0.0.1", "2:cpu", "1:db", "2:load", "2:disk"}));
  // cpu to a new host: a host row of its own; the emptied one goes.
  config::SetText(rec(0).Host, "edge");
  grid_->OnTargetMessage(msg::MsgTargetListUpdated, 0, 0);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:db", "2:load", "2:disk", "1:edge", "2:cpu"}));

  // The round robin: five positions (two host rows), one target read per
  // call, host rows read nothing, then one call that wraps and reads nothing.
  reads_.clear();
  std::vector<int> readsPerCall;
  for (int call = 0; call < 7; ++call) {
    int before = 0;
    for (auto &[id, n] : reads_) before += n;
    grid_->RefreshNextRow();
    int after = 0;
    for (auto &[id, n] : reads_) after += n;
    readsPerCall.push_back(after - before);
  }
  EXPECT_EQ(readsPerCall, (std::vector<int>{0, 1, 1, 0, 1, 0, 0}));
  EXPECT_EQ(grid_->RoundRobinRow(), 1);
  EXPECT_EQ(reads_, (std::map<int32_t, int>{{0, 1}, {1, 1}, {2, 1}}));

  // Filtered to workspace 2: a target moved to workspace 5 leaves at its
  // refresh; one moved back comes in.
  grid_->WorkspaceFilter = 2;
  refill();
  rec(2).Workspace = 5;
  grid_->RefreshTargetRow(2, false);
  EXPECT_EQ(grid_->FindTargetRow(2), nullptr);
  rec(2).Workspace = 2;
  grid_->RefreshTargetRow(2, false);
  EXPECT_NE(grid_->FindTargetRow(2), nullptr);
  // Removed from the table: its row goes too.
  model_.Targets.IdMap[2] = -1;
  grid_->RefreshTargetRow(2, false);
  EXPECT_EQ(grid_->FindTargetRow(2), nullptr);
}

TEST_F(AlarmGridTest, AColumnClickInTheTreeSwitchesToTheFlatList) {
  QWidget owner;
  std::vector<uint32_t> heard;
  const ui::WindowHandle handle = ui::registerWindow(&owner, [&](ui::WindowMessage &m) {
    heard.push_back(m.number());
    return intptr_t{0};
  });
  grid_->setParent(&owner);
  condition_ = {{0, 1}, {1, 0}, {2, 2}};
  grid_->ProblemsOnly = false;
  grid_->FullColumns = false;
  grid_->Fill(-1);
  // Name in the tree sorts by host, then name.
  grid_->OnColumnClick(0);
  EXPECT_FALSE(grid_->FlatList);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:10.0.0.1", "2:cpu", "2:disk", "1:db", "2:load"}));
  // Status: the flat list, by status (Critical, Critical, OK), the Host column first.
  grid_->OnColumnClick(1);
  EXPECT_TRUE(grid_->FlatList);
  EXPECT_EQ(grid_->SortColumn, 2);
  EXPECT_EQ(grid_->GetColumnCaption(0), "Host");
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:10.0.0.1", "1:db", "1:10.0.0.1"}));
  EXPECT_EQ(grid_->GetItemInfo(grid_->GetTreeItemAt(2))->GetSubItem(0), "disk");
  // Again: the order reverses (ties keep their names' order reversed too).
  grid_->OnColumnClick(2);
  EXPECT_EQ(grid_->GetItemInfo(grid_->GetTreeItemAt(0))->GetSubItem(0), "disk");
  QApplication::processEvents();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), panemsg::MsgGridGroupingChanged), 1);
  grid_->setParent(nullptr);
  ui::unregisterWindow(handle);
}

// In the flat list Copy, Cut and Delete are offered on a right click in the
// first column only; elsewhere on the row they stay off.
TEST_F(AlarmGridTest, TheFlatListOffersCopyCutAndDeleteOnTheFirstColumnOnly) {
  grid_->ProblemsOnly = false;
  grid_->FullColumns = false;
  grid_->CommandsEnabled = true;
  grid_->Fill(-1);
  grid_->OnColumnClick(1);
  ASSERT_TRUE(grid_->FlatList);
  grid_->resize(700, 300);
  grid_->show();
  QApplication::processEvents();
  std::vector<std::string> enabled;
  grid_->MenuChooser = [&enabled](QMenu &menu) {
    enabled.clear();
    for (QAction *a : menu.actions())
      if (!a->isSeparator() && a->isEnabled()) enabled.push_back(a->text().toStdString());
    return 0;
  };
  const int row = grid_->GetItemRow(grid_->FindTargetRow(1));
  auto rightClick = [&](int column) {
    const QPoint at = grid_->CellRect(row, column).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid_->viewport(), &event);
  };
  rightClick(0);
  EXPECT_EQ(enabled, (std::vector<std::string>{"Copy", "Cut", "Delete"}));
  for (int column : {1, 2}) {
    rightClick(column);
    EXPECT_EQ(enabled, std::vector<std::string>{}) << "column " << column;
  }
}

TEST_F(AlarmGridTest, AFillGroupsHostsWithoutCaseAndEveryRowShows) {
  add(3, "DB", "swap");
  add(4, "10.0.0.1", "net");
  grid_->ProblemsOnly = false;
  grid_->FullColumns = false;
  grid_->Fill(-1);
  // "DB" joins the row of "db", the host text first met; every host row open.
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:10.0.0.1", "2:cpu", "2:disk", "2:net", "1:db", "2:load", "2:swap"}));
  for (int r = 0; r < grid_->GetItemCount(); ++r) {
    EXPECT_EQ(grid_->GetItemRow(grid_->GetTreeItemAt(r)), r);
    EXPECT_FALSE(grid_->IsCollapsed(grid_->GetTreeItemAt(r)));
  }
  // Each target's state was read once by the fill.
  for (int32_t id = 0; id <= 4; ++id) EXPECT_EQ(reads_[id], 1) << id;
}

// Counts the paint events of a widget and unites their regions.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) {
      ++Paints;
      Painted += static_cast<QPaintEvent *>(e)->region();
    }
    return false;
  }
  int Paints = 0;
  QRegion Painted;
};

TEST_F(AlarmGridTest, ARefreshRoundRepaintsOnlyTheRowsThatChanged) {
  condition_ = {{0, 1}, {1, 0}, {2, 2}};
  grid_->ProblemsOnly = false;
  grid_->FullColumns = true;
  grid_->resize(900, 300);
  grid_->show();
  grid_->Fill(-1);
  QApplication::processEvents();
  // A Status column wide enough for every state (a text wider than its
  // column's default widens it, and the whole grid is painted again).
  for (int c = 0; c < grid_->GetColumnCount(); ++c)
    if (grid_->GetColumnCaption(c) == "Status") grid_->SetColumnWidth(c, grid_->GetColumnWidth(c) + 60);
  QApplication::processEvents();
  PaintCounter counter(grid_->viewport());
  auto round = [&] {
    for (int i = 0; i <= grid_->GetItemCount(); ++i) grid_->RefreshNextRow();
    QApplication::processEvents();
  };
  // Nothing changed: every target read again, nothing painted.
  reads_.clear();
  round();
  EXPECT_EQ(reads_, (std::map<int32_t, int>{{0, 1}, {1, 1}, {2, 1}}));
  EXPECT_EQ(counter.Paints, 0);
  // disk turns Critical: its row alone is painted, with its new status.
  condition_[1] = 2;
  round();
  const int row = grid_->GetItemRow(grid_->FindTargetRow(1));
  EXPECT_EQ(grid_->GetItemInfo(grid_->FindTargetRow(1))->GetSubItem(0), "Critical");
  EXPECT_GE(counter.Paints, 1);
  EXPECT_TRUE(counter.Painted.boundingRect().contains(grid_->RowRect(row).adjusted(0, 0, -1, 0).center()));
  for (int other = 0; other < grid_->GetItemCount(); ++other)
    if (other != row) {
      EXPECT_FALSE(counter.Painted.intersects(grid_->RowRect(other))) << other;
    }
  grid_->hide();
}

}  // namespace
}  // namespace console
