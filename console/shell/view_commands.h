// What the view's command handlers decide without widgets: the command ids
// of the View, Edit, Insert, Tools, Alarms and Aquirer menus, the tables that
// map a command to an insert kind, a graph override mode or an alignment
// mask, the message-box settings table, the scale and zoom modes of a
// workspace entry, the point-picking keys, the mouse wheel's line steps and
// the print page arithmetic. The Qt view (ktr_view_commands.cpp,
// view_printing.cpp) acts on these answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/config/console_model.h"
#include "console/config/element_table.h"

namespace console::cmd {

// Windows the view opens (menu, tool bar twin where there is one).
inline constexpr int32_t ShowAlarms = 32781, ShowAlarmsButton = 32994;
inline constexpr int32_t Logs = 32783, LogsButton = 32989;
inline constexpr int32_t TargetList = 32772, TargetListButton = 32990;
inline constexpr int32_t Ping = 32862, TraceRoute = 32775, NetworkScanner = 32776, SnmpBrowser = 32778,
                         DnsQuery = 32906;
inline constexpr int32_t FailureActionManager = 32897, FailureActionManagerButton = 32995;
// Workspace wizards.
inline constexpr int32_t NewWorkspaceWizard = 32777, NewWorkspaceWizardButton = 32982;
inline constexpr int32_t OptimizeWorkspace = 32892, OptimizeWorkspaceButton = 32988;
inline constexpr int32_t AddAlarm = 32785, AddAlarmButton = 32875;
// The fence wizards.
inline constexpr int32_t AddEnergizerWizard = 34131, AddControllerWizard = 34132;
// Editing.
inline constexpr int32_t Copy = 57634, CopyButton = 32884;
inline constexpr int32_t Cut = 57635, CutButton = 32885;
inline constexpr int32_t Paste = 57637, PasteButton = 32886;
inline constexpr int32_t Delete = 32953, DeleteButton = 32888;
inline constexpr int32_t ToggleSelect = 32889, ToggleFocusedButton = 32887;
inline constexpr int32_t SelectAll = 32890, InvertSelection = 32891;
inline constexpr int32_t SnapTo = 32952, SnapToButton = 32914;
// Escape (accelerator), Escape while active in place, Insert New Object, the
// command that does nothing.
inline constexpr int32_t Escape = 32768, EscapeInPlace = 32769, InsertNewObject = 57856, Nothing = 2;
// Printing.
inline constexpr int32_t Print = 57607, PrintButton = 32980;
inline constexpr int32_t PrintPreview = 57609, PrintPreviewButton = 32981;
inline constexpr int32_t PrintSetup = 57606;
inline constexpr int32_t About = 57664;
// Scale and zoom of the shown workspace.
inline constexpr int32_t ScaleToWidth = 34073, ScaleToHeight = 34074, ZoomIn = 34075, ZoomOut = 34110;
inline constexpr int32_t HelpManual = 32951;
// The text tool bar's colour picker: no action in the view.
inline constexpr int32_t TextColour = 17458;
// The message-box settings' range.
inline constexpr int32_t MsgBoxFirst = 33041, MsgBoxLast = 33059;
// The workspace tab strip's menu item.
inline constexpr int32_t TabDeleteWorkspace = 36865;

// The insert kind a command toggles (menu or tool bar), None for others.
config::InsertKind InsertKindOf(int32_t command);
// The graph override mode (0-4) a command toggles, -1 for others.
int32_t OverrideModeOf(int32_t command);
// The alignment mask of an Align command, 0 for others.
uint32_t AlignMaskOf(int32_t command);
// The nine Align commands, "Align Left" first.
std::vector<int32_t> AlignCommands();

}  // namespace console::cmd

namespace console {

// The view's table of message-box settings: which boxes the operator
// suppressed ("Setting-<name>" nonzero).
class MessageBoxSettings {
 public:
  struct Row {
    int32_t Command;
    const char *Name;
  };
  struct Entry {
    int32_t Command = 0;
    uint8_t Suppressed = 0;
    std::string Name;
  };
  // The eighteen rows in table order.
  static std::vector<Row> Rows();
  // Frees the entries and reads every row's setting again (a missing or
  // unreadable value counts as 0, the box shown).
  void Build();
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  const Entry *Find(int32_t command) const;
  // Checked (the box will be shown) for a command of the table; false for
  // others.
  bool Checked(int32_t command) const;
  // Inverts the entry's flag and stores it; false for a command not in the
  // table.
  bool Toggle(int32_t command);

 private:
  std::vector<Entry> entries_;
};

// Scale to Width (`toWidth`) or Scale to Height on a workspace entry. W, H:
// the canvas window's size; PW, PH: the page's; `scrollBar`: the width of a
// scroll bar. Run twice, it returns to the fixed zoom it started from.
void ScaleToFit(config::WorkspaceEntry &entry, bool toWidth, int W, int H, int PW, int PH, int scrollBar);
// Zoom In (`type` 4) or Zoom Out (5): true when the entry went back to the
// fixed zoom (the zoom tool bar then shows the factor).
bool ToggleZoomTool(config::WorkspaceEntry &entry, int32_t type);

// The view's keys while points are picked.
enum class PickKey { RemoveLast, Left, Up, Right, Down, EndPicking };
// Qt key codes: Backspace and Delete remove, arrows move, anything else ends.
PickKey PickKeyOf(int qtKey);
// Applies an arrow to the last picked point; false (nothing changed) without
// one or for a non-arrow.
bool MovePickedPoint(config::PickedPointList &points, PickKey key);

// The mouse wheel: one line step for every 10 units of the delta (up for a
// positive delta). Returns the number of steps, negative for down.
int WheelLineSteps(int delta);

// --- printing ------------------------------------------------------------------

inline constexpr int32_t kPrintKindCount = 27;
// Kinds 0, 1, 2, 18 and 19 always print one page.
bool PrintKindIsOnePage(int32_t kind);
// Kinds whose source has an end-of-printing routine (6, 15, 16, 17, 22, 23,
// 24, 26).
bool PrintKindHasEnd(int32_t kind);
// Lines on one page: |vertRes / ((textHeight + 3) * (printerDpi / screenDpi))|
// less 2, computed in floating point and at least 1 (a zero resolution gives
// 1 rather than a division by zero).
int32_t PrintLinesPerPage(int32_t vertRes, int32_t textHeight, int32_t printerDpi, int32_t screenDpi);
// Pages for `lines` lines: the quotient, plus one for a remainder; 0 lines 0
// pages.
int32_t PrintPageCount(int32_t lines, int32_t linesPerPage);

}  // namespace console
