#include "service/store_service_model.h"

#include <cstring>
#include <string>

#include "console/config/workspace_store.h"
#include "platform/registry.h"
#include "service/item_dirty_queue.h"
#include "service/service_pipe_helper.h"

namespace ktservice {

void StoreServiceModel::Load() {
  config::LoadTargetTable(targets_);
  workspaces_.clear();
  int32_t count = config::ReadWorkspaceCount();
  std::vector<int32_t> numbers;
  if (count <= 0 || !config::ReadWorkspaceNumbers(numbers, count)) return;
  // A workspace without a stored viewers' mode counts as off (2) here; the
  // store's own default for the console is another.
  platform::registry::Key key;
  platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key);
  for (int32_t number : numbers) {
    uint32_t mode = 2;
    if (key.valid()) key.readDword("Workspace" + std::to_string(number) + "SettingModeOffViewers", mode);
    workspaces_.push_back({number, static_cast<int32_t>(mode)});
  }
}

bool StoreServiceModel::SetLastCondition(int32_t targetId, int32_t condition) {
  int32_t index = -1;
  if (!config::TargetIdToIndex(targets_, targetId, index)) return false;
  targets_.Records[static_cast<size_t>(index)].AlarmCondition = condition;
  return true;
}

void StoreServiceModel::ApplyItemDirtyQueue(int, ItemDirtyQueue &queue) {
  std::vector<int32_t> conditions;
  std::vector<int32_t> ids;
  for (const config::TargetRecord &r : targets_.Records) {
    ids.push_back(r.TargetId);
    conditions.push_back(r.AlarmCondition);
  }
  Load();
  // Re-reading clears the run-time conditions: keep those of targets still held.
  for (size_t i = 0; i < ids.size(); ++i) SetLastCondition(ids[i], conditions[i]);
  queue.clear();
}

void StoreServiceModel::ReloadWebModel() {
  FreeItemDirtyQueues();
  Load();
}

PlanInput StoreServiceModel::Plans() {
  PlanInput in;
  in.Workspaces = workspaces_;
  for (const config::TargetRecord &r : targets_.Records) {
    PlanTarget t;
    t.Workspace = r.Workspace;
    t.AquirerId = r.AquirerId;
    t.GraphId = r.GraphId;
    t.RemoteHost.assign(r.RemoteHost.data(), strnlen(r.RemoteHost.data(), r.RemoteHost.size()));
    in.Targets.push_back(std::move(t));
  }
  return in;
}

}  // namespace ktservice
