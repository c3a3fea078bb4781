// The arithmetic of the device view's alarm tiles and of the host status
// chart, without widgets: where each tile of the column lies, the scroll
// extent, the uptime shares and their shortened texts, the layout of the
// uptime row, the "Alarm History" printout's title and tile rectangles, and
// the four counts of the status pie.
//
// Text widths come from an injected measurer (the widgets pass their font's
// metrics), so the shortening does not depend on the fonts installed.
// Qt-free; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace graphs {

struct TileRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TileRect &) const = default;
};

// A tile is 115 pixels high, with 10 pixels between tiles: one every 125.
inline constexpr int kTileStride = 125;
// The column's content is at least this wide before a horizontal scroll bar
// shows.
inline constexpr int kColumnContentWidth = 100;

// Tile `index` inside a column whose client area runs from `left` to `right`:
// left + 5, index x 125 + 5, right - 5, (index + 1) x 125 - 5.
TileRect AlarmTileRect(int index, int left, int right);
// The content height for the scroll bars: (125 + 5) x count + 5 (4 tiles:
// 525). 0 tiles give 5.
int AlarmColumnContentHeight(int tileCount);

// The OK, Critical and Warning shares in percent of the three uptime words
// (seconds in each condition); all 0 when their sum is 0.
std::array<double, 3> UptimeShares(const uint32_t words[3]);

// Measures the width of a text in pixels.
using TextMeasurer = std::function<int(const std::string &text)>;

// The share's text: "%f " of the percentage, shortened one character at a
// time from the end while its width plus the width of "%" is wider than
// `textAreaWidth` - 6; the shortening stops once the removed character was
// the decimal point, or when nothing is left. Then "%" is appended. So a
// share of 75 in a narrow area reads "75%" at the least, never less.
std::string ShortenShareText(double percent, int textAreaWidth, const TextMeasurer &measure);

// One third of the uptime row: the swatch square (the row's height, at the
// third's left edge) and the text area from the swatch's right edge to the
// third's right edge.
struct UptimeCell {
  TileRect Third, Swatch, TextArea;
};
// The three thirds of the uptime row `row` (each a third of its width).
std::array<UptimeCell, 3> UptimeRowLayout(const TileRect &row);

// The colours (0x00BBGGRR) and tooltip texts of the three swatches.
inline constexpr std::array<uint32_t, 3> kUptimeColours = {0x00FF00u, 0x0000FFu, 0x00C0FFu};
inline constexpr std::array<const char *, 3> kUptimeTips = {"Ok Uptime %", "Critical Uptime %", "Warning Uptime %"};

// The printout's title: the device's FQDN when it is not empty, else its IP
// when it has one, else "?" with no blank before "At:".
//   "Alarm History (Host:<host>  At:<time> <date>)"
//   "Alarm History (Host:? At:<time> <date>)"
std::string AlarmHistoryTitle(const std::string &fqdn, const std::string &ip, const std::string &time,
                              const std::string &date);
// Tile `index` on the printed page running from `left` to `right`:
// left + 25, index x 125 + 50, right - 25, (index + 1) x 125 + 25.
TileRect PrintedTileRect(int index, int left, int right);

// What the status chart counts of one device element of the shown
// workspace: its attached alarm targets and how many of them are Critical,
// Warning and in another state (Unknown).
struct DeviceCounts {
  int32_t Attached = 0;
  int32_t Critical = 0;
  int32_t Warning = 0;
  int32_t Other = 0;
};

// Host mode (0): devices without checks, with all OK, with some Warnings
// (none Critical), with some Critical. Service mode (1): OK, Critical,
// Warning and Other checks summed over the devices, OK being the attached
// count less the other three.
std::array<int32_t, 4> StatusCounts(int mode, const std::vector<DeviceCounts> &devices);

// The chart's title, legends and colours of each mode, group 0 to 3.
struct StatusChartText {
  const char *Title;
  std::array<const char *, 4> Legends;
  std::array<uint32_t, 4> Colours;
};
const StatusChartText &StatusChartTexts(int mode);

}  // namespace graphs
