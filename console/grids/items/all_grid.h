// CAllGrid: the side bar's items tree ("All" tab). One root, the shown
// workspace, with "Graphs" (a row per graph of the workspace) and
// "Elements" with the four categories "Network Connection", "Device",
// "Internet Cloud" and "Text" (a row per element). Every item's row carries
// a tag naming its element or graph (items_rules.h); a double click (or the
// menu's "Goto") scrolls the canvas to the item and selects it there, and
// the side bar's messages keep the tree up to date (OnSideBarMessage).
//
// Nothing in the tree is edited: no click or Return opens an editor and a
// double click does not open or close a row (the expand box does).
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/grids/super_grid_ctrl.h"

class QMenu;

namespace config {
struct ConsoleModel;
}

namespace console {

class CAllGrid : public CSuperGridCtrl {
 public:
  explicit CAllGrid(QWidget *parent = nullptr);

  void SetModel(config::ConsoleModel *model) { model_ = model; }
  // Empties the tree and builds it for the shown workspace.
  void Rebuild();
  // Builds the tree of workspace `number` (the tree is empty).
  void BuildTree(int32_t number);
  int32_t BuiltWorkspace() const { return workspace_; }
  // The workspace row's text becomes the shown workspace's title.
  void RefreshRootTexts();
  // Adds the row of one element of the shown workspace under its category;
  // `live`: the tree is on screen (shown at once when the category is open).
  void InsertElementItem(int32_t element, bool live);
  // Adds a graph's row under "Graphs".
  void InsertGraphItem(int32_t graph);
  // Removes every row of the element (not -1) or graph (not -1).
  void RemoveItemRows(int32_t element, int32_t graph);
  // The element's row text again (address, name, text changed).
  void RefreshElementItem(int32_t element);
  // Selects the first row of the element or graph; false when none.
  bool SelectItemRow(int32_t element, int32_t graph);
  // Sends the canvas the selected row's item (MsgGotoItem): it scrolls to
  // it and selects it.
  void GotoSelectedItem();
  // The side bar's messages the tree follows (others are ignored).
  void OnSideBarMessage(uint32_t number, uintptr_t wParam, intptr_t lParam);

  std::string TagOf(const CTreeItem *node) const;
  // The rows with a tag naming the element or graph.
  std::vector<CTreeItem *> RowsOf(int32_t element, int32_t graph) const;
  // A dump of the tree: one line per row in pre-order, hidden rows
  // included: depth (root 1), image, text, tag.
  std::string Dump() const;
  // The context menu of the selected row: a graph's ("Toggle Select",
  // "Goto", "Properties"); null for any other row (an element row shows the
  // element menu through ShowElementMenu instead).
  QMenu *BuildGraphMenu(QWidget *parent);

  // The element menu of the workspace, with its "Goto" entry, at a screen
  // point (set by the console; unset: no menu).
  std::function<void(int32_t element, QPoint screen)> ShowElementMenu;
  // "Properties": the side bar's properties page to the front.
  std::function<void()> ShowPropertiesTab;

  static constexpr const char *kCategories[4] = {"Network Connection", "Device", "Internet Cloud", "Text"};
  static constexpr int32_t kCmdGoto = 901, kCmdProperties = 905, kCmdToggleSelect = 907;
  static constexpr uint32_t kMsgGraphAdded = 6096, kMsgGraphGone = 6097, kMsgElementAdded = 6098,
                            kMsgElementDeleted = 6099;

 protected:
  int GetItemImage(CTreeItem *node) override;
  QPixmap CreateDragImageFor(int row) override;
  void BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const GridHitTest &hit,
                     bool afterImage) override;
  bool OnReturnKey() override;
  void NodeGone(CTreeItem *node) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  CTreeItem *addRow(CTreeItem *parent, const std::string &text, int image, const std::string &tag, bool show);
  CTreeItem *childNamed(CTreeItem *parent, const std::string &text) const;
  std::vector<CTreeItem *> preorder() const;
  std::string elementText(int32_t element) const;
  int elementImage(int32_t element) const;
  CTreeItem *root() const { return GetRootItemCount() > 0 ? GetRootAt(0) : nullptr; }

  config::ConsoleModel *model_ = nullptr;
  int32_t workspace_ = -1;
  std::unordered_map<const CTreeItem *, std::string> tags_;
};

}  // namespace console
