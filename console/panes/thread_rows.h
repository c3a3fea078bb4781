// The rows of the thread grid (the aquirer / target list) without the grid:
// the columns, the texts and colours of one target's row from its record and
// the live state of its aquirer, the filter and the sort keys. Qt-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/config/target_record.h"
#include "console/panes/alarm_rows.h"

namespace console::panes {

// The eleven columns: "Name", "ID", "Last", "Info", "Host", "State", "Mode",
// "Aquirer", "Type", "Remote Host", "Workspace".
std::vector<AlarmColumn> ThreadColumns();

// The aquirer's state and mode as the grid shows them.
// The State cell of a running aquirer that polls nothing (a host that
// does not resolve, an agent away): "Not Polling", as the Properties'
// Aquirer Status says, with why in the row's Info.
inline constexpr int kThreadStateNotPolling = 7;
const char *ThreadStateText(int state);
uint32_t ThreadStateColour(int state);
const char *ThreadModeText(uint32_t mode);
uint32_t ThreadModeColour(uint32_t mode);
// "Graph", "Alarm", "Coord"; "" beyond.
const char *TargetKindName(uint8_t kind);

// What the core library says of a target and its aquirer.
struct ThreadLive {
  int State = 4;
  uint32_t Mode = 2;
  int64_t AlarmTime = 0;        // 0 or -1: none
  std::string Info = "Aquirer Not Running";
  uint32_t NewestStamp = 0;     // the newest sample's millisecond stamp (sort key)
};

struct ThreadRow {
  std::string First;                  // "name [aquirer]"
  std::vector<std::string> Texts;     // sub-items 0..9
  std::vector<uint32_t> Colours;      // per sub-item (kNoCellColor none)
  int32_t Image = -1;
};

ThreadRow BuildThreadRow(const config::TargetRecord &record, const ThreadLive &live, const std::string &hostText,
                         const WorkspaceNames &workspaces);

// The cells of a row that follow the live state: sub-items
// kFirstLiveCell.. ("Last", "Info", "Host", "State", "Mode"), as
// BuildThreadRow writes them.
inline constexpr int kFirstLiveCell = 1;
struct ThreadLiveCells {
  std::vector<std::string> Texts;
  std::vector<uint32_t> Colours;
};
ThreadLiveCells BuildThreadLiveCells(const ThreadLive &live, const std::string &hostText);
// One of those cells (0 "Last" .. 4 "Mode"): its text and colour. A refresh
// writes only the cells whose state changed.
enum ThreadLiveCell { kLiveLast, kLiveInfo, kLiveHost, kLiveState, kLiveMode, kLiveCellCount };
std::string ThreadLiveCellText(ThreadLiveCell cell, const ThreadLive &live, const std::string &hostText);
uint32_t ThreadLiveCellColour(ThreadLiveCell cell, const ThreadLive &live);

// The filter of the grid's show flags and workspace.
struct ThreadFilter {
  bool ShowGraphs = true, ShowAlarms = true;
  bool ShowPerfMon = true, ShowSnmp = true, ShowScript = true, ShowScriptRemote = true;
  int32_t Workspace = -1;
  bool Passes(const config::TargetRecord &record) const;
};

// The number between the last "[" and the following "]" of a row's text; -1 none.
int32_t AquirerOfRowText(const std::string &text);

// The "Last" column: it sorts by the newest sample's stamp.
inline constexpr int kThreadLastColumn = 2;
// The keys of a record for a sort column; Index is left to the caller.
AlarmSortEntry ThreadSortKey(int column, const config::TargetRecord &record, const ThreadLive &live,
                             const std::string &hostText, const WorkspaceNames &workspaces);
// ID and Last compare as numbers.
bool ThreadSortNumeric(int column);

}  // namespace console::panes
