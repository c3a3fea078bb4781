// The passive store of remote aquirers, the readers of the monitoring
// definition the passive server uses, DoRemote and UptimeReset.
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>

#include "core/alarm.h"
#include "core/app_state.h"
#include "core/aquirer_data.h"
#include "core/aquirer_thread.h"
#include "core/aquirer_why.h"
#include "core/map_state.h"
#include "core/passive_internal.h"
#include "core/script_host.h"
#include "core/target_identity.h"
#include "platform/held_folder.h"
#include "platform/clock.h"
#include "platform/registry.h"

namespace reg = platform::registry;

namespace ktcore::passive {

namespace {

constexpr const char *kCurrentKey = "SOFTWARE\\Keltrane\\Current";
constexpr const char *kNotificationsKey = "SOFTWARE\\Keltrane\\Notifications";
constexpr size_t kRecordSize = 3384;

// Byte offsets of the stored target record.
constexpr size_t kOffTargetId = 4, kOffWorkspace = 8, kOffValueKind = 12, kOffConsolidation = 13,
                 kOffSourceType = 14, kOffRole = 15, kOffGraphType = 16, kOffTimeout = 20, kOffRefresh = 24,
                 kOffValueMask = 48, kOffHost = 52, kOffRemoteHost = 307, kOffScriptFile = 1088,
                 kOffLanguage = 1348, kOffArgs = 1368, kOffOutput = 2900, kOffWarning = 3168, kOffCritical = 3184,
                 kOffOperator = 3200, kOffHostTest = 3201, kOffTitle = 3217;

// The record of `targetId`, read whole into 3384 bytes (a shorter value
// fills the first bytes). The registry status.
reg::Status readRecord(int32_t targetId, std::vector<uint8_t> &rec) {
  rec.assign(kRecordSize, 0);
  reg::Key key;
  reg::Status st = reg::openKey(reg::Hive::User, kCurrentKey, key);
  if (st != reg::Status::Success) return st;
  uint32_t n = kRecordSize;
  return key.queryValue("Target" + std::to_string(targetId), nullptr, rec.data(), &n);
}

int32_t i32At(const std::vector<uint8_t> &rec, size_t off) {
  int32_t v;
  std::memcpy(&v, rec.data() + off, 4);
  return v;
}

std::string textAt(const std::vector<uint8_t> &rec, size_t off, size_t width) {
  const char *p = reinterpret_cast<const char *>(rec.data() + off);
  return std::string(p, strnlen(p, width - 1));
}

// The aquirer's target id list ("Thread%iNumTargets", "Thread%iTargetIDs"
// of exactly count x 4 bytes); empty when unreadable.
std::vector<int32_t> aquirerTargets(int32_t aquirerId) {
  std::vector<int32_t> ids;
  reg::Key key;
  if (reg::openKey(reg::Hive::User, kCurrentKey, key) != reg::Status::Success) return ids;
  uint32_t count = 0;
  const std::string base = "Thread" + std::to_string(aquirerId);
  if (key.readDword(base + "NumTargets", count) != reg::Status::Success || count == 0 || count > (1u << 20))
    return ids;
  std::vector<uint8_t> bytes;
  if (key.readBinary(base + "TargetIDs", bytes, count * 4) != reg::Status::Success || bytes.size() != count * 4)
    return ids;
  ids.resize(count);
  std::memcpy(ids.data(), bytes.data(), bytes.size());
  return ids;
}

// A text value of the Notifications key into a buffer of `maxBytes`.
int readNotificationText(const std::string &name, std::string &out, uint32_t maxBytes) {
  reg::Key key;
  reg::Status st = reg::openKey(reg::Hive::User, kNotificationsKey, key);
  if (st == reg::Status::Success) st = key.readString(name, out, maxBytes);
  return static_cast<int>(reg::number(st));
}

std::string foldedFile(const std::string &path, bool &ok) {
  ok = false;
  // A script sent to an agent is read as a local one is: through the folder
  // walk, never from a folder or file another user could have written.
  std::string bytes, why;
  if (!platform::held::readFile(path, bytes, why)) {
    if (!why.empty() && why.find("(errno 2)") == std::string::npos)
      Log(LogError, "Remote script %s is refused: %s", path.c_str(), why.c_str());
    return {};
  }
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text.push_back(bytes[i]);
  }
  ok = true;
  return text;
}

}  // namespace

std::recursive_mutex &TargetInfoLock() { return server().targetInfoLock; }

PassiveStoreEntry *StoreEntry(int32_t id) {
  ServerState &s = server();
  if (id < 0 || static_cast<size_t>(id) >= s.store.size()) return nullptr;
  return s.store[static_cast<size_t>(id)].get();
}

int32_t StoreCount() { return static_cast<int32_t>(server().store.size()); }

bool StoreEntryCopy(int32_t id, PassiveStoreEntry &out) {
  std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
  PassiveStoreEntry *e = StoreEntry(id);
  if (e == nullptr) return false;
  out = *e;
  return true;
}

void WriteTargetUptime(int32_t targetId, const uint32_t uptime[3]) { ktcore::WriteTargetUptime(targetId, uptime); }

void AnnounceCondition(PassiveStoreEntry &entry, int32_t condition, const std::string &message, bool infoFromSlot,
                       bool writeInfo, int hostCheck, std::vector<int32_t> *seqIds) {
  for (TargetStoreStruct &t : entry.Targets) {
    if (seqIds) seqIds->push_back(t.TargetSeqId);
    if (t.UsageKind != 1) continue;
    SampleValueStruct previous{};
    uint32_t tick = 0;
    if (infoFromSlot) CTargets::PullValueV2(previous, tick, t.TargetSeqId, 0);
    else previous.SetInt32(3);
    SampleValueStruct sample{};
    sample.SetInt32(condition);
    std::string info = message;
    uint32_t uptime[3] = {0, 0, 0};
    {
      const ktcore::MapsHeld held;
      GlobalMapSlot *g = held.globalSlot(t.TargetSeqId);
      if (g != nullptr) {
        std::memcpy(uptime, g->Uptime, sizeof uptime);
        if (infoFromSlot) info.assign(g->InfoText, strnlen(g->InfoText, sizeof g->InfoText));
        if (writeInfo) snprintf(g->InfoText, sizeof g->InfoText, "%s", message.c_str());
      }
    }
    WriteTargetUptime(t.TargetId, uptime);
    CTargets::RRDPushValue(t.TargetSeqId, sample, 1, t.RateFlag != 0, t.Consolidation);
    CTargets::PushValueV2(sample, t.TargetSeqId);
    CTargets::PipeTargetStatus(t.Name, t.TargetSeqId, sample, previous, entry.Host.c_str(), info.c_str(),
                               t.WorkspaceId);
    if (t.HostCheck != 0 && hostCheck > 0) RegisterHostCheck(t.TargetSeqId, t.WorkspaceId, entry.Host);
    if (t.HostCheck != 0 && hostCheck < 0) UnregisterHostCheck(t.TargetSeqId, t.WorkspaceId);
  }
}

void ReleaseEntry(PassiveStoreEntry &entry) {
  {
    const ktcore::MapsHeld held;
    ThreadMapSlot *th = held.threadSlot(entry.AquirerSeqId);
    if (th != nullptr) {
      th->ThreadHandle = kThreadNotRunning;
      th->AquirerId = -1;
      th->Signal = kSignalStop;
    }
  }
  entry.AquirerId = -1;
  entry.StartPending = 1;
}

}  // namespace ktcore::passive

using namespace ktcore::passive;
namespace maps = ktcore::maps;

// --- Readers ----------------------------------------------------------------

int CTargets::ReadAquirerHost(int32_t aquirerId, std::string &out) {
  out.clear();
  std::vector<int32_t> ids = aquirerTargets(aquirerId);
  std::vector<uint8_t> rec;
  if (!ids.empty() && readRecord(ids[0], rec) == reg::Status::Success) out = textAt(rec, kOffHost, 255);
  return 0;
}

int CTargets::ReadAquirerAgent(int32_t aquirerId, std::string &out) {
  out.clear();
  std::vector<int32_t> ids = aquirerTargets(aquirerId);
  std::vector<uint8_t> rec;
  if (!ids.empty() && readRecord(ids[0], rec) == reg::Status::Success) out = textAt(rec, kOffRemoteHost, 255);
  return 0;
}

int CTargets::ReadTargetScriptName(int32_t targetId, std::string &out) {
  std::vector<uint8_t> rec;
  reg::Status st = readRecord(targetId, rec);
  if (st == reg::Status::Success) out = textAt(rec, kOffScriptFile, 260);
  return static_cast<int>(reg::number(st));
}

int CTargets::ReadTargetScriptLanguage(int32_t targetId, std::string &out) {
  std::vector<uint8_t> rec;
  reg::Status st = readRecord(targetId, rec);
  if (st == reg::Status::Success) out = textAt(rec, kOffLanguage, 20);
  return static_cast<int>(reg::number(st));
}

int CTargets::FillInArgs(std::string args[6], const std::string &host, int32_t timeout) {
  for (int i = 0; i < 6; ++i) {
    if (strcasecmp(args[i].c_str(), "<Host>") == 0) args[i] = host;
    else if (strcasecmp(args[i].c_str(), "<Timeout>") == 0) args[i] = std::to_string(timeout);
  }
  return 0;
}

int CTargets::ReadTargetScriptArgs(int32_t targetId, std::string &out, const std::string &host, int32_t timeout) {
  std::vector<uint8_t> rec;
  if (readRecord(targetId, rec) != reg::Status::Success) return 1;
  std::string args[6];
  for (int i = 0; i < 6; ++i) args[i] = textAt(rec, kOffArgs + static_cast<size_t>(i) * 255, 255);
  FillInArgs(args, host, timeout);
  out.clear();
  for (int i = 0; i < 6; ++i) out += "\"" + args[i] + "\"^,";
  out.resize(out.size() - 2);
  return 0;
}

int CTargets::ReadActionFile(int32_t actionId, std::string &out) {
  return readNotificationText("Notification" + std::to_string(actionId) + "File", out, 260);
}

int CTargets::ReadActionLanguage(int32_t actionId, std::string &out) {
  return readNotificationText("Notification" + std::to_string(actionId) + "Language", out, 50);
}

int CTargets::CountFileChars(const std::string &path) {
  if (path.empty()) return 0;
  bool ok = false;
  std::string text = foldedFile(path, ok);
  return ok ? static_cast<int>(text.size()) + 1 : 0;
}

int CTargets::ReadTextFile(const std::string &path, std::string &text, int &length) {
  text.clear();
  length = 0;
  if (path.empty()) return 1;
  bool ok = false;
  std::string content = foldedFile(path, ok);
  // The protocol carries file contents as text; a NUL would cut them.
  if (!ok || content.find('\0') != std::string::npos) return 2;
  text = content + "\n";
  length = static_cast<int>(text.size());
  return 0;
}

// --- The store --------------------------------------------------------------

bool CTargets::IsThreadPassive(int32_t aquirerId) {
  std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
  for (const auto &e : server().store)
    if (e->AquirerId == aquirerId) return true;
  return false;
}

int CTargets::PassiveZeroThreadCont(int32_t aquirerId) {
  std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
  for (const auto &e : server().store) {
    if (e->AquirerId != aquirerId) continue;
    const ktcore::MapsHeld held;
    ThreadMapSlot *th = held.threadSlot(e->AquirerSeqId);
    if (th != nullptr) th->Signal = kSignalStop;
    return 0;
  }
  return 1;
}

int CTargets::PassiveThreadSetupData(int32_t aquirerId, int32_t, int32_t agentSocket, uint32_t mode) {
  ServerState &s = server();
  // Held from finding the free slot until it is marked, so that no local
  // starter takes the same slot meanwhile.
  std::lock_guard<std::recursive_mutex> slots(ktcore::ThreadSlotLock());
  std::lock_guard<std::recursive_mutex> setup(s.threadSetupLock);
  {
    const ktcore::MapsHeld held;
    if (held.threadCount() == 0) {
      Log(LogError, "PassiveAquirerSetupData failed, Aquirer %i is empty!", aquirerId);
      return -1;
    }
  }
  int seq = -1;
  {
    std::lock_guard<std::recursive_mutex> info(s.targetInfoLock);
    for (const auto &e : s.store) {
      if (e->AquirerId != aquirerId) continue;
      seq = e->AquirerSeqId;
      const ktcore::MapsHeld held;
      ThreadMapSlot *th = held.threadSlot(seq);
      if (th != nullptr && th->ThreadHandle != 0) {
        Log(LogDebug,
            "PassiveThreadSetupData, Aquirer %i (AquirerSeqID %i) rejected, Aquirer is setup, Signal state %i",
            aquirerId, seq, th->Signal);
        return -1;
      }
      e->StartPending = 1;
      break;
    }
  }
  if (seq == -1) {
    seq = FindNextThreadSeqID();
    if (seq != -1) Log(LogDebug, "PassiveThreadSetupData, Aquirer %i assigned AquirerSeqID %i", aquirerId, seq);
  }
  const ktcore::MapsHeld held;
  ThreadMapSlot *th = held.threadSlot(seq);
  if (th == nullptr) {
    Log(LogError, "PassiveAquirerSetupData could not locate ThreadSeqID!");
    return -1;
  }
  th->ThreadHandle = kThreadPassive;
  th->Signal = kSignalRun;
  th->AvgRoundTime = 0;
  th->Word28 = 0;
  th->AquirerId = aquirerId;
  th->ScriptContext = 0;
  th->AgentSocket = agentSocket;
  th->Mode = static_cast<int32_t>(mode);
  th->StopEvent = th->AbandonEvent = th->WakeEvent = 0;
  return seq;
}

int CTargets::PassiveFindCreateStore(int32_t aquirerId, int32_t aquirerSeqId) {
  ServerState &s = server();
  std::lock_guard<std::recursive_mutex> info(s.targetInfoLock);
  for (size_t i = 0; i < s.store.size(); ++i) {
    if (s.store[i]->AquirerId != aquirerId) continue;
    Log(LogDebug, "PassiveFindCreateStore (existing) did not setup PassiveData, Aquirer %i (AquirerSeqID %i), StoreID %i",
        aquirerId, aquirerSeqId, static_cast<int>(i));
    return static_cast<int>(i);
  }
  for (size_t i = 0; i < s.store.size(); ++i) {
    if (s.store[i]->AquirerId != -1) continue;
    s.store[i]->AquirerId = aquirerId;
    Log(LogDebug,
        "PassiveFindCreateStore (re-use freed) did not setup PassiveData, Aquirer %i (AquirerSeqID %i), StoreID %i",
        aquirerId, aquirerSeqId, static_cast<int>(i));
    return static_cast<int>(i);
  }
  auto e = std::make_unique<PassiveStoreEntry>();
  e->AquirerId = aquirerId;
  e->StartPending = 1;
  s.store.push_back(std::move(e));
  const int id = static_cast<int>(s.store.size() - 1);
  Log(LogDebug, "PassiveFindCreateStore, Aquirer %i setup as StoreID %i", aquirerId, id);
  return id;
}

int CTargets::PassiveAddThreadToStore(int32_t aquirerId, const char *addressText, const char *identifier,
                                      int32_t agentSocket, uint32_t mode) {
  ServerState &s = server();
  const int maxThreads = GetMaxAvailThreads();
  if (aquirerId < 0 || aquirerId > maxThreads) {
    Log(LogError, "PassiveAddAquirerToStore, Aquirer %i outside of range (0-%i)", aquirerId, maxThreads);
    return -1;
  }
  const int client = PassiveFindClient(addressText, identifier);
  if (client == -1) {
    Log(LogDebug, "PassiveAddAquirerToStore, rejecting Aquirer %i from %s, not in ClientList", aquirerId,
        addressText ? addressText : "");
    return -1;
  }
  std::string clientAddress;
  {
    std::lock_guard<std::mutex> lock(s.clientLock);
    if (static_cast<size_t>(client) < s.clients.size()) clientAddress = AddressText(s.clients[client].Address);
  }
  if (aquirerTargets(aquirerId).empty()) {
    Log(LogDebug, "PassiveAddThreadToStore could not add Aquirer %i to Store, Aquirer has no targets", aquirerId);
    return -1;
  }
  // The thread slot and then the targets' slots (PassiveUpdateTargetInfo),
  // each found and marked with no other starter in between.
  std::lock_guard<std::recursive_mutex> threadSlots(ktcore::ThreadSlotLock());
  std::lock_guard<std::recursive_mutex> slots(ktcore::SlotAssignmentLock());
  std::lock_guard<std::recursive_mutex> setup(s.threadSetupLock);
  const int seq = PassiveThreadSetupData(aquirerId, 0, agentSocket, mode);
  if (seq == -1) {
    Log(LogDebug, "PassiveAddThreadToStore failed, Aquirer %i did not get AquirerSeqID", aquirerId);
    return -1;
  }
  const int storeId = PassiveFindCreateStore(aquirerId, seq);
  {
    std::lock_guard<std::recursive_mutex> info(s.targetInfoLock);
    PassiveStoreEntry *e = StoreEntry(storeId);
    e->AquirerSeqId = seq;
    e->ClientAddress = clientAddress;
  }
  PassiveUpdateTargetInfo(storeId, aquirerId, seq);
  Log(LogDebug, "PassiveAddThreadToStore added Aquirer %i (AquirerSeqID %i) to store, StoreID %i", aquirerId, seq,
      storeId);
  return storeId;
}

int CTargets::PassiveUpdateTargetInfo(int storeId, int32_t aquirerId, int32_t aquirerSeqId) {
  // Targets without a slot take one here.
  std::lock_guard<std::recursive_mutex> slots(ktcore::SlotAssignmentLock());
  std::lock_guard<std::recursive_mutex> info(TargetInfoLock());
  PassiveStoreEntry *e = StoreEntry(storeId);
  if (e == nullptr) return 0;
  Log(LogDebug, "PassiveUpdateTargetInfo, Aquirer %i setup as StoreID %i", aquirerId, storeId);
  e->Targets.clear();
  std::vector<int32_t> ids = aquirerTargets(aquirerId);
  e->Targets.resize(ids.size());
  e->AquirerId = aquirerId;
  e->AquirerSeqId = aquirerSeqId;
  e->TargetCount = static_cast<int32_t>(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    const int seq = TargetIDtoSeq(ids[i]);
    if (seq != -1) {
      e->Targets[i].TargetId = ids[i];
      e->Targets[i].TargetSeqId = seq;
    } else {
      PassiveSetTargetInfo(storeId, static_cast<int>(i), ids[i], aquirerId, aquirerSeqId);
    }
  }
  std::vector<int32_t> seqIds;
  std::vector<uint8_t> usage;
  for (size_t i = 0; i < ids.size(); ++i) {
    TargetStoreStruct &t = e->Targets[i];
    std::vector<uint8_t> rec;
    if (readRecord(ids[i], rec) == reg::Status::Success) {
      if (i == 0) {
        e->SourceType = rec[kOffSourceType];
        e->Host = textAt(rec, kOffHost, 255);
        e->Timeout = i32At(rec, kOffTimeout);
        e->RefreshRate = i32At(rec, kOffRefresh);
      }
      t.TargetId = i32At(rec, kOffTargetId) != 0 ? i32At(rec, kOffTargetId) : ids[i];
      t.Name = textAt(rec, kOffTitle, 151);
      std::memcpy(&t.Warning, rec.data() + kOffWarning, 16);
      std::memcpy(&t.Critical, rec.data() + kOffCritical, 16);
      t.Operator = static_cast<char>(rec[kOffOperator]);
      t.ValueMask = i32At(rec, kOffValueMask);
      t.UsageKind = rec[kOffRole];
      t.WorkspaceId = static_cast<uint32_t>(i32At(rec, kOffWorkspace));
      t.OutputIndex = i32At(rec, kOffOutput);
      t.ValueKind = rec[kOffValueKind];
      t.RateFlag = rec[kOffGraphType] == 1 ? 0 : 1;
      t.Consolidation = rec[kOffConsolidation];
      t.HostCheck = rec[kOffHostTest];
      std::vector<ktcore::ActionStoreStruct> lists;
      ktcore::LoadTargetActionLists({ids[i]}, lists);
      t.Actions = std::move(lists[0]);
    }
    for (ktcore::TargetActionStruct &action : t.Actions.Actions) action.LastRun = 0;
    seqIds.push_back(t.TargetSeqId);
    usage.push_back(t.UsageKind);
  }
  // RRDLoadV2 stops at the first target without a slot.
  if (!seqIds.empty()) {
    ktcore::ClaimTargetHistories(seqIds);
    RRDLoadV2(static_cast<int>(seqIds.size()), seqIds.data(), usage.data());
  }
  return 0;
}

int CTargets::PassiveSetTargetInfo(int storeId, int targetIndex, int32_t targetId, int32_t aquirerId,
                                   int32_t aquirerSeqId) {
  // Held from finding the free slot until its TargetId marks it taken.
  std::lock_guard<std::recursive_mutex> slots(ktcore::SlotAssignmentLock());
  std::lock_guard<std::recursive_mutex> info(TargetInfoLock());
  PassiveStoreEntry *e = StoreEntry(storeId);
  if (e == nullptr || targetIndex < 0 || static_cast<size_t>(targetIndex) >= e->Targets.size()) return 0;
  const int seq = ktcore::TakeTargetSeq(targetId);
  TargetStoreStruct &t = e->Targets[static_cast<size_t>(targetIndex)];
  t.TargetId = targetId;
  t.TargetSeqId = seq;
  if (seq == -1) {
    // No free slot: the target stays without one and receives nothing.
    Log(LogError, "PassiveSetTargetInfo: no free TargetSeqID for Target {%i} of Aquirer %i", targetId, aquirerId);
    return 0;
  }
  Log(LogDebug, "PassiveSetTargetInfo: Target {%i} assigned TargetSeqID %i for Aquirer %i (AquirerSeqID %i)",
      targetId, seq, aquirerId, aquirerSeqId);
  uint32_t uptime[3] = {0, 0, 0};
  reg::Key key;
  if (reg::openKey(reg::Hive::User, kCurrentKey, key) == reg::Status::Success)
    for (int i = 0; i < 3; ++i) {
      uint32_t v = 0;
      if (key.readDword("Target" + std::to_string(targetId) + "UpTime" + std::to_string(i), v) ==
          reg::Status::Success)
        uptime[i] = v;
    }
  {
    const ktcore::MapsHeld held;
    GlobalMapSlot *g = held.globalSlot(seq);
    if (g != nullptr) {
      held.setSlotTarget(seq, targetId);
      g->AquirerId = aquirerId;
      g->AquirerSeqId = aquirerSeqId;
      std::memcpy(g->Uptime, uptime, sizeof uptime);
      g->LastAlarmTime = 0;
      g->LastRoundTime = 0;
      snprintf(g->InfoText, sizeof g->InfoText, "Pending");
    }
  }
  AddTargetToHistoryList(seq);
  PipeOpenHistoryMaps(seq);
  return 0;
}

int CTargets::PassiveStoreFree() {
  std::lock_guard<std::recursive_mutex> info(TargetInfoLock());
  server().store.clear();
  return 0;
}

int CTargets::PassiveUDPStartThread(int32_t aquirerId, uint32_t mode) {
  ServerState &s = server();
  int storeId = -1;
  std::string clientAddress, host;
  {
    std::lock_guard<std::recursive_mutex> info(s.targetInfoLock);
    for (size_t i = 0; i < s.store.size(); ++i)
      if (s.store[i]->AquirerId == aquirerId) {
        storeId = static_cast<int>(i);
        clientAddress = s.store[i]->ClientAddress;
        host = s.store[i]->Host;
        break;
      }
  }
  // An aquirer whose agent is not connected waits for it: the agent's
  // "Ready" starts it (RequestStartupRemote, ktcore::RemoteHostIsAgent). Why
  // it does not poll meanwhile is noted for every app's rows, and logged once.
  auto agentAway = [aquirerId](const std::string &agent) {
    const bool news = ktcore::NoteWhyNotPolling(aquirerId, ktcore::WhyKind::AgentAway,
                                                "Waiting for the remote agent " + agent + " to connect");
    // Not an error: an agent away (restarting, or not yet connected after a
    // take-over) starts its aquirers when it connects.
    Log(news ? LogInfo : LogDebug,
        "PassiveUDPStartAquirer: Remote Script Aquirer not connected, Aquirer %i not started", aquirerId);
    return 1;
  };
  if (storeId != -1) {
    if (PassiveFindClient(clientAddress.c_str(), nullptr) == -1 && PassiveFindClient(nullptr, host.c_str()) == -1)
      return agentAway(host.empty() ? clientAddress : host);
  } else {
    std::string agent;
    ReadAquirerAgent(aquirerId, agent);
    if (agent.empty()) ReadAquirerHost(aquirerId, agent);
    std::string address;
    if (PassiveFindClient(nullptr, agent.c_str()) == -1) HostResolver(agent.c_str(), address);
    std::lock_guard<std::mutex> start(s.udpStartLock);
    storeId = PassiveAddThreadToStore(aquirerId, address.c_str(), agent.c_str(), -1, mode);
    if (storeId == -1) return agentAway(agent);
  }
  ktcore::ClearWhyNotPolling(aquirerId, ktcore::WhyKind::AgentAway);
  int32_t count = 0;
  int32_t seq = -1;
  {
    std::lock_guard<std::recursive_mutex> info(s.targetInfoLock);
    PassiveStoreEntry *e = StoreEntry(storeId);
    count = e->TargetCount;
    seq = e->AquirerSeqId;
  }
  const int again = PassiveThreadSetupData(aquirerId, count, -1, mode);
  if (again != -1) seq = again;
  PassiveUpdateTargetInfo(storeId, aquirerId, seq);
  {
    std::lock_guard<std::recursive_mutex> info(s.targetInfoLock);
    clientAddress = StoreEntry(storeId)->ClientAddress;
  }
  Log(LogDebug, "PassiveUDPStartAquirer: Sending start to passive %i, mode %i on client %s", storeId,
      static_cast<int>(mode), clientAddress.c_str());
  const std::string line = "Start " + std::to_string(storeId) + " " + std::to_string(mode);
  return PassiveUDPSend(line.c_str(), clientAddress.c_str());
}

int CTargets::DoRemote(int count, TargetStoreStruct *targets, const std::string &host, bool startPending,
                       const AllSampleValueStruct values[10], const std::string &message, int failureMode) {
  {
    const ktcore::MapsHeld held;
    if (held.globalCount() == 0) return 1;
  }
  auto setInfo = [](int seq, const std::string &text) {
    const ktcore::MapsHeld held;
    GlobalMapSlot *g = held.globalSlot(seq);
    if (g != nullptr) snprintf(g->InfoText, sizeof g->InfoText, "%s", text.c_str());
  };
  if (failureMode != 0) {
    for (int i = 0; i < count; ++i) {
      TargetStoreStruct &t = targets[i];
      // The text first: the change's announcement and log line say it.
      setInfo(t.TargetSeqId, message);
      HandleFailure(startPending, t.Name, t.TargetSeqId, host.c_str(), t.UsageKind, t.Warning, t.Critical,
                    static_cast<uint8_t>(t.Operator), message.c_str(), t.HostCheck != 0, t.Actions, t.WorkspaceId,
                    t.RateFlag != 0, t.Consolidation, t.ValueMask);
    }
    return 1;
  }
  char text[1400];
  for (int i = 0; i < count; ++i) {
    TargetStoreStruct &t = targets[i];
    if (t.UsageKind == 2) {
      const bool undefined = (values[0].Kind & kSampleKindNoValue) != 0 || (values[1].Kind & kSampleKindNoValue) != 0;
      if (undefined) {
        snprintf(text, sizeof text, "%s <UNDEF UNDEF>", message.c_str());
        setInfo(t.TargetSeqId, text);
      } else {
        snprintf(text, sizeof text, "%s <%g %g>", message.c_str(), values[1].DoubleValue, values[0].DoubleValue);
        setInfo(t.TargetSeqId, text);
        HandleCoord(t.TargetSeqId, values[1].DoubleValue, values[0].DoubleValue);
      }
      continue;
    }
    if (t.OutputIndex < 0 || t.OutputIndex > 9) continue;
    const AllSampleValueStruct &v = values[t.OutputIndex];
    SampleValueStruct sample{};
    if ((v.Kind & kSampleKindNoValue) != 0) {
      sample.SetKind(kSampleKindNoValue);
      snprintf(text, sizeof text, "%s <UNDEF>", message.c_str());
    } else if (t.ValueKind == kSampleKindUInt64) {
      std::memcpy(sample.Value, &v.Int64Value, 8);
      sample.Kind = v.Kind & 0x82;
      snprintf(text, sizeof text, "%s <%" PRId64 ">", message.c_str(), v.Int64Value);
    } else {
      std::memcpy(sample.Value, &v.DoubleValue, 8);
      sample.Kind = v.Kind & 0x42;
      snprintf(text, sizeof text, "%s <%g>", message.c_str(), v.DoubleValue);
    }
    setInfo(t.TargetSeqId, std::string(text, strnlen(text, 1023)));
    if (t.UsageKind == 0) HandleGauge(t.TargetSeqId, sample, t.RateFlag != 0, t.Consolidation);
    else if (t.UsageKind == 1)
      HandleAlarm(startPending, t.Name.substr(0, 99), t.TargetSeqId, sample, host.substr(0, 254).c_str(), t.Warning,
                  t.Critical, static_cast<uint8_t>(t.Operator), message.c_str(), t.HostCheck != 0, t.Actions,
                  t.WorkspaceId, t.RateFlag != 0, t.Consolidation, t.ValueMask, kConditionEvaluate);
  }
  return 0;
}

int CTargets::UptimeReset(int32_t targetId) {
  const int seq = TargetIDtoSeq(targetId);
  if (seq != -1) {
    const ktcore::MapsHeld held;
    GlobalMapSlot *g = held.globalSlot(seq);
    if (g != nullptr) std::memset(g->Uptime, 0, sizeof g->Uptime);
  }
  const uint32_t zero[3] = {0, 0, 0};
  WriteTargetUptime(targetId, zero);
  return 0;
}
