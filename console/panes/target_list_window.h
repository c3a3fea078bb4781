// CTargetList: the console's aquirer and target list window ("Aquirer /
// Target List"). It hosts the thread grid with three tool bars and a
// workspace filter: the action bar (stop, start, reload, restart, immediate
// check and delete for the selected rows' aquirers, stop all and start all
// for the filtered workspace), the view bar (tree view and the kind and type
// filters) and the output bar (print preview, print, copy).
//
// It is a platform::ui window: the view relays the target and workspace
// messages to it (the console's TargetList pane) and posts MsgRefreshLists
// while it is shown, each refreshing one target in table order. It prints
// as print source kind 4 through the grid.
// The action buttons follow the selected aquirers' states: on a selection
// change, after each action, and every 250 ms while the window is shown (an
// aquirer stops or starts some time after it was asked to, or by itself;
// Windows updates a tool bar's buttons when its thread idles).
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "console/panes/list_window.h"
#include "console/panes/thread_grid.h"

class QTimer;
class QToolBar;

namespace console {

class CTargetList : public CListWindow {
 public:
  static constexpr int kStop = 32839, kStart = 32840, kReload = 32841, kRestart = 32842, kImmediateCheck = 32950,
                       kStopAll = 32852, kStartAll = 32853, kDelete = 32843;
  static constexpr int kTree = 34102, kShowAlarms = 34103, kShowGraphs = 34061, kShowPerfMon = 34057,
                       kShowSnmp = 34058, kShowScript = 34059, kShowScriptRemote = 34060;
  static constexpr int kPrintKind = 4;

  // `viewWindow` gives the view's window (print requests; start all needs the view).
  CTargetList(QWidget *parent, ThreadGridServices services, std::function<platform::ui::WindowHandle()> viewWindow);
  ~CTargetList() override;

  CThreadGrid *Grid() const { return grid_; }
  int32_t RefreshPosition() const { return refreshPosition_; }

  void RunCommand(int id) override;
  // The action buttons from the selected aquirers' states.
  void UpdateActionButtons();
  void StopAll();
  void StartAll();

 protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  intptr_t onMessage(platform::ui::WindowMessage &m) override;

 private:
  void idleRefresh();
  void fullRefresh();
  void updateCheckMarks();
  void workspaceListRefresh();
  std::vector<int32_t> workspaceAquirers() const;
  bool editAllowed() const;

  std::function<platform::ui::WindowHandle()> viewWindow_;
  CThreadGrid *grid_ = nullptr;
  QToolBar *actionBar_ = nullptr;
  QToolBar *viewBar_ = nullptr;
  QToolBar *outputBar_ = nullptr;
  int32_t refreshPosition_ = 0;
  QTimer *statesTimer_ = nullptr;
};

}  // namespace console
