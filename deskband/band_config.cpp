#include "deskband/band_config.h"

#include <algorithm>
#include <mutex>

#include "console/config/aquirer_lists.h"
#include "console/config/config_keys.h"
#include "console/config/store_values.h"
#include "console/config/workspace_store.h"
#include "deskband/band_log.h"
#include "platform/registry.h"

namespace band {

namespace {

namespace reg = platform::registry;

struct Published {
  std::mutex mu;
  std::shared_ptr<const BandTargetTable> targets = std::make_shared<BandTargetTable>();
  std::shared_ptr<const BandWorkspaceTable> workspaces = std::make_shared<BandWorkspaceTable>();
};

// Made once and never destroyed: the band's detached threads (start-up,
// shutdown monitor, app-pipe instances) read the tables and may still run
// while the process exits, after static objects are destroyed. The module
// is never unmapped (linked -z nodelete), so the few bytes stay in use.
Published &published() {
  static auto *p = new Published;
  return *p;
}

}  // namespace

bool TargetRecordStored(const reg::Key &key, int32_t targetId) {
  uint32_t size = 0;
  return key.queryValue(config::ValueName("Target", targetId), nullptr, nullptr, &size) == reg::Status::Success &&
         size > 0;
}

const config::TargetRecord *BandTargetTable::find(int32_t targetId) const {
  if (targetId < 0 || static_cast<size_t>(targetId) >= Index.size()) return nullptr;
  int32_t at = Index[static_cast<size_t>(targetId)];
  return at < 0 ? nullptr : &Records[static_cast<size_t>(at)];
}

void LoadBandGraphList() {
  reg::Key key;
  if (reg::openKey(reg::Hive::User, config::ConfigKeyPaths::Current, key) != reg::Status::Success) return;
  const int32_t count = config::ReadThreadCount(&key);
  std::vector<int32_t> aquirers;
  if (count > 0 && config::ReadThreadIds(aquirers, count) != 0) return;

  struct Listed {
    int32_t aquirer;
    std::vector<int32_t> targets;
  };
  std::vector<Listed> lists;
  int32_t largest = -1;
  size_t total = 0;
  for (int32_t aquirer : aquirers) {
    Listed l{aquirer, {}};
    const int32_t n = config::ReadThreadTargetCount(aquirer, &key);
    if (n > 0 && config::ReadThreadTargetIds(aquirer, l.targets, n, &key) != 0) l.targets.clear();
    for (int32_t id : l.targets) largest = std::max(largest, id);
    total += l.targets.size();
    lists.push_back(std::move(l));
  }

  std::shared_ptr<const BandTargetTable> previous = BandTargets();
  auto table = std::make_shared<BandTargetTable>();
  table->Records.reserve(total);
  table->Index.assign(static_cast<size_t>(largest + 1), -1);
  for (const Listed &l : lists) {
    for (int32_t id : l.targets) {
      if (id < 0) continue;
      config::TargetRecord record;
      if (const config::TargetRecord *known = previous->find(id)) {
        record = *known;
      } else {
        if (!TargetRecordStored(key, id)) {
          BandLog("LoadBandGraphList: Target%i could not be read, left out", id);
          continue;
        }
        config::ReadTargetRecord(id, record, &key);
      }
      record.AquirerId = l.aquirer;
      record.TargetId = id;
      table->Index[static_cast<size_t>(id)] = static_cast<int32_t>(table->Records.size());
      table->Records.push_back(std::move(record));
    }
  }
  key.close();
  Published &p = published();
  std::lock_guard<std::mutex> lock(p.mu);
  p.targets = std::move(table);
}

void LoadBandWorkspaces() {
  auto table = std::make_shared<BandWorkspaceTable>();
  const int32_t count = config::ReadWorkspaceCount();
  std::vector<int32_t> ids;
  if (count > 0 && config::ReadWorkspaceNumbers(ids, count)) {
    reg::Key key;
    reg::openKey(reg::Hive::User, config::ConfigKeyPaths::Current, key);
    for (int32_t id : ids) {
      BandWorkspace w;
      w.Id = id;
      w.ModeOffViewers = key.valid() ? config::ReadI32Value(key, config::ValueName("Workspace", id, "SettingModeOffViewers"), 2)
                                     : 2;
      table->Workspaces.push_back(w);
    }
  }
  Published &p = published();
  std::lock_guard<std::mutex> lock(p.mu);
  p.workspaces = std::move(table);
}

std::shared_ptr<const BandTargetTable> BandTargets() {
  Published &p = published();
  std::lock_guard<std::mutex> lock(p.mu);
  return p.targets;
}

std::shared_ptr<const BandWorkspaceTable> BandWorkspaces() {
  Published &p = published();
  std::lock_guard<std::mutex> lock(p.mu);
  return p.workspaces;
}

void ResetBandTablesForTesting() {
  Published &p = published();
  std::lock_guard<std::mutex> lock(p.mu);
  p.targets = std::make_shared<BandTargetTable>();
  p.workspaces = std::make_shared<BandWorkspaceTable>();
}

}  // namespace band
