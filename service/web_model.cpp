#include "service/web_model.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "console/config/action_store.h"
#include "console/config/config_keys.h"
#include "console/config/graph_store.h"
#include "console/config/id_list.h"
#include "console/config/store_values.h"
#include "console/config/target_record.h"
#include "console/elements/device_rules.h"
#include "console/elements/device_state.h"
#include "console/elements/map_coordinates.h"
#include "console/elements/target_states.h"
#include "console/elements/tracked_devices.h"
#include "console/config/target_table.h"
#include "core/alarm.h"
#include "core/targets.h"
#include "service/item_dirty_queue.h"
#include "service/service_pipe_helper.h"

namespace ktservice {

namespace reg = platform::registry;

namespace {

// The graph table grows by this many slots when an item-dirty id lies past it.
constexpr int32_t kGraphTableGrowth = 100;

bool openCurrent(reg::Key &key) {
  return reg::createKey(reg::Hive::User, std::string(config::ConfigKeyPaths::Current), key) ==
         reg::Status::Success;
}

elements::MapCalibration calibrationOf(const config::ServiceWorkspaceEntry &w) {
  elements::MapCalibration m;
  m.Valid = w.Calibrated;
  m.MapOffsetX = w.MapOffsetX;
  m.MapOffsetY = w.MapOffsetY;
  m.MapScaleX = w.MapScaleX;
  m.MapScaleY = w.MapScaleY;
  return m;
}

}  // namespace

bool ItemDirtyIdInRange(int kind, int32_t id) {
  switch (kind) {
    case 0: return id >= 0 && id <= config::kMaxGraphId;
    case 1: return id >= 0 && id <= kMaxElementIndex;
    case 2: return id >= 0 && id <= config::kMaxTargetId;
    default: return true;  // workspaces and actions are looked up, never indexed
  }
}

WebModel::WebModel() {
  // A device committed during a load gets its runtime from the target table.
  elements_.BuildDeviceRuntime = [this](int32_t index, config::ElementSlot &) { AttachDeviceRuntime(index); };
}

// --- Loading ---------------------------------------------------------------------

void WebModel::Load() {
  ResetServiceElements();
  targets_.Load();
  LoadWorkspaces();
  config::LoadNotificationList(backEnd_);
  config::LoadNotificGraphicList(frontEnd_);
}

void WebModel::ReloadWebModel() {
  FreeServiceElements();
  ResetServiceElements();
  targets_.Load();
  LoadServiceGraphsAndElements();
  LoadWorkspaces();
  config::LoadNotificationList(backEnd_);
  config::LoadNotificGraphicList(frontEnd_);
  FreeItemDirtyQueues();
}

void WebModel::LoadWorkspaces() {
  workspaces_.clear();
  reg::Key key;
  if (!openCurrent(key)) return;
  int32_t count = config::ReadWorkspaceCount();
  std::vector<int32_t> numbers;
  if (count <= 0 || !config::ReadWorkspaceNumbers(numbers, count)) return;
  workspaces_.reserve(numbers.size());
  for (int32_t number : numbers) {
    config::ServiceWorkspaceEntry e;
    e.Number = number;
    config::ReadServiceWorkspaceEntry(key, e);
    workspaces_.push_back(std::move(e));
    ComputeMapCalibration(static_cast<int32_t>(workspaces_.size()) - 1);
  }
}

void WebModel::ComputeMapCalibration(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(workspaces_.size())) return;
  config::ServiceWorkspaceEntry &e = workspaces_[static_cast<size_t>(index)];
  const config::WorkspaceMapRef &r0 = e.MapRef[0];
  const config::WorkspaceMapRef &r1 = e.MapRef[1];
  elements::MapCalibration m = elements::ComputeMapCalibration({r0.PointX, r0.PointY, r0.Coord},
                                                               {r1.PointX, r1.PointY, r1.Coord});
  e.Calibrated = m.Valid;
  e.MapOffsetX = m.MapOffsetX;
  e.MapOffsetY = m.MapOffsetY;
  e.MapScaleX = m.MapScaleX;
  e.MapScaleY = m.MapScaleY;
}

void WebModel::readGraph(const reg::Key &key, int32_t id, const std::vector<int32_t> *listed) {
  config::GraphRecord &slot = graphs_.Slots[static_cast<size_t>(id)];
  // A graph the console deleted is no longer listed (or has no id value): its
  // slot is freed so that nothing keeps serving it.
  int32_t storedId = config::ReadI32Value(key, config::ValueName("Graph", id, "GraphID"), -1);
  if (storedId == -1 || (listed != nullptr && std::find(listed->begin(), listed->end(), id) == listed->end())) {
    slot = config::GraphRecord{};
    return;
  }
  config::ReadGraphRecord(slot, id, &key);
}

void WebModel::LoadServiceGraphsAndElements() {
  reg::Key key;
  if (!openCurrent(key)) return;
  std::vector<int32_t> ids;
  bool read = config::ReadIdList(key, "NumberGraphs", "GraphIDs", ids) == config::IdListResult::Read;
  if (!read) ids.clear();
  // A listed id no slot can hold is skipped, as the console's loader does.
  std::erase_if(ids, [](int32_t id) {
    if (id >= 0 && id <= config::kMaxGraphId) return false;
    CTargets::ClientLog(LogError, "LoadServiceGraphsAndElements: graph id %i in GraphIDs skipped, not in 0-%i", id,
                        config::kMaxGraphId);
    return true;
  });
  if (config::SizeGraphTable(graphs_, ids) != 0) {
    CTargets::ClientLog(LogError, "LoadServiceGraphsAndElements: the graph table cannot be sized, no graphs loaded");
    ids.clear();
  }
  for (int32_t id : ids) config::ReadGraphRecord(graphs_.Slots[static_cast<size_t>(id)], id, &key);
  for (int32_t i = 0;; ++i) {
    if (!EnsureElementSlot(i)) {
      CTargets::ClientLog(LogError, "LoadServiceGraphsAndElements: elements past %i skipped", kMaxElementIndex);
      break;
    }
    int r = config::ReadElementRecord(key, i, elements_, i);
    if (r == 1) break;
    if (r == 2) continue;
    CommitLoadedElement(i);
  }
}

void WebModel::ResetServiceElements() { elements_.ResetElementTable(); }

void WebModel::FreeServiceElements() { elements_.FreeElementTable(); }

void WebModel::FreeServiceElement(int32_t index) { elements_.FreeElementSlot(index); }

bool WebModel::EnsureElementSlot(int32_t index) {
  if (index < 0 || index > kMaxElementIndex) return false;
  while (elements_.SlotCount() <= index) elements_.AppendElementSlot();
  return true;
}

void WebModel::CommitLoadedElement(int32_t index) {
  // Raises the used count and gives a device its runtime (BuildDeviceRuntime).
  elements_.CommitElement(index, 0);
  while (elements_.SlotCount() <= elements_.UsedBound()) elements_.AppendElementSlot();
}

// --- Item-dirty signals ----------------------------------------------------------

void WebModel::ApplyItemDirtyQueue(int kind, ItemDirtyQueue &queue) {
  if (queue.count() == 0) return;
  reg::Key key;
  const reg::Key *current = openCurrent(key) ? &key : nullptr;
  switch (kind) {
    case 0: applyGraphSignals(current, queue); break;
    case 1: applyElementSignals(current, queue); break;
    case 2: applyTargetSignals(current, queue); break;
    case 3: applyWorkspaceSignals(current, queue); break;
    case 4: applyActionSignals(queue); break;
    default: break;
  }
  queue.clear();
}

void WebModel::applyGraphSignals(const reg::Key *key, const ItemDirtyQueue &queue) {
  if (key == nullptr) return;
  std::vector<int32_t> listed;
  bool haveList = config::ReadIdList(*key, "NumberGraphs", "GraphIDs", listed) == config::IdListResult::Read;
  for (int32_t id : queue.ids()) {
    if (!ItemDirtyIdInRange(0, id)) continue;  // logged where the notice came in
    while (graphs_.SlotCount() <= id) graphs_.Grow(kGraphTableGrowth);
    readGraph(*key, id, haveList ? &listed : nullptr);
  }
}

void WebModel::applyElementSignals(const reg::Key *key, const ItemDirtyQueue &queue) {
  if (key == nullptr) return;
  for (int32_t index : queue.ids()) {
    if (!EnsureElementSlot(index)) continue;  // logged where the notice came in
    // A slot past the used ones is free: committing it only raises the used
    // count (a device read into it gets its runtime at the next full load).
    if (index >= elements_.UsedBound()) CommitLoadedElement(index);
    if (config::ReadElementRecord(*key, index, elements_, index) == 2) elements_.Slot(index)->Type = config::kElementFree;
  }
}

void WebModel::applyTargetSignals(const reg::Key *key, const ItemDirtyQueue &queue) {
  const std::vector<int32_t> &ids = queue.ids();
  const std::vector<uint8_t> &changes = queue.changes();
  // Deletions first: the record stays but is no longer found by id.
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!ItemDirtyIdInRange(2, ids[i])) continue;  // logged where the notice came in
    int32_t at = -1;
    if (changes[i] == 1 && FindTargetIndex(ids[i], at)) targets_.IdMap[static_cast<size_t>(ids[i])] = -1;
  }
  bool reload = false;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (changes[i] != 0 || !ItemDirtyIdInRange(2, ids[i])) continue;
    int32_t at = -1;
    if (ids[i] >= targets_.Count() || !FindTargetIndex(ids[i], at)) {
      reload = true;
      continue;
    }
    const int32_t last = targets_.Records[static_cast<size_t>(at)].AlarmCondition;
    targets_.RereadRow(at, key);
    targets_.Records[static_cast<size_t>(at)].AlarmCondition = last;
  }
  if (reload) targets_.Reload();
}

void WebModel::applyWorkspaceSignals(const reg::Key *key, const ItemDirtyQueue &queue) {
  const std::vector<int32_t> &ids = queue.ids();
  for (size_t i = 0; i < ids.size(); ++i) {
    int32_t at = FindWorkspaceIndex(ids[i]);
    if (at < 0) {
      LoadWorkspaces();
      return;
    }
    config::ServiceWorkspaceEntry &e = workspaces_[static_cast<size_t>(at)];
    if (queue.changes()[i] != 0) {
      e.Number = -1;
    } else if (key != nullptr) {
      config::ReadServiceWorkspaceEntry(*key, e);
      ComputeMapCalibration(at);
    }
  }
}

void WebModel::applyActionSignals(const ItemDirtyQueue &queue) {
  bool backEnd = false, frontEnd = false;
  for (size_t i = 0; i < queue.ids().size(); ++i) {
    int32_t id = queue.ids()[i];
    if (queue.changes()[i] == 0) {
      backEnd = true;
    } else if (!frontEnd) {
      // The first action the table does not hold reloads the whole table.
      int32_t at = FindFrontEndActionIndex(id);
      if (at < 0)
        frontEnd = true;
      else
        config::ReadNotificGraphic(id, frontEnd_.Entries[static_cast<size_t>(at)]);
    }
  }
  if (backEnd) config::LoadNotificationList(backEnd_);
  if (frontEnd) config::LoadNotificGraphicList(frontEnd_);
}

// --- Devices -------------------------------------------------------------------

void WebModel::AttachDevices() {
  for (int32_t i = 0; i < elements_.UsedBound(); ++i) {
    const config::ElementSlot *s = elements_.Slot(i);
    if (s != nullptr && s->Type == config::kElementDevice) AttachDeviceRuntime(i);
  }
}

void WebModel::AttachDevicesAndRefresh() {
  AttachDevices();
  RefreshAlarmConditions();
}

std::vector<int32_t> WebModel::StartConditionRefresh() {
  std::vector<int32_t> ids;
  for (const WebTarget &t : targets_.Records)
    if (t.Role == kRoleAlarm) ids.push_back(t.TargetId);
  refreshingConditions_ = true;
  conditionSetDuringRefresh_.clear();
  return ids;
}

void WebModel::FinishConditionRefresh(std::span<const int32_t> targetIds, std::span<const int32_t> conditions) {
  for (size_t k = 0; k < targetIds.size() && k < conditions.size(); ++k) {
    int32_t at = -1;
    if (conditionSetDuringRefresh_.count(targetIds[k]) != 0 || !FindTargetIndex(targetIds[k], at)) continue;
    WebTarget &t = targets_.Records[static_cast<size_t>(at)];
    if (t.Role == kRoleAlarm) t.AlarmCondition = conditions[k];
  }
  refreshingConditions_ = false;
  std::unordered_set<int32_t>().swap(conditionSetDuringRefresh_);
}

void WebModel::AttachDeviceRuntime(int32_t index) {
  if (config::ElementSlot *s = elements_.Slot(index))
    elements::rules::BuildDeviceRuntime(targets_, *s, elements::CoreTargetStates());
}

void WebModel::RefreshDeviceConditions(int32_t index) {
  if (config::ElementSlot *s = elements_.Slot(index))
    elements::rules::RefreshDeviceState(targets_, *s, elements::CoreTargetStates());
}

void WebModel::UpdateDeviceState(int32_t targetId, int32_t index, int32_t condition) {
  if (config::ElementSlot *s = elements_.Slot(index)) elements::SetDeviceTargetState(targetId, *s, condition);
}

bool WebModel::SetLastCondition(int32_t targetId, int32_t condition) {
  int32_t at = -1;
  if (!FindTargetIndex(targetId, at)) return false;
  targets_.Records[static_cast<size_t>(at)].AlarmCondition = condition;
  if (refreshingConditions_) conditionSetDuringRefresh_.insert(targetId);
  return true;
}

void WebModel::ApplyAlarmNotification(const uint8_t *bytes) {
  AlarmNotificationStruct n;
  std::memcpy(&n, bytes, sizeof n);
  n.Host[sizeof n.Host - 1] = '\0';
  elements::ApplyAlarmStateToDevices(elements_, n);
}

void WebModel::RefreshAlarmConditions() { elements::rules::RefreshLastConditions(targets_, elements::CoreTargetStates()); }

void WebModel::UpdateTrackedDevices(int32_t workspaceIndex, int32_t workspaceNumber) {
  if (workspaceIndex < 0 || workspaceIndex >= static_cast<int32_t>(workspaces_.size())) return;
  elements::UpdateTrackerElements(elements_, workspaceNumber,
                                  calibrationOf(workspaces_[static_cast<size_t>(workspaceIndex)]),
                                  elements::CoreTargetStates());
}

void WebModel::PlaceTrackedDevice(int32_t index, int32_t workspaceIndex, const SampleValueStruct &sample) {
  config::ElementSlot *s = elements_.Slot(index);
  if (s == nullptr || workspaceIndex < 0 || workspaceIndex >= static_cast<int32_t>(workspaces_.size())) return;
  elements::PlaceOnMap(calibrationOf(workspaces_[static_cast<size_t>(workspaceIndex)]), sample, s->Rect);
}

void WebModel::ComputeActionLevels(int32_t number) {
  elements::rules::ComputeFrontEndActionStates(
      targets_, number, frontEnd_.Count(), [this](int32_t id) { return FindFrontEndActionIndex(id); }, levels_);
}

// --- Look-ups --------------------------------------------------------------------

int32_t WebModel::FindWorkspaceIndex(int32_t number) const {
  for (size_t i = 0; i < workspaces_.size(); ++i)
    if (workspaces_[i].Number == number) return static_cast<int32_t>(i);
  return -1;
}

bool WebModel::FindTargetIndex(int32_t id, int32_t &index) const {
  if (targets_.Count() == 0) return false;
  return TargetIdToIndex(targets_, id, index);
}

int32_t WebModel::FindFrontEndActionIndex(int32_t id) const { return config::FindNotificGraphicIndex(frontEnd_, id); }

std::string WebModel::FindActionName(int32_t id, bool backEnd, int32_t *type) const {
  if (backEnd) return id < 0 ? std::string() : config::NotificationNameFromId(backEnd_, id);
  int32_t at = FindFrontEndActionIndex(id);
  if (type != nullptr) *type = at < 0 ? -1 : frontEnd_.Entries[static_cast<size_t>(at)].Type;
  return at < 0 ? std::string() : frontEnd_.Entries[static_cast<size_t>(at)].Name;
}

int32_t WebModel::FindActionEntry(const WebTarget &target, uint8_t kind, int32_t actionId) {
  for (size_t i = 0; i < target.Actions.size(); ++i)
    if (target.Actions[i].Kind == kind && target.Actions[i].ActionId == actionId) return static_cast<int32_t>(i);
  return -1;
}

bool WebModel::WriteTargetActionList(const WebTarget &target) {
  reg::Key key;
  if (!openCurrent(key)) return false;
  std::vector<uint8_t> bytes = config::SerializeActionList(target.Actions);
  return key.writeBinary(config::ValueName("Target", target.TargetId, "Notifications"), bytes.data(),
                         static_cast<uint32_t>(bytes.size())) == reg::Status::Success;
}

// --- Plans -------------------------------------------------------------------------

PlanInput WebModel::Plans() {
  PlanInput in;
  in.Workspaces.reserve(workspaces_.size());
  for (const config::ServiceWorkspaceEntry &w : workspaces_) in.Workspaces.push_back({w.Number, w.SettingModeOffViewers});
  in.Targets.reserve(targets_.Records.size());
  for (const WebTarget &r : targets_.Records) {
    PlanTarget t;
    t.Workspace = r.Workspace;
    t.AquirerId = r.AquirerId;
    t.GraphId = r.GraphId;
    t.RemoteHost = std::string(targets_.Text(r.RemoteHost));
    in.Targets.push_back(std::move(t));
  }
  return in;
}

}  // namespace ktservice
