#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/render/element_render.h"

namespace {

using namespace canvas;
using gdi::DcCall;
using gdi::RecordingDc;
using Args = std::vector<long long>;

constexpr gdi::COLORREF kNone = kNoColour;

// The recording DC measures 11-pixel fonts at 5 pixels a character, 11 high.
struct Device {
  config::ElementSlot slot;
  std::vector<DcCall> calls;

  Device(ElementRect rect, uint8_t subType, uint32_t color = gdi::RGB(0, 0, 255), uint32_t fill = 0xFFFFFF) {
    slot.Type = config::kElementDevice;
    slot.Rect = rect;
    slot.SubType = subType;
    slot.Color = color;
    slot.FillColor = fill;
  }
  void draw(const std::string &label, const DeviceCounts *counts, bool focus = false,
            const DevicePictureList *pictures = nullptr, const std::string &picture = "") {
    RecordingDc dc({600, 400});
    ElementDrawContext ec;
    ec.Dc = &dc;
    ec.Element = &slot;
    ec.Focus = focus;
    ec.FocusColor = gdi::RGB(0, 255, 0);
    DrawDeviceElement(ec, label, counts, "Tahoma", 11, gdi::RGB(0, 0, 0), picture, pictures);
    calls = dc.calls();
  }
  std::vector<Args> args(const std::string &op) const {
    std::vector<Args> out;
    for (const DcCall &c : calls)
      if (c.op == op) out.push_back(c.args);
    return out;
  }
  // Texts drawn (not measured): "l, t, r, b, format: text".
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const DcCall &c : calls)
      if (c.op == "DrawText" && !(c.args[4] & gdi::DT_CALCRECT)) out.push_back(c.toString());
    return out;
  }
};

TEST(DeviceRenderer, RectangleMarksCountTargetsInThreeThirds) {
  // 100 units wide at zoom 1: marks of 33 pixels, the Warning one to the edge.
  Device d({0, 0, 100, 60}, 1 << 2);
  DeviceCounts counts{5, 1, 2, 0};
  d.draw("host", &counts);
  EXPECT_EQ(d.texts(), (std::vector<std::string>{
                           "DrawText(0, 47, 33, 58, 1, \"2\")",   // Ok: 5 - 1 - 2 - 0
                           "DrawText(33, 47, 66, 58, 1, \"1\")",  // Critical
                           "DrawText(66, 47, 100, 58, 1, \"2\")", // Warning
                           "DrawText(40, 32, 60, 47, 0, \"host\")",
                       }));
  // The Critical mark fills its rectangle in both colours.
  auto fills = d.args("FillRect");
  EXPECT_EQ(fills, (std::vector<Args>{{33, 46, 66, 61, gdi::RGB(255, 32, 32)}, {33, 46, 66, 61, gdi::RGB(223, 0, 0)}}));
  // Ok and Warning draw the shape with their brushes, clipped to the parts:
  // upper two thirds 46..57, lower third 57..61.
  auto clips = d.args("SelectClipRgn");
  EXPECT_EQ(clips[0], (Args{0, 46, 34, 57}));
  EXPECT_EQ(clips[1], (Args{0, 57, 34, 60}));
  auto brushes = d.args("SelectBrush");
  EXPECT_EQ(brushes[1], (Args{0, gdi::RGB(64, 255, 64)}));
  EXPECT_EQ(brushes[2], (Args{0, gdi::RGB(32, 223, 32)}));
  EXPECT_EQ(brushes[3], (Args{0, gdi::RGB(255, 192, 0)}));
  EXPECT_EQ(brushes[4], (Args{0, gdi::RGB(223, 160, 0)}));
  // Separators at 33 and 66 and the band's top line.
  std::vector<std::string> lines;
  for (const DcCall &c : d.calls)
    if (c.op == "MoveTo" || c.op == "LineTo") lines.push_back(c.toString());
  EXPECT_EQ(lines, (std::vector<std::string>{"MoveTo(33, 60)", "LineTo(66, 60)", "MoveTo(33, 59)", "LineTo(33, 45)",
                                             "MoveTo(66, 59)", "LineTo(66, 45)", "MoveTo(-1, 45)",
                                             "LineTo(101, 45)"}));
  // Frame: the border above the band, the black band outline below.
  EXPECT_EQ(clips[clips.size() - 3], (Args{0, 0, 100, 45}));
  EXPECT_EQ(clips[clips.size() - 2], (Args{0, 47, 100, 60}));
  EXPECT_EQ(d.args("Rectangle").back(), (Args{0, 0, 100, 60}));
  EXPECT_EQ(d.args("SelectPen").back(), (Args{0, 1, 0}));
}

TEST(DeviceRenderer, WithoutRuntimeTheMarksStayEmpty) {
  Device d({0, 0, 100, 60}, 1 << 2);
  d.draw("host", nullptr);
  EXPECT_EQ(d.texts(), (std::vector<std::string>{"DrawText(40, 32, 60, 47, 0, \"host\")"}));
  EXPECT_EQ(d.args("FillRect").size(), 2u);
}

TEST(DeviceRenderer, EllipseAndDiamondStackTheirMarksInTwoRows) {
  for (int shape : {2, 3}) {
    Device d({0, 0, 100, 80}, uint8_t(shape << 2));
    DeviceCounts counts{3, 1, 1, 0};
    d.draw("h", &counts);
    // q = 15: Critical at the bottom (65..81), Ok and Warning above (50..66)
    // split at the centre x.
    auto fills = d.args("FillRect");
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0], (Args{0, 66, 100, 81, gdi::RGB(255, 32, 32)}));
    auto texts = d.texts();
    ASSERT_EQ(texts.size(), 4u);
    int inner = ShapeInnerWidth(shape, {0, 0, 100, 80}, {0, 51, 50, 66});
    int inset = (100 - inner) / 2;
    EXPECT_EQ(texts[0], "DrawText(" + std::to_string(inset) + ", 52, 50, 63, 1, \"1\")") << shape;
    EXPECT_EQ(texts[2], "DrawText(50, 52, " + std::to_string(100 - inset) + ", 63, 1, \"1\")") << shape;
  }
}

TEST(DeviceRenderer, LabelsShortenKeepingAddressStartsAndNameEnds) {
  struct Case {
    std::string label;
    std::string shown;
  } cases[] = {
      {"10.20.30.40", "10.20.3.."},
      {"ACCESS-SWITCH-BUILDING-7", "..LDING-7"},
      {"short", "short"},
  };
  for (const Case &c : cases) {
    // 52 wide, no marks: 46 pixels available, nine characters.
    Device d({0, 0, 52, 60}, (1 << 2) | 1);
    d.draw(c.label, nullptr);
    auto texts = d.texts();
    ASSERT_EQ(texts.size(), 1u);
    int w = int(c.shown.size()) * 5;
    EXPECT_EQ(texts[0], "DrawText(" + std::to_string((52 - w) / 2) + ", 43, " + std::to_string((52 - w) / 2 + w) +
                            ", 58, 0, \"" + c.shown + "\")");
  }
}

TEST(DeviceRenderer, MarkersCornersAndMissingColours) {
  EXPECT_EQ(ShapeCornerSize({0, 0, 30, 50}), 15);
  EXPECT_EQ(ShapeCornerSize({0, 0, 60, 80}), 20);
  Device round({0, 0, 30, 50}, (0 << 2) | 1);
  round.draw("x", nullptr);
  EXPECT_EQ(round.args("RoundRect")[0], (Args{0, 0, 30, 50, 15, 15}));

  // Shape 4: a 10 x 10 diamond, the label right of it even when long.
  Device marker({10, 10, 40, 40}, (4 << 2) | 1);
  marker.draw("a-very-long-host-name", nullptr);
  EXPECT_EQ(marker.args("Polygon")[0], (Args{15, 10, 20, 15, 15, 20, 10, 15}));
  EXPECT_EQ(marker.texts(), (std::vector<std::string>{"DrawText(25, 15, 130, 26, 0, \"a-very-long-host-name\")"}));
  Device silent({10, 10, 40, 40}, (5 << 2) | 1);
  silent.draw("hidden", nullptr);
  EXPECT_TRUE(silent.texts().empty());

  // Neither border nor fill: no body, yet marks and label.
  Device bare({0, 0, 100, 60}, 1 << 2, kNone, kNone);
  DeviceCounts counts{1, 0, 0, 0};
  bare.draw("host", &counts);
  EXPECT_EQ(bare.args("Rectangle").size(), 5u);  // two parts of Ok and of Warning, the band outline
  EXPECT_EQ(bare.texts().back(), "DrawText(40, 32, 60, 47, 0, \"host\")");
  EXPECT_EQ(bare.args("FillRect").size(), 2u);
}

TEST(DeviceRenderer, FocusFrameAndPictureFit) {
  gdi::Bitmap picture = gdi::Bitmap::create(40, 20);
  DevicePictureList pictures{{"Other", &picture}, {"Router", &picture}};
  Device d({0, 0, 100, 60}, (1 << 2) | 1);
  d.draw("r", nullptr, true, &pictures, "router");
  // Box 94 x 39 for a 2:1 picture: 78 x 39, centred.
  EXPECT_EQ(d.args("StretchBlt"), (std::vector<Args>{{11, 3, 78, 39, 0, 0, 40, 20}}));
  auto rects = d.args("Rectangle");
  EXPECT_EQ(rects[1], (Args{1, 1, 99, 59}));  // focus, inside the border
  EXPECT_EQ(rects[2], (Args{0, 0, 100, 60}));
  Device unknown({0, 0, 100, 60}, (1 << 2) | 1);
  unknown.draw("r", nullptr, false, &pictures, "switch");
  EXPECT_TRUE(unknown.args("StretchBlt").empty());
}

TEST(DeviceRenderer, InnerWidthOfBands) {
  gdi::Rect r{0, 0, 100, 60};
  EXPECT_EQ(ShapeInnerWidth(1, r, {0, 40, 100, 55}), 94);
  EXPECT_EQ(ShapeInnerWidth(4, r, {0, 40, 100, 55}), 0);
  EXPECT_EQ(ShapeInnerWidth(2, r, {0, 40, 100, 55}), 86);  // sqrt(50^2 - 25^2) = 43.3
  EXPECT_EQ(ShapeInnerWidth(3, r, {0, 40, 100, 55}), 50);
  // A tall ellipse whose band lies farther from the centre than its half
  // width has no room (rather than the root of a negative number).
  EXPECT_EQ(ShapeInnerWidth(2, {0, 0, 20, 200}, {0, 180, 20, 195}), 0);
  EXPECT_EQ(ShapeInnerWidth(3, {0, 0, 20, 200}, {0, 180, 20, 195}), 0);
}

}  // namespace
