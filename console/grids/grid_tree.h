// The node tree of a tree grid and the rows it shows, without any window.
//
// A grid shows a tree of nodes (CTreeItem), each holding one CItemInfo row.
// Every shown node is one list row; the list rows hold the shown nodes in
// pre-order (roots in root order, children in child order, the children of
// a collapsed node left out) at rows 0, 1, 2, ... without gaps, and each
// shown node's list row field equals its row (-1 while hidden). Expanding a
// node inserts the rows of its direct children only (a child with children
// shows collapsed); collapsing a node removes the rows of its whole subtree
// and marks every collapsed descendant with children collapsed.
//
// CSuperGridCtrl (super_grid_ctrl.h) derives from this class: the widget
// draws the rows and turns clicks and keys into these operations. Derived
// grids call them under the names of CSuperGridCtrl.
//
// Ownership: the tree owns its roots; a node owns its children and their
// rows. The list rows own nothing. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/grids/item_info.h"

namespace console {

class GridTree {
 public:
  // One node of the tree. Its fields are read and written through the
  // grid's node accessors.
  class CTreeItem {
   public:
    CTreeItem() = default;
    // Deletes every child: first the child's row, then the child (which
    // does the same for its own children). The node's own row is deleted
    // by whoever deletes the node (the grid, or the parent's destructor).
    virtual ~CTreeItem();
    CTreeItem(const CTreeItem &) = delete;
    CTreeItem &operator=(const CTreeItem &) = delete;

   private:
    friend class GridTree;
    std::vector<CTreeItem *> children_;
    CTreeItem *parent_ = nullptr;
    CItemInfo *info_ = nullptr;
    bool collapsed_ = false;
    int32_t listRow_ = -1;
    int32_t depth_ = -1;
  };

  // A position in a child or root list: 0 is the end (no position).
  using POSITION = std::ptrdiff_t;

  // What the list keeps per shown row besides its node.
  struct ListRow {
    CTreeItem *node = nullptr;
    int32_t image = -1;
    bool checked = false;
  };

  GridTree() = default;
  virtual ~GridTree();
  GridTree(const GridTree &) = delete;
  GridTree &operator=(const GridTree &) = delete;

  // --- tree building -------------------------------------------------------------------
  // A new root for `info` (a new empty row when null): at row 0 with `top`,
  // else after the last row; the head or tail of the root list.
  CTreeItem *InsertRootItem(CItemInfo *info, bool top = false);
  // A new last child of `parent` (null when the parent is null). With
  // `show` it gets a row at its place in the shown order when its parent
  // is shown and expanded; without, no row, and the parent shows collapsed
  // (its shown descendants' rows are taken away).
  CTreeItem *InsertItem(CTreeItem *parent, CItemInfo *info, bool show = true);

  // --- node access ------------------------------------------------------------------------
  CTreeItem *GetParentItem(const CTreeItem *node) const { return node ? node->parent_ : nullptr; }
  void SetParentItem(CTreeItem *node, CTreeItem *parent) { if (node) node->parent_ = parent; }
  CItemInfo *GetItemInfo(const CTreeItem *node) const { return node ? node->info_ : nullptr; }
  void SetItemInfo(CTreeItem *node, CItemInfo *info) { if (node) node->info_ = info; }
  bool IsCollapsed(const CTreeItem *node) const { return node && node->collapsed_; }
  void SetCollapsed(CTreeItem *node, bool collapsed) { if (node) node->collapsed_ = collapsed; }
  // The node's depth: 1 for a root.
  int32_t GetIndent(const CTreeItem *node) const { return node ? node->depth_ : -1; }
  void SetIndent(CTreeItem *node, int32_t depth) { if (node) node->depth_ = depth; }
  // The node's cached list row (-1 while hidden).
  int32_t GetItemRow(const CTreeItem *node) const { return node ? node->listRow_ : -1; }
  void SetItemRow(CTreeItem *node, int32_t row) { if (node) node->listRow_ = row; }
  int GetChildCount(const CTreeItem *node) const { return node ? static_cast<int>(node->children_.size()) : 0; }
  bool HasChildren(const CTreeItem *node) const { return GetChildCount(node) > 0; }
  POSITION FirstChildPosition(const CTreeItem *node) const { return HasChildren(node) ? 1 : 0; }
  // The child at `pos`, advancing `pos` (0 after the last); null for an
  // invalid position.
  CTreeItem *NextChild(const CTreeItem *node, POSITION &pos) const;
  // The node a list row shows (null outside the rows).
  CTreeItem *GetTreeItemAt(int row) const;

  // --- roots --------------------------------------------------------------------------------
  POSITION FirstRootPosition() const { return roots_.empty() ? 0 : 1; }
  CTreeItem *NextRoot(POSITION &pos) const;
  CTreeItem *GetRootAt(int index) const;
  int GetRootItemCount() const { return static_cast<int>(roots_.size()); }
  bool IsRootItem(const CTreeItem *node) const;

  // --- tree operations --------------------------------------------------------------------
  // Shows the direct children of a collapsed node shown at `row`; the last
  // row used (`row` when nothing was expanded).
  int Expand(CTreeItem *node, int row);
  // Collapses the node's whole subtree, removing the rows of its shown
  // descendants.
  void Collapse(CTreeItem *node);
  // Expands every node of the tree, as Expand on each shown collapsed node
  // in display order would, in one pass over the tree: every node gets its
  // row in pre-order; rows shown before keep their image and check.
  void ExpandAll();
  // Expands the node's ancestors from the root down and selects the node's
  // row; the row, -1 when the node is not below a root.
  int SelectTreeItem(CTreeItem *node);
  // Deletes a node with its subtree and their rows (and the node's row).
  void DeleteItem(CTreeItem *node, int row);
  void DeleteRootItem(CTreeItem *node);
  void DeleteAllTreeItems();
  // The pre-order successor of `node` within `root`'s subtree (children of
  // collapsed nodes skipped with `visibleOnly`). When none follows (or the
  // walk does not meet the node): the node itself with `restart`, else null.
  CTreeItem *NextTreeItem(CTreeItem *root, CTreeItem *node, bool restart = true, bool visibleOnly = true) const;
  // The pre-order predecessor within `root`'s subtree (the root itself for
  // the root). When the walk does not meet the node: the last node visited
  // with `restart`, else null.
  CTreeItem *PrevTreeItem(CTreeItem *root, CTreeItem *node, bool restart = true, bool visibleOnly = true) const;
  // True when `other` is `node` or lies below it.
  bool IsInSubtree(const CTreeItem *node, const CTreeItem *other) const;
  // Every node of `top`'s subtree in pre-order, `top` first, hidden ones
  // included; empty for null.
  std::vector<CTreeItem *> SubtreeNodes(CTreeItem *top) const;
  // The node's row from its place in the tree (a walk of the shown nodes);
  // -1 when it is not shown.
  int FindRowOfItem(const CTreeItem *node) const;
  // The copy step of a drop: a new last child of `target` with a copy of
  // `source`'s row (made by `copy`; an empty row when it gives null), shown
  // when the target is expanded; `source`'s children copied below it,
  // hidden. False when nothing was copied.
  bool CopyNodeTo(CTreeItem *target, CTreeItem *source, const std::function<CItemInfo *(CItemInfo *)> &copy);
  void CopySubtreeTo(CTreeItem *newParent, CTreeItem *source, const std::function<CItemInfo *(CItemInfo *)> &copy);
  // A drop: moves `dragged` with its subtree to the end of `target`'s
  // children (copies made by `copy`) and selects the target's row. False,
  // changing nothing, for a root, a drop on the node's own parent, on the
  // node itself or on a node of its subtree.
  bool MoveNode(CTreeItem *dragged, CTreeItem *target, const std::function<CItemInfo *(CItemInfo *)> &copy);

  // --- list rows ---------------------------------------------------------------------------
  int GetItemCount() const { return static_cast<int>(rows_.size()); }
  const ListRow &RowAt(int row) const { return rows_[static_cast<size_t>(row)]; }
  bool GetRowCheck(int row) const;
  void SetRowCheck(int row, bool checked);
  int32_t GetRowImage(int row) const;
  void SetRowImage(int row, int32_t image);
  // The single selected (and focused) row; -1 none.
  int GetSelectedRow() const { return selected_ ? selected_->listRow_ : -1; }
  CTreeItem *GetSelectedItem() const { return selected_; }
  void SelectRow(int row);
  void ClearSelection();

  // --- multi-selection (does nothing while off) ----------------------------------------------
  void SetMultiSelection(bool on) { multiSelectOn_ = on; }
  bool MultiSelectionOn() const { return multiSelectOn_; }
  bool IsInMultiSelection(const CTreeItem *node) const;
  void ToggleMultiSelection(CTreeItem *node);
  void AddToMultiSelection(CTreeItem *node);
  void RemoveFromMultiSelection(CTreeItem *node);
  void ClearMultiSelection();
  const std::vector<CTreeItem *> &MultiSelection() const { return multiSelection_; }

  // The clipboard text of the shown rows in display order: each row's
  // first-column text and every sub-item text, each followed by a TAB, then
  // a line feed. No carriage return, no header line.
  std::string ClipboardText() const;

  // Flat mode: no tree lines or expand boxes, no expanding or collapsing by
  // mouse or key; roots and their children at drawing depth 0.
  bool GetNoIndent() const { return flat_; }
  void SetNoIndent(bool flat);
  // Indent, tree lines and the check-free depth use it: the depth in tree
  // mode; in flat mode 0 for roots and their children, 1 below.
  int DrawingDepth(const CTreeItem *node) const;

 protected:
  // The rows changed (rows inserted or deleted): the widget re-lays itself
  // out and repaints. Called after every change.
  virtual void RowsChanged() {}
  // The multi-selection or the selection changed: the widget repaints.
  virtual void SelectionChanged() {}
  // A node is about to be deleted (each node of a deleted subtree; for
  // DeleteAllTreeItems, once with null for all of them).
  virtual void NodeGone(CTreeItem *) {}

 private:
  CTreeItem *newNode(CItemInfo *info, CTreeItem *parent);
  // Inserts a row for `node` at `row` (its check from the row's check).
  void insertRow(int row, CTreeItem *node);
  void renumber(int from = 0);
  // Takes away the rows of `node`'s shown descendants (the node's own row
  // stays) and marks its subtree collapsed as Collapse does.
  void collapseRows(CTreeItem *node);
  // The last row of `node`'s shown subtree (node shown).
  int lastShownRow(const CTreeItem *node) const;
  // Removes the node from its parent's or the root list, its subtree from
  // the selections, and deletes it with its row.
  void destroyNode(CTreeItem *node);
  // Deletes whole trees (the roots given, taken out of every list) with
  // their rows.
  void deleteTrees(std::vector<CTreeItem *> roots);
  void forgetSubtree(CTreeItem *node);
  CTreeItem *lastVisible(CTreeItem *node, bool visibleOnly) const;
  bool walkMeets(const CTreeItem *root, const CTreeItem *node, bool visibleOnly) const;

  std::vector<CTreeItem *> roots_;
  std::vector<ListRow> rows_;
  // deleteTrees' list of nodes, kept for the next teardown (a list of a
  // large tree's nodes is made anew on fresh pages otherwise).
  std::vector<CTreeItem *> teardown_;
  CTreeItem *selected_ = nullptr;
  bool multiSelectOn_ = false;
  std::vector<CTreeItem *> multiSelection_;
  bool flat_ = false;
};

}  // namespace console
