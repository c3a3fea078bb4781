// The passive-agent listeners: settings, the access rule, the client list,
// the start and restart of the server and its two listening threads.
#include <algorithm>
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

// Both listeners: accept until the stop event is set.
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
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || stop == nullptr) {
    if (fd >= 0) close(fd);
    shared8(running).store(0);
    return 1;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  sa.sin_port = htons(static_cast<uint16_t>(port));
  (void)bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);  // a failed bind shows in listen
  linger l{1, 5};
  if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0)
    Log(LogError, command ? "PassiveComServerSocket: setsockopt failed for SO_LINGER"
                          : "PassivePortOpen: setsockopt failed for SO_LINGER");
  if (listen(fd, kListenBacklog) != 0) {
    close(fd);
    shared8(running).store(0);
    return 1;
  }
  shared32(sharedSocket).store(fd == 0 ? -3 : fd);

  AcceptFailureReport failures;
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop->fd(), POLLIN, 0}};
    int r = poll(p, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (p[1].revents & POLLIN) != 0) break;
    if ((p[0].revents & POLLIN) == 0) {
      if ((p[0].revents & (POLLERR | POLLNVAL)) != 0) break;
      continue;
    }
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int client = accept4(fd, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      // Out of descriptors or memory: the port stays open. Said at once,
      // then once a minute at most while it goes on; a pause lets
      // connections end before the next try.
      const int error = errno;
      const char *who = command ? "PassiveUDPOpen" : "PassivePortOpen";
      const int count = failures.Failed(static_cast<int64_t>(platform::clock::tickCount64()));
      if (count == 1)
        Log(LogError, "%s: accepting a connection on port %i failed (%s), trying again", who, port, strerror(error));
      else if (count > 1)
        Log(LogError, "%s: accepting a connection on port %i failed (%s), %i times since this was last said, trying again",
            who, port, strerror(error), count);
      pollfd s{stop->fd(), POLLIN, 0};
      if (poll(&s, 1, kAcceptPauseMs) > 0) break;
      continue;
    }
    if (failures.Accepted())
      Log(LogInfo, "%s: accepting connections on port %i again", command ? "PassiveUDPOpen" : "PassivePortOpen", port);
    const uint32_t address = peer.sin_addr.s_addr;
    const std::string text = AddressText(address);
    bool handed = false;
    if (!command) {
      if (CTargets::TestAccess(address)) {
        Log(LogInfo, "Connection opened for remote client %s", text.c_str());
        // Counted here, in the order of arrival, so the oldest is dropped
        // past the cap.
        AddPending(client);
        handed = startThread([client, address] { CTargets::PassivePortRecv(client, address); });
        if (!handed) {
          RemovePending(client);
          close(client);
        }
        continue;
      }
      Log(LogInfo, "Rejecting connection attempt from %s, not in access list", text.c_str());
    } else if (CTargets::TestAccess(address)) {
      ServerState &s = server();
      std::lock_guard<std::mutex> lock(s.clientLock);
      for (PassiveClientInfo &c : s.clients) {
        if (c.Address != address) continue;
        if (c.CommandSocket > 0) close(c.CommandSocket);
        c.CommandSocket = client;
        handed = true;
        break;
      }
      if (handed) continue;
      Log(LogInfo, "Rejecting connection attempt from %s, data socket not established", text.c_str());
    } else {
      Log(LogInfo, "Rejecting connection attempt from %s, not in access list", text.c_str());
    }
    if (!startThread([client] { CTargets::PassivePortRecvBad(client); })) close(client);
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
    ssize_t n = send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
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
}

bool WaitStopped() {
  SharedAppTable *t = table();
  if (t == nullptr) return true;
  auto stopped = [t] {
    return shared32(t->ReceiverCount).load() == 0 && shared8(t->DataListenerRunning).load() != 1 &&
           shared8(t->CommandListenerRunning).load() != 1;
  };
  for (int i = 0; i < kStopTries && !stopped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(kStopStepMs));
  return stopped();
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

int CTargets::PassivePortRecvBad(int socket) {
  platform::clock::sleepMs(kBadConnectionMs);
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
    platform::clock::sleepMs(kDuplicateWaitMs);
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
