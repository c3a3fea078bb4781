#include "console/config/target_table.h"

#include <algorithm>
#include <string>

#include "console/config/config_keys.h"
#include "console/config/id_list.h"
#include "console/config/store_services.h"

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

void BuildTable(const reg::Key *key, const std::vector<ListedAquirer> &lists, int32_t highestId,
                const TargetTable *previous, TargetTable &result) {
  size_t total = 0;
  for (const auto &a : lists) total += a.Targets.size();
  result.Records.clear();
  result.Records.reserve(total);
  result.IdMap.assign(static_cast<size_t>(highestId + 1), -1);
  for (const auto &a : lists) {
    for (int32_t t : a.Targets) {
      TargetRecord record;
      int32_t old = -1;
      if (previous != nullptr && TargetIdToIndex(*previous, t, old)) {
        record = previous->Records[static_cast<size_t>(old)];
      } else if (key != nullptr) {
        ReadTargetRecord(t, record, key);
      }
      record.AquirerId = a.Id;
      record.TargetId = t;
      result.IdMap[static_cast<size_t>(t)] = static_cast<int32_t>(result.Records.size());
      result.Records.push_back(std::move(record));
    }
  }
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
    if (table.IdMap[static_cast<size_t>(i)] == -1 && !TargetDirty(i)) out.push_back(i);
  }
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

int32_t AllocateTargetId(TargetTable &table) {
  std::vector<int32_t> ids;
  FirstPass(table, 1, ids);
  const int32_t id = ids.empty() ? table.IdMapSize() : ids.front();
  ClearTargetHistory(id);
  return id;
}

void AllocateTargetIds(TargetTable &table, int32_t n, std::vector<int32_t> &out) {
  out.clear();
  if (n <= 0) return;
  FirstPass(table, n, out);
  for (int32_t id = table.IdMapSize(); static_cast<int32_t>(out.size()) < n && id < INT32_MAX; ++id) {
    if (!TargetDirty(id)) out.push_back(id);
  }
  for (int32_t id : out) ClearTargetHistory(id);
}

}  // namespace config
