#include "platform/byte_order.h"
#include "service/alerter_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "alerter/alerter_protocol.h"
#include "core/sample_value.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/peer_lines.h"
#include "platform/gss.h"
#include "platform/sync.h"
#include "service/alerter_logon.h"
#include "service/alerter_state.h"

namespace ktservice {

using platform::sync::Event;
using SteadyClock = std::chrono::steady_clock;

namespace {

// One accepted, allowed connection. Its receiver owns the socket; the list
// holds it while the receiver runs.
struct AlerterClient {
  AlerterClient(int fd, uint32_t peer) : socket(fd), address(peer), text(FormatPeerAddress(peer)) {}
  const int socket;
  const uint32_t address;  // network byte order
  const std::string text;
  std::atomic<bool> authenticated{false};
  std::atomic<bool> logOnEnded{false};  // shut down before it logged on (deadline or cap)
  std::mutex sendLock;  // one line at a time on the socket
  // Under sendLock: the log-on's context (set before `authenticated`), and
  // once the client asked for it, its state lines are signed, numbered from 0.
  std::unique_ptr<platform::gss::AcceptorContext> context;
  bool signedLines = false;
  uint32_t signedSent = 0;
};

// The state line for `client` (under its sendLock): signed when it asked.
std::string stateLineFor(AlerterClient &client, int state) {
  if (!client.signedLines || !client.context) return alerter::stateLine(state);
  const std::string text = alerter::signedStateText(state, client.signedSent);
  std::vector<uint8_t> mic;
  if (!client.context->sign(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()), mic)) {
    CTargets::ClientLog(LogError, "(Alerter) AlertTCPReceiver %s, cannot sign the state line: %s", client.text.c_str(),
                        client.context->errorText().c_str());
    return {};
  }
  ++client.signedSent;
  return alerter::signedStateLine(state, mic);
}

}  // namespace

struct AlerterServer::Shared {
  explicit Shared(const Options &o) : opt(o), tracker([this](int state) { broadcast(state); }) {}

  const Options opt;
  AlerterStateTracker tracker;

  std::mutex startLock;  // Startup, DisableAlerter
  bool disabled = false;
  config::AlerterListenerSettings settings{0, 12345, {}};
  std::thread listener;
  std::atomic<bool> serverRunning{false};
  std::mutex listenLock;  // listenFd: shut down by others, closed by the listener
  int listenFd = -1;
  std::atomic<uint16_t> port{0};
  std::shared_ptr<Event> stop;  // the alerter stop event of the current server

  std::mutex clientLock;  // AlerterClientLock
  std::vector<std::shared_ptr<AlerterClient>> clients;
  std::atomic<int> receivers{0};
  // The receiver threads the listener started and has not joined yet, each
  // with the flag it sets as its last act. A receiver's place comes back
  // once its thread is joined, not when it says it is done: a thread that
  // gave its place back but has not yet ended (a loaded machine leaves many
  // such waiting for a processor) would otherwise let the listener start
  // more threads than MaxConnections. Only the listener touches the list.
  struct ReceiverThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<ReceiverThread> receiverThreads;
  // Joins the receivers that are done; with `detachRest`, as the listener
  // leaves, lets the others run on by themselves (they end on the stop
  // event or their client's leave, and nobody waits for them).
  void reapReceivers(bool detachRest);

  std::mutex refusedLock;
  std::condition_variable refusedCv;
  std::deque<std::pair<int, SteadyClock::time_point>> refused;
  // Failed log-ons: the socket, the "Auth Failed" bytes due then, and when.
  struct HeldFailure {
    int fd;
    std::string bytes;
    SteadyClock::time_point due;
  };
  std::deque<HeldFailure> failed;
  // Allowed connections still logging on, oldest first, with their deadline
  // (under refusedLock; a receiver leaves the list before its socket closes,
  // so a shutdown never reaches a reused descriptor).
  std::deque<std::pair<std::shared_ptr<AlerterClient>, SteadyClock::time_point>> loggingOn;
  std::thread closer;
  bool closerStop = false;

  std::mutex seedLock;
  SeedSource seed;
  // Receivers keep the server's state alive through it.
  std::weak_ptr<Shared> selfRef;

  void broadcast(int state);
  void shutdownListener();
  int AlertTCPServer(config::AlerterListenerSettings settings, std::shared_ptr<Event> stopEvent);
  void holdRefused(int fd);
  // Sends `bytes` and closes `fd` after AuthFailDelayMs; false when too many
  // are held (the socket is closed at once).
  bool holdFailed(int fd, std::string bytes);
  bool startCloser();
  void closerLoop();
  void addLoggingOn(const std::shared_ptr<AlerterClient> &client);
  void endLoggingOn(const AlerterClient &client);
  size_t AddAlerterClient(const std::shared_ptr<AlerterClient> &client);
  size_t RemoveAlerterClient(const AlerterClient &client);
};

bool IsAlerterPeerAllowed(uint32_t address, const std::vector<config::AccessListEntry> &list) {
  const uint64_t a = ntohl(address);
  for (const config::AccessListEntry &e : list) {
    const uint64_t network = ntohl(e.Address);
    uint64_t size = static_cast<uint32_t>(~ntohl(e.Netmask));
    if (size == 0) size = 1;
    if (network <= a && a < network + size) return true;
  }
  return false;
}

std::string FormatPeerAddress(uint32_t address) {
  const auto *b = reinterpret_cast<const uint8_t *>(&address);
  char text[20];
  std::snprintf(text, sizeof text, "%i.%i.%i.%i", b[0], b[1], b[2], b[3]);
  return text;
}

// --- Clients -------------------------------------------------------------------

size_t AlerterServer::Shared::AddAlerterClient(const std::shared_ptr<AlerterClient> &client) {
  std::lock_guard<std::mutex> lock(clientLock);
  clients.push_back(client);
  return clients.size() - 1;
}

size_t AlerterServer::Shared::RemoveAlerterClient(const AlerterClient &client) {
  std::lock_guard<std::mutex> lock(clientLock);
  const size_t before = clients.size();
  for (auto it = clients.begin(); it != clients.end(); ++it) {
    if (it->get() != &client) continue;
    clients.erase(it);
    break;
  }
  return before;
}

void AlerterServer::Shared::broadcast(int state) {
  CTargets::ClientLog(LogDebug, "(Alerter) BroadcastState %i", state);
  std::lock_guard<std::mutex> lock(clientLock);
  for (const auto &c : clients) {
    if (!c->authenticated) {
      CTargets::ClientLog(LogDebug, "(Alerter) BroadcastState to %s skipped, not Authenticated", c->text.c_str());
      continue;
    }
    std::lock_guard<std::mutex> sendLock(c->sendLock);
    const std::string line = stateLineFor(*c, state);
    if (line.empty() ||
        send(c->socket, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(line.size()))
      CTargets::ClientLog(LogDebug, "(Alerter) BroadcastState to %s failed", c->text.c_str());
  }
}

// --- Refused peers ---------------------------------------------------------------

void AlerterServer::Shared::holdRefused(int fd) {
  std::lock_guard<std::mutex> lock(refusedLock);
  if (refused.size() >= kMaxHeldRefused || closerStop) {
    // Its refusal was said already: past the cap it is closed at once.
    close(fd);
    return;
  }
  refused.emplace_back(fd, SteadyClock::now() + std::chrono::milliseconds(opt.RejectHoldMs));
  if (!startCloser()) {
    close(refused.back().first);
    refused.pop_back();
    return;
  }
  refusedCv.notify_one();
}

// Under refusedLock.
bool AlerterServer::Shared::startCloser() {
  if (closer.joinable()) return true;
  try {
    closer = std::thread([this] { closerLoop(); });
  } catch (const std::system_error &) {
    return false;
  }
  return true;
}

// Ends a log-on that waits for a peer: its receiver sees the socket's end.
// Under refusedLock.
static void endLogOn(AlerterClient &client) {
  client.logOnEnded = true;
  shutdown(client.socket, SHUT_RDWR);
}

bool AlerterServer::Shared::holdFailed(int fd, std::string bytes) {
  std::lock_guard<std::mutex> lock(refusedLock);
  if (failed.size() >= kMaxHeldRefused || closerStop) {
    close(fd);
    return false;
  }
  failed.push_back({fd, std::move(bytes), SteadyClock::now() + std::chrono::milliseconds(opt.AuthFailDelayMs)});
  if (!startCloser()) {
    close(failed.back().fd);
    failed.pop_back();
    return false;
  }
  refusedCv.notify_one();
  return true;
}

void AlerterServer::Shared::addLoggingOn(const std::shared_ptr<AlerterClient> &client) {
  std::shared_ptr<AlerterClient> dropped;
  {
    std::lock_guard<std::mutex> lock(refusedLock);
    loggingOn.emplace_back(client, SteadyClock::now() + std::chrono::milliseconds(opt.LogOnDeadlineMs));
    if (loggingOn.size() > std::max<uint32_t>(opt.MaxPendingLogOns, 1)) {
      dropped = loggingOn.front().first;
      endLogOn(*dropped);
      loggingOn.pop_front();
    }
    if (startCloser()) refusedCv.notify_one();  // else the cap still holds
  }
  // Said outside the lock (the log's pipe may block a moment), as that
  // peer's line.
  if (dropped) {
    const platform::peer_lines::Scope peer(dropped->text);
    CTargets::ClientLog(LogError,
                        "(Alerter) AlertTCPReceiver %s, closing: more than %u connections wait for their log-on, it "
                        "waited longest.",
                        dropped->text.c_str(), std::max<uint32_t>(opt.MaxPendingLogOns, 1));
  }
}

void AlerterServer::Shared::endLoggingOn(const AlerterClient &client) {
  std::lock_guard<std::mutex> lock(refusedLock);
  for (auto it = loggingOn.begin(); it != loggingOn.end(); ++it) {
    if (it->first.get() != &client) continue;
    loggingOn.erase(it);
    break;
  }
}

// RejectAlerterPeer for every refused peer, "Auth Failed" for every failed
// log-on and the log-on deadline of the allowed ones: each is done when its
// time is up (all of a kind wait equally long, so the oldest of each is
// always due first).
void AlerterServer::Shared::closerLoop() {
  std::unique_lock<std::mutex> lock(refusedLock);
  while (!closerStop) {
    if (refused.empty() && failed.empty() && loggingOn.empty()) {
      // wait-ok: the alerter server's own threads, never an aquirer's
      refusedCv.wait(lock);
      continue;
    }
    const auto now = SteadyClock::now();
    if (!refused.empty() && refused.front().second <= now) {
      close(refused.front().first);
      refused.pop_front();
      continue;
    }
    if (!failed.empty() && failed.front().due <= now) {
      const HeldFailure f = std::move(failed.front());
      failed.pop_front();
      // A peer that does not read gets what fits: never wait on it here.
      [[maybe_unused]] ssize_t sent = send(f.fd, f.bytes.data(), f.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      close(f.fd);
      continue;
    }
    if (!loggingOn.empty() && loggingOn.front().second <= now) {
      const std::shared_ptr<AlerterClient> late = loggingOn.front().first;
      endLogOn(*late);
      loggingOn.pop_front();
      // The log's pipe may block a moment: not while the listener waits
      // for this lock. The line is that peer's, on this thread too.
      lock.unlock();
      {
        const platform::peer_lines::Scope peer(late->text);
        CTargets::ClientLog(LogError, "(Alerter) AlertTCPReceiver %s, did not log on within %u ms, closing.",
                            late->text.c_str(), opt.LogOnDeadlineMs);
      }
      lock.lock();
      continue;
    }
    auto due = SteadyClock::time_point::max();
    if (!refused.empty()) due = refused.front().second;
    if (!failed.empty()) due = std::min(due, failed.front().due);
    if (!loggingOn.empty()) due = std::min(due, loggingOn.front().second);
    // wait-ok: the alerter server's own threads, never an aquirer's
    refusedCv.wait_until(lock, due);
  }
  for (auto &r : refused) close(r.first);
  refused.clear();
  for (auto &f : failed) close(f.fd);
  failed.clear();
  loggingOn.clear();
}

// --- Receiver ----------------------------------------------------------------------

namespace {

void waitOrStop(const std::shared_ptr<Event> &stop, uint32_t ms) {
  // wait-ok: the alerter server's own threads, never an aquirer's
  if (stop) stop->wait(static_cast<int>(ms));
  // wait-ok: the alerter server's own threads, never an aquirer's
  else platform::clock::sleepMs(ms);
}

void AlertTCPReceiver(std::shared_ptr<AlerterServer::Shared> s, std::shared_ptr<AlerterClient> client,
                      std::shared_ptr<Event> stop);

// A listening socket on exactly `port` (never another one): -1 with the
// error in `error` when it cannot be had.
int listenOn(uint32_t bindAddress, uint32_t port, int &error) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = bindAddress;
  // A failed bind ends here: listen() on an unbound socket would take a
  // port of the kernel's choosing.
  // walk-ok: a TCP port, no path
  if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(fd, 50) != 0) {
    error = errno;
    close(fd);
    return -1;
  }
  socklen_t len = sizeof sa;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0 || (port != 0 && ntohs(sa.sin_port) != port)) {
    error = EADDRINUSE;
    close(fd);
    return -1;
  }
  return fd;
}

// Marks (or clears) the alerter server's port in the app table as held by
// another program: the console shows a notice while it is marked.
void markPortTaken(bool taken) {
  SharedAppTable *t = GetSharedAppTable();
  if (t == nullptr) return;
  std::atomic_ref<uint8_t> flags(t->ListenBlocked);
  if (taken) flags.fetch_or(kListenBlockedAlerter);
  else flags.fetch_and(static_cast<uint8_t>(~kListenBlockedAlerter));
}

}  // namespace

void AlerterServer::Shared::shutdownListener() {
  std::lock_guard<std::mutex> lock(listenLock);
  if (listenFd >= 0) shutdown(listenFd, SHUT_RDWR);
}

int AlerterServer::Shared::AlertTCPServer(config::AlerterListenerSettings cfg, std::shared_ptr<Event> stopEvent) {
  if (cfg.Enabled != 1) return 1;
  CTargets::ClientLog(LogDebug, "(Alerter) AlertTCPServer: Starting");
  if (!InitNegotiatePackage()) {
    CTargets::ClientLog(LogError,
                        "(Alerter) AlertTCPServer: The Negotiate package is not available, the alerter server is off");
    return 1;
  }
  serverRunning = true;
  const uint32_t tcpPort = static_cast<uint32_t>(cfg.TcpPort);
  int fd = -1;
  bool taken = false;
  for (;;) {
    int error = 0;
    fd = listenOn(opt.BindAddress, tcpPort, error);
    if (fd >= 0) break;
    if (error != EADDRINUSE) {
      serverRunning = false;
      CTargets::ClientLog(LogError, "(Alerter)AlertTCPServer listen failed with error %i", error);
      return 1;
    }
    // Another program has the port: said once, then the same port again
    // until it is free or the server is stopped.
    if (!taken) {
      markPortTaken(true);
      CTargets::ClientLog(LogError,
                          "Cannot listen on port %u (alerter server): the port is in use by another program; trying "
                          "again every %u s.",
                          tcpPort, (opt.ListenRetryMs + 999) / 1000);
    }
    taken = true;
    // wait-ok: the alerter server's own threads, never an aquirer's
    if (stopEvent && stopEvent->wait(static_cast<int>(opt.ListenRetryMs)) == platform::sync::WaitResult::acquired) {
      markPortTaken(false);
      serverRunning = false;
      CTargets::ClientLog(LogDebug, "(Alerter) AlertTCPServer: Exiting");
      return 1;
    }
    // wait-ok: the alerter server's own threads, never an aquirer's
    if (!stopEvent) platform::clock::sleepMs(opt.ListenRetryMs);
  }
  if (taken) {
    markPortTaken(false);
    CTargets::ClientLog(LogInfo, "(Alerter) AlertTCPServer: listening on port %u now", tcpPort);
  }
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
  {
    std::lock_guard<std::mutex> lock(listenLock);
    listenFd = fd;
  }
  port = ntohs(sa.sin_port);
  for (;;) {
    sockaddr_in peer{};
    socklen_t plen = sizeof peer;
    // wait-ok: the alerter server's own threads, never an aquirer's
    int c = accept4(fd, reinterpret_cast<sockaddr *>(&peer), &plen, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    const uint32_t address = peer.sin_addr.s_addr;
    const std::string peerText = FormatPeerAddress(address);
    if (!IsAlerterPeerAllowed(address, cfg.AccessList)) {
      {
        const platform::peer_lines::Scope peer(peerText);
        CTargets::ClientLog(LogInfo, "(Alerter) Rejecting connection attempt from %s, not in access list",
                            peerText.c_str());
      }
      holdRefused(c);
      continue;
    }
    reapReceivers(false);
    if (receiverThreads.size() >= std::max<uint32_t>(opt.MaxConnections, 1)) {
      // Every receiver is taken: closed at once.
      close(c);
      const platform::peer_lines::Scope peer(peerText);
      CTargets::ClientLog(LogError, "(Alerter) AlertTCPServer: closing a connection from %s: all %u receivers are busy.",
                          peerText.c_str(), std::max<uint32_t>(opt.MaxConnections, 1));
      continue;
    }
    auto client = std::make_shared<AlerterClient>(c, address);
    AddAlerterClient(client);
    addLoggingOn(client);
    ++receivers;
    try {
      auto done = std::make_shared<std::atomic<bool>>(false);
      std::thread t([self = selfRef.lock(), client, stopEvent, done]() mutable {
        AlertTCPReceiver(std::move(self), std::move(client), std::move(stopEvent));
        done->store(true);
      });
      receiverThreads.push_back({std::move(t), std::move(done)});
    } catch (const std::system_error &) {
      --receivers;
      endLoggingOn(*client);
      RemoveAlerterClient(*client);
      close(c);
    }
  }
  port = 0;
  reapReceivers(true);
  {
    std::lock_guard<std::mutex> lock(listenLock);
    close(listenFd);
    listenFd = -1;
  }
  serverRunning = false;
  CTargets::ClientLog(LogDebug, "(Alerter) AlertTCPServer: Exiting");
  return 0;
}

void AlerterServer::Shared::reapReceivers(bool detachRest) {
  for (auto it = receiverThreads.begin(); it != receiverThreads.end();) {
    if (it->done->load()) {
      // wait-ok: the alerter server's own threads, never an aquirer's
      it->thread.join();  // at its end already: returns once the thread is gone
    } else if (detachRest) {
      it->thread.detach();
    } else {
      ++it;
      continue;
    }
    it = receiverThreads.erase(it);
  }
}

namespace {

void AlertTCPReceiver(std::shared_ptr<AlerterServer::Shared> s, std::shared_ptr<AlerterClient> client,
                      std::shared_ptr<Event> stop) {
  const char *host = client->text.c_str();
  const int sock = client->socket;
  const int stopFd = stop ? stop->fd() : -1;
  // Every line of this thread (the log-on's stderr texts too) is the
  // peer's doing: the peer gate bounds them for its address.
  const platform::peer_lines::Scope peerLines(client->text);
  CTargets::ClientLog(LogInfo, "(Alerter) AlertTCPReceiver starting for host %s", host);
  std::string principal;
  AlerterLogonFailure why;
  // Read for this log-on: a principal added meanwhile is let in now.
  const AlerterLogonSettings logon = ReadAlerterLogonSettings();
  std::unique_ptr<platform::gss::AcceptorContext> context;
  const bool loggedOn = AuthenticateAlerterServer(sock, logon, stopFd, principal, &why, &context);
  s->endLoggingOn(*client);  // before any close of the socket
  if (!loggedOn) {
    if (client->logOnEnded) {
      // Past its deadline or the cap (said when it was ended): no answer.
      s->RemoveAlerterClient(*client);
      close(sock);
      --s->receivers;
      return;
    }
    // wait-ok: the alerter server's own threads, never an aquirer's
    if (stop && stop->wait(0) == platform::sync::WaitResult::acquired) {
      // The server is stopping: that is no refusal of the client's log-on.
      CTargets::ClientLog(LogDebug, "(Alerter) AlertTCPReceiver %s, receiving stop event", host);
      s->RemoveAlerterClient(*client);
      close(sock);
      --s->receivers;
      return;
    }
    // "Auth Failed" as every client knows it, then the cause for those that
    // read on; sent by the closer after the delay, so a failed log-on holds
    // no thread meanwhile.
    const std::string line = alerter::lineBytes(alerter::kAuthFailed) + alerter::authCauseLine(why.Cause, why.PeerText);
    s->RemoveAlerterClient(*client);
    const bool held = s->holdFailed(sock, line);
    // The cause follows on the same line, so the log says why at once.
    CTargets::ClientLog(LogError, "(Alerter) AlertTCPReceiver auth failure for host %s: %s%s", host,
                        why.LogText.c_str(), held ? "" : " (closed at once: too many failed log-ons are held)");
    if (!principal.empty())
      CTargets::ClientLog(LogInfo, "(Alerter) AlertTCPReceiver %s, principal %s is not allowed", host,
                          principal.c_str());
    --s->receivers;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(client->sendLock);
    client->context = std::move(context);
  }
  client->authenticated = true;
  CTargets::ClientLog(LogDebug, "(Alerter) AlertTCPReceiver %s, logged on as %s", host, principal.c_str());

  alerter::LineGatherer lines;
  uint8_t buf[alerter::kLineBufferSize];
  bool more = true;
  while (more) {
    pollfd fds[2] = {{sock, POLLIN, 0}, {stopFd, POLLIN, 0}};
    // wait-ok: the alerter server's own threads, never an aquirer's
    int r = poll(fds, stopFd >= 0 ? 2 : 1, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      CTargets::ClientLog(LogError, "(Alerter) AlertTCPReceiver %s, Recv failed, error %i", host, errno);
      break;
    }
    if (stopFd >= 0 && (fds[1].revents & POLLIN) != 0) {
      CTargets::ClientLog(LogDebug, "(Alerter) AlertTCPReceiver %s, receiving stop event", host);
      break;
    }
    // wait-ok: the alerter server's own threads, never an aquirer's
    ssize_t n = recv(sock, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ECONNRESET) {
        CTargets::ClientLog(LogInfo, "(Alerter) AlertTCPReceiver %s, remote host has closed connection", host);
      } else {
        const int error = errno;
        waitOrStop(stop, s->opt.RecvErrorDelayMs);
        CTargets::ClientLog(LogError, "(Alerter) AlertTCPReceiver %s, WSAGetOverlappedResult failed, WSAError: %i",
                            host, error);
      }
      break;
    }
    if (n == 0) break;
    std::string text(reinterpret_cast<const char *>(buf), static_cast<size_t>(n));
    CTargets::ClientLog(LogDebug, "(Alerter) AlertTCPReceiver %s, Num %i, Flags %i, Text: %s", host,
                        static_cast<int>(n), 0, text.c_str());
    if (n > static_cast<ssize_t>(alerter::kLineBufferSize - 2)) {
      waitOrStop(stop, s->opt.OversizeDelayMs);
      break;
    }
    more = lines.feed(std::span<const uint8_t>(buf, static_cast<size_t>(n)), [&](std::string_view line, size_t at) {
      std::string l(line);
      CTargets::ClientLog(LogDebug, "(Alerter) AlertTCPReceiver %s, Doing %i of %i, Text: %s", host,
                          static_cast<int>(at), static_cast<int>(n), l.c_str());
      if (!alerter::startsWithNoCase(line, alerter::kGetState)) return;
      std::lock_guard<std::mutex> lock(client->sendLock);
      // Once asked for, signed for the rest of the connection.
      if (alerter::asksForSignedState(line)) client->signedLines = true;
      const int state = s->tracker.overall();
      const std::string reply = stateLineFor(*client, state);
      if (!reply.empty()) alerter::SendBytes(sock, reply.data(), reply.size());
      CTargets::ClientLog(LogDebug, "(Alerter) AlertTCPReceiver %s, replying to GetState with %i", host, state);
    });
  }
  size_t remaining;
  {
    std::lock_guard<std::mutex> lock(s->clientLock);
    remaining = s->clients.size();
  }
  CTargets::ClientLog(LogDebug, "(Alerter) AlertTCPReceiver %s, closing client, num remaining %i", host,
                      static_cast<int>(remaining));
  // Out of the list before the socket closes, so no broadcast reaches a
  // descriptor that may already be reused.
  s->RemoveAlerterClient(*client);
  close(sock);
  --s->receivers;
}

}  // namespace

// --- The server object ------------------------------------------------------------

AlerterServer::AlerterServer() : AlerterServer(Options{}) {}

AlerterServer::AlerterServer(const Options &options) : s_(std::make_shared<Shared>(options)) { s_->selfRef = s_; }

AlerterServer::~AlerterServer() {
  DisableAlerter();
  CloseListener();
  {
    std::lock_guard<std::mutex> lock(s_->startLock);
    // wait-ok: the alerter server's own threads, never an aquirer's
    if (s_->listener.joinable()) s_->listener.join();
  }
  // wait-ok: the alerter server's own threads, never an aquirer's
  for (int i = 0; i < 250 && s_->receivers.load() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    std::lock_guard<std::mutex> lock(s_->refusedLock);
    s_->closerStop = true;
  }
  s_->refusedCv.notify_all();
  // wait-ok: the alerter server's own threads, never an aquirer's
  if (s_->closer.joinable()) s_->closer.join();
}

int AlerterServer::Startup(bool restart) {
  Shared &s = *s_;
  std::lock_guard<std::mutex> lock(s.startLock);
  if (s.disabled) return 0;
  const bool exists = s.listener.joinable();
  if (exists && !restart) return 1;
  if (exists) {
    // The listener first, so no client reconnects to it once its receiver ended.
    s.shutdownListener();
    if (s.stop) s.stop->set();
    auto busy = [&s] {
      std::lock_guard<std::mutex> l(s.clientLock);
      return !s.clients.empty() || s.serverRunning.load();
    };
    int i = 0;
    // wait-ok: the alerter server's own threads, never an aquirer's
    for (; i < 25 && busy(); ++i) platform::clock::sleepMs(200);
    if (busy()) CTargets::ClientLog(LogError, "(Alerter) StartupAlerter: Not all Alerter threads stopped!");
    // wait-ok: the alerter server's own threads, never an aquirer's
    s.listener.join();
  }
  config::AlerterListenerSettings settings = s.settings;
  if (config::ReadAlerterListenerSettings(settings) != 0) settings.AccessList.clear();
  s.settings = settings;
  if (settings.Enabled != 1) return 0;
  // A fresh event: receivers of the old server still hold the old one.
  s.stop = std::make_shared<Event>(Event::create(Event::Reset::manual));
  try {
    s.listener =
        std::thread([&s, settings, stop = s.stop] { s.AlertTCPServer(settings, stop); });
  } catch (const std::system_error &) {
    CTargets::ClientLog(LogError, "(Alerter) StartupAlerter: cannot start the server thread");
  }
  return 0;
}

void AlerterServer::DisableAlerter() {
  std::lock_guard<std::mutex> lock(s_->startLock);
  s_->disabled = true;
  s_->settings.Enabled = 0;
}

void AlerterServer::CloseListener() {
  std::shared_ptr<Event> stop;
  {
    std::lock_guard<std::mutex> lock(s_->startLock);
    stop = s_->stop;
  }
  s_->shutdownListener();
  if (stop) stop->set();
}

void AlerterServer::StateTracker(const uint8_t *notification) {
  double condition;
  std::memcpy(&condition, notification + 8, sizeof condition);
  Track(platform::getLe32(notification), condition);
}

int AlerterServer::Track(int32_t targetId, double condition) { return s_->tracker.StateTracker(targetId, condition); }

void AlerterServer::SeedStateTracker() {
  SeedSource source;
  {
    std::lock_guard<std::mutex> lock(s_->seedLock);
    source = s_->seed;
  }
  if (!source) return;
  for (const auto &[id, condition] : source()) Track(id, condition);
}

void AlerterServer::setSeedSource(SeedSource source) {
  std::lock_guard<std::mutex> lock(s_->seedLock);
  s_->seed = std::move(source);
}

int AlerterServer::BroadcastState(int state) {
  s_->broadcast(state);
  return 0;
}

int AlerterServer::overallState() const { return s_->tracker.overall(); }

uint16_t AlerterServer::listeningPort(int timeoutMs) const {
  const auto end = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    uint16_t p = s_->port.load();
    if (p != 0 || SteadyClock::now() >= end) return p;
    // wait-ok: the alerter server's own threads, never an aquirer's
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

size_t AlerterServer::clientCount() const {
  std::lock_guard<std::mutex> lock(s_->clientLock);
  return s_->clients.size();
}

size_t AlerterServer::authenticatedCount() const {
  std::lock_guard<std::mutex> lock(s_->clientLock);
  size_t n = 0;
  for (const auto &c : s_->clients) n += c->authenticated ? 1 : 0;
  return n;
}

std::vector<std::pair<int32_t, double>> ReadAlarmTargetConditions(const std::vector<int32_t> &alarmTargetIds) {
  std::vector<std::pair<int32_t, double>> out;
  for (int32_t id : alarmTargetIds) {
    const int seq = CTargets::TargetIDtoSeq(id);
    if (seq == -1) continue;
    SampleValueStruct sample;
    uint32_t tick = 0;
    CTargets::PullValueV2(sample, tick, seq, 0);
    uint32_t alarmCount = 0;
    int64_t lastRound = 0;
    CTargets::GetTargetAlarmInfo(seq, alarmCount, lastRound);
    out.emplace_back(id, lastRound != 0 ? sample.AsDouble() : 3.0);
  }
  return out;
}

}  // namespace ktservice
