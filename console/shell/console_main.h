// RunConsole: the console program from its start to its way out, what
// Keltrane's main() runs and what a test program runs to drive the real
// console.
//
// The one way out: whichever way the console is asked to end, the event
// loop ends and CKTRsdiApp::Leave closes the main frame (which saves
// everything the windows keep, platform/ui_leave.h, then shuts the view
// down and leaves the core library) and destroys it; then the process ends.
//   - the window's close and File > Exit close the frame, which ends the loop;
//   - SIGTERM and SIGINT end every modal loop as its close would, then the
//     event loop (CKTRsdiApp::RequestClose), whatever window is open;
//   - the desktop's log-out first asks the console to save
//     (QGuiApplication::commitDataRequest: everything kept is written), then
//     ends it, with a signal or by quitting the application.
// The process ends with _exit after a flush: threads of the core library may
// still log, and static objects are not destroyed under them.
#pragma once

#include <functional>

namespace console {

class CKTRsdiApp;

// Runs the console with the program's arguments and ends the process with
// its exit code. `started`, when set, is called once the main frame shows,
// before the event loop runs (a test program schedules its input there).
[[noreturn]] void RunConsole(int argc, char **argv, const std::function<void(CKTRsdiApp &)> &started = {});

}  // namespace console
