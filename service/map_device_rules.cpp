#include "service/map_device_rules.h"

#include <algorithm>
#include <cmath>

#include "console/config/element_table.h"

namespace ktservice {

namespace {

bool fitsInt32(double v) { return std::isfinite(v) && v > -2147483649.0 && v < 2147483648.0; }

// Truncated toward zero and raised to 0 when negative; a value past the
// int32 range stays at its end.
int32_t placed(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

int32_t moved(int32_t edge, int64_t by) {
  int64_t v = static_cast<int64_t>(edge) + by;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void removeId(std::vector<int32_t> &list, int32_t id) {
  list.erase(std::remove(list.begin(), list.end(), id), list.end());
  if (list.empty()) std::vector<int32_t>().swap(list);
}

void addId(std::vector<int32_t> &list, int32_t id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace

MapCalibration ComputeMapCalibration(int32_t x0, int32_t y0, const SampleValueStruct &coord0, int32_t x1,
                                     int32_t y1, const SampleValueStruct &coord1) {
  double a0 = 0, b0 = 0, a1 = 0, b1 = 0;
  UnpackCoordinate(coord0, a0, b0);
  UnpackCoordinate(coord1, a1, b1);
  a0 = DegMinToMinutes(a0);
  b0 = DegMinToMinutes(b0);
  a1 = DegMinToMinutes(a1);
  b1 = DegMinToMinutes(b1);
  MapCalibration m;
  if (a0 == a1 || b0 == b1) return m;
  double scaleX = (static_cast<double>(x0) - x1) / (a0 - a1);
  double scaleY = (static_cast<double>(y0) - y1) / (b0 - b1);
  double offsetX = x0 - a0 * scaleX;
  double offsetY = y0 - b0 * scaleY;
  if (!std::isfinite(scaleX) || !std::isfinite(scaleY) || !fitsInt32(offsetX) || !fitsInt32(offsetY)) return m;
  m.Calibrated = true;
  m.ScaleX = scaleX;
  m.ScaleY = scaleY;
  m.OffsetX = static_cast<int32_t>(offsetX);
  m.OffsetY = static_cast<int32_t>(offsetY);
  return m;
}

bool PlaceOnMap(const MapCalibration &map, const SampleValueStruct &coordinate, config::ElementRect &rect) {
  if (!map.Calibrated) return false;
  double first = 0, second = 0;
  UnpackCoordinate(coordinate, first, second);
  int32_t left = placed(map.OffsetX + map.ScaleX * DegMinToMinutes(first));
  int32_t top = placed(map.OffsetY + map.ScaleY * DegMinToMinutes(second));
  int64_t dx = static_cast<int64_t>(left) - rect.Left;
  int64_t dy = static_cast<int64_t>(top) - rect.Top;
  rect.Left = left;
  rect.Top = top;
  rect.Right = moved(rect.Right, dx);
  rect.Bottom = moved(rect.Bottom, dy);
  return true;
}

int32_t SampleAsCondition(const SampleValueStruct &sample) { return sample.AsInt32(); }

void ApplyDeviceCondition(config::DeviceRuntime &rt, int32_t targetId, int32_t condition) {
  if (std::find(rt.TargetIds.begin(), rt.TargetIds.end(), targetId) == rt.TargetIds.end()) return;
  if (condition < 0 || condition > 2) condition = 3;
  std::vector<int32_t> *lists[3] = {&rt.CriticalIds, &rt.WarningIds, &rt.UnknownIds};
  for (int i = 0; i < 3; ++i) {
    if (condition == i + 1)
      addId(*lists[i], targetId);
    else
      removeId(*lists[i], targetId);
  }
}

int32_t ActionLevelOfCondition(int32_t condition) {
  switch (condition) {
    case 0:
      return 1;
    case 1:
      return 4;
    case 2:
      return 3;
    default:
      return 2;
  }
}

}  // namespace ktservice
