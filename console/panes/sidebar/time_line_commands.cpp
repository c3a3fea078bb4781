#include "console/panes/sidebar/time_line_commands.h"

#include <cmath>

namespace console::sidebar {
namespace {

// 6 ruler pixels in whole seconds; a scale that is no number moves nothing.
uint64_t sixPixels(float rulerScale) {
  const double step = std::trunc(6.0 * static_cast<double>(rulerScale));
  if (!(step > 0.0)) return 0;
  if (step >= static_cast<double>(kMaxRulerOffset)) return kMaxRulerOffset;
  return static_cast<uint64_t>(step);
}

}  // namespace

uint32_t MoveTimeLineBack(uint32_t rulerOffset, float rulerScale) {
  const uint64_t moved = static_cast<uint64_t>(rulerOffset) + sixPixels(rulerScale);
  return moved > kMaxRulerOffset ? kMaxRulerOffset : static_cast<uint32_t>(moved);
}

uint32_t MoveTimeLineForward(uint32_t rulerOffset, float rulerScale) {
  const uint64_t step = sixPixels(rulerScale);
  return rulerOffset > step ? static_cast<uint32_t>(rulerOffset - step) : 0;
}

bool ZoomTimeLineIn(float &rulerScale) {
  const float half = rulerScale / 2.0f;
  if (!(half > kMinRulerScale)) return false;
  rulerScale = half;
  return true;
}

bool ZoomTimeLineOut(float &rulerScale) {
  const float twice = rulerScale * 2.0f;
  if (!(twice < kMaxRulerScale)) return false;
  rulerScale = twice;
  return true;
}

}  // namespace console::sidebar
