// The program KeltraneService: command line, service shell, the execution
// thread that brings the service up and the one shutdown routine.
//
//   KeltraneService /install    records the service (platform/service)
//   KeltraneService /uninstall  removes the record
//   KeltraneService /debug      runs in the foreground until SIGTERM/SIGINT
//   KeltraneService             the service process (as platform/service
//                               starts it): claims the service, reports its
//                               states and runs until SIGTERM
// The single argument is compared without regard to case; two or more
// arguments, or an unknown one, run the service process.
//
// How this differs from Windows:
// - There is no console window to hide and no message box: the texts of the
//   message boxes the service shows on Windows go to stderr as "Error: <text>".
// - The control handler is the SIGTERM/SIGINT handler of platform/service;
//   "/debug" has one too (on Windows it can only be killed).
// - After KillService the process waits for the execution thread and the app
//   pipe server to end (at most about 10 s) instead of sleeping 10 s.
// - A start that fails (the core library refuses the service, or the service
//   is already running) ends the process with exit code 1 and an Error log
//   line, never 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ktservice {

// Program entry: the process exit code (0 or 1).
int ServiceProgramMain(const std::vector<std::string> &arguments);

// Starts ServiceExecutionThread and sets ServiceRunning. Nonzero when the
// thread runs.
int StartExecutionThread();
// The start sequence and the 6-second loop; returns 0.
int ServiceExecutionThread();
// The one shutdown routine: leaves the core library in the system's order
// and stops the servers. Safe to call once the execution thread started.
void KillService();
// The control handler: a stop (or system shutdown) reports STOP_PENDING and
// calls KillService.
void ServiceCtrlHandler();

// What the service says when its log lines cannot reach the log writer
// (at once on stderr, and in the log as a line kept with its others) and,
// in the log, when it takes them again; as the console's status bar says it:
// - unreachable: none could be reached yet ("... cannot be reached since
//   <time> <date>; ..."),
// - ended: the one connected to ended ("Logging stopped: the log writer
//   (KeltraneLogger) ended at <time> <date>; ..."),
// - stalled: connected, it reads nothing ("Logging stalled since <time>
//   <date>: the log writer (KeltraneLogger, pid <pid>) reads nothing; ...").
// A log writer that runs but cannot write its file says so itself (see
// ktlog::WriterOutageText). Times are the wall clock's seconds.
enum class LogWriterOutage { unreachable, ended, stalled };
std::string LogWriterOutageText(LogWriterOutage kind, int32_t pid, int64_t since);
std::string LogWriterUnreachableText(int64_t since);
// "... runs again at" after an outage of kind unreachable or ended, "...
// reads again at" after a stall.
std::string LogWriterBackText(int64_t at, int64_t since, LogWriterOutage kind = LogWriterOutage::unreachable);

}  // namespace ktservice
