// CListWindow: what the alarm list and the aquirer / target list windows
// share. A modeless console window registered for the view's messages (the
// derived window's onMessage), tool bars of numbered commands (each action
// carries its command id as data and "Command<id>" as object name; a
// triggered action runs RunCommand), the workspace filter ("<All>" and the
// grid's workspaces by name), the output bar (print preview, print, copy
// all), Enter that does not close it, and the printed rows of its grid.
// GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <QDialog>

#include "console/grids/super_grid_ctrl.h"
#include "console/panes/alarm_rows.h"
#include "console/widgets/print_source.h"
#include "platform/ui.h"

class QAction;
class QComboBox;
class QIcon;
class QToolBar;

namespace console {

class CListWindow : public QDialog, public PrintSource {
 public:
  static constexpr int kPreview = 34141, kPrint = 34142, kClipboard = 34143;

  ~CListWindow() override;

  platform::ui::WindowHandle Window() const { return window_; }
  QComboBox *WorkspaceCombo() const { return combo_; }
  // The action of a command of any bar; null when none has it.
  QAction *Command(int id) const;
  // Runs a tool bar command.
  virtual void RunCommand(int id) = 0;

  // PrintSource: the grid's rows.
  QFont PrintFont() const override;
  int32_t CountPrintLines(const QRect &page) override;
  void PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) override;

 protected:
  // Deleted on close; `icon` one of the programs' own images.
  CListWindow(QWidget *parent, const char *title, const char *objectName, const char *icon);
  // A tool bar of 16 x 15 pictures whose actions run RunCommand.
  QToolBar *addBar(const char *name);
  static QAction *addCommand(QToolBar *bar, int id, const QIcon &icon, const char *tip, bool checkable = false);
  // Print preview, print and copy all; `copyIcon` the own image where the
  // icon theme has no "edit-copy".
  static void addOutputCommands(QToolBar *bar, const char *copyIcon);
  // The workspace filter, `width` pixels wide.
  QComboBox *addWorkspaceFilter(int width);
  // The filter's workspace id; -1 for "<All>".
  int32_t comboWorkspace() const;
  // Lists "<All>" and the workspaces, selecting `wanted` when listed;
  // returns the workspace then selected.
  int32_t fillCombo(const panes::WorkspaceNames &workspaces, int32_t wanted);
  void setPrintedGrid(CSuperGridCtrl *grid) { printed_ = grid; }
  virtual intptr_t onMessage(platform::ui::WindowMessage &m) = 0;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  std::vector<QToolBar *> bars_;
  QComboBox *combo_ = nullptr;
  CSuperGridCtrl *printed_ = nullptr;
};

}  // namespace console
