// CKTRsdiApp: the console's start-up. It keeps one console per user (a second
// start hands its file to the first and ends), shows the splash window, runs
// the edit lock-down log-on, reads the recent-file list of the lock-down
// user's profile, creates the main frame and its view, and drives the idle
// pulse that keeps the lists and the map position current.
//
// Differences from Windows: there is no crash reporter, no Windows Sockets
// or OLE start-up and no OLE server (/Embedding and /Automation start the
// console like any other start); the console's file types are registered by
// an install step (scripts/install-desktop.sh), not at every start. Qt has no
// idle handler: a 100 ms timer stands in for it. GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QTimer>

#include "console/shell/app_neighbours.h"
#include "console/shell/recent_files.h"
#include "console/shell/single_instance.h"
#include "console/shell/view_logic.h"
#include "console/shell/view_neighbours.h"
#include "platform/registry.h"

class QSplashScreen;

namespace console {

class CMainFrame;
class CKTRsdiView;

class CKTRsdiApp {
 public:
  CKTRsdiApp();
  ~CKTRsdiApp();

  // The start-up; true to run the event loop, false to end the process.
  // `arguments` without the program name.
  bool InitInstance(const std::vector<std::string> &arguments);
  // The idle pulse (one step).
  void OnIdle();
  // Recent file `index` (0-based): sent to the view as MsgOpenLayoutFile.
  void OnOpenRecentFile(int index);
  // The event loop, until the console is asked to end; its exit code. It
  // does not start when an end was asked for before it (during start-up).
  int Run();
  // Ends the console whatever is open (SIGTERM, SIGINT): every modal loop (a
  // message box, a dialog, a wizard, a print preview, a popup menu) ends as
  // its close would, a view still joining the core library cuts its waits
  // short, and the event loop ends; Leave does the rest.
  void RequestClose();
  // The console's way out once the event loop ended, whichever way it was
  // asked to end (the window's close, File > Exit, a signal, the desktop's
  // log-out): the main frame closes as its window's close does, unless it
  // did, which saves everything the windows keep and shuts the view down,
  // and is destroyed (CloseMainFrame); the console stops taking second
  // starts' files.
  void Leave();

  CMainFrame *Frame() const { return frame_.get(); }
  CKTRsdiView *View() const { return view_; }
  RecentFileList &RecentFiles() { return recent_; }
  const std::string &LockDownUser() const { return lockDownUser_; }

 private:
  void secondStart(const std::vector<std::string> &arguments);
  AppNeighbours neighbours_;
  ConsoleInstance instance_;
  platform::registry::Key currentKey_;
  std::unique_ptr<CMainFrame> frame_;
  CKTRsdiView *view_ = nullptr;
  IdlePulse pulse_;
  QTimer idleTimer_;
  RecentFileList recent_;
  std::string lockDownUser_;
  std::string user_;
  bool looping_ = false;
  bool endRequested_ = false;
};

// The file named on the command line ("" when none): the first argument that
// is not a switch ("-x", or a Windows switch such as "/Embedding" or "/p";
// any other argument beginning with "/" is an absolute path).
std::string CommandLineFile(const std::vector<std::string> &arguments);
// True when the command line holds "/Embedding" or "/Automation" (also with
// "-", any case): a start as an object server for another program. The
// console embeds in no other program, so such a start ends at once, without
// a window.
bool IsObjectServerStart(const std::vector<std::string> &arguments);

}  // namespace console
