// CHarvikEnerGrid: the tree grid of the fence wizards' naming and drawing
// pages. Root rows are the controllers of FenceControllerTable, below them
// their energizers ("Energizer-<n>") and below those the zones.
//   naming (mode 1): every zone of every energizer; the "Name" cell of a
//     zone edits its name (empty: the zone is unused);
//   drawing (mode 2): the named zones only, each with a "- Set -" or
//     "- Edit -" link that opens the zone positions dialog.
// In both modes the context menu of an energizer or zone row sets the
// energizer's fence voltage mode ("Low Voltage" writes INTEGER 46, "High
// Voltage" 45 to column 12 of its row).
//
// The controller and energizer rows keep their table entry and slot index
// as hidden cells past the last column. GUI thread; the fill from a
// controller reads it over SNMP while the page waits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/fence/fence_console.h"
#include "console/grids/super_grid_ctrl.h"

class QMenu;

namespace fence {

class WorkspacePreview;

// Sent to the page after a zone name was edited (MsgZoneNamesChanged).
inline constexpr uint32_t MsgZoneNamesChanged = 8131;
// The do-not-show setting of the drawing help box.
inline constexpr const char *kMsgBoxLinesHelp = "MsgBoxHarvikWizLinesHelp";
inline constexpr const char *kLinkSet = "- Set -";
inline constexpr const char *kLinkEdit = "- Edit -";

class CHarvikEnerGrid : public console::CSuperGridCtrl {
 public:
  enum Mode : uint8_t { kNaming = 1, kDrawing = 2 };
  enum Command : int { kCmdLowVoltage = 902, kCmdHighVoltage = 903 };

  CHarvikEnerGrid(QWidget *parent, FenceConsole &console);

  // Stores the mode and inserts its columns (once, after creation).
  void SetGridMode(uint8_t mode);
  uint8_t GridMode() const { return mode_; }
  // The community of the fill from a controller and of the voltage write.
  std::string Community;

  // Rows of table entry `entry` (-1 every entry) after reading which
  // energizers each controller has: slots of energizers that no longer
  // answer are removed, new ones added. Then everything is expanded.
  void FillGridFromController(int32_t entry);
  // Rows of entry 0 and its slot 0 only (no SNMP).
  void FillGridFirstEnergizer();
  // Rows of every entry and slot of the table (no SNMP).
  void FillGridFromTable();
  void Clear() { DeleteAllTreeItems(); }

  // The page's handler of MsgZoneNamesChanged.
  std::function<void()> ZoneNamesChanged;
  // Chooses from a pop-up menu (tests); unset: the menu runs at the cursor.
  std::function<int(QMenu &menu)> MenuChooser;
  // Runs the zone dialog (tests may drive it); unset: exec().
  std::function<int(WorkspacePreview &dialog)> RunZoneDialog;

  // The row of a zone (mode-dependent first column), -1 when not shown.
  int ZoneRow(int32_t entry, int32_t slot, int zone) const;
  // What a click on the link of `row` does (drawing mode).
  void OpenZoneLink(int row);
  // The voltage menu of `row` (an energizer or zone row): the command
  // chosen, 0 for none.
  int VoltageMenu(int row, const QPoint &globalPos);

 protected:
  int GetItemImage(console::GridTree::CTreeItem *node) override;
  console::CItemInfo *CopyItemInfo(console::CItemInfo *info) override;
  void BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const console::GridHitTest &hit,
                     bool afterImage) override;
  void OnEndLabelEdit(const console::GridEditItem &item) override;
  QPixmap CreateDragImageFor(int row) override;
  bool BeforeDeleteItem(console::GridTree::CTreeItem *node, bool flag) override;
  bool OnReturnKey() override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

 private:
  void addController(int32_t entry);
  void addEnergizer(console::GridTree::CTreeItem *controller, int32_t entry, int32_t slot);
  // Entry and slot of a row from its ancestors' hidden cells (-1 unknown).
  void locate(console::GridTree::CTreeItem *node, int32_t &entry, int32_t &slot) const;
  int hiddenColumn() const;
  void expandEverything();
  FenceConsole &console_;
  uint8_t mode_ = 0;
};

}  // namespace fence
