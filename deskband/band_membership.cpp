#include "deskband/band_membership.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "console/config/target_record.h"
#include "core/aquirer_watch.h"
#include "core/pipes.h"
#include "core/targets.h"
#include "deskband/band_grapher.h"
#include "deskband/band_log.h"
#include "deskband/band_module_count.h"
#include "deskband/band_pipe_helper.h"
#include "platform/clock.h"
#include "platform/sync.h"

namespace band {

namespace {

constexpr int32_t kModeOff = 2;

struct Membership {
  std::mutex mu;
  std::atomic<bool> joined{false};
  std::atomic<int32_t> joinedWindow{0};
  CBandGrapher *joinedGrapher = nullptr;  // under mu
  std::atomic<uint32_t> lastWindow{0};
  std::vector<uint32_t> hwndList;  // under mu
  std::shared_ptr<platform::sync::Event> monitorEvent;  // under mu; null while no monitor runs
  BandWindowHooks hooks;  // under mu
};

// Made once and never destroyed: the start-up thread, the shutdown monitor
// and the app pipe's threads are detached and use it until they end, which
// may be after static objects are destroyed at process exit. The module is
// never unmapped (linked -z nodelete).
Membership &state() {
  static auto *m = new Membership;
  return *m;
}

BandWindowHooks hooks() {
  Membership &m = state();
  std::lock_guard<std::mutex> lock(m.mu);
  return m.hooks;
}

void messageBox(const std::string &text, const std::string &caption = "") {
  BandLog("MessageBox: %s", text.c_str());
  BandWindowHooks h = hooks();
  if (h.messageBox) h.messageBox(text, caption);
}

bool isWindow(uint32_t window) {
  BandWindowHooks h = hooks();
  return h.isWindow ? h.isWindow(window) : false;
}

// A band thread holds a module count while it runs.
template <typename F>
bool startBandThread(F body) {
  try {
    std::thread([body] {
      ModuleRef ref;
      body();
    }).detach();
    return true;
  } catch (const std::system_error &) {
    return false;
  }
}

}  // namespace

void SetBandWindowHooks(BandWindowHooks h) {
  Membership &m = state();
  std::lock_guard<std::mutex> lock(m.mu);
  m.hooks = std::move(h);
}

bool PostBandMessage(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  BandWindowHooks h = hooks();
  return h.postMessage ? h.postMessage(window, message, wParam, lParam) : false;
}

bool BandJoined() { return state().joined.load(); }
int32_t BandJoinedWindow() { return state().joinedWindow.load(); }
uint32_t BandLastWindow() { return state().lastWindow.load(); }

std::vector<uint32_t> BandHwndList() {
  Membership &m = state();
  std::lock_guard<std::mutex> lock(m.mu);
  return m.hwndList;
}

int32_t JoinedGraphId() {
  Membership &m = state();
  std::lock_guard<std::mutex> lock(m.mu);
  return m.joinedGrapher != nullptr ? m.joinedGrapher->graphId() : -1;
}

int JoinedTargetMatches(int32_t targetId) {
  Membership &m = state();
  std::lock_guard<std::mutex> lock(m.mu);
  return m.joinedGrapher != nullptr ? m.joinedGrapher->countTarget(targetId) : 0;
}

bool BandWindowStarted(uint32_t window, CBandGrapher *grapher) {
  Membership &m = state();
  bool ok = true;
  if (!m.joined.load()) {
    {
      std::lock_guard<std::mutex> lock(m.mu);
      m.joinedWindow = static_cast<int32_t>(window);
      m.joinedGrapher = grapher;
      // The monitor's event exists from now on, so no release of a band
      // object is missed while the start-up thread is still joining.
      if (!m.monitorEvent)
        m.monitorEvent = std::make_shared<platform::sync::Event>(
            platform::sync::Event::create(platform::sync::Event::Reset::manual));
    }
    if (!startBandThread([window] { TargetsStartupThread(static_cast<int32_t>(window)); })) {
      messageBox("Keltrane Band: Failed to create startup thread, cannot start");
      ok = false;
    }
  }
  std::lock_guard<std::mutex> lock(m.mu);
  m.hwndList.push_back(window);
  return ok;
}

void SetBandLastWindow(uint32_t window) { state().lastWindow = window; }

void ForgetBandGrapher(CBandGrapher *grapher) {
  Membership &m = state();
  std::lock_guard<std::mutex> lock(m.mu);
  if (m.joinedGrapher == grapher) m.joinedGrapher = nullptr;
}

void SignalBandMonitor() {
  Membership &m = state();
  std::lock_guard<std::mutex> lock(m.mu);
  if (m.monitorEvent) m.monitorEvent->set();
}

namespace {

// How often the band checks that the aquirer app lives.
constexpr uint32_t kBandAquirerCheckMs = 3000;

ktcore::AquirerWatch &bandWatch() {
  static ktcore::AquirerWatch watch;
  return watch;
}

}  // namespace

int TargetsStartupThread(int32_t window) {
  CTargets::CleanAppList();
  // The join below waits on the aquirer app (its pipe, its answers): it is
  // judged from now, and one that stays hung is ended; the full watch
  // started once the band joined takes the role then.
  bandWatch().startJudging(window, 3, {});
  // wait-ok: the band's own program, no aquirer runs in it
  platform::clock::sleepMs(750);
  BandLog("***TargetsStartupThread hWnd: 0x%x", static_cast<unsigned>(window));
  if (BandPipeHelper::OpenCommPipe(window) != 0) {
    bandWatch().stop();
    messageBox("Keltrane Band: Failed to create band server pipe thread, cannot start");
    return 1;
  }
  BandLog("TargetsStartupThread: ServicePipeHelper appeared to start");
  if (CTargets::Startup(window, 3) == 1) messageBox("Aquirer Startup failed", "Keltrane Error");
  BandLog("TargetsStartupThread Startup Complete");
  BandLog("TargetsStartupThread Starting PipeMonitor");
  BandPipeHelper::OpenClientPipe();
  BandLog("TargetsStartupThread calling RequestSeverConnect");
  BandPipeHelper::BandRequestServerConnect(window);
  BandLog("TargetsStartupThread Starting BandShutdownMonitor");
  if (!startBandThread([] { BandShutdownMonitor(); })) BandLog("TargetsStartupThread: monitor thread failed");
  BandLog("TargetsStartupThread: CTargets::StartupComplete");
  CTargets::StartupComplete();
  LoadBandGraphList();
  LoadBandWorkspaces();
  if (CTargets::GetDllCount() == 1) {
    BandLog("TargetsStartupThread: Starting all threads");
    StartAllBandAquirers();
  }
  state().joined = true;
  // When the aquirer app ends in any way, the band takes the role if no
  // other app has, and starts the aquirers its workspaces need.
  ktcore::AquirerWatch::Events events;
  events.tookOver = [] {
    BandLog("TargetsStartupThread: the band took over as the aquirer app, starting all threads");
    StartAllBandAquirers();
  };
  bandWatch().start(window, 3, kBandAquirerCheckMs, std::move(events));
  BandLog("TargetsStartupThread: Exiting, all OK");
  return 0;
}

void BandShutdownMonitor() {
  BandLog("***BandShutdownMonitor starting");
  Membership &m = state();
  std::shared_ptr<platform::sync::Event> event;
  {
    std::lock_guard<std::mutex> lock(m.mu);
    event = m.monitorEvent;
  }
  if (!event) {
    BandLog("***BandShutdownMonitor exiting");
    return;
  }
  int check = 0;
  while (check < 3) {
    // A series begins by waiting for a release; the event is reset only
    // after it has been seen, so a release that came before the wait (while
    // the band was still joining) is not lost.
    // wait-ok: the band's own program, no aquirer runs in it
    if (check == 0) event->wait(platform::sync::kInfinite);
    event->reset();
    // wait-ok: the band's own program, no aquirer runs in it
    platform::clock::sleepMs(500);
    std::vector<uint32_t> windows = BandHwndList();
    BandLog("BandShutdownMonitor checking list, NoHwnds %i", static_cast<int>(windows.size()));
    auto alive = std::find_if(windows.begin(), windows.end(), [](uint32_t w) { return isWindow(w); });
    if (alive != windows.end()) {
      BandLog("BandShutdownMonitor found active window 0x%x", *alive);
      check = 0;
      continue;
    }
    BandLog("BandShutdownMonitor CountExit %i", check);
    ++check;
  }
  BandLog("BandShutdownMonitor starting shutdown");
  {
    std::lock_guard<std::mutex> lock(m.mu);
    m.monitorEvent.reset();
  }
  TargetsShutdown(m.joinedWindow.load());
  BandLog("BandShutdownMonitor cleaningup");
  BandLog("***BandShutdownMonitor exiting");
  BandLog("Release: freeing HwndList");
  {
    std::lock_guard<std::mutex> lock(m.mu);
    m.hwndList.clear();
  }
  m.joined = false;
}

void TargetsShutdown(int32_t window) {
  BandLog("***TargetsShutdown hWnd: 0x%x", static_cast<unsigned>(window));
  // No take-over of the aquirer role while the band leaves the table.
  bandWatch().stop();
  CTargets::ClientLog(LogDebug, "TargetsShutdown: Starting Shutdown.");
  if (CTargets::Shutdown(window) != 0) BandLog("TargetsShutdown: TargetsShutdown return value shows failure.");
  BandPipeHelper::BandRequestServerDisconnect(window);
  CTargets::CloseApp(window, false);
  BandPipeHelper::CloseCommPipe();
}

// --- Aquirer starts ---------------------------------------------------------------

std::vector<std::pair<int32_t, int32_t>> PlanBandAquirerStarts(const BandTargetTable &targets,
                                                               const BandWorkspaceTable &workspaces) {
  std::vector<std::pair<int32_t, int32_t>> list;
  for (const BandWorkspace &w : workspaces.Workspaces) {
    for (const config::TargetRecord &r : targets.Records) {
      if (r.Workspace != w.Id) continue;
      auto it = std::find_if(list.begin(), list.end(), [&](const auto &e) { return e.first == r.AquirerId; });
      if (it == list.end())
        list.emplace_back(r.AquirerId, w.ModeOffViewers);
      else if (w.ModeOffViewers == 0)
        it->second = 0;
    }
  }
  std::erase_if(list, [](const auto &e) { return e.second == kModeOff; });
  return list;
}

std::vector<int32_t> PlanRemoteClientAquirers(const BandTargetTable &targets, uint32_t address, const char *name) {
  std::vector<int32_t> noted;
  for (const config::TargetRecord &r : targets.Records) {
    if (!ktcore::RemoteHostIsAgent(config::TextOf(r.RemoteHost), address, name)) continue;
    if (std::find(noted.begin(), noted.end(), r.AquirerId) == noted.end()) noted.push_back(r.AquirerId);
  }
  return noted;
}

std::optional<int32_t> RemoteClientStartMode(const BandTargetTable &targets, const BandWorkspaceTable &workspaces,
                                             int32_t aquirer) {
  std::vector<int32_t> ids;
  bool onNoGraph = false;
  for (const config::TargetRecord &r : targets.Records) {
    if (r.AquirerId != aquirer) continue;
    ids.push_back(r.Workspace);
    if (r.GraphId == -1) onNoGraph = true;
  }
  if (onNoGraph) return 0;
  if (std::find(ids.begin(), ids.end(), -1) != ids.end()) return 0;
  std::optional<int32_t> mode;
  for (int32_t id : ids)
    for (const BandWorkspace &w : workspaces.Workspaces)
      if (w.Id == id) mode = w.ModeOffViewers;
  if (!mode || *mode == kModeOff) return std::nullopt;
  return mode;
}

void StartAllBandAquirers() {
  for (const auto &[aquirer, mode] : PlanBandAquirerStarts(*BandTargets(), *BandWorkspaces()))
    BandPipeHelper::BandSignalThreadStart(aquirer, mode);
}

void OnRemoteClientOnline(uint32_t address, const char *name) {
  for (int32_t aquirer : PlanRemoteClientAquirers(*BandTargets(), address, name)) StartRemoteClientAquirers(aquirer);
}

void StartRemoteClientAquirers(int32_t aquirer) {
  std::optional<int32_t> mode = RemoteClientStartMode(*BandTargets(), *BandWorkspaces(), aquirer);
  if (mode) BandPipeHelper::BandSignalThreadStart(aquirer, *mode);
}

}  // namespace band
