#include "console/panes/graphs/alarm_tiles_math.h"

#include <algorithm>
#include <cstdio>

namespace graphs {

TileRect AlarmTileRect(int index, int left, int right) {
  return {left + 5, index * kTileStride + 5, right - 5, (index + 1) * kTileStride - 5};
}

int AlarmColumnContentHeight(int tileCount) { return (kTileStride + 5) * std::max(0, tileCount) + 5; }

std::array<double, 3> UptimeShares(const uint32_t words[3]) {
  const double sum = double(words[0]) + double(words[1]) + double(words[2]);
  if (sum == 0) return {0.0, 0.0, 0.0};
  return {words[0] / sum * 100.0, words[1] / sum * 100.0, words[2] / sum * 100.0};
}

std::string ShortenShareText(double percent, int textAreaWidth, const TextMeasurer &measure) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f ", percent);
  std::string text = buffer;
  const int percentWidth = measure("%");
  while (!text.empty() && measure(text) + percentWidth > textAreaWidth - 6) {
    const char removed = text.back();
    text.pop_back();
    if (removed == '.') break;
  }
  return text + "%";
}

std::array<UptimeCell, 3> UptimeRowLayout(const TileRect &row) {
  std::array<UptimeCell, 3> cells;
  const int width = row.Width();
  const int height = row.Height();
  for (int i = 0; i < 3; ++i) {
    UptimeCell &c = cells[size_t(i)];
    c.Third = {row.Left + width * i / 3, row.Top, row.Left + width * (i + 1) / 3, row.Bottom};
    c.Swatch = {c.Third.Left, row.Top, std::min(c.Third.Left + height, c.Third.Right), row.Bottom};
    c.TextArea = {c.Swatch.Right, row.Top, c.Third.Right, row.Bottom};
  }
  return cells;
}

std::string AlarmHistoryTitle(const std::string &fqdn, const std::string &ip, const std::string &time,
                              const std::string &date) {
  const std::string &host = !fqdn.empty() ? fqdn : ip;
  if (host.empty()) return "Alarm History (Host:? At:" + time + " " + date + ")";
  return "Alarm History (Host:" + host + "  At:" + time + " " + date + ")";
}

TileRect PrintedTileRect(int index, int left, int right) {
  return {left + 25, index * kTileStride + 50, right - 25, (index + 1) * kTileStride + 25};
}

std::array<int32_t, 4> StatusCounts(int mode, const std::vector<DeviceCounts> &devices) {
  std::array<int32_t, 4> counts{0, 0, 0, 0};
  for (const DeviceCounts &d : devices) {
    if (mode == 0) {
      if (d.Attached <= 0)
        ++counts[0];
      else if (d.Critical > 0)
        ++counts[3];
      else if (d.Warning > 0)
        ++counts[2];
      else
        ++counts[1];
    } else {
      // The state lists hold attached targets only; a device whose lists
      // outnumber its attached list adds no negative OK count.
      counts[0] += std::max(0, d.Attached - d.Critical - d.Warning - d.Other);
      counts[1] += d.Critical;
      counts[2] += d.Warning;
      counts[3] += d.Other;
    }
  }
  return counts;
}

const StatusChartText &StatusChartTexts(int mode) {
  static const StatusChartText kHosts{
      "Host Status",
      {"Hosts without checks", "Hosts with all Ok", "Hosts with some Warnings", "Hosts with some Critical"},
      {0x808080u, 0x00FF00u, 0x00C0FFu, 0x0000FFu}};
  static const StatusChartText kServices{"Service Status",
                                         {"OK Checks", "Critical Checks", "Warning Checks", "Other Checks"},
                                         {0x00FF00u, 0x0000FFu, 0x00C0FFu, 0xC0C0C0u}};
  return mode == 0 ? kHosts : kServices;
}

}  // namespace graphs
