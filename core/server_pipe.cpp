// The aquirer app's server pipe: its thread, one instance thread per
// connected app, the dispatch of every request code, and the client side that
// every app uses to send its requests.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "core/app_state.h"
#include "core/aquirer_thread.h"
#include "core/map_state.h"
#include "core/pipes.h"
#include "core/pipes_internal.h"
#include "core/summary_file.h"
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

constexpr int kStartTries = 61;
constexpr int kStepMs = 500;
constexpr int kClientWriteTimeoutMs = 5000;
constexpr int kFlushTimeoutMs = 2000;
constexpr uint32_t kClientRetryMs = 1000;
constexpr uint32_t kClientPollMs = 20;

using platform::getLe32;

// This process's server pipe. Never freed: its threads may outlive static
// destruction at exit.
struct ServerState {
  std::mutex mu;
  std::condition_variable cv;
  platform::sync::Event stopEvent;
  std::thread thread;
  bool running = false;
  int32_t waitingMarker = 0;
  std::list<std::shared_ptr<Pipe>> instances;
};

ServerState &server() {
  static ServerState *s = new ServerState;
  return *s;
}

int32_t serverMarker(int32_t count) { return static_cast<int32_t>(0x4B000000u | (static_cast<uint32_t>(count) & 0xFFFFFF)); }
int32_t stopEventMarker() { return 0x4B450000 | (state().AppIndex + 1); }

void setServerPipe(int32_t value) {
  SharedAppTable *t = table();
  std::atomic_ref<int32_t>(t->ServerPipe).store(value);
  notifyPipeState();
}

// The gate of holdServerRequests: closed while this process takes the
// aquirer role.
struct RequestGate {
  std::mutex mu;
  std::condition_variable cv;
  bool held = false;
};

RequestGate &gate() {
  static RequestGate *g = new RequestGate;  // instance threads outlive static destruction
  return *g;
}

void waitUntilReady() {
  RequestGate &g = gate();
  std::unique_lock<std::mutex> lock(g.mu);
  // wait-ok: the aquirer app's command pipe threads and the console's client of it, never an aquirer's
  g.cv.wait(lock, [&] { return !g.held; });
}

bool gateHeld() {
  RequestGate &g = gate();
  std::lock_guard<std::mutex> lock(g.mu);
  return g.held;
}

// A whole start request (code 3, aquirer id, mode).
bool isStartRequest(const std::vector<uint8_t> &m) {
  return m.size() >= requestLength(ReqSignalThreadStart) && m[0] == ReqSignalThreadStart;
}

// Start requests taken together by one instance thread at most: the run's
// slots are taken in a few holds of the map lock (SignalThreadStarts).
constexpr size_t kStartRun = 256;

void PipeInstanceThread(std::shared_ptr<Pipe> pipe) {
  const platform::peer_lines::Scope peerLines(pipe->peerName(), true);
  std::vector<uint8_t> buf;
  Error e = pipe->read(&buf, kPipeBufferSize);
  for (;;) {
    if (e == Error::None) {
      if (buf.empty()) {
        e = pipe->read(&buf, kPipeBufferSize);
        continue;
      }
      waitUntilReady();
      if (isStartRequest(buf)) {
        // The start requests that already wait behind this one (a starter of
        // a thousand aquirers writes them one after the other) are taken with
        // it, in their order; the first other message (or the pipe's end)
        // read meanwhile is handled next, as it would have been.
        std::vector<std::pair<int32_t, uint32_t>> starts;
        do {
          starts.emplace_back(static_cast<int32_t>(getLe32(buf.data() + 1)), getLe32(buf.data() + 5));
          if (starts.size() >= kStartRun || gateHeld()) {
            e = Error::WaitTimeout;
            break;
          }
          e = pipe->read(&buf, kPipeBufferSize, 0);
        } while (e == Error::None && isStartRequest(buf));
        CTargets::GetStartRequests(starts);
        if (e == Error::WaitTimeout) e = pipe->read(&buf, kPipeBufferSize);
        continue;
      }
      CTargets::GetAnswerToRequest(buf.data(), buf.size());
      e = pipe->read(&buf, kPipeBufferSize);
      continue;
    }
    // The client closed its end (broken pipe), or the server thread ended
    // the instance as the server pipe stops (not connected): both are the
    // pipe's ordinary end.
    if (e == Error::BrokenPipe || e == Error::PipeNotConnected)
      logLine(LogDebug, "PipeInstanceThread: pipe has ended");
    else
      logLine(LogError, "PipeInstanceThread: Closing Aquirer listerning pipe, Error %d", static_cast<int>(e));
    break;
  }
  pipe->flush(kFlushTimeoutMs);
  pipe->disconnect();
  {
    ServerState &s = server();
    std::lock_guard<std::mutex> lock(s.mu);
    s.instances.remove(pipe);
  }
  logLine(LogDebug, "PipeInstanceThread: exiting.");
}

void OpenCommPipe() {
  ServerState &s = server();
  SharedAppTable *t = table();
  std::string base = "\\\\.\\pipe\\KTRnamedpipe" + state().userName;
  logLine(LogInfo, "OpenCommPipe: Starting (%s).", base.c_str());
  if (!s.stopEvent.valid()) {
    logLine(LogError, "OpenCommPipe: StopServicePipe event does not exist.");
    setServerPipe(-1);
    std::lock_guard<std::mutex> lock(s.mu);
    s.running = false;
    return;
  }
  t->StopServerPipe = 0;
  // Instances of a server pipe that was killed left their socket files.
  if (int swept = platform::pipe::Server::sweepDead("KTRnamedpipe" + state().userName))
    logLine(LogDebug, "OpenCommPipe: removed %i socket files of ended server pipes.", swept);
  for (;;) {
    if (std::atomic_ref<uint8_t>(t->StopServerPipe).load() != 0) {
      std::list<std::shared_ptr<Pipe>> connected;
      {
        std::lock_guard<std::mutex> lock(s.mu);
        s.waitingMarker = 0;
        connected = s.instances;
        s.instances.clear();
      }
      // Connections go down, and the thread says it ends, before the pipe
      // says it is stopped: a request written after that fails instead of
      // waiting, counted, where nobody reads it, and a program that leaves
      // once the pipe stopped has this line in its log. The instance threads
      // end by themselves once their pipe is down.
      for (auto &p : connected) p->disconnect();
      logLine(LogInfo, "OpenCommPipe: Named Pipe Thread exiting (%s)", base.c_str());
      // The table's mark of the stop event goes before the pipe says it is
      // stopped: the app this one hands over to sets its own mark then.
      closeServerPipeStopEvent();
      setServerPipe(0);
      break;
    }
    int32_t count = std::atomic_ref<int32_t>(t->ServerPipeCount).fetch_add(1) + 1;
    Error err = Error::None;
    // A peer of another user is refused; said once a while for all the
    // numbered instances together.
    platform::pipe::ServerOptions options(platform::pipe::Instances::One, -1);
    options.onRefused = [](uid_t uid, gid_t gid, pid_t pid) {
      logLine(LogError, "%s", platform::pipe::refusedPeerText("Server Pipe", uid, gid, pid).c_str());
    };
    platform::pipe::Server inst = platform::pipe::Server::create(serverPipeName(count), options, &err);
    if (!inst.valid()) {
      logLine(LogError, "OpenCommPipe: failed. Error Invalid Handle, Error %i.", static_cast<int>(err));
      count = std::atomic_ref<int32_t>(t->ServerPipeCount).fetch_add(1) + 1;
      inst = platform::pipe::Server::create(serverPipeName(count), options, &err);
      if (!inst.valid()) {
        logLine(LogError, "OpenCommPipe: retry failed. Error Invalid Handle, Error %i.", static_cast<int>(err));
        break;
      }
    }
    {
      std::lock_guard<std::mutex> lock(s.mu);
      s.waitingMarker = serverMarker(count);
    }
    setServerPipe(serverMarker(count));

    auto pipe = std::make_shared<Pipe>();
    Error r = inst.accept(pipe.get(), platform::pipe::kInfinite, s.stopEvent.fd());
    if (r == Error::None) {
      logLine(LogDebug, "OpenCommPipe: Creating PipeInstanceThread.");
      {
        std::lock_guard<std::mutex> lock(s.mu);
        s.instances.push_back(pipe);
      }
      try {
        std::thread(PipeInstanceThread, pipe).detach();
      } catch (const std::system_error &) {
        pipe->disconnect();
        std::lock_guard<std::mutex> lock(s.mu);
        s.instances.remove(pipe);
      }
    } else if (r == Error::OperationAborted) {
      logLine(LogDebug, "OpenCommPipe: Received close signal.");
      s.stopEvent.reset();
      if (std::atomic_ref<uint8_t>(t->StopServerPipe).load() != 1) logLine(LogDebug, "OpenCommPipe: Close Signal Ignored.");
    } else {
      logLine(LogError, "OpenCommPipe: Unknown signal received.");
      // wait-ok: the aquirer app's command pipe threads and the console's client of it, never an aquirer's
      platform::clock::sleepMs(kStepMs);  // no tight loop on a failing accept
    }
    // The waiting instance goes with `inst`; the next one takes a new number.
  }
  std::lock_guard<std::mutex> lock(s.mu);
  s.running = false;
  s.cv.notify_all();
}

bool complete(const uint8_t *m, size_t length) {
  if (length >= requestLength(m[0])) return true;
  logLine(LogError, "Pipe received: request %i too short, %i bytes", static_cast<int>(m[0]), static_cast<int>(length));
  return false;
}

void historyClear(int32_t targetId) {
  if (targetId < 0) return;
  int seq = CTargets::TargetIDtoSeq(targetId);
  if (seq == -1) {
    summary::clearTarget(targetId);
    return;
  }
  SummaryState *blocks = hooks::globalSlotSummaryState(seq);
  if (blocks != nullptr) {
    summary::SummaryTarget target{targetId, std::span<SummaryState, 4>(blocks, 4), summary::LockRef(state().mapLock)};
    for (uint8_t level = 1; level <= 4; ++level) {
      {
        const ktcore::MapsHeld held;
        summary::resetState(blocks[level - 1], 0);
      }
      summary::create(target, level);
    }
  }
  CTargets::ClearHistory(seq);
}

}  // namespace

size_t requestLength(uint8_t code) {
  switch (code) {
    case ReqSignalAquirerHelper:
    case ReqSignalThreadStart:
    case ReqSignalModeChange:
      return 9;
    case ReqSignalThreadStop:
    case ReqSignalThreadReload:
    case ReqSignalThreadRestart:
    case ReqOpenClientPipe:
    case ReqRequestServerDisconnect:
    case ReqSignalImmediateCheck:
    case ReqSignalHistoryClear:
      return 5;
    case ReqSignalItemDirty:
      return 7;
    default:
      return 1;
  }
}

std::vector<uint8_t> buildRequest(uint8_t code) { return {code}; }

std::vector<uint8_t> buildRequest(uint8_t code, int32_t first) {
  std::vector<uint8_t> out{code};
  platform::appendLe32(out, static_cast<uint32_t>(first));
  return out;
}

std::vector<uint8_t> buildRequest(uint8_t code, int32_t first, int32_t second) {
  std::vector<uint8_t> out = buildRequest(code, first);
  platform::appendLe32(out, static_cast<uint32_t>(second));
  return out;
}

std::vector<uint8_t> buildItemDirty(uint8_t kind, int32_t id, uint8_t change) {
  std::vector<uint8_t> out{ReqSignalItemDirty, kind};
  platform::appendLe32(out, static_cast<uint32_t>(id));
  out.push_back(change);
  return out;
}

std::string serverPipeName(int32_t count) {
  if (state().userName.empty()) LoadUserName();
  return "KTRnamedpipe" + state().userName + std::to_string(count);
}

bool signalServerPipeStop() {
  ServerState &s = server();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.stopEvent.valid()) return false;
  s.stopEvent.set();
  return true;
}

bool endServerPipeThread(SharedAppTable *t, bool &stuck) {
  ServerState &s = server();
  stuck = false;
  std::unique_lock<std::mutex> lock(s.mu);
  const bool ran = s.running;
  if (ran) {
    // The flag first: the thread woken by the event looks at it next.
    std::atomic_ref<uint8_t>(t->StopServerPipe).store(1);
    if (s.stopEvent.valid()) s.stopEvent.set();
    // wait-ok: the aquirer app's command pipe threads and the console's client of it, never an aquirer's
    if (!s.cv.wait_for(lock, std::chrono::seconds(10), [&] { return !s.running; })) {
      stuck = true;
      return true;
    }
  }
  std::thread thread = std::move(s.thread);
  lock.unlock();
  // wait-ok: the aquirer app's command pipe threads and the console's client of it, never an aquirer's
  if (thread.joinable()) thread.join();
  return ran;
}

void closeServerPipeStopEvent() {
  ServerState &s = server();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    // The thread may still poll the descriptor: only a finished thread's
    // event is closed; a running one closes its own on the way out.
    if (!s.running || s.thread.get_id() == std::this_thread::get_id()) s.stopEvent = platform::sync::Event();
  }
  SharedAppTable *t = table();
  if (t != nullptr) t->ServerPipeStopEvent = 0;
}

// --- The client pipe of every app ------------------------------------------

struct ServerPipeClient::State {
  mutable std::mutex mu;
  std::shared_ptr<Pipe> pipe;
  std::string name;
  uint64_t generation = 0;
};

ServerPipeClient &ServerPipeClient::instance() {
  static ServerPipeClient *c = [] {
    auto *p = new ServerPipeClient;
    p->state_ = std::make_shared<State>();
    return p;
  }();
  return *c;
}

namespace {

// Whether the aquirer app has ended outside a hand-over: said once for the
// app that ended, however many threads try its pipe.
bool saidEnded() {
  SharedAppTable *table = GetSharedAppTable();
  const bool handingOver = table != nullptr && std::atomic_ref<uint8_t>(table->IsShuttingDown).load() != 0;
  const AppInfo holder = AquirerAppInfo();
  if (handingOver || !holder.valid() || AppAlive(holder)) return false;
  static std::atomic<int64_t> saidFor{-1};
  const int64_t ended = static_cast<int64_t>(static_cast<uint32_t>(holder.window)) << 8 | (holder.slot & 0xFF);
  if (saidFor.exchange(ended) != ended)
    CTargets::ClientLog(LogInfo, "OpenClientPipe: the aquirer app has ended; no pipe to open.");
  return true;
}

}  // namespace

int ServerPipeClient::open(int maxTries) {
  CTargets::ClientLog(LogDebug, "OpenClientPipe: Attempting");
  close();
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    generation = ++state_->generation;
  }
  for (int tries = 0; maxTries < 0 || tries < maxTries; ++tries) {
    std::string name = serverPipeName(CTargets::GetServerPipeCount());
    CTargets::ClientLog(LogDebug, "OpenClientPipe: Attempting to open pipe for PipeName: \\\\.\\pipe\\%s.", name.c_str());
    Error err = Error::None;
    Pipe p = Pipe::connect(name, 0, &err);
    if (p.valid()) {
      std::lock_guard<std::mutex> lock(state_->mu);
      if (state_->generation != generation) return 1;  // closed meanwhile
      state_->pipe = std::make_shared<Pipe>(std::move(p));
      state_->name = name;
      CTargets::ClientLog(LogDebug, "OpenClientPipe: Client Pipe open to server.");
      return 0;
    }
    // An aquirer app that ended (a hung one a watch ended) opens no pipe
    // again: the watch of this app takes over instead. That, and a pipe
    // missing while the aquirer app hands over in order, is a take-over at
    // work, not a failure: only a pipe missing beside a live aquirer app
    // that is not handing over is said as an Error.
    // The next instance comes under the next number, a take-over under
    // another aquirer app: try again as soon as either moves, at the latest
    // after a second (callers that try again at once do not spin).
    const int32_t seen = CTargets::GetServerPipeCount();
    const int32_t seenHolder = AquirerAppInfo().window;
    for (uint32_t waited = 0; waited < kClientRetryMs && CTargets::GetServerPipeCount() == seen &&
                              AquirerAppInfo().window == seenHolder;
         waited += kClientPollMs)
      // wait-ok: the aquirer app's command pipe threads and the console's client of it, never an aquirer's
      platform::clock::sleepMs(kClientPollMs);
    // A process that is being killed closes its listening socket and its
    // liveness lock one after the other: judged after the wait, its end is
    // seen, not a live app without a pipe.
    if (saidEnded()) return 1;
    if (err != Error::PipeBusy) {
      SharedAppTable *table = GetSharedAppTable();
      const bool handingOver = table != nullptr && std::atomic_ref<uint8_t>(table->IsShuttingDown).load() != 0;
      const AppInfo holder = AquirerAppInfo();
      // With no aquirer app at all (the role is being taken), this app's own
      // pipe just taken over and not listening yet, a new instance made
      // meanwhile, or an aquirer app that hangs (its stall is said on its
      // own, and the watch ends it), the next try finds the pipe or the
      // take-over does.
      const bool expected = handingOver || !holder.valid() || CTargets::IsAppAquirer() ||
                            CTargets::GetServerPipeCount() != seen || JudgeProgress(holder).stalled;
      CTargets::ClientLog(expected ? LogDebug : LogError, "OpenClientPipe: Could not open Client Pipe, Error: %i.",
                          static_cast<int>(err));
    }
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->generation != generation) return 1;
  }
  return 1;
}

int ServerPipeClient::close() {
  std::shared_ptr<Pipe> pipe;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    ++state_->generation;
    pipe = std::move(state_->pipe);
  }
  if (!pipe) return 1;
  pipe->flush(kFlushTimeoutMs);
  // Another thread may still be writing through its copy: disconnect, and
  // the last holder closes the pipe.
  pipe->disconnect();
  CTargets::ClientLog(LogDebug, "CloseClientPipe: Successfull");
  return 0;
}

bool ServerPipeClient::isOpen() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->pipe != nullptr;
}

std::string ServerPipeClient::pipeName() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->name;
}

bool ServerPipeClient::hasReceiver() const {
  SharedAppTable *t = table();
  return isOpen() && t != nullptr && std::atomic_ref<int32_t>(t->ServerPipe).load() != 0;
}

int ServerPipeClient::send(std::span<const uint8_t> request) {
  return send(request, "Client failed to pipe message, Error: %i.");
}

int ServerPipeClient::send(std::span<const uint8_t> request, const char *failureText) {
  std::shared_ptr<Pipe> pipe;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    pipe = state_->pipe;
  }
  Error e = pipe ? pipe->write(request.data(), request.size(), kClientWriteTimeoutMs) : Error::InvalidHandle;
  if (e != Error::None) {
    CTargets::ClientLog(LogError, failureText, static_cast<int>(e));
    return 1;
  }
  CTargets::IncreasePipesSent();
  return 0;
}

void holdServerRequests() {
  RequestGate &g = gate();
  std::lock_guard<std::mutex> lock(g.mu);
  g.held = true;
}

void releaseServerRequests() {
  RequestGate &g = gate();
  {
    std::lock_guard<std::mutex> lock(g.mu);
    g.held = false;
  }
  g.cv.notify_all();
}

std::function<void()> &afterOpenHook() {
  static auto *hook = new std::function<void()>;
  return *hook;
}

void setAfterServerPipeOpenForTesting(std::function<void()> hook) { afterOpenHook() = std::move(hook); }

void afterServerPipeOpen() {
  if (afterOpenHook()) afterOpenHook()();
}

}  // namespace ktcore

using ktcore::logLine;

int CTargets::StartupServerPipe() {
  ktcore::ServerState &s = ktcore::server();
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return 1;
  if (ktcore::state().userName.empty()) ktcore::LoadUserName();
  {
    std::unique_lock<std::mutex> lock(s.mu);
    if (s.running && std::atomic_ref<uint8_t>(t->StopServerPipe).load() == 0) {
      // Already serving (a late OpenServer and a recovery can both ask).
      if (s.waitingMarker != 0) std::atomic_ref<int32_t>(t->ServerPipe).store(s.waitingMarker);
      t->ServerPipeStopEvent = ktcore::stopEventMarker();
      lock.unlock();
      logLine(LogDebug, "StartupServerPipe: NamedPipe Thread is running.");
      return 0;
    }
    // A thread that is on its way out ends promptly: its accept is woken.
    if (s.running) s.stopEvent.set();
    // wait-ok: the aquirer app's command pipe threads and the console's client of it, never an aquirer's
    s.cv.wait_for(lock, std::chrono::seconds(10), [&] { return !s.running; });
    if (s.running) {
      logLine(LogError, "StartupServerPipe: OpenCommPipe thread failed to start.");
      return 1;
    }
    // wait-ok: the aquirer app's command pipe threads and the console's client of it, never an aquirer's
    if (s.thread.joinable()) s.thread.join();
  }
  t->ServerPipe = 0;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.stopEvent.valid()) {
      s.stopEvent = platform::sync::Event::create(platform::sync::Event::Reset::manual);
      if (!s.stopEvent.valid())
        logLine(LogError, "StartupServerPipe: Create event failed, Error %i.", s.stopEvent.sysError());
    } else {
      s.stopEvent.reset();
    }
    t->ServerPipeStopEvent = s.stopEvent.valid() ? ktcore::stopEventMarker() : 0;
    t->StopServerPipe = 0;
    try {
      s.running = true;
      s.thread = std::thread(ktcore::OpenCommPipe);
    } catch (const std::system_error &) {
      s.running = false;
      logLine(LogError, "StartupServerPipe: OpenCommPipe thread failed to start.");
      return 1;
    }
  }
  int32_t result = 0;
  ktcore::waitSteps(
      [&] {
        result = std::atomic_ref<int32_t>(t->ServerPipe).load();
        return result != 0;
      },
      ktcore::kStartTries, ktcore::kStepMs);
  if (result == -1) {
    logLine(LogError, "StartupServerPipe: failed, INVALID_HANDLE_VALUE returned.");
    return 1;
  }
  if (result == 0) {
    logLine(LogError, "StartupServerPipe: Giving up waiting for hPipe to start.");
    return 1;
  }
  logLine(LogDebug, "StartupServerPipe: NamedPipe Thread is running.");
  return 0;
}

void CTargets::GetAnswerToRequest(const uint8_t *m, size_t length) {
  using namespace ktcore;
  if (m == nullptr || length == 0) return;
  uint8_t code = m[0];
  if (code == ReqNone) return;
  if (complete(m, length)) {
    // Starts follow one another without waiting; any other request sees the
    // targets of the aquirers started before it.
    if (code != ReqSignalThreadStart && code != ReqAquirerStartAll) WaitForStartingAquirers();
    int32_t a = length >= 5 ? getLe32(m + 1) : 0;
    int32_t b = length >= 9 ? getLe32(m + 5) : 0;
    switch (code) {
      case ReqSignalAquirerHelper:
        logLine(LogDebug, "Pipe received: SignalAquirerHelper, Aquirer %i Type: %i", a, b);
        TargetSignalHelper(a, b);
        break;
      case ReqSignalThreadStop:
        logLine(LogDebug, "Pipe received: SignalAquirerStop, Aquirer %i", a);
        SignalThreadStop(a);
        break;
      case ReqSignalThreadStart:
        logLine(LogDebug, "Pipe received: SignalAquirerStart, Aquirer %i, Mode: %i", a, b);
        SignalThreadStart(a, static_cast<uint32_t>(b));
        break;
      case ReqSignalThreadReload:
        logLine(LogDebug, "Pipe received: SignalAquirerReload, Aquirer %i", a);
        SignalThreadReload(a);
        break;
      case ReqSignalThreadRestart:
        logLine(LogDebug, "Pipe received: SignalThreadRestart, Aquirer %i", a);
        SignalThreadRestart(a);
        break;
      case ReqSignalAllThreadStop:
        logLine(LogDebug, "Pipe received: SignalAllAquirersStop");
        SignalAllThreadStop();
        break;
      case ReqStopAllThreads:
        logLine(LogDebug, "Pipe received: StopAllAquirers (Abandon)");
        StopAllThreads(1);
        break;
      case ReqOpenClientPipe:
        logLine(LogDebug, "Pipe received: OpenClientPipe for 0x%x", static_cast<unsigned>(a));
        OpenClientPipe(a);
        break;
      case ReqAquirerStartAll:
        logLine(LogDebug, "Pipe received: AquirerStartAll");
        ThreadStartAll();
        break;
      case ReqRequestServerDisconnect:
        logLine(LogDebug, "Pipe received: CloseClientPipe for 0x%x", static_cast<unsigned>(a));
        if (a != 0) CloseClientPipe(a);
        break;
      case ReqSignalImmediateCheck:
        logLine(LogDebug, "Pipe received: AquirerImmediateCheck, Aquirer %i", a);
        SignalThreadImmediateCheck(a);
        break;
      case ReqSignalModeChange:
        logLine(LogDebug, "Pipe received: SignalChangeMode, Aquirer %i Mode: %i", a, b);
        SignalThreadModeChange(a, static_cast<uint32_t>(b));
        break;
      case ReqSignalPassiveRestart:
        logLine(LogDebug, "Pipe received: Restart Passives Aquirers");
        StartupPassive(true);
        break;
      case ReqSignalLogSettingsChanged:
        logLine(LogDebug, "Pipe received: SignalLogSettingsChanged");
        m_Log.SettingsChanged();
        break;
      case ReqSignalDumpPassiveList:
        logLine(LogDebug, "Pipe received: Dump passive ClientIPs");
        PipeRequestRemoteClientList();
        break;
      case ReqSignalItemDirty:
        logLine(LogDebug, "Pipe received: ItemDirty");
        PipeDirty(m, sizeof(ItemDirtyNotice));
        break;
      case ReqSignalAlerterRestart:
        logLine(LogDebug, "Pipe received: Alerter Restart");
        PipeAlerterRestart();
        break;
      case ReqSignalHistoryClear:
        logLine(LogDebug, "Pipe received: HistoryClear");
        historyClear(a);
        break;
      default:
        logLine(LogDebug, "Pipe received: Unknown");
        break;
    }
  }
  SharedAppTable *t = table();
  if (t != nullptr) std::atomic_ref<int32_t>(t->PipesRec).fetch_add(1);
}

void CTargets::GetStartRequests(std::span<const std::pair<int32_t, uint32_t>> starts) {
  using namespace ktcore;
  for (const auto &[a, b] : starts)
    logLine(LogDebug, "Pipe received: SignalAquirerStart, Aquirer %i, Mode: %i", a, static_cast<int32_t>(b));
  SignalThreadStarts(starts);
  SharedAppTable *t = table();
  if (t != nullptr) std::atomic_ref<int32_t>(t->PipesRec).fetch_add(static_cast<int32_t>(starts.size()));
}

int CTargets::GetServerPipeCount() {
  SharedAppTable *t = ktcore::table();
  return t == nullptr ? 0 : std::atomic_ref<int32_t>(t->ServerPipeCount).load();
}

void CTargets::IncreasePipesSent() {
  SharedAppTable *t = ktcore::table();
  if (t != nullptr) std::atomic_ref<int32_t>(t->PipesSent).fetch_add(1);
}
