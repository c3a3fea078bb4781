// The windows and services around the console's view that later parts of the
// console provide (panes and lists, network tools, wizards, the log watch and
// the alarm sound). The view calls
// them through ViewNeighbours; StandInNeighbours does the least each needs
// and records the calls, until the real windows replace it.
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
  // already: after it is shown again. The stand-in sends the alarm list
  // MsgRefreshLists.
  virtual void RefreshConsoleWindow(ConsoleWindow which, QWidget *window);
  // Runs a wizard sheet or the notifications window modally: 1 OK, 0 not.
  virtual int RunModal(ModalWindow which, QWidget *parent) = 0;
  // The first-run wizard, shown when the first-run timer fired.
  virtual void FirstRunTimer() = 0;
  // Do-not-ask settings of the message boxes reloaded into their commands.
  virtual void ReloadDoNotAskSettings() = 0;
  // The log folder watch and the alarm sound player.
  virtual void StartLogWatchThread() = 0;
  virtual void StopLogWatchThread() = 0;
  virtual void StartAlarmSoundThread() = 0;
  // The view's kept tool and dialog windows destroyed, in the view's order.
  virtual void DestroyToolWindows() = 0;
};

// Records every call as one text ("OpenTool 0 10.0.0.1 ", "OpenLayoutFile
// /x.ktd", ...) and logs it (Debug, "Console stand-in: <call>"); does
// nothing else.
class StandInNeighbours : public ViewNeighbours {
 public:
  void OpenTool(int32_t tool, const std::string &host, const std::string &mask) override;
  void LoadHostCache() override { note("LoadHostCache"); }
  void FreeHostCache() override { note("FreeHostCache"); }
  // A stand-in window (stand_in_window.h) titled by the window's name.
  QWidget *CreateConsoleWindow(ConsoleWindow which, QWidget *parent, const std::string &filter) override;
  // Records "RunModal <n>" and answers ModalAnswer.
  int RunModal(ModalWindow which, QWidget *parent) override;
  int ModalAnswer = 0;
  void FirstRunTimer() override { note("FirstRunTimer"); }
  void ReloadDoNotAskSettings() override { note("ReloadDoNotAskSettings"); }
  void StartLogWatchThread() override { note("StartLogWatchThread"); }
  void StopLogWatchThread() override { note("StopLogWatchThread"); }
  void StartAlarmSoundThread() override { note("StartAlarmSoundThread"); }
  void DestroyToolWindows() override { note("DestroyToolWindows"); }

  const std::vector<std::string> &Calls() const { return calls_; }
  void Clear() { calls_.clear(); }

 private:
  void note(std::string call);
  std::vector<std::string> calls_;
};

}  // namespace console
