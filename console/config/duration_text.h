// Durations as the console writes them ("%i Days %i Hours %i Mins %i Secs"
// and its shorter forms). Qt-free, so the network tools' worker threads and
// the panes use one copy.
#pragma once

#include <cstdint>
#include <string>

namespace console {

void SplitDuration(int64_t seconds, int32_t &days, int32_t &hours, int32_t &minutes, int32_t &secs);
// "%i Days %i Hours %i Mins %i Secs", "%i Hours %i Mins %i Secs",
// "%i Mins %i Secs" or "%i Secs": the first whose leading unit is not 0.
void FormatDuration(int64_t seconds, std::string &text);

}  // namespace console
