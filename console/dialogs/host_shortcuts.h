// The "Host Shortcuts" window: the editor of the operator's device
// shortcuts (external programs with arguments that a device's context menu
// offers). A tool bar with Add and Delete sits over the shortcut grid, a tree
// grid (CSuperGridCtrl) that edits the console's ShortcutList in place: one
// root per shortcut (its name, its icon) with the rows "Name", "File Path"
// and "Arguments", whose values are edited in the cells ("File Path" with a
// browse editor for programs). Values can be edited, and Add and Delete
// used, only with edit rights; Delete is enabled while a shortcut's row is
// selected. F10 in the grid (or its header menu) asks the view for the
// grid's print preview (MsgPrintPreview, print source kind 14); the window
// prints the grid's rows through the grid's own routines. The list is saved
// by the view when it goes. GUI thread only.
#pragma once

#include <QDialog>

#include "console/grids/super_grid_ctrl.h"
#include "platform/ui.h"

class QAction;
class QToolBar;

namespace console {

class ShortcutList;

class CShortcutGrid : public CSuperGridCtrl {
 public:
  explicit CShortcutGrid(ShortcutList &list, QWidget *parent = nullptr);
  // Fills the grid from the list: one root per shortcut, expanded.
  void Populate();
  // Appends a shortcut with the texts and an empty file path; its root.
  CTreeItem *AddShortcut(const std::string &name, const std::string &arguments);
  void DeleteSelectedShortcut();
  // The shortcut of the selected row (its root or one of its rows), or -1.
  int SelectedShortcut() const;
  // The shortcut a node belongs to (a root or one of its rows), or -1.
  int GetShortcutIndex(const CTreeItem *node) const;
  // Row `r` (0 "Name", 1 "File Path", 2 "Arguments") of shortcut `index`.
  CTreeItem *ShortcutRow(int index, int r) const;
  // The value of row `r` of shortcut `index` as the grid shows it.
  std::string ValueOf(int index, int r) const;
  // Opens the editor of a row's value (a browse editor for "File Path").
  bool EditValue(CTreeItem *row);

  static constexpr const char *kRowNames[3] = {"Name", "File Path", "Arguments"};
  // The browse kind of "File Path": a program.
  static constexpr int kProgramBrowse = 5;

 protected:
  int GetItemImage(CTreeItem *node) override;
  CItemInfo *CopyItemInfo(CItemInfo *info) override;
  QPixmap CreateDragImageFor(int row) override;
  void BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const GridHitTest &hit,
                     bool afterImage) override;
  bool OnReturnKey() override;
  void OnEndLabelEdit(const GridEditItem &item) override;

 private:
  CTreeItem *addGroup(int index);
  void refreshImages();
  static std::string rootLabel(const std::string &name);

  ShortcutList &list_;
};

class CShortcut : public QDialog, public PrintSource {
 public:
  // `view`: the window that shows print previews.
  CShortcut(platform::ui::WindowHandle view, QWidget *parent = nullptr);
  ~CShortcut() override;
  CShortcutGrid *Grid() const { return grid_; }
  QAction *AddAction() const { return add_; }
  QAction *DeleteAction() const { return delete_; }
  platform::ui::WindowHandle Window() const { return window_; }

  // The grid prints itself.
  QFont PrintFont() const override { return grid_->PrintFont(); }
  int32_t CountPrintLines(const QRect &rect) override { return grid_->CountPrintLines(rect); }
  void PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) override {
    grid_->PrintPage(painter, page, info);
  }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void updateDelete();

  platform::ui::WindowHandle view_;
  platform::ui::WindowHandle window_;
  QToolBar *toolBar_;
  QAction *add_, *delete_;
  CShortcutGrid *grid_;
};

// The print source kind of the shortcut grid.
inline constexpr int32_t kShortcutPrintKind = 14;

}  // namespace console
