// The console's watch on the programs beside it that poll nothing
// themselves but that the operator relies on: the log writer
// (KeltraneLogger) and the remote agents (Remote) logged on to the aquirer
// app. While one of them is gone the console says so through the program
// notices (console/services/program_notices.h): the status bar's notice
// and an Error line in the daily log, which the bottom bar's list shows;
// when it is back an Info line says so, and the status bar shows that line
// beside the notice a while before both go.
//
// - The log writer: every kCheckMs the watch asks the logging client to keep
//   its connection (LoggerV2::Check), which also tells a log writer that
//   reads nothing (stopped, hung) for a few seconds. A log writer that ended is started
//   again by that check as a broken pipe would start it (at most once in
//   10 s for the whole system); log lines wait in each program meanwhile and
//   go to the file when it runs again, so none is lost.
// - The remote agents: the aquirer app sends every app its list of logged-on
//   agents when one logs on and when one goes; an agent that leaves the list
//   is gone (its aquirers stopped, its targets get no new values) until it
//   is in the list again.
//
// - The service: once seen in the app table, its leaving by order (no
//   polling outage up) is told on the bar with who polls now.
//
// - The passive listeners: the aquirer app marks the app table's
//   ListenBlocked while another program holds a passive port (it tries
//   again every 30 s); the notice stays up until the port is its own. The
//   same for the service's alerter server and its port.
//
// The checks run on the watch's own thread (a check may start a program and
// write kept lines); what they find is handed to the user-interface thread,
// which raises and clears the notices.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/logger_v2.h"
#include "platform/sync.h"

class QObject;

namespace console {

// The notice keys of this watch: the log writer's, and a remote agent's by
// its address (network byte order).
inline constexpr const char *kLogWriterNoticeKey = "logwriter";
std::string AgentNoticeKey(uint32_t address);

// "Logging stopped: the log writer (KeltraneLogger) ended at <time>; lines
// are kept." (in the programs, until it runs again)
std::string LogWriterGoneText(int64_t since);
// "Logging stalled since <time>: the log writer reads nothing." (stopped, or
// hung on its disk; its lines are kept meanwhile)
std::string LogWriterStalledText(int32_t pid, int64_t since);
// "Logging held since <time>: the log writer (pid <pid>) cannot write:
// <cause>; <fix>." (a full disk, a folder made read-only, one refused for
// safety; it keeps the lines): the cause and fix for the folder's real state
// (ktlog::WriterOutageCause, WriterOutageFix).
std::string LogWriterCannotWriteText(int32_t pid, int64_t since, const std::string &cause, const std::string &fix);
// "Logging resumed at <time>: the kept lines were written." (`since`, the
// outage's time, is said beside it)
std::string LogWriterBackText(int64_t at, int64_t since);
// The service left the table (an orderly stop): "The service stopped at
// <time>; this console polls now." (`pollsNow` the aquirer app as a person
// reads it, "" for none: "...; nothing polls now."). A service that did not
// poll (`tookOver` false: the aquirer app was another already) hands
// nothing on: "...; this console polls as before."
inline constexpr const char *kServiceNoticeKey = "service";
std::string ServiceStoppedText(int64_t at, const std::string &pollsNow, bool tookOver);
// "agent-7 (127.0.0.1)", or the address alone for an agent without a name.
std::string AgentText(uint32_t address, const std::optional<std::string> &name);
// "Remote agent <agent> no longer reports since <time>: no new values."
std::string AgentGoneText(const std::string &agent, int64_t since);
// "Remote agent <agent> was stopped in order at <time>: its targets get
// values again when it connects." (it said it leaves: no outage, said at Info)
std::string AgentLeftInOrderText(const std::string &agent, int64_t at);
// "Remote agent <agent> reports again at <time>: its targets get values." (`since`, the outage's time, is said beside it)
std::string AgentBackText(const std::string &agent, int64_t at, int64_t since);

// The notice of a passive port that another program holds.
inline constexpr const char *kPassivePortNoticeKey = "passiveport";
// "Remote agents cannot connect: port <port> (passive listener) is in use by
// another program; the aquirer app tries again every 30 s."
std::string PassivePortTakenText(int port);
// "The passive listener listens on port <port> again at <time>: remote agents
// can connect."
std::string PassivePortBackText(int port, int64_t at);
// The notice of the alerter server's port that another program holds.
inline constexpr const char *kAlerterPortNoticeKey = "alerterport";
// "Alerter port <port> taken since <time>: alerters cannot connect; retried
// every 30 s." (another program holds it; the service's log line says so)
std::string AlerterPortTakenText(int port, int64_t since);
// "The alerter server listens on port <port> again at <time>: alerters can
// connect."
std::string AlerterPortBackText(int port, int64_t at);

// The passive port a blocked-listeners mask names (the data port, else the
// command port = data port + 1); 0 when none is blocked.
int BlockedPassivePort(uint8_t blocked, int dataPort);

// One logged-on agent as the watch compares them.
struct WatchedAgent {
  uint32_t Address = 0;  // network byte order
  std::string Text;      // AgentText
};

// The agents of `before` missing from `after` (gone) and those of `after`
// missing from `before` (come), by address, in list order.
void AgentListChanges(const std::vector<WatchedAgent> &before, const std::vector<WatchedAgent> &after,
                      std::vector<WatchedAgent> &gone, std::vector<WatchedAgent> &come);

class OthersWatch {
 public:
  static constexpr int kCheckMs = 2000;

  // Starts the watch's thread; what it finds is handled on `guiObject`'s
  // thread (the view). Asks the aquirer app once for its agent list.
  explicit OthersWatch(QObject *guiObject);
  // Stops the thread and waits for it; notices stay as they are.
  ~OthersWatch();
  OthersWatch(const OthersWatch &) = delete;
  OthersWatch &operator=(const OthersWatch &) = delete;

 private:
  void run();
  // On the user-interface thread: the check's findings.
  void logWriterChecked(bool up, const LoggerCheck &log, int64_t now);
  void agentsChecked(std::vector<WatchedAgent> agents, int64_t now);
  void passivePortChecked(int port, int64_t now);
  void alerterPortChecked(int port, int64_t now);
  // `leftAt`: the wall time the service last wrote at its orderly leave (0: none).
  void serviceChecked(bool present, int aquirer, uint8_t aquirerKind, int64_t now, int64_t leftAt);

  QObject *gui_;
  platform::sync::Event stop_;
  std::thread thread_;
  // User-interface thread only.
  int64_t logWriterSince_ = 0;
  std::string logWriterText_;  // the log writer's notice as it is up
  std::vector<WatchedAgent> agents_;
  struct Gone {
    WatchedAgent Agent;
    int64_t Since = 0;
  };
  std::vector<Gone> goneAgents_;
  int blockedPort_ = 0;  // the passive port the notice names; 0: none up
  int blockedAlerterPort_ = 0;  // the alerter server's port the notice names; 0: none up
  // The service was seen in the app table; since when it is gone.
  bool serviceSeen_ = false;
  bool servicePolled_ = false;  // the service was the aquirer app when last seen
  int64_t serviceGoneAt_ = 0;
  int64_t serviceSeenAt_ = 0;  // when this watch last saw the service in the table
  int serviceWaits_ = 0;
  std::shared_ptr<bool> alive_;
};

}  // namespace console
