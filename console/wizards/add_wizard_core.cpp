#include "console/wizards/add_wizard_core.h"

#include <algorithm>
#include <cstdio>

#include "console/config/workspace_store.h"

namespace wizards {

void AddWizardState::StartRun(AddWizardMode mode, int32_t graphId, int32_t workspace, const std::string &host) {
  Mode = mode;
  GraphId = graphId;
  Workspace = workspace;
  Host = host;
  GraphName.clear();
  CurrentSlot = 0;
  SetCount = 1;
  for (AddWizardTargetSlot &s : Slots) {
    s.Multiplier = 1.0;
    s.Offset = 0.0;
    s.Operator = 0;
    s.Warning.SetInt32(0);
    s.Critical.SetInt32(0);
    s.Actions.clear();
    s.MarkColor = -1;
    s.AlarmFlag = -1;
    s.Aquirer = -1;
    s.Workspace = -1;
    s.BasicTest = BasicTestDefault;
  }
}

AddWizardState &AddWizard() {
  static AddWizardState state;
  return state;
}

int AddWizardStep(AddWizardMode mode, int position, int sourceType, bool existing, bool forward) {
  const bool alarm = mode == AddWizardMode::Alarm;
  const bool perf = sourceType == config::kSourcePerfMon;
  const bool snmp = sourceType == config::kSourceSnmp;
  if (forward) {
    switch (position) {
      case kPageSelType: return perf ? 3 : snmp ? 1 : 5;
      case kPageSnmpBrowser: return alarm ? 5 : 6;
      case kPagePerfBrowser: return alarm ? 3 : 4;
      case kPageScriptArgs: return alarm ? 1 : 2;
      case kPageAlarmSettings: return 2;
      case kPageName: return alarm ? 0 : 1;
      default: return 1;
    }
  }
  switch (position) {
    case kPagePerfHost: return -3;
    case kPageScript: return -5;
    case kPageAlarmSettings: return perf ? -3 : snmp ? -5 : -1;
    case kPageGraphSettings: return perf ? (existing ? -5 : -4) : snmp ? -6 : -2;
    case kPageName: return alarm ? -2 : -1;
    default: return -1;
  }
}

namespace {

std::string scriptBaseName(const std::string &file) {
  std::string name = file;
  if (size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  if (size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
  return name;
}

bool sameNoCase(const std::string &a, const char *b) {
  const std::string bb(b);
  return a.size() == bb.size() &&
         std::equal(a.begin(), a.end(), bb.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::string ProposedTargetName(const AddWizardTargetSlot &slot) {
  switch (slot.SourceType) {
    case config::kSourcePerfMon: return slot.PerfCounter + " " + slot.PerfObject;
    case config::kSourceSnmp: {
      std::string oid = slot.ObjectName.empty() ? slot.ObjectId : slot.ObjectName;
      const size_t last = oid.rfind('.');
      if (last == std::string::npos) return oid;
      oid.resize(last);
      const size_t prev = oid.rfind('.');
      return prev == std::string::npos ? oid : oid.substr(prev + 1);
    }
    case config::kSourceScript: return scriptBaseName(slot.ScriptFile);
    default: return scriptBaseName(slot.ScriptFile) + " -> " + slot.RemoteHost;
  }
}

RateKeys AddWizardRateKeys(bool alarm, int sourceType) {
  static const RateKeys graph[4] = {{"AddWizGraphPerfRate", 2000, "AddWizGraphPerfTime", 2000},
                                    {"AddWizGraphSNMPRate", 2000, "AddWizGraphSNMPTime", 1500},
                                    {"AddWizGraphScriptRate", 10000, "AddWizGraphScriptTime", 9000},
                                    {"AddWizGraphScriptRRate", 20000, "AddWizGraphScriptRTime", 18000}};
  static const RateKeys alarms[4] = {{"AddWizAlarmPerfRate", 60000, "AddWizAlarmPerfTime", 50000},
                                     {"AddWizAlarmSNMPRate", 60000, "AddWizAlarmSNMPTime", 20000},
                                     {"AddWizAlarmScriptRate", 60000, "AddWizAlarmScriptTime", 50000},
                                     {"AddWizAlarmScriptRRate", 60000, "AddWizAlarmScriptRTime", 50000}};
  const int i = std::clamp(sourceType, 0, 3);
  return alarm ? alarms[i] : graph[i];
}

std::string SnmpDataTypeOf(const std::string &type) {
  if (type == "INTEGER" || type == "GAUGE32") return "Gauge";
  if (type == "UNSIGNED32" || type == "COUNTER64" || type == "COUNTER32" || type == "TIMETICKS") return "Counter";
  return "";
}

config::TargetRecord BuildTargetRecord(const AddWizardState &state, int n, int32_t historySize) {
  const AddWizardTargetSlot &slot = state.Slots[size_t(n)];
  const bool alarm = state.Mode == AddWizardMode::Alarm;
  const bool counter = sameNoCase(slot.DataType, "Counter");
  config::TargetRecord r;
  r.TargetId = slot.NewTargetId;
  r.Workspace = state.Workspace != -1 ? state.Workspace : slot.Workspace;
  r.ValueKind = counter ? kSampleKindUInt64 : kSampleKindDouble;
  r.SourceType = uint8_t(slot.SourceType);
  r.Role = slot.AlarmFlag == 1 ? 1 : 0;
  r.GraphType = counter ? 0 : 1;
  r.Timeout = slot.Timeout;
  r.RefreshRate = slot.RefreshRate;
  r.Multiplier = slot.Multiplier;
  r.Offset = slot.Offset;
  config::SetText(r.ObjectId, slot.ObjectId);
  r.MaxValue = slot.MaxValue;
  r.ScriptOutput = slot.ReturnedArg;
  config::SetText(r.CounterPath, "\\" + slot.PerfObject + "(" + slot.PerfInstance + ")\\" + slot.PerfCounter);
  r.HistorySize = alarm ? 6 : historySize;
  if (alarm) {
    r.WarningValue = slot.Warning;
    r.CriticalValue = slot.Critical;
    r.AlarmOperator = slot.Operator;
    r.HostTest = slot.HostTest;
  } else {
    r.WarningValue.SetInt32(0);
    r.CriticalValue.SetInt32(0);
  }
  r.GraphId = alarm ? -1 : state.GraphId;
  r.LineColor = uint32_t(slot.MarkColor);
  if (sameNoCase(slot.MarkType, "Bar")) r.MarkType = 1;
  config::SetText(r.Title, slot.Name);
  for (const config::TargetNotificationEntry &a : slot.Actions) config::AppendTargetAction(r, a.ActionId, a.Kind, 1);
  // The shared texts of a new aquirer come from the slot itself.
  r.MasterId = -1;
  config::SetText(r.Host, slot.Host);
  config::SetText(r.RemoteHost, slot.RemoteHost);
  config::SetText(r.Community, slot.Community);
  config::SetText(r.ScriptFile, slot.ScriptFile);
  config::SetText(r.ScriptLanguage, slot.ScriptLanguage);
  for (size_t i = 0; i < 6; ++i) config::SetText(r.ScriptArgs[i], slot.InArgs[i]);
  return r;
}

config::GraphRecord NewGraphRecord(int32_t graph, int32_t workspace, const std::string &name, int32_t x, int32_t y,
                                   const AddWizardGraphDefaults &d) {
  const config::WorkspaceStoreRecord fresh = config::DefaultWorkspaceRecord();
  int32_t width = d.Width > 0 ? d.Width : fresh.DefaultGraphWidth;
  if (d.HasTitle != 0 && d.TitleWidth > width) width = std::min(d.TitleWidth, std::max(width, kMaxTitledGraphWidth));
  const int32_t height = d.Height > 0 ? d.Height : fresh.DefaultGraphHeight;
  config::GraphRecord g;
  g.GraphID = graph;
  g.Workspace = workspace;
  g.XScale = 1.0f;
  g.YScale = 1.0f;
  g.YMax.SetInt32(0);
  g.YMin.SetInt32(0);
  g.YMaxAuto = 1;
  g.YMinAuto = 1;
  g.ShowTitle = d.HasTitle != 0 ? 1 : 0;
  config::SetText(g.Name, name);
  g.Rect = {x, y, x + width, y + height};
  g.WinBackColor = d.WinBackColor;
  g.BackColor = d.BackColor;
  g.Scales = d.Scales;
  g.Mode = 0;
  return g;
}

AddWizardFinishResult FinishAddWizard(AddWizardState &state, AddWizardBackend &backend, int32_t historySize) {
  if (!backend.OpenStore()) return AddWizardFinishResult::NoStore;
  // A workspace without a default history size would give targets no ring
  // to plot from: they get the record's default.
  if (historySize <= 0) historySize = kDefaultTargetHistory;
  const int last = std::clamp(state.CurrentSlot, 0, 3);
  // Every new aquirer id is taken before anything is written, so no target
  // is ever stored with aquirer -1.
  int32_t newCount = 0;
  for (int n = 0; n <= last; ++n) newCount += state.Slots[size_t(n)].Aquirer == -1;
  std::vector<int32_t> ids;
  if (newCount > 0) {
    ids = backend.AllocateThreadIds(newCount);
    if (int32_t(ids.size()) < newCount) return AddWizardFinishResult::NoAquirer;
  }
  if (state.Mode == AddWizardMode::Graph) {
    state.GraphId = backend.NewGraph(state.GraphName);
    if (state.GraphId < 0) return AddWizardFinishResult::NoGraph;
  }
  std::vector<int32_t> restart, start;
  size_t nextNew = 0;
  for (int n = 0; n <= last; ++n) {
    AddWizardTargetSlot &slot = state.Slots[size_t(n)];
    slot.NewTargetId = backend.AllocateTargetId();
    config::TargetRecord r = BuildTargetRecord(state, n, historySize);
    int32_t aquirer;
    if (slot.Aquirer == -1) {
      aquirer = ids[nextNew++];
      start.push_back(aquirer);
      slot.Aquirer = aquirer;
    } else if (IsSharedMarker(slot.Aquirer) && slot.Aquirer - kSharedAquirerMarker < n) {
      const AddWizardTargetSlot &from = state.Slots[size_t(slot.Aquirer - kSharedAquirerMarker)];
      aquirer = from.Aquirer;
      r.MasterId = from.NewTargetId;
      config::SetText(r.Host, from.Host);
      config::SetText(r.RemoteHost, from.RemoteHost);
      config::SetText(r.Community, from.Community);
      // Polled by that aquirer: at its rate and time-out.
      r.RefreshRate = from.RefreshRate;
      r.Timeout = from.Timeout;
      config::SetText(r.ScriptFile, from.ScriptFile);
      config::SetText(r.ScriptLanguage, from.ScriptLanguage);
      for (size_t i = 0; i < 6; ++i) config::SetText(r.ScriptArgs[i], from.InArgs[i]);
    } else {
      aquirer = slot.Aquirer;
      r.MasterId = slot.Master;
      backend.CopyTargetStrings(r);
      restart.push_back(aquirer);
    }
    backend.AddTargetToThread(aquirer, slot.NewTargetId);
    r.AquirerId = aquirer;
    config::KeepFieldsOfSource(r);
    backend.WriteTarget(slot.NewTargetId, r);
  }
  if (state.Mode == AddWizardMode::Graph) backend.AddGraphId(state.GraphId);
  if (state.Mode != AddWizardMode::Alarm && state.GraphId != -1 && state.GraphId == backend.BandGraphId())
    backend.SignalGraphDirty(state.GraphId);
  for (int32_t a : restart) backend.SignalThreadRestart(a);
  for (int32_t a : start) backend.SignalThreadStart(a, 0);
  return AddWizardFinishResult::Done;
}

}  // namespace wizards
