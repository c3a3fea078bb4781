#include "deskband/band_pipe_helper.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "core/targets.h"
#include "deskband/band_log.h"
#include "deskband/band_membership.h"
#include "platform/byte_order.h"

namespace band {

namespace {

// The band window's private message: reload the graph.
constexpr uint32_t kMsgReload = 9998;

using platform::getLe32;

struct CommPipe {
  std::mutex mu;
  std::unique_ptr<ktcore::AppPipeServer> server;
};

// Made once and never destroyed: the detached shutdown monitor closes the
// app pipe through it, possibly while the process exits and static objects
// are destroyed. The module is never unmapped (linked -z nodelete).
CommPipe &comm() {
  static auto *c = new CommPipe;
  return *c;
}

int appId() { return CTargets::GetAppID(BandJoinedWindow()); }

void itemDirty(const ktcore::AppMessage &m) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: ItemDirty by App %i", m.seq, appId());
  // The aquirer app forwards request 16 whole: the request's own code byte
  // comes first, then the kind, the id and the change.
  const uint8_t kind = m.payload[1];
  const int32_t id = getLe32(m.payload.data() + 2);
  const uint32_t window = BandLastWindow();
  for (const ReloadPost &p : ItemChangeReloads(kind, id, JoinedGraphId(), JoinedTargetMatches(id))) {
    BandLog("PipingReceived: posting reload 0x%x %i to 0x%x", static_cast<unsigned>(p.wParam),
            static_cast<int>(p.lParam), window);
    PostBandMessage(window, kMsgReload, p.wParam, p.lParam);
  }
}

void remoteClientOnline(const ktcore::AppMessage &m) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: RemoteClient online", m.seq);
  uint32_t address;
  std::memcpy(&address, m.payload.data(), sizeof address);
  const bool named = getLe32(m.payload.data() + 4) != 0;
  std::string name;
  if (named && m.payload.size() > 8) {
    const char *text = reinterpret_cast<const char *>(m.payload.data() + 8);
    name.assign(text, strnlen(text, m.payload.size() - 8));
  }
  OnRemoteClientOnline(address, named ? name.c_str() : nullptr);
}

// --- The aquirer app's messages ----------------------------------------------
// The app-pipe server has done the library's part of each already; these add
// the band's log lines and its own work.

void onCloseHistoryMaps(const ktcore::AppMessage &m) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: Close History Map for TargetSeqID %i by App %i", m.seq,
                      getLe32(m.payload.data()), appId());
}

void onOpenHistoryMaps(const ktcore::AppMessage &m) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: Open History Map for TargetSeqID %i Map by App %i", m.seq,
                      getLe32(m.payload.data()), appId());
}

// Alarm notifications, log messages, the remote agents' list, alerter
// restarts and graph start-stop states: nothing for the band (the server has
// counted them as received).
void onNothing(const ktcore::AppMessage &) {}

void onRequestClientDisconnect(const ktcore::AppMessage &m) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: RequestClientDisconnect by App %i", m.seq, appId());
}

void onRequestClientConnect(const ktcore::AppMessage &m) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: RequestClientConnect by App %i", m.seq, appId());
}

void onOpenServer(const ktcore::AppMessage &m) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: OpenServerPipe by App %i", m.seq, appId());
}

void onStartAllThreads(const ktcore::AppMessage &m) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: StartAllThreads by App %i", m.seq, appId());
}

void onReconnectAllClients(const ktcore::AppMessage &m) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: PipeRequestAquirerReconnectAllClients by App %i", m.seq,
                      appId());
}

void onHistoryClear(const ktcore::AppMessage &m) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: HistoryClear", m.seq);
}

// Type 18 (history clear) is logged only; it has no name among the app
// messages because no app acts on it.
constexpr uint8_t kMsgHistoryClear = 18;

struct Handler {
  uint8_t type;
  void (*handle)(const ktcore::AppMessage &);
};

constexpr Handler kHandlers[] = {
    {ktcore::MsgCloseHistoryMaps, onCloseHistoryMaps},
    {ktcore::MsgOpenHistoryMaps, onOpenHistoryMaps},
    {ktcore::MsgNotification, onNothing},
    {ktcore::MsgLog, onNothing},
    {ktcore::MsgRequestClientDisconnect, onRequestClientDisconnect},
    {ktcore::MsgRequestClientConnect, onRequestClientConnect},
    {ktcore::MsgOpenServer, onOpenServer},
    {ktcore::MsgStartAllThreads, onStartAllThreads},
    {ktcore::MsgRequestAquirerReconnectAllClients, onReconnectAllClients},
    {ktcore::MsgRequestRemoteClientList, onNothing},
    {ktcore::MsgRequestStartupRemote, remoteClientOnline},
    {ktcore::MsgItemDirty, itemDirty},
    {ktcore::MsgAlerterRestart, onNothing},
    {kMsgHistoryClear, onHistoryClear},
    {ktcore::MsgGraphStartStop, onNothing},
};

}  // namespace

std::vector<ReloadPost> ItemChangeReloads(uint8_t kind, int32_t id, int32_t graphId, int targetMatches) {
  std::vector<ReloadPost> posts;
  switch (kind) {
    case 0:
      if (id == graphId) posts.push_back({0, 0});
      break;
    case 2:
      for (int i = 0; i < targetMatches; ++i) posts.push_back({0, id});
      break;
    case 5:
    case 6:
      posts.push_back({0, 0});
      break;
    default:
      break;
  }
  return posts;
}

int BandPipeHelper::OpenCommPipe(int32_t window) {
  CTargets::ClientLog(LogDebug, "ServicePipeHelper::OpenCommPipe: Starting, Pipe Name is \\\\.\\pipe\\%s.",
                      ktcore::appPipeName(window).c_str());
  auto server = std::make_unique<ktcore::AppPipeServer>();
  if (server->start(window, [](const ktcore::AppMessage &m) { PipingReceived(m); }) != 0) {
    CTargets::ClientLog(LogError,
                        "ServicePipeHelper::OpenCommPipe: Client Server Pipe failed to Open, INVALID_HANDLE_VALUE.");
    return 1;
  }
  CommPipe &c = comm();
  std::lock_guard<std::mutex> lock(c.mu);
  c.server = std::move(server);
  return 0;
}

void BandPipeHelper::CloseCommPipe() {
  std::unique_ptr<ktcore::AppPipeServer> server;
  {
    CommPipe &c = comm();
    std::lock_guard<std::mutex> lock(c.mu);
    server.swap(c.server);
  }
  if (!server) return;
  CTargets::ClientLog(LogDebug, "ServicePipeHelper::OpenCommPipe: Client Server Pipe: Received close signal.");
  server->stop();
  CTargets::ClientLog(LogDebug, "ServicePipeHelper::OpenCommPipe: Client Server Pipe is exiting.");
}

void BandPipeHelper::PipingReceived(const ktcore::AppMessage &m) {
  for (const Handler &h : kHandlers)
    if (h.type == m.type) return h.handle(m);
  CTargets::ClientLog(LogError, "PipingReceived %u: Unknown", m.seq);
}

int BandPipeHelper::OpenClientPipe() { return ktcore::ServerPipeClient::instance().open(-1); }

int BandPipeHelper::CloseClientPipe() { return ktcore::ServerPipeClient::instance().close(); }

int BandPipeHelper::Send(std::span<const uint8_t> request) { return ktcore::ServerPipeClient::instance().send(request); }

int BandPipeHelper::BandRequestServerConnect(int32_t window) {
  CTargets::ClientLog(LogDebug, "Piping Send: Request Server Connect for 0x%x", static_cast<unsigned>(window));
  return Send(ktcore::buildRequest(ktcore::ReqOpenClientPipe, window));
}

int BandPipeHelper::BandRequestServerDisconnect(int32_t window) {
  CTargets::ClientLog(LogDebug, "Piping Send: Request Server Disconnect");
  // A band that left holding the aquirer role stopped the server pipe
  // itself: no one is left to close its client pipe.
  if (!ktcore::ServerPipeClient::instance().hasReceiver()) return 0;
  return Send(ktcore::buildRequest(ktcore::ReqRequestServerDisconnect, window));
}

int BandPipeHelper::BandSignalThreadStart(int32_t aquirer, int32_t mode) {
  CTargets::ClientLog(LogDebug, "Piping Send: SignalThreadStart");
  return Send(ktcore::buildRequest(ktcore::ReqSignalThreadStart, aquirer, mode));
}

}  // namespace band
