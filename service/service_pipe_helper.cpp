#include "platform/peer_lines.h"
#include "platform/byte_order.h"
#include "service/service_pipe_helper.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "console/config/app_settings.h"
#include "core/pipes.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "platform/pipe.h"
#include "platform/sync.h"
#include "service/aquirer_plans.h"
#include "service/service_hooks.h"
#include "service/service_state.h"
#include "service/web_model.h"

namespace ktservice {

namespace {

using platform::pipe::Error;
using platform::pipe::Pipe;

using platform::getLe32;

int myAppId() { return CTargets::GetAppID(kServiceWindow); }

// The condition is a double on the wire; anything a 32-bit condition cannot
// hold (a damaged or foreign message) is kept as -1, "Pending", instead of
// being converted with undefined behaviour.
int32_t conditionWord(double condition) {
  if (!std::isfinite(condition) || condition <= -2147483649.0 || condition >= 2147483648.0) return -1;
  return static_cast<int32_t>(condition);
}

struct CommServer {
  std::mutex mu;
  std::thread thread;
  platform::sync::Event stop;
  std::atomic<bool> ready{false};
  std::list<std::thread> instances;
  std::list<std::shared_ptr<Pipe>> pipes;
};

CommServer &comm() {
  // Never freed: its instance threads may still run while statics are destroyed at exit.
  static CommServer *s = new CommServer;
  return *s;
}

std::array<ItemDirtyQueue, kItemDirtyKinds> &queues() {
  // Never freed: filled by the comm server's threads, which outlive static destruction.
  static auto *q = new std::array<ItemDirtyQueue, kItemDirtyKinds>;
  return *q;
}

void PipeInstanceThread(std::shared_ptr<Pipe> pipe) {
  const platform::peer_lines::Scope peerLines(pipe->peerName(), true);
  CTargets::ClientLog(LogDebug, "ServicePipeHelper::PipeInstanceThread: Starting, PipeHandle 0x%x",
                      static_cast<unsigned>(pipe->fd()));
  std::vector<uint8_t> buf;
  Error e;
  for (;;) {
    e = pipe->read(&buf, ktcore::kPipeBufferSize);
    if (e != Error::None) break;
    if (buf.empty()) continue;
    if (buf.size() < 5) {
      // Not even a sequence number and a type: counted, nothing to act on.
      CTargets::IncreasePostsRec();
      CTargets::ClientLog(LogError, "PipingReceived: message of %i bytes dropped, too short",
                          static_cast<int>(buf.size()));
      continue;
    }
    ServicePipeHelper::PipingReceived(static_cast<uint32_t>(getLe32(buf.data())),
                                      std::span<const uint8_t>(buf).subspan(4));
  }
  if (e == Error::BrokenPipe)
    CTargets::ClientLog(LogDebug, "ServicePipeHelper::PipeInstanceThread: Closing Client listening pipe");
  else
    CTargets::ClientLog(LogError, "ServicePipeHelper::PipeInstanceThread: Closing Client listening pipe, Error %d",
                        static_cast<int>(e));
  pipe->disconnect();
  CTargets::ClientLog(LogDebug, "ServicePipeHelper::PipeInstanceThread: Client Server pipe Thread Instance is exiting.");
}

void itemDirty(uint32_t seq, std::span<const uint8_t> m) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: ItemDirty by App %i", seq, myAppId());
  // The aquirer app forwards request 16 whole: after the type byte come the
  // request's own code byte, the kind, the id and the change.
  uint8_t kind = m[2];
  int32_t id = getLe32(m.data() + 3);
  uint8_t change = m[7];
  ServiceGlobals &g = globals();
  if (kind == ktcore::DirtyBandGraph) {
    int32_t band = -1;
    if (config::ReadBandGraphId(band) != 0) band = -1;
    g.ServiceBandGraphId = band;
  } else if (kind == ktcore::DirtyAll) {
    std::lock_guard<std::shared_mutex> lock(g.ModelLock);
    serviceHooks().Model->ReloadWebModel();
  } else if (kind < kItemDirtyKinds && !ItemDirtyIdInRange(kind, id)) {
    // The web model's tables grow to the ids they are told of: an id no
    // table holds would make them grow until memory runs out.
    CTargets::ClientLog(LogError, "PipingReceived %u: ItemDirty kind %i id %i dropped, out of range", seq, kind, id);
  } else if (kind < kItemDirtyKinds) {
    std::lock_guard<std::shared_mutex> lock(g.ModelLock);
    ItemDirtyQueue &q = queues()[kind];
    q.append(id, change);
    if (q.count() > kItemDirtyApplyAbove) serviceHooks().Model->ApplyItemDirtyQueue(kind, q);
  }
}

}  // namespace

std::array<ItemDirtyQueue, kItemDirtyKinds> &itemDirtyQueues() { return queues(); }

void InitItemDirtyQueues() {
  for (ItemDirtyQueue &q : queues()) q.clear();
}

void FreeItemDirtyQueues() {
  for (ItemDirtyQueue &q : queues()) q.free();
}

// --- App pipe server -----------------------------------------------------------

void ServicePipeHelper::StartCommPipe(int32_t window) {
  CommServer &s = comm();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.thread.joinable()) return;
  s.ready = false;
  s.stop = platform::sync::Event::create(platform::sync::Event::Reset::manual);
  s.thread = std::thread([window] { OpenCommPipe(window); });
}

bool ServicePipeHelper::CommPipeReady() { return comm().ready.load(); }

int ServicePipeHelper::OpenCommPipe(int32_t window) {
  CommServer &s = comm();
  std::string name = ktcore::appPipeName(window);
  CTargets::ClientLog(LogDebug, "ServicePipeHelper::OpenCommPipe: Starting, Pipe Name is \\\\.\\pipe\\%s.",
                      name.c_str());
  Error err = Error::None;
  platform::pipe::ServerOptions options(platform::pipe::Instances::Unlimited, -1);
  options.onRefused = [name](uid_t uid, gid_t gid, pid_t pid) {
    CTargets::ClientLog(LogError, "%s",
                        platform::pipe::refusedPeerText("Client Server Pipe " + name, uid, gid, pid).c_str());
  };
  platform::pipe::Server server = platform::pipe::Server::create(name, options, &err);
  s.ready = true;
  if (!server.valid() || !s.stop.valid()) {
    CTargets::ClientLog(LogError,
                        "ServicePipeHelper::OpenCommPipe: Client Server Pipe failed to Open, INVALID_HANDLE_VALUE.");
    return 1;
  }
  int result = 0;
  for (;;) {
    auto pipe = std::make_shared<Pipe>();
    Error e = server.accept(pipe.get(), platform::pipe::kInfinite, s.stop.fd());
    if (e == Error::None) {
      std::lock_guard<std::mutex> lock(s.mu);
      try {
        s.instances.emplace_back([pipe] { PipeInstanceThread(pipe); });
        s.pipes.push_back(pipe);
      } catch (const std::system_error &ex) {
        CTargets::ClientLog(LogError,
                            "ServicePipeHelper::OpenCommPipe: Client Server Pipe: thread failed to create thread, "
                            "Error: %i",
                            ex.code().value());
      }
      continue;
    }
    if (e == Error::OperationAborted) {
      CTargets::ClientLog(LogDebug, "ServicePipeHelper::OpenCommPipe: Client Server Pipe: Received close signal.");
      break;
    }
    CTargets::ClientLog(LogError,
                        "ServicePipeHelper::OpenCommPipe: Client Server Pipe failed to Open, INVALID_HANDLE_VALUE.");
    result = 1;
    break;
  }
  server.close();
  std::list<std::thread> instances;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    for (auto &p : s.pipes) p->disconnect();
    s.pipes.clear();
    instances.swap(s.instances);
  }
  // An instance thread may be reopening the client pipe (type 6): the
  // service is leaving, so that ends now.
  ktcore::ServerPipeClient::instance().close();
  // wait-ok: the service's pipe threads at their end, never an aquirer's
  for (std::thread &t : instances) t.join();
  CTargets::ClientLog(LogDebug, "ServicePipeHelper::OpenCommPipe: Client Server Pipe is exiting.");
  return result;
}

void ServicePipeHelper::CloseCommPipe() {
  CommServer &s = comm();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.stop.valid()) s.stop.set();
}

void ServicePipeHelper::JoinCommPipe() {
  CommServer &s = comm();
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    t.swap(s.thread);
  }
  // wait-ok: the service's pipe threads at their end, never an aquirer's
  if (t.joinable()) t.join();
}

namespace {

// A message from the aquirer app: its number, the type byte and payload, and
// the payload alone.
struct Received {
  uint32_t seq;
  std::span<const uint8_t> message;
  std::span<const uint8_t> payload;
};

void onCloseHistoryMaps(const Received &r) {
  int32_t id = getLe32(r.payload.data());
  CTargets::ClientLog(LogDebug, "PipingReceived %u: Close History Map for TargetSeqID %i by App %i", r.seq, id,
                      myAppId());
  CTargets::RemoveTargetFromHistoryList(id, 0);
}

void onOpenHistoryMaps(const Received &r) {
  int32_t id = getLe32(r.payload.data());
  CTargets::ClientLog(LogDebug, "PipingReceived %u: Open History Map for TargetSeqID %i Map by App %i", r.seq, id,
                      myAppId());
  CTargets::AddTargetToHistoryList(id);
}

void onNotification(const Received &r) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: Notification by App %i", r.seq, myAppId());
  const ServiceHooks &hooks = serviceHooks();
  std::array<uint8_t, ktcore::kAlarmNotificationSize> n;
  std::memcpy(n.data(), r.payload.data(), n.size());
  hooks.Alerter->StateTracker(n.data());
  int32_t targetId = getLe32(n.data());
  double condition;
  std::memcpy(&condition, n.data() + 8, sizeof condition);
  std::lock_guard<std::shared_mutex> lock(globals().ModelLock);
  hooks.Model->SetLastCondition(targetId, conditionWord(condition));
  hooks.Model->ApplyAlarmNotification(n.data());
}

void onLog(const Received &) {}

void onRequestClientDisconnect(const Received &r) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: RequestClientDisconnect by App %i", r.seq, myAppId());
  ServicePipeHelper::CloseClientPipe();
}

void onRequestClientConnect(const Received &r) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: RequestClientConnect by App %i", r.seq, myAppId());
  ServicePipeHelper::OpenClientPipe();
}

void onOpenServer(const Received &r) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: OpenServerPipe by App %i", r.seq, myAppId());
  // Only while an aquirer app is handing over: a late one after it gave
  // up would start a second server pipe.
  SharedAppTable *t = GetSharedAppTable();
  if (t != nullptr && t->IsShuttingDown == 0)
    CTargets::ClientLog(LogError, "PipingReceived %u: OpenServer ignored, no aquirer app is handing over", r.seq);
  else
    CTargets::StartupServerPipe();
}

void onStartAllThreads(const Received &r) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: StartAllThreads by App %i", r.seq, myAppId());
  std::vector<PlanEntry> starts;
  {
    std::shared_lock<std::shared_mutex> lock(globals().ModelLock);
    starts = WorkspaceAquirerStarts();
  }
  SendAquirerStarts(starts);
}

void onReconnectAllClients(const Received &r) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: PipeRequestAquirerReconnectAllClients by App %i", r.seq,
                      myAppId());
  CTargets::ReOpenAllClientPipes();
  CTargets::StartupPassive(false);
  CTargets::ThreadStartAll();
}

void onStartupRemote(const Received &r) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: RemoteClient online", r.seq);
  uint32_t address;
  std::memcpy(&address, r.payload.data(), sizeof address);
  bool named = getLe32(r.payload.data() + 4) != 0;
  std::string name;
  if (named) {
    const char *text = reinterpret_cast<const char *>(r.payload.data() + 8);
    name.assign(text, strnlen(text, r.payload.size() - 8));
  }
  std::shared_lock<std::shared_mutex> lock(globals().ModelLock);
  StartRemoteHostAquirers(address, named ? name.c_str() : nullptr);
}

void onItemDirty(const Received &r) { itemDirty(r.seq, r.message); }

void onAlerterRestart(const Received &r) {
  CTargets::ClientLog(LogDebug, "PipingReceived %u: Alerter Restart", r.seq);
  serviceHooks().Alerter->StartupAlerter(true);
}

void onHistoryClear(const Received &r) { CTargets::ClientLog(LogDebug, "PipingReceived %u: HistoryClear", r.seq); }

// Type 18 (history clear) is logged only; it has no name among the app
// messages because no app acts on it.
constexpr uint8_t kMsgHistoryClear = 18;

struct Handler {
  uint8_t type;
  void (*handle)(const Received &);
};

constexpr Handler kHandlers[] = {
    {ktcore::MsgCloseHistoryMaps, onCloseHistoryMaps},
    {ktcore::MsgOpenHistoryMaps, onOpenHistoryMaps},
    {ktcore::MsgNotification, onNotification},
    {ktcore::MsgLog, onLog},
    {ktcore::MsgRequestClientDisconnect, onRequestClientDisconnect},
    {ktcore::MsgRequestClientConnect, onRequestClientConnect},
    {ktcore::MsgOpenServer, onOpenServer},
    {ktcore::MsgStartAllThreads, onStartAllThreads},
    {ktcore::MsgRequestAquirerReconnectAllClients, onReconnectAllClients},
    {ktcore::MsgRequestStartupRemote, onStartupRemote},
    {ktcore::MsgItemDirty, onItemDirty},
    {ktcore::MsgAlerterRestart, onAlerterRestart},
    {kMsgHistoryClear, onHistoryClear},
};

}  // namespace

void ServicePipeHelper::PipingReceived(uint32_t seq, std::span<const uint8_t> m) {
  int8_t type = static_cast<int8_t>(m[0]);
  std::span<const uint8_t> payload = m.subspan(1);
  // These two mean nothing to the service, but the aquirer app counted them
  // as sent: count them as received too, or the last app's wait for the
  // counters to balance runs out on every shutdown.
  if (type == ktcore::MsgRequestRemoteClientList || type == ktcore::MsgGraphStartStop) {
    CTargets::IncreasePostsRec();
    return;
  }
  if (type >= ktcore::MsgCloseHistoryMaps && type <= ktcore::MsgGraphStartStop &&
      !ktcore::appMessageComplete(static_cast<uint8_t>(type), payload)) {
    CTargets::ClientLog(LogError, "PipingReceived %u: message type %i of %i bytes dropped, too short", seq, type,
                        static_cast<int>(m.size()));
    CTargets::IncreasePostsRec();
    return;
  }
  const Handler *handler = nullptr;
  for (const Handler &h : kHandlers)
    if (type >= 0 && h.type == static_cast<uint8_t>(type)) handler = &h;
  if (handler != nullptr)
    handler->handle(Received{seq, m, payload});
  else
    CTargets::ClientLog(LogError, "PipingReceived %u: Unknown", seq);
  CTargets::IncreasePostsRec();
}

// --- Client pipe and senders -------------------------------------------------------

int ServicePipeHelper::OpenClientPipe() { return ktcore::ServerPipeClient::instance().open(-1); }

int ServicePipeHelper::CloseClientPipe() { return ktcore::ServerPipeClient::instance().close(); }

int ServicePipeHelper::Send(const uint8_t *bytes, size_t length) {
  return ktcore::ServerPipeClient::instance().send(std::span<const uint8_t>(bytes, length),
                                                   "Client Send Message: failed to pipe message, Error: %i.");
}

namespace {
int sendRequest(const std::vector<uint8_t> &r) { return ServicePipeHelper::Send(r.data(), r.size()); }
}  // namespace

int ServicePipeHelper::RequestServerConnect(int32_t window) {
  CTargets::ClientLog(LogDebug, "Piping Send: Request Server Connect for 0x%x", static_cast<unsigned>(window));
  return sendRequest(ktcore::buildRequest(ktcore::ReqOpenClientPipe, window));
}

int ServicePipeHelper::RequestServerDisconnect(int32_t window) {
  CTargets::ClientLog(LogDebug, "Piping Send: Request Server Disconnect");
  // A service that left as the last app stopped the server pipe itself: no
  // one is left to close a client pipe.
  if (!ktcore::ServerPipeClient::instance().hasReceiver()) return 0;
  return sendRequest(ktcore::buildRequest(ktcore::ReqRequestServerDisconnect, window));
}

int ServicePipeHelper::SignalThreadStart(int32_t aquirer, int32_t mode) {
  CTargets::ClientLog(LogDebug, "Piping Send: SignalThreadStart");
  return sendRequest(ktcore::buildRequest(ktcore::ReqSignalThreadStart, aquirer, mode));
}

int ServicePipeHelper::SignalThreadReload(int32_t aquirer) {
  CTargets::ClientLog(LogDebug, "Piping Send: SignalThreadReload");
  return sendRequest(ktcore::buildRequest(ktcore::ReqSignalThreadReload, aquirer));
}

int ServicePipeHelper::SignalImmediateCheck(int32_t aquirer) {
  CTargets::ClientLog(LogDebug, "Piping Send: SignalImmediateCheck");
  return sendRequest(ktcore::buildRequest(ktcore::ReqSignalImmediateCheck, aquirer));
}

int ServicePipeHelper::SignalModeChange(int32_t aquirer, int32_t mode) {
  CTargets::ClientLog(LogDebug, "Piping Send: SignalModeChange");
  return sendRequest(ktcore::buildRequest(ktcore::ReqSignalModeChange, aquirer, mode));
}

}  // namespace ktservice
