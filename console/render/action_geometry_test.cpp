#include "console/render/action_geometry.h"

#include <gtest/gtest.h>

#include "console/config/action_store.h"
#include "console/config/front_end_actions.h"
#include "tests/test_root.h"

namespace canvas {
namespace {

config::NotificGraphicEntry lines(int32_t id, int32_t workspace, std::vector<config::PickedPoint> points) {
  config::NotificGraphicEntry e;
  e.Id = id;
  e.Type = config::kFrontEndLines;
  e.Workspace = workspace;
  config::LinesAction a;
  a.Points = std::move(points);
  e.Data = std::move(a);
  return e;
}

const std::vector<config::PickedPoint> &pointsOf(const config::NotificGraphicEntry &e) {
  return std::get<config::LinesAction>(e.Data).Points;
}

// A 200 x 100 picture: the points stay on the same picture pixels.
TEST(RescaleActionsForPicture, PointsFollowThePicture) {
  kttest::TestRoot root;
  struct Case {
    platform::gdi::Rect oldPage, newPage;
    int oldMode, newMode;
    config::PickedPoint in, out;
  } cases[] = {
      // Kept aspect on a wider page: 400 x 200 drawn becomes 600 x 300.
      {{0, 0, 400, 400}, {0, 0, 600, 400}, 1, 1, {100, 50}, {150, 75}},
      // Unstretched (centred, 100 margin) to kept aspect filling the width.
      {{0, 0, 400, 400}, {0, 0, 400, 400}, 0, 1, {150, 50}, {100, 100}},
      // Whole page to unstretched: (200, 200) of 400 x 400 is picture (100, 50).
      {{0, 0, 400, 400}, {0, 0, 400, 400}, 2, 0, {200, 200}, {200, 50}},
  };
  for (const Case &c : cases) {
    config::NotificGraphicTable t;
    t.Entries = {lines(0, 1, {c.in}), lines(1, 2, {c.in})};
    EXPECT_EQ(RescaleActionsForPicture(t, 1, 200, 100, c.oldPage, c.newPage, c.oldMode, c.newMode), 0);
    EXPECT_EQ(pointsOf(t.Entries[0])[0], c.out) << c.oldMode << "->" << c.newMode;
    EXPECT_EQ(pointsOf(t.Entries[1])[0], c.in);  // another workspace
    config::NotificGraphicEntry stored;
    ASSERT_EQ(config::ReadNotificGraphic(0, stored), 0);
    EXPECT_EQ(pointsOf(stored)[0], c.out);
  }
  // Without a picture, or with one drawn to nothing, nothing moves.
  config::NotificGraphicTable t;
  t.Entries = {lines(0, 1, {{5, 5}})};
  EXPECT_EQ(RescaleActionsForPicture(t, 1, 0, 0, {0, 0, 400, 400}, {0, 0, 500, 400}, 1, 1), 1);
  EXPECT_EQ(RescaleActionsForPicture(t, 1, 200, 100, {0, 0, 0, 0}, {0, 0, 500, 400}, 1, 1), 1);
  EXPECT_EQ(pointsOf(t.Entries[0])[0], (config::PickedPoint{5, 5}));
}

}  // namespace
}  // namespace canvas
