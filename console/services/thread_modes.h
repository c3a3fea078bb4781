// Which aquirers the console starts, and in which aquirer mode, as the
// workspaces are shown: StartAllThreads when the view loads its workspaces
// (and, closing, when it leaves other apps behind) and
// StartThreadWithViewMode for one aquirer. Each builds a plan of (aquirer,
// mode) pairs from the model and the canvases' mode settings and sends the
// start requests through the pipe helper; nothing in the model changes.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "console/config/console_model.h"

namespace console {

// Aquirer modes: 0 "Fully Active", 1 "5Min Refresh", 2 "Off" (not started).
inline constexpr int32_t kModeOff = 2;

// The two mode settings of each open workspace's canvas, in table order.
struct WorkspaceModes {
  int32_t ModeOffWorkspace = 0;  // while another workspace is shown
  int32_t ModeOffViewers = 0;    // while no console shows it
};

struct ThreadStart {
  int32_t AquirerId = -1;
  int32_t Mode = 0;
  bool operator==(const ThreadStart &) const = default;
};

// StartAllThreads' plan, the mode-2 pairs left out. `modes` runs parallel
// to the workspace table; `bandGraphId` -1 when no band graph is set.
std::vector<ThreadStart> StartAllThreadsPlan(const config::ConsoleModel &model,
                                             const std::vector<WorkspaceModes> &modes, int32_t bandGraphId,
                                             bool closing);
// StartThreadWithViewMode's mode for one aquirer (2: not started).
int32_t ViewModeForAquirer(const config::ConsoleModel &model, const std::vector<WorkspaceModes> &modes,
                           int32_t bandGraphId, int32_t aquirerId);

// SetThreadModesForWorkspace's plan for a change of the shown workspace
// (`oldNumber` -1 when the same one was selected again): walking the targets
// in table order, a band graph target's aquirer gets 0, a target of the new
// workspace gives its aquirer `newMode` (over an earlier pair), a target of
// the old one an aquirer not yet planned `oldMode`. Mode 2 included.
std::vector<ThreadStart> WorkspaceSwitchPlan(const config::ConsoleModel &model, int32_t bandGraphId,
                                             int32_t oldNumber, int32_t newNumber, int32_t oldMode,
                                             int32_t newMode);

// Sends the plans' start requests (PipeHelper::SignalThreadStart). 0.
int StartAllThreads(const config::ConsoleModel &model, const std::vector<WorkspaceModes> &modes,
                    int32_t bandGraphId, bool closing);
// Sends the switch plan's mode changes (PipeHelper::SignalModeChange).
void SetThreadModesForWorkspace(const config::ConsoleModel &model, int32_t bandGraphId, int32_t oldNumber,
                                int32_t newNumber, int32_t oldMode, int32_t newMode);
int StartThreadWithViewMode(const config::ConsoleModel &model, const std::vector<WorkspaceModes> &modes,
                            int32_t bandGraphId, int32_t aquirerId);

}  // namespace console
