#include "console/canvas/selection.h"

#include <gtest/gtest.h>

namespace {

using namespace canvas;
using elements::FloatRect;

config::ElementSlot slotOf(uint8_t type, uint8_t subType) {
  config::ElementSlot s;
  s.Type = type;
  s.SubType = subType;
  return s;
}

TEST(Selection, TrackerStylesByItem) {
  const config::ElementSlot hline = slotOf(config::kElementLine, 1), vline = slotOf(config::kElementLine, 0),
                            text = slotOf(config::kElementText, 1);
  EXPECT_EQ(SelectionTrackerStyle(ItemRef::Graph(2), nullptr, true), 10u);
  EXPECT_EQ(SelectionTrackerStyle(ItemRef::Graph(2), nullptr, false), 18u);
  EXPECT_EQ(SelectionTrackerStyle(ItemRef::Element(0), &hline, false), 82u);
  EXPECT_EQ(SelectionTrackerStyle(ItemRef::Element(0), &vline, false), 146u);
  EXPECT_EQ(SelectionTrackerStyle(ItemRef::Element(0), &text, false), 18u);
}

TEST(Selection, GraphAndElementOfOneIndexAreDistinct) {
  Selection s;
  EXPECT_TRUE(s.Add(ItemRef::Graph(3), {10, 10, 50, 50}, 18));
  EXPECT_TRUE(s.Add(ItemRef::Element(3), {-5, 70, 20, 90}, 18));
  EXPECT_FALSE(s.Add(ItemRef::Element(3), {0, 0, 1, 1}, 18));
  EXPECT_EQ(s.Count(), 2u);
  EXPECT_EQ(s.Bounds(), (TrackerRect{0, 10, 50, 90}));  // left clamped at 0
  EXPECT_TRUE(s.Remove(ItemRef::Graph(3)));
  EXPECT_FALSE(s.IsSelected(ItemRef::Graph(3)));
  EXPECT_TRUE(s.IsSelected(ItemRef::Element(3)));
  EXPECT_FALSE(s.Remove(ItemRef::Graph(3)));
  s.Clear();
  EXPECT_TRUE(s.Empty());
  EXPECT_EQ(s.Bounds(), (TrackerRect{}));
}

TEST(Selection, MovedItemRectKeepsLinesOnTheirAxis) {
  struct Case {
    const char *name;
    LineAxis line;
    float dx, dy, dw, dh;
    std::optional<FloatRect> expected;  // FloatRect is {Top, Bottom, Left, Right}
  };
  const FloatRect r{100, 104, 10, 60};
  const Case cases[] = {
      {"box moves and grows", LineAxis::NotLine, 5, -3, 7, 2, FloatRect{97, 103, 15, 72}},
      {"line moves whole", LineAxis::Horizontal, 5, -3, 0, 0, FloatRect{97, 101, 15, 65}},
      {"horizontal line widens", LineAxis::Horizontal, -4, 9, 6, 0, FloatRect{100, 104, 6, 62}},
      {"horizontal line refuses height", LineAxis::Horizontal, 0, 0, 0, 5, std::nullopt},
      {"vertical line lengthens", LineAxis::Vertical, 3, -2, 0, 8, FloatRect{98, 110, 10, 60}},
      {"vertical line refuses width", LineAxis::Vertical, 0, 0, 4, 0, std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(MovedItemRect(r, c.line, c.dx, c.dy, c.dw, c.dh), c.expected) << c.name;
}

}  // namespace
