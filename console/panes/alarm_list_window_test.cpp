// The alarm list window's properties pane beside its grid, over a model and
// a live state the test sets: the alarm a person clicked keeps its Status,
// Duration, Attempts, Last Tried and Info rows in step with its list row as
// the refresh rounds rewrite that row; counts are never cut; a reading is
// shown in its target's units.
#include "console/panes/alarm_list_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include <map>
#include <memory>

#include "console/grids/properties/live_state.h"
#include "console/grids/properties/properties_grid.h"
#include "console/messages/pane_messages.h"
#include "platform/ui.h"
#include "tests/qt_app.h"

namespace console {
namespace {

namespace ui = platform::ui;

struct Shown {
  uint32_t Attempts = 0;
  const char *Age = "n/a";
  int64_t AlarmTime = 0;
  const char *LastTried = "n/a";
  std::string Info;
};

class AlarmListPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    add(0, "10.0.0.1", "cpu", kSampleKindDouble);
    add(1, "10.0.0.1", "memory", kSampleKindUInt64);
    add(2, "db", "load", kSampleKindDouble);
    AlarmGridServices s;
    s.Model = &model_;
    s.State = [this](const config::TargetRecord &r, TargetStateInfo &out) { out = stateOf(r); };
    CAlarmList::Hooks hooks;
    hooks.WireProperties = [this](CPropertiesGrid &grid) {
      grid.SetModel(&model_);
      grid.SetLiveSource([this](const config::TargetRecord &r) { return properties::LiveStateFromRow(r, stateOf(r)); });
    };
    list_ = std::make_unique<CAlarmList>(nullptr, s, hooks);
    list_->resize(1000, 420);
    list_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));
    settle();
  }
  TargetStateInfo stateOf(const config::TargetRecord &r) {
    const Shown &s = shown_[r.TargetId];
    TargetStateInfo out;
    out.Sample.SetInt32(s.Attempts > 0 ? 3 : 0);
    out.StatusText = s.Attempts > 0 ? "Critical" : "OK";
    out.StatusCode = s.Attempts > 0 ? 3 : 1;
    out.AlarmWord = s.Attempts;
    out.AgeText = s.Age;
    out.AlarmTime = s.AlarmTime;
    out.AlarmTimeText = s.LastTried;
    out.Info = s.Info.c_str();
    out.AquirerText = "Running";
    return out;
  }
  void add(int32_t id, const char *host, const char *name, uint8_t kind) {
    config::TargetRecord r;
    r.TargetId = id;
    r.MasterId = -1;
    r.AquirerId = id;
    r.Role = 1;
    r.Workspace = 2;
    r.ValueKind = kind;
    r.RefreshRate = 5000;
    config::SetText(r.Host, host);
    config::SetText(r.Title, name);
    model_.Targets.Records.push_back(r);
    model_.Targets.IdMap.resize(size_t(id) + 1, -1);
    model_.Targets.IdMap[size_t(id)] = model_.Targets.Count() - 1;
  }
  static void settle() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
  }
  // The view's refresh ticks, one row each, for a whole round.
  void refreshRound() {
    for (int i = 0; i <= list_->Grid()->GetItemCount() + 1; ++i)
      ui::PostMsg(list_->Window(), msg::MsgRefreshLists, 0, 0);
    settle();
  }
  int rowOf(int32_t id) { return list_->Grid()->GetItemRow(list_->Grid()->FindTargetRow(id)); }
  std::string pane(int32_t id, const char *label) {
    CPropertiesGrid *p = list_->Properties();
    CPropertiesGrid::CTreeItem *row = p->FindTargetFieldRow(id, label);
    return row == nullptr ? std::string("<none>") : p->ValueOf(row);
  }
  int column(const char *caption) {
    for (int c = 0; c < list_->Grid()->GetColumnCount(); ++c)
      if (list_->Grid()->GetColumnCaption(c) == caption) return c;
    return -1;
  }
  std::string cell(int32_t id, const char *caption) {
    const CItemInfo *info = list_->Grid()->GetItemInfo(list_->Grid()->FindTargetRow(id));
    return info->GetSubItem(column(caption) - 1);
  }

  config::ConsoleModel model_;
  std::map<int32_t, Shown> shown_;
  std::unique_ptr<CAlarmList> list_;
};

TEST_F(AlarmListPaneTest, ThePaneFollowsItsRowCountsStayWholeAndReadingsKeepTheirUnits) {
  shown_[1] = {3, "00:00:10", 1700000000, "11/14/23 22:13:20", "Result :2.45885e+10"};
  shown_[0] = {0, "00:00:02", 1700000000, "11/14/23 22:13:20", "Result :12.5"};
  list_->Grid()->Clear();
  list_->Grid()->Fill(-1);
  settle();
  CAlarmListGrid *grid = list_->Grid();
  ASSERT_GE(rowOf(1), 0);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(rowOf(1), 0).center());
  settle();
  ASSERT_EQ(list_->Properties()->ShownAlarmTarget(), 1);
  EXPECT_EQ(pane(1, "Attempts"), "3");
  EXPECT_EQ(pane(1, "Duration"), "00:00:10");

  // A whole-number target's reading whole, in the list and the pane; a
  // reading of a real-number target as the aquirer wrote it.
  EXPECT_EQ(cell(1, "Info"), "Result :24588500000");
  EXPECT_EQ(pane(1, "Info"), "Result :24588500000");
  EXPECT_EQ(cell(0, "Info"), "Result :12.5");

  // The alarm goes on: 120 attempts, a longer duration, a later try. The
  // refresh rounds rewrite its row, and the pane follows.
  shown_[1] = {120, "00:10:00", 1700000600, "11/14/23 22:23:20", "Result :2.46e+10"};
  refreshRound();
  EXPECT_EQ(cell(1, "Attempts"), "120");
  EXPECT_EQ(pane(1, "Attempts"), "120") << "the pane kept the attempts of the click";
  EXPECT_EQ(pane(1, "Duration"), "00:10:00");
  EXPECT_EQ(pane(1, "Last Tried"), "11/14/23 22:23:20");
  EXPECT_EQ(pane(1, "Info"), "Result :24600000000");
  EXPECT_EQ(pane(1, "Status"), "Critical");

  // The count is drawn whole at the list's default column widths.
  const QImage shot = list_->grab().toImage();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  shot.save(QString(KT_SCREENSHOT_DIR) + "/alarm_list_pane_follows.png");
  CItemInfo *info = grid->GetItemInfo(grid->FindTargetRow(1));
  EXPECT_FALSE(info->ShowsTruncated(column("Attempts"))) << "the attempts are cut";
  EXPECT_GE(grid->GetColumnWidth(column("Attempts")), 30);

  // Another target's change leaves the pane alone.
  shown_[0] = {7, "00:00:09", 1700000000, "11/14/23 22:13:20", "Result :12.5"};
  refreshRound();
  EXPECT_EQ(cell(0, "Attempts"), "7");
  EXPECT_EQ(list_->Properties()->ShownAlarmTarget(), 1);
  EXPECT_EQ(pane(1, "Attempts"), "120");
  EXPECT_EQ(pane(0, "Attempts"), "<none>");
}

}  // namespace
}  // namespace console
