// The canvas operations the view's editing, insert and wizard commands run on
// the shown workspace that the canvas's own parts provide (copy and paste, deletion with its confirmations, insert modes, the Add
// Alarm wizard, the zoom tool bar). Each is a hook the part sets when the
// console starts; an unset hook does nothing, except where said. The view
// calls the canvas's own functions directly where the canvas has them.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/config/element_table.h"

class CWorkspace;

namespace console {

struct CanvasOps {
  // Starts insert mode with the kind. Unset: the insert mode state takes it.
  std::function<void(CWorkspace &, config::InsertKind)> BeginInsert;
  // Ends insert mode. Unset: the insert mode state is cleared.
  std::function<void(CWorkspace &)> EndInsert;
  // The Add Alarm wizard with the caption, a host (empty: none given) and
  // the workspace number.
  std::function<void(CWorkspace &, const std::string &caption, const std::string &host, int32_t number)>
      RunAddAlarmWizard;
  // The trackers follow the items after a zoom change.
  std::function<void(CWorkspace &)> UpdateTrackerRects;
  // The zoom tool bar shows the factor.
  std::function<void(double scale)> ShowZoom;
  // The in-place active embedded object, if any, is closed (Escape).
  std::function<void()> CloseInPlaceItem;
};

// The console's one set.
CanvasOps &ViewCanvasOps();

}  // namespace console
