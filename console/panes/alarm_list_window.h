// CAlarmList: the console's alarm list window ("Alarm List"). The alarm
// targets of all workspaces, or of the workspace chosen in the filter combo,
// in an alarm list grid on the left and the clicked target's properties on
// the right, with a splitter between them. Three tool bars: the view bar
// (all / active alarms, tree / flat, allow edits), the edit bar (copy, cut,
// paste, paste to a host, delete, add) and the output bar (print preview,
// print, copy to the clipboard).
//
// It is a platform::ui window: the view relays the target and workspace
// messages to it (the console's AlarmList pane) and posts MsgRefreshLists
// while it is shown. It prints as print source kind 5 through the grid.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "console/panes/alarm_list_grid.h"
#include "console/panes/list_window.h"

class QAction;
class QComboBox;
class QSplitter;
class QToolBar;
class QMenu;

namespace console {

class CPropertiesGrid;

class CAlarmList : public CListWindow {
 public:
  // Tool bar commands.
  static constexpr int kShowAll = 33005, kTreeView = 32819, kAllowEdits = 32821, kCurrentWorkspace = 32948;
  static constexpr int kCopy = 33031, kCut = 33032, kPaste = 33033, kPasteToHost = 33034, kDelete = 33035,
                       kAdd = 33036;
  static constexpr int kPrintKind = 5;

  struct Hooks {
    // Sets up the properties grid (model, live state, edit hooks).
    std::function<void(CPropertiesGrid &grid)> WireProperties;
    // The view's window (print requests), kNoWindow when none.
    std::function<platform::ui::WindowHandle()> ViewWindow;
  };

  CAlarmList(QWidget *parent, AlarmGridServices services, Hooks hooks);
  ~CAlarmList() override;

  CAlarmListGrid *Grid() const { return grid_; }
  CPropertiesGrid *Properties() const { return properties_; }
  QSplitter *Splitter() const { return splitter_; }
  QToolBar *EditBar() const { return editBar_; }

  // Set by the view: the problems-only view (the title word and the grid's mode at a refresh).
  bool ProblemsOnlyView = false;
  bool ShowAll() const { return showAll_; }
  bool AllowEdits() const { return allowEdits_; }
  int32_t SelectionKind() const { return selectionKind_; }

  // The view's refresh of an open window: the title, the grid emptied and filled again.
  void RefreshList();
  void RunCommand(int id) override;
  // The host menu of "Paste an Alarm Target to a Host": the workspaces by
  // name, each with its devices; the chosen device's element index + 1 is
  // the command. Null when the grid knows no workspace.
  QMenu *BuildHostMenu(QWidget *parent);
  // Pastes for a device element (the host menu's choice).
  void PasteToDevice(int32_t element);
  std::function<int(QMenu &menu)> HostMenuChooser;  // tests stand in for the operator
  // The edit bar's state for the selection kind (-1 keeps it).
  void UpdateEditBar(int32_t kind);
  // The properties pane's width.
  int PropertiesWidth() const;

 protected:
  void showEvent(QShowEvent *event) override;
  intptr_t onMessage(platform::ui::WindowMessage &m) override;

 private:
  void refillGrid();
  void workspaceListRefresh();
  void updateCheckMarks();
  void layoutPanes();
  void askView(uint32_t message);
  // Rewrites the pane's rows when `targetId` is the alarm it shows and the
  // change did not come from the pane itself.
  void refreshShownTarget(int32_t targetId, uintptr_t sender);

  AlarmGridServices services_;
  Hooks hooks_;
  CAlarmListGrid *grid_ = nullptr;
  CPropertiesGrid *properties_ = nullptr;
  QSplitter *splitter_ = nullptr;
  QToolBar *viewBar_ = nullptr;
  QToolBar *editBar_ = nullptr;
  QToolBar *outputBar_ = nullptr;
  bool showAll_ = true;
  bool allowEdits_ = true;
  int32_t selectionKind_ = 0;
  int32_t shownTarget_ = -1;
  std::string hostFilter_;
};

}  // namespace console
