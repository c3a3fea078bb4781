#include "service/service_host.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <strings.h>
#include <thread>
#include <vector>

#include "platform/store_check.h"
#include "console/config/app_settings.h"
#include "console/elements/device_rules.h"
#include "console/elements/target_states.h"
#include "core/aquirer_watch.h"
#include "core/pipes.h"
#include "core/targets.h"
#include "logger/daily_log.h"
#include "logger/store_refusal.h"
#include "logger/writer_outage.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/store_check.h"
#include "platform/service.h"
#include "platform/sync.h"
#include "service/aquirer_plans.h"
#include "service/service_hooks.h"
#include "service/service_pipe_helper.h"
#include "service/service_state.h"

namespace ktservice {

namespace svc = platform::service;
using platform::sync::Event;

namespace {

struct Host {
  std::mutex mu;
  Event *stop = nullptr;                  // ends the main thread's wait
  svc::ServiceInstance *instance = nullptr;  // none in "/debug"
  svc::ServiceState current = svc::ServiceState::startPending;
  std::thread exec;
  Event loopWake;  // ends the 6-second wait at once
  Event execDone;
  std::atomic<bool> startFailed{false};
  std::atomic<bool> reportingStopped{false};
  // Set as KillService begins: from then on the loop never takes the
  // aquirer role again (the service itself is leaving it).
  std::atomic<bool> leaving{false};
};

Host &host() {
  // Never freed: its exec thread and the service loop use it until the process ends.
  static Host *h = new Host;
  return *h;
}

bool running() { return globals().ServiceRunning.load(); }

// ReportServiceStatus: records the state with the service manager layer. A
// failed report shuts the service down, except the STOPPED report of
// KillService itself.
bool ReportServiceStatus(svc::ServiceState state) {
  Host &h = host();
  svc::ServiceInstance *inst;
  {
    std::lock_guard<std::mutex> lock(h.mu);
    h.current = state;
    inst = h.instance;
  }
  if (inst == nullptr) return true;
  bool ok = inst->reportState(state);
  if (!ok && state != svc::ServiceState::stopped) KillService();
  return ok;
}

// The start failed after the app pipe server came up: stop it and end the
// process with a failure instead of leaving it idle.
void StopAfterFailedStart() {
  Host &h = host();
  h.startFailed = true;
  ServicePipeHelper::CloseCommPipe();
  globals().ServiceRunning = false;
  {
    std::lock_guard<std::mutex> lock(h.mu);
    if (h.stop != nullptr) h.stop->set();
  }
  ReportServiceStatus(svc::ServiceState::stopped);
}

// A store that cannot be read (a cut file, a garbled header or pages)
// stops the service before anything reads or writes it: running on it would
// start no aquirer and show nothing. Said on stderr and in the log.
bool StoreReadable() {
  // No log writer runs on a store it cannot read (it stops as well): the
  // line goes into today's log file once, written as the log writer would.
  return !ktlog::RefuseUnreadableStore("KeltraneService", "the service stops");
}

void withModel(void (*work)()) {
  std::lock_guard<std::shared_mutex> lock(globals().ModelLock);
  work();
}

// The log writer as the service's loop sees it. Log lines wait in the
// service while the log writer cannot be reached; they go out once it can
// be, also when the service logs nothing more (the loop starts it again as a
// broken pipe does, within the system's start limit). A log writer out of
// reach is said at once on stderr, and in the log as a line kept with the
// others (no program but the log writer appends to the log: a line written
// beside it is cut where the disk is full), once until it is back; its
// return is said in the log, after the lines kept.
class LogWriterWatch {
 public:
  void checkOnce() {
    size_t waiting = 0;
    LoggerCheck log;
    const bool up = CTargets::m_Log.Check(&waiting, &log) == 0;
    const int64_t now = platform::clock::wallTime();
    // What happened, as the console's bar tells it: a log writer that ended
    // (and may already run again), one that reads nothing, or none reached.
    const bool stalled = !up && log.stalled && log.connected;
    const LogWriterOutage kind = stalled      ? LogWriterOutage::stalled
                                 : log.ended ? LogWriterOutage::ended
                                 : since_ != 0 && kind_ == LogWriterOutage::ended ? LogWriterOutage::ended
                                              : LogWriterOutage::unreachable;
    if ((!up || log.ended) && (since_ == 0 || kind != kind_)) {
      if (since_ == 0) since_ = stalled ? log.since : now;
      kind_ = kind;
      const int64_t at = kind == LogWriterOutage::stalled ? log.since : kind == LogWriterOutage::ended ? now : since_;
      const std::string text = LogWriterOutageText(kind, log.pid, at);
      std::fprintf(stderr, "KeltraneService: %s\n", text.c_str());
      CTargets::ClientLog(LogError, "KeltraneService: %s", text.c_str());
    }
    if (up && since_ != 0) {
      CTargets::ClientLog(LogInfo, "%s", LogWriterBackText(now, since_, kind_).c_str());
      since_ = 0;
    }
    // A log writer that runs but cannot write its file (its note beside the
    // pipes): said once an outage on stderr, and as a line that the log
    // writer keeps with the others and writes in its place once it can.
    const std::optional<ktlog::WriterOutage> outage = ktlog::ReadWriterOutage();
    if (outage && outage->Since != outageSince_) {
      outageSince_ = outage->Since;
      const std::string text = ktlog::WriterOutageText(*outage);
      std::fprintf(stderr, "KeltraneService: %s\n", text.c_str());
      CTargets::ClientLog(LogError, "%s", text.c_str());
    } else if (!outage) {
      outageSince_ = 0;
    }
  }

 private:
  int64_t since_ = 0;
  LogWriterOutage kind_ = LogWriterOutage::unreachable;
  int64_t outageSince_ = 0;  // the log writer's outage said; 0: none
};

// The devices' runtimes, then every alarm target's last condition from its
// newest sample, its rings read without ModelLock (see ServiceModel).
void refreshAlarmConditions() {
  ServiceModel &model = *serviceHooks().Model;
  std::vector<int32_t> ids;
  {
    std::lock_guard<std::shared_mutex> lock(globals().ModelLock);
    model.AttachDevices();
    ids = model.StartConditionRefresh();
  }
  std::vector<int32_t> conditions(ids.size());
  elements::rules::NewestConditions(ids, conditions, elements::CoreTargetStates());
  std::lock_guard<std::shared_mutex> lock(globals().ModelLock);
  model.FinishConditionRefresh(ids, conditions);
}

// The start plans only read the model; their requests are sent without it.
void startWorkspaceAquirers() {
  std::vector<PlanEntry> starts;
  {
    std::shared_lock<std::shared_mutex> lock(globals().ModelLock);
    starts = WorkspaceAquirerStarts();
  }
  SendAquirerStarts(starts);
}

// ServiceMain after the claim: runs the service until the stop event is set
// by a stop signal or by a failed start. The exit code.
int RunUntilStopped(Event &stop, svc::ServiceInstance *instance) {
  Host &h = host();
  {
    std::lock_guard<std::mutex> lock(h.mu);
    h.stop = &stop;
    h.instance = instance;
  }
  if (!StoreReadable()) {
    ReportServiceStatus(svc::ServiceState::stopped);
    return 1;
  }
  ReportServiceStatus(svc::ServiceState::startPending);
  if (StartExecutionThread() == 0) {
    ReportServiceStatus(svc::ServiceState::stopped);
    return 1;
  }
  ReportServiceStatus(svc::ServiceState::running);
  // wait-ok: the service's control thread, never an aquirer's
  stop.wait(platform::sync::kInfinite);
  if (!h.startFailed) ServiceCtrlHandler();
  // The execution thread leaves its 6-second loop at once; one still in its
  // start sequence ends at its next step.
  // wait-ok: the service's control thread, never an aquirer's
  if (h.execDone.wait(10000) == platform::sync::WaitResult::acquired) {
    // wait-ok: the service's control thread, never an aquirer's
    if (h.exec.joinable()) h.exec.join();
  } else if (h.exec.joinable()) {
    CTargets::ClientLog(LogError, "KillService: Execution thread did not end, leaving without it.");
    h.exec.detach();
  }
  ServicePipeHelper::JoinCommPipe();
  {
    std::lock_guard<std::mutex> lock(h.mu);
    h.stop = nullptr;
    h.instance = nullptr;
  }
  return h.startFailed ? 1 : 0;
}

int RunServiceProcess() {
  svc::Error e = svc::Error::None;
  svc::ServiceInstance inst = svc::ServiceInstance::claim(kServiceName, &e);
  if (!inst.valid()) {
    std::fprintf(stderr, "KeltraneService: cannot run the service: %s\n", svc::toString(e));
    return 1;
  }
  Event stop = Event::create(Event::Reset::manual);
  if (!stop.valid() || !svc::catchStopSignals(stop)) {
    std::fprintf(stderr, "KeltraneService: cannot install the stop handler\n");
    return 1;
  }
  int rc = RunUntilStopped(stop, &inst);
  svc::releaseStopSignals();
  inst.release();
  return rc;
}

int RunDebug() {
  svc::Error e = svc::Error::None;
  int rc = svc::runForeground(kServiceName, [](Event &stop) { return RunUntilStopped(stop, nullptr); }, &e);
  if (e != svc::Error::None) std::fprintf(stderr, "KeltraneService: cannot run: %s\n", svc::toString(e));
  return rc;
}

}  // namespace

int ServiceProgramMain(const std::vector<std::string> &arguments) {
  // Pipes, maps and locks all live in the runtime folder: without it the
  // service could only wait for pipes that never come.
  std::string folder;
  const std::string why = platform::paths::checkRuntimeFolder(&folder);
  if (!why.empty()) {
    std::fprintf(stderr, "KeltraneService: cannot use the runtime folder %s (%s), the service stops.\n",
                 folder.c_str(), why.c_str());
    return 1;
  }
  if (arguments.size() == 1) {
    const char *arg = arguments[0].c_str();
    if (strcasecmp(arg, "/install") == 0)
      return svc::installThisProgram(kServiceName, kServiceName, kServiceDescription);
    if (strcasecmp(arg, "/uninstall") == 0) return svc::uninstallThisProgram(kServiceName);
    if (strcasecmp(arg, "/debug") == 0) return RunDebug();
  }
  return RunServiceProcess();
}

int StartExecutionThread() {
  Host &h = host();
  InitOpenSecurityAttributes();
  h.loopWake = Event::create(Event::Reset::manual);
  h.execDone = Event::create(Event::Reset::manual);
  globals().ServiceRunning = true;
  try {
    h.exec = std::thread([] {
      ServiceExecutionThread();
      host().execDone.set();
    });
  } catch (const std::system_error &) {
    globals().ServiceRunning = false;
    return 0;
  }
  return 1;
}

int ServiceExecutionThread() {
  ServiceGlobals &g = globals();
  const ServiceHooks &hooks = serviceHooks();
  // wait-ok: the service's control thread, never an aquirer's
  for (int i = 0; i < 31 && CTargets::IsAquirerShuttingDown() != 0; ++i) platform::clock::sleepMs(1000);
  InitHomePath();
  LoadPipeUserName();
  // The aquirer app is judged from here on: the join waits on it (its
  // server pipe, its answers), and one that hangs would hold the service's
  // start for ever. One that stays hung is ended; the join then goes on and
  // the full watch below takes the role.
  ktcore::AquirerWatch watch;
  watch.startJudging(kServiceWindow, kServiceAppKind, {});
  // A runtime folder of the known name that another user made first was
  // passed over: said in the log, with its owner.
  const std::string passedOver = platform::paths::passedOverRuntimeFolder();
  if (!passedOver.empty()) CTargets::ClientLog(LogError, "%s", passedOver.c_str());
  ServicePipeHelper::StartCommPipe(kServiceWindow);
  g.WebActionsAllowed = ReadDisableActions();
  bool pipeReady = false;
  // wait-ok: the service's control thread, never an aquirer's
  for (int i = 0; i < 50 && !(pipeReady = ServicePipeHelper::CommPipeReady()); ++i) platform::clock::sleepMs(50);

  const bool recovering = CTargets::CleanAppList();
  if (CTargets::Startup(kServiceWindow, kServiceAppKind) != 0) {
    CTargets::ClientLog(LogError,
                        "ServiceExecutionThread: Unable to join the core library as the service's app, the "
                        "service stops.");
    StopAfterFailedStart();
    return 0;
  }

  int32_t band = -1;
  if (config::ReadBandGraphId(band) != 0) band = -1;
  g.ServiceBandGraphId = band;
  {
    std::lock_guard<std::shared_mutex> lock(g.ModelLock);
    InitItemDirtyQueues();
    hooks.Model->Load();
  }
  if (!pipeReady) CTargets::ClientLog(LogError, "ServiceExecutionThread: Giving up waiting for ServicePipe to Start.");

  if (!running()) return 0;
  ServicePipeHelper::OpenClientPipe();
  if (!running()) return 0;
  ServicePipeHelper::RequestServerConnect(kServiceWindow);
  hooks.Alerter->SeedStateTracker();
  // Alone, or the aquirer app after the last one died (the apps still
  // joined lost their polling with it): the service starts the aquirers.
  if (CTargets::GetDllCount() == 1 || (recovering && CTargets::IsAppAquirer())) startWorkspaceAquirers();
  if (!running()) return 0;
  CTargets::StartupComplete();
  if (!running()) return 0;
  withModel([] { serviceHooks().Model->LoadServiceGraphsAndElements(); });
  hooks.Alerter->StartupAlerter(false);
  refreshAlarmConditions();
  hooks.Web->StartWebPipeServer(kServiceWindow);
  CTargets::ClientLog(LogInfo, "ServiceExecutionThread: Service is up and running.");
  // A store that can be read but not written now is said at once: the
  // uptimes and whatever else the service keeps are not stored until it can.
  // On stderr too: the log may wait on the same full disk.
  if (const auto store = platform::registry::unwritableUserStore()) {
    const std::string text =
        platform::registry::unwritableStoreText(*store, "the service polls, but keeps nothing it learns there");
    std::fprintf(stderr, "KeltraneService: %s\n", text.c_str());
    CTargets::ClientLog(LogError, "ServiceExecutionThread: %s", text.c_str());
  }

  Host &h = host();
  // The aquirer app may have died without handing over, or stand still
  // (stopped, deadlocked) while its process lives: the watch says so, ends
  // a stalled one, and takes the role; the service then starts the
  // aquirers as when it runs alone. Apps that ended leave the table.
  ktcore::AquirerWatch::Events events;
  events.tookOver = [] { startWorkspaceAquirers(); };
  watch.setUp(kServiceWindow, kServiceAppKind, std::move(events));
  LogWriterWatch logWriter;
  while (running() && !h.leaving) {
    // wait-ok: the service's control thread, never an aquirer's
    h.loopWake.wait(6000);
    if (!running() || h.leaving) break;
    watch.checkOnce();
    logWriter.checkOnce();
  }
  return 0;
}

namespace {

std::string stamp(int64_t at) { return platform::clock::timeText(at) + " " + platform::clock::shortDate(at); }

}  // namespace

std::string LogWriterOutageText(LogWriterOutage kind, int32_t pid, int64_t since) {
  switch (kind) {
    case LogWriterOutage::stalled:
      return "Logging stalled since " + stamp(since) + ": the log writer (KeltraneLogger" +
             (pid > 0 ? ", pid " + std::to_string(pid) : std::string()) +
             ") reads nothing; the service keeps its log lines until it reads again.";
    case LogWriterOutage::ended:
      return "Logging stopped: the log writer (KeltraneLogger) ended at " + stamp(since) +
             "; the service keeps its log lines until it runs again.";
    case LogWriterOutage::unreachable:
      break;
  }
  return LogWriterUnreachableText(since);
}

std::string LogWriterUnreachableText(int64_t since) {
  return "the log writer (KeltraneLogger) cannot be reached since " + stamp(since) +
         "; the service keeps its log lines until it runs again.";
}

std::string LogWriterBackText(int64_t at, int64_t since, LogWriterOutage kind) {
  return std::string("ServiceExecutionThread: the log writer (KeltraneLogger) ") +
         (kind == LogWriterOutage::stalled ? "reads" : "runs") + " again at " + stamp(at) +
         " and wrote the log lines the service kept since " + stamp(since) + ".";
}

void ServiceCtrlHandler() {
  CTargets::ClientLog(LogInfo, "ServiceCtrlHandler: Stop Service Request received.");
  ReportServiceStatus(svc::ServiceState::stopPending);
  KillService();
}

void KillService() {
  Host &h = host();
  const ServiceHooks &hooks = serviceHooks();
  CTargets::ClientLog(LogInfo, "KillService: Starting Shutdown.");
  h.leaving = true;
  if (h.loopWake.valid()) h.loopWake.set();
  hooks.Alerter->DisableAlerter();
  // No web request may reach the core library once the service leaves it.
  hooks.Web->StopWebPipeServer();
  CTargets::Shutdown(kServiceWindow);
  ServicePipeHelper::RequestServerDisconnect(kServiceWindow);
  CTargets::CloseApp(kServiceWindow, false);
  ServicePipeHelper::CloseCommPipe();
  globals().ServiceRunning = false;
  {
    std::lock_guard<std::mutex> lock(h.mu);
    if (h.stop != nullptr) h.stop->set();
  }
  if (h.loopWake.valid()) h.loopWake.set();
  hooks.Alerter->CloseListener();
  if (!h.reportingStopped.exchange(true)) ReportServiceStatus(svc::ServiceState::stopped);
}

}  // namespace ktservice
