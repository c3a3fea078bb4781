#include "console/elements/device_state.h"

#include "console/elements/device_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/sync.h"

namespace elements {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool isDevice(const config::ElementSlot &slot) { return slot.Type == config::kElementDevice; }

bool contains(const std::vector<int32_t> &list, int32_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

void removeId(std::vector<int32_t> &list, int32_t id) { list.erase(std::remove(list.begin(), list.end(), id), list.end()); }

// A condition as a 32-bit code, truncated toward zero (a value outside the
// range counts as Unknown).
int32_t truncCondition(double condition) {
  if (!std::isfinite(condition) || condition <= static_cast<double>(std::numeric_limits<int32_t>::min()) - 1 ||
      condition >= static_cast<double>(std::numeric_limits<int32_t>::max()) + 1)
    return kDeviceUnknown;
  return static_cast<int32_t>(condition);
}

}  // namespace

bool DeviceHasHost(const config::ElementSlot &device, std::string_view host) {
  return !host.empty() && (equalsNoCase(device.IP, host) || equalsNoCase(device.FQDN, host));
}

bool TargetAttachesToDevice(const config::TargetRecord &target, const config::ElementSlot &device) {
  return target.Role == kRoleAlarm && target.Workspace == device.Workspace &&
         DeviceHasHost(device, config::TextOf(target.Host));
}

int32_t FindTrackerTarget(const config::TargetTable &targets, const config::ElementSlot &device) {
  return rules::FindTrackerTarget(targets, device);
}

void BuildDeviceRuntime(const config::TargetTable &targets, config::ElementSlot &device, TargetStates &states) {
  rules::BuildDeviceRuntime(targets, device, states);
}

void CollectDeviceTargets(const config::TargetTable &targets, config::ElementSlot &device) {
  rules::CollectDeviceTargets(targets, device);
}

int32_t TargetDeviceState(const config::TargetRecord &target, TargetStates &states) {
  return rules::TargetDeviceState(target, states);
}

void RefreshDeviceState(const config::TargetTable &targets, config::ElementSlot &device, TargetStates &states) {
  rules::RefreshDeviceState(targets, device, states);
}

int SetDeviceTargetState(int32_t targetId, config::ElementSlot &device, int32_t state) {
  if (!device.Runtime || !contains(device.Runtime->TargetIds, targetId)) return 0;
  if (state < kDeviceOk || state > kDeviceWarning) state = kDeviceUnknown;
  config::DeviceRuntime &rt = *device.Runtime;
  std::vector<int32_t> *lists[] = {&rt.CriticalIds, &rt.WarningIds, &rt.UnknownIds};
  for (int k = 0; k < 3; ++k) {
    std::vector<int32_t> &list = *lists[k];
    if (k + 1 == state) {
      if (!contains(list, targetId)) list.push_back(targetId);
    } else {
      removeId(list, targetId);
    }
  }
  return 0;
}

void ApplyAlarmStateToDevices(config::ElementTable &elements, const AlarmNotificationStruct &notification,
                              const ElementChanged &changed) {
  const std::string_view host(notification.Host, strnlen(notification.Host, sizeof notification.Host));
  const int32_t workspace = static_cast<int32_t>(notification.Workspace);
  const int32_t code = truncCondition(notification.Condition);
  for (int32_t i = 0; i < elements.UsedBound(); ++i) {
    config::ElementSlot &slot = *elements.Slot(i);
    if (!isDevice(slot) || slot.Workspace != workspace || !DeviceHasHost(slot, host)) continue;
    if (slot.Runtime) slot.Runtime->AlarmActive = notification.Condition != 0.0 ? 1 : 0;
    SetDeviceTargetState(notification.TargetId, slot, code);
    if (changed) changed(i);
  }
}

bool SetLastCondition(config::TargetTable &targets, int32_t targetId, double condition) {
  int32_t index;
  if (!config::TargetIdToIndex(targets, targetId, index)) return false;
  targets.Records[static_cast<size_t>(index)].AlarmCondition = truncCondition(condition);
  return true;
}

void RefreshLastConditions(config::TargetTable &targets, TargetStates &states) {
  constexpr size_t kRowsPerThread = 8192;
  constexpr size_t kMaxThreads = 4;
  const size_t rows = targets.Records.size();
  const size_t threads =
      states.AnswersFromAnyThread() ? platform::sync::sharingThreads(rows, kRowsPerThread, kMaxThreads) : 1;
  platform::sync::shareOut(rows, threads, [&targets, &states](size_t from, size_t to) {
    rules::RefreshLastConditions(targets, states, from, to);
  });
}

int DetachTargetFromDevices(config::ElementTable &elements, int32_t targetId, int32_t element,
                            const ElementChanged &changed) {
  auto takeOff = [&](config::ElementSlot &slot) {
    if (!slot.Runtime || !contains(slot.Runtime->TargetIds, targetId)) return false;
    SetDeviceTargetState(targetId, slot, kDeviceOk);
    removeId(slot.Runtime->TargetIds, targetId);
    return true;
  };
  if (element >= 0) {
    config::ElementSlot *slot = element < elements.UsedBound() ? elements.Slot(element) : nullptr;
    if (slot == nullptr || !isDevice(*slot)) return 0;
    takeOff(*slot);
    if (slot->Tracker && slot->Tracker->TrackerTargetId == targetId) slot->Tracker->TrackerTargetId = -1;
    if (changed) changed(element);
    return 0;
  }
  for (int32_t i = 0; i < elements.UsedBound(); ++i) {
    config::ElementSlot &slot = *elements.Slot(i);
    if (!isDevice(slot)) continue;
    if (takeOff(slot) && changed) changed(i);
    if (slot.Tracker && slot.Tracker->TrackerTargetId == targetId) slot.Tracker.reset();
  }
  return 0;
}

int RefreshDevicesForTarget(config::ElementTable &elements, const config::TargetTable &targets, int32_t targetId,
                            const ElementChanged &changed) {
  int32_t index;
  if (!config::TargetIdToIndex(targets, targetId, index)) return 1;
  const std::string_view host = config::TextOf(targets.Records[static_cast<size_t>(index)].Host);
  for (int32_t i = 0; i < elements.UsedBound(); ++i) {
    config::ElementSlot &slot = *elements.Slot(i);
    if (!isDevice(slot) || !DeviceHasHost(slot, host)) continue;
    CollectDeviceTargets(targets, slot);
    if (changed) changed(i);
  }
  return 0;
}

void ComputeFrontEndActionStates(const config::TargetTable &targets, int32_t workspace, int32_t actionCount,
                                 const std::function<int32_t(int32_t actionId)> &indexOf,
                                 std::vector<int32_t> &states) {
  rules::ComputeFrontEndActionStates(targets, workspace, actionCount, indexOf, states);
}

int FindHostCommunity(const config::ElementTable &elements, const config::TargetTable &targets,
                      std::string_view host, std::string &out) {
  if (host.empty()) return 1;
  for (int32_t i = 0; i < elements.UsedBound(); ++i) {
    const config::ElementSlot &slot = *elements.Slot(i);
    if (!isDevice(slot) || slot.HeadText.empty()) continue;
    const std::string &name = !slot.IP.empty() ? slot.IP : slot.FQDN;
    if (equalsNoCase(name, host)) {
      out = slot.HeadText;
      return 0;
    }
  }
  for (const config::TargetRecord &t : targets.Records) {
    const std::string_view community = config::TextOf(t.Community);
    if (!community.empty() && equalsNoCase(config::TextOf(t.Host), host)) {
      out.assign(community);
      return 0;
    }
  }
  return 1;
}

}  // namespace elements
