#include "console/canvas/tracker_math.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace canvas;
using R = TrackerRect;

const R kPage{0, 0, 1000, 800};

struct AdjustCase {
  const char *name;
  int handle;
  R proposed;
  int32_t scrollX, scrollY;
  bool snap;
  std::vector<R> items;
  R expected;
};

TEST(TrackerMath, AdjustKeepsThePageAndSnaps) {
  const R a{100, 100, 200, 200};
  const std::vector<AdjustCase> cases = {
      // Page edges: the middle shifts the whole rectangle, a handle one side.
      {"move past left", kHitMiddle, {-20, 100, 80, 150}, 0, 0, false, {}, {0, 100, 100, 150}},
      {"left handle past left", kHitLeft, {-20, 100, 80, 150}, 0, 0, false, {}, {0, 100, 80, 150}},
      {"move past right", kHitMiddle, {950, 100, 1050, 150}, 0, 0, false, {}, {900, 100, 1000, 150}},
      {"right handle past right", kHitRight, {950, 100, 1050, 150}, 0, 0, false, {},
       {950, 100, 1000, 150}},
      {"move past top", kHitMiddle, {100, -5, 200, 45}, 0, 0, false, {}, {100, 0, 200, 50}},
      {"top handle past top", kHitTop, {100, -5, 200, 45}, 0, 0, false, {}, {100, 0, 200, 45}},
      {"move past bottom", kHitMiddle, {100, 780, 200, 830}, 0, 0, false, {}, {100, 750, 200, 800}},
      {"bottom-left handle past both", kHitBottomLeft, {-7, 700, 50, 810}, 0, 0, false, {},
       {0, 700, 50, 800}},
      // Scrolled: client -150 is page -50.
      {"scrolled past left", kHitMiddle, {-150, 100, -50, 150}, 100, 0, false, {},
       {-100, 100, 0, 150}},
      {"scrolled past bottom", kHitMiddle, {0, 500, 10, 560}, 0, 250, false, {},
       {0, 490, 10, 550}},
      // Taller than the page: top on the page, bottom on its edge.
      {"taller than page", kHitMiddle, {100, -10, 200, 900}, 0, 0, false, {}, {100, 0, 200, 800}},
      // Snap: 9 pixels joins, 10 does not.
      {"snap left to right edge at 9", kHitMiddle, {209, 120, 259, 180}, 0, 0, true, {a},
       {200, 120, 250, 180}},
      {"no snap at 10", kHitMiddle, {210, 120, 260, 180}, 0, 0, true, {a}, {210, 120, 260, 180}},
      {"no snap with snap-to off", kHitMiddle, {209, 120, 259, 180}, 0, 0, false, {a},
       {209, 120, 259, 180}},
      {"snap left to left", kHitMiddle, {103, 300, 153, 350}, 0, 0, true, {{100, 250, 200, 400}},
       {100, 300, 150, 350}},
      {"snap top to bottom", kHitMiddle, {120, 206, 180, 256}, 0, 0, true, {a},
       {120, 200, 180, 250}},
      // A handle moves only its own sides by the snap.
      {"bottom-left handle snaps left and bottom", kHitBottomLeft, {205, 50, 305, 95}, 0, 0, true,
       {a}, {200, 50, 305, 100}},
      {"right handle moves only the right side", kHitRight, {205, 120, 255, 180}, 0, 0, true, {a},
       {205, 120, 250, 180}},
      // A side on the page edge turns snapping off for the move.
      {"no snap on the page edge", kHitMiddle, {0, 206, 60, 256}, 0, 0, true, {{0, 100, 60, 200}},
       {0, 206, 60, 256}},
      // No vertical overlap within 10: no horizontal snap.
      {"far below", kHitMiddle, {205, 300, 255, 350}, 0, 0, true, {a}, {205, 300, 255, 350}},
      // Later items overwrite earlier offsets.
      {"last item wins", kHitMiddle, {205, 120, 255, 180}, 0, 0, true, {a, {258, 120, 300, 180}},
       {208, 120, 258, 180}},
  };
  for (const AdjustCase &c : cases) {
    TrackerPage page{kPage, c.scrollX, c.scrollY, c.snap, c.items};
    EXPECT_EQ(AdjustTrackerRect(c.handle, c.proposed, page), c.expected) << c.name;
  }
}

TEST(TrackerMath, SnapToItemOffsets) {
  struct Case {
    R rect;
    int32_t dx, dy;
  };
  const R item{100, 100, 200, 200};
  const std::vector<Case> cases = {
      {{191, 120, 240, 180}, 9, 0},    // left near item right
      {{300, 300, 400, 400}, 0, 0},
      {{120, 209, 180, 260}, 0, -9},   // top near item bottom
      {{120, 40, 180, 91}, 0, 9},      // bottom near item top
      {{120, 40, 180, 110}, 0, 0},     // overlapping by 10: not near
      {{30, 120, 95, 180}, 5, 0},      // right near item left
      {{104, 300, 150, 350}, 0, 0},    // left-left, but 100 below
      {{104, 205, 150, 260}, -4, -5},  // left-left and top-bottom
  };
  for (const Case &c : cases) {
    int32_t dx = 0, dy = 0;
    SnapToItem(item, c.rect, dx, dy);
    EXPECT_EQ(dx, c.dx) << c.rect.Left << "," << c.rect.Top;
    EXPECT_EQ(dy, c.dy) << c.rect.Left << "," << c.rect.Top;
  }
}

TEST(TrackerMath, HandleMasksForLines) {
  EXPECT_EQ(TrackerHandleMask(82, 0xFF), kHandlesLeftRight);
  EXPECT_EQ(TrackerHandleMask(146, 0xFF), kHandlesTopBottom);
  EXPECT_EQ(TrackerHandleMask(18, 0x0F), 0x0Fu);
  EXPECT_EQ(TrackerHandleMask(64 | 128, 0xFF), kHandlesLeftRight);
}

TEST(TrackerMath, HitTestFindsShownHandles) {
  const R r{100, 100, 200, 160};
  struct Case {
    uint32_t style;
    int32_t x, y;
    int hit;
  };
  const Case cases[] = {
      {18, 95, 95, kHitTopLeft},       // outside corner
      {18, 203, 163, kHitBottomRight},
      {18, 147, 95, kHitTop},
      {18, 203, 130, kHitRight},
      {18, 150, 130, kHitMiddle},
      {18, 99, 110, kHitNothing},      // beside the edge, between handles
      {18, 96, 130, kHitLeft},
      {10, 101, 101, kHitTopLeft},     // inside corner
      {82, 95, 95, kHitNothing},       // a horizontal line shows no corners
      {82, 203, 130, kHitRight},
      {146, 147, 163, kHitBottom},
      {146, 203, 130, kHitNothing},    // a vertical line shows no right handle
  };
  for (const Case &c : cases)
    EXPECT_EQ(TrackerHitTest(r, c.style, c.x, c.y), c.hit) << c.style << " " << c.x << "," << c.y;
  // Too small for middle handles: corners only.
  EXPECT_EQ(TrackerBaseHandleMask({0, 0, 20, 20}), 0x0Fu);
  EXPECT_EQ(TrackerBaseHandleMask({0, 0, 22, 20}), 0x5Fu);
}

TEST(TrackerMath, DragMovesTheNamedSides) {
  const R r{100, 100, 200, 160};
  EXPECT_EQ(DragTrackerRect(r, kHitMiddle, 5, -3), (R{105, 97, 205, 157}));
  EXPECT_EQ(DragTrackerRect(r, kHitBottomLeft, 5, -3), (R{105, 100, 200, 157}));
  EXPECT_EQ(DragTrackerRect(r, kHitTop, 5, -3), (R{100, 97, 200, 160}));
  EXPECT_EQ(DragTrackerRect(r, kHitRight, 5, -3), (R{100, 100, 205, 160}));
}

TEST(TrackerMath, LineCandidateTakesTheLongerAxis) {
  EXPECT_EQ(LineCandidate(10, 10, 50, 20), (TrackedLine{10, 10, 50, 10}));
  EXPECT_EQ(LineCandidate(10, 10, 20, 50), (TrackedLine{10, 10, 10, 50}));
  EXPECT_EQ(LineCandidate(10, 10, -30, 5), (TrackedLine{10, 10, -30, 10}));
  // A tie is vertical.
  EXPECT_EQ(LineCandidate(10, 10, 30, 30), (TrackedLine{10, 10, 10, 30}));
}

}  // namespace
