#include "console/config/pipe_helper.h"

#include "platform/registry_edits.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "console/config/console_model.h"
#include "console/config/target_table.h"
#include "core/pipes.h"
#include "core/targets.h"
#include "platform/byte_order.h"

namespace PipeHelper {

namespace {

using platform::getLe32;

struct Globals {
  // The helper's lock: orders the writes, the opening and the closing of the
  // client pipe between the user-interface thread and the pipe thread.
  std::mutex helperLock;
  std::mutex serverLock;  // the app-pipe server object
  std::unique_ptr<ktcore::AppPipeServer> server;
  std::atomic<int32_t> consoleWindow{0};
  std::atomic<bool> closing{false};
  std::atomic<PipeWindows *> windows{nullptr};
  std::mutex agentsLock;
  std::vector<RemoteClient> agents;
};

// Never freed: instance threads may still run during static destruction.
Globals &g() {
  static Globals *globals = new Globals;
  return *globals;
}

int appId() { return CTargets::GetAppID(g().consoleWindow.load()); }

PipeWindows *windows() { return g().closing.load() ? nullptr : g().windows.load(); }

int sendLogged(const char *name, const std::vector<uint8_t> &request) {
  CTargets::ClientLog(LogDebug, "Piping Send: %s", name);
  return Send(request.data(), request.size());
}

class HelperSignals : public config::AquirerSignals {
 public:
  void SignalItemDirty(const config::ItemDirtyChange &change) override { PipeHelper::SignalItemDirty(change); }
  void SignalThreadRestart(int32_t aquirerId) override { PipeHelper::SignalThreadRestart(aquirerId); }
  void SignalThreadStop(int32_t aquirerId) override { PipeHelper::SignalThreadStop(aquirerId); }
  void SignalThreadReload(int32_t aquirerId) override { PipeHelper::SignalThreadReload(aquirerId); }
  void SignalImmediateCheck(int32_t aquirerId) override { PipeHelper::SignalImmediateCheck(aquirerId); }
};

void storeCondition(const uint8_t *notification) {
  const int32_t targetId = getLe32(notification + kNotificationTargetId);
  double condition = 0;
  std::memcpy(&condition, notification + kNotificationCondition, sizeof condition);
  config::TargetTable &table = config::Model().Targets;
  int32_t index = -1;
  if (!config::TargetIdToIndex(table, targetId, index)) return;
  config::TargetRecord &record = table.Records[static_cast<size_t>(index)];
  // A condition that no int32 holds cannot be stored; like any other error
  // while storing, it is passed over.
  if (!std::isfinite(condition) || condition <= -2147483649.0 || condition >= 2147483648.0) return;
  record.AlarmCondition = static_cast<int32_t>(condition);
}

void remoteClientOnline(std::span<const uint8_t> payload) {
  const uint32_t address = static_cast<uint32_t>(getLe32(payload.data()));
  const uint32_t length = static_cast<uint32_t>(getLe32(payload.data() + 4));
  std::optional<std::string> name;
  if (length != 0) name.emplace(reinterpret_cast<const char *>(payload.data() + 8), length);
  PipeWindows *w = windows();
  if (w == nullptr) {
    SignalDumpPassiveList();
    return;
  }
  w->RemoteAgentOnline(address, std::move(name));
  // A request from this thread would wait for the helper's lock while the
  // user-interface thread holds it for a request of its own, which the
  // aquirer app answers only once this thread has read its messages.
  w->RunOnUiThread([] { SignalDumpPassiveList(); });
}

void replaceAgents(std::span<const uint8_t> payload) {
  std::vector<ktcore::RemoteClientEntry> parsed;
  ktcore::parseRemoteClientList(payload, &parsed);
  std::vector<RemoteClient> fresh;
  fresh.reserve(parsed.size());
  for (ktcore::RemoteClientEntry &e : parsed) {
    RemoteClient c;
    c.Address = e.address;
    if (!e.identifier.empty()) c.Identifier = std::move(e.identifier);
    c.Capability = e.capability;
    if (!e.modules.empty()) c.Modules = std::move(e.modules);
    fresh.push_back(std::move(c));
  }
  std::lock_guard<std::mutex> lock(g().agentsLock);
  g().agents = std::move(fresh);
}

}  // namespace

void SetPipeWindows(PipeWindows *w) { g().windows.store(w); }

std::vector<RemoteClient> RemoteClientList() {
  std::lock_guard<std::mutex> lock(g().agentsLock);
  return g().agents;
}

// --- Requests ----------------------------------------------------------------

int SignalThreadStop(int32_t aquirerId) {
  return sendLogged("SignalThreadStop", ktcore::buildRequest(ktcore::ReqSignalThreadStop, aquirerId));
}

// The signals of a stored change wait while a person's edit is open
// (platform::registry::EditScope): the service hears of it once it is stored, and never
// of an edit the store refused.

int SignalThreadStart(int32_t aquirerId, int32_t mode) {
  if (platform::registry::EditScope::Open()) {
    platform::registry::EditScope::AfterStored([aquirerId, mode] { SignalThreadStart(aquirerId, mode); });
    return 0;
  }
  return sendLogged("SignalThreadStart", ktcore::buildRequest(ktcore::ReqSignalThreadStart, aquirerId, mode));
}

int SignalThreadReload(int32_t aquirerId) {
  if (platform::registry::EditScope::Open()) {
    platform::registry::EditScope::AfterStored([aquirerId] { SignalThreadReload(aquirerId); });
    return 0;
  }
  if (CTargets::ThreadIDToSeq(aquirerId) == -1) {
    if (PipeWindows *w = g().windows.load()) w->StartThreadWithViewMode(aquirerId);
    return 0;
  }
  return sendLogged("SignalThreadReload", ktcore::buildRequest(ktcore::ReqSignalThreadReload, aquirerId));
}

int SignalThreadRestart(int32_t aquirerId) {
  if (platform::registry::EditScope::Open()) {
    platform::registry::EditScope::AfterStored([aquirerId] { SignalThreadRestart(aquirerId); });
    return 0;
  }
  return sendLogged("SignalThreadRestart", ktcore::buildRequest(ktcore::ReqSignalThreadRestart, aquirerId));
}

int SignalAllThreadStop() {
  return sendLogged("SignalAllThreadStop", ktcore::buildRequest(ktcore::ReqSignalAllThreadStop));
}

int StopAllThreads() { return sendLogged("StopAllThreads", ktcore::buildRequest(ktcore::ReqStopAllThreads)); }

int RequestOpenClientPipe(int32_t window) {
  return sendLogged("OpenClientPipe", ktcore::buildRequest(ktcore::ReqOpenClientPipe, window));
}

int RequestServerDisconnect(int32_t window) {
  CTargets::ClientLog(LogDebug, "Piping Send: %s", "RequestServerDisconnect");
  // After the console's own Shutdown as the last app nobody serves requests.
  if (!ktcore::ServerPipeClient::instance().hasReceiver()) return 0;
  const std::vector<uint8_t> request = ktcore::buildRequest(ktcore::ReqRequestServerDisconnect, window);
  return Send(request.data(), request.size());
}

int SignalImmediateCheck(int32_t aquirerId) {
  return sendLogged("SignalImmediateCheck", ktcore::buildRequest(ktcore::ReqSignalImmediateCheck, aquirerId));
}

int SignalModeChange(int32_t aquirerId, int32_t mode) {
  return sendLogged("SignalModeChange", ktcore::buildRequest(ktcore::ReqSignalModeChange, aquirerId, mode));
}

int SignalPassiveRestart() {
  return sendLogged("SignalPassiveRestart", ktcore::buildRequest(ktcore::ReqSignalPassiveRestart));
}

int SignalLogSettingsChanged() {
  return sendLogged("SignalLogSettingsChanged", ktcore::buildRequest(ktcore::ReqSignalLogSettingsChanged));
}

int SignalDumpPassiveList() {
  return sendLogged("SignalDumpPassiveList", ktcore::buildRequest(ktcore::ReqSignalDumpPassiveList));
}

std::vector<uint8_t> ItemDirtyRequest(const config::ItemDirtyChange &c) {
  const int32_t ids[5] = {c.GraphId, c.ElementIndex, c.TargetId, c.WorkspaceNumber, c.ActionId};
  uint8_t kind = 255;
  int32_t id = -1;
  bool allUnused = true;
  for (int32_t v : ids) allUnused = allUnused && v == -1;
  if (allUnused && c.Change == 255) {
    kind = 5;
  } else {
    for (uint8_t k = 0; k < 5; ++k) {
      if (ids[k] != -1) {
        kind = k;
        id = ids[k];
        break;
      }
    }
    if (kind == 255 && c.Flag == 1) {
      kind = 6;
      id = 0;
    }
  }
  return ktcore::buildItemDirty(kind, id, c.Change);
}

int SignalItemDirty(const config::ItemDirtyChange &change) {
  if (platform::registry::EditScope::Open()) {
    platform::registry::EditScope::AfterStored([change] { SignalItemDirty(change); });
    return 0;
  }
  return sendLogged("SignalItemDirty", ItemDirtyRequest(change));
}

int SignalAlerterRestart() {
  return sendLogged("SignalAlerterRestart", ktcore::buildRequest(ktcore::ReqSignalAlerterRestart));
}

int SignalHistoryClear(int32_t targetId) {
  return sendLogged("SignalHistoryClear", ktcore::buildRequest(ktcore::ReqSignalHistoryClear, targetId));
}

config::AquirerSignals &Signals() {
  // Never freed, like g(): the instance threads signal through it.
  static HelperSignals *signals = new HelperSignals;
  return *signals;
}

// --- Pipes -------------------------------------------------------------------

void InitPipeHelperLock() { (void)g(); }

int Send(const uint8_t *bytes, size_t length) {
  std::lock_guard<std::mutex> lock(g().helperLock);
  return ktcore::ServerPipeClient::instance().send(std::span<const uint8_t>(bytes, length));
}

int OpenClientPipe(int maxTries) {
  std::lock_guard<std::mutex> lock(g().helperLock);
  return ktcore::ServerPipeClient::instance().open(maxTries);
}

int CloseClientPipe() {
  std::lock_guard<std::mutex> lock(g().helperLock);
  if (ktcore::ServerPipeClient::instance().close() == 0) return 0;
  CTargets::ClientLog(LogError, "CloseClientPipe: Failed %i, Error %i.", 1, 6);
  return 1;
}

bool ClientPipeOpen() { return ktcore::ServerPipeClient::instance().isOpen(); }

int OpenCommPipe(int32_t window) {
  std::lock_guard<std::mutex> lock(g().serverLock);
  g().consoleWindow.store(window);
  g().closing.store(false);
  g().server = std::make_unique<ktcore::AppPipeServer>();
  return g().server->start(window,
                           [](const ktcore::AppMessage &m) { DispatchPipeMessage(m.seq, m.type, m.payload); });
}

void CloseCommPipe() {
  std::lock_guard<std::mutex> lock(g().serverLock);
  g().closing.store(true);
  if (g().server) g().server->stop();
  g().server.reset();
}

int CommPipeInstanceThreads() {
  std::lock_guard<std::mutex> lock(g().serverLock);
  return g().server ? g().server->instanceThreads() : 0;
}

void DispatchPipeMessage(uint32_t n, uint8_t type, std::span<const uint8_t> payload) {
  const int seq = static_cast<int>(n);
  if (!ktcore::appMessageComplete(type, payload)) {
    CTargets::ClientLog(LogError, "PipingReceived %i: message type %i with %i payload bytes dropped, too short", seq,
                        static_cast<int>(type), static_cast<int>(payload.size()));
    return;
  }
  // The library's own part of types 1, 2, 5-9 (history rings, client pipe,
  // server pipe, aquirers) has run in the app-pipe server already.
  switch (type) {
    case ktcore::MsgCloseHistoryMaps:
      CTargets::ClientLog(LogDebug, "PipingReceived %i: Close History Map for TargetSeqID %i, by App %i", seq,
                          getLe32(payload.data()), appId());
      break;
    case ktcore::MsgOpenHistoryMaps:
      CTargets::ClientLog(LogDebug, "PipingReceived %i: Open History Map for TargetSeq %i, by App %i", seq,
                          getLe32(payload.data()), appId());
      break;
    case ktcore::MsgNotification: {
      CTargets::ClientLog(LogDebug, "PipingReceived %i: Notification by App %i", seq, appId());
      uint8_t copy[ktcore::kAlarmNotificationSize];
      std::memcpy(copy, payload.data(), sizeof copy);
      if (PipeWindows *w = windows()) {
        // Queued before the alarm itself, so the canvas sees the condition stored.
        std::array<uint8_t, ktcore::kAlarmNotificationSize> kept;
        std::memcpy(kept.data(), copy, kept.size());
        w->RunOnUiThread([kept] { storeCondition(kept.data()); });
        w->SendWorkspaceAlarm(copy);
      } else {
        storeCondition(copy);
      }
      break;
    }
    case ktcore::MsgLog:
      break;
    case ktcore::MsgRequestClientDisconnect:
      CTargets::ClientLog(LogDebug, "PipingReceived %i: RequestClientDisconnect by App %i", seq, appId());
      break;
    case ktcore::MsgRequestClientConnect:
      CTargets::ClientLog(LogDebug, "PipingReceived %i: RequestClientConnect by App %i", seq, appId());
      break;
    case ktcore::MsgOpenServer:
      CTargets::ClientLog(LogDebug, "PipingReceived %i: OpenServerPipe by App %i", seq, appId());
      break;
    case ktcore::MsgStartAllThreads:
      CTargets::ClientLog(LogDebug, "PipingReceived %i: StartAllThreads by App %i", seq, appId());
      break;
    case ktcore::MsgRequestAquirerReconnectAllClients:
      CTargets::ClientLog(LogDebug, "PipingReceived %i: PipeRequestAquirerReconnectAllClients by App %i", seq,
                          appId());
      break;
    case ktcore::MsgRequestRemoteClientList:
      CTargets::ClientLog(LogDebug, "PipingReceived %i: Remote ClientIP list", seq);
      replaceAgents(payload);
      break;
    case ktcore::MsgRequestStartupRemote:
      CTargets::ClientLog(LogDebug, "PipingReceived %i: RemoteClient online", seq);
      remoteClientOnline(payload);
      break;
    case ktcore::MsgItemDirty:
      CTargets::ClientLog(LogDebug, "PipingReceived %i: ItemDirty", seq);
      break;
    case ktcore::MsgGraphStartStop: {
      const int32_t targetId = getLe32(payload.data());
      CTargets::ClientLog(LogDebug, "PipingReceived %i: GraphStartStop for TargetID %i, State %i, by App %i", seq,
                          targetId, getLe32(payload.data() + 4), appId());
      if (PipeWindows *w = windows()) w->PostTargetListAlarm(targetId);
      break;
    }
    default:
      CTargets::ClientLog(LogError, "PipingReceived %i: Unknown", seq);
      break;
  }
}

}  // namespace PipeHelper
