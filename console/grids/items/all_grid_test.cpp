// The items tree's category view on a fixture model: a golden dump of the
// built tree, change sequences that must leave the tree as a fresh build
// would make it, selection by item, and the rows no click edits.
#include "console/grids/items/all_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>

#include "console/config/console_model.h"
#include "console/config/layout_file.h"
#include "console/config/layout_test_support.h"
#include "console/config/workspace_store.h"
#include "console/config/target_record.h"
#include "console/grids/grid_shot_probe.h"
#include "console/messages/grid_messages.h"
#include "console/messages/pane_messages.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

constexpr int32_t kShown = 3;

class AllGridTest : public ::testing::Test {
 public:
  void TestBody() override {}
  void SetUp() override {
    kttest::qtApp();
    model_.Workspaces.ShownNumber = kShown;
    model_.Graphs.Grow(3);
    graph(0, kShown, "Traffic");
    graph(1, 7, "Elsewhere");
    line("10.1.0.0", "255.255.0.0");       // 0
    device("core.example", "10.1.2.3");    // 1
    line("10.1.2.0", "255.255.255.255");   // 2
    device("", "10.1.2.9");                // 3
    device("", "");                        // 4
    element(config::kElementCloud);        // 5
    text("<b>Lab</b> notes");              // 6
    line("", "");                          // 7
    device("other.example", "10.9.9.9", 7);  // 8: another workspace
  }
  void graph(int32_t slot, int32_t workspace, const char *title) {
    config::GraphRecord &g = model_.Graphs.Slots[static_cast<size_t>(slot)];
    g.GraphID = slot;
    g.Workspace = workspace;
    config::SetText(g.Name, title);
  }
  int32_t element(uint8_t type, int32_t workspace = kShown) {
    const int32_t i = model_.Elements.AllocElementSlot();
    config::ElementSlot *e = model_.Elements.Slot(i);
    e->Type = type;
    e->Workspace = workspace;
    model_.Elements.CommitElement(i, 0);
    return i;
  }
  int32_t line(const char *ip, const char *mask) {
    const int32_t i = element(config::kElementLine);
    model_.Elements.Slot(i)->IP = ip;
    model_.Elements.Slot(i)->Mask = mask;
    return i;
  }
  int32_t device(const char *fqdn, const char *ip, int32_t workspace = kShown) {
    const int32_t i = element(config::kElementDevice, workspace);
    model_.Elements.Slot(i)->FQDN = fqdn;
    model_.Elements.Slot(i)->IP = ip;
    return i;
  }
  int32_t text(const char *detail) {
    const int32_t i = element(config::kElementText);
    model_.Elements.Slot(i)->DetailText = detail;
    return i;
  }
  std::string fresh() {
    CAllGrid other;
    other.SetModel(&model_);
    other.Rebuild();
    return other.Dump();
  }
  config::ConsoleModel model_;
};

TEST_F(AllGridTest, TheCategoryViewOfAWorkspace) {
  CAllGrid grid;
  grid.SetModel(&model_);
  grid.Rebuild();
  EXPECT_EQ(grid.Dump(),
            "1 0 \n"
            "2 11 Graphs\n"
            "3 2 Traffic [G 0]\n"
            "2 12 Elements\n"
            "3 10 Network Connection\n"
            "4 10 10.1.0.0(255.255.0.0) [E 0]\n"
            "4 3 10.1.2.0(255.255.255.255) [E 2]\n"
            "4 3 () [E 7]\n"
            "3 1 Device\n"
            "4 1 core.example [E 1]\n"
            "4 1 10.1.2.9 [E 3]\n"
            "4 1  [E 4]\n"
            "3 13 Internet Cloud\n"
            "4 13 0.0.0.0(0.0.0.0) [E 5]\n"
            "3 14 Text\n"
            "4 14 Lab notes [E 6]\n");
  EXPECT_EQ(grid.GetItemCount(), 16) << "every row open";
}

// F11 copies the shown rows: each row's text, then its tag, each followed by
// a TAB (an empty tag too), one line feed a row.
TEST_F(AllGridTest, TheCopyHoldsEveryRowsTag) {
  CAllGrid grid;
  grid.SetModel(&model_);
  grid.Rebuild();
  grid.resize(300, 400);
  grid.show();
  grid.setFocus();
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(&grid, Qt::Key_F11);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toUtf8(),
            QByteArray("\t\t\n"
                       "Graphs\t\t\n"
                       "Traffic\tG 0\t\n"
                       "Elements\t\t\n"
                       "Network Connection\t\t\n"
                       "10.1.0.0(255.255.0.0)\tE 0\t\n"
                       "10.1.2.0(255.255.255.255)\tE 2\t\n"
                       "()\tE 7\t\n"
                       "Device\t\t\n"
                       "core.example\tE 1\t\n"
                       "10.1.2.9\tE 3\t\n"
                       "\tE 4\t\n"
                       "Internet Cloud\t\t\n"
                       "0.0.0.0(0.0.0.0)\tE 5\t\n"
                       "Text\t\t\n"
                       "Lab notes\tE 6\t\n"));
}

// Each change through the side bar's messages leaves the tree as a fresh
// build of the model makes it.
TEST_F(AllGridTest, ChangeSequencesEqualAFreshBuild) {
  CAllGrid grid;
  grid.SetModel(&model_);
  grid.resize(300, 500);
  grid.show();
  grid.Rebuild();
  struct Step {
    const char *what;
    std::function<void()> change;
  };
  int32_t added = -1;
  const std::vector<Step> steps = {
      {"a device added",
       [&] {
         added = device("new.example", "10.1.2.50");
         grid.OnSideBarMessage(CAllGrid::kMsgElementAdded, uintptr_t(-1), added);
       }},
      {"its name edited",
       [&] {
         model_.Elements.Slot(added)->FQDN = "renamed.example";
         grid.OnSideBarMessage(msg::MsgElementChanged, 0, added);
       }},
      {"a graph titled like a category",
       [&] {
         graph(2, kShown, "Device");
         grid.OnSideBarMessage(CAllGrid::kMsgGraphAdded, uintptr_t(-1), 2);
       }},
      {"a device added after it",
       [&] {
         const int32_t d = device("late.example", "10.1.2.51");
         grid.OnSideBarMessage(CAllGrid::kMsgElementAdded, uintptr_t(-1), d);
       }},
      {"the graph deleted",
       [&] {
         model_.Graphs.Slots[2].GraphID = -1;
         grid.OnSideBarMessage(CAllGrid::kMsgGraphGone, uintptr_t(-1), 2);
       }},
      {"a device deleted",
       [&] {
         model_.Elements.FreeElementSlot(1);
         grid.OnSideBarMessage(CAllGrid::kMsgElementDeleted, uintptr_t(-1), 1);
       }},
      {"an element of another workspace",
       [&] {
         const int32_t d = device("away.example", "10.7.7.7", 7);
         grid.OnSideBarMessage(CAllGrid::kMsgElementAdded, uintptr_t(-1), d);
       }},
  };
  for (const Step &s : steps) {
    s.change();
    EXPECT_EQ(grid.Dump(), fresh()) << s.what;
  }
  // The graph slot reused: its rows left no stale tag behind.
  graph(2, kShown, "Reused");
  grid.OnSideBarMessage(CAllGrid::kMsgGraphAdded, uintptr_t(-1), 2);
  EXPECT_EQ(grid.RowsOf(-1, 2).size(), 1u);
  EXPECT_EQ(grid.Dump(), fresh());
}

TEST_F(AllGridTest, SelectionFollowsTheCanvasAndNoClickEdits) {
  CAllGrid grid;
  grid.SetModel(&model_);
  grid.resize(300, 500);
  grid.show();
  QApplication::processEvents();
  grid.Rebuild();
  grid.OnSideBarMessage(msg::MsgSelectionChanged, 3, -1);
  ASSERT_NE(grid.GetSelectedItem(), nullptr);
  EXPECT_EQ(grid.TagOf(grid.GetSelectedItem()), "E 3");
  grid.OnSideBarMessage(msg::MsgSelectionChanged, uintptr_t(-1), 0);
  EXPECT_EQ(grid.TagOf(grid.GetSelectedItem()), "G 0");
  grid.OnSideBarMessage(msg::MsgSelectionChanged, 42, -1);  // no row: unchanged
  EXPECT_EQ(grid.TagOf(grid.GetSelectedItem()), "G 0");
  // A double click on a row with children neither opens nor closes it; no
  // click or Return opens an editor.
  CSuperGridCtrl::CTreeItem *graphs = grid.GetParentItem(grid.GetSelectedItem());
  const QPoint at = grid.CellRect(grid.GetItemRow(graphs), 0).center();
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
  EXPECT_FALSE(grid.IsCollapsed(graphs));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
  QTest::keyClick(&grid, Qt::Key_Return);
  EXPECT_EQ(grid.CurrentEditor(), nullptr);
  // Only a graph's row has the graph menu.
  grid.SelectItemRow(-1, 0);
  std::unique_ptr<QMenu> menu(grid.BuildGraphMenu(&grid));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions().size(), 3);
  grid.SelectItemRow(6, -1);
  EXPECT_EQ(grid.BuildGraphMenu(&grid), nullptr);
  QDir().mkpath(KT_SCREENSHOT_DIR);
  grid.grab().save(QString(KT_SCREENSHOT_DIR) + "/items_tree_categories.png");
}

// The network view of a second fixture: networks nested by containment, a
// duplicate network, a bad network, connection points, devices and graph
// targets with and without a network, filed by the rules of the view.
class NetworkViewTest : public AllGridTest {
 public:
  void SetUp() override {
    kttest::qtApp();
    model_.Workspaces.ShownNumber = kShown;
    model_.Graphs.Grow(4);
    graph(0, kShown, "Traffic");
    graph(1, 7, "Elsewhere");
    line("10.1.0.0", "255.255.0.0");                         // 0
    line("10.0.0.0", "255.0.0.0");                           // 1
    line("10.1.0.0", "255.255.0.0");                         // 2: the same network again
    line("10.1.2.3", "255.255.0.0");                         // 3: bad
    line("10.1.2.3", "255.255.255.255");                     // 4: connection point
    line("192.168.9.9", "255.255.255.255");                  // 5: point of no network
    line("", "");                                            // 6: unspecified
    masked(device("core.example", "10.1.2.3"), "255.255.0.0");  // 7
    masked(device("", "192.168.1.5"), "255.255.255.0");      // 8: no network holds it
    device("", "10.1.2.4");                                  // 9: no mask
    masked(device("", "255.255.255.255"), "255.0.0.0");      // 10
    masked(device("", "10.200.0.1"), "255.0.0.0");           // 11
    element(config::kElementCloud);                          // 12
    text("notes");                                           // 13
    masked(device("away.example", "10.1.9.9", 7), "255.255.0.0");  // 14
    target(1, 0, "core.example", "Ping");
    target(2, 0, "10.1.2.3", "Load");
    target(3, 0, "172.16.0.1", "Disk");
    target(4, 1, "10.1.2.3", "Far");
  }
  void masked(int32_t element, const char *mask) { model_.Elements.Slot(element)->Mask = mask; }
  void target(int32_t id, int32_t graphSlot, const char *host, const char *title) {
    config::TargetRecord r;
    r.TargetId = id;
    r.GraphId = graphSlot;
    r.Workspace = model_.Graphs.Slots[static_cast<size_t>(graphSlot)].Workspace;
    config::SetText(r.Host, host);
    config::SetText(r.Title, title);
    model_.Targets.Records.push_back(r);
    if (model_.Targets.IdMap.size() <= size_t(id)) model_.Targets.IdMap.resize(size_t(id) + 1, -1);
    model_.Targets.IdMap[size_t(id)] = model_.Targets.Count() - 1;
  }
  void build(CAllGrid &grid, bool dot) {
    grid.SetModel(&model_);
    grid.SetCategoryView(false);
    grid.SetDotNotation(dot);
    grid.Rebuild();
  }
  // Every row with the texts of its ancestors, sorted: the tree's shape
  // without the order of siblings (a moved row comes last among its new
  // siblings, a build files it in table order).
  static std::string shape(const CAllGrid &grid) {
    std::vector<std::string> lines;
    std::function<void(CSuperGridCtrl::CTreeItem *, const std::string &)> walk =
        [&](CSuperGridCtrl::CTreeItem *node, const std::string &path) {
          const CItemInfo *info = grid.GetItemInfo(node);
          const std::string here = path + " > " + info->GetItemText();
          lines.push_back(here + " {" + std::to_string(info->GetImage()) + "} [" + grid.TagOf(node) + "]");
          CSuperGridCtrl::POSITION pos = grid.FirstChildPosition(node);
          while (pos != 0) walk(grid.NextChild(node, pos), here);
        };
    for (int k = 0; k < grid.GetRootItemCount(); ++k) walk(grid.GetRootAt(k), "");
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string &l : lines) out += l + "\n";
    return out;
  }
  std::string freshShape(bool dot) {
    CAllGrid other;
    build(other, dot);
    return shape(other);
  }
};

TEST_F(NetworkViewTest, NetworksNestAndHoldTheirItemsInBothNotations) {
  CAllGrid grid;
  build(grid, false);
  EXPECT_EQ(grid.Dump(),
            "1 0 \n"
            "2 4 Unspecified Devices\n"
            "3 4 10.1.2.4 [E 9]\n"
            "2 5 Unattached Devices\n"
            "3 5 192.168.1.5 [E 8]\n"
            "3 5 255.255.255.255 [E 10]\n"
            "2 6 Unspecified Networks\n"
            "3 6 No Data [E 6]\n"
            "2 7 Unattached Network Points\n"
            "3 7 192.168.9.9 [E 5]\n"
            "2 8 Bad Networks\n"
            "3 8 10.1.2.3 [E 3]\n"
            "2 9 Unattached Targets\n"
            "3 9 172.16.0.1(Disk) [G 0 T 3]\n"
            "2 10 10.0.0.0/8 [E 1]\n"
            "3 10 10.1.0.0/16 [E 0]\n"
            "4 1 Device\n"
            "5 1 core.example [E 7]\n"
            "4 2 Graph Target\n"
            "5 2 core.example(Traffic:Ping) [G 0 T 1]\n"
            "5 2 core.example(Traffic:Load) [G 0 T 2]\n"
            "4 3 Connection Points\n"
            "5 3 10.1.2.3/32 [E 4]\n"
            "3 1 Device\n"
            "4 1 10.200.0.1 [E 11]\n"
            "3 2 Graph Target\n"
            "3 3 Connection Points\n");
  // Only the root is open: it, the six catch-all rows and the top network.
  EXPECT_EQ(grid.GetItemCount(), 8);

  CAllGrid dot;
  build(dot, true);
  std::string expected = grid.Dump();
  for (const auto &[slash, dotted] : std::vector<std::pair<std::string, std::string>>{
           {"10.0.0.0/8", "10.0.0.0(255.0.0.0)"},
           {"10.1.0.0/16", "10.1.0.0(255.255.0.0)"},
           {"10.1.2.3/32", "10.1.2.3(255.255.255.255)"}})
    expected.replace(expected.find(slash), slash.size(), dotted);
  EXPECT_EQ(dot.Dump(), expected);
}

// Edge cases of filing, each on a small workspace of its own.
TEST_F(NetworkViewTest, EdgeCasesOfFiling) {
  struct Case {
    const char *what;
    std::function<void(NetworkViewTest &)> fill;
    const char *dump;  // slash notation, the catch-all rows left out when empty
  };
  const std::vector<Case> cases = {
      {"0.0.0.0/0 holds every network and device",
       [](NetworkViewTest &t) {
         t.line("10.0.0.0", "255.0.0.0");
         t.line("0.0.0.0", "0.0.0.0");
         t.masked(t.device("", "192.168.1.1"), "255.255.255.0");
       },
       "2 10 0.0.0.0/0 [E 1]\n3 10 10.0.0.0/8 [E 0]\n4 1 Device\n4 2 Graph Target\n4 3 Connection Points\n"
       "3 1 Device\n4 1 192.168.1.1 [E 2]\n3 2 Graph Target\n3 3 Connection Points\n"},
      {"a /16 filed before the /8 that holds it (table order) still nests",
       [](NetworkViewTest &t) {
         t.line("10.1.0.0", "255.255.0.0");
         t.line("10.0.0.0", "255.0.0.0");
       },
       "2 10 10.0.0.0/8 [E 1]\n3 10 10.1.0.0/16 [E 0]\n4 1 Device\n4 2 Graph Target\n4 3 Connection Points\n"
       "3 1 Device\n3 2 Graph Target\n3 3 Connection Points\n"},
      {"the mask 255.0.255.0 counts 16 bits; octal and hex network addresses",
       [](NetworkViewTest &t) {
         t.line("012.0.0.0", "255.0.0.0");
         t.masked(t.device("", "0xa.1.2.3"), "255.0.255.0");
       },
       "2 10 012.0.0.0/8 [E 0]\n3 1 Device\n4 1 0xa.1.2.3 [E 1]\n3 2 Graph Target\n3 3 Connection Points\n"},
      {"a graph target named by a device's FQDN is filed by its address",
       [](NetworkViewTest &t) {
         t.line("10.0.0.0", "255.0.0.0");
         t.masked(t.device("host1", "10.4.4.4"), "255.0.0.0");
         t.graph(2, kShown, "Graph 1");
         t.target(7, 2, "host1", "Ping");
       },
       "2 10 10.0.0.0/8 [E 0]\n3 1 Device\n4 1 host1 [E 1]\n3 2 Graph Target\n4 2 host1(Graph 1:Ping) [G 2 T 7]\n"
       "3 3 Connection Points\n"},
  };
  for (const Case &c : cases) {
    NetworkViewTest t;
    t.model_.Workspaces.ShownNumber = kShown;
    t.model_.Graphs.Grow(4);
    c.fill(t);
    CAllGrid grid;
    t.build(grid, false);
    std::string dump = grid.Dump();
    for (int k = 0; k < 6; ++k) {
      const std::string line = "2 " + std::to_string(4 + k) + " " + CAllGrid::kCatchAll[k] + "\n";
      const size_t at = dump.find(line);
      if (at != std::string::npos) dump.erase(at, line.size());
    }
    EXPECT_EQ(dump, std::string("1 0 \n") + c.dump) << c.what;
  }
}

// Each change through the side bar's messages leaves the tree holding what
// a fresh build holds, in the same places.
TEST_F(NetworkViewTest, ChangeSequencesEqualAFreshBuild) {
  CAllGrid grid;
  grid.resize(300, 500);
  grid.show();
  build(grid, false);
  auto changed = [&](int32_t e) { grid.OnSideBarMessage(msg::MsgElementChanged, uintptr_t(-1), e); };
  struct Step {
    const char *what;
    std::function<void()> change;
  };
  const std::vector<Step> steps = {
      {"a device's address edited into a network",
       [&] {
         model_.Elements.Slot(8)->IP = "10.1.7.7";
         changed(8);
       }},
      {"and out of it again",
       [&] {
         model_.Elements.Slot(8)->IP = "192.168.1.5";
         changed(8);
       }},
      {"a device's mask emptied",
       [&] {
         model_.Elements.Slot(11)->Mask = "";
         changed(11);
       }},
      {"a network turning bad",
       [&] {
         model_.Elements.Slot(0)->IP = "10.1.0.5";
         changed(0);
       }},
      {"and good again",
       [&] {
         model_.Elements.Slot(0)->IP = "10.1.0.0";
         changed(0);
       }},
      {"a network narrowed in its place",
       [&] {
         model_.Elements.Slot(11)->Mask = "255.0.0.0";
         changed(11);
         model_.Elements.Slot(1)->Mask = "255.128.0.0";
         changed(1);
       }},
      {"an unspecified connection given a network",
       [&] {
         model_.Elements.Slot(6)->IP = "192.168.1.0";
         model_.Elements.Slot(6)->Mask = "255.255.255.0";
         changed(6);
       }},
      {"a connection point moved out of its network",
       [&] {
         model_.Elements.Slot(4)->IP = "172.20.0.1";
         changed(4);
       }},
      {"a graph titled \"Device\" added with a target",
       [&] {
         graph(2, kShown, "Device");
         target(5, 2, "10.1.2.3", "Ping");
         grid.OnSideBarMessage(CAllGrid::kMsgGraphAdded, uintptr_t(-1), 2);
       }},
      {"a device added after it",
       [&] {
         const int32_t d = device("late.example", "10.1.2.51");
         masked(d, "255.255.0.0");
         grid.OnSideBarMessage(CAllGrid::kMsgElementAdded, uintptr_t(-1), d);
       }},
      {"a target's title edited",
       [&] {
         config::SetText(model_.Targets.Records[1].Title, "Load average");
         grid.OnSideBarMessage(CAllGrid::kMsgTargetEdited, uintptr_t(-1), 2);
       }},
      {"a graph shown in three target rows deleted",
       [&] {
         model_.Graphs.Slots[0].GraphID = -1;
         grid.OnSideBarMessage(CAllGrid::kMsgGraphGone, uintptr_t(-1), 0);
       }},
      {"a device deleted",
       [&] {
         model_.Elements.FreeElementSlot(11);
         grid.OnSideBarMessage(CAllGrid::kMsgElementDeleted, uintptr_t(-1), 11);
       }},
      {"a network deleted",
       [&] {
         model_.Elements.FreeElementSlot(0);
         grid.OnSideBarMessage(CAllGrid::kMsgElementDeleted, uintptr_t(-1), 0);
       }},
  };
  for (const Step &s : steps) {
    s.change();
    EXPECT_EQ(shape(grid), freshShape(false)) << s.what;
  }
}

// A target row no network holds gains the graph's title when the target is
// edited; one whose target left the table stops nothing.
TEST_F(NetworkViewTest, TargetRefreshes) {
  CAllGrid grid;
  build(grid, false);
  config::SetText(model_.Targets.Records[2].Title, "Disk C");
  // Target 1 leaves the table first: its row is passed over.
  model_.Targets.IdMap[1] = -1;
  grid.BuildNetworkView(-1, -1, 3);
  const std::vector<CSuperGridCtrl::CTreeItem *> rows = grid.RowsOf(-1, 0);
  std::vector<std::string> texts;
  for (auto *r : rows) texts.push_back(grid.GetItemInfo(r)->GetItemText());
  EXPECT_EQ(texts, (std::vector<std::string>{"172.16.0.1(Traffic:Disk C)", "core.example(Traffic:Ping)",
                                             "core.example(Traffic:Load)"}));
  // The host edited into a network: the row moves under its network.
  config::SetText(model_.Targets.Records[2].Host, "10.1.2.3");
  grid.OnSideBarMessage(msg::MsgTargetListChanged, uintptr_t(-1), 3);
  ASSERT_EQ(grid.RowsOf(-1, 0).size(), 3u);
  EXPECT_EQ(grid.GetItemInfo(grid.GetParentItem(grid.RowsOf(-1, 0)[2]))->GetItemText(), "Graph Target");
  // A target removed: its row goes.
  grid.OnSideBarMessage(msg::MsgTargetRemoved, uintptr_t(-1), 2);
  EXPECT_EQ(grid.RowsOf(-1, 0).size(), 2u);
}

// The option commands rebuild the tree only when the option changes.
TEST_F(NetworkViewTest, OptionCommandsRebuildTheTree) {
  CAllGrid grid;
  grid.SetModel(&model_);
  grid.Rebuild();
  EXPECT_NE(grid.Dump().find("Elements"), std::string::npos);
  CSuperGridCtrl::CTreeItem *before = grid.GetRootAt(0);
  EXPECT_TRUE(grid.OnOptionCommand(CAllGrid::kCmdByCategory));
  EXPECT_EQ(grid.GetRootAt(0), before) << "already set: no rebuild";
  EXPECT_TRUE(grid.OnOptionCommand(CAllGrid::kCmdByNetwork));
  EXPECT_EQ(grid.Dump().find("Elements"), std::string::npos);
  EXPECT_NE(grid.Dump().find("10.1.0.0(255.255.0.0)"), std::string::npos);
  EXPECT_TRUE(grid.OptionChecked(CAllGrid::kCmdDotNotation));
  EXPECT_TRUE(grid.OnOptionCommand(CAllGrid::kCmdSlashNotation));
  EXPECT_NE(grid.Dump().find("10.1.0.0/16"), std::string::npos);
  EXPECT_TRUE(grid.OptionChecked(CAllGrid::kCmdSlashNotation));
  EXPECT_FALSE(grid.OnOptionCommand(907));
  grid.resize(300, 400);
  grid.show();
  grid.SelectItemRow(7, -1);
  QApplication::processEvents();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = grid.grab().toImage();
  shot.save(QString(KT_SCREENSHOT_DIR) + "/items_tree_networks.png");
  // Probed: each row shows its own picture (the brackets' colours), the
  // selected device's row the tree's focus colour (COLORREF 0x0000C0).
  auto rowHas = [&](const std::string &text, QColor colour) {
    for (int row = 0; row < grid.GetItemCount(); ++row)
      if (grid.GetItemInfo(grid.GetTreeItemAt(row))->GetItemText() == text)
        return gridtest::RowShowsColour(shot, &grid, grid, row, colour);
    return false;
  };
  EXPECT_TRUE(rowHas("Unspecified Networks", QColor(30, 160, 30)));
  EXPECT_TRUE(rowHas("Bad Networks", QColor(210, 30, 30)));
  EXPECT_TRUE(rowHas("10.0.0.0/8", QColor(30, 60, 210)));
  EXPECT_FALSE(rowHas("Bad Networks", QColor(30, 60, 210)));
  EXPECT_TRUE(rowHas("core.example", QColor(0xC0, 0, 0)));
  EXPECT_FALSE(rowHas("10.0.0.0/8", QColor(0xC0, 0, 0)));
}

// The fixture workspace in the real store: written with the layout store,
// read back as the console reads it, and shown in both views and both
// notations. 30 devices on four networks (a /16 holding two /24s, and a
// /24 of its own), a bad network, a connection point, a connection without
// address, a cloud, a text, graph targets filed by address and by name,
// targets of no network, and items of another workspace left out.
class StoredFixtureTest : public ::testing::Test {
 protected:
  static constexpr int32_t kCampus = 2, kOther = 5;
  void SetUp() override {
    kttest::qtApp();
    config::LayoutContents c;
    for (int32_t number : {kCampus, kOther}) {
      config::LayoutWorkspace ws;
      config::ReadWorkspaceRecord(9999, ws.Record, 0);  // the defaults
      config::SetText(ws.Record.Title, number == kCampus ? "Campus" : "Other");
      ws.Number = number;
      c.Workspaces.push_back(ws);
    }
    auto element = [&](uint8_t type, std::string ip, std::string mask, std::string fqdn = "",
                       int32_t workspace = kCampus) {
      config::ElementStoreRecord e;
      e.Workspace = workspace;
      e.Type = type;
      e.IP = std::move(ip);
      e.Mask = std::move(mask);
      e.FQDN = std::move(fqdn);
      const int32_t n = int32_t(c.Elements.size());
      e.Rect = {10 + n * 5, 10, 40 + n * 5, 40};
      c.Elements.push_back(e);
    };
    element(config::kElementLine, "172.16.0.0", "255.255.0.0");        // 0
    element(config::kElementLine, "172.16.1.0", "255.255.255.0");      // 1
    element(config::kElementLine, "172.16.2.0", "255.255.255.0");      // 2
    element(config::kElementLine, "192.168.50.0", "255.255.255.0");    // 3
    element(config::kElementLine, "172.16.1.77", "255.255.0.0");       // 4: bad
    element(config::kElementLine, "172.16.2.1", "255.255.255.255");    // 5: connection point
    element(config::kElementLine, "", "");                             // 6
    element(config::kElementCloud, "", "");                            // 7
    element(config::kElementText, "", "");                             // 8
    c.Elements.back().DetailText = "<i>Wiring</i> closet";
    for (int k = 0; k < 10; ++k)  // 9-18
      element(config::kElementDevice, "172.16.1." + std::to_string(10 + k), "255.255.255.0",
              k % 2 == 0 ? "pc1-" + std::to_string(k) + ".campus" : "");
    for (int k = 0; k < 10; ++k)  // 19-28
      element(config::kElementDevice, "172.16.2." + std::to_string(10 + k), "255.255.255.0",
              k % 2 == 0 ? "pc2-" + std::to_string(k) + ".campus" : "");
    for (int k = 0; k < 5; ++k)  // 29-33
      element(config::kElementDevice, "172.16.9." + std::to_string(1 + k), "255.255.255.0");
    for (int k = 0; k < 3; ++k)  // 34-36
      element(config::kElementDevice, "192.168.50." + std::to_string(20 + k), "255.255.255.0",
              "srv-" + std::to_string(k) + ".lab");
    element(config::kElementDevice, "10.99.0.1", "255.255.255.0", "far.example");  // 37
    element(config::kElementDevice, "172.16.1.200", "");                           // 38: no mask
    element(config::kElementDevice, "172.16.1.10", "255.255.255.0", "away", kOther);  // 39
    for (int32_t slot = 0; slot < 3; ++slot) {
      config::GraphRecord g;
      g.GraphID = slot;
      g.Workspace = slot < 2 ? kCampus : kOther;
      config::SetText(g.Name, slot == 0 ? "Core" : slot == 1 ? "Edge" : "Far");
      g.Rect = {500, 20 + slot * 120, 640, 120 + slot * 120};
      c.Graphs.push_back(g);
    }
    auto target = [&](int32_t graph, const char *host, const char *title) {
      const int32_t id = int32_t(c.Targets.size());
      config::TargetRecord t = config::testing::MakeTarget(-1, id, 1, host, graph == 2 ? kOther : kCampus);
      t.TargetId = id;
      t.GraphId = graph;
      t.Role = graph == -1 ? 1 : 0;
      config::SetText(t.Title, title);
      c.Targets.push_back(t);
    };
    target(0, "172.16.1.10", "Ping");    // 0: by address, a device with a name
    target(0, "pc2-0.campus", "HTTP");   // 1: by a device's name
    target(1, "10.99.0.1", "Uptime");    // 2: no network holds it
    target(1, "203.0.113.5", "DNS");     // 3: no device, no network
    target(2, "172.16.1.10", "Far");     // 4: a graph of the other workspace
    target(-1, "172.16.1.11", "Alarm");  // 5: an alarm target
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);
    config::testing::LoadModel(model_);
    model_.Workspaces.ShownNumber = kCampus;
    ASSERT_EQ(model_.Elements.Slot(38)->IP, "172.16.1.200");
    ASSERT_EQ(std::string(config::TextOf(model_.Targets.Records[1].Host)), "pc2-0.campus");
  }
  std::string dump(bool byCategory, bool dot) {
    CAllGrid grid;
    grid.SetModel(&model_);
    grid.SetCategoryView(byCategory);
    grid.SetDotNotation(dot);
    grid.Rebuild();
    return grid.Dump();
  }
  kttest::TestRoot root_;
  config::ConsoleModel model_;
};

// The device rows of a network, as the rules give them: the FQDN, else the
// address, tag "E %i", at depth `depth`.
std::string deviceRows(int depth, int first, const std::string &prefix, int from, int count, bool namedEven,
                       const std::string &name, int image = 1) {
  std::string out;
  for (int k = 0; k < count; ++k) {
    const std::string text =
        namedEven && k % 2 == 0 ? name + std::to_string(k) + ".campus" : prefix + std::to_string(from + k);
    out += std::to_string(depth) + " " + std::to_string(image) + " " + text + " [E " + std::to_string(first + k) +
           "]\n";
  }
  return out;
}

TEST_F(StoredFixtureTest, GoldenDumpsOfBothViews) {
  const std::string slash =
      "1 0 \n"
      "2 4 Unspecified Devices\n"
      "3 4 172.16.1.200 [E 38]\n"
      "2 5 Unattached Devices\n"
      "3 5 far.example [E 37]\n"
      "2 6 Unspecified Networks\n"
      "3 6 No Data [E 6]\n"
      "2 7 Unattached Network Points\n"
      "2 8 Bad Networks\n"
      "3 8 172.16.1.77 [E 4]\n"
      "2 9 Unattached Targets\n"
      "3 9 far.example(Uptime) [G 1 T 2]\n"
      "3 9 203.0.113.5(DNS) [G 1 T 3]\n"
      "2 10 172.16.0.0/16 [E 0]\n"
      "3 10 172.16.1.0/24 [E 1]\n"
      "4 1 Device\n" +
      deviceRows(5, 9, "172.16.1.", 10, 10, true, "pc1-") +
      "4 2 Graph Target\n"
      "5 2 pc1-0.campus(Core:Ping) [G 0 T 0]\n"
      "4 3 Connection Points\n"
      "3 10 172.16.2.0/24 [E 2]\n"
      "4 1 Device\n" +
      deviceRows(5, 19, "172.16.2.", 10, 10, true, "pc2-") +
      "4 2 Graph Target\n"
      "5 2 pc2-0.campus(Core:HTTP) [G 0 T 1]\n"
      "4 3 Connection Points\n"
      "5 3 172.16.2.1/32 [E 5]\n"
      "3 1 Device\n" +
      deviceRows(4, 29, "172.16.9.", 1, 5, false, "") +
      "3 2 Graph Target\n"
      "3 3 Connection Points\n"
      "2 10 192.168.50.0/24 [E 3]\n"
      "3 1 Device\n"
      "4 1 srv-0.lab [E 34]\n"
      "4 1 srv-1.lab [E 35]\n"
      "4 1 srv-2.lab [E 36]\n"
      "3 2 Graph Target\n"
      "3 3 Connection Points\n";
  EXPECT_EQ(dump(false, false), slash);

  std::string dot = slash;
  for (const auto &[from, to] : std::vector<std::pair<std::string, std::string>>{
           {"172.16.0.0/16", "172.16.0.0(255.255.0.0)"},
           {"172.16.1.0/24", "172.16.1.0(255.255.255.0)"},
           {"172.16.2.0/24", "172.16.2.0(255.255.255.0)"},
           {"192.168.50.0/24", "192.168.50.0(255.255.255.0)"},
           {"172.16.2.1/32", "172.16.2.1(255.255.255.255)"}}) {
    ASSERT_NE(dot.find(from), std::string::npos) << from;
    dot.replace(dot.find(from), from.size(), to);
  }
  EXPECT_EQ(dump(false, true), dot);

  const std::string byCategory =
      "1 0 \n"
      "2 11 Graphs\n"
      "3 2 Core [G 0]\n"
      "3 2 Edge [G 1]\n"
      "2 12 Elements\n"
      "3 10 Network Connection\n"
      "4 10 172.16.0.0(255.255.0.0) [E 0]\n"
      "4 10 172.16.1.0(255.255.255.0) [E 1]\n"
      "4 10 172.16.2.0(255.255.255.0) [E 2]\n"
      "4 10 192.168.50.0(255.255.255.0) [E 3]\n"
      "4 10 172.16.1.77(255.255.0.0) [E 4]\n"
      "4 3 172.16.2.1(255.255.255.255) [E 5]\n"
      "4 3 () [E 6]\n"
      "3 1 Device\n" +
      deviceRows(4, 9, "172.16.1.", 10, 10, true, "pc1-") + deviceRows(4, 19, "172.16.2.", 10, 10, true, "pc2-") +
      deviceRows(4, 29, "172.16.9.", 1, 5, false, "") +
      "4 1 srv-0.lab [E 34]\n"
      "4 1 srv-1.lab [E 35]\n"
      "4 1 srv-2.lab [E 36]\n"
      "4 1 far.example [E 37]\n"
      "4 1 172.16.1.200 [E 38]\n"
      "3 13 Internet Cloud\n"
      "4 13 0.0.0.0(0.0.0.0) [E 7]\n"
      "3 14 Text\n"
      "4 14 Wiring closet [E 8]\n";
  EXPECT_EQ(dump(true, true), byCategory);
  // In slash notation only the masks' texts differ.
  std::string byCategorySlash = dump(true, false);
  EXPECT_NE(byCategorySlash.find("4 10 172.16.0.0/16 [E 0]\n"), std::string::npos);
  EXPECT_NE(byCategorySlash.find("4 3 /0 [E 6]\n"), std::string::npos);
  EXPECT_NE(byCategorySlash.find("4 13 0.0.0.0/0 [E 7]\n"), std::string::npos);
}

}  // namespace
}  // namespace console
