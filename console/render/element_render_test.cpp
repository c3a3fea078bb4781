#include "console/render/element_render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/elements/element_geometry.h"
#include "console/render/workspace_fixture.h"

namespace {

using namespace canvas;
using gdi::DcCall;
using gdi::RecordingDc;
using Args = std::vector<long long>;

std::vector<Args> argsOf(const RecordingDc &dc, const std::string &op) {
  std::vector<Args> out;
  for (const DcCall &c : dc.calls())
    if (c.op == op) out.push_back(c.args);
  return out;
}

std::vector<std::string> opsOf(const RecordingDc &dc, std::initializer_list<const char *> ops) {
  std::vector<std::string> out;
  for (const DcCall &c : dc.calls())
    for (const char *op : ops)
      if (c.op == op) out.push_back(c.toString());
  return out;
}

config::ElementSlot element(uint8_t type, ElementRect rect, uint8_t subType = 0, uint32_t color = 0,
                            uint32_t fill = 0) {
  return canvas::testing::Slot(type, 0, rect, subType, color, fill);
}

ElementDrawContext context(RecordingDc &dc, const config::ElementSlot &e, float zoom, int scrollX = 0,
                           int scrollY = 0, RenderState *state = nullptr) {
  ElementDrawContext ec;
  ec.Dc = &dc;
  ec.Zoom = zoom;
  ec.OffsetX = -scrollX;
  ec.OffsetY = -scrollY;
  ec.Element = &e;
  ec.State = state;
  ec.FocusColor = gdi::RGB(0, 255, 0);
  ec.FlashColor = gdi::RGB(255, 255, 255);
  return ec;
}

TEST(RenderCoordinates, RoundedAndTruncatedMappings) {
  EXPECT_EQ(ZoomRectRounded({1, 1, 3, 3}, 0.5f, 0, 0), (gdi::Rect{1, 1, 2, 2}));
  ElementRect r{1, 1, 3, 3};
  elements::ScaleOffsetRect(r, 0.5f, 0, 0);
  EXPECT_EQ(r, (ElementRect{0, 0, 1, 1}));
  EXPECT_EQ(ZoomRectRounded({10, 20, 30, 40}, 2.0f, -5, -7), (gdi::Rect{15, 33, 55, 73}));
  EXPECT_EQ(ZoomScrollPointTrunc(10, 15, 3, 4, 0.5f), (gdi::Point{2, 3}));
  EXPECT_EQ(ZoomScrollPointTrunc(10, 15, 3, 4, 0.0f), (gdi::Point{7, 11}));
}

TEST(RenderLine, BarOfZoomedThicknessAtEveryZoomAndScroll) {
  struct Case {
    ElementRect rect;
    uint8_t subType;
    float zoom;
    int scrollX, scrollY;
    Args fill;
  } cases[] = {
      // Horizontal (bit 0 set): the height is the thickness.
      {{10, 20, 110, 24}, 1, 1.0f, 5, 7, {5, 13, 105, 17, 0xFF}},
      {{10, 20, 110, 24}, 1, 0.25f, 0, 0, {3, 5, 28, 6, 0xFF}},
      {{10, 20, 110, 24}, 1, 4.0f, 0, 0, {40, 80, 440, 96, 0xFF}},
      {{10, 20, 110, 24}, 1, 4.0f, 30, 50, {10, 30, 410, 46, 0xFF}},
      // Vertical: the width is; a line 0 units thick still shows 1 pixel.
      {{50, 10, 50, 90}, 0, 1.0f, 0, 0, {50, 10, 51, 90, 0xFF}},
      {{50, 10, 52, 90}, 0, 0.25f, 0, 0, {13, 3, 14, 23, 0xFF}},
  };
  for (const Case &c : cases) {
    RecordingDc dc;
    config::ElementSlot e = element(config::kElementLine, c.rect, c.subType, 0xFF);
    ElementDrawContext ec = context(dc, e, c.zoom, c.scrollX, c.scrollY);
    DrawLineElement(ec);
    EXPECT_EQ(argsOf(dc, "FillRect"), std::vector<Args>{c.fill}) << c.zoom;
  }
  RecordingDc dc;
  config::ElementSlot e = element(config::kElementLine, {0, 0, 100, 3}, 1, 0xFF);
  ElementDrawContext ec = context(dc, e, 1.0f);
  ec.Focus = 1;
  DrawLineElement(ec);
  EXPECT_EQ(argsOf(dc, "FillRect")[0][4], 0x00FF00);
}

TEST(RenderCloud, EightEllipsesAroundTwoBodiesAtEachZoom) {
  // Fill RGB(240, 16, 100): the dotted inner outline is 10 % lighter and
  // keeps only the low byte (264 -> 8).
  const uint32_t fill = gdi::RGB(240, 16, 100);
  struct Case {
    float zoom;
    int scroll;
    std::vector<Args> outer;  // pass 0
    Args body;
    Args innerFirst;  // pass 1, first ellipse
  } cases[] = {
      {1.0f,
       0,
       {{30, 0, 60, 20},
        {30, 40, 60, 60},
        {0, 20, 30, 40},
        {60, 20, 90, 40},
        {12, 8, 42, 28},
        {12, 32, 42, 52},
        {48, 8, 78, 28},
        {48, 32, 78, 52}},
       {30, 8, 60, 52, fill},
       {31, 5, 57, 21}},
      {4.0f, 0, {{120, 0, 240, 80}}, {120, 32, 240, 208, fill}, {126, 20, 232, 86}},
      {0.25f, 0, {{7, 0, 14, 5}}, {7, 2, 16, 13, fill}, {7, 1, 13, 5}},
      {1.0f, 10, {{20, -10, 50, 10}}, {20, -2, 50, 42, fill}, {21, -5, 47, 11}},
  };
  for (const Case &c : cases) {
    RecordingDc dc;
    config::ElementSlot e = element(config::kElementCloud, {0, 0, 90, 60}, 0, 0, fill);
    ElementDrawContext ec = context(dc, e, c.zoom, c.scroll, c.scroll);
    DrawCloudElement(ec);
    auto ellipses = argsOf(dc, "Ellipse");
    ASSERT_EQ(ellipses.size(), 16u);
    for (size_t i = 0; i < c.outer.size(); ++i) EXPECT_EQ(ellipses[i], c.outer[i]) << c.zoom << " " << i;
    EXPECT_EQ(argsOf(dc, "FillRect")[0], c.body) << c.zoom;
    EXPECT_EQ(ellipses[8], c.innerFirst) << c.zoom;
  }
  RecordingDc dc;
  config::ElementSlot e = element(config::kElementCloud, {0, 0, 90, 60}, 0, 0, fill);
  ElementDrawContext ec = context(dc, e, 1.0f);
  ec.Focus = 1;
  DrawCloudElement(ec);
  auto pens = argsOf(dc, "SelectPen");
  EXPECT_EQ(pens[1], (Args{2, 0, gdi::RGB(8, 17, 110)}));  // the dotted light pen
  EXPECT_EQ(pens[2], (Args{0, 0, 0x00FF00}));              // focus
  EXPECT_EQ(argsOf(dc, "ExcludeClipRect"), (std::vector<Args>{{30, 8, 60, 52}, {12, 20, 78, 40}}));
  EXPECT_EQ(argsOf(dc, "Ellipse")[16], (Args{31, 1, 58, 19}));
  EXPECT_EQ(argsOf(dc, "Ellipse").size(), 32u);
}

TEST(RenderText, BoxBorderFontAndAlignment) {
  RenderState state;
  struct Case {
    uint8_t subType;
    bool focus;
    float zoom;
    int textX;     // where "ab" starts
    bool framed;
  } cases[] = {
      {0, false, 1.0f, 10 + 2 + (96 - 14) / 2, false},  // centred (7-pixel characters at 14)
      {1, false, 1.0f, 12, false},                      // left
      {2, false, 1.0f, 12 + 96 - 14, false},            // right
      {5, false, 1.0f, 12, true},                       // left with border
      {1, true, 1.0f, 12, true},                        // focus frames too
      {1, false, 2.0f, 22, false},
  };
  for (const Case &c : cases) {
    RecordingDc dc;
    config::ElementSlot e = element(config::kElementText, {10, 10, 110, 50}, c.subType, gdi::RGB(1, 2, 3),
                                    gdi::RGB(250, 250, 200));
    ElementDrawContext ec = context(dc, e, c.zoom, 0, 0, &state);
    ec.Focus = c.focus;
    DrawTextElement(ec, "ab", 14, "Verdana", nullptr, nullptr);
    auto fills = argsOf(dc, "FillRect");
    gdi::Rect box = ZoomRectRounded(e.Rect, c.zoom, 0, 0);
    EXPECT_EQ(fills[0], (Args{box.left, box.top, box.right, box.bottom, gdi::RGB(250, 250, 200)}));
    auto frames = argsOf(dc, "FrameRect");
    EXPECT_EQ(frames.size(), c.framed ? 1u : 0u) << int(c.subType);
    if (c.framed) {
      EXPECT_EQ(frames[0][4], c.focus ? 0x00FF00 : gdi::RGB(1, 2, 3));
    }
    auto fonts = opsOf(dc, {"SelectFont"});
    EXPECT_EQ(fonts[0], "SelectFont(" + std::to_string(int(14 * c.zoom)) + ", 400, 0, 0, \"Verdana\")");
    auto text = argsOf(dc, "ExtTextOut");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0][0], c.zoom == 1.0f ? c.textX : 22) << int(c.subType);
    // The focus outline is dotted, inside the shrunk box.
    if (c.focus) {
      EXPECT_EQ(argsOf(dc, "LineTo")[0], (Args{107, 12}));
    }
  }
}

TEST(RenderText, FixedScaleMapsTheBoxAtOneButTheFontAtTheZoom) {
  RenderState state;
  RecordingDc dc;
  config::ElementSlot e = element(config::kElementText, {10, 10, 110, 50}, 1);
  ElementDrawContext ec = context(dc, e, 2.0f, 0, 0, &state);
  ec.FixedScale = 1.0f;
  DrawTextElement(ec, "", 10, "Tahoma", nullptr, nullptr);
  EXPECT_EQ(argsOf(dc, "FillRect")[0], (Args{10, 10, 110, 50, 0}));
  EXPECT_EQ(argsOf(dc, "SelectFont")[0][0], 20);
  EXPECT_TRUE(argsOf(dc, "ExtTextOut").empty());  // no text: the box only
}

class RenderWorkspace : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = std::make_unique<RecordingDc>(gdi::Size{400, 300});
    ws_.Dc = dc_.get();
    ws_.State = &state_;
    ws_.Workspace = 3;
    ws_.Repaint = {0, 0, 400, 300};
    ws_.Model.Elements = &table_;
    ws_.Model.Actions = &actions_;
    ws_.Model.Entry = &entry_;
    table_.ResetElementTable();
  }
  int32_t add(config::ElementSlot slot) {
    int32_t i = table_.AllocElementSlot();
    slot.Workspace = slot.Workspace ? slot.Workspace : 3;
    *table_.Slot(i) = std::move(slot);
    table_.CommitElement(i, 0);
    return i;
  }
  RenderState state_;
  config::ElementTable table_;
  config::NotificGraphicTable actions_;
  config::WorkspaceEntry entry_;
  std::unique_ptr<RecordingDc> dc_;
  WorkspaceDrawContext ws_;
};

TEST_F(RenderWorkspace, DrawOrderIsLinesTextsCloudsDevicesAndUnseenElementsAreSkipped) {
  add(element(config::kElementDevice, {10, 10, 60, 50}, (1 << 2) | 1, 0, 0xFFFFFF));
  add(element(config::kElementCloud, {100, 10, 190, 70}));
  add(element(config::kElementText, {10, 100, 110, 140}));
  add(element(config::kElementLine, {0, 200, 300, 203}, 1, 0x123456));
  add(element(config::kElementLine, {500, 500, 600, 503}, 1, 0x654321));  // outside the repaint
  config::ElementSlot other = element(config::kElementLine, {0, 210, 300, 213}, 1, 0xABCDEF);
  other.Workspace = 4;
  add(std::move(other));
  DrawWorkspaceElements(ws_);
  std::vector<std::string> order;
  for (const DcCall &c : dc_->calls()) {
    std::string kind;
    if (c.op == "FillRect" && c.args[4] == 0x123456)
      kind = "line";
    else if (c.op == "FillRect" && c.args[0] == 10 && c.args[1] == 100)
      kind = "text";
    else if (c.op == "Ellipse")
      kind = "cloud";
    else if (c.op == "Rectangle")
      kind = "device";
    if (!kind.empty() && (order.empty() || order.back() != kind)) order.push_back(kind);
    EXPECT_FALSE(c.op == "FillRect" && (c.args[4] == 0x654321 || c.args[4] == 0xABCDEF)) << c.toString();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"line", "text", "cloud", "device"}));

  // Only the tracked element when the tracker bar hides the others.
  dc_->clear();
  entry_.TrackerBar.TrackedElement = 3;
  entry_.TrackerBar.HideUntracked = 1;
  DrawWorkspaceElements(ws_);
  EXPECT_EQ(argsOf(*dc_, "FillRect"), (std::vector<Args>{{0, 200, 300, 203, 0x123456}}));
}

TEST_F(RenderWorkspace, ActionPolylinesFlashAndTheStrongestSoundWins) {
  config::LinesAction critical;
  critical.CriticalColor = gdi::RGB(255, 0, 0);
  critical.OkColor = gdi::RGB(0, 128, 0);
  critical.Points = {{10, 10}, {50, 10}, {50, 40}};
  config::SoundAction warnA{"warnA", "critA", "unkA", "okA"};
  config::SoundAction warnB{"warnB", "critB", "unkB", "okB"};
  config::SoundAction crit{"warnC", "critC", "unkC", "okC"};
  for (auto data : std::vector<decltype(config::NotificGraphicEntry::Data)>{critical, critical, warnA, warnB, crit}) {
    config::NotificGraphicEntry a;
    a.Data = data;
    actions_.Entries.push_back(a);
  }
  ws_.Model.ActionStates = [](int32_t, std::vector<int32_t> &states) { states = {4, 1, 3, 3, 4}; };
  std::string chosen = "unset";
  ws_.Model.SetAlarmSound = [&](const std::string *s) { chosen = s ? *s : "none"; };
  ws_.Zoom = 2.0f;
  ws_.ScrollX = 5;
  ws_.FlashPhase = 1;
  DrawWorkspaceElements(ws_);
  auto pens = argsOf(*dc_, "SelectPen");
  // Critical under the flash shows the flash colour; Ok keeps its colour.
  EXPECT_EQ(pens[0], (Args{0, 2, 0xFFFFFF}));
  EXPECT_EQ(pens[1], (Args{0, 2, gdi::RGB(0, 128, 0)}));
  EXPECT_EQ(opsOf(*dc_, {"MoveTo", "LineTo"})[0], "MoveTo(15, 20)");
  EXPECT_EQ(opsOf(*dc_, {"MoveTo", "LineTo"})[2], "LineTo(95, 80)");
  EXPECT_EQ(chosen, "critC");

  ws_.Model.ActionStates = [](int32_t, std::vector<int32_t> &states) { states = {0, 0, 0, 0, 0}; };
  DrawWorkspaceElements(ws_);
  EXPECT_EQ(chosen, "none");
}

TEST_F(RenderWorkspace, ActionTextShowsTheBlockOfItsState) {
  config::TextAction text;
  text.Rect = {10, 10, 110, 40};
  text.States[1] = {gdi::RGB(255, 0, 0), kNoColour, 1, 0, "down"};   // Critical
  text.States[3] = {gdi::RGB(0, 255, 0), gdi::RGB(0, 0, 0), 0, 1, "up"};  // Ok, hidden
  config::NotificGraphicEntry a;
  a.Data = text;
  actions_.Entries.push_back(a);
  int state = 4;
  ws_.Model.ActionStates = [&](int32_t, std::vector<int32_t> &states) { states = {state}; };
  DrawWorkspaceElements(ws_);
  EXPECT_EQ(argsOf(*dc_, "FillRect")[0], (Args{10, 10, 110, 40, gdi::RGB(255, 0, 0)}));
  EXPECT_TRUE(argsOf(*dc_, "FrameRect").empty());
  EXPECT_EQ(opsOf(*dc_, {"SelectFont"})[0], "SelectFont(11, 400, 0, 0, \"thumara\")");
  EXPECT_EQ(opsOf(*dc_, {"ExtTextOut"}).size(), 1u);
  dc_->clear();
  state = 1;
  DrawWorkspaceElements(ws_);
  EXPECT_TRUE(argsOf(*dc_, "FillRect").empty());
}

TEST_F(RenderWorkspace, HostCirclesTakeTheWorstListFirst) {
  config::ElementSlot device = element(config::kElementDevice, {100, 100, 140, 120}, 1, 0, 0xFFFFFF);
  int32_t d = add(std::move(device));
  table_.Slot(d)->Runtime = std::make_unique<config::DeviceRuntime>();
  table_.Slot(d)->Runtime->TargetIds = {7, 8};
  table_.Slot(d)->Runtime->WarningIds = {8};
  config::HostCircleAction circle;
  circle.WarningColor = gdi::RGB(255, 192, 0);
  circle.OkColor = kNoColour;
  config::NotificGraphicEntry a;
  a.Data = circle;
  actions_.Entries.push_back(a);
  ws_.Model.ActionStates = [](int32_t, std::vector<int32_t> &s) { s = {1}; };
  ws_.Model.FindHostCircleAction = [](int32_t) { return 0; };
  ElementDrawContext ec = MakeElementContext(ws_);
  DrawHostCircles(ec, ws_.Model, 3);
  EXPECT_EQ(argsOf(*dc_, "Ellipse"), (std::vector<Args>{{90, 95, 150, 125}}));
  EXPECT_EQ(argsOf(*dc_, "SelectPen")[0], (Args{0, 2, gdi::RGB(255, 192, 0)}));
  // Ok with no colour draws nothing.
  dc_->clear();
  table_.Slot(d)->Runtime->WarningIds.clear();
  DrawHostCircles(ec, ws_.Model, 3);
  EXPECT_TRUE(argsOf(*dc_, "Ellipse").empty());
}

TEST_F(RenderWorkspace, PickedPointsAndMapCrosses) {
  ws_.Zoom = 2.0f;
  ws_.ScrollX = 5;
  ws_.ScrollY = 5;
  DrawPointPath(ws_, {{10, 20}, {30, 20}}, 3, true);
  EXPECT_EQ(opsOf(*dc_, {"MoveTo", "LineTo", "Polyline"}),
            (std::vector<std::string>{"MoveTo(5, 35)", "LineTo(25, 35)", "MoveTo(15, 25)", "LineTo(15, 45)",
                                      "MoveTo(45, 35)", "LineTo(65, 35)", "MoveTo(55, 25)", "LineTo(55, 45)",
                                      "Polyline(15, 35, 55, 35)"}));
  dc_->clear();
  DrawPointPath(ws_, {{10, 20}, {30, 20}}, 3, false);
  EXPECT_EQ(argsOf(*dc_, "SelectPen")[0], (Args{2, 1, gdi::RGB(0, 0, 192)}));
  dc_->clear();
  DrawPointPath(ws_, {{10, 20}}, 4, true);  // another workspace's points
  EXPECT_TRUE(dc_->calls().empty());

  entry_.MapRef[0] = {10, 20, {}};
  entry_.MapRef[1] = {-1, -1, {}};
  DrawMapReferenceCrosses(ws_);
  EXPECT_EQ(opsOf(*dc_, {"MoveTo", "LineTo"}),
            (std::vector<std::string>{"MoveTo(10, 35)", "LineTo(21, 35)", "MoveTo(15, 30)", "LineTo(15, 41)"}));
}

TEST_F(RenderWorkspace, TrailFromSampleBlocksStopsAtTheEndAndSkipsTheNoPositionMark) {
  // Level 1: 10 samples, the 4th at (2, 2) minutes; then one level-0 sample.
  std::vector<uint8_t> buffer;
  auto block = [&](uint8_t level, const std::vector<std::pair<double, double>> &points) {
    buffer.push_back(level);
    int32_t n = int32_t(points.size());
    buffer.insert(buffer.end(), reinterpret_cast<uint8_t *>(&n), reinterpret_cast<uint8_t *>(&n) + 4);
    int32_t stamp = 1000;
    for (auto [x, y] : points) {
      uint8_t rec[24] = {};
      std::memcpy(rec, &stamp, 4);
      SampleValueStruct v{};
      PackCoordinate(x, y, v);
      std::memcpy(rec + 8, &v, 16);
      buffer.insert(buffer.end(), rec, rec + 24);
      ++stamp;
    }
  };
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 10; ++i) points.push_back(i == 3 ? std::pair{2.0, 2.0} : std::pair{double(i), 1.0});
  block(1, points);
  block(0, {{5.0, 5.0}});
  ElementDrawContext ec = MakeElementContext(ws_);
  MapTransform map{100, 50, 10, 10};
  DrawTrackerTrails(ec, ws_.Model, 0, 0, map, 0, buffer.data(), buffer.size());
  auto moves = opsOf(*dc_, {"MoveTo", "LineTo"});
  ASSERT_EQ(moves.size(), 10u);  // 9 points of level 1, 1 of level 0
  EXPECT_EQ(moves[0], "MoveTo(100, 60)");
  EXPECT_EQ(moves[1], "LineTo(110, 61)");  // every later point one lower
  EXPECT_EQ(moves[3], "LineTo(140, 61)");  // the fourth sample was skipped
  EXPECT_EQ(argsOf(*dc_, "SelectPen")[0], (Args{0, 1, gdi::RGB(0, 96, 159)}));
  EXPECT_EQ(argsOf(*dc_, "SelectPen")[1], (Args{0, 1, gdi::RGB(0, 0, 255)}));
}

TEST_F(RenderWorkspace, TrackedDeviceTrailComesFromTheLevelsOfItsMask) {
  int32_t d = add(element(config::kElementDevice, {10, 10, 20, 20}, (4 << 2) | 1));
  table_.Slot(d)->Tracker = std::make_unique<config::TrackerBinding>();
  table_.Slot(d)->Tracker->SequenceId = 5;
  table_.Slot(d)->Tracker->TrackerTargetId = 9;
  entry_.TrackerBar = {d, 0x03, 0};
  entry_.MapScaleX = entry_.MapScaleY = 1.0;
  std::vector<std::string> opened;
  ws_.Model.OpenTrail = [&](int32_t seq, int32_t target, int level) -> RenderModel::TrailPuller {
    opened.push_back(std::to_string(seq) + "/" + std::to_string(target) + "/" + std::to_string(level));
    if (level != 0) return {};  // no summary file
    return [](int index, TrailSample &out) {
      if (index >= 3) return false;
      out.Stamp = 100 + index;
      PackCoordinate(10.0 + index, 20.0, out.Value);
      return true;
    };
  };
  DrawWorkspaceElements(ws_);
  EXPECT_EQ(opened, (std::vector<std::string>{"5/9/0", "5/9/1"}));
  EXPECT_EQ(opsOf(*dc_, {"MoveTo", "LineTo"}),
            (std::vector<std::string>{"MoveTo(10, 20)", "LineTo(11, 21)", "LineTo(12, 21)"}));
}

class RenderBackground : public RenderWorkspace {
 protected:
  void SetUp() override {
    RenderWorkspace::SetUp();
    char tmpl[] = "/tmp/ktcanvasXXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string picture(int w, int h) {
    gdi::MemoryDc dc(w, h);
    dc.FillRect({0, 0, w, h}, gdi::RGB(10, 20, 30));
    std::string path = dir_ + "/p" + std::to_string(w) + "x" + std::to_string(h) + ".png";
    EXPECT_TRUE(dc.bitmap().writePng(path));
    return path;
  }
  std::string dir_;
};

TEST_F(RenderBackground, StretchModesAndTheOnePictureCache) {
  EXPECT_EQ(ComputeBackgroundSize(200, 100, {0, 0, 400, 400}, 1, 1.0f), (gdi::Size{400, 200}));
  EXPECT_EQ(ComputeBackgroundSize(100, 200, {0, 0, 400, 400}, 1, 1.0f), (gdi::Size{200, 400}));  // portrait
  EXPECT_EQ(ComputeBackgroundSize(200, 100, {0, 0, 400, 150}, 1, 1.0f), (gdi::Size{300, 150}));
  EXPECT_EQ(ComputeBackgroundSize(200, 100, {0, 0, 400, 400}, 0, 1.5f), (gdi::Size{300, 150}));
  EXPECT_EQ(ComputeBackgroundSize(200, 100, {0, 0, 400, 300}, 2, 1.0f), (gdi::Size{400, 300}));
  EXPECT_EQ(ComputeBackgroundSize(200, 100, {0, 0, 400, 300}, 7, 1.0f), (gdi::Size{0, 0}));

  ws_.BackgroundPicture = picture(200, 100);
  ws_.BackgroundStretch = 1;
  ws_.Extent = {0, 0, 400, 400};
  ws_.Repaint = {0, 0, 400, 300};
  gdi::Rect pictureRect;
  double scale = 0;
  EXPECT_EQ(DrawWorkspaceBackground(ws_, &pictureRect, &scale), 0);
  EXPECT_EQ(pictureRect, (gdi::Rect{0, 3, 400, 203}));
  EXPECT_DOUBLE_EQ(scale, 0.5);
  EXPECT_EQ(argsOf(*dc_, "StretchBlt"), (std::vector<Args>{{0, 0, 400, 200, 0, 0, 200, 100}}));
  DrawWorkspaceBackground(ws_, nullptr, nullptr);
  EXPECT_EQ(state_.PictureLoads, 1);  // cached
  ws_.BackgroundPicture = picture(100, 200);
  DrawWorkspaceBackground(ws_, &pictureRect, &scale);
  EXPECT_EQ(state_.PictureLoads, 2);
  EXPECT_EQ(pictureRect, (gdi::Rect{100, 3, 300, 403}));
  ws_.BackgroundPicture.clear();
  EXPECT_EQ(DrawWorkspaceBackground(ws_, &pictureRect, &scale), 0);
  EXPECT_FALSE(state_.Background.Picture.valid());
  ws_.BackgroundPicture = dir_ + "/missing.bmp";
  EXPECT_EQ(DrawWorkspaceBackground(ws_, &pictureRect, &scale), 0);
  EXPECT_EQ(pictureRect, gdi::Rect{});
}

}  // namespace
