// Time stamps as text, as every process of the system writes them (durations:
// console/config/duration_text.h). Qt-free; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace console {

// The local time, a blank and the short date (MM/DD/YYYY), as every
// process of the system writes them.
std::string FormatTimeStamp(int64_t seconds);

}  // namespace console
