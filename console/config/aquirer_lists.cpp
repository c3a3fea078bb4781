#include "console/config/aquirer_lists.h"

#include <algorithm>

#include "console/config/config_keys.h"
#include "console/config/id_list.h"
#include "console/config/store_services.h"

namespace config {

namespace reg = platform::registry;

namespace {

std::string NumTargetsName(int32_t a) { return ValueName("Thread", a, "NumTargets"); }
std::string TargetIdsName(int32_t a) { return ValueName("Thread", a, "TargetIDs"); }

void PostTargetsDeleted(int32_t id) {
  if (ViewNotifier *view = storeServices().View) view->PostTargetsDeleted(id);
}

// Reads a list with the size test, the count given by the caller.
int ReadSizedList(const reg::Key &key, std::string_view arrayName, int32_t count,
                  std::vector<int32_t> &ids) {
  ids.clear();
  if (count <= 0) return 0;
  uint32_t stored = 0;
  const reg::Status s = key.queryValue(arrayName, nullptr, nullptr, &stored);
  if (s != reg::Status::Success) return static_cast<int>(reg::number(s));
  if (static_cast<uint64_t>(count) * 4 != stored) return -1;
  std::vector<uint8_t> bytes;
  const reg::Status r = key.readBinary(arrayName, bytes, stored);
  if (r != reg::Status::Success) return static_cast<int>(reg::number(r));
  ids.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < ids.size(); ++i) {
    const uint8_t *p = bytes.data() + i * 4;
    ids[i] = static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                  uint32_t(p[3]) << 24);
  }
  return 0;
}

}  // namespace

int32_t ReadThreadCount(const reg::Key *key) {
  KeyScope scope(key, ConfigKeyPaths::Current, false);
  uint32_t count = 0;
  if (!scope.valid() || scope.key().readDword("NumberThreads", count) != reg::Status::Success) return 0;
  return static_cast<int32_t>(count);
}

int ReadThreadIds(std::vector<int32_t> &ids, int32_t count) {
  KeyScope scope(nullptr, ConfigKeyPaths::Current, false);
  if (!scope.valid()) return 1;
  return ReadSizedList(scope.key(), "ThreadIDs", count, ids) == 0 ? 0 : 1;
}

int32_t ReadThreadTargetCount(int32_t aquirerId, const reg::Key *key) {
  KeyScope scope(key, ConfigKeyPaths::Current, false);
  uint32_t count = 0;
  if (!scope.valid() || scope.key().readDword(NumTargetsName(aquirerId), count) != reg::Status::Success) {
    return 0;
  }
  return static_cast<int32_t>(count);
}

int ReadThreadTargetIds(int32_t aquirerId, std::vector<int32_t> &ids, int32_t count, const reg::Key *key) {
  KeyScope scope(key, ConfigKeyPaths::Current, false);
  if (!scope.valid()) return 1;
  return ReadSizedList(scope.key(), TargetIdsName(aquirerId), count, ids);
}

bool AddTargetToThread(int32_t aquirerId, int32_t targetId, const reg::Key *key) {
  KeyScope scope(key, ConfigKeyPaths::Current, true);
  if (!scope.valid()) return false;
  const IdListEdit a = AddIdToList(scope.key(), "NumberThreads", "ThreadIDs", aquirerId);
  if (a == IdListEdit::Refused || a == IdListEdit::WriteFailed) return false;
  const IdListEdit t = AddIdToList(scope.key(), NumTargetsName(aquirerId), TargetIdsName(aquirerId), targetId);
  return t == IdListEdit::Changed || t == IdListEdit::Unchanged;
}

void CopySharedTargetFields(const TargetRecord &from, TargetRecord &to) {
  to.Timeout = from.Timeout;
  to.RefreshRate = from.RefreshRate;
  to.Host = from.Host;
  to.RemoteHost = from.RemoteHost;
  to.Community = from.Community;
  to.ScriptFile = from.ScriptFile;
  to.ScriptLanguage = from.ScriptLanguage;
  to.ScriptArgs = from.ScriptArgs;
}

reg::Status RestampTargetMaster(int32_t targetId, int32_t newMasterId) {
  reg::Key key;
  reg::Status s = reg::createKey(reg::Hive::User, ConfigKeyPaths::Current, key);
  if (s != reg::Status::Success) return s;
  const std::string name = ValueName("Target", targetId);
  std::vector<uint8_t> bytes;
  s = key.readBinary(name, bytes, kTargetRecordSize);
  if (s != reg::Status::Success) return s;
  // Only the master id changes: the other stored bytes go back as they were.
  bytes.resize(std::max(bytes.size(), kTargetOffMasterId + 4), 0);
  const uint32_t v = static_cast<uint32_t>(newMasterId);
  for (int i = 0; i < 4; ++i) bytes[kTargetOffMasterId + i] = uint8_t(v >> (8 * i));
  return key.writeBinary(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void RemoveTargetFromThread(TargetTable &table, int32_t targetId, bool quiet) {
  int32_t index = -1;
  if (!TargetIdToIndex(table, targetId, index)) return;
  const int32_t aquirer = table.Records[static_cast<size_t>(index)].AquirerId;
  AquirerSignals *signals = storeServices().Signals;

  reg::Key key;
  if (reg::createKey(reg::Hive::User, ConfigKeyPaths::Current, key) == reg::Status::Success) {
    const int32_t n = ReadThreadTargetCount(aquirer, &key);
    std::vector<int32_t> list;
    if (ReadThreadTargetIds(aquirer, list, n, &key) != 0) list.clear();
    auto found = std::find(list.begin(), list.end(), targetId);
    if (found != list.end()) {
      const size_t p = static_cast<size_t>(found - list.begin());
      const int32_t oldMaster = list.front();
      list.erase(found);
      if (list.empty()) {
        std::vector<int32_t> aquirers;
        if (ReadIdList(key, "NumberThreads", "ThreadIDs", aquirers) == IdListResult::Read) {
          auto a = std::find(aquirers.begin(), aquirers.end(), aquirer);
          if (a != aquirers.end()) {
            aquirers.erase(a);
            WriteIdList(key, "NumberThreads", "ThreadIDs", aquirers);
          }
        }
        (void)key.deleteValue(NumTargetsName(aquirer));
        (void)key.deleteValue(TargetIdsName(aquirer));
        if (!quiet && signals != nullptr) signals->SignalThreadStop(aquirer);
      } else {
        WriteIdList(key, NumTargetsName(aquirer), TargetIdsName(aquirer), list);
        int32_t newIndex = -1;
        const int32_t newMaster = list.front();
        if (p == 0 && TargetIdToIndex(table, newMaster, newIndex)) {
          TargetRecord master = table.Records[static_cast<size_t>(index)];
          ReadTargetRecord(oldMaster, master, &key);
          TargetRecord next = table.Records[static_cast<size_t>(newIndex)];
          ReadTargetRecord(newMaster, next, &key);
          CopySharedTargetFields(master, next);
          next.MasterId = -1;
          WriteTargetRecord(newMaster, next, &key);
          table.Records[static_cast<size_t>(newIndex)] = next;
          PostTargetsDeleted(newMaster);
          for (size_t i = 1; i < list.size(); ++i) {
            RestampTargetMaster(list[i], newMaster);
            // The reload below keeps in-memory records, so they take the new
            // master here; otherwise a later edit of the master would miss them.
            int32_t x = -1;
            if (TargetIdToIndex(table, list[i], x)) table.Records[static_cast<size_t>(x)].MasterId = newMaster;
            PostTargetsDeleted(list[i]);
          }
        }
        if (!quiet && signals != nullptr) signals->SignalThreadRestart(aquirer);
      }
      table.IdMap[static_cast<size_t>(targetId)] = -1;
      ReloadTargetTable(table);
    }
  }
  if (signals != nullptr) {
    ItemDirtyChange change;
    change.TargetId = targetId;
    change.Change = 1;
    signals->SignalItemDirty(change);
  }
}

int32_t FindThreadMasterTarget(const TargetTable &table, int32_t aquirerId) {
  for (const auto &r : table.Records) {
    if (r.AquirerId == aquirerId && r.MasterId == -1) return r.TargetId;
  }
  return -1;
}

int32_t CountLinkedTargets(const TargetTable &table, int32_t masterId) {
  return static_cast<int32_t>(std::count_if(table.Records.begin(), table.Records.end(),
                                            [&](const TargetRecord &r) { return r.MasterId == masterId; }));
}

int32_t GetLinkedTarget(const TargetTable &table, int32_t masterId, int32_t n) {
  for (const auto &r : table.Records) {
    if (r.MasterId == masterId && n-- == 0) return r.TargetId;
  }
  return -1;
}

int32_t AllocateThreadIds(int32_t n, std::vector<int32_t> &out) {
  reg::Key key;
  if (reg::createKey(reg::Hive::User, ConfigKeyPaths::Current, key) != reg::Status::Success) return -1;
  std::vector<int32_t> listed;
  if (ReadIdList(key, "NumberThreads", "ThreadIDs", listed) != IdListResult::Read) return -1;
  CoreQueries *core = storeServices().Core;
  const int32_t max = core != nullptr ? core->GetMaxAvailThreads() : kDefaultMaxAvailThreads;
  int32_t given = 0;
  for (int32_t i = 0; i < max && given < n; ++i) {
    if (core != nullptr && core->DirtyThreadTest(i)) continue;
    if (std::find(listed.begin(), listed.end(), i) != listed.end()) continue;
    out.push_back(i);
    ++given;
  }
  return given;
}

int32_t AllocateThreadId() {
  std::vector<int32_t> ids;
  const int32_t got = AllocateThreadIds(1, ids);
  return got == 1 ? ids.front() : -1;
}

}  // namespace config
