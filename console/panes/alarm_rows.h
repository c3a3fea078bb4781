// The rows of the alarm list grid without the grid: its four column layouts,
// the cells of one alarm target's row (texts, colours, editor kinds and
// choices) from the target's record, its master's record and its live state,
// and the sort keys and order of a fill. Qt-free.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/config/target_record.h"
#include "console/services/target_status.h"
#include "core/sample_value.h"

namespace console::panes {

inline constexpr uint32_t kNoCellColor = 0xFFFFFFFFu;
inline constexpr uint32_t kGreyCell = 0xC0C0C0;  // read-only cells

// Cell editor kinds (the tree grid's control types); -1 none.
inline constexpr int kEditNone = -1;
inline constexpr int kEditDropDown = 1;
inline constexpr int kEditSpin = 2;
inline constexpr int kEditBrowse = 4;
inline constexpr int kEditCheck = 7;
inline constexpr int kEditCheckCombo = 8;

struct AlarmColumn {
  const char *Title;
  int Width;
};

// The columns of a layout: tree or flat list, all settings or the summary.
std::vector<AlarmColumn> AlarmColumns(bool flat, bool full);
// The sub-item index of the Target ID cell: 17, 6, 18 or 7.
int AlarmTargetIdColumn(bool flat, bool full);

// The names of the open workspaces, in tab order, with their ids.
// A drop-down cell's choices, shared by every row that offers them.
using ChoiceList = std::shared_ptr<const std::vector<std::string>>;

struct WorkspaceNames {
  std::vector<std::string> Names;
  std::vector<int32_t> Ids;
  // Names as one list that rows share: the list of the last call while
  // the names are the same (GUI thread only).
  ChoiceList SharedNames() const;
  // The name of a workspace id, "<Unknown>" when it is not there.
  std::string NameOf(int32_t id) const;
  // The position of an id, -1 none.
  int IndexOf(int32_t id) const;
};

// "%g" of a double threshold, "%i" of an integer one cut to 32 bits, else
// "<type unknown>".
std::string FormatThresholdValue(const SampleValueStruct &value);
// "PerfMon", "SNMP", "Script", "Script-Remote", "Module-Remote"; "" beyond.
const char *SourceTypeName(uint8_t type);
// The Details cell: the counter path, the object id, the script with its
// language, output and arguments, or the module type name.
std::string AlarmDetailsText(const config::TargetRecord &record);
// The condition sample as a 64-bit integer (no value: 0); not 0 is a problem.
int64_t ConditionOf(const SampleValueStruct &sample);

struct AlarmCell {
  std::string Text;
  uint32_t Colour = kNoCellColor;
  int Kind = kEditNone;
  ChoiceList Choices;  // null: none
};

struct AlarmRow {
  std::string First;              // the host (flat) or the target's name (tree)
  std::vector<AlarmCell> Cells;   // sub-items 0..n
  int32_t Image = 5;              // the status image 1-5
};

// The row of an alarm target. `master` is the master's record for a linked
// target (null otherwise); `hostText` the host's display text.
AlarmRow BuildAlarmRow(const config::TargetRecord &record, const config::TargetRecord *master,
                       const TargetStateInfo &state, const std::string &hostText, bool flat, bool full,
                       const WorkspaceNames &workspaces);

// One entry of a fill: the record's index in the target table with its keys.
struct AlarmSortEntry {
  std::string Key;
  std::string Second;
  int32_t Index = -1;
};

// Whether a sort column (flat numbering) compares as numbers.
bool AlarmSortNumeric(int sortColumn, bool full);
// The keys of a record for a sort column (flat numbering); `state` is read
// for columns 2 to 6 only.
AlarmSortEntry AlarmSortKey(int sortColumn, bool full, const config::TargetRecord &record,
                            const TargetStateInfo &state, const std::string &hostText,
                            const WorkspaceNames &workspaces);
// Sorts by key (text without case, or the leading number), ties by the
// second key without case; descending reverses. Equal entries keep their order.
void SortAlarmEntries(std::vector<AlarmSortEntry> &entries, bool numeric, bool ascending);

}  // namespace console::panes
