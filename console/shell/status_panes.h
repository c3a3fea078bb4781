// The status bar's panes as the view adds and removes them: the pane ids in
// order (index 0 the text pane), and the text of the map position pane.
// Qt-free; the frame's status bar widget (StatusPaneBar) keeps one PaneList
// beside its widgets. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/elements/map_coordinates.h"

namespace console {

inline constexpr int32_t kTextPaneId = 0;
inline constexpr int32_t kCapsLockPaneId = 59137;
inline constexpr int32_t kNumLockPaneId = 59138;
inline constexpr int32_t kScrollLockPaneId = 59139;
inline constexpr int32_t kProgressPaneId = 23421;
inline constexpr int32_t kAnimationPaneId = 17698;
inline constexpr int32_t kPositionPaneId = 50484;

inline constexpr int32_t kProgressPaneWidth = 100;
inline constexpr int32_t kAnimationPaneWidth = 16;
// The position pane is as wide as this text in its font.
inline constexpr const char *kPositionPaneSample = " 00 00.000 S / 000 00.000 E ";

class PaneList {
 public:
  // The text pane and the three lock-key indicators.
  PaneList();
  // False (nothing changed) when `index` is beyond the end or `id` is present.
  bool Insert(int32_t index, int32_t id);
  // False when there is no pane at `index` or it is the last one left.
  bool RemoveAt(int32_t index);
  // -1 when absent.
  int32_t IndexOf(int32_t id) const;
  int32_t Count() const { return static_cast<int32_t>(ids_.size()); }
  int32_t IdAt(int32_t index) const;

 private:
  std::vector<int32_t> ids_;
};

// The position pane's text for the mouse at client pixel (x, y) of the shown
// canvas scrolled by (scrollX, scrollY) at zoom `scale` (0: not divided),
// with the workspace's calibration: "<latitude> / <longitude>", each a
// coordinate in the map's text form or " > 90 N " and the like beyond the
// globe.
std::string MapPositionText(const elements::MapCalibration &calibration, double scale, int32_t scrollX,
                            int32_t scrollY, int32_t x, int32_t y);

}  // namespace console
