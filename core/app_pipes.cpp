// The app pipes: the aquirer app's client pipe to every app with the
// numbered messages it writes, and the server that every app runs for its
// own pipe.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <strings.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "core/app_state.h"
#include "core/pipes.h"
#include "core/pipes_internal.h"
#include "core/targets.h"
#include "platform/peer_lines.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/pipe.h"
#include "platform/sync.h"

namespace ktcore {

namespace {

using platform::pipe::Error;
using platform::pipe::Pipe;

template <typename... Args>
void logLine(int level, const char *format, Args... args) {
  CTargets::m_Log.Log(level, LogSourceAquirer, format, args...);
}

unsigned hex(int32_t v) { return static_cast<unsigned>(v); }

constexpr uint32_t kBusyWaitMs = 20000;
constexpr int kWriteTimeoutMs = 5000;
constexpr int kFlushTimeoutMs = 2000;
constexpr int kReopenTries = 50;
constexpr int kReopenStepMs = 500;
// A reconnect asked for by the aquirer app gives up after this many 1-second
// tries, so the app's pipe server can always be stopped.
constexpr int kReconnectTries = 60;
// An instance thread looks this often whether its server is stopping; a
// stopping server reads what is queued for at most kDrainMs.
constexpr int kInstancePollMs = 100;
constexpr uint64_t kDrainMs = 2000;

uint64_t steadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

using platform::appendLe32;
using platform::getLeU32;
using platform::putLe32;

// Messages for an app that is joining: it is in the table, but the aquirer
// app has not yet opened its pipe. They go out, in their order, once the
// pipe is open.
struct HeldMessages {
  int32_t window = 0;     // the app they are for; 0: none held
  int32_t refused = 0;    // an app whose pipe could not be opened: none held for it
  size_t bytes = 0;
  AppMessages messages;
};

// Held messages of one app beyond this are refused (logged as a failed
// write): an app that never opens its pipe costs no more.
constexpr size_t kHeldBytesMax = 8u << 20;

// This process's client pipes, one per app slot. Never freed (see
// server_pipe.cpp).
struct ClientPipes {
  std::array<std::shared_ptr<Pipe>, kMaxApps> pipes;
  // Keeps the sequence number and the write of one message together.
  std::array<std::mutex, kMaxApps> send;
  // Guarded by send[slot].
  std::array<HeldMessages, kMaxApps> held;
};

ClientPipes &clients() {
  static ClientPipes *c = new ClientPipes;
  return *c;
}

// Keeps a message (type byte and payload) for app `slot` when this process
// is the aquirer app and the app is still joining: its pipe is not open yet
// and it holds its joining mutex. True when kept. Caller holds send[slot]
// and found no pipe for the slot.
bool holdForJoiningApp(int slot, std::span<const uint8_t> message) {
  SharedAppTable *t = table();
  const int32_t window = std::atomic_ref<int32_t>(t->AppWindow[slot]).load();
  if (window == 0 || std::atomic_ref<int32_t>(t->AppPipe[slot]).load() != 0) return false;
  if (std::atomic_ref<int32_t>(t->AquirerApp).load() != state().AppIndex) return false;
  HeldMessages &h = clients().held[slot];
  if (h.refused == window) return false;
  if (h.window != window) {
    // A probe of the joining mutex, once an app: held by the app from its
    // Startup until its StartupComplete. Only probed: a shared lock, held
    // for a moment, not the mutex taken.
    platform::sync::NamedMutex probe = platform::sync::NamedMutex::create(joiningName(window), false);
    const bool joining = probe.valid() && probe.existed();
    probe.close();
    if (!joining) return false;
    h = HeldMessages{};
    h.window = window;
  }
  if (h.bytes + 4 + message.size() > kHeldBytesMax) {
    // The ones after it are refused too, so none goes out of its order.
    CTargets::m_Log.Log(LogError, LogSourceAquirer,
                        "PipeMessage: App %i is joining and %i bytes of messages wait for its pipe; no more are kept",
                        slot, static_cast<int>(h.bytes));
    h.refused = window;
    return false;
  }
  h.messages.add(message);
  h.bytes += 4 + message.size();
  return true;
}

void forgetHeld(int slot) {
  std::lock_guard<std::mutex> send(clients().send[slot]);
  clients().held[slot] = HeldMessages{};
}

// The app's pipe could not be opened: what was kept for it is dropped
// (logged), and nothing more is kept for it.
void refuseHeld(int slot, int32_t window) {
  std::lock_guard<std::mutex> send(clients().send[slot]);
  HeldMessages &h = clients().held[slot];
  if (h.window == window && !h.messages.empty())
    CTargets::m_Log.Log(LogError, LogSourceAquirer, "OpenClientPipe: %i messages kept for App %i dropped",
                        static_cast<int>(h.messages.size()), slot);
  h = HeldMessages{};
  h.refused = window;
}

// Writes what was kept for app `slot` (window `window`) on its pipe, just
// opened (below, beside the batches' writer).
void writeHeld(int slot, int32_t window, Pipe &p);

std::shared_ptr<Pipe> takePipe(int slot) {
  std::lock_guard<std::mutex> lock(state().clientPipeLock);
  return std::move(clients().pipes[slot]);
}

// Flushes and ends the connection (the last holder closes it): None, or the
// error of ending it (InvalidHandle when there is no pipe).
Error closePipe(const std::shared_ptr<Pipe> &p) {
  if (!p) return Error::InvalidHandle;
  p->flush(kFlushTimeoutMs);
  return p->disconnect();
}

// Clears AppPipe[slot] only while it holds this process's marker.
void clearMarker(SharedAppTable *t, int slot) {
  int32_t mine = clientPipeMarker(slot);
  std::atomic_ref<int32_t>(t->AppPipe[slot]).compare_exchange_strong(mine, 0);
}

std::vector<uint8_t> typed(uint8_t type) { return {type}; }

std::vector<uint8_t> typed32(uint8_t type, uint32_t v) {
  std::vector<uint8_t> m{type};
  appendLe32(m, v);
  return m;
}

std::mutex g_waitMu;
std::condition_variable g_waitCv;

}  // namespace

bool waitSteps(const std::function<bool()> &done, int tries, int stepMs) {
  for (int i = 0;; ++i) {
    if (done()) return true;
    if (i >= tries) return false;
    std::unique_lock<std::mutex> lock(g_waitMu);
    // wait-ok: the program's start and stop, never an aquirer's
    g_waitCv.wait_for(lock, std::chrono::milliseconds(stepMs));
  }
}

void notifyPipeState() {
  { std::lock_guard<std::mutex> lock(g_waitMu); }
  g_waitCv.notify_all();
}

int32_t clientPipeMarker(int slot) {
  return static_cast<int32_t>(0x4B500000u | (static_cast<uint32_t>(state().AppIndex & 0xFF) << 8) |
                              static_cast<uint32_t>(slot + 1));
}

void setClientPipeForTesting(int slot, std::shared_ptr<Pipe> pipe) {
  std::lock_guard<std::mutex> lock(state().clientPipeLock);
  clients().pipes[slot] = std::move(pipe);
}

void dropClientPipe(int slot) {
  if (slot < 0 || slot >= kMaxApps) return;
  std::shared_ptr<Pipe> p = takePipe(slot);
  if (p) p->disconnect();
  // After the disconnect: a write to the app that holds the send lock ends.
  forgetHeld(slot);
}

std::string appPipeName(int32_t window) {
  if (state().userName.empty()) LoadUserName();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", hex(window));
  return "CKtr" + state().userName + buf;
}

std::vector<uint8_t> buildAppMessage(uint32_t seq, std::span<const uint8_t> typeAndPayload) {
  std::vector<uint8_t> out;
  out.reserve(4 + typeAndPayload.size());
  appendLe32(out, seq);
  out.insert(out.end(), typeAndPayload.begin(), typeAndPayload.end());
  return out;
}

std::vector<uint8_t> buildRemoteClientList(const std::vector<RemoteClientEntry> &agents, size_t *left) {
  std::vector<uint8_t> out{MsgRequestRemoteClientList, 0, 0, 0, 0};
  uint32_t count = 0;
  for (const RemoteClientEntry &a : agents) {
    size_t entry = 4 + a.identifier.size() + 1 + 1 + a.modules.size() + 1;
    if (4 + out.size() + entry > kPipeBufferSize) break;
    appendLe32(out, a.address);
    out.insert(out.end(), a.identifier.begin(), a.identifier.end());
    out.push_back(0);
    out.push_back(a.capability);
    out.insert(out.end(), a.modules.begin(), a.modules.end());
    out.push_back(0);
    ++count;
  }
  for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(count >> (8 * i));
  if (left != nullptr) *left = agents.size() - count;
  return out;
}

bool RemoteHostIsAgent(std::string_view remoteHost, uint32_t address, const char *name) {
  if (remoteHost.empty()) return false;
  auto same = [remoteHost](std::string_view text) {
    return text.size() == remoteHost.size() && strncasecmp(text.data(), remoteHost.data(), text.size()) == 0;
  };
  if (name != nullptr && *name != '\0' && same(name)) return true;
  in_addr a{};
  a.s_addr = address;
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &a, text, sizeof text) != nullptr && same(text);
}

bool parseRemoteClientList(std::span<const uint8_t> payload, std::vector<RemoteClientEntry> *out) {
  out->clear();
  if (payload.size() < 4) return false;
  uint32_t count = getLeU32(payload.data());
  size_t at = 4;
  auto text = [&](std::string *s) {
    const uint8_t *begin = payload.data() + at;
    const void *nul = std::memchr(begin, 0, payload.size() - at);
    if (nul == nullptr) return false;
    size_t n = static_cast<const uint8_t *>(nul) - begin;
    s->assign(reinterpret_cast<const char *>(begin), n);
    at += n + 1;
    return true;
  };
  for (uint32_t i = 0; i < count; ++i) {
    RemoteClientEntry e;
    if (payload.size() - at < 4) break;
    e.address = getLeU32(payload.data() + at);
    at += 4;
    if (!text(&e.identifier) || at >= payload.size()) break;
    e.capability = payload[at++];
    if (!text(&e.modules)) break;
    out->push_back(std::move(e));
  }
  if (out->size() == count) return true;
  out->clear();
  return false;
}

size_t payloadMinimum(uint8_t type) {
  switch (type) {
    case MsgCloseHistoryMaps:
    case MsgOpenHistoryMaps:
    case MsgLog:
    case MsgRequestRemoteClientList:
      return 4;
    case MsgNotification:
      return kAlarmNotificationSize;
    case MsgRequestStartupRemote:
    case MsgGraphStartStop:
      return 8;
    case MsgItemDirty:
      return sizeof(ItemDirtyNotice);
    case MsgAlerterRestart:
      return 1;
    default:
      return 0;
  }
}

bool appMessageComplete(uint8_t type, std::span<const uint8_t> payload) {
  if (payload.size() < payloadMinimum(type)) return false;
  if (type == MsgLog) {
    uint32_t n = getLeU32(payload.data());
    return n >= 1 && payload.size() - 4 >= n && payload[4 + n - 1] == 0;
  }
  if (type == MsgRequestStartupRemote) {
    uint32_t n = getLeU32(payload.data() + 4);
    if (n == 0) return true;
    return payload.size() - 8 >= static_cast<size_t>(n) + 1 && payload[8 + n] == 0;
  }
  if (type == MsgRequestRemoteClientList) {
    std::vector<RemoteClientEntry> list;
    return parseRemoteClientList(payload, &list);
  }
  return true;
}

// --- The app-pipe server -------------------------------------------------------

struct AppPipeServer::Impl {
  std::string name;
  Handler handler;
  platform::pipe::Server server;
  platform::sync::Event stop;
  std::thread thread;
  std::mutex mu;
  // The instance threads with their end flags: an ended one is joined at the
  // next connection, so a long-lived app does not keep a thread per
  // connection it ever had.
  struct Instance {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::list<Instance> threads;
  // The connections being read; each goes (and its descriptor with it) when
  // its instance ends.
  std::list<std::shared_ptr<Pipe>> pipes;
  std::atomic<int> running{0};
  // Set by stop(): the instance threads read what the aquirer app already
  // wrote, then end.
  std::atomic<bool> leaving{false};
  std::atomic<uint64_t> drainUntil{0};

  // What an app does itself on a message, besides handing it to its handler.
  // Types not listed are only handed on.
  struct Action {
    uint8_t type;
    void (*act)(const AppMessage &m);
  };
  static constexpr Action kActions[] = {
      {MsgCloseHistoryMaps,
       [](const AppMessage &m) {
         CTargets::RemoveTargetFromHistoryList(static_cast<int32_t>(getLeU32(m.payload.data())), 0);
       }},
      {MsgOpenHistoryMaps,
       [](const AppMessage &m) { CTargets::AddTargetToHistoryList(static_cast<int32_t>(getLeU32(m.payload.data()))); }},
      {MsgRequestClientDisconnect, [](const AppMessage &) { ServerPipeClient::instance().close(); }},
      {MsgRequestClientConnect, [](const AppMessage &) { ServerPipeClient::instance().open(kReconnectTries); }},
      {MsgOpenServer,
       [](const AppMessage &m) {
         // Only while the aquirer app is handing over: a late one after it
         // gave up would start a second server pipe.
         if (table() != nullptr && table()->IsShuttingDown == 0)
           CTargets::ClientLog(LogError, "PipingReceived %u: OpenServer ignored, no aquirer app is handing over",
                               m.seq);
         else
           CTargets::StartupServerPipe();
       }},
      {MsgStartAllThreads, [](const AppMessage &) { CTargets::ThreadStartAll(); }},
      {MsgRequestAquirerReconnectAllClients,
       [](const AppMessage &) {
         CTargets::ReOpenAllClientPipes();
         CTargets::StartupPassive(false);
         CTargets::ThreadStartAll();
       }},
  };

  static void act(const AppMessage &m) {
    for (const Action &a : kActions)
      if (a.type == m.type) return a.act(m);
  }

  void instance(std::shared_ptr<Pipe> pipe) {
    const platform::peer_lines::Scope peerLines(pipe->peerName(), true);
    ++running;
    std::vector<uint8_t> buf;
    for (;;) {
      if (leaving.load() && steadyMs() > drainUntil.load()) break;
      Error e = pipe->read(&buf, kPipeBufferSize, kInstancePollMs);
      if (e == Error::WaitTimeout) {
        if (leaving.load()) break;
        continue;
      }
      if (e == Error::None) {
        if (buf.empty()) continue;
        CTargets::IncreasePostsRec();
        if (buf.size() < 5) {
          CTargets::ClientLog(LogError, "PipingReceived: message of %i bytes dropped, too short",
                              static_cast<int>(buf.size()));
          continue;
        }
        AppMessage m{getLeU32(buf.data()), buf[4], std::span<const uint8_t>(buf).subspan(5)};
        if (!appMessageComplete(m.type, m.payload)) {
          CTargets::ClientLog(LogError, "PipingReceived %u: message type %i of %i bytes dropped, too short", m.seq,
                              static_cast<int>(m.type), static_cast<int>(buf.size()));
          continue;
        }
        // A message that was written before this app stopped its server
        // counts as received and reaches the program, but a leaving app no
        // longer changes its pipes, role or rings.
        if (!leaving.load()) act(m);
        if (handler) handler(m);
        continue;
      }
      if (e == Error::BrokenPipe)
        CTargets::ClientLog(LogDebug, "PipeInstanceThread: Closing Client listerning pipe");
      else
        CTargets::ClientLog(LogError, "PipeInstanceThread: Closing Client listerning pipe, Error %d", static_cast<int>(e));
      break;
    }
    pipe->disconnect();
    {
      std::lock_guard<std::mutex> lock(mu);
      pipes.remove(pipe);
    }
    CTargets::ClientLog(LogDebug, "PipeInstanceThread: Client Server pipe Thread Instance is exiting.");
    --running;
  }

  // Joins the instance threads that have ended. Caller holds mu.
  void reapEnded() {
    for (auto it = threads.begin(); it != threads.end();) {
      if (it->ended->load()) {
        // wait-ok: the pipes' own threads at their end
        it->thread.join();
        it = threads.erase(it);
      } else {
        ++it;
      }
    }
  }

  void serve() {
    for (;;) {
      auto pipe = std::make_shared<Pipe>();
      Error e = server.accept(pipe.get(), platform::pipe::kInfinite, stop.fd());
      if (e == Error::None) {
        std::lock_guard<std::mutex> lock(mu);
        reapEnded();
        pipes.push_back(pipe);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        try {
          threads.push_back({std::thread([this, pipe, ended] {
                               instance(pipe);
                               ended->store(true);
                             }),
                             ended});
        } catch (const std::system_error &ex) {
          pipes.remove(pipe);
          pipe->disconnect();
          CTargets::ClientLog(LogError, "Client Server Pipe: thread failed to create thread, Error: %i", ex.code().value());
        }
        continue;
      }
      if (e == Error::OperationAborted) {
        CTargets::ClientLog(LogDebug, "Client Server Pipe: Received close signal.");
        break;
      }
      CTargets::ClientLog(LogError, "Client Server Pipe failed to Open, INVALID_HANDLE_VALUE.");
      break;
    }
    server.close();
    CTargets::ClientLog(LogDebug, "Client Server Pipe is exiting.");
  }
};

AppPipeServer::~AppPipeServer() { stop(); }

int AppPipeServer::start(int32_t window, Handler handler) {
  stop();
  auto impl = std::make_shared<Impl>();
  impl->name = appPipeName(window);
  impl->handler = std::move(handler);
  impl->stop = platform::sync::Event::create(platform::sync::Event::Reset::manual);
  Error err = Error::None;
  platform::pipe::ServerOptions options(platform::pipe::Instances::Unlimited, -1);
  options.onRefused = [name = impl->name](uid_t uid, gid_t gid, pid_t pid) {
    CTargets::ClientLog(LogError, "%s",
                        platform::pipe::refusedPeerText("Client Server Pipe " + name, uid, gid, pid).c_str());
  };
  impl->server = platform::pipe::Server::create(impl->name, options, &err);
  if (!impl->server.valid() || !impl->stop.valid()) {
    CTargets::ClientLog(LogError, "Client Server Pipe failed to Open, INVALID_HANDLE_VALUE.");
    return 1;
  }
  Impl *raw = impl.get();
  impl->thread = std::thread([raw] { raw->serve(); });
  impl_ = std::move(impl);
  return 0;
}

void AppPipeServer::stop() {
  if (!impl_) return;
  impl_->drainUntil.store(steadyMs() + kDrainMs);
  impl_->leaving.store(true);
  impl_->stop.set();
  // An instance thread may be reconnecting the client pipe: the app is
  // leaving, so that ends now.
  ServerPipeClient::instance().close();
  // wait-ok: the pipes' own threads at their end
  if (impl_->thread.joinable()) impl_->thread.join();
  // Every message already written to this app is read and counted before
  // its pipes go: the instance threads end on their first empty read.
  std::list<Impl::Instance> threads;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    threads.swap(impl_->threads);
  }
  // wait-ok: the pipes' own threads at their end
  for (Impl::Instance &t : threads) t.thread.join();
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    for (auto &p : impl_->pipes) p->disconnect();
  }
  impl_.reset();
}

int AppPipeServer::instanceThreads() const { return impl_ ? impl_->running.load() : 0; }

}  // namespace ktcore

using ktcore::hex;
using ktcore::logLine;

int CTargets::OpenClientPipe(int32_t hWnd) {
  SharedAppTable *t = ktcore::table();
  int slot = GetAppID(hWnd);
  if (t == nullptr || slot == -1) {
    logLine(LogError, "OpenClientPipe: Failed to locate app (0x%x) opening ClientPipe, AppCount: %i", hex(hWnd),
            GetDllCount());
    return 1;
  }
  std::string name = ktcore::appPipeName(hWnd);
  std::string shown = "\\\\.\\pipe\\" + name;
  logLine(LogDebug, "OpenClientPipe: Attempting to open pipe for App %i, PipeName: %s.", slot, shown.c_str());
  platform::pipe::Error err = platform::pipe::Error::None;
  platform::pipe::Pipe p = platform::pipe::Pipe::connect(name, 0, &err);
  if (!p.valid() && err == platform::pipe::Error::PipeBusy) {
    p = platform::pipe::Pipe::connect(name, ktcore::kBusyWaitMs, &err);
    if (!p.valid()) {
      logLine(LogError,
              "OpenClientPipe: Aquirer giving up waiting for pipe to be available while attempting to open connection "
              "to client for App %i.",
              slot);
      ktcore::refuseHeld(slot, hWnd);
      ktcore::clearMarker(t, slot);
      return 1;
    }
  }
  if (!p.valid()) {
    logLine(LogError, "OpenClientPipe: Aqurirer failed to establish client pipe for App %i, PipeName: %s, Error: %i.",
            slot, shown.c_str(), static_cast<int>(err));
    ktcore::refuseHeld(slot, hWnd);
    std::atomic_ref<int32_t>(t->AppPipe[slot]).store(0);
    return 1;
  }
  std::shared_ptr<platform::pipe::Pipe> old;
  {
    std::lock_guard<std::mutex> send(ktcore::clients().send[slot]);
    auto opened = std::make_shared<platform::pipe::Pipe>(std::move(p));
    {
      std::lock_guard<std::mutex> lock(ktcore::state().clientPipeLock);
      old = std::move(ktcore::clients().pipes[slot]);
      ktcore::clients().pipes[slot] = opened;
      t->AppMessageSeq[slot] = 0;
      std::atomic_ref<int32_t>(t->AppPipe[slot]).store(ktcore::clientPipeMarker(slot));
    }
    // Still under the send lock: what was kept for the app while it joined
    // goes before any message sent from now on.
    ktcore::writeHeld(slot, hWnd, *opened);
  }
  if (old) old->disconnect();
  logLine(LogDebug, "OpenClientPipe: Client pipe successfully opened for App %i, AppPipe: 0x%x", slot,
          hex(t->AppPipe[slot]));
  return 0;
}

int CTargets::CloseClientPipe(int32_t hWnd) {
  SharedAppTable *t = ktcore::table();
  int slot = GetAppID(hWnd);
  if (t != nullptr && slot == -1) {
    // The app may have left (CloseApp) before its disconnect request was
    // read: the pipe this process still holds for a slot no app holds any
    // more is the one to close.
    for (int s = 0; s < kMaxApps; ++s) {
      if (std::atomic_ref<int32_t>(t->AppWindow[s]).load() != 0) continue;
      std::shared_ptr<platform::pipe::Pipe> orphan = ktcore::takePipe(s);
      if (!orphan) continue;
      const int32_t marker = t->AppPipe[s];
      ktcore::closePipe(orphan);
      ktcore::clearMarker(t, s);
      logLine(LogDebug, "CloseClientPipe: Client Pipe has successfully closed for App %i, AppPipe: 0x%x", s,
              hex(marker));
      slot = s;
    }
    if (slot != -1) return 0;
  }
  if (t == nullptr || slot == -1) {
    logLine(LogError, "CloseClientPipe: Failed to locate app closing ClientPipe, No Apps %i, looking for 0x%x.",
            GetDllCount(), hex(hWnd));
    return 1;
  }
  int32_t marker = t->AppPipe[slot];
  if (marker == 0) {
    logLine(LogError, "CloseClientPipe: App Pipe is NULL, cannot close, AppID.");
    return 1;
  }
  // The close's result (0: failed) and its error: InvalidHandle when this
  // process holds no pipe for the slot.
  const platform::pipe::Error e = ktcore::closePipe(ktcore::takePipe(slot));
  if (e != platform::pipe::Error::None) {
    logLine(LogError, "CloseClientPipe: Failed %i for App %i, Error %i, AppPipe: 0x%x", 0, slot, static_cast<int>(e),
            hex(marker));
    return 1;
  }
  ktcore::clearMarker(t, slot);
  logLine(LogDebug, "CloseClientPipe: Client Pipe has successfully closed for App %i, AppPipe: 0x%x", slot, hex(marker));
  return 0;
}

int CTargets::CloseAllClientPipes() {
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return 1;
  for (int slot = 0; slot < kMaxApps; ++slot) {
    std::shared_ptr<platform::pipe::Pipe> p = ktcore::takePipe(slot);
    if (!p) continue;  // nothing of this process's to close
    int32_t marker = t->AppPipe[slot];
    const platform::pipe::Error e = ktcore::closePipe(p);
    ktcore::clearMarker(t, slot);
    if (e != platform::pipe::Error::None) {
      logLine(LogError, "CloseAllClientPipes failed on App %i with %i, AppPipe: 0x%x", slot, static_cast<int>(e),
              hex(marker));
      return 1;
    }
    logLine(LogDebug, "CloseAllClientPipe has successfully closed for App %i, AppPipe: 0x%x", slot, hex(marker));
  }
  return 0;
}

int CTargets::ReOpenAllClientPipes() {
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return 0;
  // The old aquirer app holds the barrier until it has closed its pipes;
  // holding it here keeps a joining app from judging the apps while their
  // pipes are being moved.
  std::lock_guard<std::recursive_mutex> guard(ktcore::state().appLock);
  ktcore::BarrierHold barrier;
  if (!IsAppAquirer()) {
    // This app left, or the hand-over gave up, before the request came.
    logLine(LogError, "ReOpenAllClientPipes: App %i is not the Aquirer App, skipping", ktcore::state().AppIndex);
    return 0;
  }
  for (int slot = 0; slot < kMaxApps; ++slot) {
    int32_t window = t->AppWindow[slot];
    if (window == 0) continue;
    bool closed = ktcore::waitSteps(
        [&] {
          int32_t v = std::atomic_ref<int32_t>(t->AppPipe[slot]).load();
          return v == 0 || v == ktcore::clientPipeMarker(slot);
        },
        ktcore::kReopenTries, ktcore::kReopenStepMs);
    if (!closed) logLine(LogError, "ReopenAllClientPipes: giving up waiting for pipe to close");
    OpenClientPipe(window);
  }
  logLine(LogDebug, "ReOpenAllClientPipes: Message Complete for %i Apps", GetDllCount());
  return 0;
}

int CTargets::PipeMessage(int slot, const uint8_t *message, size_t length) {
  SharedAppTable *t = ktcore::table();
  if (t == nullptr || slot < 0 || slot >= kMaxApps || message == nullptr || length == 0) return 1;
  uint8_t type = message[0];
  std::lock_guard<std::mutex> send(ktcore::clients().send[slot]);
  std::shared_ptr<platform::pipe::Pipe> p;
  {
    std::lock_guard<std::mutex> lock(ktcore::state().clientPipeLock);
    p = ktcore::clients().pipes[slot];
  }
  uint32_t seq = static_cast<uint32_t>(t->AppMessageSeq[slot]);
  platform::pipe::Error e = platform::pipe::Error::InvalidHandle;
  size_t written = 0;
  if (4 + length > ktcore::kPipeBufferSize) {
    e = platform::pipe::Error::MoreData;  // the app could not read it
  } else if (p) {
    std::vector<uint8_t> bytes = ktcore::buildAppMessage(seq, std::span<const uint8_t>(message, length));
    e = p->write(bytes.data(), bytes.size(), ktcore::kWriteTimeoutMs, &written);
  } else if (ktcore::holdForJoiningApp(slot, std::span<const uint8_t>(message, length))) {
    logLine(LogDebug, "PipeMessage: App %i is joining, message type %i kept until its pipe is open", slot, type);
    return 0;
  }
  if (e != platform::pipe::Error::None) {
    logLine(LogError,
            "PipeMessage: Aquirer failed to pipe message to App %i, Error: %i, AppPipe: 0x%x, NumBytesWriten: %i, "
            "MessageLen: %i, message type %i",
            slot, static_cast<int>(e), hex(t->AppPipe[slot]), static_cast<int>(written), static_cast<int>(length + 4),
            type);
    return 1;
  }
  t->AppMessageSeq[slot] = static_cast<int32_t>(seq + 1);
  std::atomic_ref<int32_t>(t->PostsSent).fetch_add(1);
  logLine(LogDebug, "PipeMessage %i OK, to App %i, AppPipe: 0x%x, message type %i", static_cast<int>(seq), slot,
          hex(t->AppPipe[slot]), type);
  return 0;
}

namespace ktcore {
namespace {

// One caller's messages to an app, while they wait to be written.
struct SendBatch {
  std::vector<std::span<uint8_t>> framed;   // sequence word (set by the writer) and message each
  size_t whole = 0;                         // of them, written whole
  size_t written = 0;                       // bytes of the first one not written whole
  Error e = Error::None;
  uint32_t firstSeq = 0;
  bool done = false;                        // the writer is through with it
  bool tried = false;                       // false: a write before it failed, try again
  bool held = false;                        // kept for an app still joining, not written
};

// Messages of many threads to one app go out together: a thread queues its
// batch and, when no thread is writing to that app, writes every batch
// queued, its own with the others', in one hold of the send lock and one
// gather write; otherwise it waits until a writer has taken its batch. Every
// caller returns once its messages went out, as with a write each, but a
// thousand aquirers announcing their starts at once no longer hand the send
// lock on batch by batch (each hand-on waits for the next thread to get a
// processor).
struct SendQueue {
  std::mutex lock;
  std::condition_variable written;
  std::vector<SendBatch *> queued;
  bool writing = false;
};

std::array<SendQueue, kMaxApps> &sendQueues() {
  static auto *q = new std::array<SendQueue, kMaxApps>;  // never freed, as the pipes
  return *q;
}

// Writes the batches on `p`, in their order, as one run of messages: the
// sequence numbers follow on from the app's. A batch after the first failed
// message is left untried. Caller holds send[slot].
void writeRun(int slot, Pipe &p, std::span<SendBatch *const> batches) {
  SharedAppTable *t = table();
  const uint32_t seq = static_cast<uint32_t>(t->AppMessageSeq[slot]);
  std::vector<std::span<const uint8_t>> views;
  for (SendBatch *b : batches) {
    b->firstSeq = seq + static_cast<uint32_t>(views.size());
    for (std::span<uint8_t> m : b->framed) {
      putLe32(m.data(), seq + static_cast<uint32_t>(views.size()));
      views.emplace_back(m);
    }
  }
  size_t whole = 0, written = 0;
  const Error e = p.writeMany(views, kWriteTimeoutMs, &whole, &written);
  t->AppMessageSeq[slot] = static_cast<int32_t>(seq + whole);
  std::atomic_ref<int32_t>(t->PostsSent).fetch_add(static_cast<int32_t>(whole));
  size_t left = whole;
  bool failed = false;
  for (SendBatch *b : batches) {
    b->tried = !failed;
    if (failed) continue;
    b->whole = std::min(left, b->framed.size());
    left -= b->whole;
    if (b->whole < b->framed.size()) {
      b->e = e;
      b->written = written;
      failed = true;
    }
  }
}

// The lines of a batch once written (or kept): one for each message written
// whole, and the failure of the first one that was not.
void logBatch(int slot, const SendBatch &b) {
  SharedAppTable *t = table();
  for (size_t i = 0; i < b.whole; ++i) {
    if (b.held)
      logLine(LogDebug, "PipeMessage: App %i is joining, message type %i kept until its pipe is open", slot,
              b.framed[i][4]);
    else
      logLine(LogDebug, "PipeMessage %i OK, to App %i, AppPipe: 0x%x, message type %i",
              static_cast<int>(b.firstSeq + i), slot, hex(t->AppPipe[slot]), b.framed[i][4]);
  }
  if (b.whole < b.framed.size())
    logLine(LogError,
            "PipeMessage: Aquirer failed to pipe message to App %i, Error: %i, AppPipe: 0x%x, NumBytesWriten: %i, "
            "MessageLen: %i, message type %i",
            slot, static_cast<int>(b.e), hex(t->AppPipe[slot]), static_cast<int>(b.written),
            static_cast<int>(b.framed[b.whole].size()), b.framed[b.whole][4]);
}

void writeHeld(int slot, int32_t window, Pipe &p) {
  HeldMessages &h = clients().held[slot];
  const bool mine = h.window == window;
  AppMessages messages = std::move(h.messages);
  h = HeldMessages{};
  if (!mine || messages.empty()) return;
  // One batch; the caller has just set the app's sequence number to 0.
  SendBatch batch;
  batch.framed.reserve(messages.size());
  for (size_t i = 0; i < messages.size(); ++i) batch.framed.push_back(messages.framed(i));
  SendBatch *const one[] = {&batch};
  writeRun(slot, p, one);
  logBatch(slot, batch);
}

// writeRun for callers that hold no lock: an app still joining (no pipe yet)
// has the batches kept instead.
void writeBatches(int slot, std::span<SendBatch *const> batches) {
  std::lock_guard<std::mutex> send(clients().send[slot]);
  std::shared_ptr<Pipe> p;
  {
    std::lock_guard<std::mutex> lock(state().clientPipeLock);
    p = clients().pipes[slot];
  }
  if (!p) {
    // An app still joining has its messages kept until its pipe is open.
    bool failed = false;
    for (SendBatch *b : batches) {
      b->tried = !failed;
      if (failed) continue;
      b->held = true;
      while (b->whole < b->framed.size() && holdForJoiningApp(slot, b->framed[b->whole].subspan(4))) ++b->whole;
      if (b->whole < b->framed.size()) {
        b->e = Error::InvalidHandle;
        failed = true;
      }
    }
    return;
  }
  writeRun(slot, *p, batches);
}

}  // namespace
}  // namespace ktcore

uint8_t *ktcore::AppMessages::add(size_t size) {
  const size_t need = 4 + size;
  // After a block of its own for a message larger than a block, `used_` is
  // past kBlockSize: the next message takes a new block too.
  if (used_ + need > kBlockSize) {
    // A message larger than a block has one of its own.
    blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(std::max(need, kBlockSize)));
    used_ = 0;
  }
  uint8_t *at = blocks_.back().get() + used_;
  used_ += need;
  framed_.emplace_back(at, need);
  return at + 4;
}

void ktcore::AppMessages::add(std::span<const uint8_t> typeAndPayload) {
  uint8_t *at = add(typeAndPayload.size());
  if (!typeAndPayload.empty()) std::memcpy(at, typeAndPayload.data(), typeAndPayload.size());
}

int ktcore::PipeMessages(int slot, std::span<const std::vector<uint8_t>> messages) {
  AppMessages framed;
  for (const std::vector<uint8_t> &m : messages) framed.add(m);
  return PipeMessages(slot, framed);
}

int ktcore::PipeMessages(int slot, AppMessages &messages) {
  SharedAppTable *t = ktcore::table();
  if (t == nullptr || slot < 0 || slot >= kMaxApps) return 1;
  // The messages up to the first that is empty or too long for the app to
  // read go together; that one and the rest go one by one below.
  SendBatch mine;
  mine.framed.reserve(messages.size());
  for (size_t i = 0; i < messages.size(); ++i) {
    const std::span<const uint8_t> m = messages.message(i);
    if (m.empty() || 4 + m.size() > ktcore::kPipeBufferSize) break;
    mine.framed.push_back(messages.framed(i));
  }
  if (!mine.framed.empty()) {
    SendQueue &q = sendQueues()[static_cast<size_t>(slot)];
    std::unique_lock<std::mutex> lock(q.lock);
    for (;;) {
      mine.done = false;
      q.queued.push_back(&mine);
      for (;;) {
        // One writer at a time, in the queue's order.
        // wait-ok: a send's turn: the writer at work is bounded by its pipe's time-outs, which take the stop
        q.written.wait(lock, [&] { return mine.done || !q.writing; });
        if (mine.done) break;
        q.writing = true;
        std::vector<SendBatch *> batches;
        batches.swap(q.queued);
        lock.unlock();
        writeBatches(slot, batches);
        lock.lock();
        for (SendBatch *b : batches) b->done = true;
        q.writing = false;
        q.written.notify_all();
      }
      if (mine.tried) break;
    }
  }
  const size_t whole = mine.whole;
  logBatch(slot, mine);
  if (whole == messages.size()) return 0;
  // The one that failed is not sent again; each after it is tried on its own.
  const size_t next = whole < mine.framed.size() && mine.e != Error::None ? whole + 1 : whole;
  for (size_t i = next; i < messages.size(); ++i) {
    const std::span<const uint8_t> m = messages.message(i);
    CTargets::PipeMessage(slot, m.data(), m.size());
  }
  return 1;
}

namespace {

// A notification's message, type byte and payload, at `out`.
void writeNotificationMessage(uint8_t *out, const void *notification) {
  logLine(LogDebug, "PipingBroadcast: Notification");
  out[0] = ktcore::MsgNotification;
  std::memcpy(out + 1, notification, ktcore::kAlarmNotificationSize);
}

}  // namespace

std::vector<uint8_t> ktcore::NotificationMessage(const void *notification) {
  std::vector<uint8_t> m(1 + ktcore::kAlarmNotificationSize);
  writeNotificationMessage(m.data(), notification);
  return m;
}

void ktcore::AddNotificationMessage(AppMessages &messages, const void *notification) {
  writeNotificationMessage(messages.add(1 + ktcore::kAlarmNotificationSize), notification);
}

void ktcore::PipeToApps(AppMessages &messages) {
  SharedAppTable *t = ktcore::table();
  if (t == nullptr || messages.empty()) return;
  for (int slot = 0; slot < kMaxApps; ++slot)
    if (t->AppWindow[slot] != 0) PipeMessages(slot, messages);
}

void CTargets::PipeBroadcast(const uint8_t *message, size_t length, bool includeSelf) {
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return;
  int self = ktcore::state().AppIndex;
  for (int slot = 0; slot < kMaxApps; ++slot) {
    if (t->AppWindow[slot] == 0) continue;
    if (slot == self && !includeSelf) continue;
    PipeMessage(slot, message, length);
  }
}

void CTargets::PipeCloseHistoryMaps(int32_t seqId) {
  logLine(LogDebug, "PipingBroadcast: Close History Map for TargetSeq %i", seqId);
  auto m = ktcore::typed32(ktcore::MsgCloseHistoryMaps, static_cast<uint32_t>(seqId));
  PipeBroadcast(m.data(), m.size(), false);
}

void CTargets::PipeOpenHistoryMaps(int32_t seqId) {
  logLine(LogDebug, "PipingBroadcast: Open History Map for TargetSeqID %i", seqId);
  auto m = ktcore::typed32(ktcore::MsgOpenHistoryMaps, static_cast<uint32_t>(seqId));
  PipeBroadcast(m.data(), m.size(), false);
}

void CTargets::PipeNotification(const void *notification) {
  const std::vector<uint8_t> m = ktcore::NotificationMessage(notification);
  PipeBroadcast(m.data(), m.size(), true);
}

void CTargets::PipeLog(const char *text) {
  logLine(LogDebug, "PipingBroadcast: Log Message");
  std::string s = text == nullptr ? "" : text;
  auto m = ktcore::typed32(ktcore::MsgLog, static_cast<uint32_t>(s.size() + 1));
  m.insert(m.end(), s.begin(), s.end());
  m.push_back(0);
  PipeBroadcast(m.data(), m.size(), true);
}

void CTargets::PipeRequestClientDisconnect() {
  logLine(LogDebug, "PipingBroadcast: ClientDicsonnect Message");
  auto m = ktcore::typed(ktcore::MsgRequestClientDisconnect);
  PipeBroadcast(m.data(), m.size(), true);
}

void CTargets::PipeRequestClientConnect(bool includeSelf) {
  logLine(LogDebug, "PipingBroadcast: ClientConnect Message");
  auto m = ktcore::typed(ktcore::MsgRequestClientConnect);
  PipeBroadcast(m.data(), m.size(), includeSelf);
}

int CTargets::PipeOpenServer(int slot) {
  logLine(LogDebug, "Piping Send: PipeOpenServer to App %i", slot);
  auto m = ktcore::typed(ktcore::MsgOpenServer);
  return PipeMessage(slot, m.data(), m.size());
}

int CTargets::PipeStartAllThreads(int slot) {
  logLine(LogDebug, "Piping Send: StartAllThreads to App %i", slot);
  auto m = ktcore::typed(ktcore::MsgStartAllThreads);
  return PipeMessage(slot, m.data(), m.size());
}

int CTargets::PipeRequestAquirerReconnectAllClients(int slot) {
  logLine(LogDebug, "Piping Send: PipeRequestAqurierReconnectAllClients to App %i", slot);
  auto m = ktcore::typed(ktcore::MsgRequestAquirerReconnectAllClients);
  return PipeMessage(slot, m.data(), m.size());
}

void CTargets::PipeRequestRemoteClientList() {
  logLine(LogDebug, "Piping Broadcast: PipeRequestRemoteClientList");
  size_t left = 0;
  std::vector<uint8_t> m = ktcore::buildRemoteClientList(ktcore::hooks::passiveClientList(), &left);
  if (left != 0)
    logLine(LogWarning, "PipeRequestRemoteClientList: %i agents left off, the list exceeds one message",
            static_cast<int>(left));
  PipeBroadcast(m.data(), m.size(), true);
}

int CTargets::PipeRequestStartupRemote(uint32_t address, const char *text) {
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return 0;
  int target = -1;
  for (int slot = 0; slot < kMaxApps; ++slot) {
    if (t->AppWindow[slot] == 0) continue;
    if (target == -1 || t->AppType[slot] < t->AppType[target]) target = slot;
  }
  if (target == -1) {
    logLine(LogError, "PipingBroadcast: PipeRequestStartupRemote for 0x%x could not determine where to send", address);
    return 0;
  }
  logLine(LogDebug, "PipingBroadcast: PipeRequestStartupRemote for 0x%x send to App %i, AppType %i", address, target,
          t->AppType[target]);
  std::string s = text == nullptr ? "" : text;
  auto m = ktcore::typed32(ktcore::MsgRequestStartupRemote, address);
  ktcore::appendLe32(m, static_cast<uint32_t>(s.size()));
  if (!s.empty()) {
    m.insert(m.end(), s.begin(), s.end());
    m.push_back(0);
  }
  PipeMessage(target, m.data(), m.size());
  return 0;
}

int CTargets::PipeDirty(const uint8_t *message, size_t length) {
  std::vector<uint8_t> m{ktcore::MsgItemDirty};
  m.insert(m.end(), message, message + length);
  PipeBroadcast(m.data(), m.size(), true);
  return 0;
}

void CTargets::PipeAlerterRestart() {
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return;
  for (int slot = 0; slot < kMaxApps; ++slot) {
    if (t->AppWindow[slot] != -1) continue;
    uint8_t m[2] = {ktcore::MsgAlerterRestart, 0};
    PipeMessage(slot, m, sizeof m);
    return;
  }
}

void CTargets::PipeGraphStartStop(int32_t targetId, int32_t state) {
  auto m = ktcore::typed32(ktcore::MsgGraphStartStop, static_cast<uint32_t>(targetId));
  ktcore::appendLe32(m, static_cast<uint32_t>(state));
  PipeBroadcast(m.data(), m.size(), true);
}

void CTargets::IncreasePostsRec() {
  SharedAppTable *t = ktcore::table();
  if (t != nullptr) std::atomic_ref<int32_t>(t->PostsRec).fetch_add(1);
}
