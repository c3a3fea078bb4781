// Storing an edited cell of the Properties tab: the row, recognised by its
// label and the page it is on, changes the console's model, the store and
// the aquirer app, and tells the other windows through a sink. Qt-free, so
// the commits can be checked against the real store without a window.
//
// Every commit works on a copy of the record and copies it back into the
// model only once the store took it; an edit that changes nothing stores and
// signals nothing. Texts longer than their record field are cut to the
// field at a character boundary. Integer thresholds take the whole unsigned
// 64-bit number, real ones the number their text begins with; a negative
// integer or a text without a number is refused with the balloon text in
// the outcome's Warning, and the stored threshold stays.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/config/console_model.h"
#include "console/config/store_services.h"
#include "console/config/workspace_store.h"
#include "console/grids/script_selection.h"

namespace console::properties {

// The balloon of a threshold or other number cell whose text is no number.
inline constexpr const char *kInvalidNumberBalloon =
    "<center><b>Invalid Number</b></center><br>The entry does not appear to be a valid number.";

// A threshold from its text, the one reading of every threshold cell (this
// tab, the alarm grids): an integer threshold (`value` of the unsigned 64-bit
// kind only) takes the whole unsigned number, digits only; any other takes
// the real the text begins with, written with a point, and followed by
// nothing or a blank. False, with `value` untouched, for anything else
// ("3,5", "7x", "", "-1" for an integer).
bool ParseThreshold(const std::string &text, SampleValueStruct &value);

// What a commit asks of the rest of the console.
class CommitSink {
 public:
  virtual ~CommitSink() = default;
  // Requests to the aquirer app.
  virtual void Reload(int32_t aquirerId) = 0;   // request 4
  virtual void Restart(int32_t aquirerId) = 0;  // request 5
  virtual void HistoryClear(int32_t targetId) = 0;  // request 18
  virtual void ItemDirty(const config::ItemDirtyChange &change) = 0;  // request 16
  // Console messages: a target list changed (the view, with the grid as
  // sender), a target was edited (the side bar), a graph's targets changed
  // (the shown workspace), a graph or element changed (its windows).
  virtual void TargetListChanged(int32_t targetId) = 0;
  virtual void TargetEdited(int32_t targetId) = 0;
  virtual void GraphTargetsChanged(int32_t graph) = 0;
  virtual void GraphChanged(int32_t graph) = 0;
  virtual void ElementChanged(int32_t element) = 0;
  // A device's address or name was edited: its alarms may follow the new
  // host, and the other half is looked up (direction 1 from an address, 0
  // from a name).
  virtual void AddressChanged(int32_t element, const std::string &host, int direction) = 0;
  // The type change wizard for a target with the chosen type in the
  // wizard's numbering (0 SNMP, 1 PerfMon, 2 Script, 3 Script-Remote, 4
  // Module-Remote), the host and community it starts from: true when it
  // ended with OK (it wrote the record itself).
  virtual bool RunTypeChangeWizard(int32_t targetId, int chosen, const std::string &host,
                                   const std::string &community, bool graphShown) = 0;
  // "MsgBoxHistoryDestroy": 1 when the operator cancelled; 0 otherwise
  // (HistoryClear already asked for on Yes).
  virtual int ConfirmHistoryChange(int32_t targetId) = 0;
  // Another alarm target of the device is the host test: true to move it.
  virtual bool ConfirmHostTest(const std::string &oldTitle) = 0;
};

// The all-graphs window whose grid is in overview mode: edits of a
// target's colour, mark type, graph type, multiplier and offset, and of the
// graph's XScale, YScale, YMax and YMin, change only the window's own values,
// never a record.
struct OverviewScales {
  float XScale = 1, YScale = 1;
  SampleValueStruct YMax{}, YMin{};
  uint8_t YMaxAuto = 1, YMinAuto = 1;
};
struct OverviewValues {
  uint32_t Colour = 0;
  int MarkType = 0;  // 1 bar, 0 line
  int Counter = 0;   // 1 counter, 0 gauge
  double Multiplier = 1;
  double Offset = 0;
};
class OverviewWindow {
 public:
  virtual ~OverviewWindow() = default;
  // False when the target is not among the window's targets.
  virtual bool GetOverviewValues(int32_t targetId, OverviewValues &values) const = 0;
  // Takes the values and repaints.
  virtual void SetOverviewValues(int32_t targetId, const OverviewValues &values) = 0;
  // The window's own scales (the graph's until one is edited here).
  virtual OverviewScales GetOverviewScales() const = 0;
  // Takes the scales; repaints when `repaint`.
  virtual void SetOverviewScales(const OverviewScales &scales, bool repaint) = 0;
};

// Where the edited row is.
struct CommitPlace {
  int32_t Graph = -1;        // the shown graph, -1 none
  int32_t Element = -1;      // the shown element, -1 none
  int32_t Target = -1;       // the row's target group, -1 a page row
  int32_t ActionIndex = -1;  // the row's action group, -1 none
  uint32_t PickedColour = 0; // the colour editor's last choice
  // The script the "Details" cell's script wizard chose (null when the
  // editor ended without one: the row then stores nothing).
  const ScriptSelection *Script = nullptr;
  // The grid's overview window while it is in overview mode, else null.
  OverviewWindow *Overview = nullptr;
};

struct CommitOutcome {
  bool Stored = false;  // something was written
  std::string Error;    // why nothing was stored, empty when there is no fault
  std::string Warning;  // stored, but the entry looks wrong (the balloon's text)
};

// The commit of one row; `text` is what the editor ended with.
CommitOutcome CommitRow(config::ConsoleModel &model, const CommitPlace &place, const std::string &label,
                        const std::string &text, CommitSink &sink);

// The shown workspace as the workspace page edits it.
struct WorkspaceEdit {
  config::WorkspaceStoreRecord Settings;
  std::string Title;
  std::array<config::MapReference, 2> MapRef{};
};
// What an edit of a workspace row asks for afterwards (bits).
enum WorkspaceEffect : unsigned {
  kWsNothing = 0,
  kWsMemory = 1,      // the setting changed in memory only
  kWsSaved = 2,       // the workspace's settings are saved and signalled
  kWsRenamed = 4,     // the title changed (the view hears MsgWorkspaceRenamed)
  kWsResized = 8,     // the page size changed
  kWsMapChanged = 16, // a map reference changed (calibration again)
  kWsRepaint = 32,    // the workspace window repaints
};
// A workspace page row: `parent` is the row's parent label (the reference
// point of "Point", "Latitude" and "Longitude"). Errors (a point without a
// comma, a coordinate that does not parse) change nothing and say why.
unsigned CommitWorkspaceRow(WorkspaceEdit &ws, const std::string &label, const std::string &parent,
                            const std::string &text, uint32_t pickedColour, std::string &error);

// A text cut to at most `bytes` bytes without splitting a UTF-8 character.
std::string CutText(const std::string &text, size_t bytes);
// The leading decimal integer / real of a text (blanks and a sign first), 0
// when there is none.
int64_t LeadingInteger(const std::string &text);
double LeadingReal(const std::string &text);

}  // namespace console::properties
