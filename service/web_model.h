// The service's own copy of the monitoring definition (the web model):
// workspaces, graphs, elements, targets and actions, read from the per-user
// store through the same readers the console uses, kept current from the
// console's item-dirty signals, with every device's alarm state lists kept up
// to date from the alarm notifications and tracked devices placed on their
// calibrated maps. The web pipe, the alerter and the aquirer start plans
// answer from it.
//
// Service-only meanings of two target fields: AlarmCondition is the target's
// last condition (0 whenever read from the store; set by the alarm
// notifications and RefreshAlarmConditions), and Role says whether a target
// is a graph's (0), an alarm target shown on a device (1) or a tracker's
// position target (2).
//
// Threads: no method locks. Every caller holds ModelLock (service_state.h):
// exclusively for anything that changes the model (loads, item-dirty
// application, alarm notifications, placing tracked devices, action levels),
// shared for reading it (the start plans, the web pipe's read-only requests).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "console/config/console_model.h"
#include "console/config/workspace_store.h"
#include "console/elements/device_state.h"
#include "platform/registry.h"
#include "service/service_hooks.h"
#include "service/web_target_table.h"

namespace ktservice {

using elements::kRoleAlarm;
using elements::kRoleGraph;
using elements::kRoleTracker;

// The largest element index the element table takes: a notice or a stored
// element past it is logged and dropped, so no peer can make the table grow
// without end. Graph ids end at config::kMaxGraphId, as in the loaders.
inline constexpr int32_t kMaxElementIndex = 0xFFFF;

// Whether an item-dirty notice of `kind` (0 graphs, 1 elements, 2 targets,
// 3 workspaces, 4 actions) names an id the web model can hold.
bool ItemDirtyIdInRange(int kind, int32_t id);

class WebModel : public ServiceModel {
 public:
  WebModel();

  // --- ServiceModel -----------------------------------------------------------
  // Start-up: ResetServiceElements, the target table, the workspaces, the
  // back-end and the front-end actions.
  void Load() override;
  void LoadServiceGraphsAndElements() override;
  void AttachDevices() override;
  std::vector<int32_t> StartConditionRefresh() override;
  void FinishConditionRefresh(std::span<const int32_t> targetIds, std::span<const int32_t> conditions) override;
  // AttachDevices, then RefreshAlarmConditions.
  void AttachDevicesAndRefresh();
  bool SetLastCondition(int32_t targetId, int32_t condition) override;
  void ApplyAlarmNotification(const uint8_t *notification) override;
  void ApplyItemDirtyQueue(int kind, ItemDirtyQueue &queue) override;
  // The full reload (item-dirty kind 5); frees the item-dirty queues.
  void ReloadWebModel() override;
  PlanInput Plans() override;

  // --- Loading ----------------------------------------------------------------
  void LoadWorkspaces();
  void ComputeMapCalibration(int32_t index);
  void ResetServiceElements();
  void FreeServiceElements();
  void FreeServiceElement(int32_t index);
  // Grows the element table until slot `index` exists; false (nothing grown)
  // for an index outside 0..kMaxElementIndex.
  bool EnsureElementSlot(int32_t index);
  void CommitLoadedElement(int32_t index);

  // --- Devices ----------------------------------------------------------------
  // The rules are the console's (console/elements/device_state.h,
  // tracked_devices.h, map_coordinates.h), applied to these tables with the
  // core library of this process answering for running targets.
  void AttachDeviceRuntime(int32_t index);
  void RefreshDeviceConditions(int32_t index);
  void UpdateDeviceState(int32_t targetId, int32_t index, int32_t condition);
  void RefreshAlarmConditions();
  void UpdateTrackedDevices(int32_t workspaceIndex, int32_t workspaceNumber);
  void PlaceTrackedDevice(int32_t index, int32_t workspaceIndex, const SampleValueStruct &sample);
  void ComputeActionLevels(int32_t workspaceNumber);

  // --- Look-ups ---------------------------------------------------------------
  int32_t FindWorkspaceIndex(int32_t number) const;
  bool FindTargetIndex(int32_t id, int32_t &index) const;
  int32_t FindFrontEndActionIndex(int32_t id) const;
  // Back end: the name from the back-end list. Front end: its name and type
  // (-1 when unknown). An unknown id gives an empty name.
  std::string FindActionName(int32_t id, bool backEnd, int32_t *type) const;
  static int32_t FindActionEntry(const WebTarget &target, uint8_t kind, int32_t actionId);
  // Writes the target's action list as "Target%iNotifications" (count x 8
  // bytes) under Current, creating the key. False when it was not stored.
  static bool WriteTargetActionList(const WebTarget &target);

  // --- The tables -------------------------------------------------------------
  const std::vector<config::ServiceWorkspaceEntry> &workspaces() const { return workspaces_; }
  const config::GraphTable &graphs() const { return graphs_; }
  const config::ElementTable &elements() const { return elements_; }
  config::ElementTable &elements() { return elements_; }
  const WebTargetTable &targets() const { return targets_; }
  WebTargetTable &targets() { return targets_; }
  const config::NotificationList &backEndActions() const { return backEnd_; }
  const config::NotificGraphicTable &frontEndActions() const { return frontEnd_; }
  const std::vector<int32_t> &actionLevels() const { return levels_; }

 private:
  void readGraph(const platform::registry::Key &key, int32_t id, const std::vector<int32_t> *listed);
  // ApplyItemDirtyQueue by kind (`key`: the Current key, null when it could
  // not be opened).
  void applyGraphSignals(const platform::registry::Key *key, const ItemDirtyQueue &queue);
  void applyElementSignals(const platform::registry::Key *key, const ItemDirtyQueue &queue);
  void applyTargetSignals(const platform::registry::Key *key, const ItemDirtyQueue &queue);
  void applyWorkspaceSignals(const platform::registry::Key *key, const ItemDirtyQueue &queue);
  void applyActionSignals(const ItemDirtyQueue &queue);

  std::vector<config::ServiceWorkspaceEntry> workspaces_;
  config::GraphTable graphs_;
  config::ElementTable elements_;
  WebTargetTable targets_;
  // Between StartConditionRefresh and FinishConditionRefresh: the targets
  // whose condition SetLastCondition stored meanwhile.
  bool refreshingConditions_ = false;
  std::unordered_set<int32_t> conditionSetDuringRefresh_;
  config::NotificationList backEnd_;
  config::NotificGraphicTable frontEnd_;
  std::vector<int32_t> levels_;
};

}  // namespace ktservice
