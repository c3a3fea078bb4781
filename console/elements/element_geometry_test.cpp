#include "console/elements/element_geometry.h"

#include <gtest/gtest.h>

namespace {

using config::ElementRect;
using elements::FloatRect;
using elements::Point;
using elements::Size;

TEST(ElementGeometry, ZoomAndScrollConversionsTruncate) {
  struct Case {
    ElementRect units;
    double zoom;
    int32_t x, y;
    ElementRect pixels;
  } cases[] = {
      {{100, 100, 140, 140}, 1.0, 0, 0, {100, 100, 140, 140}},
      {{100, 100, 140, 140}, 1.5, 0, 0, {150, 150, 210, 210}},
      {{101, 33, 141, 67}, 0.75, 0, 0, {75, 24, 105, 50}},    // 75.75, 24.75, 105.75, 50.25
      {{101, 33, 141, 67}, 0.75, 10, 20, {65, 4, 95, 30}},
      {{-7, -3, 5, 5}, 0.5, 0, 0, {-3, -1, 2, 2}},            // toward zero, not down
      {{100, 100, 140, 140}, 0.0, 30, 40, {70, 60, 110, 100}},  // zoom 0: no multiplication
      {{3, 3, 7, 7}, 2.9999, 0, 0, {8, 8, 20, 20}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(elements::ZoomScrollRect(c.units, c.x, c.y, c.zoom), c.pixels) << c.zoom;
    EXPECT_EQ(elements::ZoomScrollPoint({c.units.Left, c.units.Top}, c.x, c.y, c.zoom),
              (Point{c.pixels.Left, c.pixels.Top}));
    ElementRect r = c.units;
    if (c.zoom != 0) {
      elements::ScaleOffsetRect(r, static_cast<float>(c.zoom), -c.x, -c.y);
      EXPECT_EQ(r, c.pixels) << c.zoom;
    }
  }
  EXPECT_EQ(elements::ZoomScrollSize({40, 30}, 0, 0, 1.5), (Size{60, 45}));
  EXPECT_EQ(elements::ZoomScrollRectF({1.5f, 2.5f, 3.0f, 4.0f}, 1.0f, 2.0f, 2.0), (FloatRect{1.0f, 3.0f, 5.0f, 7.0f}));
}

TEST(ElementGeometry, BackToWorkspaceUnits) {
  struct Case {
    ElementRect pixels;
    double zoom;
    ElementRect units;
  } cases[] = {
      {{150, 150, 210, 210}, 1.5, {100, 100, 140, 140}},
      {{151, 152, 211, 212}, 1.5, {100, 101, 140, 141}},  // 100.67, 101.33 ...: truncated
      {{75, 24, 105, 50}, 0.75, {100, 32, 140, 66}},
      {{-5, -5, 5, 5}, 2.0, {-2, -2, 2, 2}},
  };
  for (const Case &c : cases) EXPECT_EQ(elements::UnzoomRect(c.pixels, c.zoom), c.units) << c.zoom;
  EXPECT_EQ(elements::UnzoomSize({61, 45}, 1.5), (Size{40, 30}));

  // A dragged float rectangle: offset by the scroll position, unzoomed,
  // rounded half up.
  const FloatRect dragged{10.2f, 60.7f, 20.5f, 80.4f};  // top, bottom, left, right
  const FloatRect moved = elements::OffsetFloatRect(dragged, 100, 50);
  EXPECT_EQ(moved, (FloatRect{60.2f, 110.7f, 120.5f, 180.4f}));
  const FloatRect units = elements::UnzoomFloatRect(moved, 2.0);
  EXPECT_FLOAT_EQ(units.Left, 60.25f);
  EXPECT_EQ(elements::FloatRectToRect(units), (ElementRect{60, 30, 90, 55}));  // 60.25 30.1 90.2 55.35
  EXPECT_EQ(elements::FloatRectToRect({0.5f, 1.49f, 2.5f, 3.51f}), (ElementRect{3, 1, 4, 1}));
  EXPECT_FALSE(elements::FloatRectDiffers({30, 55, 60, 90}, ElementRect{60, 30, 90, 55}));
  EXPECT_TRUE(elements::FloatRectDiffers({30, 55, 60.1f, 90}, ElementRect{60, 30, 90, 55}));
  EXPECT_EQ(elements::DivideSizeRounded({15, 14}, 2.0), (Size{8, 7}));

  ElementRect b{};
  elements::ExtendBoundsToPoint(b, {5, 7});
  EXPECT_EQ(b, (ElementRect{5, 7, 5, 7}));
  elements::ExtendBoundsToPoint(b, {2, 9});
  elements::ExtendBoundsToPoint(b, {8, 1});
  EXPECT_EQ(b, (ElementRect{2, 1, 8, 9}));
}

config::ElementSlot device(int32_t shape, ElementRect rect) {
  config::ElementSlot s;
  s.Type = config::kElementDevice;
  s.SubType = static_cast<uint8_t>(shape * 4);
  s.Rect = rect;
  return s;
}

TEST(ElementGeometry, DeviceMarkersAreHitInsideTheirDiamond) {
  struct Case {
    int32_t shape;
    float zoom;
    Point p;
    bool hit;
  } cases[] = {
      {4, 1.0f, {106, 106}, true},   // the centre
      {4, 1.0f, {110, 106}, true},   // radius 4 on one axis
      {4, 1.0f, {111, 106}, false},  // the box's right edge is outside
      {4, 1.0f, {101, 106}, true},   // radius 5
      {4, 1.0f, {100, 106}, false},  // radius 6
      {4, 1.0f, {108, 109}, true},   // 2 + 3
      {4, 1.0f, {110, 110}, false},  // 4 + 4, inside the box
      {4, 1.0f, {100, 100}, false},  // the box's corner
      {4, 1.0f, {130, 130}, false},  // inside the element, outside the box
      {5, 1.0f, {106, 110}, true},
      {5, 1.0f, {106, 111}, false},  // the bottom edge is outside
      {4, 2.0f, {206, 206}, true},   // the box does not grow with the zoom
      {4, 2.0f, {212, 206}, false},
      {0, 1.0f, {130, 130}, true},   // other shapes: the whole rectangle
      {0, 1.0f, {139, 139}, true},
      {0, 1.0f, {140, 139}, false},
      {3, 1.0f, {100, 100}, true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(elements::ElementHit(device(c.shape, {100, 100, 140, 140}), c.zoom, c.p), c.hit)
        << "shape " << c.shape << " zoom " << c.zoom << " at " << c.p.X << "," << c.p.Y;
  }
  // Only devices have markers: a text element whose SubType reads as 4 is a rectangle.
  config::ElementSlot text = device(4, {100, 100, 140, 140});
  text.Type = config::kElementText;
  EXPECT_TRUE(elements::ElementHit(text, 1.0f, {130, 130}));
}

TEST(ElementGeometry, StripHtmlTags) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"a<b>c</b>d", "acd"},
      {"x>y<z", "x>y<z"},  // the first ">" before the first "<": unchanged
      {"ab>cd", "cd"},
      {"ab<cd", "ab"},
      {"plain", "plain"},
      {"", ""},
      {"<font color=red>Alarm</font> on <b>host</b>", "Alarm on host"},
      {"<b>a</b>c>d", "d"},   // a ">" left after the tags takes what is before it
      {"a<b>c<d", "ac"},
      {"<<b>>x", "x"},        // "<<b>" goes, then the ">" left and all before it
  };
  for (const Case &c : cases) EXPECT_EQ(elements::StripHtmlTags(c.in), c.out) << c.in;
}

TEST(ElementGeometry, HostNamePrefersTheFqdn) {
  config::ElementSlot s;
  EXPECT_EQ(elements::GetElementHostName(s), "");
  s.IP = "10.0.0.5";
  EXPECT_EQ(elements::GetElementHostName(s), "10.0.0.5");
  s.FQDN = "router.example";
  EXPECT_EQ(elements::GetElementHostName(s), "router.example");
}

}  // namespace

namespace elements {
namespace {

// Where a new element goes among others: its own place when free, else the
// nearest free one, never above or left of the workspace's corner.
TEST(NearestFreeRect, TheNearestPlaceNothingCovers) {
  const ElementRect device{20, 20, 100, 100};
  struct Case {
    const char *what;
    std::vector<ElementRect> taken;
    ElementRect want;
  };
  const Case cases[] = {
      {"free", {{200, 200, 300, 300}}, device},
      {"touching edges only", {{100, 20, 200, 100}, {20, 100, 100, 200}}, device},
      {"one device on it: the same row, to the right", {device}, {100, 20, 180, 100}},
      {"a wide graph: below it", {{0, 0, 900, 150}}, {20, 150, 100, 230}},
      {"a tall graph: right of it", {{0, 0, 150, 900}}, {150, 20, 230, 100}},
      {"the corner kept clear of negatives", {{0, 0, 60, 60}}, {60, 20, 140, 100}},
      {"nothing free within reach: its own place", {{0, 0, 10000, 10000}}, device},
  };
  for (const Case &c : cases) EXPECT_EQ(NearestFreeRect(device, c.taken), c.want) << c.what;
}

}  // namespace
}  // namespace elements
