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

TEST(Selection, AlignRectToTheReference) {
  using config::ElementRect;
  const ElementRect ref{100, 200, 160, 240};  // 60 x 40
  const ElementRect r{10, 20, 30, 30};        // 20 x 10
  struct Case {
    const char *name;
    int command;
    LineAxis line;
    ElementRect expected;
  };
  const Case cases[] = {
      {"left", 33015, LineAxis::NotLine, {100, 20, 120, 30}},
      {"right", 33018, LineAxis::NotLine, {140, 20, 160, 30}},
      {"top", 33017, LineAxis::NotLine, {10, 200, 30, 210}},
      {"bottom", 33016, LineAxis::NotLine, {10, 230, 30, 240}},
      {"width", 33019, LineAxis::NotLine, {10, 20, 70, 30}},
      {"height", 33020, LineAxis::NotLine, {10, 20, 30, 60}},
      {"size", 33022, LineAxis::NotLine, {10, 20, 70, 60}},
      {"horizontal edges", 33023, LineAxis::NotLine, {10, 200, 30, 240}},
      {"vertical edges", 33025, LineAxis::NotLine, {100, 20, 160, 30}},
      {"vertical line skips width", 33019, LineAxis::Vertical, r},
      {"vertical line skips vertical edges whole", 33025, LineAxis::Vertical, r},
      {"horizontal line takes width", 33019, LineAxis::Horizontal, {10, 20, 70, 30}},
      {"horizontal line skips size", 33022, LineAxis::Horizontal, r},
      {"unknown command", 1, LineAxis::NotLine, r},
  };
  for (const Case &c : cases) EXPECT_EQ(AlignRect(r, ref, AlignBitsOfCommand(c.command), c.line), c.expected) << c.name;
}

}  // namespace
