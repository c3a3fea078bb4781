#include "console/config/target_table.h"

#include <algorithm>
#include <map>
#include <string>

#include <malloc.h>

#include "console/config/config_keys.h"
#include "console/config/id_list.h"
#include "console/config/item_records.h"
#include "console/config/store_services.h"
#include "core/summary_file.h"
#include "core/target_identity.h"
#include "platform/shm.h"
#include "platform/sync.h"

namespace config {

namespace reg = platform::registry;

namespace {

struct ListedAquirer {
  int32_t Id;
  std::vector<int32_t> Targets;
};

// Reads the aquirer list and every readable target list. False when the
// aquirer list itself cannot be read.
bool ReadAllLists(const reg::Key &key, std::vector<ListedAquirer> &out, int32_t &highestId) {
  out.clear();
  highestId = -1;
  std::vector<int32_t> aquirers;
  if (ReadIdList(key, "NumberThreads", "ThreadIDs", aquirers) != IdListResult::Read) return false;
  for (int32_t a : aquirers) {
    ListedAquirer entry{a, {}};
    std::vector<int32_t> targets;
    if (ReadIdList(key, ValueName("Thread", a, "NumTargets"), ValueName("Thread", a, "TargetIDs"),
                   targets) == IdListResult::Read) {
      for (int32_t t : targets) {
        if (t < 0 || t > kMaxTargetId) continue;  // no map entry could hold it
        entry.Targets.push_back(t);
        if (t > highestId) highestId = t;
      }
    }
    out.push_back(std::move(entry));
  }
  return true;
}

// One record: the previous table's copy, or the store's.
void FillRecord(const reg::Key *key, int32_t aquirer, int32_t t, const TargetTable *previous, TargetRecord &record) {
  int32_t old = -1;
  if (previous != nullptr && TargetIdToIndex(*previous, t, old)) {
    record = previous->Records[static_cast<size_t>(old)];
  } else if (key != nullptr) {
    ReadTargetRecord(t, record, key);
  }
  record.AquirerId = aquirer;
  record.TargetId = t;
}

// The texts an aquirer's targets hold alike (its host, community, script
// and remote agent) are held once between neighbouring records: a hundred
// thousand SNMP targets would otherwise hold as many copies of a thousand
// hosts. Each record still reads its own bytes.
void ShareRepeatedTexts(const TargetRecord &before, TargetRecord &record) {
  record.Host.shareIfSame(before.Host);
  record.Community.shareIfSame(before.Community);
  record.RemoteHost.shareIfSame(before.RemoteHost);
  record.ScriptFile.shareIfSame(before.ScriptFile);
  record.ScriptLanguage.shareIfSame(before.ScriptLanguage);
  for (size_t k = 0; k < record.ScriptArgs.size(); ++k) record.ScriptArgs[k].shareIfSame(before.ScriptArgs[k]);
}

// Records read from the store by this many threads at most, each a share
// of the list with its own connection and read transaction: a hundred
// thousand records come in at the start in a fraction of the time one
// thread takes. Below the threshold one thread reads them all.
constexpr size_t kRecordsPerReader = 8192;
constexpr unsigned kMaxReaders = 4;

void BuildTable(const reg::Key *key, const std::vector<ListedAquirer> &lists, int32_t highestId,
                const TargetTable *previous, TargetTable &result) {
  struct Listed {
    int32_t Aquirer, Target;
  };
  std::vector<Listed> order;
  for (const auto &a : lists)
    for (int32_t t : a.Targets) order.push_back({a.Id, t});
  result.Records.clear();
  result.Records.shrink_to_fit();
  const size_t readers = platform::sync::sharingThreads(order.size(), kRecordsPerReader, kMaxReaders);
  // A large table's pages are brought in by the readers' threads together
  // before its records are made: one thread touching a hundred megabytes
  // page by page was the slowest step of the console's start.
  if (readers > 1) {
    result.Records.reserve(order.size());
    platform::shm::prefaultWritable(result.Records.data(), order.size() * sizeof(TargetRecord),
                                    static_cast<unsigned>(readers));
  }
  result.Records.resize(order.size());
  auto fill = [&](size_t from, size_t to) {
    const reg::ReadSnapshot read(reg::Hive::User);
    for (size_t i = from; i < to; ++i) {
      FillRecord(key, order[i].Aquirer, order[i].Target, previous, result.Records[i]);
      if (i > from) ShareRepeatedTexts(result.Records[i - 1], result.Records[i]);
    }
  };
  const size_t fillers = key == nullptr ? 1 : readers;
  platform::sync::shareOut(order.size(), fillers, fill);
  // The readers' connections and page caches were freed in their own heaps,
  // which keep the pages otherwise: they go back to the system.
  if (fillers > 1) malloc_trim(0);
  // A target listed twice maps to its last record, as the lists read.
  result.IdMap.assign(static_cast<size_t>(highestId + 1), -1);
  for (size_t i = 0; i < order.size(); ++i) result.IdMap[static_cast<size_t>(order[i].Target)] = static_cast<int32_t>(i);
}

void ClearTargetHistory(int32_t id) {
  ClearSummaryFiles(id);
  reg::Key key;
  if (reg::openKey(reg::Hive::User, ConfigKeyPaths::Current, key) != reg::Status::Success) return;
  for (int32_t k = 0; k < 3; ++k) (void)key.deleteValue(ValueName2("Target", id, "UpTime", k));
}

bool TargetDirty(int32_t id) {
  CoreQueries *core = storeServices().Core;
  return core != nullptr && core->DirtyTargetTest(id);
}

// The first pass of the allocators: free map entries below the record count.
// The map may be shorter than the count (a target listed twice), so both
// bound it.
void FirstPass(const TargetTable &table, int32_t n, std::vector<int32_t> &out) {
  const int32_t bound = std::min(table.Count(), table.IdMapSize());
  for (int32_t i = 0; i < bound && static_cast<int32_t>(out.size()) < n; ++i) {
    if (table.IdMap[static_cast<size_t>(i)] == -1 && !TargetDirty(i) && !TargetHistoryHeld(i)) out.push_back(i);
  }
}

// Holds by target id, with their counts.
std::map<int32_t, int> &holds() {
  static auto *held = new std::map<int32_t, int>;  // never destroyed: a canvas may close after statics go
  return *held;
}

void hold(int32_t id) {
  if (id >= 0) ++holds()[id];
}

void release(int32_t id) {
  if (id < 0) return;
  const auto it = holds().find(id);
  if (it == holds().end()) return;
  if (--it->second > 0) return;
  holds().erase(it);
  DropHistoryOfGoneTarget(id);
}

}  // namespace

bool ReadListedTargets(const reg::Key &key, std::vector<ListedTarget> &out, int32_t &highestId) {
  out.clear();
  std::vector<ListedAquirer> lists;
  if (!ReadAllLists(key, lists, highestId)) return false;
  for (const ListedAquirer &a : lists)
    for (int32_t t : a.Targets) out.push_back({a.Id, t});
  return true;
}

bool TargetIdToIndex(const TargetTable &table, int32_t targetId, int32_t &index) {
  if (table.IdMap.empty() || targetId < 0 || targetId >= table.IdMapSize()) return false;
  const int32_t i = table.IdMap[static_cast<size_t>(targetId)];
  if (i < 0 || i >= table.Count()) return false;
  index = i;
  return true;
}

bool TargetHasAction(const TargetTable &table, int32_t actionId, uint8_t kind, int32_t targetId) {
  int32_t index = -1;
  if (!TargetIdToIndex(table, targetId, index)) return false;
  return FindTargetAction(table.Records[static_cast<size_t>(index)], kind, actionId) >= 0;
}

void LoadTargetTable(TargetTable &table) {
  // A hundred thousand records read as one: each read does not take and
  // give back the store's locks on its own.
  const reg::ReadSnapshot read(reg::Hive::User);
  reg::Key key;
  std::vector<ListedAquirer> lists;
  int32_t highest = -1;
  if (reg::openKey(reg::Hive::User, ConfigKeyPaths::Current, key) == reg::Status::Success) {
    if (!ReadAllLists(key, lists, highest)) lists.clear(), highest = -1;
  }
  TargetTable fresh;
  BuildTable(key.valid() ? &key : nullptr, lists, highest, nullptr, fresh);
  table = std::move(fresh);
}

void ReloadTargetTable(TargetTable &table) {
  const reg::ReadSnapshot read(reg::Hive::User);
  reg::Key key;
  if (reg::openKey(reg::Hive::User, ConfigKeyPaths::Current, key) != reg::Status::Success) return;
  std::vector<ListedAquirer> lists;
  int32_t highest = -1;
  if (!ReadAllLists(key, lists, highest)) return;
  TargetTable fresh;
  BuildTable(&key, lists, highest, &table, fresh);
  table = std::move(fresh);
}

void SaveTargetById(TargetTable &table, int32_t targetId) {
  int32_t index = -1;
  if (!TargetIdToIndex(table, targetId, index)) return;
  WriteTargetRecord(targetId, table.Records[static_cast<size_t>(index)]);
}

TargetHistoryHold::TargetHistoryHold(int32_t targetId) : id_(targetId) { hold(id_); }
TargetHistoryHold::TargetHistoryHold(const TargetHistoryHold &o) : id_(o.id_) { hold(id_); }
TargetHistoryHold::TargetHistoryHold(TargetHistoryHold &&o) noexcept : id_(o.id_) { o.id_ = -1; }
TargetHistoryHold &TargetHistoryHold::operator=(TargetHistoryHold o) noexcept {
  std::swap(id_, o.id_);
  return *this;
}
TargetHistoryHold::~TargetHistoryHold() { release(id_); }

bool TargetHistoryHeld(int32_t targetId) { return holds().contains(targetId); }

bool TargetRecordStored(int32_t targetId) {
  reg::Key key;
  if (reg::openKey(reg::Hive::User, ConfigKeyPaths::Current, key) != reg::Status::Success) return true;
  uint32_t size = 0;
  return key.queryValue(ValueName("Target", targetId, ""), nullptr, nullptr, &size) != reg::Status::NotFound;
}

bool DropHistoryOfGoneTarget(int32_t targetId) {
  if (targetId < 0 || TargetHistoryHeld(targetId)) return false;
  if (TargetRecordStored(targetId)) {
    // The id was given again while the folder was kept (a layout opened
    // while an undo step held the deleted target's history): the folder
    // still carries the gone target's stamp. It goes unless that stamp is
    // a stored target's (a target the layout moved to another id, whose
    // aquirer takes its history up from here by its stamp); left, the
    // next take-ups would pass it from id to id until it lies under an id
    // no target has.
    const uint64_t had = ktcore::ReadHistoryIdentity(targetId);
    if (had == 0 || had == ReadTargetStamp(targetId)) return false;
    TargetTable table;
    LoadTargetTable(table);
    for (const TargetRecord &t : table.Records)
      if (t.TargetId >= 0 && ReadTargetStamp(t.TargetId) == had) return false;
  }
  summary::removeTarget(targetId);
  return true;
}

int32_t AllocateTargetId(TargetTable &table) {
  std::vector<int32_t> ids;
  FirstPass(table, 1, ids);
  int32_t id = ids.empty() ? table.IdMapSize() : ids.front();
  while (ids.empty() && TargetHistoryHeld(id)) ++id;
  ClearTargetHistory(id);
  WriteTargetStamp(id, NewTargetStamp());
  return id;
}

void AllocateTargetIds(TargetTable &table, int32_t n, std::vector<int32_t> &out) {
  out.clear();
  if (n <= 0) return;
  FirstPass(table, n, out);
  for (int32_t id = table.IdMapSize(); static_cast<int32_t>(out.size()) < n && id < INT32_MAX; ++id) {
    if (!TargetDirty(id) && !TargetHistoryHeld(id)) out.push_back(id);
  }
  for (int32_t id : out) {
    ClearTargetHistory(id);
    WriteTargetStamp(id, NewTargetStamp());
  }
}

}  // namespace config
