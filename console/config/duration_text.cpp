#include "console/config/duration_text.h"

#include <cstdio>

namespace console {

void SplitDuration(int64_t seconds, int32_t &days, int32_t &hours, int32_t &minutes, int32_t &secs) {
  const int64_t d = seconds / 86400;
  const int64_t r = seconds - d * 86400;
  const int64_t h = d > 0 ? r / 3600 : seconds / 3600;
  const int64_t m = h > 0 ? (r - h * 3600) / 60 : r / 60;
  days = int32_t(d);
  hours = int32_t(h);
  minutes = int32_t(m);
  secs = int32_t(r - h * 3600 - m * 60);
}

void FormatDuration(int64_t seconds, std::string &text) {
  int32_t d, h, m, s;
  SplitDuration(seconds, d, h, m, s);
  char buffer[128];
  if (d > 0) {
    std::snprintf(buffer, sizeof buffer, "%i Days %i Hours %i Mins %i Secs", d, h, m, s);
  } else if (h > 0) {
    std::snprintf(buffer, sizeof buffer, "%i Hours %i Mins %i Secs", h, m, s);
  } else if (m > 0) {
    std::snprintf(buffer, sizeof buffer, "%i Mins %i Secs", m, s);
  } else {
    std::snprintf(buffer, sizeof buffer, "%i Secs", s);
  }
  text = buffer;
}

}  // namespace console
