// Target operations of the console that change targets outside the wizards:
// a target made from program code (AddNewTarget), a device's alarms moved to
// its new host, the copies linked to a master split onto their own aquirer
// after the master changed, and the aquirers of a remote agent that came
// online started again. Each writes the store first and then asks the
// aquirer app to act, and tells the view through TargetOpsHooks.
//
// User-interface thread only (the pipe thread hands the agent restart to it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/config/console_model.h"
#include "console/services/thread_modes.h"

namespace console {

// What the target operations ask of the console's windows.
class TargetOpsHooks {
 public:
  virtual ~TargetOpsHooks() = default;
  // Whether the view's window exists.
  virtual bool ViewExists() = 0;
  virtual void SendToView(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  virtual void PostToView(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // Posts to the side bar when it exists.
  virtual void PostToSideBar(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // Starts the aquirer in the mode its targets' workspaces ask for.
  virtual void StartThreadWithViewMode(int32_t aquirerId) = 0;
};

// The id of the aquirer's first target (table order) with master id -1; 0
// when there is none.
int32_t GetThreadMasterTargetId(const config::TargetTable &table, int32_t aquirerId);

// The fields AddNewTarget sets beyond its fixed values.
struct NewTargetValues {
  std::string Host;
  int32_t RefreshRate = 0;  // ms
  int32_t Timeout = 0;      // ms
  std::string ObjectId;
  std::string Name;
  std::string Community;
  int32_t WarningValue = 0;   // int32 samples of the two compare values
  int32_t CriticalValue = 0;
  int32_t ValueMask = 0;
};

// An SNMP alarm target on the shown workspace: with `index` -1 a new target
// on a new aquirer (started at once in mode 0, the view told with
// MsgTargetAdded and MsgTargetChanged); otherwise the table record at
// `index` is rewritten in place, keeping its id, aquirer and attached
// actions (reloaded, the
// view told with MsgTargetListChanged). The target id, or -1 when no id
// could be had.
int32_t AddNewTarget(config::ConsoleModel &model, TargetOpsHooks &hooks, int32_t index, const NewTargetValues &values);

// Moves the attached alarms of device element `element` to `host` (table,
// store, a reload request to each aquirer, MsgTargetListUpdated (wParam,
// id) to the view and 6102 (-1, id) to the side bar). The ids moved.
std::vector<int32_t> MoveDeviceAlarmsToHost(config::ConsoleModel &model, TargetOpsHooks &hooks,
                                            const std::string &host, int32_t element, uintptr_t wParam);

// After a master changed: its linked copies move to one new aquirer, the
// first of them its master with the master's shared fields, the others
// linked to it. Nothing for a target that is not a master with copies. 0.
int PropagateTargetToCopies(config::ConsoleModel &model, TargetOpsHooks &hooks, int32_t masterId);

// The aquirers of the targets run by a remote agent that came online:
// targets whose remote-agent host names it (ktcore::RemoteHostIsAgent: its
// name, when it sent one, or its address in dotted form, compared without
// case); each aquirer once, in table order.
std::vector<int32_t> AquirersOfAgent(const config::TargetTable &table, uint32_t address,
                                     const std::optional<std::string> &name);
// Starts each of them with StartThreadWithViewMode. 0.
int RestartThreadsForAgent(const config::ConsoleModel &model, const std::vector<WorkspaceModes> &modes,
                           int32_t bandGraphId, uint32_t address, const std::optional<std::string> &name);

}  // namespace console
