// Device state from targets: which alarm targets belong to a device element,
// which of them are Critical, Warning or Unknown now, the device that follows
// a tracker target, and the targets' last alarm conditions that front-end
// actions are coloured by.
//
// A target belongs to (is attached to) a device when it is an alarm target
// (role 1) of the device's workspace whose host equals the device's IP or
// FQDN, ignoring case; an empty host belongs to no device. A device's
// DeviceRuntime (console/config/element_table.h) keeps the attached ids and
// three state lists: Critical, Warning and Unknown; an OK target is in no
// list and a target in at most one.
//
// The console and the service's workspace model share these rules; each
// calls them on the thread that owns its tables (the console's UI thread,
// the service under its model lock). Nothing here writes the store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/config/element_table.h"
#include "console/config/target_table.h"
#include "console/elements/target_states.h"
#include "core/alarm.h"

namespace elements {

// A device's state codes (list 1, 2, 3 and none).
enum DeviceState : int32_t {
  kDeviceOk = 0,
  kDeviceCritical = 1,
  kDeviceWarning = 2,
  kDeviceUnknown = 3,
};

// Target roles (TargetRecord::Role).
inline constexpr uint8_t kRoleGraph = 0;
inline constexpr uint8_t kRoleAlarm = 1;
inline constexpr uint8_t kRoleTracker = 2;

// Told of every element whose drawn state changed (the console invalidates
// it); may be empty.
using ElementChanged = std::function<void(int32_t elementIndex)>;

// True when `host` is not empty and equals the element's IP or FQDN,
// ignoring case.
bool DeviceHasHost(const config::ElementSlot &device, std::string_view host);

// The attachment rule for one target.
bool TargetAttachesToDevice(const config::TargetRecord &target, const config::ElementSlot &device);

// The table index of the first tracker target (role 2) of the device's
// workspace with the device's host, -1 when none.
int32_t FindTrackerTarget(const config::TargetTable &targets, const config::ElementSlot &device);

// For a device: a new empty runtime, a tracker binding when a tracker target
// is found (sequence id -1, last position the no-value sample), then the
// attached targets and their states. Other elements are left alone.
void BuildDeviceRuntime(const config::TargetTable &targets, config::ElementSlot &device, TargetStates &states);

// Rebuilds the device's attached list in table order (state lists untouched).
void CollectDeviceTargets(const config::TargetTable &targets, config::ElementSlot &device);

// The state of one target as the core sees it: Unknown unless its aquirer
// runs (mode 0 or 1) and it has had a condition change; then its newest
// sample decides (0 OK, 1 Critical, 2 Warning, any other code Unknown).
int32_t TargetDeviceState(const config::TargetRecord &target, TargetStates &states);

// Empties the three lists and sets every attached target that the table
// knows by its state from the core.
void RefreshDeviceState(const config::TargetTable &targets, config::ElementSlot &device, TargetStates &states);

// Moves one attached target into the list of `state` (outside 0-2 counts as
// Unknown; OK takes it out of every list). A target that is not attached, or
// an element without runtime, is left alone. Result 0.
int SetDeviceTargetState(int32_t targetId, config::ElementSlot &device, int32_t state);

// An alarm notification: for every device of its workspace with its host,
// the alarm-active byte becomes (condition != 0) and the target moves to the
// list of the condition (truncated). `changed` hears of each device.
void ApplyAlarmStateToDevices(config::ElementTable &elements, const AlarmNotificationStruct &notification,
                              const ElementChanged &changed = {});

// Stores a notification's condition (truncated) as the target's last
// condition; false when the table does not hold the id.
bool SetLastCondition(config::TargetTable &targets, int32_t targetId, double condition);

// Every alarm target's last condition from its newest sample. States that
// answer from any thread share a large table out among a few threads (each
// row written by one of them; the call returns once all are done): the
// first read of a hundred thousand rings is what the console's start waits
// for.
void RefreshLastConditions(config::TargetTable &targets, TargetStates &states);

// Takes a target off one device (`element` >= 0: its lists; a tracker
// binding that follows it stops following, target id -1) or off every device
// (`element` -1: its lists; a tracker binding that follows it is dropped).
// `changed` hears of each device whose lists changed (and of `element`).
// Result 0.
int DetachTargetFromDevices(config::ElementTable &elements, int32_t targetId, int32_t element,
                            const ElementChanged &changed = {});

// Re-collects the attached lists of every device with the target's host. 1
// when the table does not know the id, else 0.
int RefreshDevicesForTarget(config::ElementTable &elements, const config::TargetTable &targets, int32_t targetId,
                            const ElementChanged &changed = {});

// Front-end action states of a workspace, one per action of the table (0 not
// used, 1 OK, 2 other, 3 Warning, 4 Critical; the highest wins), from the
// last conditions of the workspace's targets and their enabled front-end
// action entries. `indexOf` gives an action id's table index (-1: passed
// over). With no actions the array is emptied.
void ComputeFrontEndActionStates(const config::TargetTable &targets, int32_t workspace, int32_t actionCount,
                                 const std::function<int32_t(int32_t actionId)> &indexOf,
                                 std::vector<int32_t> &states);

// The SNMP community known for a host: the first device with a community
// whose IP, or else FQDN, is the host; else the first target of that host
// with a community. 0 with `out` set, 1 when none (or the host is empty).
int FindHostCommunity(const config::ElementTable &elements, const config::TargetTable &targets,
                      std::string_view host, std::string &out);

}  // namespace elements
