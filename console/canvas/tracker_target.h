// What the tracker wizard decides without windows: the measurement it was
// given (a module of the agent, or a script of the ScriptsTargets folder),
// the parameter rows built from the module's or script's parameter lines and
// their places on the page, the tracker target record, and the finish that
// stores the record, binds the device and starts or reloads its aquirer.
//
// A tracker target is a remote target (source type 3, a script the agent
// runs, or 4, a module of the agent) with role 2: its two result values form
// a position (a coordinate-pair sample) that moves the bound device on a
// calibrated map.
//
// Qt-free; the console's user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/config/agent_modules.h"
#include "console/config/console_model.h"
#include "console/config/target_record.h"

namespace canvas {

// The entry of the wizard's Type combo for an agent's module.
inline constexpr std::string_view kTrackerModuleType = "Module";
// The module tag of a tracker in an agent's module description, and the
// title of every tracker target.
inline constexpr std::string_view kTrackerModuleTag = "GPS";
inline constexpr std::string_view kTrackerTitle = "GPS-Tracker";
// Role byte of a tracker target.
inline constexpr uint8_t kTrackerRole = 2;
// The stored settings that keep the last numbers the wizard used.
inline constexpr std::string_view kSettingRefreshRate = "WizCoordRefreshRate";
inline constexpr std::string_view kSettingTimeOut = "WizCoordTimeOut";
inline constexpr int32_t kTrackerDefaultMs = 10000;

// What a Type entry names. "Module" (any case) is the agent's module;
// anything else is read as "Script: <file> (<folder>)": the folder is the
// text between the last "(" and the final character, the file the text from
// position 8 up to the " (" before the folder.
struct TrackerSource {
  bool Module = false;
  std::string Folder;  // the script's language folder
  std::string File;
};
TrackerSource ParseTrackerType(std::string_view typeText);
// "Script: <entry>" for an entry of ListScriptTargetModules.
std::string ScriptTypeText(std::string_view moduleEntry);
// The Type entries offered for an agent of `kind`: 2 the module only, 1 the
// scripts only, 0 and 3 the module and then the scripts, others nothing.
std::vector<std::string> TrackerTypeEntries(uint8_t kind, const std::vector<std::string> &scripts);
// "<home>ScriptsTargets/<folder>/<file>" (`home` ends in '/').
std::string TrackerScriptPath(std::string_view home, const TrackerSource &source);

// One parameter row of the second page.
struct ParameterRow {
  int32_t Line = 0;          // position of its parameter line (skipped lines counted)
  std::string Label;         // the line's head, shown as it is
  bool Combo = false;        // the line has options
  bool Editable = false;     // a combo that also takes typed text ("*" among the options)
  std::vector<std::string> Items;  // the combo's items in order
  int32_t Selected = -1;     // the selected item, -1 none
  std::string Text;          // an edit's text
};
// The rows for the parameter lines: lines beginning with "<" are skipped.
// `existing` (null when adding) are the script arguments of the target
// being edited, one per row in row order (as the wizard stores them): an
// edit shows its row's argument, a combo selects the first item beginning
// with it; otherwise an edit shows the line's default and a combo selects
// the item equal to it, if any.
std::vector<ParameterRow> BuildParameterRows(const std::vector<std::string> &lines,
                                             const std::vector<std::string> *existing);

// Where a row's label and input stand on a page whose client area is
// `clientWidth` x `clientHeight`, for `rowCount` rows, with the input's
// height `inputHeight` (the template edit's or combo's) and the greatest
// label size over all rows.
struct RowPlace {
  config::ElementRect Label;
  config::ElementRect Input;
};
RowPlace PlaceParameterRow(int32_t row, int32_t rowCount, int32_t inputHeight, int32_t clientWidth,
                           int32_t clientHeight, int32_t labelWidth, int32_t labelHeight);

// Everything the record is built from.
struct TrackerRecordInput {
  int32_t TargetId = 0;
  int32_t AquirerId = 0;
  int32_t Workspace = 0;
  TrackerSource Source;
  std::string HomePath;  // ends in '/'
  int32_t Timeout = 0;
  int32_t RefreshRate = 0;
  std::string Host;
  std::string RemoteHost;
  std::vector<std::string> Values;  // the first six become the script arguments
  int32_t HistorySize = 0;
};
config::TargetRecord BuildTrackerRecord(const TrackerRecordInput &input);

// The decimal number of an edit's text; 0 when it is not one.
int32_t DecimalNumber(std::string_view text);

// How the finish went.
enum class TrackerFinish {
  Added,           // a new target, bound to the device, its aquirer started
  Edited,          // the bound target rewritten, its aquirer reloaded
  TargetGone,      // the bound target is no longer in the target table: nothing written
  NoAquirerId,     // no free aquirer id: nothing written
  TooLong,         // a text does not fit its field: nothing written
  NoDevice,        // the element is not a device: nothing written
};

// What the finish tells the rest of the console (each may be unset).
struct TrackerFinishHooks {
  std::function<void(int32_t targetId)> TargetChanged;        // MsgTargetChanged (0, id) to the view
  std::function<void(int32_t workspace)> RefillTrackerList;  // the tracker tool bar's list
};

// The finish of the wizard for device `element`: with a tracker binding the
// bound target is rewritten (same id and aquirer) and its aquirer reloaded;
// without one a new target id and aquirer id are taken, the target joins the
// aquirer's list, the device is bound to it, the target table is reloaded
// and the aquirer started in mode 0. Writes the two remembered numbers
// (kSettingRefreshRate, kSettingTimeOut) before the record. `input`'s ids are
// filled here.
TrackerFinish FinishTrackerWizard(config::ConsoleModel &model, int32_t element, TrackerRecordInput input,
                                  const TrackerFinishHooks &hooks);

}  // namespace canvas
