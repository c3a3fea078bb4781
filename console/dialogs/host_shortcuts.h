// The "Host Shortcuts" window: the editor of the operator's device
// shortcuts (external programs with arguments that a device's context menu
// offers). A tool bar with Add and Delete sits over the shortcut grid, a tree
// grid (CSuperGridCtrl) that edits the console's ShortcutList in place: one
// root per shortcut (its name as the label, its index in the list as the
// value on a grey cell, its program's icon) with the rows "File Path" and
// "Arguments", whose values are edited in the cells ("File Path" with a
// browse editor for programs); the name is edited in the root's label. The
// grid's context menu on a root offers "Delete".
//
// Values can be edited, and Add and Delete used, only with edit rights; the
// rights are asked again before every change reaches the list, and Return
// opens no editor without them. Delete is enabled while a shortcut's row is
// selected. F10 in the grid (or its header menu) asks the view for the
// grid's print preview (MsgPrintPreview, print source kind 14); the window
// prints the grid's rows through the grid's own routines. Each change (a
// shortcut added, deleted, renamed, a value edited) is stored whole at once;
// one the store refuses is said in a box that names the store, the cause and
// what to do, and the list and the grid go back to what is stored. GUI
// thread only.
#pragma once

#include <QDialog>

#include "console/grids/super_grid_ctrl.h"
#include "console/helpers/shortcut_list.h"
#include "platform/ui.h"

class QAction;
class QMenu;
class QToolBar;

namespace console {

class CShortcutGrid : public CSuperGridCtrl {
 public:
  explicit CShortcutGrid(ShortcutList &list, QWidget *parent = nullptr);
  // Fills the grid from the list: one root per shortcut, collapsed.
  void Populate();
  // Appends the root of shortcut `index` with its two rows (shown and the
  // root expanded when `show`).
  CTreeItem *InsertShortcutItem(int index, const ShortcutEntry &entry, bool show);
  // Appends a shortcut with the name and arguments and an empty file path
  // to the list and the grid (shown, expanded); its root.
  CTreeItem *AddShortcut(const std::string &name, const std::string &arguments);
  // Deletes the shortcut of the selected row from the list and the grid;
  // the later shortcuts move down one index.
  void DeleteSelectedShortcut();
  // The shortcut of the selected row (its root or one of its rows), or -1.
  int SelectedShortcut() const;
  // The index a root's value holds, for the root or one of its rows; -1
  // when neither is a root.
  int GetShortcutIndex(const CTreeItem *node) const;
  // Row `r` (0 "File Path", 1 "Arguments") of shortcut `index`.
  CTreeItem *ShortcutRow(int index, int r) const;
  // The value of row `r` of shortcut `index` as the grid shows it.
  std::string ValueOf(int index, int r) const;
  // The image index a shortcut's root shows.
  static int ImageOf(int index) { return index + 2; }
  // Opens the editor of a shortcut's name (its root's label), as a click
  // on the label does; false without edit rights.
  bool EditShortcutName(CTreeItem *root);
  // Opens the editor a click on the value cell of a row opens.
  bool EditValue(CTreeItem *row);
  // The context menu of the selected row: null unless a root is selected.
  // "Delete" (32909) is greyed without edit rights.
  QMenu *BuildContextMenu(QWidget *parent);
  // True once a cell edit was begun (until a deletion): until then the end
  // of an edit is ignored.
  bool EditBegun() const { return editBegun_; }
  // Stores the whole list as the edit `what`; a refusal is said in a box
  // and the list and the grid go back to what is stored. True when stored.
  bool StoreChange(const std::string &what);

  static constexpr const char *kRowNames[2] = {"File Path", "Arguments"};
  // The browse kind of "File Path": a program.
  static constexpr int kProgramBrowse = 5;
  static constexpr int32_t kCmdDelete = 32909;
  static constexpr uint32_t kIndexColour = 0x00C0C0C0;
  // The name a shortcut whose name is "new" takes from its new file path
  // (the file's name without its extension); "new" stays for a path that
  // names no file.
  static std::string NameFromPath(const std::string &path);

 protected:
  int GetItemImage(CTreeItem *node) override;
  CItemInfo *CopyItemInfo(CItemInfo *info) override;
  QPixmap CreateDragImageFor(int row) override;
  void BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const GridHitTest &hit,
                     bool afterImage) override;
  bool BeforeDeleteItem(CTreeItem *node, bool flag) override;
  bool OnReturnKey() override;
  void OnEndLabelEdit(const GridEditItem &item) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

 private:
  void refreshImages();
  void postEditBegun(bool onShortcut);

  ShortcutList &list_;
  bool editBegun_ = false;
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
