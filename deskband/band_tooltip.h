// The text of the desk band's tooltip: the graph's name, its targets with
// their colours and their aquirers' states, the recording mode, the time span
// the band's width shows, and the moment under the pointer. The text is the
// markup of the system's HTML tooltip kit; Qt's rich text shows it (it skips
// the kit's <icon> tag).
//
// Qt-free and pure: the caller gathers the inputs (window geometry, cursor,
// aquirer states, the wall clock).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace band {

struct TipTarget {
  uint32_t colour = 0;  // 0x00BBGGRR
  std::string name;
  int state = 0;  // CTargets::GetThreadState of its aquirer
};

struct TipInput {
  int32_t graphId = -1;
  std::string graphName;
  std::vector<TipTarget> targets;
  uint32_t refreshRate = 0;  // ms, the model's RefreshRate
  uint8_t mode = 0;          // recording mode
  int windowWidth = 0;       // the band window's whole rectangle
  int windowRight = 0;       // its right edge, screen coordinates
  int cursorX = 0;           // screen coordinates
  int64_t now = 0;           // seconds since 1970
};

// "%i Days %i Hours %i Mins %i Secs" and the shorter forms, from the largest
// unit that is not 0.
std::string FormatDuration(int64_t seconds);
// "Active", "5 Minute", ... "Unknown"; and the milliseconds a pixel column
// stands for in that mode (RefreshRate in mode 0, 1 for an unknown mode).
const char *RecordingModeText(uint8_t mode);
uint64_t MsPerColumn(uint8_t mode, uint32_t refreshRate);
// "Running", "Stopping", "Reloading", "Stopped", "Immediate Check", "Unknown".
const char *AquirerStateText(int state);

// The whole tooltip text.
std::string BuildBandTip(const TipInput &input);

}  // namespace band
