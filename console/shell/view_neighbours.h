// The windows and services around the console's view that other parts of
// the console provide (panes and lists, network tools, wizards, the log
// watch and the alarm sound). The view is given its neighbours when it is
// made and calls them through ViewNeighbours; the console's own are
// AppNeighbours (app_neighbours.h).
//
// PaneHandles are the console-wide handles of the five windows the view
// passes messages on to; each window sets its own when it is created and
// clears it when it goes. The view tests every handle before use.
// GUI thread only, except where said.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "console/shell/view_logic.h"

class QWidget;
class CWorkspace;

namespace console {

using WindowId = uint32_t;  // a platform/ui window handle; 0 none

// The monitor and tool windows the view's commands open.
enum class ConsoleWindow : int32_t { AlarmList, Logs, TargetList, Ping, TraceRoute, NetworkScanner, SnmpBrowser, DnsQuery };
// The windows the view's commands run modally.
enum class ModalWindow : int32_t { NewWorkspaceWizard, OptimizeWizard, Notifications };

// Read on the pipe thread too (the target list's alarm post).
class PaneHandles {
 public:
  WindowId Get(Pane p) const { return handles_[static_cast<size_t>(p)].load(); }
  void Set(Pane p, WindowId window) { handles_[static_cast<size_t>(p)].store(window); }

 private:
  std::array<std::atomic<WindowId>, kPaneCount> handles_{};
};
// The console's fan-out windows.
PaneHandles &Panes();

class ViewNeighbours {
 public:
  virtual ~ViewNeighbours() = default;
  // Network tools: 0 ping, 1 trace route, 2 SNMP browser, 3 network scanner,
  // opened for `host` (the scanner also with `mask`) and started.
  virtual void OpenTool(int32_t tool, const std::string &host, const std::string &mask) = 0;
  virtual void LoadHostCache() = 0;
  virtual void FreeHostCache() = 0;
  // Creates (does not show) a monitor or tool window under `parent`; the
  // alarm list starts with `filter`.
  virtual QWidget *CreateConsoleWindow(ConsoleWindow which, QWidget *parent, const std::string &filter) = 0;
  // The command of a kept window (alarm list, target list) that is open
  // already: after it is shown again.
  virtual void RefreshConsoleWindow(ConsoleWindow which, QWidget *window) = 0;
  // Runs a wizard sheet or the notifications window modally: 1 OK, 0 not.
  virtual int RunModal(ModalWindow which, QWidget *parent) = 0;
  // The Add Alarm wizard over `canvas` with the caption, a host (empty:
  // none given) and the workspace number. The view hands it to the
  // canvas operations (view_canvas_ops.h) while it exists.
  virtual void RunAddAlarmWizard(CWorkspace &canvas, const std::string &caption, const std::string &host,
                                 int32_t number) = 0;
  // The first-run wizard, shown when the first-run timer fired.
  virtual void FirstRunTimer() = 0;
  // The log folder watch and the alarm sound player.
  virtual void StartLogWatchThread() = 0;
  virtual void StopLogWatchThread() = 0;
  virtual void StartAlarmSoundThread() = 0;
  // The view's kept tool and dialog windows destroyed, in the view's order.
  virtual void DestroyToolWindows() = 0;
};

}  // namespace console
