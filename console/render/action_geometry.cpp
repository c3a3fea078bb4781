#include "console/render/action_geometry.h"

#include "console/config/front_end_actions.h"
#include "console/render/element_render.h"

namespace canvas {

int RescaleActionsForPicture(config::NotificGraphicTable &actions, int32_t workspaceNumber, int pictureWidth,
                             int pictureHeight, const platform::gdi::Rect &oldPage,
                             const platform::gdi::Rect &newPage, int oldSetting, int newSetting) {
  if (pictureWidth <= 0 || pictureHeight <= 0) return 1;
  // Placements in workspace units: the zoom does not take part.
  const platform::gdi::Size was = ComputeBackgroundSize(pictureWidth, pictureHeight, oldPage, oldSetting, 1.0f);
  const platform::gdi::Size now = ComputeBackgroundSize(pictureWidth, pictureHeight, newPage, newSetting, 1.0f);
  // A picture drawn with no width or height gives no scale to divide by.
  if (was.cx <= 0 || was.cy <= 0 || now.cx <= 0 || now.cy <= 0) return 1;
  const int oldMargin = (oldPage.width() - was.cx) / 2;
  config::TransformWorkspaceActions(actions, 3, workspaceNumber, float(-oldMargin), 0.0f,
                                    double(pictureWidth) / was.cx, double(pictureHeight) / was.cy);
  const int newMargin = (newPage.width() - now.cx) / 2;
  config::TransformWorkspaceActions(actions, 4, workspaceNumber, float(newMargin), 0.0f,
                                    double(now.cx) / pictureWidth, double(now.cy) / pictureHeight);
  return 0;
}

}  // namespace canvas
