// Joining the app table: CleanAppList, Startup, StartupComplete, and the
// removal of a slot (CloseApp, RemoveApp).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/aquirer_why.h"
#include "core/logger_leave.h"
#include "core/map_state.h"
#include "core/pipes_internal.h"
#include "platform/shm.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/layout.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"

int CTargets::IsWindow2000 = -1;

namespace ktcore {

namespace {

constexpr int kBarrierWaitMs = 60000;
constexpr int kStartupCompleteTries = 59;
constexpr uint32_t kStartupCompleteSleepMs = 1000;
constexpr const char *kAppKey = "SOFTWARE\\Keltrane\\App\\";

template <typename... Args>
void logLine(int level, const char *format, Args... args) {
  CTargets::m_Log.Log(level, LogSourceAquirer, format, args...);
}

unsigned hex(int32_t v) { return static_cast<unsigned>(v); }

int32_t atomicAdd(int32_t &field, int32_t delta) {
  return std::atomic_ref<int32_t>(field).fetch_add(delta) + delta;
}

}  // namespace

KT_CONSTINIT KeptForExit<ProcessState> g_processState;

void MapLock::lockContended() {
  // Most holds end within a few hundred cycles: spin first, then let a
  // preempted holder on this processor run.
  for (unsigned tries = 0; tries < 120; ++tries) {
    if (try_lock()) return;
    if (tries < 100) {
      platform::sync::cpuRelax();
    } else {
      std::this_thread::yield();
    }
  }
  // Counted before the next try and until the lock is ours, so every release
  // that this try does not see wakes someone while we may sleep.
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  while (held_.exchange(1, std::memory_order_seq_cst) != 0) {
    sleeps_.fetch_add(1, std::memory_order_relaxed);
    platform::sync::waitOnAddress(held_, 1, platform::sync::kInfinite);
  }
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void MapLock::wakeSleeper() { platform::sync::wakeOnAddress(held_, 1); }

SharedAppTable *table() { return GetSharedAppTable(); }

std::string barrierName() {
  if (state().userName.empty()) LoadUserName();
  return "KeltraneStartupMux" + state().userName;
}

std::string joiningName(int32_t hWnd) {
  if (state().userName.empty()) LoadUserName();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", hex(hWnd));
  return "KeltraneJoining" + state().userName + buf;
}

std::string livenessName(int32_t hWnd) {
  if (state().userName.empty()) LoadUserName();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", hex(hWnd));
  return "KeltraneClient" + state().userName + buf;
}

bool openBarrier() {
  ProcessState &s = state();
  if (s.barrier.valid()) return true;
  s.barrier = platform::sync::NamedMutex::create(barrierName(), false);
  return s.barrier.valid();
}

BarrierHold::BarrierHold() {
  ProcessState &s = state();
  if (!openBarrier()) return;
  // Waiting through the handle this process already holds nests.
  // wait-ok: the program's start, before any aquirer runs
  held_ = s.barrier.wait(kBarrierWaitMs) == platform::sync::WaitResult::acquired;
  if (held_) ++s.barrierHolds;
}

BarrierHold::~BarrierHold() {
  if (!held_) return;
  ProcessState &s = state();
  --s.barrierHolds;
  s.barrier.release();
}

int InitHomePath() {
  ProcessState &s = state();
  s.dataFolder = platform::paths::dataFolder();
  platform::paths::ensureFolder(s.dataFolder);
  platform::registry::Key key;
  if (platform::registry::createKey(platform::registry::Hive::User, kAppKey, key) !=
      platform::registry::Status::Success)
    return 1;
  std::string home;
  if (key.readString("HomePath", home, 260) == platform::registry::Status::Success) {
    s.homePath = platform::paths::fromStored(home);
  } else {
    s.homePath = platform::paths::defaultHomeFolder();
    key.writeString("HomePath", s.homePath);
  }
  return 0;
}

void LoadUserName() {
  std::string name = platform::process::userName();
  if (name.size() > 256) name.resize(256);
  state().userName = name;
}

}  // namespace ktcore

using ktcore::logLine;
using ktcore::state;

namespace {
// Set when this app's join ended without its pipe because the aquirer app
// it waited on had ended (a hung one that was ended): its own clean-up then
// keeps it, pipe or not, and takes the role.
std::atomic<bool> g_joinedWithoutAquirer{false};
}  // namespace

bool CTargets::StartStopWait() {
  ktcore::ProcessState &s = state();
  std::lock_guard<std::recursive_mutex> guard(s.appLock);
  if (!ktcore::openBarrier()) return true;  // a failed wait lets the caller go on
  // wait-ok: the program's start, before any aquirer runs
  switch (s.barrier.wait(ktcore::kBarrierWaitMs)) {
    case platform::sync::WaitResult::acquired:
      s.barrier.release();
      return true;
    case platform::sync::WaitResult::timedOut:
      return false;
    case platform::sync::WaitResult::failed:
      return true;
  }
  return true;
}

bool CTargets::CleanAppList() {
  ktcore::ProcessState &s = state();
  ktcore::InitHomePath();
  ktcore::LoadUserName();
  SharedAppTable *t = ktcore::table();

  {
    std::lock_guard<std::recursive_mutex> guard(s.appLock);
    if (!s.loggerReady) {
      s.loggerReady = true;
      m_Log.Init();
    }
  }
  logLine(LogInfo, "CleanAppList: Preparing");

  if (IsWindow2000 == -1) {
    // Only Windows 2000 wrote its pipes differently; this is never it.
    IsWindow2000 = 0;
    logLine(LogDebug, "CleanAppList: Detecting OPSystem is Win2000: %i", IsWindow2000);
  }
  s.locksReady = true;

  StartStopWait();
  logLine(LogInfo, "CleanAppList: Starting");
  if (t == nullptr) return false;

  std::lock_guard<std::recursive_mutex> guard(s.appLock);
  ktcore::BarrierHold barrier;
  int validApps = 0;
  bool aquirerDead = false;
  for (int slot = 0; slot < kMaxApps; ++slot) {
    int32_t hWnd = t->AppWindow[slot];
    if (hWnd == 0) continue;
    // This app lives though it has no pipe when its join waited on an
    // aquirer app that hung and was ended before it opened one.
    if (g_joinedWithoutAquirer.load() && ktcore::AppPid(slot) == static_cast<int32_t>(platform::process::currentId()) &&
        s.liveness.valid()) {
      ++validApps;
      continue;
    }
    platform::sync::NamedMutex probe = platform::sync::NamedMutex::create(ktcore::livenessName(hWnd), true);
    bool alive = probe.valid() && probe.existed();
    probe.close();
    if (alive && t->AppPipe[slot] != 0) {
      logLine(LogDebug, "CleanAppList: Valid App found at %i, hWnd 0x%x, pipe 0x%x", slot, ktcore::hex(hWnd),
              ktcore::hex(t->AppPipe[slot]));
      ++validApps;
      continue;
    }
    if (alive) {
      // An app between its Startup and StartupComplete has no pipe yet
      // because the aquirer app has not opened it: it is alive, not dead.
      platform::sync::NamedMutex joining = platform::sync::NamedMutex::create(ktcore::joiningName(hWnd), true);
      bool stillJoining = joining.valid() && joining.existed();
      joining.close();
      if (stillJoining) {
        logLine(LogDebug, "CleanAppList: Valid App found at %i, hWnd 0x%x, pipe 0x%x", slot, ktcore::hex(hWnd), 0u);
        ++validApps;
        continue;
      }
      logLine(LogError, "CleanAppList: App 0x%x mux exists but pipe dead, cleaning.", ktcore::hex(hWnd));
    }
    else
      // Its process ended (killed, crashed, or ended by a watch that said
      // so): taking its slot back is routine, not a fault of its own.
      logLine(LogInfo, "CleanAppList: App 0x%x no longer exists.", ktcore::hex(hWnd));
    if (RemoveApp(slot) == 1) aquirerDead = true;
    UnmapAllHistoryMaps(static_cast<uint8_t>(slot));
  }

  if (t->DllCount != validApps) {
    logLine(LogError, "CleanAppList: DllLoadCount %i and ValidAppCount %i", t->DllCount, validApps);
    std::atomic_ref<int32_t>(t->DllCount).store(validApps);
  }

  if (validApps == 0) {
    if (t->IsShuttingDown || t->IsStartingUp) {
      logLine(LogError, "CleanAppList: IsShuttingDown and IsStartingUp flag reset to false");
      t->IsShuttingDown = 0;
      t->IsStartingUp = 0;
    }
    t->AquirerApp = -1;
    // A new run starts every aquirer its workspaces need.
    ktcore::ForgetStoppedByPerson();
    ktcore::ForgetWhyNotPolling();
    // The log writer's start limit keeps the apps of one run from starting
    // it together; a start made by an app of the last run limits nothing
    // now. A service started again within seconds would otherwise find the
    // writer its last run ended (or that died with it) not started again,
    // and its lines would wait for the limit to pass.
    LoggerForgetEarlierStart();
    // No app is left: the apps of the last run all ended, in order or
    // killed. Their global map and history rings stay while the machine
    // runs, so every target finds its history again, when they fit this
    // build and configuration; the thread map is always made afresh. What
    // does not fit is removed, so none is opened as existing.
    if (ktcore::maps::keepMapsOfEarlierRun(t)) {
      platform::shm::SharedMap::unlinkPrefix("KtrSharedThread-");
    } else {
      for (const char *prefix : {"KtrSharedGlobal-", "KtrSharedThread-", "KtrTargetHistory"})
        platform::shm::SharedMap::unlinkPrefix(prefix);
      t->MapId = static_cast<int32_t>(platform::clock::tickCount());
      logLine(LogDebug, "CleanAppList: Global and Thread maps set to id %i", t->MapId);
    }
  }

  // A hand-over that gave up leaves the role free while apps remain: the
  // next app to start takes it through the same recovery.
  if (validApps > 0 && t->AquirerApp == -1) aquirerDead = true;

  s.RecoveryReq = false;
  if (aquirerDead) {
    // The aquirer app's process ended (killed, crashed, ended by a watch
    // that said so) or gave the role up: this app's recovery takes it over
    // now, which is the mending, not a failure of its own.
    logLine(LogInfo, "CleanAppList: Aquirer App is dead !!!");
    t->AquirerApp = -1;
    s.RecoveryReq = true;
  }

  {
    const ktcore::MapsHeld held;
    held.excludeRingUsers();
    s.globalMapView = nullptr;
    s.threadMapView = nullptr;
  }
  return s.RecoveryReq;
}

namespace {

// No app uses the table, or the aquirer app is gone: its server pipe,
// listeners, counters and maps of the last run are forgotten.
void resetForNewAquirer(SharedAppTable *t, ktcore::ProcessState &s) {
  t->ServerPipe = 0;
  t->ServerPipeStopEvent = 0;
  t->StopAllCount = 0;
  // The listeners of an aquirer app that is gone died with its process:
  // both flags and sockets go, or the next aquirer app would take them
  // for running listeners and never open its own.
  t->DataSocket = 0;
  t->CommandSocket = 0;
  t->ReceiverCount = 0;
  t->DataListenerRunning = 0;
  t->CommandListenerRunning = 0;
  t->NoTargets = 0;
  t->NoThreads = 0;
  t->PostsSent = 0;
  t->PostsRec = 0;
  t->PipesSent = 0;
  t->PipesRec = 0;
  t->MapsNew = 1;
  ktcore::hooks::resetPassiveState();
  const ktcore::MapsHeld held;
  held.excludeRingUsers();
  s.historyList = nullptr;
  s.globalMapView = nullptr;
  s.threadMapView = nullptr;
}

// Takes a free slot for the window (an already listed window keeps its
// slot) and creates the app's liveness and joining mutexes. False (logged)
// when no slot is free or the window's liveness mutex exists already.
bool takeSlot(SharedAppTable *t, ktcore::ProcessState &s, int32_t hWnd, uint8_t appKind) {
  int existing = CTargets::GetAppID(hWnd);
  if (existing != -1) {
    logLine(LogDebug, "Startup: Duplicate Client attempting to startup Aquirer, repeating %i.", existing);
    return true;
  }
  int slot = -1;
  for (int i = 0; i < kMaxApps; ++i) {
    if (t->AppWindow[i] == 0) {
      slot = i;
      break;
    }
  }
  if (slot == -1) {
    logLine(LogError, "Startup: No free app location located. Cannot start");
    return false;
  }
  t->AppWindow[slot] = hWnd;
  t->AppType[slot] = appKind;
  s.AppIndex = slot;
  ktcore::NoteAppPid(slot, static_cast<int32_t>(platform::process::currentId()));
  logLine(LogDebug, "Startup: New App 0x%x Added at %i.", ktcore::hex(hWnd), slot);

  platform::sync::NamedMutex live = platform::sync::NamedMutex::create(ktcore::livenessName(hWnd), true);
  if (!live.valid() || live.existed()) {
    logLine(LogError, "Startup: Mux reports item exists (%s), bailing!", ktcore::livenessName(hWnd).c_str());
    return false;
  }
  s.liveness = std::move(live);
  s.joining = platform::sync::NamedMutex::create(ktcore::joiningName(hWnd), true);
  ktcore::atomicAdd(t->DllCount, 1);
  return true;
}

void openMaps(SharedAppTable *t, ktcore::ProcessState &s) {
  if (s.historyList == nullptr) CTargets::OpenHistoryList();
  if (s.globalMapView == nullptr) CTargets::GlobalMapOpen();
  if (s.threadMapView == nullptr) {
    CTargets::ThreadMapOpen();
    if (t->MapsNew == 1) CTargets::InitThreadArray();
  }
}

// The app that took the role after its holder died: the dead run's global
// slots are freed, each keeping its target's ring so the target's history
// is there when it runs again, and every app's client pipe is opened again
// (theirs still point at the lost server pipe).
void recoverAquirerRole(SharedAppTable *t) {
  {
    const ktcore::MapsHeld held;
    held.releaseAllGlobalSlots();
  }
  for (int i = 0; i < kMaxApps; ++i) {
    if (t->AppWindow[i] != 0) CTargets::OpenClientPipe(t->AppWindow[i]);
  }
  CTargets::PipeRequestClientConnect(false);
}

// Joining running maps: the history list learns every used global slot.
void listUsedHistoryMaps(SharedAppTable *t) {
  logLine(LogDebug, "Aquirer running, locating History maps, MaxGlobalSize %i.", t->MaxGlobalSize);
  // The used slots a thousand at a time, each batch mapped with a few holds
  // of the map lock rather than three a target. A ring the aquirer app made
  // is mapped at its own size; only a slot whose ring is still to be made
  // has its target's history size read from the store.
  constexpr int kBatch = 1024;
  std::vector<ktcore::RingStart> used;
  for (int from = 0; from < t->MaxGlobalSize; from += kBatch) {
    const ktcore::MapsHeld held;
    for (int seq = from; seq < std::min(from + kBatch, t->MaxGlobalSize); ++seq) {
      const int32_t target = held.globalSlotTargetId(seq);
      if (target == -1) continue;
      used.push_back(ktcore::RingStart{seq, -1, -1});
    }
  }
  for (size_t from = 0; from < used.size(); from += kBatch)
    ktcore::AddTargetsToHistoryList(std::span(used).subspan(from, std::min<size_t>(kBatch, used.size() - from)));
}

}  // namespace

int CTargets::Startup(int32_t hWnd, uint8_t appKind) {
  ktcore::ProcessState &s = state();
  ktcore::InitHomePath();
  ktcore::LoadUserName();
  logLine(LogInfo, "Startup: Starting, App: 0x%x RecoveryReq: %i", ktcore::hex(hWnd), s.RecoveryReq ? 1 : 0);
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return 1;

  std::lock_guard<std::recursive_mutex> guard(s.appLock);
  ktcore::BarrierHold barrier;
  t->IsStartingUp = 1;
  logLine(LogDebug, "Startup: Setting IsStartingUp flag for App %i, new value %i", s.AppIndex, 1);
  // A start-up that bails ends there: no StartupComplete follows to clear
  // the flag, and the next app's CleanAppList would report it.
  struct EndFailedStart {
    SharedAppTable *table;
    bool failed = true;
    ~EndFailedStart() {
      if (failed) table->IsStartingUp = 0;
    }
  } endFailed{t};

  if (t->DllCount == 0 || t->AquirerApp == -1) resetForNewAquirer(t, s);
  s.graphStorage = platform::paths::join(s.dataFolder, "GraphStorage");
  if (!takeSlot(t, s, hWnd, appKind)) return 1;

  // The server pipe opens before the maps and the aquirer array: requests
  // that reach it meanwhile wait until this Startup returns.
  struct Release {
    bool armed = false;
    ~Release() {
      if (armed) ktcore::releaseServerRequests();
    }
  } release;
  if (t->AquirerApp == -1) {
    ktcore::holdServerRequests();
    release.armed = true;
  }
  if (t->AquirerApp == -1 && StartupServerPipe() != 0) {
    logLine(LogError, "Startup: StartupServerPipe failed, app cannot start, bailing");
    return 1;
  }
  ktcore::afterServerPipeOpen();
  openMaps(t, s);

  bool tookRole = t->AquirerApp == -1;
  if (tookRole) {
    ktcore::NoteRoleTaken(s.AppIndex);
    t->AquirerApp = s.AppIndex;
  }
  // Only the app that took the role recovers; another that found the role
  // gone but came second joins as usual.
  if (s.RecoveryReq && tookRole) recoverAquirerRole(t);

  LoadTypes();
  if (t->MapsNew != 1) listUsedHistoryMaps(t);
  if (IsAppAquirer()) StartupPassive(false);

  t->MapsNew = 0;
  endFailed.failed = false;
  ktcore::StartHeartbeat();
  logLine(LogInfo, "Startup: Complete:  App %i", s.AppIndex);
  return 0;
}

int CTargets::StartupComplete() {
  ktcore::ProcessState &s = state();
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return 1;
  t->IsStartingUp = 0;
  int slot = s.AppIndex;
  volatile int32_t *pipe = &t->AppPipe[slot];
  // An app that left meanwhile (Shutdown ends its start-up: a service
  // stopped while it starts) waits no more for a pipe that will not come.
  auto stillJoining = [&s] {
    std::lock_guard<std::recursive_mutex> guard(s.appLock);
    return s.joining.valid();
  };
  // Nor for one from an aquirer app that ended meanwhile (a hung one the
  // app's own start judged and ended): its watch takes over next.
  auto aquirerGone = [t] {
    if (std::atomic_ref<uint8_t>(t->IsShuttingDown).load() != 0) return false;
    const ktcore::AppInfo holder = ktcore::AquirerAppInfo();
    return holder.valid() && !ktcore::AppAlive(holder);
  };
  for (int i = 0; i < ktcore::kStartupCompleteTries && *pipe == 0 && stillJoining() && !aquirerGone(); ++i)
    // wait-ok: the program's start, before any aquirer runs
    platform::clock::sleepMs(ktcore::kStartupCompleteSleepMs);
  {
    std::lock_guard<std::recursive_mutex> guard(s.appLock);
    if (!s.joining.valid()) {
      logLine(LogDebug, "StartupComplete: App %i left before its start-up completed", slot);
      return 1;
    }
    s.joining.close();
  }
  if (*pipe == 0 && aquirerGone()) g_joinedWithoutAquirer.store(true);
  if (*pipe == 0) {
    logLine(LogInfo, "StartupComplete:  Gave up waiting for client pipe, App %i", slot);
    logLine(LogInfo, "StartupComplete:  App %i", slot);
    return 1;
  }
  logLine(LogInfo, "StartupComplete:  App %i", slot);
  return 0;
}

namespace ktcore {

namespace {

// True when the app of `hWnd` lives: its liveness mutex is held, or it is
// still joining.
bool appLives(int32_t hWnd) {
  for (const std::string &name : {livenessName(hWnd), joiningName(hWnd)}) {
    platform::sync::NamedMutex probe = platform::sync::NamedMutex::create(name, true);
    // A probe that fails proves nothing.
    const bool held = !probe.valid() || probe.existed();
    probe.close();
    if (held) return true;
  }
  return false;
}

}  // namespace

int RemoveEndedApps(int32_t window) {
  SharedAppTable *t = table();
  if (t == nullptr) return 0;
  ProcessState &s = state();
  auto candidate = [&](int slot) {
    const int32_t hWnd = std::atomic_ref<int32_t>(t->AppWindow[slot]).load();
    return hWnd != 0 && hWnd != window && slot != std::atomic_ref<int32_t>(t->AquirerApp).load();
  };
  // First without any lock: the usual answer is that every app lives.
  bool any = false;
  for (int slot = 0; slot < kMaxApps && !any; ++slot)
    any = candidate(slot) && !appLives(t->AppWindow[slot]);
  if (!any) return 0;
  int removed = 0;
  std::lock_guard<std::recursive_mutex> guard(s.appLock);
  // Under the barrier: an app that leaves or joins meanwhile has done so.
  BarrierHold barrier;
  if (!barrier.held() || t->IsShuttingDown != 0) return 0;
  for (int slot = 0; slot < kMaxApps; ++slot) {
    if (!candidate(slot)) continue;
    const int32_t hWnd = t->AppWindow[slot];
    if (appLives(hWnd)) continue;
    logLine(LogWarning, "RemoveEndedApps: App %i (0x%x, %s) ended; taken out of the app table.", slot, hex(hWnd),
            AppKindName(t->AppType[slot]).c_str());
    // Its views of the rings went with its process; this process keeps its
    // own.
    CTargets::RemoveApp(slot);
    ++removed;
  }
  return removed;
}

}  // namespace ktcore

int CTargets::GetAppID(int32_t hWnd) {
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return -1;
  for (int i = 0; i < kMaxApps; ++i) {
    if (t->AppWindow[i] == hWnd) return i;
  }
  return -1;
}

int CTargets::GetDllCount() {
  SharedAppTable *t = ktcore::table();
  return t == nullptr ? 0 : std::atomic_ref<int32_t>(t->DllCount).load();
}

bool CTargets::IsAppAquirer() {
  SharedAppTable *t = ktcore::table();
  return t != nullptr && t->AquirerApp == state().AppIndex;
}

int CTargets::IsWindow2000Test() { return 1; }

int CTargets::IsAquirerShuttingDown() { return 0; }

int CTargets::RemoveApp(int slot) {
  SharedAppTable *t = ktcore::table();
  if (t == nullptr || slot < 0 || slot >= kMaxApps) return 0;
  int wasAquirer = t->AquirerApp == slot ? 1 : 0;
  CloseApp(t->AppWindow[slot], true);
  return wasAquirer;
}

int CTargets::CloseApp(int32_t hWnd, bool keepLogger) {
  ktcore::ProcessState &s = state();
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return 1;
  int result = 1;
  int remaining;
  {
    std::lock_guard<std::recursive_mutex> guard(s.appLock);
    ktcore::BarrierHold barrier;
    for (int slot = 0; slot < kMaxApps; ++slot) {
      if (t->AppWindow[slot] != hWnd) continue;
      // The service's leave is told by the consoles with its own time.
      if (t->AppType[slot] == 2) ktcore::NoteServiceLeft(platform::clock::wallTime());
      t->AppWindow[slot] = 0;
      t->AppPipe[slot] = 0;
      ktcore::NoteAppPid(slot, 0);
      if (slot == s.AppIndex) ktcore::StopHeartbeat();
      ktcore::dropClientPipe(slot);
      t->AppMessageSeq[slot] = 0;
      t->AppType[slot] = 0;
      remaining = ktcore::atomicAdd(t->DllCount, -1);
      logLine(LogDebug, "CloseApp: Removing App %i, Num Apps Remaining %i, App: 0x%x", slot, remaining,
              ktcore::hex(hWnd));
      // The log writer quits once this program has logged its last line
      // (LoggerLeave, its last step), not under its closing lines.
      if (remaining == 0 && !keepLogger) LoggerQuitAtLeave();
      result = 0;
      break;
    }
    remaining = t->DllCount;
  }
  {
    // The barrier handle is closed only once no caller holds it any more
    // (CleanAppList removes apps while it holds the barrier).
    std::lock_guard<std::recursive_mutex> guard(s.appLock);
    if (s.barrierHolds == 0 && s.barrier.valid()) s.barrier.close();
  }
  if (result == 1)
    logLine(LogError, "CloseApp: Unable to locate App (0x%x), Current App Count %i.", ktcore::hex(hWnd), remaining);
  return result;
}
