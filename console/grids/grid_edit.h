// What an in-cell editor hands its grid when it ends (the grid's end-of-edit
// protocol), and the block with which the script wizard hands a script
// definition to a browse editor. Qt-free.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace console {

// The script wizard's result: a script definition, fields of fixed width
// (texts zero-terminated within them).
struct ScriptWizardResult {
  char ScriptFile[260] = {};
  char Language[20] = {};
  int32_t OutputArgument = 0;
  char InputArguments[6][255] = {};
  int32_t Value = 0;
  char Host[255] = {};
  char Text[257] = {};
};

// The end of an edit, as every editor reports it to its grid.
struct GridEditItem {
  int ControlId = 0;  // the editor's control id (grid_messages.h)
  int Row = -1;
  int Column = 0;
  // The editor's text; none when the edit was cancelled with Escape (the
  // cell keeps its old text).
  std::optional<std::string> Text;
  // The drop-down list: the index of the chosen entry. Else 0.
  int64_t Param = 0;
  // A browse editor of kind 4 after the script wizard: its result (the
  // receiver keeps it). Else null.
  std::shared_ptr<ScriptWizardResult> Wizard;
};

}  // namespace console
