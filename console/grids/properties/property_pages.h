// The pages of the side bar's Properties tab as plain rows: the workspace
// tables and the live state of the targets turned into a tree of rows
// (label, image, value text, control kind, cell colour) that the
// properties grid shows. No Qt here, so the pages can be built and checked
// without a window.
//
// Names looked up by a stored index (shape, alignment, mode, recording,
// source type, ...) are range-checked: an index outside the table shows
// "Unknown". Rows that hold an SNMP community are marked secret so that
// copies and prints of the grid write asterisks in their place.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/config/console_model.h"
#include "console/config/workspace_store.h"
#include "core/sample_value.h"

namespace console::properties {

// Cell colours (COLORREF 0x00BBGGRR).
inline constexpr uint32_t kNoColor = 0xFFFFFFFFu;
inline constexpr uint32_t kCategoryColor = 0x00C0C0C0u;  // category and read-only rows

// Control kinds of a value cell (the grid's CItemInfo kinds).
enum RowKind : int {
  kKindText = 0,
  kKindDropDown = 1,
  kKindNumber = 2,
  kKindBrowse = 4,
  kKindColour = 5,
  kKindIp = 6,
  kKindCheck = 7,
};

struct PropertyRow {
  std::string Label;
  int Image = 0;
  std::string Value;
  int Kind = kKindText;
  uint32_t Color = kNoColor;
  bool Secret = false;            // the value is a community: never copied or printed
  int32_t TargetId = -1;          // group rows of targets: the target id
  std::vector<std::string> Choices;
  std::vector<std::unique_ptr<PropertyRow>> Children;

  PropertyRow &Add(std::string label, int image, std::string value, int kind = kKindText,
                   uint32_t color = kNoColor);
};

// The live state of one target, from the core of this process: what the
// status rows and the aquirer row show.
struct TargetLive {
  std::string StatusText = "Unknown";
  uint32_t StatusColor = 0xFFFFFF;
  std::string DurationText = "n/a";
  int32_t Attempts = 0;
  std::string LastTriedText = "n/a";
  std::string InfoText;  // empty: none
  bool HasSequence = false;  // the target runs in this process' core
  SampleValueStruct Sample{};
  std::string AquirerText = "Unknown";
  uint32_t AquirerColor = 0xFFFFFF;
};
using LiveSource = std::function<TargetLive(const config::TargetRecord &)>;

// Name tables; "Unknown" (or the table's own unknown text) past the end.
std::string ShapeName(int index);
std::string AlignmentName(int index);
std::string ModeName(int index);
std::string RecordingName(int index);
std::string AxisScaleName(int index);
std::string SourceTypeName(int sourceType);
std::string ValueKindName(int kind);
std::string ConsolidationName(int method);
// "%g" of a 0x40 value, the decimal of a 0x80 value, else "<type unknown>".
std::string FormatThresholdValue(const SampleValueStruct &value);
// "{File}%s {Lang}%s {out}%i" and "{in:%i}%s" for the six arguments.
std::string ScriptDetailsText(const config::TargetRecord &record);
// "%i,%i", or "none,none" when x is -1.
std::string FormatPointText(int32_t x, int32_t y);

// What the workspace page shows: the shown workspace's settings (as its
// canvas holds them), its title and its two map reference points.
struct WorkspacePageSource {
  config::WorkspaceStoreRecord Settings;
  std::string Title;
  std::array<config::MapReference, 2> MapRef{};
};
// The font sizes every font size row offers.
const std::vector<std::string> &FontSizeChoices();

// Workspace page; the font rows offer `fontNames`.
std::unique_ptr<PropertyRow> BuildWorkspacePage(const WorkspacePageSource &source,
                                                const std::vector<std::string> &fontNames);
// Alarm page (alarm-list mode): the alarm group (role 1) or coordinates group
// (role 2) of one target alone, as the page root; null for an unknown id, -1
// or another role. The alarm group shows the target's host after its title.
std::unique_ptr<PropertyRow> BuildAlarmPage(const config::ConsoleModel &model, int32_t targetId,
                                            const LiveSource &live);

// Element page of slot `slot`; null for a free or unknown slot. A device's
// alarm targets and tracker target follow as groups.
std::unique_ptr<PropertyRow> BuildElementPage(const config::ConsoleModel &model, int32_t slot,
                                              const LiveSource &live);
// Graph page of slot `slot` with one group per target of the graph (in the
// order of `targetIds`); null for a free or unknown slot. In overview mode the
// title, display and colour rows are left out and the groups are read-only.
std::unique_ptr<PropertyRow> BuildGraphPage(const config::ConsoleModel &model, int32_t slot,
                                            const std::vector<int32_t> &targetIds, bool overview,
                                            const LiveSource &live);
// The graph's targets in table order (targets whose graph id is the slot).
std::vector<int32_t> GraphTargetIds(const config::ConsoleModel &model, int32_t slot);

// Group kinds of an alarm-page group.
inline constexpr int kAlarmGroup = 0;
inline constexpr int kCoordinatesGroup = 1;
// Adds a graph target group under `parent`; false for an unknown id.
bool AddTargetGroup(const config::ConsoleModel &model, int32_t targetId, PropertyRow &parent, bool overview,
                    const LiveSource &live);
// Adds an alarm (kind 0) or coordinates (kind 1) group under `parent`; false
// for an unknown id. `alarmList`: the group of the alarm page (with a "Host"
// row).
bool AddAlarmGroup(const config::ConsoleModel &model, int32_t targetId, PropertyRow &parent, int kind,
                   const LiveSource &live, bool alarmList = false);

// One line per row in pre-order: depth blanks, then
// label|image|value|kind|colour (colour as 8 hex digits, "-" for none),
// with "secret" appended to secret rows and the value written as asterisks.
std::string DumpPage(const PropertyRow &root);

}  // namespace console::properties
