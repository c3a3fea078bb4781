// The status bar's pane bookkeeping and the map position pane's text.
#include <gtest/gtest.h>

#include <string>

#include "console/shell/status_panes.h"

namespace console {
namespace {

TEST(StatusPaneList, InsertsByIndexRefusesDuplicatesAndKeepsOnePane) {
  PaneList panes;
  ASSERT_EQ(panes.Count(), 4);  // text, Caps Lock, Num Lock, Scroll Lock
  EXPECT_EQ(panes.IdAt(0), 0);
  EXPECT_EQ(panes.IdAt(1), 59137);
  EXPECT_TRUE(panes.Insert(1, 23421));
  EXPECT_EQ(panes.IndexOf(23421), 1);
  EXPECT_EQ(panes.IndexOf(59137), 2);
  EXPECT_FALSE(panes.Insert(1, 23421));  // the same id twice
  EXPECT_FALSE(panes.Insert(7, 17698));  // beyond the end (5 panes)
  EXPECT_TRUE(panes.Insert(5, 50484));   // just after the last
  EXPECT_EQ(panes.IndexOf(50484), 5);
  EXPECT_FALSE(panes.RemoveAt(6));
  EXPECT_FALSE(panes.RemoveAt(-1));
  while (panes.Count() > 1) ASSERT_TRUE(panes.RemoveAt(panes.Count() - 1));
  EXPECT_FALSE(panes.RemoveAt(0));  // at least one pane stays
}

// Calibration: 1 pixel per minute of arc eastward with 0 degrees at x 100;
// 1 pixel per minute southward with 0 degrees at y 700.
elements::MapCalibration calibration() {
  elements::MapCalibration c;
  c.MapOffsetX = 100;
  c.MapOffsetY = 700;
  c.MapScaleX = 1.0;
  c.MapScaleY = -1.0;
  c.Valid = true;
  return c;
}

TEST(StatusMapPosition, TextOfLatitudeAndLongitudeWithBoundsScrollAndZoom) {
  struct Row {
    double scale;
    int32_t scrollX, scrollY, x, y;
    const char *text;
  };
  const Row rows[] = {
      // 150 minutes east, 540 minutes north.
      {1.0, 0, 0, 250, 160, "  09 00.000 N / 002 30.000 E"},
      // The scroll position adds before the zoom divides: (400 + 100) / 2, (300 + 20) / 2.
      {2.0, 400, 300, 100, 20, "  09 00.000 N / 002 30.000 E"},
      // Scale 0 is not divided.
      {0.0, 0, 0, 250, 160, "  09 00.000 N / 002 30.000 E"},
      // West and south: 30 minutes each, inside the first degree.
      {1.0, 0, 0, 70, 730, "  00 30.000 S / 000 30.000 W"},
      // Exactly 180 degrees east is a coordinate; beyond it is not.
      {1.0, 0, 0, 100 + 10800, 160, "  09 00.000 N / 180 00.000 E"},
      {1.0, 0, 0, 100 + 10830, 160, "  09 00.000 N /  > 180 E "},
      {1.0, 0, 0, 100 - 10830, 160, "  09 00.000 N /  > 180 W "},
      // Exactly 90 degrees north; beyond the poles.
      {1.0, 0, 0, 250, 700 - 5400, "  90 00.000 N / 002 30.000 E"},
      {1.0, 0, 0, 250, 700 - 5430, " > 90 N  / 002 30.000 E"},
      {1.0, 0, 0, 250, 700 + 5430, " > 90 S  / 002 30.000 E"},
  };
  for (const Row &r : rows)
    EXPECT_EQ(MapPositionText(calibration(), r.scale, r.scrollX, r.scrollY, r.x, r.y), r.text)
        << r.x << "," << r.y << " scale " << r.scale;
}

}  // namespace
}  // namespace console
