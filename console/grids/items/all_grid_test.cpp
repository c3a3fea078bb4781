// The items tree's category view on a fixture model: a golden dump of the
// built tree, change sequences that must leave the tree as a fresh build
// would make it, selection by item, and the rows no click edits.
#include "console/grids/items/all_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>

#include <functional>
#include <string>

#include "console/config/console_model.h"
#include "console/config/target_record.h"
#include "console/messages/grid_messages.h"
#include "console/messages/pane_messages.h"
#include "tests/qt_app.h"

namespace console {
namespace {

constexpr int32_t kShown = 3;

class AllGridTest : public ::testing::Test {
 protected:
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

}  // namespace
}  // namespace console
