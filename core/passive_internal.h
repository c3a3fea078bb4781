// State of the passive-agent server shared by its files (listeners,
// protocol, store). Internal to the library.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/passive.h"
#include "core/sample_value.h"
#include "core/targets.h"
#include "platform/sync.h"

namespace ktcore::passive {

// Per process; lives until the process ends (detached threads use it).
struct ServerState {
  // Settings read by the last start; under settingsLock.
  std::mutex settingsLock;
  Settings settings;

  // The client list; under clientLock, which nests inside every other lock
  // and is never held across a wait.
  std::mutex clientLock;
  std::vector<PassiveClientInfo> clients;

  // The stop events of the current generation of listeners and receivers;
  // each thread keeps the pointers it started with. Under eventLock.
  std::mutex eventLock;
  std::shared_ptr<platform::sync::Event> stopEvent;      // PassiveStopEvent: receivers
  std::shared_ptr<platform::sync::Event> listenerStop;   // both listeners
  // The receivers' thread stop (platform::sync::ThreadStopScope), asked for
  // with stopEvent: a send to an agent that reads nothing, or a pause of the
  // log-on, ends at it.
  std::shared_ptr<platform::sync::StopToken> receiverStop;

  // Data connections not logged on yet, oldest first, by socket; a socket
  // leaves before its thread closes it. Under pendingLock.
  std::mutex pendingLock;
  std::deque<int> pending;
  int logOnDeadlineMs = 20000;
  size_t maxPending = 64;
  int listenRetryMs = 30000;

  // Locks of the store, outermost first.
  std::mutex udpStartLock;
  std::recursive_mutex threadSetupLock;
  std::recursive_mutex targetInfoLock;
  // The store: entries are never removed, so their addresses stay valid.
  std::vector<std::unique_ptr<PassiveStoreEntry>> store;
};

ServerState &server();

// What a listener says of failed accepts (out of descriptors or memory): the
// first failure at once, then at most one line a minute while failures go
// on, with how many there were; and "again" once after a failure line, at
// the next accept that works. Times are steady milliseconds.
class AcceptFailureReport {
 public:
  static constexpr int64_t kQuietMs = 60000;
  // A failed accept at `nowMs`: 0 nothing to say; otherwise the number of
  // failures since the last line, this one included (1: the plain line).
  int Failed(int64_t nowMs);
  // A working accept: true when "again" is to be said.
  bool Accepted();

 private:
  int64_t saidAt_ = 0;
  bool said_ = false;       // a failure line went out
  bool againDue_ = false;   // ... and no "again" since
  int unsaid_ = 0;          // failures since the last line
};

// PassiveFindClient under the client lock, which the caller holds.
int FindClientLocked(const char *addressText, const char *identifier);

// Counts an accepted data connection as waiting for its log-on; drops
// (shuts down) the oldest waiting one past the cap.
void AddPending(int socket);
// The time a data connection has for its log-on, in ms.
int LogOnDeadlineMs();
// The connection logged on or ended: it no longer waits.
void RemovePending(int socket);

// The secret of the settings read last.
std::string CurrentSecret();

// Logs a line of the library (source "Aquirer").
void Log(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Sends all of `bytes` on a socket (never raises SIGPIPE). False when a send
// failed.
bool SendAll(int socket, const std::string &bytes);

// Announces a condition (3 "Stopped" or 4 "Starting") for the alarm targets
// of `entry`: summary file, history ring, uptime write-back and the status
// message. `infoFromSlot`: the message is the slot's InfoText, else
// `message`, which a failure also writes to the slot. `hostCheck`: 1
// registers host-check targets, -1 removes them, 0 leaves them. Collects the
// sequence ids of every target into `seqIds` when given. Under the
// target-information lock.
void AnnounceCondition(PassiveStoreEntry &entry, int32_t condition, const std::string &message, bool infoFromSlot,
                       bool writeInfo, int hostCheck, std::vector<int32_t> *seqIds);
// Resets the thread-map slot of an entry (ThreadHandle 0, AquirerId -1,
// Signal 0) and frees the entry (aquirer id -1, start pending).
void ReleaseEntry(PassiveStoreEntry &entry);

// Writes the three uptime values "Target%iUpTime%i" of a target.
void WriteTargetUptime(int32_t targetId, const uint32_t uptime[3]);

// CTargets::PassiveUDPSend and CTargets::PassiveUDPStartAction, with the
// text of a failure (as logged) in `failure` when given: the console's test
// of an action shows it.
int SendCommandLine(const char *line, const char *agent, std::string *failure);
int StartRemoteAction(uint32_t actionId, const char *onHost, const NotificationStruct &notification,
                      int32_t hostState, std::string *failure);

}  // namespace ktcore::passive
