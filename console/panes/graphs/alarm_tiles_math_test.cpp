// The alarm tiles' and status chart's arithmetic: tile places and scroll
// extent, uptime shares, the shortening of the share texts against a fixed
// measurer, the uptime row's thirds, the printout's title and rectangles, and
// the status pie's counts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/panes/graphs/alarm_tiles_math.h"

namespace graphs {
namespace {

TEST(AlarmTilesMath, FourTilesAndTheirScrollExtent) {
  const int tops[] = {5, 130, 255, 380}, bottoms[] = {120, 245, 370, 495};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(AlarmTileRect(i, 0, 300), (TileRect{5, tops[i], 295, bottoms[i]})) << i;
    EXPECT_EQ(AlarmTileRect(i, 0, 300).Height(), 115);
  }
  EXPECT_EQ(AlarmColumnContentHeight(4), 525);
  EXPECT_EQ(AlarmColumnContentHeight(1), 135);
  EXPECT_EQ(AlarmColumnContentHeight(0), 5);
  EXPECT_EQ(AlarmColumnContentHeight(-3), 5);
}

TEST(AlarmTilesMath, UptimeSharesInPercent) {
  struct Case {
    uint32_t words[3];
    double ok, critical, warning;
  } cases[] = {
      {{300, 100, 0}, 75, 25, 0},
      {{0, 0, 0}, 0, 0, 0},
      {{1, 1, 1}, 100.0 / 3, 100.0 / 3, 100.0 / 3},
      {{0, 0, 7}, 0, 0, 100},
      // Sums beyond 32 bits do not wrap.
      {{0xFFFFFFFFu, 0xFFFFFFFFu, 0}, 50, 50, 0},
  };
  for (const Case &c : cases) {
    const std::array<double, 3> s = UptimeShares(c.words);
    EXPECT_NEAR(s[0], c.ok, 1e-9) << c.words[0];
    EXPECT_NEAR(s[1], c.critical, 1e-9) << c.words[1];
    EXPECT_NEAR(s[2], c.warning, 1e-9) << c.words[2];
  }
}

TEST(AlarmTilesMath, ShareTextShortensToItsThird) {
  // Every character 7 pixels wide.
  const TextMeasurer sevenEach = [](const std::string &text) { return int(text.size()) * 7; };
  struct Case {
    double percent;
    int area;
    const char *text;
  } cases[] = {
      // Wide enough for the whole "%f " text and the percent sign:
      // 10 x 7 + 7 = 77 <= 83 - 6.
      {75, 83, "75.000000 %"},
      {25, 200, "25.000000 %"},
      {0, 200, "0.000000 %"},
      {100, 200, "100.000000 %"},
      // One pixel less drops the blank only.
      {75, 82, "75.000000%"},
      // "75.0000" is 49 + 7 = 56 <= 62 - 6.
      {75, 62, "75.0000%"},
      {33.333333333, 48, "33.33%"},
      // Once the decimal point goes the shortening stops, however narrow.
      {75, 20, "75%"},
      {75, 0, "75%"},
      {75, -40, "75%"},
      {100, 1, "100%"},
      {25.5, 10, "25%"},
  };
  for (const Case &c : cases) EXPECT_EQ(ShortenShareText(c.percent, c.area, sevenEach), c.text) << c.area;
  // A text without a decimal point is shortened to nothing at the most.
  EXPECT_EQ(ShortenShareText(std::nan(""), 0, sevenEach), "%");
}

TEST(AlarmTilesMath, UptimeRowThirdsSwatchesAndTextAreas) {
  const std::array<UptimeCell, 3> cells = UptimeRowLayout({10, 100, 310, 118});
  EXPECT_EQ(cells[0].Third, (TileRect{10, 100, 110, 118}));
  EXPECT_EQ(cells[1].Third, (TileRect{110, 100, 210, 118}));
  EXPECT_EQ(cells[2].Third, (TileRect{210, 100, 310, 118}));
  EXPECT_EQ(cells[1].Swatch, (TileRect{110, 100, 128, 118}));  // a square of the row's height
  EXPECT_EQ(cells[1].TextArea, (TileRect{128, 100, 210, 118}));
  // A third narrower than the row is high: the swatch fills it, no text area.
  const std::array<UptimeCell, 3> narrow = UptimeRowLayout({0, 0, 30, 18});
  EXPECT_EQ(narrow[2].Swatch, (TileRect{20, 0, 30, 18}));
  EXPECT_EQ(narrow[2].TextArea.Width(), 0);
}

TEST(AlarmTilesMath, AlarmHistoryTitle) {
  EXPECT_EQ(AlarmHistoryTitle("core1.example.net", "10.0.0.1", "14:05:09", "12/13/26"),
            "Alarm History (Host:core1.example.net  At:14:05:09 12/13/26)");
  EXPECT_EQ(AlarmHistoryTitle("", "10.0.0.1", "14:05:09", "12/13/26"),
            "Alarm History (Host:10.0.0.1  At:14:05:09 12/13/26)");
  EXPECT_EQ(AlarmHistoryTitle("", "", "14:05:09", "12/13/26"), "Alarm History (Host:? At:14:05:09 12/13/26)");
}

TEST(AlarmTilesMath, PrintedTilesRunDownThePage) {
  EXPECT_EQ(PrintedTileRect(0, 0, 800), (TileRect{25, 50, 775, 150}));
  EXPECT_EQ(PrintedTileRect(2, 100, 900), (TileRect{125, 300, 875, 400}));
}

TEST(AlarmTilesMath, StatusCountsByHostAndByService) {
  using V = std::vector<DeviceCounts>;
  using A = std::array<int32_t, 4>;
  struct Case {
    const char *name;
    V devices;
    A hosts, services;
  } cases[] = {
      {"no devices", {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"one critical and one warning count once as critical", {{2, 1, 1, 0}}, {0, 0, 0, 1}, {0, 1, 1, 0}},
      {"five with one critical, two warning", {{5, 1, 2, 0}}, {0, 0, 0, 1}, {2, 1, 2, 0}},
      {"three all OK, one warning", {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {2, 0, 1, 0}},
       {0, 3, 1, 0}, {7, 0, 1, 0}},
      {"without checks", {{0, 0, 0, 0}, {0, 0, 0, 0}}, {2, 0, 0, 0}, {0, 0, 0, 0}},
      {"unknown only is OK as a host, other as a check", {{3, 0, 0, 2}}, {0, 1, 0, 0}, {1, 0, 0, 2}},
      {"lists beyond the attached count add no negative OK", {{1, 1, 1, 0}}, {0, 0, 0, 1}, {0, 1, 1, 0}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(StatusCounts(0, c.devices), c.hosts) << c.name;
    EXPECT_EQ(StatusCounts(1, c.devices), c.services) << c.name;
  }
}

TEST(AlarmTilesMath, StatusChartTextsOfBothModes) {
  const StatusChartText &hosts = StatusChartTexts(0);
  EXPECT_STREQ(hosts.Title, "Host Status");
  EXPECT_STREQ(hosts.Legends[0], "Hosts without checks");
  EXPECT_STREQ(hosts.Legends[1], "Hosts with all Ok");
  EXPECT_STREQ(hosts.Legends[2], "Hosts with some Warnings");
  EXPECT_STREQ(hosts.Legends[3], "Hosts with some Critical");
  EXPECT_EQ(hosts.Colours, (std::array<uint32_t, 4>{0x808080, 0x00FF00, 0x00C0FF, 0x0000FF}));
  const StatusChartText &services = StatusChartTexts(1);
  EXPECT_STREQ(services.Title, "Service Status");
  EXPECT_STREQ(services.Legends[0], "OK Checks");
  EXPECT_STREQ(services.Legends[1], "Critical Checks");
  EXPECT_STREQ(services.Legends[2], "Warning Checks");
  EXPECT_STREQ(services.Legends[3], "Other Checks");
  EXPECT_EQ(services.Colours, (std::array<uint32_t, 4>{0x00FF00, 0x0000FF, 0x00C0FF, 0xC0C0C0}));
}

}  // namespace
}  // namespace graphs
