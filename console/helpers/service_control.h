// The console's control of the monitoring service (the service manager
// dialog's buttons) through the service manager layer (platform/service),
// and opening a document or address in the desktop's browser.
//
// The service is installed to run the installed "KeltraneService" program
// (the folder of the running console's programs) as the operator's own user;
// no path from the store (HomePath) ever names the program, and there is no
// LocalSystem account. Failures are shown as message boxes titled "Error"
// with the error icon and return 1; nothing is logged.
//
// Install, remove, start and query run on the calling (GUI) thread; the stop
// runs on a short-lived thread of its own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui.h"

namespace console {

inline constexpr const char *kMonitoringServiceName = "KeltraneService";
inline constexpr const char *kMonitoringServiceDisplayName = "Keltrane Service";
inline constexpr const char *kMonitoringServiceDescription = "Monitoring and Alarming backend for Keltrane";
// Posted to the service manager dialog by the stop thread: lParam 0 when the
// stop begins, 1 when it has ended.
inline constexpr uint32_t MsgServiceStopProgress = 7160;

// The program the service runs: the installed programs' folder followed by
// "KeltraneService".
std::string MonitoringServiceProgram();
// Points MonitoringServiceProgram at another folder of installed programs
// (tests; "" restores the running program's folder). Never a stored value.
void SetInstalledProgramFolder(const std::string &folder);

// 0 when the service is installed, 1 when the service records cannot be
// read, 2 when it is not installed.
int OpenMonitoringService();

// 0 installed; 1 failed: "Could not open service mamager?" (the service
// records cannot be written) or "Failure during service creation?".
int InstallMonitoringService();
// 0 removed (a running service is stopped first); 1 failed.
int RemoveMonitoringService();
// 0 started; 1 failed.
int StartMonitoringService();
// Starts the stop thread and returns 0 at once. The thread posts
// MsgServiceStopProgress (lParam 0) to `window` when it is a window, stops
// the service, then posts it again with lParam 1; a failure's message box is
// then shown on the GUI thread.
int StopMonitoringServiceAsync(platform::ui::WindowHandle window);
// Waits up to `ms` for stop threads started so far; true when none is left.
bool WaitForServiceStops(int ms);

// The service's state: installed, the SERVICE_STATUS current-state number,
// the start type (-1 when not installed) and whether its type holds the
// interactive bit. 0.
int QueryMonitoringService(uint8_t &installed, uint32_t &state, int32_t &startType, uint8_t &interactive);

// Opens `target` (a path or address) with the desktop's program for it:
// "xdg-open" with `target` as its one argument (no shell). Reports nothing.
void OpenInBrowser(const std::string &target);

}  // namespace console
