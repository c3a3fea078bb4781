// The property grid on the fixture definition: the live refresh, the change
// refreshes rewriting groups in place, the renumbering of a group, the
// change messages and the command state.
#include "console/grids/properties/properties_grid.h"

#include <cstdio>
#include <set>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QHeaderView>
#include <QStyle>
#include <QMenu>
#include <QLineEdit>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

#include "console/grids/grid_editors.h"
#include "console/grids/grid_text.h"
#include "console/grids/item_info.h"
#include "console/grids/properties/property_test_fixture.h"
#include "tests/cut_texts.h"
#include "tests/qt_app.h"
#include "tests/text_room.h"

namespace console {
namespace {

using properties::TargetLive;
using properties::testing::PropertyPagesTest;
using Node = CPropertiesGrid::CTreeItem;

class PropertiesGridTest : public PropertyPagesTest {
 protected:
  void SetUp() override {
    kttest::qtApp();
    PropertyPagesTest::SetUp();
    grid = std::make_unique<CPropertiesGrid>();
    grid->resize(400, 900);
    grid->SetModel(&model);
    // The live state as a poll round leaves it: each call counts.
    grid->SetLiveSource([this](const config::TargetRecord &r) {
      TargetLive l = Live(r);
      l.InfoText = "round " + std::to_string(round);
      l.StatusText = "status " + std::to_string(round);
      return l;
    });
    grid->show();
  }
  config::TargetRecord &target(int32_t id) {
    int32_t index = -1;
    EXPECT_TRUE(config::TargetIdToIndex(model.Targets, id, index));
    return model.Targets.Records[static_cast<size_t>(index)];
  }
  std::string value(int32_t id, const std::string &label) {
    Node *row = grid->FindTargetFieldRow(id, label);
    return row == nullptr ? "<none>" : grid->ValueOf(row);
  }
  // The labels of a group's rows in pre-order.
  std::vector<std::string> labels(int32_t id) {
    std::vector<std::string> out;
    Node *group = grid->FindTargetRow(id);
    for (Node *n = grid->NextTreeItem(group, group, false, false); n != nullptr && n != group;
         n = grid->NextTreeItem(group, n, false, false))
      out.push_back(grid->LabelOf(n));
    return out;
  }
  // A click on a row's value cell.
  void clickRow(Node *node) {
    ASSERT_NE(node, nullptr);
    grid->SelectTreeItem(node);
    const int row = grid->GetItemRow(node);
    ASSERT_GE(row, 0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, 1).center());
  }

  int round = 0;
  std::unique_ptr<CPropertiesGrid> grid;
};

// Two graph targets: the rounds rewrite 10, 11, then nothing, then 10 again,
// on the same row objects.
TEST_F(PropertiesGridTest, TheLiveRefreshRewritesOneGraphTargetPerRound) {
  grid->ShowProperties(0, -1);
  Node *info10 = grid->FindTargetFieldRow(10, "Info"), *info11 = grid->FindTargetFieldRow(11, "Info");
  ASSERT_NE(info10, nullptr);
  ASSERT_NE(info11, nullptr);
  EXPECT_EQ(grid->ValueOf(info10), "round 0");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"round 1", "round 0"}, {"round 1", "round 2"}, {"round 1", "round 2"}, {"round 4", "round 2"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    round = static_cast<int>(i) + 1;
    grid->RefreshNextLiveValue();
    EXPECT_EQ(grid->ValueOf(info10), expected[i].first) << "round " << round;
    EXPECT_EQ(grid->ValueOf(info11), expected[i].second) << "round " << round;
  }
  EXPECT_EQ(grid->FindTargetFieldRow(10, "Info"), info10);
  EXPECT_EQ(grid->FindTargetFieldRow(11, "Info"), info11);
}

// The refresh paints only the value cells that changed, on the refresh
// timer's tick (no row is rebuilt, a round without a change paints nothing),
// and an editor open on a row stays open, with its text, through the rounds
// and a full rewrite of its group; Return then stores what was typed.
TEST_F(PropertiesGridTest, TheRefreshPaintsOnlyChangedCellsAndKeepsAnOpenEditor) {
  struct PaintSpy : QObject {
    QRegion painted;
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override {
      if (e->type() == QEvent::Paint) {
        painted += static_cast<QPaintEvent *>(e)->region();
        ++paints;
      }
      return false;
    }
  } spy;
  std::vector<std::string> stored;
  PropertyGridHooks hooks;
  hooks.Commit = [&](CPropertiesGrid &, Node *, const GridEditItem &item) {
    stored.push_back(item.Text.value_or("<cancelled>"));
    return false;
  };
  grid->SetHooks(hooks);
  grid->ShowProperties(0, -1);
  EXPECT_TRUE(grid->RefreshTimerActive());
  for (int32_t id : {10, 11}) {
    Node *group = grid->FindTargetRow(id);
    ASSERT_NE(group, nullptr);
    grid->Expand(group, grid->GetItemRow(group));
  }
  Node *info10 = grid->FindTargetFieldRow(10, "Info");
  Node *status10 = grid->FindTargetFieldRow(10, "Aquirer Status");
  ASSERT_GE(grid->GetItemRow(info10), 0);
  const int rows = grid->GetItemCount();
  grid->viewport()->installEventFilter(&spy);
  // Updates still pending from the page build join a full paint asked for
  // here (until the paints are through: a paint may fit the value column
  // or widen a column to a name shown, and ask again).
  for (int pass = 0; pass < 2; ++pass) {
    spy.paints = 0;
    grid->viewport()->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.paints > 0; }, 10000));
  }
  for (int settled = 0; settled < 20; ++settled) {
    spy.paints = 0;
    QTest::qWait(20);
    if (spy.paints == 0) break;
  }

  // Round 1 changes target 10's info row only.
  spy.painted = QRegion();
  spy.paints = 0;
  round = 1;
  grid->RefreshNextLiveValue();
  EXPECT_EQ(grid->ValueOf(info10), "round 1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return spy.paints > 0; }, 10000));
  const QRect cell = grid->CellRect(grid->GetItemRow(info10), 1);
  const QRect valueArea(cell.left(), cell.top(), grid->viewport()->width() - cell.left(), cell.height());
  EXPECT_TRUE(valueArea.contains(spy.painted.boundingRect())) << "painted beyond the changed cell";
  EXPECT_FALSE(spy.painted.intersects(grid->CellRect(grid->GetItemRow(info10), 0)));
  EXPECT_FALSE(spy.painted.intersects(grid->CellRect(grid->GetItemRow(status10), 1)));
  EXPECT_EQ(grid->GetItemCount(), rows);

  // Target 11's round brings its own values again: nothing to paint.
  spy.painted = QRegion();
  spy.paints = 0;
  round = 0;
  grid->RefreshNextLiveValue();
  QTest::qWait(10 * CPropertiesGrid::kRefreshTimerPeriod);
  EXPECT_EQ(spy.paints, 0);
  EXPECT_EQ(grid->GetItemCount(), rows);

  // An editor open on "History Size" outlives the rounds and a rewrite of its group.
  Node *history = grid->FindTargetFieldRow(10, "History Size");
  clickRow(history);
  auto *spin = dynamic_cast<CListSpin *>(grid->CurrentEditor());
  ASSERT_NE(spin, nullptr);
  spin->Field()->selectAll();
  QTest::keyClicks(spin->Field(), "720");
  for (round = 5; round < 9; ++round) grid->RefreshNextLiveValue();
  target(10).RefreshRate = 2500;
  EXPECT_EQ(grid->RefreshTargetValues(10), 0);
  QTest::qWait(3 * CPropertiesGrid::kRefreshTimerPeriod);
  EXPECT_EQ(grid->CurrentEditor(), spin);
  EXPECT_TRUE(spin->isVisible());
  EXPECT_EQ(spin->Field()->text().toStdString(), "720");
  EXPECT_EQ(value(10, "Refresh Rate"), "2500");
  EXPECT_EQ(grid->FindTargetFieldRow(10, "History Size"), history);
  QTest::keyClick(spin->Field(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() == nullptr; }, 10000));
  EXPECT_EQ(stored, (std::vector<std::string>{"720"}));
  grid->viewport()->removeEventFilter(&spy);

  // A page without targets has no refresh timer.
  grid->ShowProperties(-1, -1);
  EXPECT_FALSE(grid->RefreshTimerActive());
}

// A device with two alarm targets and a tracker: the alarms' status rows in
// turn, the tracker's rows in every round.
TEST_F(PropertiesGridTest, TheLiveRefreshOfADeviceRewritesItsTrackerEveryRound) {
  grid->ShowProperties(-1, device);
  Node *status20 = grid->FindTargetFieldRow(20, "Status");
  for (round = 1; round <= 3; ++round) {
    grid->RefreshNextLiveValue();
    EXPECT_EQ(value(30, "Info"), "round " + std::to_string(round));
  }
  EXPECT_EQ(value(20, "Status"), "status 1");
  EXPECT_EQ(value(21, "Status"), "status 2");
  EXPECT_EQ(grid->FindTargetFieldRow(20, "Status"), status20);
}

// A type change rewrites the group in place: the new source type's rows are
// there, the old ones gone, the rows before them the same objects.
TEST_F(PropertiesGridTest, ATypeChangeAddsAndRemovesTheSourceRows) {
  grid->ShowProperties(0, -1);
  Node *title = grid->FindTargetFieldRow(10, "Target Title");
  ASSERT_NE(grid->FindTargetFieldRow(10, "SNMP Community"), nullptr);
  config::TargetRecord &r = target(10);
  r.SourceType = config::kSourceScript;
  properties::testing::Put(r.ScriptFile, "up.sh");
  EXPECT_EQ(grid->RefreshTargetValues(10), 0);
  for (const char *gone : {"SNMP Host", "SNMP Community", "SNMP MIB/OID", "SNMP Timeout"})
    EXPECT_EQ(grid->FindTargetFieldRow(10, gone), nullptr) << gone;
  EXPECT_EQ(value(10, "Type"), "Script");
  EXPECT_EQ(value(10, "Host"), "router.example");
  EXPECT_EQ(value(10, "Details").substr(0, 12), "{File}up.sh ");
  EXPECT_EQ(value(10, "Script Timeout"), "2000");
  EXPECT_EQ(grid->FindTargetFieldRow(10, "Target Title"), title);
  // Back to SNMP, then to a remote module: no source rows at all.
  r.SourceType = config::kSourceSnmp;
  grid->RefreshTargetValues(10);
  EXPECT_EQ(value(10, "SNMP Community"), "s3cret");
  EXPECT_EQ(grid->FindTargetFieldRow(10, "Details"), nullptr);
  r.SourceType = config::kSourceModuleRemote;
  grid->RefreshTargetValues(10);
  const std::vector<std::string> rows = labels(10);
  EXPECT_EQ(rows.back(), "Offset");
  // A target whose group is not a graph target group.
  EXPECT_EQ(grid->RefreshTargetValues(20), 1);
}

// Actions 2 -> 1 -> 3: the action groups follow, "Actions" counts them.
TEST_F(PropertiesGridTest, AlarmActionsAreSyncedInPlace) {
  grid->ShowProperties(-1, device);
  Node *actions = grid->FindTargetFieldRow(20, "Actions");
  Node *first = grid->FindTargetFieldRow(20, "Action Name (0)");
  config::TargetRecord &r = target(20);
  r.Actions = {{4, 1, 0}};
  grid->FillTargetDetails(20);
  EXPECT_EQ(grid->ValueOf(actions), "1");
  EXPECT_EQ(grid->FindTargetFieldRow(20, "Action Name (1)"), nullptr);
  EXPECT_EQ(grid->FindTargetFieldRow(20, "Action Name (0)"), first);
  EXPECT_EQ(value(20, "Action State"), "Disabled");
  r.Actions = {{4, 1, 1}, {7, 0, 1}, {4, 1, 1}};
  grid->FillTargetDetails(20);
  EXPECT_EQ(grid->ValueOf(actions), "3");
  EXPECT_EQ(value(20, "Action Name (1)"), "Red lines");
  EXPECT_EQ(value(20, "Action Name (2)"), "Mail ops");
  EXPECT_EQ(grid->FindTargetFieldRow(20, "Actions"), actions);
  // Twice for the tracker: still one coordinates group.
  grid->FillTargetDetails(30);
  grid->FillTargetDetails(30);
  int coords = 0;
  for (Node *n = grid->GetRootAt(0); n != nullptr; n = grid->NextTreeItem(grid->GetRootAt(0), n, false, false))
    coords += grid->LabelOf(n) == "Coords: Target ID";
  EXPECT_EQ(coords, 1);
}

// A renumbered group keeps being found by its new number.
TEST_F(PropertiesGridTest, ARenumberedGroupIsStillFound) {
  grid->ShowProperties(-1, device);
  Node *group = grid->FindTargetRow(20);
  grid->SetTargetTitleNumber(20, 40);
  EXPECT_EQ(grid->ValueOf(group), "40");
  EXPECT_EQ(grid->FindTargetRow(40), group);
  EXPECT_EQ(grid->FindTargetRow(20), nullptr);
  // The target now has the new id: its refresh rewrites the same group.
  config::TargetTable &t = model.Targets;
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(t, 20, index));
  t.Records[static_cast<size_t>(index)].TargetId = 40;
  properties::testing::Put(t.Records[static_cast<size_t>(index)].Title, "ping renamed");
  if (t.IdMapSize() <= 40) t.IdMap.resize(41, -1);
  t.IdMap[20] = -1;
  t.IdMap[40] = index;
  round = 7;
  grid->FillTargetDetails(40);
  EXPECT_EQ(grid->FindTargetRow(40), group);
  EXPECT_EQ(value(40, "Target Title"), "ping renamed");
  EXPECT_EQ(value(40, "Status"), "status 7");
}

// The change messages: 6094 takes a group away (a tracker's by its "Last
// Updated" row), 6093 adds a target of the device once, 6092 of the grid
// itself changes nothing.
TEST_F(PropertiesGridTest, TheChangeMessagesAddAndRemoveGroups) {
  grid->ShowProperties(-1, device);
  EXPECT_EQ(grid->OnTargetMessage(6094, 0, 30), 0);
  EXPECT_EQ(grid->FindTargetRow(30), nullptr);
  grid->OnTargetMessage(6094, 0, 21);
  EXPECT_EQ(grid->FindTargetRow(21), nullptr);
  // Target 21's host in other letter case is still the device's.
  properties::testing::Put(target(21).Host, "ROUTER.example");
  grid->OnTargetMessage(6093, 0, 21);
  grid->OnTargetMessage(6093, 0, 21);
  ASSERT_NE(grid->FindTargetRow(21), nullptr);
  int groups = 0;
  for (Node *n = grid->GetRootAt(0); n != nullptr; n = grid->NextTreeItem(grid->GetRootAt(0), n, false, false))
    groups += grid->ValueOf(n) == "21" && grid->LabelOf(n) == "Alarms: Target ID";
  EXPECT_EQ(groups, 1);
  // Another host: the group leaves.
  properties::testing::Put(target(21).Host, "10.9.9.9");
  grid->OnTargetMessage(6093, 0, 21);
  EXPECT_EQ(grid->FindTargetRow(21), nullptr);
  // 6091 points at the target id and rewrites its status.
  round = 5;
  int32_t id = 20;
  grid->OnTargetMessage(6091, 0, reinterpret_cast<intptr_t>(&id));
  EXPECT_EQ(value(20, "Status"), "status 5");
}

// The command state: a device offers add (and paste with a copied target),
// its alarm group rows copy, cut and delete, its coordinates group does not;
// a graph with four targets offers no add; the workspace page nothing.
TEST_F(PropertiesGridTest, TheCommandStateFollowsThePageAndTheClickedRow) {
  uint32_t seen = 0xFF;
  grid->OnCommandStateChanged = [&] { seen = grid->CommandState(); };
  grid->ShowProperties(-1, device);
  EXPECT_EQ(seen, CPropertiesGrid::kCanAddTarget);
  model.Clipboard.Entries.push_back(target(20));
  clickRow(grid->FindTargetRow(20));
  EXPECT_EQ(seen, CPropertiesGrid::kCanAddTarget | CPropertiesGrid::kCanPasteTarget | CPropertiesGrid::kCanCopyTarget);
  // A coordinates group row: no copy.
  Node *coords = grid->FindTargetRow(30);
  clickRow(coords);
  EXPECT_EQ(seen, CPropertiesGrid::kCanAddTarget | CPropertiesGrid::kCanPasteTarget);
  // Graph 0 with two targets, then with four.
  grid->ShowProperties(0, -1);
  EXPECT_EQ(seen, CPropertiesGrid::kCanAddTarget | CPropertiesGrid::kCanPasteTarget);
  for (int32_t id : {20, 21}) target(id).GraphId = 0, target(id).Role = 0;
  grid->ShowProperties(0, -1);
  EXPECT_EQ(seen, 0u);
  clickRow(grid->FindTargetRow(10));
  EXPECT_EQ(seen, CPropertiesGrid::kCanCopyTarget);
  // A free graph slot: nothing, whatever the row.
  model.Graphs.Slots[0].GraphID = -1;
  grid->RefreshPage();
  EXPECT_EQ(seen, 0u);
  grid->ShowProperties(-1, -1);
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(grid->GetRootItemCount(), 0);  // no workspace shown
}


// What a click on each value cell opens: the editor, its limits and
// choices. Grey cells and the status rows open nothing; a colour cell opens
// its picker; under the lock-down nothing opens by click, double click or
// Return.
TEST_F(PropertiesGridTest, EachRowOpensItsEditor) {
  bool allowed = true;
  std::vector<int32_t> picked;
  std::vector<std::pair<int32_t, bool>> dashing;
  PropertyGridHooks hooks;
  hooks.EditAllowed = [&] { return allowed; };
  hooks.SetElementDashing = [&](int32_t element, bool off) {
    dashing.push_back({element, off});
    config::ElementSlot *e = model.Elements.Slot(element);
    e->SubType = off ? (e->SubType | 1) : (e->SubType & ~1);
  };
  hooks.SetPickedReference = [&](int32_t reference) { picked.push_back(reference); };
  hooks.HostCommunity = [](const std::string &host) { return host == "router.example" ? "public" : ""; };
  hooks.Workspace = [](properties::WorkspacePageSource &out) {
    out.Title = "Site";
    out.Settings.SizeX = 800;
    return true;
  };
  grid->SetHooks(hooks);
  model.FontNameList = {"Sans", "Serif"};

  enum Editor { kNone, kText, kSpin, kDrop, kIp, kColour, kBrowse };
  struct Case {
    int Page;  // 0 graph, 1 device, 2 workspace
    int32_t Target;  // -1: a page row
    const char *Label;
    Editor Opens;
    double Minimum = 0, Maximum = 0, Step = 0;
    int Decimals = 0;
    std::string Start = {};  // the spin's first text, the browse kind as a number
  };
  const std::vector<Case> cases = {
      {0, -1, "Title", kText},
      {0, -1, "Display Recording", kDrop},
      {0, -1, "XScale", kSpin, 0.01, 100, 2, 4, "1.0000"},
      {0, -1, "YMax", kSpin, -1000000, 1000000, 1000, 4, "0.0000"},  // the stored bound, not <Auto>
      {0, -1, "Graph Win Color", kColour},
      {0, -1, "Graph", kNone},
      {0, 10, "Target Title", kText},
      {0, 10, "Primary Target ID", kNone},
      {0, 10, "Aquirer Status", kNone},
      {0, 10, "Refresh Rate", kSpin, 100, 300000, 100, 0, "5000"},
      {0, 10, "History Size", kSpin, 10, 1000, 10, 0, "300"},
      {0, 10, "Multiplier", kSpin, -1000000, 1000000, 10, 4, "1.5000"},
      {0, 10, "SNMP Timeout", kSpin, 100, 100000, 100, 0, "2000"},
      {0, 10, "SNMP MIB/OID", kBrowse, 0, 0, 0, 0, "1"},
      {0, 10, "Type", kDrop},
      {0, 11, "Refresh Rate", kNone},  // a secondary's: its primary's, grey
      {0, 11, "SNMP Host", kNone},
      {1, -1, "Type", kNone},
      {1, -1, "IP", kIp},
      {1, -1, "FQDN", kText},
      {1, -1, "Picture", kBrowse, 0, 0, 0, 0, "6"},
      {1, -1, "Shape", kDrop},
      {1, -1, "Border Color", kColour},
      {1, 20, "Status", kNone},
      {1, 20, "Duration", kNone},
      {1, 20, "Alarm Operator", kDrop},
      {1, 20, "Alarm Warn Value", kText},
      {1, 21, "Details", kBrowse, 0, 0, 0, 0, "4"},
      {1, 30, "Latitude", kNone},
      {2, -1, "X-Size", kSpin, 50, 100000, 250, 0, "800"},
      {2, -1, "Default Graph Height", kSpin, 20, 200, 10, 0, "0"},
      {2, -1, "Graph Font Size", kDrop},
      {2, -1, "Point", kBrowse, 0, 0, 0, 0, "10"},
  };
  int shown = -1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Label);
    if (c.Page != shown) {
      grid->ShowProperties(c.Page == 0 ? 0 : -1, c.Page == 1 ? device : -1);
      shown = c.Page;
    }
    Node *node = c.Target == -1 ? grid->FindRow(c.Label, grid->GetRootAt(0)) : grid->FindTargetFieldRow(c.Target, c.Label);
    if (c.Page == 2 && std::string(c.Label) == "Point") node = grid->FindRow("Point", grid->FindRow("Second Reference Point"));
    ASSERT_NE(node, nullptr);
    clickRow(node);
    QWidget *editor = grid->CurrentEditor();
    Editor opened = kNone;
    if (editor == nullptr) opened = kNone;
    else if (dynamic_cast<CListSpin *>(editor)) opened = kSpin;
    else if (dynamic_cast<CComboInListView *>(editor)) opened = kDrop;
    else if (dynamic_cast<CIPEditCtrl *>(editor)) opened = kIp;
    else if (dynamic_cast<CColorPickerGrid *>(editor)) opened = kColour;
    else if (dynamic_cast<CListEditExt *>(editor)) opened = kBrowse;
    else opened = kText;
    EXPECT_EQ(opened, c.Opens);
    if (auto *spin = dynamic_cast<CListSpin *>(editor)) {
      EXPECT_EQ(spin->Minimum(), c.Minimum);
      EXPECT_EQ(spin->Maximum(), c.Maximum);
      EXPECT_EQ(spin->Step(), c.Step);
      EXPECT_EQ(spin->Decimals(), c.Decimals);
      EXPECT_EQ(spin->Field()->text().toStdString(), c.Start);
    }
    if (auto *browse = dynamic_cast<CListEditExt *>(editor)) {
      EXPECT_EQ(std::to_string(browse->Request().Kind), c.Start);
    }
    if (auto *drop = dynamic_cast<CComboInListView *>(editor)) {
      const std::vector<std::string> *choices = nullptr;
      ASSERT_TRUE(grid->GetItemInfo(node)->GetListData(0, choices));
      EXPECT_EQ(drop->count(), static_cast<int>(choices->size()));
    }
    if (auto *browse = dynamic_cast<CListEditExt *>(editor); browse != nullptr && c.Start == "1") {
      EXPECT_EQ(browse->Request().FirstName, "router.example");  // the group's host row
      EXPECT_EQ(browse->Request().SecondName, "public");
      EXPECT_EQ(browse->Request().FirstNumber, 10);
    }
    delete editor;
  }
  EXPECT_EQ(picked, (std::vector<int32_t>{2}));

  // The check cell toggles at the click, without an editor.
  grid->ShowProperties(-1, device);
  Node *dash = grid->FindRow("Draw Dash");
  clickRow(dash);
  EXPECT_EQ(grid->ValueOf(dash), "Enabled");
  EXPECT_EQ(dashing, (std::vector<std::pair<int32_t, bool>>{{device, false}}));
  EXPECT_EQ(grid->CurrentEditor(), nullptr);

  // Rows rewritten in place still open their editors.
  Node *fqdn = grid->FindRow("FQDN");
  grid->ResyncPage();
  EXPECT_EQ(grid->FindRow("FQDN"), fqdn);
  clickRow(fqdn);
  EXPECT_NE(qobject_cast<QLineEdit *>(grid->CurrentEditor()), nullptr);
  delete grid->CurrentEditor();

  // The lock-down: click, double click and Return open nothing, no check toggles.
  allowed = false;
  clickRow(fqdn);
  EXPECT_EQ(grid->CurrentEditor(), nullptr);
  const QPoint cell = grid->CellRect(grid->GetItemRow(fqdn), 1).center();
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
  EXPECT_EQ(grid->CurrentEditor(), nullptr);
  QTest::keyClick(grid.get(), Qt::Key_Return);
  EXPECT_EQ(grid->CurrentEditor(), nullptr);
  clickRow(dash);
  EXPECT_EQ(grid->ValueOf(dash), "Enabled");
  EXPECT_EQ(dashing.size(), 1u);
  // With the right to edit, Return opens the selected row's value editor,
  // as a click does.
  allowed = true;
  grid->SelectTreeItem(fqdn);
  QTest::keyClick(grid.get(), Qt::Key_Return);
  EXPECT_NE(qobject_cast<QLineEdit *>(grid->CurrentEditor()), nullptr);
  delete grid->CurrentEditor();
}


// A value edited from the keyboard alone: Down to the target's group, keypad
// + opens it, Down to "Refresh Rate", Return opens its number editor, Ctrl+A,
// 7000, Return store 7000 and close the editor; an editor opened by a click
// ends on Return the same way.
TEST_F(PropertiesGridTest, ReturnOpensAndEndsAnEditByKeysAsAfterAClick) {
  std::vector<std::string> stored;
  PropertyGridHooks hooks;
  hooks.Commit = [&](CPropertiesGrid &, Node *, const GridEditItem &item) {
    stored.push_back(item.Text.value_or("<cancelled>"));
    return false;
  };
  grid->SetHooks(hooks);
  grid->ShowProperties(0, -1);
  grid->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(0, 0).center());
  ASSERT_TRUE(grid->hasFocus());
  const auto key = [](int k, Qt::KeyboardModifiers m = {}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
    QApplication::processEvents();
  };
  // Down until the row is selected (bounded by the rows there are).
  const auto downTo = [&](Node *node) {
    for (int i = 0; i < 200 && grid->GetSelectedRow() != grid->GetItemRow(node); ++i) key(Qt::Key_Down);
    ASSERT_EQ(grid->GetSelectedRow(), grid->GetItemRow(node));
  };
  Node *group = grid->FindTargetRow(10);
  ASSERT_NE(group, nullptr);
  ASSERT_NO_FATAL_FAILURE(downTo(group));
  if (grid->IsCollapsed(group)) key(Qt::Key_Plus, Qt::KeypadModifier);
  Node *rate = grid->FindTargetFieldRow(10, "Refresh Rate");
  ASSERT_GE(grid->GetItemRow(rate), 0);
  ASSERT_NO_FATAL_FAILURE(downTo(rate));
  key(Qt::Key_Return);
  auto *spin = dynamic_cast<CListSpin *>(grid->CurrentEditor());
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), spin->Field());
  key(Qt::Key_A, Qt::ControlModifier);
  for (int k : {Qt::Key_7, Qt::Key_0, Qt::Key_0, Qt::Key_0}) key(k);
  key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() == nullptr; }, 5000));
  EXPECT_EQ(stored, (std::vector<std::string>{"7000"}));
  EXPECT_TRUE(grid->hasFocus());
  // Opened by a click: Return ends it too.
  clickRow(grid->FindTargetFieldRow(10, "Refresh Rate"));
  ASSERT_NE(dynamic_cast<CListSpin *>(grid->CurrentEditor()), nullptr);
  key(Qt::Key_A, Qt::ControlModifier);
  for (int k : {Qt::Key_6, Qt::Key_0, Qt::Key_0, Qt::Key_0}) key(k);
  key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() == nullptr; }, 5000));
  EXPECT_EQ(stored, (std::vector<std::string>{"7000", "6000"}));
}

// A target's title longer than its value cell: the editor a click opens
// shows the start of it (the character at the left edge of the field's
// text room is the first), and so does the editor opened after the title
// changed and the page was rewritten.
TEST_F(PropertiesGridTest, AnEditorOfAValueLongerThanItShowsItsStart) {
  const auto firstShown = [](QLineEdit *edit) {
    (void)edit->grab();  // a line edit moves its view to its cursor when it paints
    const QRect room = kttest::fieldTextRoom(edit);
    return edit->cursorPositionAt(QPoint(room.left() + 1, edit->height() / 2));
  };
  grid->ShowProperties(0, -1);
  grid->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
  Node *group = grid->FindTargetRow(10);
  ASSERT_NE(group, nullptr);
  grid->Expand(group, grid->GetItemRow(group));
  for (const std::string &title : {"First words of a title " + std::string(100, 'a') + " its end",
                                  "Second title begins so " + std::string(110, 'b') + " its end"}) {
    SCOPED_TRACE(title);
    properties::testing::Put(target(10).Title, title);
    grid->ResyncPage();
    ASSERT_EQ(value(10, "Target Title"), title);
    clickRow(grid->FindTargetFieldRow(10, "Target Title"));
    auto *edit = qobject_cast<QLineEdit *>(grid->CurrentEditor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdString(), title);
    ASSERT_FALSE(kttest::fieldShowsAll(edit)) << edit->width();
    EXPECT_EQ(firstShown(edit), 0) << "shows from \"" << edit->text().mid(firstShown(edit)).toStdString() << "\"";
    QTest::keyClick(edit, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->CurrentEditor() == nullptr; }, 5000));
  }
}

// The context menu by row: what it offers (enabled or greyed) and what the
// chosen command does; nothing under the lock-down.
TEST_F(PropertiesGridTest, TheContextMenuOffersTheRowsCommands) {
  bool allowed = true;
  std::vector<std::string> done;
  PropertyGridHooks hooks;
  hooks.EditAllowed = [&] { return allowed; };
  hooks.CopyTarget = [&](int32_t id) { done.push_back("copy " + std::to_string(id)); };
  hooks.DetachAction = [&](int32_t n, int32_t id) {
    done.push_back("detach " + std::to_string(n) + " of " + std::to_string(id));
  };
  hooks.AttachActions = [&](int32_t id) { done.push_back("attach " + std::to_string(id)); };
  grid->SetHooks(hooks);
  std::string offered;
  int choose = 0;
  grid->MenuChooser = [&](QMenu &menu) {
    offered.clear();
    for (QAction *a : menu.actions())
      offered += a->text().toStdString() + (a->isEnabled() ? "+ " : "- ");
    return choose;
  };
  struct Case {
    int32_t Target;  // the group (-1: the page root)
    const char *Label;
    std::string Offered;
    int Choose;
    std::string Done;
  };
  const std::vector<Case> cases = {
      {20, "Alarms: Target ID", "Copy+ Cut+ Paste- Delete+ Add- ", 8200, "copy 20"},
      {30, "Coords: Target ID", "Copy- Cut- Paste- Delete- Add- ", 8200, ""},
      {20, "Action Name (1)", "Delete Action+ Add Action- ", 8203, "detach 1 of 20"},
      {20, "Action State", "Delete Action+ Add Action- ", 0, ""},
      {20, "Actions", "Delete Action- Add Action+ ", 8204, "attach 20"},
      {-1, "Element", "Copy- Cut- Paste- Delete- Add+ ", 0, ""},
  };
  grid->ShowProperties(-1, device);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Label);
    Node *node = c.Target == -1 ? grid->GetRootAt(0)
                 : std::string(c.Label).find("Target ID") != std::string::npos ? grid->FindTargetRow(c.Target)
                                                                                : grid->FindTargetFieldRow(c.Target, c.Label);
    ASSERT_NE(node, nullptr);
    clickRow(node);
    done.clear();
    choose = c.Choose;
    grid->OnContextMenu(QPoint(10, 10));
    EXPECT_EQ(offered, c.Offered);
    EXPECT_EQ(done.empty() ? std::string() : done.front(), c.Done);
  }
  // A copied target: the element root offers paste; the graph root with two
  // targets offers paste and add.
  model.Clipboard.Entries.push_back(target(20));
  clickRow(grid->GetRootAt(0));
  grid->OnContextMenu(QPoint(10, 10));
  EXPECT_EQ(offered, "Copy- Cut- Paste+ Delete- Add+ ");
  grid->ShowProperties(0, -1);
  clickRow(grid->GetRootAt(0));
  grid->OnContextMenu(QPoint(10, 10));
  EXPECT_EQ(offered, "Copy- Cut- Paste+ Delete- Add+ ");
  // The alarm page has no "Add".
  grid->ShowProperties(-1, -1, {}, 20, true);
  clickRow(grid->FindTargetRow(20));
  grid->OnContextMenu(QPoint(10, 10));
  EXPECT_EQ(offered, "Copy+ Cut+ Paste- Delete+ ");
  // Under the lock-down no menu opens.
  allowed = false;
  offered = "none";
  EXPECT_EQ(grid->OnContextMenu(QPoint(10, 10)), 0);
  EXPECT_EQ(offered, "none");
}

}  // namespace
}  // namespace console

namespace console {
namespace {

// The names column at its default width shows every name whole ("Display
// Recording", "Graph Axis Scales", a device's rows), measured with the
// grid's own font, also in a font twice as large (as at a scale of 2) and
// after an expand shows deeper rows; the caption "Property" whole too.
TEST_F(PropertiesGridTest, EveryNameShowsWholeInTheNamesColumn) {
  grid->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
  const QFont normal = grid->font();
  QFont large = normal;
  large.setPixelSize(2 * QFontInfo(normal).pixelSize());
  for (const QFont &font : {normal, large}) {
    grid->setFont(font);
    for (const auto &[graph, element] : {std::pair<int32_t, int32_t>{0, -1}, {-1, device}, {-1, -1}}) {
      SCOPED_TRACE("page " + std::to_string(graph) + "/" + std::to_string(element) + " font " +
                   std::to_string(QFontInfo(font).pixelSize()));
      grid->ShowProperties(graph, element);
      // Every group opened as a person opens it, by a click on its box.
      for (int row = 0; row < grid->GetItemCount(); ++row) {
        Node *node = grid->GetTreeItemAt(row);
        if (!grid->HasChildren(node) || !grid->IsCollapsed(node)) continue;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->ExpandBoxRect(row).center());
        ASSERT_FALSE(grid->IsCollapsed(node)) << grid->LabelOf(node);
      }
      QApplication::processEvents();
      const QFontMetrics metrics(grid->font());
      std::set<std::string> seen;
      for (int row = 0; row < grid->GetItemCount(); ++row) {
        const std::string label = grid->LabelOf(grid->GetTreeItemAt(row));
        seen.insert(label);
        EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(label)) + gridtext::kTreeColumnExtra,
                  grid->LabelRect(row).width())
            << label;
      }
      if (graph == 0) {
        EXPECT_TRUE(seen.count("Display Recording") == 1 && seen.count("Graph Axis Scales") == 1);
      }
      QHeaderView *header = grid->Header();
      EXPECT_LE(header->fontMetrics().horizontalAdvance("Property") +
                    2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header),
                header->sectionSize(0));
      grid->viewport()->repaint();
      for (int row = 0; row < grid->GetItemCount(); ++row)
        EXPECT_FALSE(grid->GetItemInfo(grid->GetTreeItemAt(row))->ShowsTruncated(0)) << grid->LabelOf(grid->GetTreeItemAt(row));
    }
  }
  grid->setFont(normal);
  grid->ShowProperties(0, -1);
  QApplication::processEvents();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  EXPECT_TRUE(grid->grab().save(QString(KT_SCREENSHOT_DIR) + "/properties_names_whole.png"));
}

// At the column widths the grid keeps, a label or value cut short (the
// graph page's "Display Recording", a device's long texts) shows whole in
// the console's tooltip where the pointer rests on it.
TEST_F(PropertiesGridTest, CutLabelsAndValuesShowWholeInTheirTooltips) {
  grid->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
  for (const auto &[graph, element] : {std::pair<int32_t, int32_t>{0, -1}, {-1, device}}) {
    grid->ShowProperties(graph, element);
    QApplication::processEvents();
    const std::vector<std::string> cut = kttest::ExpectGridWholeOrTipped(*grid, graph >= 0 ? "graph" : "device");
    for (const std::string &text : cut) std::printf("cut at the grid's widths: %s\n", text.c_str());
  }
}

}  // namespace
}  // namespace console
