// Leaving the system: CTargets::Shutdown with the last app's stop of
// everything and the promotion of a new aquirer app, and the periodic check
// by which a remaining app takes over a lost aquirer role.
#include <atomic>

#include "core/app_state.h"
#include "core/map_state.h"
#include "core/pipes.h"
#include "core/pipes_internal.h"
#include "core/targets.h"
#include "platform/sync.h"

namespace ktcore {

namespace {

template <typename... Args>
void logLine(int level, const char *format, Args... args) {
  CTargets::m_Log.Log(level, LogSourceAquirer, format, args...);
}

unsigned hex(int32_t v) { return static_cast<unsigned>(v); }

constexpr int kStopTries = 21;
constexpr int kStepMs = 500;

int32_t load(int32_t &field) { return std::atomic_ref<int32_t>(field).load(); }

// The last app: aquirers, passive listener, maps and server pipe.
void stopEverything(SharedAppTable *t) {
  logLine(LogInfo, "Shutdown: Aquirer is closing.");
  hooks::closePassiveDataSocket();
  CTargets::StopAllThreads(0);
  hooks::signalPassiveStop();
  CTargets::DestroyAllMaps();
  t->MapsNew = 0;
  std::atomic_ref<uint8_t>(t->StopServerPipe).store(1);
  signalServerPipeStop();
  if (!waitSteps([&] { return load(t->ServerPipe) == 0; }, kStopTries, kStepMs)) {
    logLine(LogError, "Shutdown: Giving up waiting for Server Pipe to close, 0x%x.", hex(t->ServerPipe));
    FreeHostCache();
    return;
  }
  closeServerPipeStopEvent();
  FreeHostCache();
}

// The leaving aquirer app hands its role to `chosen` (steps 1-4, then 5-9).
void promote(SharedAppTable *t, int chosen) {
  logLine(LogDebug, " *** PromoteAquirer (shutdown): 1 - Stop Threads Started");
  CTargets::StopAllThreads(0);

  logLine(LogDebug, " *** PromoteAquirer (shutdown): 2 - Request Clients Close Pipes");
  CTargets::PipeRequestClientDisconnect();
  hooks::closePassiveDataSocket();
  hooks::signalPassiveStop();

  logLine(LogDebug, " *** PromoteAquirer (shutdown): 3 - Signal Server Pipe to stop");
  std::atomic_ref<uint8_t>(t->StopServerPipe).store(1);
  // This process's own event wakes its server pipe: the table's mark of it
  // is shared, and an earlier aquirer app's thread ending late may have
  // cleared it after this app set it.
  if (signalServerPipeStop()) logLine(LogDebug, "Shutdown: Signal StopServerPipe event complete.");

  logLine(LogDebug, " *** PromoteAquirer (shutdown): 4 - Waiting for Server Pipe to stop");
  waitSteps(
      [&] {
        return load(t->ServerPipe) == 0 && t->DataListenerRunning != 1 && load(t->ReceiverCount) == 0;
      },
      kStopTries, kStepMs);
  if (load(t->ServerPipe) != 0) {
    logLine(LogError, "Shutdown: Giving up waiting for hPipe to close, 0x%x.", hex(t->ServerPipe));
    // Nobody was promoted: leave the role free for the next app that checks.
    // The apps' AppPipe values stay, so they still count as live.
    std::atomic_ref<int32_t>(t->AquirerApp).store(-1);
    return;
  }
  logLine(LogDebug, "Shutdown: Server Pipe shutdown complete, 0x%x.", 0u);
  hooks::closePassiveStopEvent();
  closeServerPipeStopEvent();
  CTargets::StartupPipeOpen(chosen);
}

// Drops this process's rings and lists and leaves the flags as found.
void commonEnd(SharedAppTable *t) {
  ProcessState &s = state();
  CTargets::UnmapAllHistoryMaps(static_cast<uint8_t>(s.AppIndex));
  CTargets::CloseHistoryList();
  hooks::freePassiveLists();
  t->IsShuttingDown = 0;
  // An app asked to leave between its Startup and StartupComplete (a
  // console closed while it joined) ends its start-up here: the flag would
  // otherwise outlive it, for the next app's CleanAppList to find and
  // report.
  if (s.joining.valid()) {
    s.joining.close();
    t->IsStartingUp = 0;
    logLine(LogDebug, "Shutdown: App %i left before its start-up completed, IsStartingUp reset.", s.AppIndex);
  }
}

}  // namespace

namespace {

// The aquirer threads of a dead aquirer app died with it: their slots say
// so, so no list shows them running while nothing polls. The next aquirer
// app sets the slots up again as it starts its aquirers.
void markDeadRunStopped() {
  const MapsHeld held;
  const int n = held.threadCount();
  for (int i = 0; i < n; ++i) {
    ThreadMapSlot *th = held.threadSlot(i);
    if (th->ThreadHandle != kThreadNotRunning) th->ThreadHandle = kThreadNotRunning;
  }
}

}  // namespace

bool CheckAquirerApp(int32_t window, uint8_t kind, AquirerCheck *report) {
  AquirerCheck found;
  if (report != nullptr) *report = found;
  SharedAppTable *t = table();
  if (t == nullptr) return false;
  ProcessState &s = state();
  bool lost;
  {
    std::lock_guard<std::recursive_mutex> guard(s.appLock);
    BarrierHold barrier;
    int aq = load(t->AquirerApp);
    if (aq == -1) {
      lost = true;
    } else if (aq < 0 || aq >= kMaxApps || t->AppWindow[aq] == 0) {
      lost = true;
    } else if (aq == s.AppIndex && CTargets::GetAppID(window) == aq) {
      lost = false;
    } else {
      platform::sync::NamedMutex probe = platform::sync::NamedMutex::create(livenessName(t->AppWindow[aq]), true);
      lost = probe.valid() && !probe.existed();
      probe.close();
    }
    if (lost && aq >= 0 && aq < kMaxApps && t->AppWindow[aq] != 0) {
      found.ended = {aq, t->AppWindow[aq], t->AppType[aq]};
    }
    found.lost = lost;
    if (lost) markDeadRunStopped();
  }
  if (report != nullptr) *report = found;
  if (!lost) return false;
  // What the watch found and now mends (the take-over below): said as it
  // happened; a take-over that fails is the watch's Error to say.
  logLine(LogInfo, "CheckAquirerApp: no Aquirer App running, App 0x%x checking", hex(window));
  CTargets::CleanAppList();
  if (load(t->AquirerApp) != -1) return false;
  if (CTargets::Startup(window, kind) != 0) return false;
  CTargets::StartupComplete();
  if (!CTargets::IsAppAquirer()) return false;
  ServerPipeClient::instance().open(60);
  found.tookOver = true;
  if (report != nullptr) *report = found;
  return true;
}

AppInfo AquirerAppInfo() {
  AppInfo info;
  SharedAppTable *t = table();
  if (t == nullptr) return info;
  const int aq = load(t->AquirerApp);
  if (aq < 0 || aq >= kMaxApps) return info;
  const int32_t w = std::atomic_ref<int32_t>(t->AppWindow[aq]).load();
  if (w == 0) return info;
  return {aq, w, t->AppType[aq]};
}

bool AppAlive(const AppInfo &app) {
  if (app.slot < 0 || app.window == 0) return false;
  if (app.slot == state().AppIndex && CTargets::GetAppID(app.window) == app.slot && state().liveness.valid())
    return true;
  platform::sync::NamedMutex probe = platform::sync::NamedMutex::create(livenessName(app.window), true);
  const bool alive = probe.valid() && probe.existed();
  probe.close();
  return alive;
}

}  // namespace ktcore

using ktcore::hex;
using ktcore::logLine;

int CTargets::Shutdown(int32_t hWnd) {
  ktcore::ProcessState &s = ktcore::state();
  SharedAppTable *t = ktcore::table();
  logLine(LogInfo, "Shutdown: Starting Shutdown, App 0x%x", hex(hWnd));
  if (t == nullptr) return 1;
  int result = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(s.appLock);
    // Held, not only waited for: no app joins or is judged dead while the
    // table and the pipes change hands.
    ktcore::BarrierHold barrier;
    // Marked before the liveness goes, so no app's watch takes a leaving
    // aquirer app for a dead one.
    t->IsShuttingDown = 1;
    s.liveness.close();

    int slot = GetAppID(hWnd);
    if (slot == -1) {
      logLine(LogError, "Shutdown: Could not locate App 0x%x, Num Apps %i.", hex(hWnd), GetDllCount());
      result = 1;
    } else {
      logLine(LogDebug, "Shutdown: App %i is Exiting, Num Apps using Aquirer %i.", slot, GetDllCount());
      // Only a live app can take the role: one whose process ended (and
      // that no watch took out of the table yet) would never answer.
      auto lives = [&](int i) {
        return i >= 0 && t->AppWindow[i] != 0 && t->AppWindow[i] != hWnd &&
               ktcore::AppAlive({i, t->AppWindow[i], t->AppType[i]});
      };
      int chosen = -1;
      if (hWnd != -1 && lives(GetAppID(-1))) chosen = GetAppID(-1);
      for (int i = 0; chosen == -1 && i < kMaxApps; ++i)
        if (lives(i)) chosen = i;
      if (GetDllCount() == 1 || (chosen == -1 && slot == ktcore::load(t->AquirerApp))) {
        ktcore::stopEverything(t);
      } else if (slot == ktcore::load(t->AquirerApp)) {
        logLine(LogDebug, "Shutdown: Process running Aquirer is Exiting %i, Promoting App %i.", slot, chosen);
        ktcore::promote(t, chosen);
      } else if (ktcore::ServerPipeClient::instance().isOpen()) {
        logLine(LogDebug, "Shutdown: modes need to change, AquirerApp:%i", ktcore::load(t->AquirerApp));
        ktcore::ServerPipeClient::instance().send(ktcore::buildRequest(ktcore::ReqAquirerStartAll));
      } else {
        // Leaving before its pipe to the aquirer app was open (a console
        // told to leave while it joins): it asked for no aquirer, so no
        // mode changes, and there is nothing to send the request through.
        logLine(LogDebug, "Shutdown: no pipe to the aquirer app yet, modes stay, AquirerApp:%i",
                ktcore::load(t->AquirerApp));
      }
    }
    ktcore::commonEnd(t);
  }
  {
    std::lock_guard<std::recursive_mutex> guard(s.appLock);
    if (s.barrierHolds == 0 && s.barrier.valid()) s.barrier.close();
  }
  logLine(LogDebug, "Shutdown: Shutdown complete, hPipe 0x%x", hex(t->ServerPipe));
  return result;
}

void CTargets::StartupPipeOpen(int slot) {
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return;
  logLine(LogDebug, " *** PromoteAquirer (StartupPipeOpen): 5 - Request new aquirer open server pipe");
  if (PipeOpenServer(slot) != 0) {
    logLine(LogError, "StartupPipeOpen: request to PipeOpenServer failed.");
    // The app never heard it would serve: leave the role free instead.
    std::atomic_ref<int32_t>(t->AquirerApp).store(-1);
    return;
  }
  logLine(LogDebug, " *** PromoteAquirer (StartupPipeOpen): 6 - Waiting for new aquirer open server pipe");
  if (!ktcore::waitSteps([&] { return ktcore::load(t->ServerPipe) != 0; }, ktcore::kStopTries, ktcore::kStepMs)) {
    logLine(LogError, "StartupPipeOpen: Giving up waiting for Server to OpenPipe.");
    std::atomic_ref<int32_t>(t->AquirerApp).store(-1);
    return;
  }
  logLine(LogDebug, " *** PromoteAquirer (StartupPipeOpen): 7 - Request all clients connect to server");
  PipeRequestClientConnect(false);
  logLine(LogDebug, " *** PromoteAquirer (StartupPipeOpen): 8 - Setting Aquirer app to promoted App");
  ktcore::NoteRoleTaken(slot);
  std::atomic_ref<int32_t>(t->AquirerApp).store(slot);
  logLine(LogDebug, " *** PromoteAquirer (StartupPipeOpen): 9 - Request new Aquirer reconnect all to all client servers");
  PipeRequestAquirerReconnectAllClients(slot);
  CloseAllClientPipes();
}
