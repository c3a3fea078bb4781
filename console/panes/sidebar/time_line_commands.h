// The graph pane's four time-line commands on its master copy of the ruler
// values: move the ruler back or forward by six ruler pixels, halve or
// double the seconds per ruler pixel. Qt-free.
#pragma once

#include <cstdint>

namespace console::sidebar {

// Seconds per ruler pixel stay above 0.1 and below 864,000 (ten days).
inline constexpr float kMinRulerScale = 0.1f;
inline constexpr float kMaxRulerScale = 864000.0f;
// The ruler's right edge lies at most this many seconds before now: moving
// back stops there instead of wrapping the unsigned offset round to "now".
inline constexpr uint32_t kMaxRulerOffset = 0x7FFFFFFF;

// 32844 "Move Time-Line Back": the offset grows by 6 x scale (rounded toward
// zero), held at kMaxRulerOffset.
uint32_t MoveTimeLineBack(uint32_t rulerOffset, float rulerScale);
// 32845 "Move Time-Line Forward": the offset shrinks by 6 x scale when the
// result is above 0, else it becomes 0.
uint32_t MoveTimeLineForward(uint32_t rulerOffset, float rulerScale);
// 32846 "Time-Line Zoom In": halves the scale when half of it is above the
// minimum; false (the caller beeps) and no change otherwise.
bool ZoomTimeLineIn(float &rulerScale);
// 32847 "Time-Line Zoom Out": doubles the scale when twice it is below the
// maximum; false and no change otherwise.
bool ZoomTimeLineOut(float &rulerScale);

}  // namespace console::sidebar
