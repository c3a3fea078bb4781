// The "Host Shortcuts" window: the editor of the operator's device
// shortcuts (external programs with arguments that a device's context menu
// offers). A tool bar with Add and Delete sits over the shortcut grid, which
// edits the console's ShortcutList in place: one group per shortcut with the
// rows "Name", "File Path" and "Arguments". Values can be edited, and Add
// and Delete used, only with edit rights; Delete is enabled while a
// shortcut's row is selected. F10 in the grid asks the view for the grid's
// print preview (MsgPrintPreview, print source kind 14). The list is saved
// by the view when it goes. GUI thread only.
#pragma once

#include <QDialog>
#include <QTreeWidget>

#include "platform/ui.h"

class QAction;
class QToolBar;

namespace console {

class ShortcutList;

class CShortcutGrid : public QTreeWidget {
 public:
  explicit CShortcutGrid(ShortcutList &list, QWidget *parent = nullptr);
  void Populate();
  // Appends a shortcut with the texts and an empty file path; its group.
  QTreeWidgetItem *AddShortcut(const std::string &name, const std::string &arguments);
  void DeleteSelectedShortcut();
  // The shortcut of the selected row (its group or one of its rows), or -1.
  int SelectedShortcut() const;

  static constexpr const char *kRowNames[3] = {"Name", "File Path", "Arguments"};

 private:
  QTreeWidgetItem *addGroup(int index);
  void edited(QTreeWidgetItem *item, int column);

  ShortcutList &list_;
  bool filling_ = false;
};

class CShortcut : public QDialog {
 public:
  // `view`: the window that shows print previews.
  CShortcut(platform::ui::WindowHandle view, QWidget *parent = nullptr);
  ~CShortcut() override;
  CShortcutGrid *Grid() const { return grid_; }
  QAction *AddAction() const { return add_; }
  QAction *DeleteAction() const { return delete_; }
  platform::ui::WindowHandle Window() const { return window_; }

 protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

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
