// The aquirer / target list's rows while it shows: the refresh round brings
// every change of the live state, a device name and a workspace name to the
// rows, adds the rows of targets that came without a message, and the rows
// found by target id follow rows that go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>

#include "console/config/console_model.h"
#include "console/config/target_table.h"
#include "console/grids/grid_header_ctrl.h"
#include "console/grids/item_info.h"
#include "console/panes/thread_grid.h"
#include "console/services/target_status.h"
#include "tests/fake_target_states.h"
#include "tests/qt_app.h"

namespace {

// Cells of a row as the list's columns name them: the name column, then
// sub-items "ID", "Last", "Info", "Host", "State", "Mode", "Aquirer"...
enum Cell { kId = 0, kLast = 1, kInfo = 2, kHost = 3, kState = 4, kMode = 5, kWorkspace = 9 };

// Aquirer states and info texts as the core would answer them.
class ListStates : public kttest::FakeTargetStates {
 public:
  std::map<int32_t, int> aquirerStates;  // default 1, running
  std::map<int, std::string> infos;      // slot -> text (default none)
  int reads = 0;                         // InfoText calls
  std::map<int32_t, std::string> ringFailures;  // target id -> why it has no ring here
  std::map<int, uint32_t> newestStamps;          // slot -> its newest sample's stamp
  int ringReads = 0;                             // PullNewest calls

  int ThreadState(int32_t aquirerId, uint32_t &mode) override {
    mode = AquirerMode(aquirerId);
    auto it = aquirerStates.find(aquirerId);
    return it == aquirerStates.end() ? 1 : it->second;
  }
  const char *InfoText(int seqId) override {
    ++reads;
    auto it = infos.find(seqId);
    return it == infos.end() ? nullptr : it->second.c_str();
  }
  int PullNewest(SampleValueStruct &sample, uint32_t &tick, int seqId) override {
    ++ringReads;
    auto it = newestStamps.find(seqId);
    tick = it == newestStamps.end() ? 0 : it->second;
    sample = SampleValueStruct{};
    return 0;
  }
  const char *RingFailure(int32_t targetId) override {
    auto it = ringFailures.find(targetId);
    return it == ringFailures.end() ? nullptr : it->second.c_str();
  }
  std::map<int32_t, std::string> whys;  // aquirer id -> why it polls nothing
  const char *WhyNotPolling(int32_t aquirerId) override {
    auto it = whys.find(aquirerId);
    return it == whys.end() ? nullptr : it->second.c_str();
  }
};

class ThreadGridRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    // Three aquirers of three SNMP targets each; target 3a is aquirer a's
    // master. Every target runs in slot id + 100.
    model_.Targets.IdMap.resize(9);
    for (int32_t id = 0; id < 9; ++id) {
      config::TargetRecord r;
      r.TargetId = id;
      r.AquirerId = id / 3;
      r.MasterId = id % 3 == 0 ? -1 : id - id % 3;
      r.SourceType = config::kSourceSnmp;
      r.Workspace = 7;
      config::SetText(r.Title, "t" + std::to_string(id));
      config::SetText(r.Host, "10.0.0." + std::to_string(id / 3 + 1));
      model_.Targets.IdMap[static_cast<size_t>(id)] = static_cast<int32_t>(model_.Targets.Records.size());
      model_.Targets.Records.push_back(r);
      states_.setSeq(id, id + 100);
      states_.infos[id + 100] = "OK";
    }
    services_.Model = &model_;
    services_.States = &states_;
    services_.Workspaces = [this] { return names_; };
    names_.Names = {"Lab"};
    names_.Ids = {7};
    grid_ = std::make_unique<console::CThreadGrid>();
    grid_->SetServices(services_);
    grid_->resize(900, 400);
    grid_->FillGrid(-1);
  }

  std::string cell(int32_t targetId, int c) const {
    const console::CSuperGridCtrl::CTreeItem *node = grid_->FindTargetRow(targetId);
    const console::CItemInfo *info = node != nullptr ? grid_->GetItemInfo(node) : nullptr;
    return info != nullptr && info->GetSubItemCount() > c ? info->GetSubItem(c) : "<no row>";
  }

  config::ConsoleModel model_;
  ListStates states_;
  console::ThreadGridServices services_;
  console::panes::WorkspaceNames names_;
  std::unique_ptr<console::CThreadGrid> grid_;
};

TEST_F(ThreadGridRefresh, ARoundShowsEveryChangedStateAndKeepsTheRest) {
  ASSERT_EQ(grid_->GetItemCount(), 9);
  EXPECT_EQ(cell(4, kInfo), "OK");
  EXPECT_EQ(cell(4, kState), "Running");
  EXPECT_EQ(cell(4, kMode), "Active");

  // Target 4's text changes, aquirer 2 stops in mode off, target 8 leaves
  // its slot; the rest stays as it was.
  states_.infos[104] = "Time-out after 1000 ms";
  states_.aquirerStates[2] = 4;
  states_.modes[2] = 2;
  states_.seqs.erase(8);
  grid_->RefreshAllRows();

  EXPECT_EQ(cell(4, kInfo), "Time-out after 1000 ms");
  for (int32_t id : {6, 7, 8}) {
    EXPECT_EQ(cell(id, kState), "Stopped") << id;
    EXPECT_EQ(cell(id, kMode), "Off") << id;
  }
  EXPECT_EQ(cell(8, kInfo), "Aquirer Not Running");
  for (int32_t id : {0, 1, 2, 3, 5}) {
    EXPECT_EQ(cell(id, kInfo), "OK") << id;
    EXPECT_EQ(cell(id, kState), "Running") << id;
  }
  // The cells that come from the record are still there after the round.
  EXPECT_EQ(cell(4, kId), "4");
  EXPECT_EQ(cell(4, kHost), "10.0.0.2");
  EXPECT_EQ(cell(4, kWorkspace), "Lab");

  // A round where nothing changed leaves every row as it reads.
  grid_->RefreshAllRows();
  EXPECT_EQ(cell(4, kInfo), "Time-out after 1000 ms");
  EXPECT_EQ(cell(7, kState), "Stopped");
}

// A reading the aquirer wrote as "%g" reads in its target's units: a
// whole-number target (memory in bytes) whole, at the fill and after a round;
// a large real-number reading without its exponent; small ones and other
// texts as written.
TEST_F(ThreadGridRefresh, AReadingIsShownInItsTargetsUnits) {
  model_.Targets.Records[1].ValueKind = kSampleKindUInt64;
  model_.Targets.Records[2].ValueKind = kSampleKindDouble;
  model_.Targets.Records[4].ValueKind = kSampleKindDouble;
  states_.infos[101] = "Result :2.45885e+10";
  states_.infos[102] = "Result :3.5e+07";
  states_.infos[104] = "Result :0.25";
  grid_->FillGrid(-1);
  EXPECT_EQ(cell(1, kInfo), "Result :24588500000");
  EXPECT_EQ(cell(2, kInfo), "Result :35000000");
  EXPECT_EQ(cell(4, kInfo), "Result :0.25");
  states_.infos[101] = "Result :2.5e+10";
  states_.infos[104] = "Result :UNDEF";
  grid_->RefreshAllRows();
  EXPECT_EQ(cell(1, kInfo), "Result :25000000000");
  EXPECT_EQ(cell(4, kInfo), "Result :UNDEF");
}

TEST_F(ThreadGridRefresh, ATargetWhoseRingCannotBeMappedHereSaysSoInBothLists) {
  // Target 5's ring could not be mapped in this process: it has no slot
  // here, and its rows say why instead of "Aquirer Not Running".
  const std::string why = "No history: its ring cannot be mapped (vm.max_map_count or memory)";
  states_.seqs.erase(5);
  states_.ringFailures[5] = why;
  grid_->RefreshAllRows();
  EXPECT_EQ(cell(5, kInfo), why);
  EXPECT_EQ(cell(4, kInfo), "OK");

  console::TargetStateInfo alarmRow;
  console::GetTargetStatusRow(model_.Targets.Records[5], alarmRow, states_, 0);
  ASSERT_NE(alarmRow.Info, nullptr);
  EXPECT_EQ(std::string(alarmRow.Info), why);

  // Mapped again later: the row follows.
  states_.ringFailures.erase(5);
  states_.setSeq(5, 105);
  grid_->RefreshAllRows();
  EXPECT_EQ(cell(5, kInfo), "OK");
}

TEST_F(ThreadGridRefresh, ARunningAquirerThatPollsNothingSaysNotPollingBesideItsWhy) {
  // Aquirer 1 runs but its host does not resolve: its rows' State agrees
  // with their Info and with the Properties' Aquirer Status.
  const std::string why = "Error during Open; Error:11001 (the host name nowhere.invalid does not resolve: check the "
                          "name or the DNS server)";
  states_.whys[1] = why;
  grid_->RefreshAllRows();
  for (int32_t id : {3, 4, 5}) {
    EXPECT_EQ(cell(id, kInfo), why) << id;
    EXPECT_EQ(cell(id, kState), console::kNotPollingText) << id;
  }
  EXPECT_EQ(cell(0, kState), "Running");
  console::TargetStateInfo properties;
  console::GetTargetStatusRow(model_.Targets.Records[4], properties, states_, 0);
  EXPECT_EQ(properties.AquirerText, cell(4, kState));
  // A stopped aquirer stays "Stopped" beside its why.
  states_.aquirerStates[1] = 4;
  states_.whys[1] = "Stopped with \"Stop Aquirer\"";
  grid_->RefreshAllRows();
  EXPECT_EQ(cell(4, kState), "Stopped");
  // Polling again: "Running".
  states_.aquirerStates.erase(1);
  states_.whys.clear();
  grid_->RefreshAllRows();
  EXPECT_EQ(cell(4, kState), "Running");
}

TEST_F(ThreadGridRefresh, ARoundBringsNewDeviceAndWorkspaceNames) {
  // The device at 10.0.0.1 gets a name and the workspace a new title; the
  // next round shows both.
  const int32_t device = model_.Elements.AllocElementSlot();
  config::ElementSlot *e = model_.Elements.Slot(device);
  e->Type = config::kElementDevice;
  e->IP = "10.0.0.1";
  e->FQDN = "router.lab";
  model_.Elements.CommitElement(device, 0);
  names_.Names = {"Lab 2"};
  // The list window reads the names at once on the rename message; the
  // rows follow in the next round all the same.
  grid_->LoadWorkspaceList();
  grid_->RefreshAllRows();
  for (int32_t id : {0, 1, 2}) EXPECT_EQ(cell(id, kHost), "router.lab") << id;
  EXPECT_EQ(cell(3, kHost), "10.0.0.2");
  for (int32_t id = 0; id < 9; ++id) EXPECT_EQ(cell(id, kWorkspace), "Lab 2") << id;
}

TEST_F(ThreadGridRefresh, ARowMovedToAnotherHostFollowsThatDevicesNameInLaterRounds) {
  // Devices at 10.0.0.2 ("two.lab") and 10.0.0.9 ("nine.lab"). Target 4
  // moves to 10.0.0.9 with a target message; targets 3 and 5 stay on
  // 10.0.0.2. Both devices are renamed between rounds: each row follows
  // its own host's device, in every round.
  const auto addDevice = [this](const std::string &ip, const std::string &name) {
    const int32_t slot = model_.Elements.AllocElementSlot();
    config::ElementSlot *e = model_.Elements.Slot(slot);
    e->Type = config::kElementDevice;
    e->IP = ip;
    e->FQDN = name;
    model_.Elements.CommitElement(slot, 0);
    return slot;
  };
  const int32_t two = addDevice("10.0.0.2", "two.lab");
  const int32_t nine = addDevice("10.0.0.9", "nine.lab");
  grid_->RefreshAllRows();
  config::SetText(model_.Targets.Records[4].Host, "10.0.0.9");
  grid_->UpdateTargetRow(4, true);
  EXPECT_EQ(cell(4, kHost), "nine.lab");
  grid_->RefreshAllRows();
  EXPECT_EQ(cell(4, kHost), "nine.lab");
  EXPECT_EQ(cell(3, kHost), "two.lab");

  model_.Elements.Slot(nine)->FQDN = "nine.renamed";
  model_.Elements.Slot(two)->FQDN = "two.renamed";
  grid_->RefreshAllRows();
  EXPECT_EQ(cell(4, kHost), "nine.renamed");
  for (int32_t id : {3, 5}) EXPECT_EQ(cell(id, kHost), "two.renamed") << id;
  // Another round with the info text changing too: the host cells stay.
  states_.infos[104] = "Time-out after 1000 ms";
  grid_->RefreshAllRows();
  EXPECT_EQ(cell(4, kInfo), "Time-out after 1000 ms");
  EXPECT_EQ(cell(4, kHost), "nine.renamed");
  EXPECT_EQ(cell(5, kHost), "two.renamed");
}

TEST_F(ThreadGridRefresh, RowsFoundByIdFollowRowsThatComeAndGo) {
  // A target stored without a message gets its row under its master in the
  // next round; one removed loses it; its master's subtree keeps the rest.
  config::TargetRecord r = model_.Targets.Records[1];
  r.TargetId = 9;
  config::SetText(r.Title, "t9");
  model_.Targets.IdMap.push_back(static_cast<int32_t>(model_.Targets.Records.size()));
  model_.Targets.Records.push_back(r);
  grid_->RefreshAllRows();
  ASSERT_NE(grid_->FindTargetRow(9), nullptr);
  EXPECT_EQ(grid_->GetParentItem(grid_->FindTargetRow(9)), grid_->FindTargetRow(0));
  EXPECT_EQ(grid_->TargetIdOf(grid_->FindTargetRow(9)), 9);

  EXPECT_EQ(grid_->RemoveTargetRow(4), 0);
  EXPECT_EQ(grid_->FindTargetRow(4), nullptr);
  EXPECT_EQ(grid_->RemoveTargetRow(4), 1);
  EXPECT_NE(grid_->FindTargetRow(5), nullptr);

  // A refill finds every row again by its id.
  grid_->FillGrid(-1);
  for (int32_t id : {0, 1, 2, 3, 5, 6, 7, 8, 9}) {
    ASSERT_NE(grid_->FindTargetRow(id), nullptr) << id;
    EXPECT_EQ(grid_->TargetIdOf(grid_->FindTargetRow(id)), id);
  }
  // Target 4 is in the table still, so a refill shows it again.
  EXPECT_NE(grid_->FindTargetRow(4), nullptr);
}

TEST_F(ThreadGridRefresh, OnlyTheLastColumnsSortReadsTheRingsAndItOrdersByTheNewestSample) {
  // No cell shows a ring's newest sample: sorted by name, neither the fill
  // nor a refresh round reads one (a page of every ring on a large
  // definition).
  const std::map<int32_t, uint32_t> stamps{{0, 300}, {1, 50}, {2, 10}, {3, 100}, {4, 30},
                                           {5, 20},  {6, 200}, {7, 5}, {8, 40}};
  for (auto [id, stamp] : stamps) states_.newestStamps[id + 100] = stamp;
  grid_->FillGrid(-1);
  grid_->RefreshAllRows();
  EXPECT_EQ(states_.ringReads, 0);

  // A click on the "Last" header: every row's newest stamp is read once and
  // the tree sorts by it, masters first, each one's targets under it.
  grid_->show();
  QApplication::processEvents();
  QHeaderView *header = grid_->GridHeader();
  ASSERT_NE(header, nullptr);
  int column = -1;
  for (int c = 0; c < header->count(); ++c)
    if (header->model()->headerData(c, Qt::Horizontal).toString() == "Last") column = c;
  ASSERT_GE(column, 0);
  auto clickLast = [&] {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                             header->height() / 2));
    QApplication::processEvents();
  };
  auto order = [this] {
    std::vector<int32_t> ids;
    for (int row = 0; row < grid_->GetItemCount(); ++row) ids.push_back(grid_->TargetIdOf(grid_->GetTreeItemAt(row)));
    return ids;
  };
  clickLast();
  EXPECT_EQ(states_.ringReads, 9);
  EXPECT_EQ(order(), (std::vector<int32_t>{3, 5, 4, 6, 7, 8, 0, 2, 1}));
  clickLast();  // the same column again: descending
  EXPECT_EQ(order(), (std::vector<int32_t>{0, 1, 2, 6, 8, 7, 3, 4, 5}));
}

// Counts the paint events of a widget and unites their regions.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) Painted += static_cast<QPaintEvent *>(e)->region();
    return false;
  }
  QRegion Painted;
};

TEST_F(ThreadGridRefresh, ARoundRepaintsTheChangedRowsOnScreenAndNoOthers) {
  // Four rows on screen, scrolled to rows 3..6 (targets 3..6): the rows
  // above and below are off screen.
  grid_->resize(900, grid_->viewport()->geometry().top() + 4 * grid_->RowHeight() + grid_->RowHeight() / 2 +
                         grid_->horizontalScrollBar()->sizeHint().height());
  grid_->show();
  QApplication::processEvents();
  grid_->verticalScrollBar()->setValue(3);
  QApplication::processEvents();
  ASSERT_EQ(grid_->TopRow(), 3);
  const auto rowOf = [this](int32_t id) { return grid_->GetItemRow(grid_->FindTargetRow(id)); };
  const auto painted = [this](const PaintCounter &counter, int row) {
    return counter.Painted.intersects(grid_->RowRect(row).adjusted(0, 1, 0, -1));
  };
  struct Case {
    const char *what;
    std::vector<int32_t> changed;  // targets whose info text changes
    bool addTarget;                // a target stored without a message joins in the round
  };
  const Case cases[] = {
      {"one row on screen and rows above and below it", {1, 4, 8}, false},
      {"rows on screen only, one with a tab", {5, 6}, false},
      {"no row on screen", {0, 8}, false},
      {"a row added under the first master moves the rows on screen", {4}, true},
  };
  int round = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ++round;
    for (int32_t id : c.changed) states_.infos[id + 100] = "round " + std::to_string(round) + (id == 6 ? "\tb" : "");
    if (c.addTarget) {
      config::TargetRecord r = model_.Targets.Records[1];
      r.TargetId = 9;
      config::SetText(r.Title, "t0b");
      // First in the table: the round adds its row before it meets the
      // rows that changed.
      model_.Targets.Records.insert(model_.Targets.Records.begin(), r);
      model_.Targets.IdMap.resize(10);
      for (size_t i = 0; i < model_.Targets.Records.size(); ++i)
        model_.Targets.IdMap[static_cast<size_t>(model_.Targets.Records[i].TargetId)] = static_cast<int32_t>(i);
      states_.setSeq(9, 109);
      states_.infos[109] = "OK";
    }
    PaintCounter counter(grid_->viewport());
    grid_->RefreshAllRows();
    QApplication::processEvents();
    for (int32_t id : c.changed) {
      const std::string want = "round " + std::to_string(round) + (id == 6 ? ";b" : "");
      EXPECT_EQ(cell(id, kInfo), want) << id;
      const int row = rowOf(id);
      const bool onScreen = row >= grid_->TopRow() && row < grid_->TopRow() + 4;
      if (onScreen) {
        EXPECT_TRUE(painted(counter, row)) << id;
      }
    }
    if (c.addTarget) continue;  // the rows moved: the whole screen may be painted
    for (int row = grid_->TopRow(); row < grid_->TopRow() + 4; ++row) {
      const int32_t id = grid_->TargetIdOf(grid_->GetTreeItemAt(row));
      const bool changed = std::find(c.changed.begin(), c.changed.end(), id) != c.changed.end();
      if (!changed) {
        EXPECT_FALSE(painted(counter, row)) << "row " << row << " target " << id;
      }
    }
  }
  grid_->hide();
}

// A person can always start, stop and restart a row, whatever state its
// aquirer is in: a row clicked in the list offers the actions its state
// allows, and each action reaches the aquirer. A stopping aquirer (one whose
// thread still waits) is started, kept stopped or restarted, a stopped
// one's restart is its start; a stalled, reloading or checking one is
// stopped or restarted.
TEST_F(ThreadGridRefresh, EveryStateOffersAStartOrAStopAndARestart) {
  struct Case {
    int state;
    bool start, stop, restart;
    const char *restartCalls;  // the service the restart reaches
  };
  const Case cases[] = {
      {1, false, true, true, "restart"},   // running
      {2, true, true, true, "restart"},    // stopping
      {3, false, true, true, "restart"},   // reloading
      {4, true, false, true, "start"},     // stopped
      {5, false, true, true, "restart"},   // immediate check
      {6, false, true, true, "restart"},   // stalled
  };
  std::vector<std::string> calls;
  services_.Start = [&](int32_t a) { calls.push_back("start " + std::to_string(a)); };
  services_.Stop = [&](int32_t a) { calls.push_back("stop " + std::to_string(a)); };
  services_.Restart = [&](int32_t a) { calls.push_back("restart " + std::to_string(a)); };
  grid_->SetServices(services_);
  grid_->FillGrid(-1);
  grid_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(grid_.get()));
  // Target 3 is aquirer 1's master row.
  int row = -1;
  for (int r = 0; r < grid_->GetItemCount(); ++r)
    if (grid_->GetTreeItemAt(r) == grid_->FindTargetRow(3)) row = r;
  ASSERT_NE(row, -1);
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, grid_->RowRect(row).center());
  ASSERT_EQ(grid_->SelectedAquirers(), std::vector<int32_t>{1});
  for (const Case &c : cases) {
    states_.aquirerStates[1] = c.state;
    const console::CThreadGrid::ActionStates a = grid_->GetAquirerActionStates();
    EXPECT_EQ(a.Start, c.start) << c.state;
    EXPECT_EQ(a.Stop, c.stop) << c.state;
    EXPECT_EQ(a.Restart, c.restart) << c.state;
    calls.clear();
    grid_->StartSelected();
    grid_->StopSelected();
    grid_->RestartSelected();
    std::vector<std::string> expected;
    if (c.start) expected.push_back("start 1");
    if (c.stop) expected.push_back("stop 1");
    expected.push_back(std::string(c.restartCalls) + " 1");
    EXPECT_EQ(calls, expected) << c.state;
  }
}

// A fill sizes the default columns to the rows it shows, before their first
// paint, and measures no row below them (a pass over every row's texts made
// a list of 100 000 rows slow to open); a row's text scrolled into view
// widens its column once it is painted.
TEST_F(ThreadGridRefresh, AFillSizesTheColumnsToTheRowsShownAndScrolledRowsWidenThemLater) {
  config::ConsoleModel model;
  const int n = 300;
  const std::string shown = "t000 a name long enough to need a wider column";
  const std::string below = "t299 a name far longer than the first one, on the last row of the list";
  model.Targets.IdMap.resize(static_cast<size_t>(n));
  for (int32_t id = 0; id < n; ++id) {
    config::TargetRecord r;
    r.TargetId = id;
    r.AquirerId = 0;
    r.MasterId = -1;
    r.SourceType = config::kSourceSnmp;
    r.Workspace = 7;
    char title[8];
    std::snprintf(title, sizeof title, "t%03d", id);
    config::SetText(r.Title, id == 0 ? shown : id == n - 1 ? below : std::string(title));
    config::SetText(r.Host, "10.0.0.1");
    model.Targets.IdMap[static_cast<size_t>(id)] = static_cast<int32_t>(model.Targets.Records.size());
    model.Targets.Records.push_back(r);
  }
  console::ThreadGridServices services = services_;
  services.Model = &model;
  console::CThreadGrid grid;
  grid.SetServices(services);
  grid.resize(900, 400);
  grid.show();
  QApplication::processEvents();
  grid.FillGrid(-1);
  ASSERT_EQ(grid.GetItemCount(), n);
  ASSERT_EQ(grid.GetItemRow(grid.FindTargetRow(0)), 0);
  ASSERT_EQ(grid.GetItemRow(grid.FindTargetRow(n - 1)), n - 1);
  const QFontMetrics fm(grid.font());
  const int shownWidth = fm.horizontalAdvance(QString::fromStdString(shown));
  const int belowWidth = fm.horizontalAdvance(QString::fromStdString(below));
  ASSERT_LT(shownWidth + 40, belowWidth) << "the case needs two clearly different widths";
  EXPECT_GE(grid.GetColumnWidth(0), shownWidth);
  EXPECT_LT(grid.GetColumnWidth(0), belowWidth) << "a row below the view was measured";

  grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
  grid.viewport()->repaint();
  EXPECT_TRUE(QTest::qWaitFor([&] { return grid.GetColumnWidth(0) >= belowWidth; }, 10000)) << grid.GetColumnWidth(0);
}

}  // namespace
