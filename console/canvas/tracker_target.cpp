#include "console/canvas/tracker_target.h"

#include <strings.h>

#include <charconv>
#include <memory>

#include "console/config/app_settings.h"
#include "console/config/aquirer_lists.h"
#include "console/config/pipe_helper.h"
#include "console/config/target_table.h"

namespace canvas {

namespace {

// The stored widths less their NUL.
constexpr size_t kTextMax = 254;
constexpr size_t kScriptFileMax = 259;
constexpr size_t kLanguageMax = 19;

SampleValueStruct integerZero() {
  SampleValueStruct s{};
  s.SetInt32(0);
  return s;
}

bool fits(const TrackerRecordInput &in) {
  if (in.Host.size() > kTextMax || in.RemoteHost.size() > kTextMax) return false;
  for (size_t i = 0; i < in.Values.size() && i < 6; ++i)
    if (in.Values[i].size() > kTextMax) return false;
  if (in.Source.Module) return true;
  return TrackerScriptPath(in.HomePath, in.Source).size() <= kScriptFileMax && in.Source.Folder.size() <= kLanguageMax;
}

}  // namespace

TrackerSource ParseTrackerType(std::string_view text) {
  TrackerSource s;
  if (text.size() == kTrackerModuleType.size() &&
      strncasecmp(text.data(), kTrackerModuleType.data(), text.size()) == 0) {
    s.Module = true;
    return s;
  }
  constexpr size_t kFileStart = 8;  // after "Script: "
  const size_t open = text.rfind('(');
  if (open == std::string_view::npos || open + 1 >= text.size()) {
    if (text.size() > kFileStart) s.File = std::string(text.substr(kFileStart));
    return s;
  }
  s.Folder = std::string(text.substr(open + 1, text.size() - open - 2));
  if (open >= kFileStart + 1) s.File = std::string(text.substr(kFileStart, open - 1 - kFileStart));
  return s;
}

std::string ScriptTypeText(std::string_view moduleEntry) { return "Script: " + std::string(moduleEntry); }

std::vector<std::string> TrackerTypeEntries(uint8_t kind, const std::vector<std::string> &scripts) {
  std::vector<std::string> out;
  if (kind == 0 || kind == 2 || kind == 3) out.emplace_back(kTrackerModuleType);
  if (kind == 0 || kind == 1 || kind == 3)
    for (const std::string &s : scripts) out.push_back(ScriptTypeText(s));
  return out;
}

std::string TrackerScriptPath(std::string_view home, const TrackerSource &source) {
  return std::string(home) + "ScriptsTargets/" + source.Folder + "/" + source.File;
}

std::vector<ParameterRow> BuildParameterRows(const std::vector<std::string> &lines,
                                             const std::vector<std::string> *existing) {
  std::vector<ParameterRow> rows;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (!lines[k].empty() && lines[k][0] == '<') continue;
    config::BracketList parts;
    config::ParseBracketList(lines[k], parts);
    ParameterRow row;
    row.Line = static_cast<int32_t>(k);
    row.Label = parts.Head;
    // The values are stored in row order, so a row's stored value is found
    // by its row position (skipped lines do not count).
    const size_t stored = rows.size();
    const std::string *argument = existing != nullptr && stored < existing->size() ? &(*existing)[stored] : nullptr;
    if (parts.Items.empty()) {
      row.Text = argument != nullptr ? *argument : parts.Tail;
    } else {
      row.Combo = true;
      if (!parts.Star) row.Items.emplace_back();
      for (const std::string &item : parts.Items) {
        if (item == "*") row.Editable = true;
        else row.Items.push_back(item);
      }
      for (size_t i = 0; i < row.Items.size() && row.Selected < 0; ++i) {
        const bool match = argument != nullptr ? row.Items[i].starts_with(*argument) : row.Items[i] == parts.Tail;
        if (match) row.Selected = static_cast<int32_t>(i);
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

RowPlace PlaceParameterRow(int32_t row, int32_t rowCount, int32_t inputHeight, int32_t clientWidth,
                           int32_t clientHeight, int32_t labelWidth, int32_t labelHeight) {
  double rowHeight = rowCount > 0 ? clientHeight / rowCount : 0;
  double start = 0;
  if (inputHeight * 1.5 < rowHeight) {
    rowHeight = inputHeight * 1.5;
    // The rows' block is taken as 1.5 rows high per row, so it stands a
    // little above the middle of the page.
    start = (clientHeight - 1.5 * rowCount * rowHeight) / 2;
  }
  const int32_t y = static_cast<int32_t>(row * rowHeight + start);
  RowPlace p;
  p.Label = {60, y, 60 + labelWidth, y + inputHeight};
  p.Label.Top += (inputHeight - labelHeight) / 2;
  p.Input = {p.Label.Right + 12, y, clientWidth - 60, y + inputHeight};
  return p;
}

config::TargetRecord BuildTrackerRecord(const TrackerRecordInput &in) {
  config::TargetRecord r;
  r.MasterId = -1;
  r.TargetId = in.TargetId;
  r.Workspace = in.Workspace;
  r.ValueKind = kSampleKindUInt64;
  r.Consolidation = 0;
  r.Role = kTrackerRole;
  r.GraphType = 1;
  if (in.Source.Module) {
    r.SourceType = config::kSourceModuleRemote;
    config::SetText(r.ScriptFile, kTrackerModuleTag);
    config::SetText(r.ScriptLanguage, kTrackerModuleType);
  } else {
    r.SourceType = config::kSourceScriptRemote;
    config::SetText(r.ScriptFile, TrackerScriptPath(in.HomePath, in.Source));
    config::SetText(r.ScriptLanguage, in.Source.Folder);
  }
  r.Timeout = in.Timeout;
  r.RefreshRate = in.RefreshRate;
  config::SetText(r.Host, in.Host);
  config::SetText(r.RemoteHost, in.RemoteHost);
  for (size_t i = 0; i < in.Values.size() && i < r.ScriptArgs.size(); ++i)
    config::SetText(r.ScriptArgs[i], in.Values[i]);
  r.MaxValue = integerZero();
  r.WarningValue = integerZero();
  r.CriticalValue = integerZero();
  r.AquirerId = in.AquirerId;
  r.GraphId = -1;
  r.MarkType = 1;
  config::SetText(r.Title, kTrackerTitle);
  r.HistorySize = in.HistorySize;
  return r;
}

int32_t DecimalNumber(std::string_view text) {
  int32_t value = 0;
  const char *end = text.data() + text.size();
  if (std::from_chars(text.data(), end, value).ec != std::errc()) return 0;
  return value;
}

TrackerFinish FinishTrackerWizard(config::ConsoleModel &model, int32_t element, TrackerRecordInput input,
                                  const TrackerFinishHooks &hooks) {
  config::ElementSlot *slot = model.Elements.Slot(element);
  if (slot == nullptr || slot->Type != config::kElementDevice) return TrackerFinish::NoDevice;
  if (!fits(input)) return TrackerFinish::TooLong;
  const bool bound = slot->Tracker != nullptr;
  int32_t index = -1;
  if (bound) {
    input.TargetId = slot->Tracker->TrackerTargetId;
    if (!config::TargetIdToIndex(model.Targets, input.TargetId, index)) return TrackerFinish::TargetGone;
    input.AquirerId = model.Targets.Records[static_cast<size_t>(index)].AquirerId;
  } else {
    input.TargetId = config::AllocateTargetId(model.Targets);
    input.AquirerId = config::AllocateThreadId();
    if (input.AquirerId < 0) return TrackerFinish::NoAquirerId;
  }
  config::TargetRecord record = BuildTrackerRecord(input);
  config::WriteSettingDword(kSettingRefreshRate, input.RefreshRate);
  config::WriteSettingDword(kSettingTimeOut, input.Timeout);
  if (!bound) config::AddTargetToThread(input.AquirerId, input.TargetId);
  config::WriteTargetRecord(input.TargetId, record);
  if (bound) {
    model.Targets.Records[static_cast<size_t>(index)] = record;
  } else {
    slot->Tracker = std::make_unique<config::TrackerBinding>();
    slot->Tracker->TrackerTargetId = input.TargetId;
    config::ReloadTargetTable(model.Targets);
  }
  if (hooks.TargetChanged) hooks.TargetChanged(input.TargetId);
  if (hooks.RefillTrackerList) hooks.RefillTrackerList(input.Workspace);
  if (bound) PipeHelper::SignalThreadReload(input.AquirerId);
  else PipeHelper::SignalThreadStart(input.AquirerId, 0);
  return bound ? TrackerFinish::Edited : TrackerFinish::Added;
}

}  // namespace canvas
