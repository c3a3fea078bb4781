#include "console/panes/alarm_rows.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace console::panes {

namespace {

constexpr AlarmColumn kTreeFull[] = {
    {"Name", 140},          {"Status", 60},       {"Duration", 60},          {"Attempts", 30},
    {"Last Try", 90},       {"Info", 120},        {"Workspace", 60},         {"Host Check", 40},
    {"Type", 40},           {"Details", 120},     {"Remote Host", 90},       {"Operator", 30},
    {"Warn Indicator", 50}, {"Critical Indicator", 60}, {"Refresh Rate", 70}, {"Timeout", 50},
    {"Action Script", 50},  {"Action Enabled", 40}, {"Target ID", 25}};
constexpr AlarmColumn kTreeSummary[] = {{"Name", 140},     {"Status", 60}, {"Duration", 60},  {"Attempts", 30},
                                        {"Last Try", 90},  {"Info", 280},  {"Workspace", 60}, {"Target ID", 40}};

std::string printed(const char *format, auto... args) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

std::string text(std::string_view view) { return std::string(view); }

int compareNoCase(const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()); }

// The info string with every tab made ";".
std::string infoCell(const char *info, uint8_t valueKind) {
  std::string s = ResultInUnits(info != nullptr ? info : "", valueKind);
  std::replace(s.begin(), s.end(), '\t', ';');
  return s;
}

}  // namespace

std::vector<AlarmColumn> AlarmColumns(bool flat, bool full) {
  std::vector<AlarmColumn> out;
  if (flat) {
    out.push_back({"Host", 100});
    out.push_back({"Name", 50});
  }
  const AlarmColumn *begin = full ? std::begin(kTreeFull) : std::begin(kTreeSummary);
  const AlarmColumn *end = full ? std::end(kTreeFull) : std::end(kTreeSummary);
  out.insert(out.end(), flat ? begin + 1 : begin, end);
  return out;
}

int AlarmTargetIdColumn(bool flat, bool full) { return full ? (flat ? 18 : 17) : (flat ? 7 : 6); }

ChoiceList WorkspaceNames::SharedNames() const {
  static ChoiceList last;
  if (last == nullptr || *last != Names) last = std::make_shared<const std::vector<std::string>>(Names);
  return last;
}

std::string WorkspaceNames::NameOf(int32_t id) const {
  const int i = IndexOf(id);
  return i >= 0 && static_cast<size_t>(i) < Names.size() ? Names[static_cast<size_t>(i)] : "<Unknown>";
}

int WorkspaceNames::IndexOf(int32_t id) const {
  for (size_t i = 0; i < Ids.size(); ++i)
    if (Ids[i] == id) return static_cast<int>(i);
  return -1;
}

std::string FormatThresholdValue(const SampleValueStruct &value) {
  if (value.GetKind() == kSampleKindDouble) return printed("%g", value.AsDouble());
  if (value.GetKind() == kSampleKindUInt64) return printed("%i", value.AsInt32());
  return "<type unknown>";
}

const char *SourceTypeName(uint8_t type) {
  switch (type) {
    case config::kSourcePerfMon: return "PerfMon";
    case config::kSourceSnmp: return "SNMP";
    case config::kSourceScript: return "Script";
    case config::kSourceScriptRemote: return "Script-Remote";
    case config::kSourceModuleRemote: return "Module-Remote";
    default: return "";
  }
}

std::string AlarmDetailsText(const config::TargetRecord &r) {
  switch (r.SourceType) {
    case config::kSourcePerfMon: return text(config::TextOf(r.CounterPath));
    case config::kSourceSnmp: return text(config::TextOf(r.ObjectId));
    case config::kSourceScript:
    case config::kSourceScriptRemote: {
      std::string s = "{File}" + text(config::TextOf(r.ScriptFile)) + " {Lang}" +
                      text(config::TextOf(r.ScriptLanguage)) + " {out}" + std::to_string(r.ScriptOutput);
      for (size_t i = 0; i < r.ScriptArgs.size(); ++i)
        s += "{in:" + std::to_string(i) + "}" + text(config::TextOf(r.ScriptArgs[i]));
      return s;
    }
    case config::kSourceModuleRemote: return "Module-Remote";
    default: return "";
  }
}

int64_t ConditionOf(const SampleValueStruct &sample) {
  const uint8_t kind = sample.GetKind();
  if (kind != kSampleKindDouble && kind != kSampleKindUInt64) return 0;
  return sample.AsInt64();
}

AlarmRow BuildAlarmRow(const config::TargetRecord &r, const config::TargetRecord *master,
                       const TargetStateInfo &state, const std::string &hostText, bool flat, bool full,
                       const WorkspaceNames &workspaces) {
  AlarmRow row;
  row.Cells.reserve(21);
  const std::string name = text(config::TextOf(r.Title));
  auto cell = [&row](std::string t, uint32_t colour = kNoCellColor, int kind = kEditNone, ChoiceList choices = {}) {
    row.Cells.push_back(AlarmCell{std::move(t), colour, kind, std::move(choices)});
  };
  static const ChoiceList kTypes = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"SNMP", "PerfMon", "Script", "Script-Remote", "Module-Remote"});
  static const ChoiceList kOperators =
      std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"=", "<>", ">", "<"});
  if (flat) {
    row.First = hostText;
    cell(name);
  } else {
    row.First = name;
  }
  cell(state.StatusText, state.StatusColor);
  cell(state.AgeText, kGreyCell);
  cell(std::to_string(static_cast<int32_t>(state.AlarmWord)), kGreyCell);
  cell(state.AlarmTimeText, kGreyCell);
  cell(infoCell(state.Info, r.ValueKind), kGreyCell);
  if (full) {
    cell(workspaces.NameOf(r.Workspace), kNoCellColor, kEditDropDown, workspaces.SharedNames());
    cell(r.HostTest == 1 ? "Enabled" : "Disabled", kNoCellColor, kEditCheck);
    cell(SourceTypeName(r.SourceType), kNoCellColor, kEditDropDown, kTypes);
    cell(AlarmDetailsText(r), kNoCellColor, kEditBrowse);
    if (r.SourceType == config::kSourceScriptRemote) cell(text(config::TextOf(r.RemoteHost)));
    else cell("n/a", kGreyCell);
    const std::string op = r.AlarmOperator == '!' ? "<>" : std::string(r.AlarmOperator != 0 ? 1 : 0, r.AlarmOperator);
    cell(op, kNoCellColor, kEditDropDown, kOperators);
    cell(FormatThresholdValue(r.WarningValue));
    cell(FormatThresholdValue(r.CriticalValue));
    const bool linked = r.MasterId != -1 && master != nullptr;
    const config::TargetRecord &shared = linked ? *master : r;
    if (linked) cell(std::to_string(shared.RefreshRate) + " ms", kGreyCell);
    else cell(std::to_string(r.RefreshRate) + " ms", kNoCellColor, kEditSpin);
    if (r.SourceType == config::kSourcePerfMon) cell("n/a", kGreyCell);
    else if (linked) cell(std::to_string(shared.Timeout) + " ms", kGreyCell);
    else cell(std::to_string(r.Timeout) + " ms", kNoCellColor, kEditSpin);
    cell("test", kNoCellColor, kEditCheckCombo);
    cell("test", kNoCellColor, kEditCheckCombo);
  } else {
    cell(workspaces.NameOf(r.Workspace), kGreyCell);
  }
  cell(std::to_string(r.TargetId), kGreyCell);
  row.Image = state.StatusCode >= 1 && state.StatusCode <= 5 ? state.StatusCode : 5;
  return row;
}

bool AlarmSortNumeric(int c, bool full) {
  switch (c) {
    case 4: case 13: case 14: case 15: case 16: case 18: case 19: return true;
    case 8: return true;  // the host-test flag or (summary) the target id
    default: (void)full; return false;
  }
}

AlarmSortEntry AlarmSortKey(int c, bool full, const config::TargetRecord &r, const TargetStateInfo &state,
                            const std::string &hostText, const WorkspaceNames &workspaces) {
  AlarmSortEntry e;
  e.Second = text(config::TextOf(r.Title));
  switch (c) {
    case 0: e.Key = hostText; break;
    case 1: e.Key = e.Second; e.Second = hostText; break;
    case 2: e.Key = state.StatusText; break;
    case 3: e.Key = state.AgeText; break;
    case 4: e.Key = std::to_string(static_cast<int32_t>(state.AlarmWord)); break;
    case 5: e.Key = state.AlarmTimeText; break;
    case 6: e.Key = state.Info != nullptr ? state.Info : ""; break;
    case 7: e.Key = workspaces.NameOf(r.Workspace); break;
    case 8: e.Key = std::to_string(full ? static_cast<int32_t>(r.HostTest) : r.TargetId); break;
    case 9: e.Key = SourceTypeName(r.SourceType); break;
    case 10: e.Key = r.SourceType == config::kSourceModuleRemote ? "" : AlarmDetailsText(r); break;
    case 11: e.Key = text(config::TextOf(r.RemoteHost)); break;
    case 12: e.Key = std::string(r.AlarmOperator != 0 ? 1 : 0, r.AlarmOperator); break;
    case 13: e.Key = std::to_string(r.WarningValue.AsInt64()); break;
    case 14: e.Key = std::to_string(r.CriticalValue.AsInt64()); break;
    case 15: e.Key = std::to_string(r.RefreshRate); break;
    case 16: e.Key = std::to_string(r.Timeout); break;
    case 19: e.Key = std::to_string(r.TargetId); break;
    default: break;  // 17, 18 and any other column: empty keys
  }
  return e;
}

void SortAlarmEntries(std::vector<AlarmSortEntry> &entries, bool numeric, bool ascending) {
  auto compare = [numeric](const AlarmSortEntry &a, const AlarmSortEntry &b) {
    if (numeric) {
      const long long x = std::atoll(a.Key.c_str()), y = std::atoll(b.Key.c_str());
      if (x != y) return x < y ? -1 : 1;
    } else if (int k = compareNoCase(a.Key, b.Key); k != 0) {
      return k;
    }
    return compareNoCase(a.Second, b.Second);
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const AlarmSortEntry &a, const AlarmSortEntry &b) {
    const int k = compare(a, b);
    return ascending ? k < 0 : k > 0;
  });
}

}  // namespace console::panes
