#include "console/shell/status_panes.h"

#include <algorithm>

#include "core/sample_value.h"

namespace console {

PaneList::PaneList() : ids_{kTextPaneId, kCapsLockPaneId, kNumLockPaneId, kScrollLockPaneId} {}

bool PaneList::Insert(int32_t index, int32_t id) {
  if (index < 0 || index > Count() || IndexOf(id) >= 0) return false;
  ids_.insert(ids_.begin() + index, id);
  return true;
}

bool PaneList::RemoveAt(int32_t index) {
  if (index < 0 || index >= Count() || Count() <= 1) return false;
  ids_.erase(ids_.begin() + index);
  return true;
}

int32_t PaneList::IndexOf(int32_t id) const {
  auto it = std::find(ids_.begin(), ids_.end(), id);
  return it == ids_.end() ? -1 : static_cast<int32_t>(it - ids_.begin());
}

int32_t PaneList::IdAt(int32_t index) const {
  return index >= 0 && index < Count() ? ids_[static_cast<size_t>(index)] : -1;
}

namespace {

std::string axisText(double value, double limit, const char *letters, const char *above, const char *below) {
  if (value > limit) return above;
  if (value < -limit) return below;
  return elements::FormatMapCoordinate(value, letters);
}

}  // namespace

std::string MapPositionText(const elements::MapCalibration &calibration, double scale, int32_t scrollX,
                            int32_t scrollY, int32_t x, int32_t y) {
  int64_t wx = static_cast<int64_t>(x) + scrollX, wy = static_cast<int64_t>(y) + scrollY;
  if (scale != 0) {
    wx = static_cast<int64_t>(static_cast<double>(wx) / scale);
    wy = static_cast<int64_t>(static_cast<double>(wy) / scale);
  }
  // Negative minutes keep their sign through the conversion (south and
  // west), rather than flooring into the next degree.
  const double longitude =
      MinutesToDegMin(static_cast<double>(wx - calibration.MapOffsetX) / calibration.MapScaleX);
  const double latitude =
      MinutesToDegMin(static_cast<double>(wy - calibration.MapOffsetY) / calibration.MapScaleY);
  return axisText(latitude, 9000, "NS", " > 90 N ", " > 90 S ") + " / " +
         axisText(longitude, 18000, "EW", " > 180 E ", " > 180 W ");
}

}  // namespace console
