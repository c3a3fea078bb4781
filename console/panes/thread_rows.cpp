#include "console/panes/thread_rows.h"

#include <algorithm>

#include "console/services/target_status.h"
#include "console/services/time_text.h"

namespace console::panes {

namespace {

std::string semicolons(std::string s, bool lineBreaks) {
  for (char &c : s)
    if (c == '\t' || (lineBreaks && (c == '\r' || c == '\n'))) c = ';';
  return s;
}

int32_t imageOf(uint8_t type) {
  switch (type) {
    case config::kSourcePerfMon: return 0;
    case config::kSourceSnmp: return 4;
    case config::kSourceScript: return 1;
    case config::kSourceScriptRemote:
    case config::kSourceModuleRemote: return 2;
    default: return -1;
  }
}

}  // namespace

std::vector<AlarmColumn> ThreadColumns() {
  return {{"Name", 120},   {"ID", 30},      {"Last", 80},     {"Info", 160},        {"Host", 100},     {"State", 60},
          {"Mode", 50},    {"Aquirer", 50}, {"Type", 50},     {"Remote Host", 80}, {"Workspace", 80}};
}

const char *ThreadStateText(int state) {
  switch (state) {
    case 1: return "Running";
    case 2: return "Stopping";
    case 3: return "Reloading";
    case 4: return "Stopped";
    case 5: return "Immediate Check";
    case 6: return "Stalled";
    case kThreadStateNotPolling: return kNotPollingText;
    default: return "Unknown";
  }
}

uint32_t ThreadStateColour(int state) {
  switch (state) {
    case 1: return 0x00FF00;
    case 2: return 0x0000FF;
    case 3:
    case 4: return 0xFF0000;
    case 5: return 0xFFC0C0;
    case 6: return 0x0080FF;  // orange: the aquirer app completes no round
    case kThreadStateNotPolling: return kNotPollingColor;
    default: return 0xFFFFFF;
  }
}

const char *ThreadModeText(uint32_t mode) {
  switch (mode) {
    case 0: return "Active";
    case 1: return "5Min";
    case 2: return "Off";
    default: return "Unknown";
  }
}

uint32_t ThreadModeColour(uint32_t mode) {
  switch (mode) {
    case 0: return 0x00FF00;
    case 1: return 0x0000FF;
    case 2: return 0xFF0000;
    default: return 0xFFFFFF;
  }
}

const char *TargetKindName(uint8_t kind) {
  switch (kind) {
    case 0: return "Graph";
    case 1: return "Alarm";
    case 2: return "Coord";
    default: return "";
  }
}

std::string ThreadLiveCellText(ThreadLiveCell cell, const ThreadLive &live, const std::string &hostText) {
  switch (cell) {
    case kLiveLast: return live.AlarmTime == 0 || live.AlarmTime == -1 ? "n/a" : FormatTimeStamp(live.AlarmTime);
    case kLiveInfo: return semicolons(live.Info, false);
    case kLiveHost: return hostText;
    case kLiveState: return ThreadStateText(live.State);
    case kLiveMode: return ThreadModeText(live.Mode);
    default: return {};
  }
}

uint32_t ThreadLiveCellColour(ThreadLiveCell cell, const ThreadLive &live) {
  switch (cell) {
    case kLiveState: return ThreadStateColour(live.State);
    case kLiveMode: return ThreadModeColour(live.Mode);
    default: return kNoCellColor;
  }
}

ThreadLiveCells BuildThreadLiveCells(const ThreadLive &live, const std::string &hostText) {
  ThreadLiveCells cells;
  cells.Texts.reserve(kLiveCellCount);
  cells.Colours.reserve(kLiveCellCount);
  for (int c = 0; c < kLiveCellCount; ++c) {
    cells.Texts.push_back(ThreadLiveCellText(static_cast<ThreadLiveCell>(c), live, hostText));
    cells.Colours.push_back(ThreadLiveCellColour(static_cast<ThreadLiveCell>(c), live));
  }
  return cells;
}

ThreadRow BuildThreadRow(const config::TargetRecord &r, const ThreadLive &live, const std::string &hostText,
                         const WorkspaceNames &workspaces) {
  ThreadRow row;
  const std::string_view title = config::TextOf(r.Title);
  const std::string aquirer = std::to_string(r.AquirerId);
  row.First.reserve(title.size() + aquirer.size() + 3);
  row.First.append(title).append(" [").append(aquirer).append("]");
  // A list of 100 000 rows builds one: each text made once, in place.
  row.Texts.reserve(5 + kLiveCellCount);
  row.Colours.reserve(5 + kLiveCellCount);
  auto add = [&row](std::string text, uint32_t colour = kNoCellColor) {
    row.Texts.push_back(std::move(text));
    row.Colours.push_back(colour);
  };
  add(std::to_string(r.TargetId));
  for (int c = 0; c < kLiveCellCount; ++c)
    add(ThreadLiveCellText(static_cast<ThreadLiveCell>(c), live, hostText),
        ThreadLiveCellColour(static_cast<ThreadLiveCell>(c), live));
  add(SourceTypeName(r.SourceType));
  add(TargetKindName(r.Role));
  add(std::string(config::TextOf(r.RemoteHost)));
  add(workspaces.NameOf(r.Workspace));
  row.Image = imageOf(r.SourceType);
  return row;
}

bool ThreadFilter::Passes(const config::TargetRecord &r) const {
  if (!ShowAlarms && r.Role == 1) return false;
  if (!ShowGraphs && r.Role != 1) return false;
  if (Workspace != -1 && r.Workspace != Workspace) return false;
  switch (r.SourceType) {
    case config::kSourcePerfMon: return ShowPerfMon;
    case config::kSourceSnmp: return ShowSnmp;
    case config::kSourceScript: return ShowScript;
    case config::kSourceScriptRemote: return ShowScriptRemote;
    default: return true;
  }
}

int32_t AquirerOfRowText(const std::string &text) {
  const size_t open = text.rfind('[');
  if (open == std::string::npos) return -1;
  const size_t close = text.find(']', open);
  if (close == std::string::npos) return -1;
  return static_cast<int32_t>(std::atol(text.substr(open + 1, close - open - 1).c_str()));
}

bool ThreadSortNumeric(int column) { return column == 1 || column == kThreadLastColumn; }

AlarmSortEntry ThreadSortKey(int column, const config::TargetRecord &r, const ThreadLive &live,
                             const std::string &hostText, const WorkspaceNames &workspaces) {
  AlarmSortEntry e;
  const std::string name(config::TextOf(r.Title));
  e.Second = name;
  switch (column) {
    case 0: e.Key = name; e.Second = std::string(config::TextOf(r.Host)); break;
    case 1: e.Key = std::to_string(r.TargetId); break;
    case kThreadLastColumn: e.Key = std::to_string(live.NewestStamp); break;
    case 3: e.Key = semicolons(live.Info, true); break;
    case 4: e.Key = hostText; break;
    case 5: e.Key = ThreadStateText(live.State); break;
    case 6: e.Key = ThreadModeText(live.Mode); break;
    case 7: e.Key = SourceTypeName(r.SourceType); break;
    case 8: e.Key = TargetKindName(r.Role); break;
    case 9: e.Key = std::string(config::TextOf(r.RemoteHost)); break;
    case 10: e.Key = workspaces.NameOf(r.Workspace); break;
    default: break;
  }
  return e;
}

}  // namespace console::panes
