#include "console/grids/grid_tree.h"

#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace console {
namespace {

using Node = GridTree::CTreeItem;

CItemInfo *row(const std::string &text) {
  auto *info = new CItemInfo;
  info->SetItemText(text);
  return info;
}

// Every node of the tree, in pre-order, shown or not.
std::vector<Node *> allNodes(const GridTree &t) {
  std::vector<Node *> out;
  std::function<void(Node *)> walk = [&](Node *n) {
    out.push_back(n);
    GridTree::POSITION pos = t.FirstChildPosition(n);
    while (pos != 0) walk(t.NextChild(n, pos));
  };
  for (int i = 0; i < t.GetRootItemCount(); ++i) walk(t.GetRootAt(i));
  return out;
}

// The shown nodes, built from scratch: roots in order, each followed by its
// children when it is expanded.
std::vector<Node *> shownFromScratch(const GridTree &t) {
  std::vector<Node *> out;
  std::function<void(Node *)> walk = [&](Node *n) {
    out.push_back(n);
    if (t.IsCollapsed(n)) return;
    GridTree::POSITION pos = t.FirstChildPosition(n);
    while (pos != 0) walk(t.NextChild(n, pos));
  };
  for (int i = 0; i < t.GetRootItemCount(); ++i) walk(t.GetRootAt(i));
  return out;
}

// Checks the row cache against the tree; a failure names the step.
void checkRows(const GridTree &t, const std::string &step) {
  const std::vector<Node *> shown = shownFromScratch(t);
  ASSERT_EQ(t.GetItemCount(), static_cast<int>(shown.size())) << step;
  std::set<Node *> shownSet(shown.begin(), shown.end());
  for (int r = 0; r < t.GetItemCount(); ++r) {
    ASSERT_EQ(t.GetTreeItemAt(r), shown[static_cast<size_t>(r)]) << step << " row " << r;
    ASSERT_EQ(t.GetItemRow(shown[static_cast<size_t>(r)]), r) << step << " row " << r;
  }
  const std::vector<Node *> all = allNodes(t);
  std::set<Node *> allSet(all.begin(), all.end());
  // Each root's subtree nodes, one root after another, are every node in
  // pre-order, hidden ones included.
  std::vector<Node *> subtrees;
  for (int i = 0; i < t.GetRootItemCount(); ++i) {
    const std::vector<Node *> part = t.SubtreeNodes(t.GetRootAt(i));
    subtrees.insert(subtrees.end(), part.begin(), part.end());
  }
  ASSERT_EQ(subtrees, all) << step;
  ASSERT_TRUE(t.SubtreeNodes(nullptr).empty()) << step;
  for (Node *n : all) {
    Node *parent = t.GetParentItem(n);
    ASSERT_EQ(t.GetIndent(n), parent == nullptr ? 1 : t.GetIndent(parent) + 1) << step;
    if (shownSet.count(n) == 0) {
      ASSERT_EQ(t.GetItemRow(n), -1) << step << " hidden " << t.GetItemInfo(n)->GetItemText();
    }
    ASSERT_EQ(t.FindRowOfItem(n), t.GetItemRow(n)) << step << " " << t.GetItemInfo(n)->GetItemText();
  }
  if (t.GetSelectedItem() != nullptr) {
    ASSERT_TRUE(shownSet.count(t.GetSelectedItem())) << step;
    ASSERT_EQ(t.GetSelectedRow(), t.GetItemRow(t.GetSelectedItem())) << step;
  }
  for (Node *n : t.MultiSelection()) ASSERT_TRUE(allSet.count(n)) << step << ": a deleted node in the multi-selection";
}

class SeededTree : public ::testing::TestWithParam<unsigned> {};

TEST_P(SeededTree, RowCacheFollowsEveryChange) {
  std::mt19937 rng(GetParam());
  GridTree t;
  t.SetMultiSelection(true);
  int made = 0;
  auto pick = [&](const std::vector<Node *> &from) -> Node * {
    if (from.empty()) return nullptr;
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
  };
  for (int step = 0; step < 1500; ++step) {
    const std::vector<Node *> all = allNodes(t);
    const std::vector<Node *> shown = shownFromScratch(t);
    const int op = std::uniform_int_distribution<int>(0, 99)(rng);
    std::string what;
    if (all.size() < 3 || op < 8) {
      const bool top = rng() % 2;
      t.InsertRootItem(row("n" + std::to_string(made++)), top);
      what = "insert root";
    } else if (op < 40) {
      Node *parent = pick(all);
      const bool show = rng() % 3 != 0;
      t.InsertItem(parent, row("n" + std::to_string(made++)), show);
      what = show ? "insert shown" : "insert hidden";
    } else if (op < 52) {
      Node *n = pick(shown);
      t.Expand(n, t.GetItemRow(n));
      what = "expand";
    } else if (op < 62) {
      t.Collapse(pick(shown));
      what = "collapse";
    } else if (op < 70) {
      Node *n = pick(all);
      const int r = t.SelectTreeItem(n);
      ASSERT_EQ(r, t.GetItemRow(n)) << "select";
      ASSERT_NE(r, -1);
      ASSERT_EQ(t.GetSelectedItem(), n);
      what = "deep select";
    } else if (op < 78 || all.size() > 120) {
      Node *n = pick(all);
      t.DeleteItem(n, t.GetItemRow(n));
      what = "delete";
    } else if (op < 88) {
      Node *dragged = pick(all);
      Node *target = pick(all);
      const bool allowed = t.GetParentItem(dragged) != nullptr && dragged != target &&
                           t.GetParentItem(dragged) != target && !t.IsInSubtree(dragged, target);
      const size_t before = all.size();
      const int subtree = [&] {
        int n = 0;
        for (Node *x : all) n += t.IsInSubtree(dragged, x);
        return n;
      }();
      const std::string text = t.GetItemInfo(dragged)->GetItemText();
      EXPECT_EQ(t.MoveNode(dragged, target, [](CItemInfo *from) {
        auto *copy = new CItemInfo;
        copy->CopyFrom(*from);
        return copy;
      }), allowed);
      ASSERT_EQ(allNodes(t).size(), before) << "a drop keeps the number of nodes";
      if (allowed) {
        Node *last = nullptr;
        GridTree::POSITION pos = t.FirstChildPosition(target);
        while (pos != 0) last = t.NextChild(target, pos);
        ASSERT_EQ(t.GetItemInfo(last)->GetItemText(), text);
        int moved = 0;
        for (Node *x : allNodes(t)) moved += t.IsInSubtree(last, x);
        ASSERT_EQ(moved, subtree);
      }
      what = "drop";
    } else if (op < 91) {
      Node *selected = t.GetSelectedItem();
      t.ExpandAll();
      for (Node *n : allNodes(t)) ASSERT_FALSE(t.IsCollapsed(n) && t.HasChildren(n)) << "expand all";
      ASSERT_EQ(t.GetItemCount(), static_cast<int>(allNodes(t).size())) << "expand all";
      ASSERT_EQ(t.GetSelectedItem(), selected) << "expand all";
      what = "expand all";
    } else {
      t.ToggleMultiSelection(pick(all));
      what = "multi-select";
    }
    checkRows(t, "seed " + std::to_string(GetParam()) + " step " + std::to_string(step) + " " + what);
    if (HasFatalFailure()) return;
  }
  t.DeleteAllTreeItems();
  EXPECT_EQ(t.GetItemCount(), 0);
  EXPECT_TRUE(t.MultiSelection().empty());
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededTree, ::testing::Values(1u, 7u, 42u, 2026u));

TEST(GridTree, ExpandShowsDirectChildrenAndCollapseTakesTheWholeSubtree) {
  GridTree t;
  Node *root = t.InsertRootItem(row("root"));
  Node *a = t.InsertItem(root, row("a"), false);
  t.InsertItem(root, row("b"), false);
  Node *c = t.InsertItem(root, row("c"), false);
  EXPECT_EQ(t.GetItemCount(), 1);
  EXPECT_TRUE(t.IsCollapsed(root));
  EXPECT_EQ(t.Expand(root, 0), 3);
  EXPECT_EQ(t.GetItemRow(a), 1);
  EXPECT_EQ(t.GetItemRow(c), 3);
  EXPECT_EQ(t.GetIndent(c), 2);
  // A child expanded before its parent collapsed shows collapsed again.
  Node *a1 = t.InsertItem(a, row("a1"), false);
  t.Expand(a, t.GetItemRow(a));
  EXPECT_EQ(t.GetItemRow(a1), 2);
  t.Collapse(root);
  EXPECT_EQ(t.GetItemCount(), 1);
  EXPECT_EQ(t.GetItemRow(a1), -1);
  t.Expand(root, 0);
  EXPECT_TRUE(t.IsCollapsed(a));
  EXPECT_EQ(t.GetItemCount(), 4);
  // The second root's row is the number of shown rows of the first subtree.
  Node *second = t.InsertRootItem(row("second"));
  EXPECT_EQ(t.FindRowOfItem(second), 4);
  // Expanding a node without children changes nothing.
  EXPECT_EQ(t.Expand(c, 3), 3);
  EXPECT_EQ(t.GetItemCount(), 5);
}

TEST(GridTree, ExpandAllShowsWhatExpandingEachNodeInTurnShows) {
  // Two trees built alike, with hidden children two levels deep; one opened
  // node by node as a fill used to, the other in one pass.
  GridTree one, each;
  for (GridTree *t : {&one, &each}) {
    for (int r = 0; r < 3; ++r) {
      Node *root = t->InsertRootItem(row("r" + std::to_string(r)));
      for (int c = 0; c < 3; ++c) {
        Node *child = t->InsertItem(root, row("c" + std::to_string(r) + std::to_string(c)), c % 2 == 0);
        if (c == 1) t->InsertItem(child, row("g" + std::to_string(r)), false);
      }
    }
    t->SetRowImage(0, 7);
    t->SetRowCheck(0, true);
    t->SelectRow(1);
  }
  for (size_t i = 0; i < allNodes(each).size(); ++i) {
    Node *n = allNodes(each)[i];
    if (each.HasChildren(n) && each.IsCollapsed(n) && each.GetItemRow(n) >= 0) each.Expand(n, each.GetItemRow(n));
  }
  one.ExpandAll();
  checkRows(one, "expand all");
  ASSERT_EQ(one.GetItemCount(), each.GetItemCount());
  for (int r = 0; r < one.GetItemCount(); ++r) {
    EXPECT_EQ(one.GetItemInfo(one.GetTreeItemAt(r))->GetItemText(), each.GetItemInfo(each.GetTreeItemAt(r))->GetItemText());
    EXPECT_EQ(one.GetRowImage(r), each.GetRowImage(r)) << r;
    EXPECT_EQ(one.GetRowCheck(r), each.GetRowCheck(r)) << r;
  }
  EXPECT_EQ(one.GetRowImage(0), 7);
  EXPECT_TRUE(one.GetRowCheck(0));
  EXPECT_EQ(one.GetItemInfo(one.GetSelectedItem())->GetItemText(), "r1");
  EXPECT_EQ(one.GetItemCount(), 3 * (1 + 3 + 1));
}

TEST(GridTree, SelectingADeepNodeExpandsItsAncestors) {
  GridTree t;
  t.InsertRootItem(row("first"));
  Node *root = t.InsertRootItem(row("root"));
  Node *a = t.InsertItem(root, row("a"), false);
  Node *b = t.InsertItem(a, row("b"), false);
  Node *d = t.InsertItem(b, row("d"), false);
  EXPECT_EQ(t.SelectTreeItem(d), 4);
  EXPECT_EQ(t.GetSelectedRow(), 4);
  EXPECT_FALSE(t.IsCollapsed(root));
  EXPECT_FALSE(t.IsCollapsed(b));
  // A root selects its own row (also when it is not the first).
  EXPECT_EQ(t.SelectTreeItem(root), 1);
  EXPECT_EQ(t.GetSelectedItem(), root);
}

TEST(GridTree, WalksAndClipboardTextFollowTheShownOrder) {
  GridTree t;
  Node *root = t.InsertRootItem(row("A"));
  t.GetItemInfo(root)->AddSubItemText("1");
  t.GetItemInfo(root)->AddSubItemText("2");
  Node *b = t.InsertItem(root, row("B"), true);
  Node *hidden = t.InsertItem(b, row("hidden"), false);
  EXPECT_EQ(t.ClipboardText(), "A\t1\t2\t\nB\t\n");
  EXPECT_EQ(t.NextTreeItem(root, root), b);
  EXPECT_EQ(t.NextTreeItem(root, b), b) << "no successor: the node itself with restart";
  EXPECT_EQ(t.NextTreeItem(root, b, false), nullptr);
  EXPECT_EQ(t.NextTreeItem(root, b, true, false), hidden);
  EXPECT_EQ(t.PrevTreeItem(root, b), root);
  EXPECT_EQ(t.PrevTreeItem(root, root), root);
  EXPECT_EQ(t.PrevTreeItem(root, hidden, true, false), b);
}

TEST(GridTree, MultiSelectionTogglesAndForgetsDeletedNodes) {
  GridTree t;
  Node *root = t.InsertRootItem(row("r"));
  Node *child = t.InsertItem(root, row("c"), true);
  t.ToggleMultiSelection(child);
  EXPECT_TRUE(t.MultiSelection().empty()) << "off: nothing happens";
  t.SetMultiSelection(true);
  t.ToggleMultiSelection(child);
  t.ToggleMultiSelection(root);
  t.ToggleMultiSelection(root);
  EXPECT_EQ(t.MultiSelection(), std::vector<Node *>{child});
  t.DeleteItem(root, 0);
  EXPECT_TRUE(t.MultiSelection().empty());
  EXPECT_EQ(t.GetItemCount(), 0);
}

TEST(GridTree, FlatModeDrawingDepth) {
  GridTree t;
  Node *root = t.InsertRootItem(row("r"));
  Node *child = t.InsertItem(root, row("c"));
  Node *grandchild = t.InsertItem(child, row("g"));
  EXPECT_EQ(t.DrawingDepth(grandchild), 3);
  t.SetNoIndent(true);
  EXPECT_EQ(t.DrawingDepth(root), 0);
  EXPECT_EQ(t.DrawingDepth(child), 0);
  EXPECT_EQ(t.DrawingDepth(grandchild), 1);
}

TEST(GridTree, InsertingUnderAHiddenOrNullParent) {
  GridTree t;
  EXPECT_EQ(t.InsertItem(nullptr, nullptr), nullptr);
  Node *root = t.InsertRootItem(nullptr);
  Node *a = t.InsertItem(root, nullptr, false);
  Node *b = t.InsertItem(a, nullptr, true);
  EXPECT_EQ(t.GetItemRow(b), -1) << "its parent is not shown";
  EXPECT_EQ(t.GetItemCount(), 1);
  t.Expand(root, 0);
  EXPECT_TRUE(t.IsCollapsed(a));
  t.Expand(a, 1);
  EXPECT_EQ(t.GetItemRow(b), 2);
  // A hidden child under an expanded parent collapses the parent's rows.
  t.InsertItem(root, nullptr, false);
  EXPECT_EQ(t.GetItemCount(), 1);
  EXPECT_EQ(t.GetItemRow(a), -1);
}

}  // namespace
}  // namespace console
