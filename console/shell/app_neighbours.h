// The console's neighbours of the view: the first-run wizard, the
// recent-host cache, the monitor lists, the network tools, the wizards, the
// Failure Action Manager, the log viewer, the live log tail and the alarm
// sound player.
#pragma once

#include "console/shell/view_neighbours.h"

class QWidget;
class CWorkspace;

namespace console {

class CKTRsdiView;

class AppNeighbours : public ViewNeighbours {
 public:
  void SetView(CKTRsdiView *view) { view_ = view; }
  // Opens the first-run wizard modal over the view (without a nested event
  // loop, so the console can still close meanwhile); when it ends, the view
  // lays itself out again.
  void FirstRunTimer() override;
  // The recent-host cache of the network tools, loaded from and freed to
  // the store.
  void LoadHostCache() override;
  void FreeHostCache() override;
  // The ping (0), trace route (1), SNMP browser (2) and network scan (3)
  // tools opened for an element's host and started (the SNMP browser only
  // when a community is known for the host).
  void OpenTool(int32_t tool, const std::string &host, const std::string &mask) override;
  // The New Workspace and Optimize Workspace Size wizards on the shown
  // canvas, and the Failure Action Manager (Notifications), modal over
  // `parent`.
  int RunModal(ModalWindow which, QWidget *parent) override;
  // The Add Graph / Add Target / Add Alarm wizard in its Add Alarm mode.
  void RunAddAlarmWizard(CWorkspace &canvas, const std::string &caption, const std::string &host,
                         int32_t number) override;
  // The alarm list, target list, log viewer, ping, trace route, network
  // scan, SNMP browser and DNS windows.
  QWidget *CreateConsoleWindow(ConsoleWindow which, QWidget *parent, const std::string &filter) override;
  // The alarm list: shown again and refreshed (its title and rows).
  void RefreshConsoleWindow(ConsoleWindow which, QWidget *window) override;
  // The log viewer window (a new one each time).
  QWidget *CreateLogDialog(QWidget *parent);
  // The live tail of today's log, posting to the bottom bar.
  void StartLogWatchThread() override;
  void StopLogWatchThread() override;
  // The alarm sound player, its folder below the home folder.
  void StartAlarmSoundThread() override;
  // Closes the tool windows still open (their jobs stop).
  void DestroyToolWindows() override;
  // The open wizard, null when none (for tests).
  QWidget *FirstRunWizardWindow() const;

 private:
  void OpenSnmpBrowser(const std::string &host);
  CKTRsdiView *view_ = nullptr;
};

}  // namespace console
