// Keeping a workspace's Lines actions on the same pixels of its background
// picture when the picture's placement changes (the page is resized or the
// stretch mode changes): the points are taken into picture pixels with the
// old placement and back out with the new one.
//
// GUI thread only (it changes and writes the console's front-end actions).
#pragma once

#include <cstdint>

#include "console/config/console_model.h"
#include "platform/gdi.h"

namespace canvas {

// The picture's size in pixels (0 x 0 when the workspace has none loaded),
// the old and the new page rectangle and stretch mode (0 none, 1 keep the
// aspect, 2 whole page). Moves the points of workspace `workspaceNumber`'s
// Lines actions and writes them. 0 done; 1 when there is no picture, or a
// placement draws it with no width or height (nothing is moved then).
int RescaleActionsForPicture(config::NotificGraphicTable &actions, int32_t workspaceNumber, int pictureWidth,
                             int pictureHeight, const platform::gdi::Rect &oldPage,
                             const platform::gdi::Rect &newPage, int oldSetting, int newSetting);

}  // namespace canvas
