// The service manager of the system on Linux.
//
// The monitoring service and the remote agent install themselves as Windows
// services ("/install", "/uninstall"), and the console and the script test
// objects install, remove, start, stop and query them through the Service
// Control Manager. Here:
//
//   - A service record lives in the machine hive (platform/registry,
//     Hive::Machine) under "SYSTEM\CurrentControlSet\Services\<name>", with
//     the values ImagePath (the program, an absolute path), Arguments
//     (REG_MULTI_SZ), DisplayName, Description, Start (the Windows start
//     type: 2 automatic, 3 demand, 4 disabled), Type (0x10 own process,
//     0x110 when it may interact with the desktop) and ObjectName (the user
//     it runs as: always the user who installed it).
//   - install() also writes a systemd user unit "<name>.service" into
//     unitFolder() for operators who run systemd; this layer never calls
//     systemctl. The unit runs the same program and arguments.
//   - start() runs the program as a detached process of the calling user
//     (platform/process) and writes the service's pid file
//     "<runtime>/service/<name>.pid". A service process started any other way
//     (by systemd, by hand, in "/debug") writes it itself through
//     ServiceInstance or runForeground().
//   - stop() sends SIGTERM and waits, bounded; a service that has not ended
//     by then is killed with SIGKILL and the stop reports requestTimeout.
//   - query() reads the pid file: no file, or one naming a process that has
//     ended (its pid gone, a zombie, or another process that reuses the pid),
//     reads as stopped.
//
// How it differs from Windows:
//   - There is no manager process. The state of a running service is the
//     state its process last reported (ServiceInstance::reportState); a live
//     process that has reported nothing reads as running (systemd's
//     "simple" services), and one that has reported stopped but not ended yet
//     reads as stop pending.
//   - Services run as the user who installed them: there is no LocalSystem
//     and no switch of account. start() by another user fails with
//     logonFailed. The pid file lives in the user's own runtime folder.
//   - Only this computer; no pause, continue or other controls; no
//     dependencies, load order groups or error-control settings.
//   - uninstall() of a running service stops it first and then removes the
//     record at once (Windows marks it for deletion until it stops). A
//     process that runs the service in the foreground ("/debug") is not the
//     installed service: uninstall() leaves it running.
//
// Threads and processes: every call may be made from any thread. install,
// uninstall, start and stop of one service are serialised across processes by
// a named mutex of platform/sync ("service-<name>"); a call that cannot take
// it within 10 s fails with databaseLocked. Nothing here throws. Failures are
// logged to stderr once, with the operation, the service name and the detail.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/sync.h"

namespace platform::service {

// Errors, with the Windows error numbers the callers show and test.
enum class Error : uint32_t {
  None = 0,
  FileNotFound = 2,         // the service's program cannot be started
  AccessDenied = 5,         // a signal to the service's process was refused
  WriteFault = 29,          // the pid file or the unit file cannot be written
  InvalidParameter = 87,    // program path not absolute, a text with a line break, a bad start type
  InvalidName = 123,        // a service name that is not 1-80 of A-Z a-z 0-9 _ -
  StoreFailed = 1016,       // the machine hive cannot be read or written
  RequestTimeout = 1053,    // the service did not end within the stop wait (it was killed)
  DatabaseLocked = 1055,    // another caller held the service's lock longer than the wait
  AlreadyRunning = 1056,    // start of a service whose process lives
  ServiceDisabled = 1058,   // start of a service whose start type is disabled
  DoesNotExist = 1060,      // no record of that name
  NotActive = 1062,         // stop of a service that is not running
  LogonFailed = 1069,       // the service is installed for another user
  ServiceExists = 1073,     // install of a name that is installed already (nothing changed)
};

// A short English text of our own for the error.
const char *toString(Error e);
constexpr uint32_t number(Error e) { return static_cast<uint32_t>(e); }

// The Windows SERVICE_* current-state numbers. `none` is what a query of a
// service that is not installed reports.
enum class ServiceState : uint32_t {
  none = 0,
  stopped = 1,       // SERVICE_STOPPED
  startPending = 2,  // SERVICE_START_PENDING
  stopPending = 3,   // SERVICE_STOP_PENDING
  running = 4,       // SERVICE_RUNNING
};

// The Windows start types a service may have.
enum class StartType : uint32_t {
  automatic = 2,  // SERVICE_AUTO_START
  demand = 3,     // SERVICE_DEMAND_START
  disabled = 4,   // SERVICE_DISABLED
};

inline constexpr uint32_t kServiceOwnProcess = 0x10;   // SERVICE_WIN32_OWN_PROCESS
inline constexpr uint32_t kServiceInteractive = 0x100; // SERVICE_INTERACTIVE_PROCESS

// The record install() writes.
struct ServiceConfig {
  std::string name;         // 1-80 of A-Z a-z 0-9 _ - (also the unit's name)
  std::string displayName;  // one line
  std::string description;  // one line; may be empty
  std::string program;      // absolute path of the program: the caller's own
  std::vector<std::string> arguments;
  StartType startType = StartType::demand;
  bool interactive = false;  // kept in Type; has no effect here
  std::string user;          // ignored by install(), which records the installing user; readConfig() gives it
};

// What query() reports.
struct ServiceStatus {
  bool installed = false;
  ServiceState state = ServiceState::none;  // none when not installed
  int32_t startType = -1;                   // the start type number; -1 when not installed
  bool interactive = false;
  pid_t pid = 0;  // the service's live process, 0 when there is none
};

// The key of the service records in the machine hive.
inline constexpr const char *kServicesKey = "SYSTEM\\CurrentControlSet\\Services";

// True for a name this layer accepts: 1-80 characters of A-Z a-z 0-9 _ -.
bool validName(std::string_view name);

// The folder of the systemd user units: $XDG_CONFIG_HOME/systemd/user
// (~/.config/systemd/user), or <KELTRANE_ROOT>/systemd/user when set.
std::string unitFolder();
// The unit file of a service ("<folder>/<name>.service").
std::string unitFile(std::string_view name);
// The unit text install() writes: the description as a comment,
// Description=<display name>, Type=simple, ExecStart with every word
// double-quoted ('%' and '$' doubled so systemd expands nothing), Restart=no,
// and an [Install] section wanted by default.target, whatever the start
// type, so that "systemctl --user enable" takes it (the operator enables it;
// install() does not).
std::string unitText(const ServiceConfig &config);

// The pid file of a service in the user's runtime folder ("" when the folder
// cannot be created).
std::string pidFile(std::string_view name);

// CreateService: writes the record and the unit file. A name that is
// installed already answers serviceExists and changes nothing (neither the
// record nor the unit file). The installing user is recorded as the user the
// service runs as. Blocks only for the lock and the hive.
Error install(const ServiceConfig &config);

// DeleteService: removes the record, the unit file and the pid file. A
// running service (not one run in the foreground, which goes on with its
// pid file) is stopped first (as stop(), with `stopTimeoutMs`); when
// it had to be killed that is logged and the removal goes on.
// doesNotExist when there is no record.
Error uninstall(std::string_view name, int stopTimeoutMs = 15000);

// The "/install" and "/uninstall" switches of a program that runs itself as
// a demand-start service: the exit code, 0 on success (an installed name
// counts as success); a failure is written to stderr as "Error: <text>".
int installThisProgram(std::string_view name, std::string_view displayName, std::string_view description);
int uninstallThisProgram(std::string_view name);

// Reads the record into `config` (the caller's object is left alone on
// failure): doesNotExist or storeFailed.
Error readConfig(std::string_view name, ServiceConfig &config);

// StartService: starts the recorded program with its recorded arguments as a
// detached process of the calling user (own session, standard streams on
// /dev/null, the caller's environment) and writes the pid file. Returns once
// the process exists; it does not wait for the service to report.
// doesNotExist, serviceDisabled, logonFailed, alreadyRunning (the service's
// process lives, whatever state it reported), fileNotFound, writeFault.
Error start(std::string_view name);

// ControlService(SERVICE_CONTROL_STOP): marks the service stop pending,
// sends SIGTERM to its process and waits up to `timeoutMs` for it to end
// (blocks the calling thread). A process that is still there is killed with
// SIGKILL: the call then answers requestTimeout (the service is stopped
// afterwards). The wait runs on platform::clock (a TestClock steps it).
// doesNotExist, notActive, accessDenied.
Error stop(std::string_view name, int timeoutMs = 15000);

// QueryServiceStatus and QueryServiceConfig together. For a name that is not
// installed: installed false, state none, start type -1, and doesNotExist.
// Does not block on the lock; never changes anything.
Error query(std::string_view name, ServiceStatus &status);

// The service side: the running process of a service. Claiming writes the
// pid file with this process's id; release (or destruction) removes it when
// it still names this process. Move-only; an invalid object does nothing.
// The object is used by one thread at a time.
class ServiceInstance {
 public:
  ServiceInstance() = default;
  ~ServiceInstance();
  ServiceInstance(ServiceInstance &&other) noexcept;
  ServiceInstance &operator=(ServiceInstance &&other) noexcept;
  ServiceInstance(const ServiceInstance &) = delete;
  ServiceInstance &operator=(const ServiceInstance &) = delete;

  // Claims service `name` for this process: fails with alreadyRunning when
  // another live process holds the pid file (the pid file start() wrote for
  // this very process counts as ours), invalidName, writeFault or
  // databaseLocked. Does not need the service to be installed ("/debug",
  // `foreground`: marked so, which uninstall() leaves running).
  static ServiceInstance claim(std::string_view name, Error *error = nullptr, bool foreground = false);

  bool valid() const { return !name_.empty(); }
  const std::string &name() const { return name_; }

  // SetServiceStatus: records the state that query() reports while this
  // process lives. False when the pid file no longer names this process
  // (another instance took it over) or cannot be written.
  bool reportState(ServiceState state);

  // Removes the pid file if it still names this process. Idempotent.
  void release();

 private:
  std::string name_;
};

// Turns SIGTERM and SIGINT into `stop`.set() for the whole process (the
// service's control handler): the service's main loop waits on the event.
// `stop` must outlive the handlers: call releaseStopSignals() before
// destroying it. A second call replaces the event. False when the event is
// not valid or the handlers cannot be installed.
bool catchStopSignals(sync::Event &stop);
// Restores the default actions of SIGTERM and SIGINT.
void releaseStopSignals();
// The last signal that set the stop event (SIGTERM or SIGINT), 0 before one.
int lastStopSignal();

// "/debug": runs the service in the foreground of this process. Claims the
// pid file, reports running, turns SIGTERM and SIGINT into a manual-reset
// stop event, calls `body` with it and, when `body` returns, releases the
// signals and removes the pid file. Returns body's result, or 1 without
// calling it when the claim fails (`error` says why; none otherwise).
int runForeground(std::string_view name, const std::function<int(sync::Event &stop)> &body,
                  Error *error = nullptr);

namespace detail {
// What a pid file holds: the process id, its start time (clock ticks after
// boot, /proc/<pid>/stat field 22, so a reused pid is told apart; 0 when it
// could not be read), the last reported state (0 = none reported) and,
// as a fourth line only when set, whether the process runs the service in
// the foreground ("/debug", 1) rather than as the installed service.
struct PidRecord {
  pid_t pid = 0;
  uint64_t startTime = 0;
  uint32_t state = 0;
  uint32_t foreground = 0;
};
std::string formatPidRecord(const PidRecord &r);
bool parsePidRecord(std::string_view text, PidRecord &r);
// The state a record reports given whether its process lives.
ServiceState stateOf(const PidRecord &r, bool alive);

// The start time of a process, 0 when it cannot be read; `zombie` tells
// whether it has ended but not been reaped.
uint64_t processStartTime(pid_t pid, bool *zombie = nullptr);
// True while the record's process lives and is the one that wrote it.
bool recordAlive(const PidRecord &r);
// Reads and writes (atomically, mode 0600) a service's pid file.
bool readPidFile(std::string_view name, PidRecord &r);
bool writePidFile(std::string_view name, const PidRecord &r);
void removePidFile(std::string_view name);
}  // namespace detail

}  // namespace platform::service
