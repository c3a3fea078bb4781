#include "platform/gdi.h"

#include <stb_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <gtest/gtest.h>
#include <set>
#include <utility>

#include "platform/gdi_test_support.h"

namespace {

using namespace platform::gdi;
using namespace platform::gdi::testing;
PixelSet box(int l, int t, int r, int b) {  // r, b outside
  PixelSet set;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) set.insert({x, y});
  return set;
}

PixelSet row(int y, std::initializer_list<int> xs) {
  PixelSet set;
  for (int x : xs) set.insert({x, y});
  return set;
}

class GdiFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktgdiXXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KELTRANE_ROOT");
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

TEST(GdiColor, ColorrefLayoutAndSurfaceBytes) {
  EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
  EXPECT_EQ(GetRValue(0x00563412u), 0x12);
  EXPECT_EQ(GetGValue(0x00563412u), 0x34);
  EXPECT_EQ(GetBValue(0x00563412u), 0x56);

  // The console wraps the pixels as QImage::Format_ARGB32_Premultiplied:
  // bytes B, G, R, A in memory.
  MemoryDc dc(3, 2);
  ASSERT_TRUE(dc.valid());
  EXPECT_EQ(dc.GetPixel(0, 0), kBlack);  // a new bitmap is opaque black
  dc.FillRect({1, 1, 2, 2}, RGB(0x12, 0x34, 0x56));
  const uint8_t *p = dc.bitmap().data() + dc.bitmap().stride() + 4;
  EXPECT_EQ(p[0], 0x56);
  EXPECT_EQ(p[1], 0x34);
  EXPECT_EQ(p[2], 0x12);
  EXPECT_EQ(p[3], 0xFF);
  EXPECT_EQ(dc.GetPixel(1, 1), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(dc.GetPixel(3, 0), 0xFFFFFFFFu);
}

TEST(GdiLines, OnePixelPenLeavesOutTheEndPixel) {
  struct Case {
    const char *name;
    Point from, to;
    PixelSet expect;
  } cases[] = {
      {"right", {2, 5}, {8, 5}, row(5, {2, 3, 4, 5, 6, 7})},
      {"left", {8, 5}, {2, 5}, row(5, {3, 4, 5, 6, 7, 8})},
      {"down", {4, 1}, {4, 5}, box(4, 1, 5, 5)},
      {"up", {4, 5}, {4, 1}, box(4, 2, 5, 6)},
      {"diagonal down right", {1, 1}, {6, 6}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
      {"diagonal up left", {6, 6}, {1, 1}, {{6, 6}, {5, 5}, {4, 4}, {3, 3}, {2, 2}}},
      {"diagonal up right", {2, 9}, {5, 6}, {{2, 9}, {3, 8}, {4, 7}}},
      {"single pixel", {3, 3}, {4, 3}, {{3, 3}}},
      {"zero length", {3, 3}, {3, 3}, {}},
  };
  for (const Case &c : cases) {
    auto dcOwner = whiteDc();
    MemoryDc &dc = *dcOwner;
    dc.MoveTo(c.from.x, c.from.y);
    dc.LineTo(c.to.x, c.to.y);
    EXPECT_EQ(inked(dc), c.expect) << c.name;
    EXPECT_EQ(pixelsOf(dc, kBlack), c.expect) << c.name;
    EXPECT_EQ(dc.GetCurrentPosition(), c.to) << c.name;
  }
}

TEST(GdiLines, ShallowLineHasOnePixelPerColumnAndStaysConnected) {
  for (Point to : {Point{17, 4}, Point{17, -4}, Point{-9, 3}}) {
    auto dcOwner = whiteDc(40, 20);
    MemoryDc &dc = *dcOwner;
    Point from{20, 10};
    to = {from.x + to.x, from.y + to.y};
    dc.MoveTo(from.x, from.y);
    dc.LineTo(to.x, to.y);
    PixelSet ink = inked(dc);
    ASSERT_EQ(ink.size(), size_t(std::abs(to.x - from.x))) << to.x << "," << to.y;
    EXPECT_TRUE(ink.count({from.x, from.y}));
    int lastY = from.y;
    int step = to.x > from.x ? 1 : -1;
    for (int x = from.x; x != to.x; x += step) {
      int hits = 0, y = 0;
      for (auto [px, py] : ink)
        if (px == x) ++hits, y = py;
      ASSERT_EQ(hits, 1) << "column " << x;
      EXPECT_LE(std::abs(y - lastY), 1) << "column " << x;
      EXPECT_GE(y, std::min(from.y, to.y));
      EXPECT_LE(y, std::max(from.y, to.y));
      lastY = y;
    }
    EXPECT_FALSE(ink.count({to.x, to.y}));
  }
}

TEST(GdiLines, ConnectedSegmentsCoverEveryPointButTheLast) {
  auto dcOwner = whiteDc();
  MemoryDc &dc = *dcOwner;
  dc.SelectPen({PenStyle::Solid, 1, kRed});
  dc.MoveTo(2, 2);
  dc.LineTo(6, 2);
  dc.LineTo(6, 5);
  dc.LineTo(2, 5);
  PixelSet expect = row(2, {2, 3, 4, 5});
  expect.merge(box(6, 2, 7, 5));
  expect.merge(row(5, {6, 5, 4, 3}));
  EXPECT_EQ(inked(dc), expect);
  EXPECT_EQ(pixelsOf(dc, kRed), expect);
}

TEST(GdiLines, NullPenMovesWithoutDrawingAndPenSelectionRestores) {
  auto dcOwner = whiteDc();
  MemoryDc &dc = *dcOwner;
  Pen old = dc.SelectPen({PenStyle::Null, 1, kRed});
  EXPECT_EQ(old, (Pen{PenStyle::Solid, 1, kBlack}));
  dc.MoveTo(1, 1);
  dc.LineTo(9, 1);
  EXPECT_TRUE(inked(dc).empty());
  EXPECT_EQ(dc.GetCurrentPosition(), (Point{9, 1}));
  dc.SelectPen(old);
  dc.LineTo(9, 3);
  EXPECT_EQ(inked(dc), box(9, 1, 10, 3));
}

// Lines are put down in batches; whatever follows must see them finished,
// in their own colour and under the clip they were drawn with.
TEST(GdiLines, BatchedLinesKeepTheirColourAndClip) {
  auto dcOwner = whiteDc();
  MemoryDc &dc = *dcOwner;
  dc.SelectPen({PenStyle::Solid, 1, kRed});
  dc.MoveTo(0, 1);
  dc.LineTo(10, 1);
  dc.SelectPen({PenStyle::Solid, 1, kBlue});
  dc.MoveTo(0, 2);
  dc.LineTo(10, 2);
  dc.IntersectClipRect({0, 0, 5, 20});
  dc.MoveTo(0, 3);
  dc.LineTo(10, 3);
  dc.RemoveClip();
  dc.FillRect({0, 2, 3, 3}, kGreen);  // over the blue line: the fill wins
  EXPECT_EQ(pixelsOf(dc, kRed), box(0, 1, 10, 2));
  PixelSet blue = box(3, 2, 10, 3);
  blue.merge(box(0, 3, 5, 4));
  EXPECT_EQ(pixelsOf(dc, kBlue), blue);
  EXPECT_EQ(pixelsOf(dc, kGreen), box(0, 2, 3, 3));

  // A line, then the DC's own pixels copied: the copy sees the line.
  dc.MoveTo(0, 10);
  dc.LineTo(4, 10);
  dc.BitBlt(10, 10, 4, 1, dc.bitmap(), 0, 10);
  EXPECT_EQ(dc.GetPixel(13, 10), kBlue);
}

TEST(GdiLines, DottedPenIsThreeOnThreeOff) {
  PixelSet lit = row(2, {0, 1, 2, 6, 7, 8, 12, 13});
  PixelSet gaps = row(2, {3, 4, 5, 9, 10, 11});
  {
    // Transparent background: the gaps keep what was there.
    auto dcOwner = whiteDc();
    MemoryDc &dc = *dcOwner;
    dc.SetBkMode(BkMode::Transparent);
    dc.SelectPen({PenStyle::Dot, 1, kBlue});
    dc.MoveTo(0, 2);
    dc.LineTo(14, 2);
    EXPECT_EQ(inked(dc), lit);
    EXPECT_EQ(pixelsOf(dc, kBlue), lit);
  }
  {
    // Opaque background (a new DC's mode): the gaps take the background colour.
    auto dcOwner = whiteDc();
    MemoryDc &dc = *dcOwner;
    dc.SetBkColor(kRed);
    dc.SelectPen({PenStyle::Dot, 1, kBlue});
    dc.MoveTo(0, 2);
    dc.LineTo(14, 2);
    EXPECT_EQ(pixelsOf(dc, kBlue), lit);
    EXPECT_EQ(pixelsOf(dc, kRed), gaps);
  }
  {
    // Vertical, drawn upwards: the pattern starts at the first point.
    auto dcOwner = whiteDc();
    MemoryDc &dc = *dcOwner;
    dc.SetBkMode(BkMode::Transparent);
    dc.SelectPen({PenStyle::Dot, 1, kBlack});
    dc.MoveTo(3, 10);
    dc.LineTo(3, 2);
    EXPECT_EQ(inked(dc), (PixelSet{{3, 10}, {3, 9}, {3, 8}, {3, 4}, {3, 3}}));
  }
}

TEST(GdiFills, FillRectAndFrameRectCoverTheirPixelsOnly) {
  auto dcOwner = whiteDc();
  MemoryDc &dc = *dcOwner;
  dc.FillRect({2, 3, 6, 8}, kGreen);
  EXPECT_EQ(inked(dc), box(2, 3, 6, 8));
  dc.FillRect({10, 10, 10, 15}, kGreen);  // empty
  dc.FillRect({12, 12, 11, 15}, kGreen);  // inverted
  EXPECT_EQ(inked(dc), box(2, 3, 6, 8));

  auto frameOwner = whiteDc();
  MemoryDc &frame = *frameOwner;
  frame.FrameRect({2, 2, 7, 6}, kRed);
  PixelSet expect = box(2, 2, 7, 6);
  for (auto p : box(3, 3, 6, 5)) expect.erase(p);
  EXPECT_EQ(inked(frame), expect);
  EXPECT_EQ(pixelsOf(frame, kRed), expect);
}

TEST(GdiFills, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  Rect r{2, 2, 8, 6};
  PixelSet all = box(2, 2, 8, 6);
  PixelSet inside = box(3, 3, 7, 5);
  PixelSet border = all;
  for (auto p : inside) border.erase(p);

  auto dcOwner = whiteDc();
  MemoryDc &dc = *dcOwner;
  dc.SelectPen({PenStyle::Solid, 1, kRed});
  Brush old = dc.SelectBrush({BrushStyle::Solid, kGreen});
  EXPECT_EQ(old, (Brush{BrushStyle::Solid, kWhite}));
  dc.Rectangle(r);
  EXPECT_EQ(inked(dc), all);
  EXPECT_EQ(pixelsOf(dc, kRed), border);
  EXPECT_EQ(pixelsOf(dc, kGreen), inside);

  auto hollowOwner = whiteDc();
  MemoryDc &hollow = *hollowOwner;
  hollow.SelectBrush({BrushStyle::Null, kGreen});
  hollow.Rectangle(r);
  EXPECT_EQ(inked(hollow), border);

  // With the null pen GDI's fill is one pixel smaller on the right and bottom.
  auto nopenOwner = whiteDc();
  MemoryDc &nopen = *nopenOwner;
  nopen.SelectPen({PenStyle::Null, 1, kRed});
  nopen.SelectBrush({BrushStyle::Solid, kGreen});
  nopen.Rectangle(r);
  EXPECT_EQ(inked(nopen), box(2, 2, 7, 5));

  auto thinOwner = whiteDc();
  MemoryDc &thin = *thinOwner;
  thin.Rectangle({4, 4, 5, 9});
  EXPECT_EQ(inked(thin), box(4, 4, 5, 9));
}

TEST(GdiClip, ClipNarrowsAndSaveRestoreBringsItBack) {
  auto dcOwner = whiteDc();
  MemoryDc &dc = *dcOwner;
  EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 20, 20}));
  int level = dc.SaveDC();
  EXPECT_EQ(level, 1);
  dc.IntersectClipRect({5, 5, 12, 12});
  dc.IntersectClipRect({8, 2, 15, 10});
  EXPECT_EQ(dc.GetClipBox(), (Rect{8, 5, 12, 10}));
  dc.SelectPen({PenStyle::Solid, 1, kRed});
  dc.FillRect({0, 0, 20, 20}, kGreen);
  EXPECT_EQ(inked(dc), box(8, 5, 12, 10));
  dc.MoveTo(0, 15);  // outside the clip: nothing
  dc.LineTo(19, 15);
  EXPECT_EQ(inked(dc), box(8, 5, 12, 10));

  EXPECT_TRUE(dc.RestoreDC(-1));
  EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 20, 20}));
  EXPECT_EQ(dc.pen(), (Pen{}));  // the pen selected after the save is gone
  EXPECT_FALSE(dc.RestoreDC(-1));
  EXPECT_FALSE(dc.RestoreDC(1));

  dc.IntersectClipRect({0, 0, 3, 3});
  dc.IntersectClipRect({10, 10, 12, 12});  // no overlap: nothing is drawn
  EXPECT_TRUE(dc.GetClipBox().empty());
  dc.FillRect({0, 0, 20, 20}, kBlue);
  EXPECT_TRUE(pixelsOf(dc, kBlue).empty());
  dc.RemoveClip();
  dc.FillRect({0, 0, 20, 20}, kBlue);
  EXPECT_EQ(pixelsOf(dc, kBlue).size(), 400u);
}

TEST(GdiClip, RestoreByAbsoluteLevelDropsLaterSaves) {
  RecordingDc dc({100, 100});
  dc.SaveDC();
  dc.SetTextColor(kRed);
  dc.SaveDC();
  dc.IntersectClipRect({1, 1, 2, 2});
  EXPECT_EQ(dc.SaveDC(), 3);
  EXPECT_TRUE(dc.RestoreDC(2));
  EXPECT_EQ(dc.GetTextColor(), kRed);
  EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 100, 100}));
  EXPECT_TRUE(dc.RestoreDC(1));
  EXPECT_EQ(dc.GetTextColor(), kBlack);
  EXPECT_FALSE(dc.RestoreDC(1));
}

TEST(GdiText, FacesOfTheSystemMeasureWithInstalledFonts) {
  auto dcOwner = whiteDc(200, 50);
  MemoryDc &dc = *dcOwner;
  for (const char *face : {"Tahoma", "Verdana", "Arial", "Courier New", "Times New Roman", "NoSuchFace"}) {
    dc.SelectFont({face, 12, 400});
    Size one = dc.GetTextExtent("1yB");
    EXPECT_GT(one.cx, 0) << face;
    EXPECT_NEAR(one.cy, 12, 1) << face;  // a positive height is the cell height
    EXPECT_GT(dc.GetTextExtent("1yB1yB").cx, one.cx) << face;
    EXPECT_EQ(dc.GetTextExtent("").cx, 0) << face;
  }
  dc.SelectFont({"Tahoma", -12, 400});  // a negative height is the em height
  EXPECT_GT(dc.GetTextExtent("1").cy, 12);
  // "Courier New" maps to a fixed-pitch face.
  dc.SelectFont({"Courier New", 14, 400});
  EXPECT_EQ(dc.GetTextExtent("iiii").cx, dc.GetTextExtent("WWWW").cx);
  dc.SelectFont({"Arial", 14, 400});
  EXPECT_LT(dc.GetTextExtent("iiii").cx, dc.GetTextExtent("WWWW").cx);
  // Invalid UTF-8 is measured, not dropped.
  EXPECT_GT(dc.GetTextExtent("ab\xff").cx, dc.GetTextExtent("ab").cx);
}

// The bounding box of the pixels of one colour.
Rect inkBox(const MemoryDc &dc, COLORREF color) {
  Rect r{1 << 20, 1 << 20, -1, -1};
  for (auto [x, y] : pixelsOf(dc, color)) {
    r.left = std::min(r.left, x);
    r.top = std::min(r.top, y);
    r.right = std::max(r.right, x + 1);
    r.bottom = std::max(r.bottom, y + 1);
  }
  return r;
}

TEST(GdiText, CentredTextOnTransparentAndOpaqueBackgrounds) {
  Rect cell{10, 10, 110, 40};
  auto dcOwner = whiteDc(120, 50);
  MemoryDc &dc = *dcOwner;
  dc.SelectFont({"Tahoma", 12, 400});
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(kBlue);
  int h = dc.DrawText("HHHH", cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EXPECT_EQ(h, dc.GetTextExtent("HHHH").cy);
  Rect ink = inkBox(dc, kBlue);
  ASSERT_FALSE(ink.empty());
  EXPECT_EQ(inked(dc), pixelsOf(dc, kBlue));  // monochrome glyphs: no blended pixels
  EXPECT_NEAR(ink.left - cell.left, cell.right - ink.right, 2);
  EXPECT_NEAR(ink.top - cell.top, cell.bottom - ink.bottom, 3);

  // Opaque: the text's cell is filled with the background colour first.
  auto opaqueOwner = whiteDc(120, 50);
  MemoryDc &opaque = *opaqueOwner;
  opaque.SelectFont({"Tahoma", 12, 400});
  opaque.SetBkColor(kGreen);
  opaque.SetTextColor(kBlue);
  opaque.TextOut(5, 5, "HHHH");
  Size s = opaque.GetTextExtent("HHHH");
  Rect bg = inkBox(opaque, kGreen);
  Rect text = inkBox(opaque, kBlue);
  bg.left = std::min(bg.left, text.left);
  bg.top = std::min(bg.top, text.top);
  bg.right = std::max(bg.right, text.right);
  bg.bottom = std::max(bg.bottom, text.bottom);
  EXPECT_EQ(bg, (Rect{5, 5, 5 + s.cx, 5 + s.cy}));
}

TEST(GdiText, DrawTextClipsToItsRectangleUnlessNoClip) {
  auto dcOwner = whiteDc(100, 40);
  MemoryDc &dc = *dcOwner;
  dc.SelectFont({"Tahoma", 14, 400});
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(kBlack);
  dc.DrawText("WWWWWWWWWW", Rect{10, 10, 30, 30}, DT_LEFT | DT_SINGLELINE);
  Rect ink = inkBox(dc, kBlack);
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 30);
  EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 100, 40}));  // the DC's clip is back

  auto freeOwner = whiteDc(100, 40);
  MemoryDc &free = *freeOwner;
  free.SelectFont({"Tahoma", 14, 400});
  free.SetBkMode(BkMode::Transparent);
  free.DrawText("WWWWWWWWWW", Rect{10, 10, 30, 30}, DT_LEFT | DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(inkBox(free, kBlack).right, 30);
}

TEST(GdiText, EndEllipsisShortensToTheLongestBeginningThatFits) {
  // Fixed metrics: cell 12, every character 6 pixels wide.
  RecordingDc dc;
  dc.SelectFont({"Tahoma", 12, 400});
  struct Case {
    const char *text;
    int width;
    const char *shown;
  } cases[] = {
      {"abcdefghijklmnop", 60, "abcdefg..."},
      {"abcdefghijklmnop", 65, "abcdefg..."},
      {"abcdefghij", 60, "abcdefghij"},  // fits exactly: unchanged
      {"abcdefghijk", 60, "abcdefg..."},
      {"abcdef", 10, "..."},           // no room for any character
      {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xc3\xa4\xc3\xb6", 30, "\xc3\xa4\xc3\xb6..."},  // whole UTF-8 characters
  };
  for (const Case &c : cases) {
    dc.clear();
    dc.DrawText(c.text, Rect{0, 0, c.width, 20}, DT_END_ELLIPSIS | DT_SINGLELINE | DT_CENTER);
    ASSERT_EQ(dc.calls().size(), 1u);
    EXPECT_EQ(dc.calls()[0].text, c.shown) << c.text << " in " << c.width;
    EXPECT_EQ(dc.EndEllipsis(c.text, c.width), c.shown);
  }

  // The same with real fonts: a beginning of the text, then "...", fitting.
  auto memOwner = whiteDc(200, 30);
  MemoryDc &mem = *memOwner;
  mem.SelectFont({"Verdana", 12, 400});
  std::string text = "Interface traffic of the core router";
  int full = mem.GetTextExtent(text).cx;
  for (int width : {full, full - 1, full / 2, 40}) {
    std::string shown = mem.EndEllipsis(text, width);
    if (width >= full) {
      EXPECT_EQ(shown, text);
      continue;
    }
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_EQ(text.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0);
    EXPECT_LE(mem.GetTextExtent(shown).cx, width);
    EXPECT_GT(mem.GetTextExtent(text.substr(0, shown.size() - 2) + "...").cx, width);
  }
}

TEST(GdiText, CalcRectMeasuresLinesWithoutDrawing) {
  RecordingDc dc;
  dc.SelectFont({"Tahoma", 12, 400});
  Rect r{5, 7, 6, 8};
  EXPECT_EQ(dc.DrawText("abc", r, DT_CALCRECT | DT_SINGLELINE), 12);
  EXPECT_EQ(r, (Rect{5, 7, 23, 19}));
  Rect multi{0, 0, 0, 0};
  EXPECT_EQ(dc.DrawText("ab\r\nabcd\nx", multi, DT_CALCRECT), 36);
  EXPECT_EQ(multi, (Rect{0, 0, 24, 36}));

  auto memOwner = whiteDc(50, 50);
  MemoryDc &mem = *memOwner;
  Rect m{0, 0, 0, 0};
  mem.DrawText("Hello", m, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(m.right, mem.GetTextExtent("Hello").cx);
  EXPECT_TRUE(inked(mem).empty());
}

TEST_F(GdiFiles, PngRoundTripKeepsEveryPixel) {
  MemoryDc dc(7, 5);  // odd width: rows are padded in the PNG writer's input
  ASSERT_TRUE(dc.valid());
  dc.FillRect({0, 0, 7, 5}, RGB(10, 20, 30));
  dc.FillRect({1, 1, 4, 3}, kRed);
  dc.SelectPen({PenStyle::Solid, 1, RGB(1, 2, 3)});
  dc.MoveTo(0, 4);
  dc.LineTo(7, 0);
  std::string path = dir_ + "/graph.png";
  std::string error;
  ASSERT_TRUE(dc.bitmap().writePng(path, &error)) << error;

  // An 8-bit RGB PNG: signature, IHDR width, height, depth 8, colour type 2.
  std::ifstream in(path, std::ios::binary);
  std::string head(26, '\0');
  in.read(head.data(), 26);
  const unsigned char expectHead[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0,    0,   0,   7,   0,    0,    0,    5,    8, 2};
  EXPECT_EQ(head, std::string(reinterpret_cast<const char *>(expectHead), 26));

  int w = 0, h = 0, n = 0;
  unsigned char *rgb = stbi_load(path.c_str(), &w, &h, &n, 3);
  ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
  ASSERT_EQ(w, 7);
  ASSERT_EQ(h, 5);
  EXPECT_EQ(n, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char *p = rgb + (y * w + x) * 3;
      EXPECT_EQ(RGB(p[0], p[1], p[2]), dc.GetPixel(x, y)) << x << "," << y;
    }
  stbi_image_free(rgb);

  // Nothing but the picture is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);

  Bitmap back = Bitmap::load(path, &error);
  ASSERT_TRUE(back.valid()) << error;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(back.pixel(x, y), dc.GetPixel(x, y));
}

TEST_F(GdiFiles, FailedWritesAndLoadsReportAndLeaveFilesAlone) {
  MemoryDc dc(4, 4);
  std::string error;
  EXPECT_FALSE(dc.bitmap().writePng(dir_ + "/missing/graph.png", &error));
  EXPECT_NE(error.find("graph.png"), std::string::npos);
  EXPECT_FALSE(Bitmap().writePng(dir_ + "/none.png"));

  // A path that is a folder cannot be replaced; the folder stays.
  std::filesystem::create_directory(dir_ + "/taken.png");
  EXPECT_FALSE(dc.bitmap().writePng(dir_ + "/taken.png", &error));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/taken.png"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);

  error.clear();
  EXPECT_FALSE(Bitmap::load(dir_ + "/nothing.bmp", &error).valid());
  EXPECT_FALSE(error.empty());
  std::ofstream(dir_ + "/junk.bmp") << "not a picture";
  EXPECT_FALSE(Bitmap::load(dir_ + "/junk.bmp").valid());

  EXPECT_FALSE(Bitmap::create(0, 5).valid());
  EXPECT_FALSE(MemoryDc(-1, 5).valid());
}

TEST_F(GdiFiles, PicturesAreCopiedAndStretchedPixelForPixel) {
  // A 2 x 2 BMP written from the file format's own layout: 24-bit, rows
  // bottom-up, each padded to 4 bytes.
  const unsigned char bmp[] = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                       // file header
      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,  // info header
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 255, 0, 255, 0, 0, 0,    // bottom row: red, green (B, G, R)
      255, 0, 0, 255, 255, 255, 0, 0  // top row: blue, white
  };
  std::string path = dir_ + "/pic.bmp";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bmp), sizeof bmp);
  std::string error;
  Bitmap pic = Bitmap::load(path, &error);
  ASSERT_TRUE(pic.valid()) << error;
  ASSERT_EQ(pic.width(), 2);
  EXPECT_EQ(pic.pixel(0, 0), kBlue);
  EXPECT_EQ(pic.pixel(1, 0), kWhite);
  EXPECT_EQ(pic.pixel(0, 1), kRed);
  EXPECT_EQ(pic.pixel(1, 1), kGreen);

  MemoryDc dc(10, 10);
  dc.FillRect({0, 0, 10, 10}, kBlack);
  dc.BitBlt(3, 4, 2, 2, pic, 0, 0);
  EXPECT_EQ(dc.GetPixel(3, 4), kBlue);
  EXPECT_EQ(dc.GetPixel(4, 5), kGreen);
  EXPECT_EQ(dc.GetPixel(5, 5), kBlack);
  EXPECT_EQ(pixelsOf(dc, kBlack).size(), 96u);

  dc.StretchBlt(0, 0, 4, 4, pic, 0, 0, 2, 2);
  PixelSet blue = box(0, 0, 2, 2);
  blue.insert({3, 4});  // from the copy above
  EXPECT_EQ(pixelsOf(dc, kBlue), blue);
  PixelSet green = box(2, 2, 4, 4);
  green.insert({4, 5});  // from the copy above
  EXPECT_EQ(pixelsOf(dc, kGreen), green);
  PixelSet red = box(0, 2, 2, 4);
  red.insert({3, 5});
  EXPECT_EQ(pixelsOf(dc, kRed), red);
}

TEST(GdiRecording, KeepsTheCallsInOrderWithTheirArguments) {
  RecordingDc dc({300, 100});
  Pen old = dc.SelectPen({PenStyle::Dot, 1, RGB(1, 2, 3)});
  dc.MoveTo(5, 50);
  dc.LineTo(290, 50);
  dc.SelectPen(old);
  int saved = dc.SaveDC();
  dc.IntersectClipRect({5, 5, 260, 70});
  dc.FillRect({0, 0, 3, 100}, RGB(255, 255, 255));
  dc.SelectFont({"Tahoma", 12, 400});
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(RGB(0, 0, 128));
  dc.DrawText("-30", Rect{100, 76, 140, 88}, DT_CENTER | DT_SINGLELINE);
  dc.TextOut(2, 3, "Hours");
  dc.RestoreDC(saved);
  dc.RemoveClip();

  std::vector<DcCall> expect = {
      {"SelectPen", {2, 1, 0x030201}, ""},
      {"MoveTo", {5, 50}, ""},
      {"LineTo", {290, 50}, ""},
      {"SelectPen", {0, 1, 0}, ""},
      {"SaveDC", {}, ""},
      {"IntersectClipRect", {5, 5, 260, 70}, ""},
      {"FillRect", {0, 0, 3, 100, 0xFFFFFF}, ""},
      {"SelectFont", {12, 400, 0, 0}, "Tahoma"},
      {"SetBkMode", {1}, ""},
      {"SetTextColor", {0x800000}, ""},
      {"DrawText", {100, 76, 140, 88, 0x21}, "-30"},
      {"TextOut", {2, 3}, "Hours"},
      {"RestoreDC", {1}, ""},
      {"RemoveClip", {}, ""},
  };
  ASSERT_EQ(dc.calls().size(), expect.size());
  for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(dc.calls()[i], expect[i]) << dc.calls()[i].toString();
  EXPECT_EQ(dc.calls()[2].toString(), "LineTo(290, 50)");
  EXPECT_EQ(dc.calls()[10].toString(), "DrawText(100, 76, 140, 88, 33, \"-30\")");
  // Queries are not kept.
  dc.clear();
  dc.GetTextExtent("x");
  dc.GetClipBox();
  EXPECT_TRUE(dc.calls().empty());
}

}  // namespace

// ---------------------------------------------------------------- scaled DCs

namespace scaled {

// The device pixels of `bitmap` that hold `color`.
PixelSet devicePixelsOf(const Bitmap &bitmap, COLORREF color) {
  PixelSet set;
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 0; x < bitmap.width(); ++x)
      if (bitmap.pixel(x, y) == color) set.insert({x, y});
  return set;
}

// One drawing of every kind a DC puts down: fills, 1-pixel and wide lines,
// a dotted line with its gaps, a pattern and a hatched region, a clipped
// text, a turned text, an ellipse and a picture copied in.
void drawEverything(MemoryDc &dc) {
  dc.FillRect({0, 0, 60, 40}, kWhite);
  dc.FillRect({3, 4, 17, 9}, kRed);
  dc.SelectPen({PenStyle::Solid, 1, kBlue});
  dc.MoveTo(2, 30);
  dc.LineTo(50, 30);
  dc.LineTo(20, 12);
  dc.SelectPen({PenStyle::Solid, 3, kGreen});
  dc.MoveTo(40, 5);
  dc.LineTo(55, 20);
  dc.SelectPen({PenStyle::Dot, 1, kBlack});
  dc.SetBkColor(RGB(200, 200, 0));
  dc.MoveTo(5, 35);
  dc.LineTo(45, 35);
  Brush pattern{BrushStyle::Pattern, kWhite, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
  dc.FillRgn(Region::FromRect({20, 2, 36, 10}), pattern);
  dc.FillRgn(Region::Ellipse({44, 24, 58, 38}), Brush::Hatched(Hatch::Cross, kRed));
  dc.SelectFont({"DejaVu Sans", 12, 400});
  dc.SetTextColor(kBlack);
  dc.SetBkMode(BkMode::Transparent);
  dc.IntersectClipRect({2, 10, 40, 28});
  dc.TextOut(4, 14, "Ag router-1");
  dc.RemoveClip();
  Font turned{"DejaVu Sans", 10, 400};
  turned.escapement = 900;
  dc.SelectFont(turned);
  dc.TextOut(56, 38, "up");
  dc.SelectPen({PenStyle::Solid, 1, kBlack});
  dc.SelectBrush({BrushStyle::Solid, kGreen, {}});
  dc.Ellipse({30, 14, 42, 26});
  MemoryDc pictureDc(4, 3);
  pictureDc.FillRect({0, 0, 4, 3}, RGB(1, 2, 3));
  dc.BitBlt(10, 36, 4, 3, pictureDc.bitmap(), 0, 0);
}

}  // namespace scaled

// Scale 1 is the unscaled DC, byte for byte.
TEST(GdiScale, AtScaleOneEveryByteIsTheUnscaledDcs) {
  MemoryDc plain(60, 40), one(60, 40, 1.0), nonsense(60, 40, 0.0);
  for (MemoryDc *dc : {&plain, &one, &nonsense}) scaled::drawEverything(*dc);
  for (MemoryDc *dc : {&one, &nonsense}) {
    ASSERT_EQ(dc->bitmap().width(), 60);
    ASSERT_EQ(dc->bitmap().stride(), plain.bitmap().stride());
    EXPECT_EQ(0, std::memcmp(dc->bitmap().data(), plain.bitmap().data(), size_t(plain.bitmap().stride()) * 40));
  }
}

// At 2: the same coordinates, each logical pixel 2 x 2 device pixels.
TEST(GdiScale, AtTwoEachPixelIsTwoByTwoAndTextsKeepTheirSizes) {
  MemoryDc dc(30, 20, 2.0);
  ASSERT_TRUE(dc.valid());
  EXPECT_EQ(dc.extent(), (Size{30, 20}));
  EXPECT_EQ(dc.bitmap().width(), 60);
  EXPECT_EQ(dc.bitmap().height(), 40);
  EXPECT_EQ(dc.bitmap().scale(), 2.0);
  EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 30, 20}));
  dc.FillRect({0, 0, 30, 20}, kWhite);
  dc.FillRect({28, 18, 40, 40}, kRed);  // held to the extent
  EXPECT_EQ(scaled::devicePixelsOf(dc.bitmap(), kRed), box(56, 36, 60, 40));
  // A 1-pixel line: two device rows, the end pixel left out.
  dc.SelectPen({PenStyle::Solid, 1, kBlue});
  dc.MoveTo(2, 3);
  dc.LineTo(8, 3);
  EXPECT_EQ(scaled::devicePixelsOf(dc.bitmap(), kBlue), box(4, 6, 16, 8));
  // A frame, one logical pixel thick.
  dc.FrameRect({10, 10, 14, 13}, kGreen);
  PixelSet frame = box(20, 20, 28, 26);
  for (const auto &inside : box(22, 22, 26, 24)) frame.erase(inside);
  EXPECT_EQ(scaled::devicePixelsOf(dc.bitmap(), kGreen), frame);
  // A pattern brush: each bit a 2 x 2 block, repeating every 8 pixels.
  dc.FillRect({0, 0, 30, 20}, kWhite);
  dc.SetTextColor(kBlack);
  dc.SetBkColor(kWhite);
  dc.FillRgn(Region::FromRect({0, 0, 16, 2}), Brush{BrushStyle::Pattern, kWhite, {0x7F, 0xFF}});
  EXPECT_EQ(scaled::devicePixelsOf(dc.bitmap(), kBlack), (PixelSet{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {16, 0}, {17, 0}, {16, 1}, {17, 1}}));
  // A clip narrows in logical pixels too.
  dc.FillRect({0, 0, 30, 20}, kWhite);
  dc.IntersectClipRect({5, 5, 7, 6});
  dc.SelectPen({PenStyle::Solid, 1, kRed});
  dc.MoveTo(0, 5);
  dc.LineTo(30, 5);
  EXPECT_EQ(scaled::devicePixelsOf(dc.bitmap(), kRed), box(10, 10, 14, 12));
  dc.RemoveClip();

  // Text: measured as at 1x, drawn inside the same logical box, with glyph
  // edges finer than a logical pixel and no colour but the text's and the
  // ground's.
  MemoryDc one(120, 30), two(120, 30, 2.0);
  for (MemoryDc *d : {&one, &two}) {
    d->FillRect({0, 0, 120, 30}, kWhite);
    d->SelectFont({"DejaVu Sans", 16, 400});
    d->SetTextColor(kBlack);
    d->SetBkMode(BkMode::Transparent);
    d->TextOut(5, 5, "Keltrane 42");
  }
  EXPECT_EQ(one.GetTextExtent("Keltrane 42"), two.GetTextExtent("Keltrane 42"));
  EXPECT_EQ(one.GetTextMetrics(), two.GetTextMetrics());
  const PixelSet ink1 = inked(one);
  int left = 1000, right = -1, top = 1000, bottom = -1;
  for (const auto &[x, y] : ink1) {
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  }
  int split = 0, other = 0, black = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 240; ++x) {
      const COLORREF c = two.bitmap().pixel(x, y);
      if (c == kBlack) {
        ++black;
        EXPECT_TRUE(x / 2 >= left - 1 && x / 2 <= right + 1 && y / 2 >= top - 1 && y / 2 <= bottom + 1) << x << "," << y;
      } else if (c != kWhite) {
        ++other;
      }
      if (x % 2 == 0 && y % 2 == 0)
        split += two.bitmap().pixel(x + 1, y) != c || two.bitmap().pixel(x, y + 1) != c ||
                 two.bitmap().pixel(x + 1, y + 1) != c;
    }
  EXPECT_EQ(other, 0);
  EXPECT_GT(black, int(ink1.size()) * 2);
  EXPECT_GT(split, 20);  // not the 1x glyphs doubled
}

// At 1.5 a logical pixel is one or two device pixels, alternately; pixels
// side by side tile the surface without a gap or an overlap.
TEST(GdiScale, AtOneAndAHalfNeighbouringPixelsTileTheSurface) {
  MemoryDc dc(21, 3, 1.5);
  ASSERT_EQ(dc.bitmap().width(), 32);  // 31.5 rounded
  for (int x = 0; x < 21; ++x) dc.FillRect({x, 0, x + 1, 3}, x % 2 ? kRed : kBlue);
  int width = 0;
  for (int x = 0; x < 32; ++x) {
    const COLORREF c = dc.bitmap().pixel(x, 2);
    ASSERT_TRUE(c == kRed || c == kBlue) << x;
    if (x > 0 && c != dc.bitmap().pixel(x - 1, 2)) {
      EXPECT_TRUE(width == 1 || width == 2) << x;
      width = 0;
    }
    ++width;
  }
  // 1-pixel lines across each other, drawn as LineTo draws them.
  dc.FillRect({0, 0, 21, 3}, kWhite);
  dc.SelectPen({PenStyle::Solid, 1, kBlack});
  dc.MoveTo(3, 1);
  dc.LineTo(10, 1);
  EXPECT_EQ(scaled::devicePixelsOf(dc.bitmap(), kBlack), box(5, 2, 15, 3));
}

// BitBlt takes the source's logical pixels: a 2x picture copied into a 1x
// DC comes out at its logical size, a 1x picture into a 2x DC at twice its.
TEST(GdiScale, CopiesBetweenScalesKeepLogicalSizes) {
  MemoryDc two(10, 6, 2.0);
  two.FillRect({0, 0, 10, 6}, kWhite);
  two.FillRect({2, 1, 5, 3}, kRed);
  MemoryDc one(12, 8);
  one.FillRect({0, 0, 12, 8}, kWhite);
  one.BitBlt(1, 1, 10, 6, two.bitmap(), 0, 0);
  EXPECT_EQ(pixelsOf(one, kRed), box(3, 2, 6, 4));
  MemoryDc back(12, 8, 2.0);
  back.FillRect({0, 0, 12, 8}, kWhite);
  back.BitBlt(0, 0, 12, 8, one.bitmap(), 0, 0);
  EXPECT_EQ(scaled::devicePixelsOf(back.bitmap(), kRed), box(6, 4, 12, 8));
  // A copy within one scaled bitmap.
  back.BitBlt(6, 0, 3, 2, back.bitmap(), 3, 2);
  EXPECT_EQ(scaled::devicePixelsOf(back.bitmap(), kRed).count({12, 0}), 1u);
  EXPECT_EQ(scaled::devicePixelsOf(back.bitmap(), kRed).count({17, 3}), 1u);
}
