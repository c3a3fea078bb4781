// Small rules shared by every view of a workspace: the map calibration from
// two reference points, where a coordinate sample places a tracked device,
// how a target's condition moves it between a device's state lists, and the
// level a condition gives a front-end action. No locks, no store, no core
// calls: callers pass the values in.
#pragma once

#include <cstdint>
#include <vector>

#include "core/sample_value.h"

namespace config {
struct DeviceRuntime;
struct ElementRect;
}  // namespace config

namespace ktservice {

// Pixels per minute of arc and the pixel position of 0 minutes.
struct MapCalibration {
  bool Calibrated = false;  // false: no calibration (all else 0)
  int32_t OffsetX = 0, OffsetY = 0;
  double ScaleX = 0.0, ScaleY = 0.0;
};

// From two reference points (workspace units) and their coordinate samples
// (degrees x 100 + minutes): scale = point difference / coordinate
// difference in minutes, offset = first point - first coordinate x scale,
// truncated toward zero. Equal coordinates on either axis, or a result that
// is not finite or does not fit an int32, give no calibration.
MapCalibration ComputeMapCalibration(int32_t x0, int32_t y0, const SampleValueStruct &coord0, int32_t x1,
                                     int32_t y1, const SampleValueStruct &coord1);

// The rectangle `rect` moved so that its top-left lies where `coordinate`
// falls on the map (each value truncated toward zero, a negative one raised to
// 0); its size is kept. False (rect untouched) without a calibration.
bool PlaceOnMap(const MapCalibration &map, const SampleValueStruct &coordinate, config::ElementRect &rect);

// A sample read as a 32-bit condition: a double truncated toward zero, a
// 64-bit integer's low word, anything else 0.
int32_t SampleAsCondition(const SampleValueStruct &sample);

// UpdateDeviceState's list rule for one attached target: 0 OK leaves every
// list; 1 Critical, 2 Warning and any other (Unknown) go to the end of their
// list unless there and leave the other two. A target that is not attached to
// the device changes nothing.
void ApplyDeviceCondition(config::DeviceRuntime &runtime, int32_t targetId, int32_t condition);

// The level a target's last condition gives its front-end actions: 0 OK -> 1,
// 1 Critical -> 4, 2 Warning -> 3, any other -> 2. The higher level wins.
int32_t ActionLevelOfCondition(int32_t condition);

}  // namespace ktservice
