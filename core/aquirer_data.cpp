// Readers of the aquirer lists, target records, uptime counters and action
// lists; the host-check table; the clean-up of a thread's targets.
#include "core/aquirer_data.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <strings.h>

#include "core/app_state.h"
#include "core/map_state.h"
#include "core/summary_file.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/registry.h"
#include "platform/registry_quiet.h"
#include "platform/store_check.h"

namespace {

namespace reg = platform::registry;
namespace rec = ktcore::target_record;

constexpr const char *kCurrentKey = "SOFTWARE\\Keltrane\\Current\\";
constexpr const char *kNotificationsKey = "SOFTWARE\\Keltrane\\Notifications\\";

bool openCurrent(reg::Key &key) { return reg::openKey(reg::Hive::User, kCurrentKey, key) == reg::Status::Success; }

std::string targetValue(int32_t id) { return "Target" + std::to_string(id); }

// A list of `count` int32 values stored as exactly count x 4 bytes.
int readIdList(const std::string &name, int count, std::vector<int32_t> &ids) {
  reg::Key key;
  if (count <= 0 || !openCurrent(key)) return 1;
  if (static_cast<uint64_t>(count) * 4u > UINT32_MAX) return 1;
  const uint32_t want = static_cast<uint32_t>(count) * 4u;
  // The stored size first: a garbled count must not size the buffer.
  uint32_t size = 0;
  if (key.queryValue(name, nullptr, nullptr, &size) != reg::Status::Success || size != want) return 1;
  std::vector<int32_t> out(static_cast<size_t>(count));
  if (key.queryValue(name, nullptr, out.data(), &size) != reg::Status::Success || size != want) return 1;
  ids = std::move(out);
  return 0;
}

int32_t i32At(const std::vector<uint8_t> &r, size_t off) {
  int32_t v;
  std::memcpy(&v, r.data() + off, 4);
  return v;
}

SampleValueStruct sampleAt(const std::vector<uint8_t> &r, size_t off) {
  SampleValueStruct s;
  std::memcpy(&s, r.data() + off, sizeof s);
  return s;
}

// --- Host-check table ---

struct HostCheckEntry {
  int32_t seqId;
  int64_t address;        // network byte order, or -1 when the name does not resolve
  std::string name;       // kept only for an unresolved host
  uint32_t workspace;
};

std::mutex &hostLock() {
  static std::mutex m;
  return m;
}

// Never destroyed: aquirer threads may still read it while the process runs
// its exit handlers.
std::vector<HostCheckEntry> &hostTable() {
  static auto *t = new std::vector<HostCheckEntry>;
  return *t;
}

bool sameName(const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The address of `host`, or none when it stays a name: a dotted address, a
// name the table keeps unresolved, or a name that does not resolve. Under
// the table's lock (the look-up may block on the resolver, and every other
// look-up waits for it).
std::optional<uint32_t> hostAddress(const std::string &host) {
  if (auto a = platform::net::parseDottedQuad(host)) return a;
  for (const HostCheckEntry &e : hostTable())
    if (e.address == -1 && sameName(e.name, host)) return std::nullopt;
  return platform::net::resolveIPv4(host);
}

}  // namespace

namespace ktcore {

bool ReadTargetRecordBytes(int32_t targetId, std::vector<uint8_t> &record, uint32_t *storedSize) {
  reg::Key key;
  if (!openCurrent(key)) return false;
  return ReadTargetRecordBytes(key, targetId, record, storedSize);
}

bool OpenCurrentSettings(reg::Key &key) { return openCurrent(key); }

bool ReadTargetRecordBytes(const reg::Key &key, int32_t targetId, std::vector<uint8_t> &record,
                           uint32_t *storedSize) {
  std::vector<uint8_t> r(rec::kSize, 0);
  uint32_t size = rec::kSize;
  if (key.queryValue(targetValue(targetId), nullptr, r.data(), &size) != reg::Status::Success) return false;
  record = std::move(r);
  if (storedSize != nullptr) *storedSize = size;
  return true;
}

std::string RecordText(const std::vector<uint8_t> &record, size_t offset, size_t width) {
  if (offset >= record.size()) return {};
  width = std::min(width, record.size() - offset);
  const char *p = reinterpret_cast<const char *>(record.data() + offset);
  return std::string(p, strnlen(p, width));
}

int ReadThreadCount() {
  reg::Key key;
  uint32_t n = 0;
  if (openCurrent(key)) key.readDword("NumberThreads", n);
  return static_cast<int>(std::min<uint32_t>(n, INT32_MAX));
}

int ReadThreadIds(int count, std::vector<int32_t> &ids) { return readIdList("ThreadIDs", count, ids); }

int ReadThreadTargetCount(int32_t aquirerId, std::string *failure) {
  reg::Key key;
  uint32_t n = 0;
  reg::Status status = reg::openKey(reg::Hive::User, kCurrentKey, key);
  if (status == reg::Status::Success) status = key.readDword("Thread" + std::to_string(aquirerId) + "NumTargets", n);
  if (failure != nullptr) *failure = status == reg::Status::IoFailed ? reg::lastFailure() : std::string();
  return static_cast<int>(std::min<uint32_t>(n, INT32_MAX));
}

int ReadThreadTargetIds(int32_t aquirerId, int count, std::vector<int32_t> &ids) {
  return readIdList("Thread" + std::to_string(aquirerId) + "TargetIDs", count, ids);
}

void ReadTargetSourceType(int32_t targetId, uint8_t &type) {
  std::vector<uint8_t> r;
  if (ReadTargetRecordBytes(targetId, r)) type = r[rec::kSourceType];
}

void ReadTargetUptime(int32_t targetId, uint32_t uptime[3]) {
  reg::Key key;
  if (!openCurrent(key)) return;
  ReadTargetUptime(key, targetId, uptime);
}

void ReadTargetUptime(const reg::Key &key, int32_t targetId, uint32_t uptime[3]) {
  for (int i = 0; i < 3; ++i) {
    uint32_t v = 0;
    key.readDword(targetValue(targetId) + "UpTime" + std::to_string(i), v);
    uptime[i] = v;
  }
}

void WriteTargetUptime(int32_t targetId, const uint32_t uptime[3]) {
  reg::Key key;
  if (reg::createKey(reg::Hive::User, kCurrentKey, key) != reg::Status::Success) return;
  for (int i = 0; i < 3; ++i) key.writeDword(targetValue(targetId) + "UpTime" + std::to_string(i), uptime[i]);
}

namespace {

// The rounds of uptimes the store refused since the last one it took (one
// writer at a time: the queue's turn guards them), and since when.
struct UptimeFailures {
  uint64_t rounds = 0;
  int64_t since = 0;
};
UptimeFailures &uptimeFailures() {
  static UptimeFailures *failures = new UptimeFailures;
  return *failures;
}

// A refused round is said once, when the first is refused; the rest are
// counted and said with the line that tells that the uptimes are stored
// again.
void noteUptimesStored(bool stored, size_t targets) {
  UptimeFailures &f = uptimeFailures();
  const std::string file = reg::hiveFile(reg::Hive::User);
  if (!stored) {
    if (f.rounds++ == 0) {
      f.since = platform::clock::wallTime();
      std::fprintf(stderr,
                   "aquirers: the uptimes of %zu target%s could not be stored in %s (%s); the rounds that fail "
                   "from now on are counted and said once the store takes them again\n",
                   targets, targets == 1 ? "" : "s", file.c_str(), reg::lastFailure().c_str());
    }
    return;
  }
  if (f.rounds == 0) return;
  std::fprintf(stderr, "aquirers: the uptimes are stored in %s again; %llu round%s of uptimes could not be stored "
               "in the %lld s before\n",
               file.c_str(), static_cast<unsigned long long>(f.rounds), f.rounds == 1 ? "" : "s",
               static_cast<long long>(platform::clock::wallTime() - f.since));
  f.rounds = 0;
}

// One transaction for all of `uptimes`, tried again while another writer
// holds the store; value by value when no transaction can be had while it
// is busy. A store that cannot be written (a full disk, a read-only folder)
// is not asked again this round: its failure is said once (above), not a
// line per value and try.
void writeUptimeBatch(const std::vector<TargetUptime> &uptimes) {
  reg::QuietFailures quiet;
  bool busy = false;
  for (int attempt = 0; attempt < 6; ++attempt) {
    reg::Transaction tx(reg::Hive::User);
    if (tx.valid()) {
      reg::Key key;
      bool written = reg::createKey(reg::Hive::User, kCurrentKey, key) == reg::Status::Success;
      for (const TargetUptime &t : uptimes)
        for (int i = 0; i < 3 && written; ++i)
          written = key.writeDword(targetValue(t.targetId) + "UpTime" + std::to_string(i), t.uptime[i]) ==
                    reg::Status::Success;
      if (written && tx.commit() == reg::Status::Success) {
        noteUptimesStored(true, uptimes.size());
        return;
      }
    }
    busy = reg::lastFailureCause() == reg::StoreCause::Locked;
    if (!busy) break;
  }
  bool written = busy;
  if (busy) {
    for (const TargetUptime &t : uptimes) {
      reg::Key key;
      written = written && reg::createKey(reg::Hive::User, kCurrentKey, key) == reg::Status::Success;
      for (int i = 0; i < 3 && written; ++i)
        written = key.writeDword(targetValue(t.targetId) + "UpTime" + std::to_string(i), t.uptime[i]) ==
                  reg::Status::Success;
    }
  }
  noteUptimesStored(written, uptimes.size());
}

// The uptimes this process's aquirers still have to write, and whose turn
// it is. Never freed: an aquirer may still write while the process leaves.
struct UptimeQueue {
  std::mutex mu;
  std::condition_variable written;
  std::vector<TargetUptime> queued;
  uint64_t filling = 1;     // the batch that queued uptimes join
  uint64_t lastWritten = 0;  // batches up to this one are in the store
  bool writing = false;
};

UptimeQueue &uptimeQueue() {
  static UptimeQueue *queue = new UptimeQueue;
  return *queue;
}

}  // namespace

void WriteTargetUptimes(const std::vector<TargetUptime> &uptimes) {
  if (uptimes.empty()) return;
  // This process's aquirers take turns here rather than in the store's busy
  // wait, which sleeps in growing steps and lets a late writer time out
  // while others go ahead. A stop has a thousand aquirers writing at once:
  // whoever takes the turn writes everything queued meanwhile in one
  // transaction, and the others wait for that batch, not for a turn each
  // (one after another they took 33 ms each, the store's pages read afresh
  // for every transaction, and the last waited half a minute).
  UptimeQueue &q = uptimeQueue();
  std::unique_lock<std::mutex> lock(q.mu);
  q.queued.insert(q.queued.end(), uptimes.begin(), uptimes.end());
  const uint64_t mine = q.filling;
  while (q.lastWritten < mine) {
    if (q.writing) {
      q.written.wait(lock);  // wait-ok: another aquirer's batch, bounded by the store's own busy wait
      continue;
    }
    q.writing = true;
    std::vector<TargetUptime> batch;
    batch.swap(q.queued);
    const uint64_t number = q.filling++;
    lock.unlock();
    writeUptimeBatch(batch);
    lock.lock();
    q.writing = false;
    q.lastWritten = number;
    q.written.notify_all();
  }
}

void ReadTargetAction(int32_t actionId, TargetActionStruct &entry) {
  entry = TargetActionStruct{};
  reg::Key key;
  if (actionId < 0 || reg::openKey(reg::Hive::User, kNotificationsKey, key) != reg::Status::Success) return;
  std::string prefix = "Notification" + std::to_string(actionId);
  std::string file;
  if (key.readString(prefix + "File", file, 260) != reg::Status::Success || file.empty()) return;
  entry.ActionId = actionId;
  entry.File = file;
  key.readString(prefix + "Language", entry.Language, 128);
  key.readString(prefix + "Extras", entry.Extras, 512);
  key.readString(prefix + "OnHost", entry.OnHost, 512);
  uint32_t onAttempt = 3, renotify = 180;
  key.readDword(prefix + "OnAttempt", onAttempt);
  key.readDword(prefix + "ReNotifyAfterMins", renotify);
  entry.OnAttempt = static_cast<int32_t>(onAttempt);
  entry.ReNotifyMins = static_cast<int32_t>(renotify);
  uint8_t wait = 0;
  uint32_t size = 1;
  if (key.queryValue(prefix + "WaitForHost", nullptr, &wait, &size) != reg::Status::Success) wait = 0;
  entry.WaitForHost = wait;
  entry.Enabled = 1;
}

void LoadTargetActionLists(const std::vector<int32_t> &targetIds, std::vector<ActionStoreStruct> &lists,
                           const std::vector<int32_t> *actionCounts) {
  lists.assign(targetIds.size(), ActionStoreStruct{});
  reg::Key key;
  if (!openCurrent(key)) return;
  if (actionCounts != nullptr && actionCounts->size() != targetIds.size()) actionCounts = nullptr;
  for (size_t i = 0; i < targetIds.size(); ++i) {
    int32_t count;
    if (actionCounts != nullptr) {
      count = (*actionCounts)[i];
    } else {
      std::vector<uint8_t> r;
      if (!ReadTargetRecordBytes(targetIds[i], r)) continue;
      count = i32At(r, rec::kActionCount);
    }
    if (count <= 0 || count > INT32_MAX / 8) continue;
    // The list's stored size is asked first: a damaged count must not size a
    // buffer of gigabytes for a list that is not there.
    const std::string name = targetValue(targetIds[i]) + "Notifications";
    uint32_t size = 0;
    if (key.queryValue(name, nullptr, nullptr, &size) != reg::Status::Success ||
        size != static_cast<uint32_t>(count) * 8u)
      continue;
    std::vector<uint8_t> entries(size);
    if (key.queryValue(name, nullptr, entries.data(), &size) != reg::Status::Success || size != entries.size())
      continue;
    for (int32_t k = 0; k < count; ++k) {
      const uint8_t *e = entries.data() + 8 * k;
      int32_t actionId;
      std::memcpy(&actionId, e, 4);
      if (e[4] != 1 || e[5] != 1) continue;  // back-end and enabled only
      TargetActionStruct action;
      ReadTargetAction(actionId, action);
      lists[i].Actions.push_back(std::move(action));
    }
  }
}

void FreeActionLists(std::vector<ActionStoreStruct> &lists) { lists.clear(); }

int LoadTargetSettings(AquirerTargets &t) {
  // The arrays are sized before anything is read: the thread indexes them by
  // target whatever the store holds, and a target whose record is missing
  // keeps zero settings.
  size_t n = t.TargetIds.size();
  t.Names.assign(n, std::string());
  t.ValueKinds.assign(n, 0);
  t.RateFlags.assign(n, 0);
  t.Consolidations.assign(n, 0);
  t.AlarmFlags.assign(n, 0);
  t.WarningValues.assign(n, SampleValueStruct{});
  t.CriticalValues.assign(n, SampleValueStruct{});
  t.Operators.assign(n, 0);
  t.HostChecks.assign(n, 0);
  t.Workspaces.assign(n, 0);
  t.Masks.assign(n, 0);
  t.ActionCounts.assign(n, -1);
  t.ObjectIds.clear();
  t.Community.clear();
  reg::Key current;
  reg::Status st = reg::openKey(reg::Hive::User, kCurrentKey, current);
  if (st != reg::Status::Success) return static_cast<int>(reg::number(st));
  // The object ids and community need a record that holds the object id
  // field whole.
  constexpr uint32_t kSnmpFieldsEnd = rec::kObjectId + rec::kTextWidth;
  std::vector<uint8_t> r;
  for (size_t i = 0; i < n; ++i) {
    uint32_t stored = 0;
    if (!ReadTargetRecordBytes(current, t.TargetIds[i], r, &stored)) continue;
    t.ActionCounts[i] = i32At(r, rec::kActionCount);
    t.Names[i] = RecordText(r, rec::kTitle, rec::kTitleWidth);
    t.ValueKinds[i] = r[rec::kValueKind];
    t.RateFlags[i] = r[rec::kGraphType] != 1 ? 1 : 0;
    t.Consolidations[i] = r[rec::kConsolidation];
    t.AlarmFlags[i] = r[rec::kRole];
    t.WarningValues[i] = sampleAt(r, rec::kWarningValue);
    t.CriticalValues[i] = sampleAt(r, rec::kCriticalValue);
    t.Operators[i] = r[rec::kAlarmOperator];
    t.HostChecks[i] = r[rec::kHostTest];
    t.Workspaces[i] = static_cast<uint32_t>(i32At(r, rec::kWorkspace));
    t.Masks[i] = i32At(r, rec::kValueMask);
    if (i == 0) {
      t.SourceType = r[rec::kSourceType];
      t.Host = RecordText(r, rec::kHost, rec::kTextWidth);
      t.Timeout = i32At(r, rec::kTimeout);
      t.RefreshRate = static_cast<uint32_t>(i32At(r, rec::kRefreshRate));
      if (t.SourceType == kSourceSnmp) {
        t.ObjectIds.assign(n, std::string());
        if (stored >= kSnmpFieldsEnd) t.Community = RecordText(r, rec::kCommunity, rec::kTextWidth);
      }
    }
    if (!t.ObjectIds.empty() && stored >= kSnmpFieldsEnd) t.ObjectIds[i] = RecordText(r, rec::kObjectId, rec::kTextWidth);
  }
  return 0;
}

void RegisterHostCheck(int32_t seqId, uint32_t workspace, const std::string &host) {
  std::lock_guard<std::mutex> lock(hostLock());
  std::optional<uint32_t> address = hostAddress(host);
  for (HostCheckEntry &e : hostTable()) {
    if (e.workspace != workspace) continue;
    bool same = address ? e.address == static_cast<int64_t>(*address) : (e.address == -1 && sameName(e.name, host));
    if (same) {
      e.seqId = seqId;
      return;
    }
  }
  hostTable().push_back(
      HostCheckEntry{seqId, address ? static_cast<int64_t>(*address) : -1, address ? std::string() : host, workspace});
}

int UnregisterHostCheck(int32_t seqId, uint32_t workspace) {
  std::lock_guard<std::mutex> lock(hostLock());
  auto &t = hostTable();
  auto it = std::find_if(t.begin(), t.end(),
                         [&](const HostCheckEntry &e) { return e.seqId == seqId && e.workspace == workspace; });
  if (it == t.end()) return 1;
  t.erase(it);
  return 0;
}

int32_t FindHostCheck(const std::string &host, uint32_t workspace) {
  std::lock_guard<std::mutex> lock(hostLock());
  // Without a host check in the workspace nothing can match: the name is
  // not looked up (an alarm target asks every round, and a name that is no
  // address costs the resolver each time).
  if (std::none_of(hostTable().begin(), hostTable().end(),
                   [&](const HostCheckEntry &e) { return e.workspace == workspace; }))
    return -1;
  std::optional<uint32_t> address = hostAddress(host);
  for (const HostCheckEntry &e : hostTable()) {
    if (e.workspace != workspace) continue;
    if (address ? e.address == static_cast<int64_t>(*address) : (e.address == -1 && sameName(e.name, host)))
      return e.seqId;
  }
  return -1;
}

void ClearHostChecks() {
  std::lock_guard<std::mutex> lock(hostLock());
  hostTable().clear();
}

}  // namespace ktcore

void CTargets::CleanupThreadData(int32_t, int count, const int32_t *seqIds) {
  if (seqIds == nullptr) return;
  for (int i = 0; i < count; ++i) {
    if (seqIds[i] < 0) continue;  // a target that never had a slot
    int32_t targetId;
    {
      const ktcore::MapsHeld held;
      targetId = held.globalSlotTargetId(seqIds[i]);
    }
    if (targetId >= 0) summary::closeTarget(targetId);  // its summary files stay closed until it runs again
    // The ring keeps its samples: the target finds them again when it runs
    // again, in this aquirer app or the next one.
    RemoveTargetFromHistoryList(seqIds[i], 0);
    PipeCloseHistoryMaps(seqIds[i]);
  }
}

void FreeHostCache() { ktcore::ClearHostChecks(); }
