// What an in-cell editor hands its grid when it ends (the grid's end-of-edit
// protocol). Qt-free.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/grids/script_selection.h"

namespace console {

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
  // A browse editor of kind 4 after the script wizard: the script chosen
  // (the receiver keeps it). Else null.
  std::shared_ptr<ScriptSelection> Wizard;
};

}  // namespace console
