#include "deskband/band_tooltip.h"

#include <cstdio>

#include "platform/clock.h"

namespace band {

namespace {

std::string format(const char *fmt, auto... args) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

constexpr const char *kNoGraphTip =
    "<a><icon idres=128 width=16 height=16 style=g hotstyle></a><center><h3><font color=#000000>Keltrane Desktop "
    "Band</font></h3><br><hr color=black></center><br>No Graph has been selected.<br>Within Keltrane, right click on "
    "the graph<br>and click on 'Set as Band'.<br>";

}  // namespace

std::string FormatDuration(int64_t seconds) {
  const int days = static_cast<int>(seconds / 86400);
  const int hours = static_cast<int>(seconds / 3600 % 24);
  const int mins = static_cast<int>(seconds / 60 % 60);
  const int secs = static_cast<int>(seconds % 60);
  if (days != 0) return format("%i Days %i Hours %i Mins %i Secs", days, hours, mins, secs);
  if (hours != 0) return format("%i Hours %i Mins %i Secs", hours, mins, secs);
  if (mins != 0) return format("%i Mins %i Secs", mins, secs);
  return format("%i Secs", secs);
}

const char *RecordingModeText(uint8_t mode) {
  static const char *const texts[] = {"Active", "5 Minute", "30 Minute", "3 Hour", "18 Hour"};
  return mode < 5 ? texts[mode] : "Unknown";
}

uint64_t MsPerColumn(uint8_t mode, uint32_t refreshRate) {
  static const uint64_t ms[] = {0, 300000, 1800000, 10800000, 64800000};
  if (mode == 0) return refreshRate;
  return mode < 5 ? ms[mode] : 1;
}

const char *AquirerStateText(int state) {
  switch (state) {
    case 1:
      return "Running";
    case 2:
      return "Stopping";
    case 3:
      return "Reloading";
    case 4:
      return "Stopped";
    case 5:
      return "Immediate Check";
    case 6:
      return "Stalled";
    default:
      return "Unknown";
  }
}

std::string BuildBandTip(const TipInput &in) {
  if (in.graphId < 0) return kNoGraphTip;
  std::string tip = format(
      "<a><icon idres=128 width=16 height=16 hotstyle></a><center><h3><font color=#000000>%s</font></h3><br><hr "
      "color=black></center>",
      in.graphName.c_str());
  if (in.targets.empty()) return tip + "The graph has no Targets?<br>";
  tip += "<table>";
  for (size_t i = 0; i < in.targets.size(); ++i) {
    const TipTarget &t = in.targets[i];
    tip += "<tr><td>";
    tip += format("<b>Target %i</b></td><td><font color=#%02x%02x%02x>%s</font></td><td>(%s)", static_cast<int>(i),
                  t.colour & 0xFF, (t.colour >> 8) & 0xFF, (t.colour >> 16) & 0xFF, t.name.c_str(),
                  AquirerStateText(t.state));
    tip += "</td></tr>";
  }
  const uint64_t perColumn = MsPerColumn(in.mode, in.refreshRate);
  tip += "<tr><td>";
  tip += format("<b>Recording</b></td><td>%s", RecordingModeText(in.mode));
  tip += "</td></tr>";
  const int64_t showing = static_cast<int64_t>(static_cast<uint64_t>(in.windowWidth) * perColumn / 1000);
  tip += "<tr><td>";
  tip += format("<b>Showing</b></td><td>%s", FormatDuration(showing).c_str());
  tip += "</td></tr>";
  const int64_t back = static_cast<int64_t>(in.windowRight - in.cursorX) * static_cast<int64_t>(perColumn) / 1000;
  tip += "<tr><td>";
  tip += format("<b>Pnt Back</b></td><td>%s", FormatDuration(back).c_str());
  tip += "</td></tr>";
  const int64_t moment = in.now - back;
  tip += "<tr><td>";
  tip += "<b>Time at Pnt</b></td><td>" + platform::clock::timeText(moment) + " " + platform::clock::shortDate(moment);
  tip += "</td></tr>";
  tip += "</table>";
  return tip;
}

}  // namespace band
