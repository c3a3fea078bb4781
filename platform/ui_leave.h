// The way out of a Qt program of the system (the console, the band host, the
// alerter): what its windows keep is saved by an explicit step, and every
// modal loop open when the program is asked to end can be ended from outside.
//
// On Windows a window writes what it keeps when it is destroyed (WM_DESTROY)
// and the process ends after every window is gone. Here a program ends with
// _exit while threads of the core library may still log, so a destructor is
// no place to rely on: a window that keeps settings is a SettingsKeeper, and
// the program's leave path calls SaveKeptSettings() before it tears anything
// down. A keeper may save once more when it is destroyed; saving twice writes
// the same values.
//
// A signal (SIGTERM, SIGINT) or the desktop's log-out may arrive while a
// modal loop runs: a message box, a dialog, a wizard sheet, a print preview
// or a popup menu. EndModalLoops() ends each the way a person's close would
// (Escape's answer for a message box; a dialog's own close handling keeps
// what it keeps on a close), and rejects one that refuses to close. A loop
// run by hand around a dialog that may hide itself while it runs (a wizard
// sheet while the user picks on a workspace) is not visible as a modal
// widget: it registers with a ModalLoopScope so it is found and ended too,
// and once BeginLeaving() was called such a loop does not start.
//
// GUI thread only.
#pragma once

class QDialog;

namespace platform::ui {

class SettingsKeeper {
 public:
  SettingsKeeper();
  virtual ~SettingsKeeper();
  SettingsKeeper(const SettingsKeeper &) = delete;
  SettingsKeeper &operator=(const SettingsKeeper &) = delete;

  // Writes what the window keeps, as things stand now. Called on the leave
  // path (and whenever the program saves everything it keeps, such as at
  // the desktop's log-out), possibly more than once.
  virtual void SaveSettings() = 0;
};

// Runs SaveSettings of every keeper that exists, oldest first.
void SaveKeptSettings();

// Marks the program as leaving (for good): loops of a ModalLoopScope that
// start from now on end at once.
void BeginLeaving();
bool Leaving();

// Registers a dialog whose modal loop is run by hand, for as long as the
// scope lives. Check Leaving() before the loop starts.
class ModalLoopScope {
 public:
  explicit ModalLoopScope(QDialog *dialog);
  ~ModalLoopScope();
  ModalLoopScope(const ModalLoopScope &) = delete;
  ModalLoopScope &operator=(const ModalLoopScope &) = delete;
};

// Ends every modal loop open now: popup menus are closed; modal dialogs,
// innermost first, are closed as a person's close would, or rejected when
// they refuse; dialogs of a ModalLoopScope, shown or hidden, are rejected.
// Each loop returns once control comes back to it. The number of windows
// ended (0: none was open).
int EndModalLoops();

}  // namespace platform::ui
