// The passive-agent listeners: settings, the access rule, the client list,
// the start and restart of the server and its two listening threads.
#include <algorithm>
#include <chrono>
#include <deque>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "core/app_state.h"
#include "core/passive_internal.h"
#include "platform/clock.h"
#include "platform/peer_lines.h"
#include "platform/net.h"
#include "platform/registry.h"

namespace reg = platform::registry;
using platform::sync::Event;

namespace ktcore::passive {

namespace {

constexpr const char *kAppKey = "SOFTWARE\\Keltrane\\App";
constexpr int kListenBacklog = 50;
constexpr int kStopTries = 21;
constexpr uint32_t kStopStepMs = 500;
constexpr uint32_t kBadConnectionMs = 5000;
constexpr uint32_t kDuplicateWaitMs = 3000;
constexpr int kAcceptPauseMs = 100;

std::atomic_ref<int32_t> shared32(int32_t &field) { return std::atomic_ref<int32_t>(field); }
std::atomic_ref<uint8_t> shared8(uint8_t &field) { return std::atomic_ref<uint8_t>(field); }

// A read into `size` bytes holding the default; false when missing or longer.
bool readRaw(const reg::Key &key, const char *name, void *out, uint32_t size) {
  std::vector<uint8_t> buf(size);
  std::memcpy(buf.data(), out, size);
  uint32_t n = size;
  if (key.queryValue(name, nullptr, buf.data(), &n) != reg::Status::Success) return false;
  std::memcpy(out, buf.data(), size);
  return true;
}

std::shared_ptr<Event> currentEvent(bool listener) {
  ServerState &s = server();
  std::lock_guard<std::mutex> lock(s.eventLock);
  return listener ? s.listenerStop : s.stopEvent;
}

// Starts `work` on a detached thread; false when no thread could be made.
template <typename F>
bool startThread(F &&work) {
  try {
    std::thread(std::forward<F>(work)).detach();
    return true;
  } catch (const std::system_error &) {
    return false;
  }
}

int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Marks (or clears) a listener's port as held by another program.
void markBlocked(SharedAppTable *t, uint8_t bit, bool blocked) {
  std::atomic_ref<uint8_t> flags(t->ListenBlocked);
  if (blocked) flags.fetch_or(bit);
  else flags.fetch_and(static_cast<uint8_t>(~bit));
}

// Waits `ms` for the stop event; true when it was set.
bool stopWithin(const Event &stop, int ms) {
  pollfd s{stop.fd(), POLLIN, 0};
  for (;;) {
    int r = poll(&s, 1, ms);  // wait-ok: a listener's thread, on its own stop event
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

// The listening socket on `port`. A port that cannot be had (another
// program listens on it) is said once and tried again every retry interval:
// the listener never listens on another port. -1 when stopped first.
int openListening(int port, bool command, SharedAppTable *t, const Event &stop) {
  const uint8_t bit = command ? kListenBlockedPassiveCommand : kListenBlockedPassiveData;
  int retryMs;
  {
    std::lock_guard<std::mutex> lock(server().pendingLock);
    retryMs = server().listenRetryMs;
  }
  bool said = false;
  for (;;) {
    int error = 0;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      int one = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_addr.s_addr = htonl(INADDR_ANY);
      sa.sin_port = htons(static_cast<uint16_t>(port));
      // Without a bound port, listen() would pick a random one.
      // walk-ok: a TCP port, no path
      if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 && listen(fd, kListenBacklog) == 0) {
        if (said) {
          markBlocked(t, bit, false);
          Log(LogInfo, "Listening on port %i (passive listener) now", port);
        }
        return fd;
      }
      error = errno;
      close(fd);
    } else {
      error = errno;
    }
    if (!said) {
      said = true;
      markBlocked(t, bit, true);
      if (error == EADDRINUSE)
        Log(LogError, "Cannot listen on port %i (passive listener): the port is in use by another program; trying again every %i s.",
            port, retryMs / 1000);
      else
        Log(LogError, "Cannot listen on port %i (passive listener): %s; trying again every %i s.", port, strerror(error),
            retryMs / 1000);
    }
    if (stopWithin(stop, retryMs)) {
      markBlocked(t, bit, false);
      return -1;
    }
  }
}

// A command connection from an agent's address waiting for its
// "CommandLogOn" line.
struct AwaitingCommand {
  int fd = -1;
  uint32_t address = 0;
  int64_t until = 0;
  std::string in;
};

// One listener's connections that its own thread holds: refused ones until
// their close, command connections until their log-on line.
class ListenerRun {
 public:
  ListenerRun(bool command, int port) : command_(command), port_(port) {}
  ~ListenerRun() {
    for (const Held &h : held_) close(h.fd);
    for (const AwaitingCommand &a : awaiting_) close(a.fd);
  }

  const char *who() const { return command_ ? "PassiveUDPOpen" : "PassivePortOpen"; }

  // Refuses a connection: its line, as that peer's (the peer gate bounds
  // a flood), then held for 5 s; past the cap the oldest held one closes at
  // once.
  void refuse(int client, const char *format, const std::string &address) {
    {
      const platform::peer_lines::Scope peer(address);
      Log(LogInfo, format, address.c_str());
    }
    if (held_.size() >= kMaxHeldConnections) {
      close(held_.front().fd);
      held_.pop_front();
    }
    held_.push_back({client, steadyMs() + kBadConnectionMs});
  }

  // An allowed data connection: its line, as that peer's, as refusals are.
  void opened(const std::string &address) {
    const platform::peer_lines::Scope peer(address);
    Log(LogInfo, "Connection opened for remote client %s", address.c_str());
  }

  // A command connection of an allowed address with a data connection: it
  // waits (in this thread) for its log-on line. Past the cap the oldest
  // waiting one is refused.
  void await(int client, uint32_t address) {
    size_t cap;
    int64_t deadline;
    {
      std::lock_guard<std::mutex> lock(server().pendingLock);
      cap = server().maxPending;
      deadline = server().logOnDeadlineMs;
    }
    if (awaiting_.size() >= cap) {
      rejectCommand(awaiting_.front());
      awaiting_.erase(awaiting_.begin());
    }
    awaiting_.push_back({client, address, steadyMs() + deadline, {}});
  }

  // Closes what is due and says the counts; the poll time-out until the next.
  int tidy() {
    const int64_t now = steadyMs();
    while (!held_.empty() && held_.front().until <= now) {
      close(held_.front().fd);
      held_.pop_front();
    }
    for (size_t i = 0; i < awaiting_.size();) {
      if (awaiting_[i].until > now) {
        ++i;
        continue;
      }
      rejectCommand(awaiting_[i]);
      awaiting_.erase(awaiting_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    int64_t next = -1;
    auto sooner = [&next](int64_t at) {
      if (at >= 0 && (next < 0 || at < next)) next = at;
    };
    if (!held_.empty()) sooner(held_.front().until);
    for (const AwaitingCommand &a : awaiting_) sooner(a.until);
    if (next < 0) return -1;
    return static_cast<int>(std::clamp<int64_t>(next - now, 0, 60000));
  }

  std::vector<AwaitingCommand> &awaiting() { return awaiting_; }

  // Reads what an awaiting connection sent; true when it is done with
  // (taken or rejected) and leaves the list.
  bool readAwaiting(AwaitingCommand &a) {
    char buffer[512];
    ssize_t n = recv(a.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) {
      rejectCommand(a);
      return true;
    }
    a.in.append(buffer, static_cast<size_t>(n));
    const size_t end = a.in.find(std::string_view("\n\0", 2));
    if (end == std::string::npos) {
      if (a.in.size() < kMaxLineBytes) return false;
      rejectCommand(a);
      return true;
    }
    std::string_view line(a.in.data(), end + 1);
    line = line.substr(0, std::min(line.size(), line.find('\0')));
    constexpr std::string_view kWord = "CommandLogOn ";
    std::string digest;
    if (line.size() >= kWord.size() + 2 && strncasecmp(line.data(), kWord.data(), kWord.size()) == 0)
      digest = std::string(line.substr(kWord.size(), line.size() - kWord.size() - 2));
    if (!take(a, digest)) rejectCommand(a);
    return true;
  }

 private:
  struct Held {
    int fd;
    int64_t until;
  };

  // The command socket of the client of `a`'s address when `digest` proves
  // its data connection's log-on and no command connection took it before.
  bool take(const AwaitingCommand &a, const std::string &digest) {
    if (digest.size() != 32) return false;
    const std::string secret = CurrentSecret();
    ServerState &s = server();
    std::lock_guard<std::mutex> lock(s.clientLock);
    for (PassiveClientInfo &c : s.clients) {
      if (c.Address != a.address || c.CommandTaken || c.Salt.empty()) continue;
      if (strcasecmp(digest.c_str(), CommandLogOnDigest(c.Salt, secret).c_str()) != 0) continue;
      if (c.CommandSocket > 0) close(c.CommandSocket);
      c.CommandSocket = a.fd;
      c.CommandTaken = true;
      return true;
    }
    return false;
  }

  // Closes a command connection that did not prove the log-on of a data
  // connection of its address.
  void rejectCommand(const AwaitingCommand &a) {
    const std::string address = AddressText(a.address);
    const platform::peer_lines::Scope peer(address);
    Log(LogError, "Rejecting command connection from %s, it did not prove the log-on of its data connection",
        address.c_str());
    close(a.fd);
  }

  bool command_;
  int port_;
  std::deque<Held> held_;
  std::vector<AwaitingCommand> awaiting_;
};

// Both listeners: accept until the stop event is set. Every connection they
// refuse and every command connection before its log-on stays with this
// thread, so a flood costs descriptors up to the caps, never threads.
int runListener(bool command) {
  SharedAppTable *t = table();
  if (t == nullptr) return 1;
  uint8_t &running = command ? t->CommandListenerRunning : t->DataListenerRunning;
  int32_t &sharedSocket = command ? t->CommandSocket : t->DataSocket;
  std::shared_ptr<Event> stop = currentEvent(true);
  int port;
  {
    std::lock_guard<std::mutex> lock(server().settingsLock);
    port = (server().settings.TcpPort & 0xFFFF) + (command ? 1 : 0);
  }
  shared8(running).store(1);
  if (stop == nullptr) {
    shared8(running).store(0);
    return 1;
  }
  int fd = openListening(port, command, t, *stop);
  if (fd < 0) {
    shared8(running).store(0);
    return 1;
  }
  linger l{1, 5};
  if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0)
    Log(LogError, command ? "PassiveComServerSocket: setsockopt failed for SO_LINGER"
                          : "PassivePortOpen: setsockopt failed for SO_LINGER");
  shared32(sharedSocket).store(fd == 0 ? -3 : fd);

  ListenerRun run(command, port);
  AcceptFailureReport failures;
  std::vector<pollfd> polled;
  for (;;) {
    const int timeout = run.tidy();
    std::vector<AwaitingCommand> &awaiting = run.awaiting();
    polled.assign({{fd, POLLIN, 0}, {stop->fd(), POLLIN, 0}});
    for (const AwaitingCommand &a : awaiting) polled.push_back({a.fd, POLLIN, 0});
    int r = poll(polled.data(), polled.size(), timeout);  // wait-ok: the listener's thread, its stop polled
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (polled[1].revents & POLLIN) != 0) break;
    if (r == 0) continue;
    // Awaiting command connections first; the list holds the polled order.
    for (size_t i = awaiting.size(); i-- > 0;) {
      if (polled[i + 2].revents == 0) continue;
      if (run.readAwaiting(awaiting[i])) awaiting.erase(awaiting.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if ((polled[0].revents & POLLIN) == 0) {
      if ((polled[0].revents & (POLLERR | POLLNVAL)) != 0) break;
      continue;
    }
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int client = accept4(fd, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);  // wait-ok: polled ready
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      // Out of descriptors or memory: the port stays open. Said at once,
      // then once a minute at most while it goes on; a pause lets
      // connections end before the next try.
      const int error = errno;
      const char *who = run.who();
      const int count = failures.Failed(static_cast<int64_t>(platform::clock::tickCount64()));
      if (count == 1)
        Log(LogError, "%s: accepting a connection on port %i failed (%s), trying again", who, port, strerror(error));
      else if (count > 1)
        Log(LogError, "%s: accepting a connection on port %i failed (%s), %i times since this was last said, trying again",
            who, port, strerror(error), count);
      if (stopWithin(*stop, kAcceptPauseMs)) break;
      continue;
    }
    if (failures.Accepted()) Log(LogInfo, "%s: accepting connections on port %i again", run.who(), port);
    const uint32_t address = peer.sin_addr.s_addr;
    const std::string text = AddressText(address);
    if (!CTargets::TestAccess(address)) {
      run.refuse(client, "Rejecting connection attempt from %s, not in access list", text);
      continue;
    }
    if (!command) {
      run.opened(text);
      // Counted here, in the order of arrival, so the oldest is dropped
      // past the cap.
      AddPending(client);
      if (!startThread([client, address] { CTargets::PassivePortRecv(client, address); })) {
        RemovePending(client);
        close(client);
      }
      continue;
    }
    bool known = false;
    {
      ServerState &s = server();
      std::lock_guard<std::mutex> lock(s.clientLock);
      for (const PassiveClientInfo &c : s.clients) known = known || c.Address == address;
    }
    if (known) run.await(client, address);
    else run.refuse(client, "Rejecting connection attempt from %s, data socket not established", text);
  }
  close(fd);
  shared32(sharedSocket).store(0);
  shared8(running).store(0);
  return 0;
}

}  // namespace

ServerState &server() {
  static ServerState *s = new ServerState;  // never destroyed: detached threads use it
  return *s;
}

std::string CurrentSecret() {
  std::lock_guard<std::mutex> lock(server().settingsLock);
  return server().settings.SharedSecret;
}

void Log(int level, const char *format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  CTargets::m_Log.Log(level, LogSourceAquirer, "%s", text);
}

bool SendAll(int socket, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An agent that reads nothing holds the send until the thread's stop.
      pollfd p{socket, POLLOUT, 0};
      if (platform::sync::pollOrStop(&p, 1, platform::sync::kInfinite) < 0 && errno != EINTR) return false;
      continue;
    }
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReadSettings(Settings &s) {
  reg::Key key;
  if (reg::openKey(reg::Hive::User, kAppKey, key) != reg::Status::Success) return false;
  uint8_t enabled = 0;
  s.Enabled = readRaw(key, "PassiveEnabled", &enabled, 1) ? enabled : 0;
  std::string secret;
  s.SharedSecret = key.readString("PassiveSharedSecret", secret, 50) == reg::Status::Success ? secret : "";
  uint32_t v = 1234;
  s.TcpPort = key.readDword("PassiveTCP", v) == reg::Status::Success ? static_cast<int32_t>(v) : 1234;
  v = 1235;
  s.UdpPort = key.readDword("PassiveUDP", v) == reg::Status::Success ? static_cast<int32_t>(v) : 1235;
  s.AccessList.clear();
  uint32_t count = 0;
  if (key.readDword("PassiveAccessListCount", count) == reg::Status::Success && count > 0 && count < (1u << 28)) {
    std::vector<uint8_t> bytes;
    if (key.readBinary("PassiveAccessList", bytes, count * 8) == reg::Status::Success && bytes.size() == count * 8) {
      s.AccessList.resize(count);
      for (size_t i = 0; i < count; ++i) {
        std::memcpy(&s.AccessList[i].Address, bytes.data() + i * 8, 4);
        std::memcpy(&s.AccessList[i].Netmask, bytes.data() + i * 8 + 4, 4);
      }
    }
  }
  return true;
}

bool AccessAllowed(uint32_t address, const std::vector<AccessEntry> &list) {
  for (const AccessEntry &e : list)
    if ((address & e.Netmask) == (e.Address & e.Netmask)) return true;
  return false;
}

std::string AddressText(uint32_t address) {
  const auto *b = reinterpret_cast<const uint8_t *>(&address);
  char text[20];
  snprintf(text, sizeof text, "%i.%i.%i.%i", b[0], b[1], b[2], b[3]);
  return text;
}

std::vector<PassiveClientInfo> ClientListSnapshot() {
  std::lock_guard<std::mutex> lock(server().clientLock);
  return server().clients;
}

void StopListeners() {
  std::shared_ptr<Event> e = currentEvent(true);
  if (e) e->set();
}

void SignalStop() {
  std::shared_ptr<Event> e = currentEvent(false);
  if (e) e->set();
  std::shared_ptr<platform::sync::StopToken> stop;
  {
    std::lock_guard<std::mutex> lock(server().eventLock);
    stop = server().receiverStop;
  }
  if (stop) stop->request();
}

bool WaitStopped() {
  SharedAppTable *t = table();
  if (t == nullptr) return true;
  auto stopped = [t] {
    return shared32(t->ReceiverCount).load() == 0 && shared8(t->DataListenerRunning).load() != 1 &&
           shared8(t->CommandListenerRunning).load() != 1;
  };
  // wait-ok: the stopping program's own thread, for its listeners
  for (int i = 0; i < kStopTries && !stopped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(kStopStepMs));
  return stopped();
}

void SetListenerRetryMs(int retryMs) {
  std::lock_guard<std::mutex> lock(server().pendingLock);
  server().listenRetryMs = std::max(retryMs, 1);
}

int AcceptFailureReport::Failed(int64_t nowMs) {
  ++unsaid_;
  if (said_ && nowMs - saidAt_ < kQuietMs) return 0;
  const int count = unsaid_;
  said_ = true;
  saidAt_ = nowMs;
  againDue_ = true;
  unsaid_ = 0;
  return count;
}

bool AcceptFailureReport::Accepted() {
  const bool due = againDue_;
  againDue_ = false;
  return due;
}

void SetLogOnLimits(int deadlineMs, int maxPending) {
  std::lock_guard<std::mutex> lock(server().pendingLock);
  server().logOnDeadlineMs = deadlineMs;
  server().maxPending = static_cast<size_t>(std::max(maxPending, 1));
}

void AddPending(int socket) {
  ServerState &s = server();
  std::lock_guard<std::mutex> lock(s.pendingLock);
  s.pending.push_back(socket);
  if (s.pending.size() > s.maxPending) {
    // Its thread sees the end of the connection and closes the socket.
    shutdown(s.pending.front(), SHUT_RDWR);
    s.pending.pop_front();
  }
}

int LogOnDeadlineMs() {
  std::lock_guard<std::mutex> lock(server().pendingLock);
  return server().logOnDeadlineMs;
}

void RemovePending(int socket) {
  ServerState &s = server();
  std::lock_guard<std::mutex> lock(s.pendingLock);
  auto it = std::find(s.pending.begin(), s.pending.end(), socket);
  if (it != s.pending.end()) s.pending.erase(it);
}

void FreeLists() {
  CTargets::AccessListFree();
  CTargets::PassiveFreeClientInfo();
  CTargets::PassiveStoreFree();
}

}  // namespace ktcore::passive

namespace ktcore::hooks {

void resetPassiveState() {
  using namespace ktcore::passive;
  ServerState &s = server();
  std::lock_guard<std::mutex> lock(s.settingsLock);
  s.settings = Settings{};
}

void closePassiveDataSocket() { ktcore::passive::StopListeners(); }

void signalPassiveStop() { ktcore::passive::SignalStop(); }

// Threads that still run keep their own reference to the events.
void closePassiveStopEvent() {
  ktcore::passive::ServerState &s = ktcore::passive::server();
  std::lock_guard<std::mutex> lock(s.eventLock);
  s.stopEvent.reset();
  s.listenerStop.reset();
  s.receiverStop.reset();
}

void freePassiveLists() { ktcore::passive::FreeLists(); }

std::vector<RemoteClientEntry> passiveClientList() {
  std::vector<RemoteClientEntry> out;
  for (const ktcore::passive::PassiveClientInfo &c : ktcore::passive::ClientListSnapshot()) {
    RemoteClientEntry e;
    e.address = c.Address;
    e.identifier = c.HasIdentifier ? c.Identifier : std::string();
    e.capability = c.Capability;
    e.modules = c.HasModuleList ? c.ModuleList : std::string();
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace ktcore::hooks

using namespace ktcore::passive;

int CTargets::StartupPassive(bool restart) {
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return 1;
  ServerState &s = server();
  const bool running = shared32(t->DataSocket).load() != 0 || shared8(t->DataListenerRunning).load() == 1 ||
                       shared8(t->CommandListenerRunning).load() == 1;
  if (running) {
    if (!restart) return 1;
    StopListeners();
    SignalStop();
    if (!WaitStopped()) Log(LogError, "StartupPassive: Giving up waiting for Passive systems to stop!");
  }
  {
    std::lock_guard<std::mutex> lock(s.eventLock);
    auto stop = std::make_shared<Event>(Event::create(Event::Reset::manual));
    auto listener = std::make_shared<Event>(Event::create(Event::Reset::manual));
    s.stopEvent = stop->valid() ? stop : nullptr;
    s.listenerStop = listener->valid() ? listener : nullptr;
    s.receiverStop = platform::sync::StopToken::create();
  }
  Settings settings;
  {
    std::lock_guard<std::mutex> lock(s.settingsLock);
    settings = s.settings;
  }
  ReadSettings(settings);
  {
    std::lock_guard<std::mutex> lock(s.settingsLock);
    s.settings = settings;
  }
  if (settings.Enabled != 1) return 0;
  if (settings.SharedSecret.empty()) {
    Log(LogError, "StartupPassive: no shared secret set (PassiveSharedSecret), the passive listeners are not started");
    return 0;
  }
  if (!startThread([] { PassivePortOpen(); })) return 0;
  startThread([] { PassiveUDPOpen(); });
  return 0;
}

int CTargets::PassivePortOpen() { return runListener(false); }

int CTargets::PassiveUDPOpen() { return runListener(true); }

// The listeners hold refused connections themselves (ListenerRun); this
// stays for callers that hand one socket over.
int CTargets::PassivePortRecvBad(int socket) {
  platform::clock::sleepMs(kBadConnectionMs);  // wait-ok: a listener's refused connection, not an aquirer
  close(socket);
  return 0;
}

bool CTargets::TestAccess(uint32_t address) {
  std::lock_guard<std::mutex> lock(server().settingsLock);
  return AccessAllowed(address, server().settings.AccessList);
}

uint32_t CTargets::ReverseDWORD(uint32_t value) { return __builtin_bswap32(value); }

int CTargets::AccessListFree() {
  std::lock_guard<std::mutex> lock(server().settingsLock);
  server().settings.AccessList.clear();
  return 0;
}

int CTargets::PassiveAddClientIP(uint32_t address, int dataSocket, const char *addressText,
                                 const std::shared_ptr<Event> &closeEvent) {
  ServerState &s = server();
  for (int pass = 0; pass < 2; ++pass) {
    std::shared_ptr<Event> older;
    {
      std::lock_guard<std::mutex> lock(s.clientLock);
      bool found = false;
      for (const PassiveClientInfo &c : s.clients) {
        if (c.Address != address) continue;
        found = true;
        older = c.CloseEvent;
        break;
      }
      if (!found) {
        PassiveClientInfo c;
        c.DataSocket = dataSocket;
        c.Address = address;
        c.CloseEvent = closeEvent;
        s.clients.push_back(std::move(c));
        return 0;
      }
    }
    if (pass == 1) break;
    Log(LogError, "PassiveAddClientIP: Duplicate client IP found %s, closing old sockets.",
        addressText ? addressText : "");
    if (older) older->set();
    platform::sync::sleepOrStop(kDuplicateWaitMs);
  }
  return 1;
}

int CTargets::PassiveAddClientHostInfo(uint32_t address, const char *text, int kind) {
  if (text == nullptr) return 1;
  ServerState &s = server();
  std::lock_guard<std::mutex> lock(s.clientLock);
  for (PassiveClientInfo &c : s.clients) {
    if (c.Address != address) continue;
    std::string v(text);
    if (kind == 1 || kind == 3) v.resize(v.size() >= 2 ? v.size() - 2 : 0);
    if (kind == 1) {
      c.Identifier = v;
      c.HasIdentifier = true;
    } else if (kind == 2) {
      c.Capability = static_cast<uint8_t>(std::strtol(text, nullptr, 10));
    } else if (kind == 3) {
      c.ModuleList = v;
      c.HasModuleList = true;
    }
    return 0;
  }
  return 1;
}

int CTargets::PassiveDelClientIP(int dataSocket) {
  ServerState &s = server();
  std::lock_guard<std::mutex> lock(s.clientLock);
  for (size_t i = 0; i < s.clients.size(); ++i) {
    if (s.clients[i].DataSocket != dataSocket) continue;
    s.clients.erase(s.clients.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  return 0;
}

int CTargets::PassiveFindClient(const char *addressText, const char *identifier) {
  std::lock_guard<std::mutex> lock(server().clientLock);
  return FindClientLocked(addressText, identifier);
}

int ktcore::passive::FindClientLocked(const char *addressText, const char *identifier) {
  ServerState &s = server();
  in_addr a{};
  const bool haveAddress = addressText != nullptr && inet_pton(AF_INET, addressText, &a) == 1;
  for (size_t i = 0; i < s.clients.size(); ++i) {
    const PassiveClientInfo &c = s.clients[i];
    if (identifier != nullptr && c.HasIdentifier && strcasecmp(identifier, c.Identifier.c_str()) == 0)
      return static_cast<int>(i);
    if (haveAddress && c.Address == a.s_addr) return static_cast<int>(i);
  }
  return -1;
}

int CTargets::PassiveFreeClientInfo() {
  ServerState &s = server();
  std::lock_guard<std::mutex> lock(s.clientLock);
  s.clients.clear();
  return 0;
}

int CTargets::HostResolver(const char *host, std::string &out) {
  const std::string name = host ? host : "";
  in_addr a{};
  if (inet_pton(AF_INET, name.c_str(), &a) == 1) {
    out = name;
    return 0;
  }
  std::optional<uint32_t> r = name.empty() ? std::nullopt : platform::net::resolveIPv4(name);
  if (!r) {
    Log(LogError, "PassiveRequestConnect could not resolve host %s", name.c_str());
    return 1;
  }
  out = AddressText(*r);
  return 0;
}

int CTargets::DebugToFile(const char *, ...) { return 0; }
