// The alerter server: a TCP port on which operators' tray alerters log on
// (alerter_logon.h) and get the overall alarm state (alerter_state.h):
// "GetState" lines are answered with "State n", and every change of the
// state is pushed to every logged-on client. Peers outside the access list
// get nothing and are closed after 5 seconds.
//
// Settings under the App key, read at every (re)start: "AlerterEnabled"
// (1 byte), "AlerterTCPPort", "AlerterAccessListCount", "AlerterAccessList"
// (config::ReadAlerterListenerSettings); the log-on's "AlerterKeytab" and
// "AlerterAllowedPrincipals" are read at every log-on.
//
// How this differs from Windows:
// - Refused peers and failed log-ons do not hold a thread each: one thread
//   closes them when their 5 seconds are up (a failed log-on gets its
//   "Auth Failed" then), and past kMaxHeldRefused held at once of either
//   kind the next is closed at once. At most MaxConnections allowed
//   connections are served at once (each holds a receiver thread, logging on
//   or logged on); one more is closed at once. Each line a peer causes
//   (its refusal, its receiver's start, its drop, its missed log-on
//   deadline), on whatever thread, is said under that peer's scope of the
//   peer gate (platform/peer_lines.h): its burst an interval, then a count.
// - A port taken by another program is never passed over for another one:
//   the server says so in an Error line and tries the same port again every
//   ListenRetryMs until it gets it or is stopped.
// - A client that asks for it ("GetState Signed", alerter_protocol.h) gets
//   its state lines signed with its log-on's security context.
// - Clients are stable objects: a receiver marks its own client logged on,
//   whatever else joins or leaves the list meanwhile.
// - State lines pushed to clients are sent without waiting: a client that
//   does not read for so long that its socket buffer fills misses the line
//   (Debug line) instead of stalling the thread that reported the alarm.
// - A log-on that waits for the client's next token also ends on a restart.
// - A failed package query leaves the server off with an Error line.
//
// Threads: StartupAlerter, StateTracker and BroadcastState may be called
// from any thread. The server runs a listener thread, one receiver per
// allowed client and one closer of refused peers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "console/config/app_settings.h"
#include "service/service_hooks.h"

namespace ktservice {

// True when `address` (network byte order) lies in a block of the list:
// network <= address < network + size, size the netmask's complement (1 when
// that is 0), all in host order. An empty list allows nobody.
bool IsAlerterPeerAllowed(uint32_t address, const std::vector<config::AccessListEntry> &list);

// Dotted text of an address in network byte order.
std::string FormatPeerAddress(uint32_t address);

class AlerterServer : public ServiceAlerter {
 public:
  static constexpr size_t kMaxHeldRefused = 16;

  struct Options {
    uint32_t RejectHoldMs = 5000;     // a refused peer is closed after this
    uint32_t AuthFailDelayMs = 5000;  // "Auth Failed" goes out after this
    uint32_t OversizeDelayMs = 5000;  // a receive of more than 1022 bytes
    uint32_t RecvErrorDelayMs = 1000;
    // An allowed connection must log on within LogOnDeadlineMs of its accept;
    // at most MaxPendingLogOns wait for their log-on at once, and one more
    // closes the oldest of them (as the agent listener's data connections).
    uint32_t LogOnDeadlineMs = 20000;
    uint32_t MaxPendingLogOns = 64;
    uint32_t BindAddress = 0;         // network byte order; 0: all addresses
    uint32_t MaxConnections = 128;    // allowed connections served at once
    uint32_t ListenRetryMs = 30000;   // a taken port is tried again after this
  };
  // The alarm targets SeedStateTracker feeds: target id and condition.
  using SeedSource = std::function<std::vector<std::pair<int32_t, double>>()>;

  AlerterServer();
  explicit AlerterServer(const Options &options);
  // Stops the server and waits (bounded) for its threads.
  ~AlerterServer() override;
  AlerterServer(const AlerterServer &) = delete;
  AlerterServer &operator=(const AlerterServer &) = delete;

  // --- ServiceAlerter ---
  void StateTracker(const uint8_t *notification) override;
  void SeedStateTracker() override;
  void StartupAlerter(bool restart) override { Startup(restart); }
  void DisableAlerter() override;
  void CloseListener() override;

  // StartupAlerter with its result: 0, or 1 when the server runs and
  // `restart` is false.
  int Startup(bool restart);
  // StateTracker on a target id and condition (see AlerterStateTracker).
  int Track(int32_t targetId, double condition);
  // Sends "State n" to every logged-on client. 0.
  int BroadcastState(int state);
  void setSeedSource(SeedSource source);

  // OverallAlerterState.
  int overallState() const;
  // The port the server listens on (0 when it does not); waits up to
  // `timeoutMs` for the listener to come up.
  uint16_t listeningPort(int timeoutMs = 0) const;
  size_t clientCount() const;
  size_t authenticatedCount() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> s_;
};

// Reads the alarm targets' newest conditions from the core library: for
// each id its newest sample as a double when the alarm has run a round,
// else 3.0 (Stopped); targets the core does not run are left out.
std::vector<std::pair<int32_t, double>> ReadAlarmTargetConditions(const std::vector<int32_t> &alarmTargetIds);

}  // namespace ktservice
