// Process-wide state of the monitoring service (one of each per process).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace ktservice {

// The service's name: the service record, its display name and its pid file.
inline constexpr const char *kServiceName = "KeltraneService";
inline constexpr const char *kServiceDescription = "Monitoring and Alarming backend for Keltrane";
// The service's window handle in every call into the core library and in its
// pipe name (eight F digits), and its app kind.
inline constexpr int32_t kServiceWindow = -1;
inline constexpr uint8_t kServiceAppKind = 2;

struct ServiceGlobals {
  // Set when the execution thread has been started, cleared by KillService;
  // ends the execution thread's loop.
  std::atomic<bool> ServiceRunning{false};
  // False when DisableActions is set (read by the web request dispatcher).
  std::atomic<bool> WebActionsAllowed{true};
  // BandGraphID, -1 when missing.
  std::atomic<int32_t> ServiceBandGraphId{-1};
  // Guards the web model and the item-dirty queues: held exclusively by every
  // path that changes them, shared by those that only read the model. The
  // model's own calls never take it.
  std::shared_mutex ModelLock;
  std::string HomeFolder;  // ends in '/'
  std::string UserName;
};

ServiceGlobals &globals();

// InitHomePath: the per-user data folder is created; the home folder is the
// stored "HomePath" under App, or, when missing, the programs' folder, which
// is then stored. 0, or 1 when the App key cannot be opened.
int InitHomePath();
// The user name of every cross-process name (at most 256 bytes). 0.
int LoadPipeUserName();
// True unless "DisableActions" under "SOFTWARE\Keltrane\KeltraneService\"
// reads as one nonzero byte; a value of another length counts as missing.
bool ReadDisableActions();
// The null-DACL attributes of the Windows pipes have no counterpart: every pipe of
// the service lives in the user's private runtime folder and checks its
// peer's uid. Always 0.
int InitOpenSecurityAttributes();

}  // namespace ktservice
