#include "alerter/alerter_client.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "alerter/alerter_protocol.h"
#include "platform/gss.h"
#include "platform/net.h"
#include "platform/registry.h"

namespace alerter {

namespace reg = platform::registry;

namespace {

constexpr const char *kKey = "SOFTWARE\\Keltrane\\Alerter";

using Clock = std::chrono::steady_clock;

enum class Got { all, ended, timedOut };

// Receives `length` bytes unless the peer closes, a socket error or the stop
// event (`stopFd`, -1 none) comes first (ended), or `deadline` passes
// (timedOut): a server that accepts and then says nothing holds no log-on
// for longer than its wait.
Got receiveWithin(int socket, void *buffer, size_t length, int stopFd, Clock::time_point deadline) {
  auto *p = static_cast<uint8_t *>(buffer);
  size_t count = 0;
  while (count < length) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Got::timedOut;
    pollfd fds[2] = {{socket, POLLIN, 0}, {stopFd, POLLIN, 0}};
    // wait-ok: the alerter's own program, no aquirer runs in it
    const int r = poll(fds, stopFd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Got::ended;
    if (r == 0) continue;  // the deadline is checked above
    if (stopFd >= 0 && (fds[1].revents & POLLIN) != 0) return Got::ended;
    // wait-ok: the alerter's own program, no aquirer runs in it
    const ssize_t n = recv(socket, p + count, length - count, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Got::ended;
    count += static_cast<size_t>(n);
  }
  return Got::all;
}

// The rest of an "Auth Failed" line whose first four bytes stood where a
// token length was expected.
bool readAuthFailedLine(int socket, const uint8_t first[4], int stopFd, Clock::time_point deadline) {
  std::string line(reinterpret_cast<const char *>(first), 4);
  while (line.size() < 64) {
    char c;
    if (receiveWithin(socket, &c, 1, stopFd, deadline) != Got::all) break;
    line += c;
    if (c == '\0') break;
  }
  return startsWithNoCase(line, kAuthFailed);
}

// A refusal is unsigned: whatever answered at the address may have sent it,
// so what follows "Auth Failed" (a cause line, any words) is never read: no
// word of it may reach the person as the service's.

enum class Received { token, failed, authFailed, timedOut };

// A wait in words: "10 s", or "200 ms" when not whole seconds.
std::string waitText(uint32_t ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Connects `sock` to `to` within `ms`: 0, or the error (ETIMEDOUT when the
// time ran out). The socket is blocking again afterwards.
int connectWithin(int sock, const sockaddr_in &to, uint32_t ms) {
  const int flags = fcntl(sock, F_GETFL);
  fcntl(sock, F_SETFL, flags | O_NONBLOCK);
  int error = 0;
  if (connect(sock, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
          error = ETIMEDOUT;
          break;
        }
        pollfd p = {sock, POLLOUT, 0};
        // wait-ok: the alerter's own program, no aquirer runs in it
        const int r = poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
        if (r < 0 && errno != EINTR) {
          error = errno;
          break;
        }
        if (r <= 0) continue;
        socklen_t size = sizeof error;
        if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        break;
      }
    }
  }
  fcntl(sock, F_SETFL, flags);
  return error;
}

bool signalled(int fd) {
  if (fd < 0) return false;
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

Received receiveToken(int socket, std::vector<uint8_t> &token, int stopFd, Clock::time_point deadline) {
  uint8_t length[4];
  if (const Got got = receiveWithin(socket, length, 4, stopFd, deadline); got != Got::all)
    return got == Got::timedOut ? Received::timedOut : Received::failed;
  if (std::memcmp(length, "Auth", 4) == 0)
    return readAuthFailedLine(socket, length, stopFd, deadline) ? Received::authFailed : Received::failed;
  const uint32_t n = static_cast<uint32_t>(length[0]) | static_cast<uint32_t>(length[1]) << 8 |
                     static_cast<uint32_t>(length[2]) << 16 | static_cast<uint32_t>(length[3]) << 24;
  if (n > kClientTokenSize) return Received::failed;
  token.resize(n);
  if (const Got got = receiveWithin(socket, token.data(), n, stopFd, deadline); got != Got::all)
    return got == Got::timedOut ? Received::timedOut : Received::failed;
  return Received::token;
}

// What is wrong on the alerter's side and what to do, then the library's
// own words.
std::string ClientFailureText(const std::string &target, const platform::gss::InitiatorContext &ctx) {
  namespace gss = platform::gss;
  std::string what;
  switch (ctx.failure()) {
    case gss::Failure::noTicket:
      what = "you have no Kerberos ticket, or it has expired: get one with kinit";
      break;
    case gss::Failure::unknownServer:
      what = "the KDC knows no service principal " + target + ": check the Service Principal under Configure";
      break;
    case gss::Failure::clockSkew:
      what = "the clocks of this computer and the KDC differ by more than Kerberos allows: set them right";
      break;
    case gss::Failure::noKdc:
      what = "no KDC of your realm answers: check the network and the Kerberos configuration";
      break;
    default:
      break;
  }
  const std::string detail = ctx.errorText();
  if (what.empty()) return detail;
  return what + " (" + detail + ")";
}

// One initiator step (GenClientContext); false with the failing step's text.
bool GenClientContext(platform::gss::InitiatorContext &ctx, const std::string &target, bool first,
                      const std::vector<uint8_t> &input, std::vector<uint8_t> &output, bool &done, std::string &step) {
  if (first && !ctx.acquire()) {
    step = "AcquireCreds failed: " + ClientFailureText(target, ctx);
    return false;
  }
  if (!ctx.step(input, output, done)) {
    step = "InitializeSecurityContext failed: " + ClientFailureText(target, ctx);
    return false;
  }
  if (output.size() > kClientTokenSize) {
    step = "InitializeSecurityContext failed: token too long";
    return false;
  }
  return true;
}

}  // namespace

int ReadAlerterClientSettings(ClientSettings &s) {
  reg::Key key;
  if (reg::openKey(reg::Hive::User, kKey, key) != reg::Status::Success) {
    s.ServerName = "127.0.0.1";
    s.ServerPort = kDefaultPort;
    return 1;
  }
  std::string text;
  if (key.readString("ServerName", text, 260) == reg::Status::Success) s.ServerName = text;
  uint32_t port = 0;
  if (key.readDword("ServerPort", port) == reg::Status::Success) s.ServerPort = port;
  if (key.readString("WebAddress", text, 260) == reg::Status::Success) s.WebAddress = text;
  if (key.readString("ServicePrincipal", text, 1024) == reg::Status::Success) s.ServicePrincipal = text;
  return 0;
}

int WriteAlerterClientSettings(const ClientSettings &s) {
  reg::Key key;
  if (reg::createKey(reg::Hive::User, kKey, key) != reg::Status::Success) return 1;
  bool ok = key.writeString("ServerName", s.ServerName.substr(0, 259)) == reg::Status::Success;
  ok = key.writeDword("ServerPort", s.ServerPort) == reg::Status::Success && ok;
  ok = key.writeString("WebAddress", s.WebAddress) == reg::Status::Success && ok;
  ok = key.writeString("ServicePrincipal", s.ServicePrincipal) == reg::Status::Success && ok;
  return ok ? 0 : 1;
}

std::string ServiceTargetName(const ClientSettings &s, bool &principalForm) {
  std::string p = s.ServicePrincipal;
  principalForm = p.find('/') != std::string::npos;
  if (principalForm) return p;
  if (p.empty()) p = "keltrane";
  if (p.find('@') == std::string::npos) p += "@" + s.ServerName;
  return p;
}

int AuthenticateAlerterClient(int socket, const ClientSettings &settings, LogOnFailure &failure, int stopFd,
                              std::unique_ptr<platform::gss::InitiatorContext> *context, uint32_t waitMs) {
  failure = LogOnFailure{};
  bool principalForm = false;
  const std::string target = ServiceTargetName(settings, principalForm);
  platform::gss::InitiatorContext ctx(target, principalForm ? platform::gss::NameForm::principal
                                                            : platform::gss::NameForm::hostService);
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;
  bool done = false;
  if (!GenClientContext(ctx, target, true, in, out, done, failure.Step)) return 0;
  for (bool firstPass = true;; firstPass = false) {
    if (!SendToken(socket, out)) {
      failure.Step = firstPass ? "Send message failed " : "Send message 2  failed ";
      return 0;
    }
    if (done) {
      if (context != nullptr) *context = std::make_unique<platform::gss::InitiatorContext>(std::move(ctx));
      return 1;
    }
    Received r = receiveToken(socket, in, stopFd, Clock::now() + std::chrono::milliseconds(waitMs));
    if (r == Received::timedOut) {
      failure.TimedOut = true;
      failure.Step = "the server sent no answer to the log-on within " + waitText(waitMs);
      return 0;
    }
    if (r == Received::authFailed) {
      failure.Rejected = true;
      return 0;
    }
    if (r == Received::failed) {
      // Dropped on purpose: nothing to report.
      if (!signalled(stopFd)) failure.Step = "Receive message failed ";
      return 0;
    }
    if (!GenClientContext(ctx, target, false, in, out, done, failure.Step)) {
      failure.Step += "; GenClientContext failed";
      return 0;
    }
  }
}

int AuthenticateAlerterClient(int socket, const ClientSettings &settings, ClientSink &sink, bool &authFailed,
                              int stopFd) {
  LogOnFailure failure;
  const int result = AuthenticateAlerterClient(socket, settings, failure, stopFd);
  authFailed = failure.Rejected;
  if (result == 0 && !failure.Rejected && !failure.Step.empty()) sink.reportAuthError(failure.Step);
  return result;
}

// --- Client thread ---------------------------------------------------------------

AlerterClientThread::AlerterClientThread(ClientSink &sink) : AlerterClientThread(sink, Options{}) {}

AlerterClientThread::AlerterClientThread(ClientSink &sink, const Options &options)
    : sink_(sink), options_(options), stop_(platform::sync::Event::create(platform::sync::Event::Reset::manual)) {}

AlerterClientThread::~AlerterClientThread() { quit(); }

void AlerterClientThread::setSettings(const ClientSettings &s) {
  std::lock_guard<std::mutex> lock(mu_);
  settings_ = s;
}

ClientSettings AlerterClientThread::settings() const {
  std::lock_guard<std::mutex> lock(mu_);
  return settings_;
}

bool AlerterClientThread::start() {
  std::lock_guard<std::mutex> lock(mu_);
  if (running_) return false;
  // wait-ok: the alerter's own program, no aquirer runs in it
  if (thread_.joinable()) thread_.join();
  quit_ = false;
  logOnFailed_ = false;
  lastReported_.clear();
  stop_.reset();
  running_ = true;
  thread_ = std::thread([this] { run(); });
  return true;
}

void AlerterClientThread::signalStop() { stop_.set(); }

void AlerterClientThread::quit() {
  quit_ = true;
  stop_.set();
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(mu_);
    t.swap(thread_);
  }
  // wait-ok: the alerter's own program, no aquirer runs in it
  if (t.joinable()) t.join();
}

bool AlerterClientThread::pause(uint32_t ms) {
  // wait-ok: the alerter's own program, no aquirer runs in it
  if (stop_.wait(static_cast<int>(ms)) != platform::sync::WaitResult::acquired) return false;
  if (!quit_) stop_.reset();
  return true;
}

void AlerterClientThread::run() {
  while (!quit_) cycle();
  running_ = false;
}

void AlerterClientThread::disconnected() {
  if (connected_.exchange(false)) sink_.postState(kStateDisconnected);
}

void AlerterClientThread::reportUnknown(const std::string &why) {
  // Once per cause: a service that stays down does not raise a balloon on
  // every try.
  if (why == lastUnknown_) return;
  lastUnknown_ = why;
  sink_.stateUnknown(why);
}

void AlerterClientThread::failedLogOn(const LogOnFailure &failure) {
  logOnFailed_ = true;
  if (failure.Rejected) refusals_.fetch_add(1);
  const std::string key = failure.Rejected ? "rejected " + failure.Why.Peer : "step " + failure.Step;
  if (key != lastReported_) {
    lastReported_ = key;
    // One report (one box) per failure: the step's words when there are
    // any, else that the log-on failed.
    if (failure.Rejected) {
      sink_.credentialsRejected(failure.Why);
    } else if (!failure.Step.empty()) {
      sink_.reportAuthError(failure.Step);
    } else {
      sink_.authSystemFailed();
    }
  }
  if (!quit_) pause(options_.AuthRetryMs);
}

void AlerterClientThread::cycle() {
  const ClientSettings s = settings();
  std::optional<uint32_t> address = platform::net::resolveIPv4(s.ServerName);
  if (!address) {
    pause(options_.ResolveRetryMs);
    return;
  }
  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(s.ServerPort));
  sa.sin_addr.s_addr = *address;
  int error = sock < 0 ? errno : connectWithin(sock, sa, options_.LogOnWaitMs);
  connects_.fetch_add(1);
  // The address that answered, as a refusal names it (it is unsigned).
  char addressText[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &sa.sin_addr, addressText, sizeof addressText);
  const std::string peer = std::string(addressText) + " port " + std::to_string(s.ServerPort);
  if (error != 0) {
    if (sock >= 0) close(sock);
    disconnected();
    reportUnknown("cannot connect to the Keltrane service at " + s.ServerName + " port " +
                  std::to_string(s.ServerPort) + ": " + std::strerror(error) + "; trying again every " +
                  waitText(options_.ConnectRetryMs));
    pause(options_.ConnectRetryMs);
    return;
  }
  connected_ = true;
  LogOnFailure failure;
  std::unique_ptr<platform::gss::InitiatorContext> context;
  tries_.fetch_add(1);
  if (AuthenticateAlerterClient(sock, s, failure, stop_.fd(), &context, options_.LogOnWaitMs) == 0) {
    close(sock);
    connected_ = false;
    if (signalled(stop_.fd())) {
      // A stop during the log-on: connect again (or end) without a message.
      if (!quit_) stop_.reset();
      return;
    }
    if (failure.TimedOut) {
      // No refusal: the path took the connection and went silent.
      disconnected();
      reportUnknown("the Keltrane service at " + s.ServerName + " port " + std::to_string(s.ServerPort) +
                    " did not answer the log-on within " + waitText(options_.LogOnWaitMs) + "; trying again every " +
                    waitText(options_.ConnectRetryMs));
      pause(options_.ConnectRetryMs);
      return;
    }
    failure.Why.Peer = peer;
    failedLogOn(failure);
    return;
  }
  logOnFailed_ = false;
  lastReported_.clear();
  lastUnknown_.clear();  // a log-on, not only a connect: a path that stays silent is said once
  const std::string line = lineBytes(std::string(kGetState) + " " + std::string(kSignedWord));
  SendBytes(sock, line.data(), line.size());
  sink_.postState(kStateConnected);
  const Ended ended = receive(sock, *context);
  close(sock);
  if (ended == Ended::tampered) {
    // Someone on the way changed what the service said: nothing of this
    // connection is shown; a new one, after a wait.
    disconnected();
    pause(options_.ConnectRetryMs);
    return;
  }
  if (ended == Ended::silent) {
    // The state shown may be long gone: say it is unknown, and connect anew.
    disconnected();
    reportUnknown("the Keltrane service at " + s.ServerName + " port " + std::to_string(s.ServerPort) +
                  " sent no state for " + waitText(options_.StateIntervalMs) +
                  "; connecting again");
    pause(options_.ResolveRetryMs);
    return;
  }
  if (ended == Ended::refused) {
    disconnected();
    LogOnFailure refusal;
    refusal.Rejected = true;
    refusal.Why.Peer = peer;
    failedLogOn(refusal);
    return;
  }
  disconnected();
}

AlerterClientThread::Ended AlerterClientThread::receive(int sock, platform::gss::InitiatorContext &context) {
  LineGatherer lines;
  uint8_t buf[kLineBufferSize];
  bool authFailed = false;
  bool tampered = false;
  uint32_t signedReceived = 0;
  // A state line is due at least every StateIntervalMs: half-way through a
  // silence the alerter asks again, at its end it gives up.
  using Clock = std::chrono::steady_clock;
  const auto interval = std::chrono::milliseconds(std::max<uint32_t>(options_.StateIntervalMs, 2));
  Clock::time_point lastState = Clock::now();
  bool asked = false;
  for (;;) {
    const auto silent = Clock::now() - lastState;
    if (silent >= interval) return Ended::silent;
    if (!asked && silent >= interval / 2) {
      const std::string again = lineBytes(std::string(kGetState) + " " + std::string(kSignedWord));
      SendBytes(sock, again.data(), again.size());
      asked = true;
    }
    const auto next = (asked ? interval : interval / 2) - silent;
    const int waitMs =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next).count()) + 1;
    pollfd fds[2] = {{sock, POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    // wait-ok: the alerter's own program, no aquirer runs in it
    const int polled = poll(fds, 2, waitMs);
    if (polled < 0) {
      if (errno == EINTR) continue;
      return Ended::closed;
    }
    if (polled == 0) continue;
    if ((fds[1].revents & POLLIN) != 0) {
      if (!quit_) stop_.reset();
      return Ended::closed;
    }
    // wait-ok: the alerter's own program, no aquirer runs in it
    ssize_t n = recv(sock, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != ECONNRESET) sink_.socketError(errno);
      return Ended::closed;
    }
    if (n == 0) return Ended::closed;
    bool ok = lines.feed(std::span<const uint8_t>(buf, static_cast<size_t>(n)), [&](std::string_view line, size_t) {
      if (tampered) return;
      if (authFailed) return;  // unsigned words after a refusal: not read
      if (startsWithNoCase(line, kAuthFailed)) {
        // Taken only before a signed line confirmed the log-on (the service
        // refuses a principal it does not allow right after the log-on);
        // after that the service has nothing to refuse, and a line it did
        // not sign is no word of it.
        if (signedReceived > 0) {
          refusedLines_.fetch_add(1);
          return;
        }
        authFailed = true;
        return;
      }
      if (!startsWithNoCase(line, kStatePrefix)) return;
      // Only a state the service signed for this connection, in order.
      int state = 0;
      std::vector<uint8_t> signature;
      if (!parseSignedStateLine(line, state, signature)) {
        refusedLines_.fetch_add(1);
        return;  // unsigned: no state
      }
      const std::string text = signedStateText(state, signedReceived);
      if (!context.verify(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()), signature)) {
        refusedLines_.fetch_add(1);
        tampered = true;
        return;
      }
      ++signedReceived;
      lastState = Clock::now();
      asked = false;
      state_ = state;
      sink_.postState(state);
      const std::string ok = lineBytes(kOk);
      SendBytes(sock, ok.data(), ok.size());
    });
    if (tampered) return Ended::tampered;
    if (authFailed) return Ended::refused;
    if (!ok) return Ended::closed;
  }
}

}  // namespace alerter
