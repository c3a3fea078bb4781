// CProfileGrid: the tree grid of the workspace profiles dialog. Its first
// root "Current Workspace" shows the settings of the workspace shown in the
// console; one root "Profile (n)" follows per stored profile (its title in
// the root's value cell, the default profile's root with its own picture),
// each with the same rows (profile_rows.h). Every value is edited in its
// cell: an edit under "Current Workspace" changes the shown workspace at
// once; an edit under a profile changes only the row, and the owner has the
// grid write every profile back (SaveAllProfiles) when it closes.
//
// The owner is the nearest registered window above the grid. It hears
// MsgProfileRowEditing (posted on a click, wParam the row's profile number,
// -1 for "Current Workspace") and MsgProfileValueEdited (posted after an
// edit), and is sent the context menu's four commands as MsgProfileMake,
// MsgProfileDelete, MsgProfileMakeDefault and MsgProfileSetWorkspace.
//
// Return never opens an editor here. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/config/workspace_store.h"
#include "console/grids/super_grid_ctrl.h"

class QMenu;
class CWorkspace;

namespace console {

class CProfileGrid : public CSuperGridCtrl {
 public:
  // `shown`: the shown workspace (null: "Current Workspace" has no rows);
  // `fontNames`: the choices of the font rows.
  CProfileGrid(CWorkspace *shown, std::vector<std::string> fontNames, QWidget *parent = nullptr);

  // Columns, "Current Workspace" and one root per stored profile; selects
  // row 0. Called once.
  void Populate();
  // Appends the root of profile `number` with the record's rows (hidden).
  CTreeItem *InsertProfileItem(int32_t number, config::WorkspaceStoreRecord record);
  // The number of the root above `node`: -1 for "Current Workspace" (and
  // for no node), else the number in the root's label.
  int32_t GetProfileNumber(const CTreeItem *node) const;
  CTreeItem *FindProfileRoot(int32_t number) const;
  // The root of the old number shows the plain picture, that of the new
  // number the default's; the new number becomes the grid's default.
  void MarkDefaultProfile(int32_t oldNumber, int32_t newNumber);
  int32_t DefaultProfile() const { return defaultProfile_; }
  bool IsRootSelected() const;
  // Deletes the selected row's node with its subtree.
  void DeleteSelectedItem();

  // Fills the record from the rows of the selected row's root (row 0 is
  // selected when nothing is); that root's profile number.
  int32_t ReadProfileSettings(config::WorkspaceStoreRecord &record);
  // Rewrites the "Current Workspace" rows from the record.
  void ApplyToCurrentWorkspaceRows(const config::WorkspaceStoreRecord &record);
  // Writes every profile root, renumbered 0, 1, ... in display order, the
  // new count, and the new number of the root shown as the default (-1
  // when none is). False, with the store's error in `error`, when a write
  // failed.
  bool SaveAllProfiles(std::string *error = nullptr);

  // The row of a label under a root (null when there is none).
  CTreeItem *FindRow(CTreeItem *root, const std::string &label) const;
  std::string ValueText(const CTreeItem *node) const;
  // The context menu of the selected row: null unless a root is selected.
  QMenu *BuildContextMenu(QWidget *parent);

  static constexpr int32_t kCmdMake = 32893;
  static constexpr int32_t kCmdDelete = 32894;
  static constexpr int32_t kCmdMakeDefault = 32895;
  static constexpr int32_t kCmdSetWorkspace = 32896;
  // The row pictures (the strip of kImageCount).
  static std::vector<QPixmap> RowImages();

 protected:
  int GetItemImage(CTreeItem *node) override;
  QPixmap CreateDragImageFor(int row) override;
  void BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const GridHitTest &hit,
                     bool afterImage) override;
  bool OnReturnKey() override;
  void OnEndLabelEdit(const GridEditItem &item) override;
  void OnColorPicked(int row, int column, uint32_t colour) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

 private:
  CTreeItem *addRows(CTreeItem *root, const config::WorkspaceStoreRecord &record, bool current);
  CTreeItem *rootOf(const CTreeItem *node) const;
  void readRows(CTreeItem *root, config::WorkspaceStoreRecord &record) const;
  void post(uint32_t message, intptr_t wParam);
  void send(uint32_t message);
  void editCurrentWorkspace(CTreeItem *node, const GridEditItem &item);

  CWorkspace *shown_;
  std::vector<std::string> fontNames_;
  int32_t defaultProfile_ = 0;
  // The colour the colour editor picked, and the row it was picked for.
  uint32_t pickedColour_ = 0;
  int pickedRow_ = -1;
};

}  // namespace console
