#include "console/messages/pane_messages.h"
#include "console/services/target_ops.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include <algorithm>

#include "console/config/aquirer_lists.h"
#include "console/config/pipe_helper.h"
#include "console/config/target_table.h"
#include "console/messages/grid_messages.h"
#include "console/services/copy_paste.h"
#include "core/pipes.h"
#include "core/targets.h"

namespace console {

namespace {

SampleValueStruct int32Sample(int32_t v) {
  SampleValueStruct s{};
  s.SetInt32(v);
  return s;
}

void appendOnce(std::vector<int32_t> &list, int32_t id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace

int32_t GetThreadMasterTargetId(const config::TargetTable &table, int32_t aquirerId) {
  const int32_t id = config::FindThreadMasterTarget(table, aquirerId);
  return id == -1 ? 0 : id;
}

int32_t AddNewTarget(config::ConsoleModel &model, TargetOpsHooks &hooks, int32_t index, const NewTargetValues &v) {
  config::TargetTable &table = model.Targets;
  const bool fresh = index < 0 || index >= table.Count();
  config::TargetRecord r;
  int32_t id = -1;
  if (fresh) {
    const int32_t aquirer = config::AllocateThreadId();
    if (aquirer < 0) {
      CTargets::ClientLog(LogError, "AddNewTarget: no free aquirer id");
      return -1;
    }
    id = config::AllocateTargetId(table);
    r.AquirerId = aquirer;
  } else {
    r = table.Records[static_cast<size_t>(index)];
    id = r.TargetId;
  }
  r.MasterId = -1;
  r.Workspace = model.Workspaces.ShownNumber;
  r.ValueKind = 64;
  r.Consolidation = 0;
  r.SourceType = config::kSourceSnmp;
  r.Role = 1;
  r.GraphType = 1;
  r.Timeout = v.Timeout;
  r.RefreshRate = v.RefreshRate;
  r.Multiplier = 1.0;
  r.Offset = 0.0;
  r.ValueMask = v.ValueMask;
  config::SetText(r.Host, v.Host);
  config::SetText(r.RemoteHost, "");
  config::SetText(r.Community, v.Community);
  config::SetText(r.ObjectId, v.ObjectId);
  r.MaxValue = int32Sample(0);
  config::SetText(r.ScriptFile, "");
  config::SetText(r.ScriptLanguage, "");
  for (auto &arg : r.ScriptArgs) config::SetText(arg, "");
  r.ScriptOutput = 0;
  config::SetText(r.CounterPath, "\\()\\");
  r.HistorySize = 6;
  r.WarningValue = int32Sample(v.WarningValue);
  r.CriticalValue = int32Sample(v.CriticalValue);
  r.AlarmOperator = '=';
  r.HostTest = 0;
  r.GraphId = -1;
  r.LineColor = 0;
  r.MarkType = 0;
  config::SetText(r.Title, v.Name);
  // A rewritten target keeps the actions attached to it.
  if (fresh) r.Actions.clear();
  config::WriteTargetRecord(id, r);
  if (fresh) {
    config::AddTargetToThread(r.AquirerId, id);
    config::ReloadTargetTable(table);
    PipeHelper::SignalThreadStart(r.AquirerId, 0);
    if (hooks.ViewExists()) {
      hooks.SendToView(msg::MsgTargetAdded, 0, id);
      hooks.PostToView(msg::MsgTargetChanged, 0, id);
    }
  } else {
    table.Records[static_cast<size_t>(index)] = r;
    PipeHelper::SignalThreadReload(r.AquirerId);
    hooks.SendToView(msg::MsgTargetListChanged, 0, id);
  }
  return id;
}

std::vector<int32_t> MoveDeviceAlarmsToHost(config::ConsoleModel &model, TargetOpsHooks &hooks,
                                            const std::string &host, int32_t element, uintptr_t wParam) {
  std::vector<int32_t> moved;
  const config::ElementSlot *device = model.Elements.Slot(element);
  if (device == nullptr || device->Runtime == nullptr) return moved;
  const std::vector<int32_t> attached = device->Runtime->TargetIds;
  for (int32_t id : attached) {
    int32_t index = -1;
    if (!config::TargetIdToIndex(model.Targets, id, index)) continue;
    config::TargetRecord &r = model.Targets.Records[static_cast<size_t>(index)];
    config::SetText(r.Host, host);
    config::WriteTargetRecord(id, r);
    PipeHelper::SignalThreadReload(r.AquirerId);
    hooks.SendToView(msg::MsgTargetListUpdated, wParam, id);
    hooks.PostToSideBar(msg::MsgTargetEdited, static_cast<uintptr_t>(-1), id);
    moved.push_back(id);
  }
  return moved;
}

int PropagateTargetToCopies(config::ConsoleModel &model, TargetOpsHooks &hooks, int32_t masterId) {
  config::TargetTable &table = model.Targets;
  int32_t index = -1;
  if (!config::TargetIdToIndex(table, masterId, index)) return 0;
  const config::TargetRecord master = table.Records[static_cast<size_t>(index)];
  if (master.MasterId != -1) return 0;
  const int32_t count = config::CountLinkedTargets(table, masterId);
  std::vector<int32_t> linked;
  for (int32_t n = 0; n < count; ++n) {
    const int32_t id = config::GetLinkedTarget(table, masterId, n);
    if (id != -1 && id != masterId) linked.push_back(id);
  }
  if (linked.empty()) return 0;
  const int32_t aquirer = config::AllocateThreadId();
  if (aquirer < 0) {
    CTargets::ClientLog(LogError, "PropagateTargetToCopies: no free aquirer id");
    return 0;
  }
  int32_t first = -1;
  for (int32_t id : linked) {
    if (!config::TargetIdToIndex(table, id, index)) continue;
    config::TargetRecord copy = table.Records[static_cast<size_t>(index)];
    CopyTargetStrings(table, copy);
    if (first == -1) {
      copy.MasterId = -1;
      config::CopySharedTargetFields(master, copy);
      if (copy.Timeout == 0) copy.Timeout = copy.RefreshRate;
    } else {
      copy.MasterId = first;
    }
    copy.AquirerId = aquirer;
    config::RemoveTargetFromThread(table, id, false);
    config::AddTargetToThread(aquirer, id);
    config::WriteTargetRecord(id, copy);
    if (first == -1) {
      first = id;
      if (hooks.ViewExists()) hooks.StartThreadWithViewMode(aquirer);
    } else {
      PipeHelper::SignalThreadRestart(aquirer);
    }
    config::ReloadTargetTable(table);
  }
  return 0;
}

std::vector<int32_t> AquirersOfAgent(const config::TargetTable &table, uint32_t address,
                                     const std::optional<std::string> &name) {
  std::vector<int32_t> aquirers;
  for (const config::TargetRecord &r : table.Records)
    if (ktcore::RemoteHostIsAgent(config::TextOf(r.RemoteHost), address, name ? name->c_str() : nullptr))
      appendOnce(aquirers, r.AquirerId);
  return aquirers;
}

int RestartThreadsForAgent(const config::ConsoleModel &model, const std::vector<WorkspaceModes> &modes,
                           int32_t bandGraphId, uint32_t address, const std::optional<std::string> &name) {
  for (int32_t aquirer : AquirersOfAgent(model.Targets, address, name))
    StartThreadWithViewMode(model, modes, bandGraphId, aquirer);
  return 0;
}

}  // namespace console
