#include "console/services/time_text.h"

#include "platform/clock.h"

namespace console {

std::string FormatTimeStamp(int64_t seconds) {
  return platform::clock::timeText(seconds) + " " + platform::clock::shortDate(seconds);
}

}  // namespace console
