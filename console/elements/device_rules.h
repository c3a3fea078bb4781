// The device rules of device_state.h over any target table, so that the
// service's compact table follows the very rules the console's record table
// does.
//
// A table type gives `Records` (rows in table order), `Count()` and a
// `TargetIdToIndex(table, id, index)` found by argument-dependent lookup (or
// config's); a row gives TargetId, AquirerId, Workspace, Role,
// AlarmCondition and Actions (config::TargetNotificationEntry). A row's host
// comes from `TargetHost(table, row)`, likewise found by argument-dependent
// lookup: the console's record keeps it as a fixed text field, the service's
// compact row as an interned text of its table.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "console/config/element_table.h"
#include "console/config/target_table.h"
#include "console/elements/device_state.h"
#include "console/elements/target_states.h"

namespace elements::rules {

using config::TargetIdToIndex;

inline std::string_view TargetHost(const config::TargetTable &, const config::TargetRecord &target) {
  return config::TextOf(target.Host);
}

template <class Table, class Row>
bool AttachesToDevice(const Table &targets, const Row &target, const config::ElementSlot &device) {
  return target.Role == kRoleAlarm && target.Workspace == device.Workspace &&
         DeviceHasHost(device, TargetHost(targets, target));
}

template <class Table>
int32_t FindTrackerTarget(const Table &targets, const config::ElementSlot &device) {
  for (int32_t i = 0; i < targets.Count(); ++i) {
    const auto &t = targets.Records[static_cast<size_t>(i)];
    if (t.Role == kRoleTracker && t.Workspace == device.Workspace && DeviceHasHost(device, TargetHost(targets, t)))
      return i;
  }
  return -1;
}

template <class Table>
void CollectDeviceTargets(const Table &targets, config::ElementSlot &device) {
  if (device.Type != config::kElementDevice) return;
  if (!device.Runtime) device.Runtime = std::make_unique<config::DeviceRuntime>();
  std::vector<int32_t> &ids = device.Runtime->TargetIds;
  ids.clear();
  for (const auto &t : targets.Records)
    if (AttachesToDevice(targets, t, device)) ids.push_back(t.TargetId);
}

template <class Row>
int32_t TargetDeviceState(const Row &target, TargetStates &states) {
  const int seq = states.TargetIDtoSeq(target.TargetId);
  const uint32_t mode = states.AquirerMode(target.AquirerId);
  const int64_t changed = states.LastConditionTime(seq);
  SampleValueStruct newest{};
  states.PullValueV2(newest, seq, 0);
  if ((mode == 0 || mode == 1) && changed != 0) {
    const int32_t code = newest.AsInt32();
    if (code == kDeviceOk || code == kDeviceCritical || code == kDeviceWarning) return code;
  }
  return kDeviceUnknown;
}

template <class Table>
void RefreshDeviceState(const Table &targets, config::ElementSlot &device, TargetStates &states) {
  if (!device.Runtime) return;
  config::DeviceRuntime &rt = *device.Runtime;
  rt.CriticalIds.clear();
  rt.WarningIds.clear();
  rt.UnknownIds.clear();
  const std::vector<int32_t> attached = rt.TargetIds;
  for (int32_t id : attached) {
    int32_t index;
    if (!TargetIdToIndex(targets, id, index)) continue;
    SetDeviceTargetState(id, device, TargetDeviceState(targets.Records[static_cast<size_t>(index)], states));
  }
}

template <class Table>
void BuildDeviceRuntime(const Table &targets, config::ElementSlot &device, TargetStates &states) {
  if (device.Type != config::kElementDevice) return;
  device.Runtime = std::make_unique<config::DeviceRuntime>();
  device.Tracker.reset();
  const int32_t tracker = FindTrackerTarget(targets, device);
  if (tracker >= 0) {
    device.Tracker = std::make_unique<config::TrackerBinding>();
    device.Tracker->TrackerTargetId = targets.Records[static_cast<size_t>(tracker)].TargetId;
  }
  CollectDeviceTargets(targets, device);
  RefreshDeviceState(targets, device, states);
}

// Each target's last condition from its newest sample (a target without a
// running slot: the no-value sample's). The slots are asked for a part of
// the ids at a time.
inline void NewestConditions(std::span<const int32_t> targetIds, std::span<int32_t> conditions, TargetStates &states) {
  constexpr size_t kPart = 512;
  std::array<int32_t, kPart> seqs;
  const size_t count = std::min(targetIds.size(), conditions.size());
  for (size_t from = 0; from < count; from += kPart) {
    const size_t n = std::min(kPart, count - from);
    states.TargetIDstoSeqs(targetIds.subspan(from, n), std::span<int32_t>(seqs.data(), n));
    for (size_t k = 0; k < n; ++k) {
      SampleValueStruct newest{};
      states.PullValueV2(newest, seqs[k], 0);
      conditions[from + k] = newest.AsInt32();
    }
  }
}

// Rows [from, to) of the table: each alarm target's last condition from its
// newest sample.
template <class Table>
void RefreshLastConditions(Table &targets, TargetStates &states, size_t from, size_t to) {
  constexpr size_t kPart = 512;
  std::array<int32_t, kPart> ids;
  std::array<int32_t, kPart> conditions;
  std::array<size_t, kPart> rows;
  size_t row = from;
  while (row < to) {
    size_t n = 0;
    for (; row < to && n < kPart; ++row) {
      if (targets.Records[row].Role != kRoleAlarm) continue;
      rows[n] = row;
      ids[n++] = targets.Records[row].TargetId;
    }
    NewestConditions(std::span<const int32_t>(ids.data(), n), std::span<int32_t>(conditions.data(), n), states);
    for (size_t k = 0; k < n; ++k) targets.Records[rows[k]].AlarmCondition = conditions[k];
  }
}

template <class Table>
void RefreshLastConditions(Table &targets, TargetStates &states) {
  RefreshLastConditions(targets, states, 0, targets.Records.size());
}

template <class Table>
void ComputeFrontEndActionStates(const Table &targets, int32_t workspace, int32_t actionCount,
                                 const std::function<int32_t(int32_t actionId)> &indexOf,
                                 std::vector<int32_t> &states) {
  if (actionCount <= 0) {
    states.clear();
    states.shrink_to_fit();
    return;
  }
  states.assign(static_cast<size_t>(actionCount), 0);
  for (const auto &t : targets.Records) {
    if (t.Workspace != workspace) continue;
    int32_t level;
    switch (t.AlarmCondition) {
      case 0: level = 1; break;
      case 1: level = 4; break;
      case 2: level = 3; break;
      default: level = 2; break;
    }
    for (const config::TargetNotificationEntry &e : t.Actions) {
      if (e.Kind != 0 || e.Enabled != 1) continue;
      const int32_t at = indexOf(e.ActionId);
      if (at < 0 || at >= actionCount) continue;
      int32_t &slot = states[static_cast<size_t>(at)];
      slot = std::max(slot, level);
    }
  }
}

}  // namespace elements::rules
