// Helpers shared by the files of class Draw; not part of its interface.
#pragma once

#include <cstdint>

#include "core/sample_value.h"

namespace draw_detail {

// Truncation toward zero; out of range and NaN give INT_MIN.
int ToInt(double v);
// A sample of kind 0x40 holding `value`.
SampleValueStruct DoubleSample(double value);
// The time unit of a mode: 300, 1800, 10800, 64800 for modes 1-4, else
// `liveUnit`.
uint32_t TimeUnit(uint8_t mode, uint32_t liveUnit);

}  // namespace draw_detail
