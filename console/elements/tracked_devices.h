// The once-a-second step that moves devices following a tracker target to
// the position the target last reported, on a calibrated map.
#pragma once

#include <cstdint>

#include "console/config/element_table.h"
#include "console/elements/device_state.h"
#include "console/elements/map_coordinates.h"
#include "console/elements/target_states.h"

namespace elements {

// For every device of workspace `workspace` whose tracker binding follows a
// target: resolves (or re-checks) the binding's cached slot, takes the sample
// one step before the newest, and when it is a coordinate pair whose first
// four bytes differ from the binding's last position, moves the device there
// (PlaceOnMap). The move stays in memory. `changed` hears of each moved
// device before and after the move (the console invalidates its old and new
// places). An uncalibrated map moves nothing. Returns the number moved.
int32_t UpdateTrackerElements(config::ElementTable &elements, int32_t workspace, const MapCalibration &calibration,
                              TargetStates &states, const ElementChanged &changed = {});

}  // namespace elements
