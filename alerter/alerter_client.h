// The tray alerter's network side: its settings, the log-on with the user's
// own credentials and the client thread that connects to the service's
// alerter port, asks for the state, receives its changes, acknowledges each
// one and reports what to show through a ClientSink. Qt-free.
//
// Settings under the user's "SOFTWARE\Keltrane\Alerter\": "ServerName"
// (text, default "127.0.0.1"), "ServerPort" (DWORD, default 12346),
// "WebAddress" (text) and "ServicePrincipal" (text).
//
// How this differs from Windows:
// - The log-on is Kerberos through SPNEGO (platform/gss.h) with the ticket
//   of the user's credential cache (kinit). It names the service's real
//   principal and requires mutual authentication: "ServicePrincipal" holds
//   "service/host@REALM" (a '/' in it), or a host-based "service@host"; a
//   name without either is a service on ServerName; empty means
//   "keltrane@<ServerName>". A server that cannot prove it is that principal
//   fails the log-on, so it can neither show states nor stop the alerter.
// - "Auth Failed" where a token length would stand (the server refused the
//   log-on before its last token) is taken as the "Auth Failed" line.
// - "Auth Failed" does not end the thread: the alerter reads the cause line
//   that follows it (alerter_protocol.h), reports it, and tries again after
//   AuthRetryMs or at once on a stop (Configure > OK). A log-on that fails on
//   the alerter's own side (no ticket, a principal the KDC does not know)
//   also waits AuthRetryMs. A failure is reported again only when its cause
//   changed, so a waiting alerter does not pile up boxes; each failure is
//   reported once, through one call of the sink (one box), and the sink
//   never holds up the thread: the next try comes AuthRetryMs later whatever
//   is on the screen.
// - After the log-on the alerter asks for signed state lines ("GetState
//   Signed", alerter_protocol.h) and takes only state lines whose signature
//   its log-on's context confirms, in order: an unsigned line is no state,
//   and a line changed on the way (a failed signature) ends the connection,
//   which is made anew after ConnectRetryMs.
//   Once a signed line has confirmed the log-on, an unsigned "Auth Failed"
//   is no refusal either: it is counted as a refused line and not taken.
// - The service sends no keep-alive, so the alerter asks again
//   ("GetState Signed") when no state line came for half of
//   StateIntervalMs; a service that sends no state line within the whole
//   interval (a path gone silent, a service that hangs) leaves the state
//   unknown: the sink's stateUnknown says why, and the connection is made
//   anew. A connect that fails says why the same way (once per cause), so an
//   alerter started while its service is down does not show a silent icon.
//   A connect, and each wait for the service's log-on tokens, lasts at most
//   LogOnWaitMs: a path that accepts and then says nothing is said the same
//   way and tried again after ConnectRetryMs.
// - A stop during a retry wait (10 s after a failed connect) ends the wait,
//   so new settings apply at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "alerter/alerter_protocol.h"
#include "platform/sync.h"

namespace platform::gss {
class InitiatorContext;
}

namespace alerter {

struct ClientSettings {
  std::string ServerName = "127.0.0.1";  // at most 259 characters
  uint32_t ServerPort = 12346;
  std::string WebAddress;
  std::string ServicePrincipal;
  bool operator==(const ClientSettings &) const = default;
};

// 0, or 1 when the key is missing (then server "127.0.0.1" and port 12346
// are set; the web address and principal are left as they were).
int ReadAlerterClientSettings(ClientSettings &settings);
// 0, or 1 when the key cannot be created.
int WriteAlerterClientSettings(const ClientSettings &settings);

// State codes posted to the dialog (message 9999).
enum StateCode : int {
  kStateOk = 0,
  kStateCritical = 1,
  kStateWarning = 2,
  kStateError = -1,
  kStateDisconnected = -2,
  kStateConnected = -3,
};

// A log-on refused by what answered at the server's address. Every refusal
// is unsigned (the service refuses before or right after the log-on, with
// no signature a client could check): whatever answered at the address may
// have sent it, so nothing of what it said is kept (no cause, no words):
// only where it came from, and the person gets the program's own advice.
struct RejectedLogOn {
  std::string Peer;  // the address and port that answered ("127.0.0.1 port 12346")
  bool operator==(const RejectedLogOn &) const = default;
};

// What the client thread reports. Called on the client thread; no call
// waits for a box to be closed.
class ClientSink {
 public:
  virtual ~ClientSink() = default;
  virtual void postState(int code) = 0;
  // "Error (Auth Module): %s" with the failing step.
  virtual void reportAuthError(const std::string &step) = 0;
  // "Auth system Failed": a failed log-on whose step has no words.
  virtual void authSystemFailed() = 0;
  // The server refused the log-on ("Auth Failed"), with its cause. The
  // thread goes on (it does not wait for a box to close).
  virtual void credentialsRejected(const RejectedLogOn &why) = 0;
  // "Sockets: WSAGetOverlappedResult failed: error %i".
  virtual void socketError(int error) = 0;
  // The state is not known, and `why` says why in words for the person (no
  // connection, or no state line within the interval).
  virtual void stateUnknown(const std::string &why) { (void)why; }
};

// The target name of the log-on for `settings` (see above) and whether it
// is a principal name (true) or host-based (false).
std::string ServiceTargetName(const ClientSettings &settings, bool &principalForm);

// What failed a log-on, for the caller to report: the server's refusal
// (`Rejected`), or the failing step's text on the alerter's side (`Step`,
// for "Error (Auth Module): %s").
struct LogOnFailure {
  bool Rejected = false;
  RejectedLogOn Why;
  std::string Step;
  bool TimedOut = false;  // the server said nothing within the wait
};

// Logs on over `socket`: 1 logged on, 0 failed (`failure` says why; nothing
// is reported). A set `stopFd` (an event's descriptor) ends a wait for the
// server's token. On success `context` (when given) receives the completed
// security context, which checks the server's signed lines. Each of the
// server's tokens must come within `waitMs` of the alerter's; a server that
// is silent longer fails the log-on (`failure.TimedOut`).
int AuthenticateAlerterClient(int socket, const ClientSettings &settings, LogOnFailure &failure, int stopFd = -1,
                              std::unique_ptr<platform::gss::InitiatorContext> *context = nullptr,
                              uint32_t waitMs = 30000);
// The same, reporting a failure through `sink` (the step's error box; a
// refusal is left to the caller, as `authFailed`).
int AuthenticateAlerterClient(int socket, const ClientSettings &settings, ClientSink &sink, bool &authFailed,
                              int stopFd = -1);

class AlerterClientThread {
 public:
  struct Options {
    uint32_t ResolveRetryMs = 1000;
    uint32_t ConnectRetryMs = 10000;
    uint32_t AuthRetryMs = 30000;  // after a failed log-on
    uint32_t StateIntervalMs = 60000;  // a state line at least this often
    uint32_t LogOnWaitMs = 30000;  // the longest wait for a connect or the server's log-on tokens
  };
  explicit AlerterClientThread(ClientSink &sink);
  AlerterClientThread(ClientSink &sink, const Options &options);
  // Ends the thread (bounded by the current step) and joins it.
  ~AlerterClientThread();

  // The settings the next connection uses.
  void setSettings(const ClientSettings &settings);
  ClientSettings settings() const;
  // Starts the thread unless one runs. False when one runs.
  bool start();
  // The dialog's stop event: drop the connection, connect again with the
  // settings then current.
  void signalStop();
  // The running flag: a client thread exists.
  bool running() const { return running_.load(); }
  bool connected() const { return connected_.load(); }
  const Options &options() const { return options_; }
  // True while the last log-on failed and the thread waits to try again.
  bool logOnFailed() const { return logOnFailed_.load(); }
  int currentState() const { return state_.load(); }
  // Log-ons tried, and refusals of the log-on received ("Auth Failed"),
  // reported or not.
  int logOnTries() const { return tries_.load(); }
  // Connections to the service tried, answered or not.
  int connectTries() const { return connects_.load(); }
  int refusals() const { return refusals_.load(); }
  // State lines refused for a failed or missing signature.
  int refusedLines() const { return refusedLines_.load(); }
  // Ends the thread for good and waits for it.
  void quit();

 private:
  void run();
  void cycle();
  // The connected loop; a refusal read there fills `why` and returns
  // Refused; a state line whose signature fails returns Tampered.
  enum class Ended { closed, refused, tampered, silent };
  Ended receive(int sock, platform::gss::InitiatorContext &context);
  void disconnected();
  // Reports a failed log-on unless it is the one reported last, then waits
  // AuthRetryMs or until the stop event.
  void failedLogOn(const LogOnFailure &failure);
  // Waits `ms` or until the stop event; true when it was the stop.
  bool pause(uint32_t ms);

  ClientSink &sink_;
  const Options options_;
  mutable std::mutex mu_;
  ClientSettings settings_;
  std::thread thread_;
  platform::sync::Event stop_;
  std::atomic<bool> running_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> quit_{false};
  std::atomic<bool> logOnFailed_{false};
  std::atomic<int> state_{0};
  std::atomic<int> tries_{0};
  std::atomic<int> connects_{0};
  std::atomic<int> refusals_{0};
  std::atomic<int> refusedLines_{0};
  // The last failure reported ("" none); touched by the thread only.
  std::string lastReported_;
  // The last reason of an unknown state reported ("" none); the thread's.
  std::string lastUnknown_;
  void reportUnknown(const std::string &why);
};

}  // namespace alerter
