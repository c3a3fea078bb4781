#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

#include "platform/gdi.h"
#include "platform/gdi_test_support.h"

namespace {

using namespace platform::gdi;
using namespace platform::gdi::testing;
PixelSet pixelsOf(const Region &region) {
  PixelSet set;
  for (const Region::Span &s : region.spans())
    for (int x = s.x0; x < s.x1; ++x) set.insert({x, s.y});
  return set;
}
using platform::gdi::testing::pixelsOf;

TEST(GdiRegion, ShapesRasteriseAtPixelCentres) {
  // A 10 x 6 ellipse: its widest rows span the box, its top row is short.
  Region e = Region::Ellipse({0, 0, 10, 6});
  EXPECT_EQ(e.box(), (Rect{0, 0, 10, 6}));
  EXPECT_TRUE(e.contains(0, 2) && e.contains(9, 3));
  EXPECT_FALSE(e.contains(0, 0) || e.contains(9, 0) || e.contains(0, 5));
  EXPECT_TRUE(e.contains(4, 0) && e.contains(5, 5));

  // Round rectangle: corners cut, straight edges full.
  Region rr = Region::RoundRect({0, 0, 20, 20}, 8, 8);
  EXPECT_FALSE(rr.contains(0, 0));
  EXPECT_TRUE(rr.contains(10, 0) && rr.contains(0, 10) && rr.contains(19, 10));

  // Diamond through the edge middles of (0, 0, 10, 10).
  Region d = Region::Polygon({{5, 0}, {10, 5}, {5, 10}, {0, 5}});
  EXPECT_TRUE(d.contains(5, 5) && d.contains(4, 1) && d.contains(1, 4));
  EXPECT_FALSE(d.contains(0, 0) || d.contains(9, 9) || d.contains(1, 1));
}

TEST(GdiRegion, CombiningAndShrinking) {
  Region a = Region::FromRect({0, 0, 10, 10});
  Region b = Region::FromRect({5, 5, 15, 15});
  EXPECT_EQ(a.Intersect(b), Region::FromRect({5, 5, 10, 10}));
  Region diff = a.Subtract(b);
  EXPECT_EQ(pixelsOf(diff).size(), 75u);
  EXPECT_FALSE(diff.contains(7, 7));
  EXPECT_EQ(a.Union(b).box(), (Rect{0, 0, 15, 15}));
  EXPECT_EQ(pixelsOf(a.Union(b)).size(), 175u);
  // Shrinking by 1 leaves the inside of a one-pixel outline.
  EXPECT_EQ(a.Shrink(1), Region::FromRect({1, 1, 9, 9}));
  EXPECT_EQ(a.Shrink(2), Region::FromRect({2, 2, 8, 8}));
  EXPECT_TRUE(Region::FromRect({0, 0, 2, 9}).Shrink(1).empty());
}

TEST(GdiShapes, EllipseOutlineIsThePenAndInsideIsTheBrush) {
  auto dc = whiteDc(24, 24);
  dc->SelectPen({PenStyle::Solid, 1, kRed});
  dc->SelectBrush({BrushStyle::Solid, kBlue});
  dc->Ellipse({2, 2, 22, 22});
  Region shape = Region::Ellipse({2, 2, 22, 22});
  EXPECT_EQ(pixelsOf(*dc, kRed), pixelsOf(shape.Subtract(shape.Shrink(1))));
  EXPECT_EQ(pixelsOf(*dc, kBlue), pixelsOf(shape.Shrink(1)));
  // A 2-pixel pen with a hollow brush: a ring two pixels thick.
  auto ring = whiteDc(24, 24);
  ring->SelectPen({PenStyle::Solid, 2, kBlack});
  ring->SelectBrush({BrushStyle::Null, 0});
  ring->Ellipse({2, 2, 22, 22});
  EXPECT_EQ(pixelsOf(*ring, kBlack), pixelsOf(shape.Subtract(shape.Shrink(2))));
  EXPECT_EQ(ring->GetPixel(12, 12), kWhite);
}

TEST(GdiShapes, AHugeShapeIsRasterisedOnlyWhereItCanShow) {
  // An ellipse 40000 pixels wide whose top crosses a 50 x 50 surface: the
  // same pixels as the whole shape gives there.
  const Rect box{-20000, 10, 20050, 40010};
  auto dc = whiteDc(50, 50);
  dc->SelectPen({PenStyle::Solid, 1, kRed});
  dc->SelectBrush({BrushStyle::Solid, kBlue});
  dc->Ellipse(box);
  const Region window = Region::FromRect({0, 0, 50, 50});
  const Region shape = Region::Ellipse(box);
  EXPECT_EQ(pixelsOf(*dc, kRed), pixelsOf(shape.Subtract(shape.Shrink(1)).Intersect(window)));
  EXPECT_EQ(pixelsOf(*dc, kBlue), pixelsOf(shape.Shrink(1).Intersect(window)));
  EXPECT_FALSE(pixelsOf(*dc, kRed).empty());
}

TEST(GdiShapes, PolygonFillsAndOutlinesEveryVertex) {
  auto dc = whiteDc(24, 24);
  dc->SelectPen({PenStyle::Solid, 1, kRed});
  dc->SelectBrush({BrushStyle::Solid, kBlue});
  dc->Polygon({{10, 2}, {18, 10}, {10, 18}, {2, 10}});
  for (auto [x, y] : {std::pair{10, 2}, {18, 10}, {10, 18}, {2, 10}}) EXPECT_EQ(dc->GetPixel(x, y), kRed) << x;
  EXPECT_EQ(dc->GetPixel(10, 10), kBlue);
  EXPECT_EQ(dc->GetPixel(3, 3), kWhite);
}

TEST(GdiShapes, PatternBrushUsesTextAndBackgroundColours) {
  // The diagonal hatch: one 0 bit a row, walking right to left.
  Brush hatch{BrushStyle::Pattern, 0, {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F}};
  auto dc = whiteDc(16, 16);
  dc->SetTextColor(kBlack);
  dc->SetBkColor(kWhite);
  dc->FillRgn(Region::FromRect({0, 0, 16, 16}), hatch);
  PixelSet expect;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if ((x + y) % 8 == 7) expect.insert({x, y});
  EXPECT_EQ(pixelsOf(*dc, kBlack), expect);
}

TEST(GdiShapes, HatchedBrushesDrawTheirLinesOverOrBesideTheBackground) {
  struct Case {
    Hatch hatch;
    bool (*on)(int x, int y);
  } cases[] = {
      {Hatch::Horizontal, [](int, int y) { return y % 8 == 0; }},
      {Hatch::Vertical, [](int x, int) { return x % 8 == 0; }},
      {Hatch::FDiagonal, [](int x, int y) { return x % 8 == y % 8; }},
      {Hatch::BDiagonal, [](int x, int y) { return (x + y) % 8 == 7; }},
      {Hatch::Cross, [](int x, int y) { return x % 8 == 0 || y % 8 == 0; }},
      {Hatch::DiagCross, [](int x, int y) { return x % 8 == y % 8 || (x + y) % 8 == 7; }},
  };
  for (const Case &c : cases) {
    for (BkMode mode : {BkMode::Opaque, BkMode::Transparent}) {
      auto dc = whiteDc(16, 16);
      dc->SetBkColor(kGreen);
      dc->SetBkMode(mode);
      dc->FillRgn(Region::FromRect({0, 0, 16, 16}), Brush::Hatched(c.hatch, kBlue));
      PixelSet lines, gaps;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) (c.on(x, y) ? lines : gaps).insert({x, y});
      EXPECT_EQ(pixelsOf(*dc, kBlue), lines) << int(c.hatch);
      EXPECT_EQ(pixelsOf(*dc, mode == BkMode::Opaque ? kGreen : kWhite), gaps) << int(c.hatch);
    }
  }
}

TEST(GdiClip, RegionClipNarrowsDrawingAndExcludeCutsHoles) {
  auto dc = whiteDc(20, 20);
  Region round = Region::Ellipse({0, 0, 20, 20});
  dc->SelectClipRgn(&round);
  dc->FillRect({0, 0, 20, 20}, kRed);
  EXPECT_EQ(pixelsOf(*dc, kRed), pixelsOf(round));
  EXPECT_EQ(dc->GetClipBox(), (Rect{0, 0, 20, 20}));

  dc->FillRect({0, 0, 20, 20}, kWhite);
  dc->SelectClipRgn(nullptr);
  dc->FillRect({0, 0, 20, 20}, kWhite);
  int saved = dc->SaveDC();
  dc->ExcludeClipRect({5, 5, 15, 15});
  dc->IntersectClipRect({0, 0, 20, 10});
  dc->FillRect({0, 0, 20, 20}, kBlue);
  EXPECT_EQ(pixelsOf(*dc, kBlue).size(), size_t(20 * 10 - 10 * 5));
  dc->RestoreDC(saved);
  EXPECT_EQ(dc->GetClipRgn(), nullptr);
  dc->FillRect({0, 0, 20, 20}, kRed);
  EXPECT_EQ(pixelsOf(*dc, kRed).size(), 400u);
}

TEST(GdiText, ExtTextOutSitsOnItsBaselineWithinItsClip) {
  MemoryDc dc(60, 40);
  dc.FillRect({0, 0, 60, 40}, kWhite);
  dc.SelectFont({"Tahoma", 20, 400});
  TextMetrics m = dc.GetTextMetrics();
  EXPECT_GT(m.ascent, m.descent);
  EXPECT_EQ(m.height, m.ascent + m.descent);
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(kBlack);
  dc.ExtTextOut(2, 30, {0, 0, 60, 40}, "H");
  // The H stands on the baseline: ink reaches the row above 30, not below.
  bool above = false, below = false;
  for (int x = 0; x < 60; ++x) {
    above |= dc.GetPixel(x, 29) == kBlack;
    below |= dc.GetPixel(x, 31) == kBlack;
  }
  EXPECT_TRUE(above);
  EXPECT_FALSE(below);

  RecordingDc rec;
  rec.SelectFont({"x", 20, 400});
  EXPECT_EQ(rec.GetTextMetrics(), (TextMetrics{20, 15, 5, 10, 10}));
  rec.ExtTextOut(3, 15, {0, 0, 50, 20}, "ab");
  EXPECT_EQ(rec.calls().back().toString(), "ExtTextOut(3, 15, 0, 0, 50, 20, \"ab\")");
}

TEST(GdiPie, SweepsCounterClockwiseFromTheStartRay) {
  // A 40 x 40 pie centred on (20, 20). From 9 o'clock to 6 o'clock,
  // counter-clockwise on the screen: the lower-left quarter only.
  struct Case {
    const char *name;
    Point start, end;
    std::vector<std::pair<int, int>> in, out;
  };
  const Case cases[] = {
      {"9 to 6: lower left", {0, 20}, {20, 40}, {{8, 30}, {12, 24}}, {{30, 30}, {30, 10}, {10, 10}}},
      {"6 to 9: three quarters", {20, 40}, {0, 20}, {{30, 30}, {30, 10}, {10, 10}}, {{8, 30}, {12, 24}}},
      {"3 to 12: upper right", {40, 20}, {20, 0}, {{30, 10}}, {{10, 10}, {10, 30}, {30, 30}}},
      // The radial points need not lie on the ellipse: only their rays count.
      {"rays from far points", {-100, 20}, {20, 400}, {{8, 30}}, {{30, 30}, {10, 10}}},
      // Equal points, or points on one ray: the whole disc.
      {"equal points", {0, 19}, {0, 19}, {{8, 30}, {30, 30}, {30, 10}, {10, 10}}, {}},
      {"one ray", {0, 20}, {-50, 20}, {{8, 30}, {30, 30}, {30, 10}, {10, 10}}, {}},
  };
  for (const Case &c : cases) {
    auto dc = whiteDc(40, 40);
    dc->SelectPen({PenStyle::Solid, 1, kRed});
    dc->SelectBrush({BrushStyle::Solid, kBlue});
    dc->Pie({0, 0, 40, 40}, c.start, c.end);
    for (auto [x, y] : c.in) EXPECT_EQ(dc->GetPixel(x, y), kBlue) << c.name << " " << x << "," << y;
    for (auto [x, y] : c.out) EXPECT_EQ(dc->GetPixel(x, y), kWhite) << c.name << " " << x << "," << y;
  }
  // The outline runs along the arc and both radii, in the pen's colour.
  auto dc = whiteDc(40, 40);
  dc->SelectPen({PenStyle::Solid, 1, kRed});
  dc->SelectBrush({BrushStyle::Solid, kBlue});
  dc->Pie({0, 0, 40, 40}, {0, 20}, {20, 40});
  // Pixels belong to the pie by their centres: the column left of x = 20
  // holds the radius to 6 o'clock.
  EXPECT_EQ(dc->GetPixel(19, 39), kRed);  // arc end at 6 o'clock
  EXPECT_EQ(dc->GetPixel(0, 20), kRed);   // arc start at 9 o'clock
  EXPECT_EQ(dc->GetPixel(10, 20), kRed);  // the radius to 9 o'clock
  EXPECT_EQ(dc->GetPixel(19, 30), kRed);  // the radius to 6 o'clock
  EXPECT_EQ(dc->GetPixel(20, 30), kWhite);
  const Region shape = Region::Pie({0, 0, 40, 40}, {0, 20}, {20, 40});
  EXPECT_EQ(pixelsOf(*dc, kBlue), pixelsOf(shape.Shrink(1)));

  RecordingDc rec;
  rec.Pie({1, 2, 3, 4}, {5, 6}, {7, 8});
  EXPECT_EQ(rec.calls().back().toString(), "Pie(1, 2, 3, 4, 5, 6, 7, 8)");
}

TEST(GdiText, EscapementTurnsTheTextAboutItsTopLeft) {
  // "HHHH" 16 high from (20, 70): unturned it runs to the right; at 900 it
  // runs upwards with the cell's bottom facing right; at 2700 downwards with
  // the bottom facing left.
  struct Case {
    int escapement;
    Rect inkBox;     // where all its ink lies
    Rect emptyBox;   // where none does
  };
  const Case cases[] = {
      {0, {20, 70, 90, 88}, {0, 0, 100, 68}},
      {900, {19, 0, 38, 72}, {0, 0, 19, 100}},
      {2700, {2, 68, 22, 100}, {22, 0, 100, 100}},
  };
  for (const Case &c : cases) {
    MemoryDc dc(100, 100);
    dc.FillRect({0, 0, 100, 100}, kWhite);
    dc.SetBkMode(BkMode::Transparent);
    Font f{"Arial", 16, 700};
    f.escapement = c.escapement;
    dc.SelectFont(f);
    dc.TextOut(20, 70, "HHHH");
    PixelSet ink = pixelsOf(dc, kBlack);
    ASSERT_GT(ink.size(), 20u) << c.escapement;
    for (auto [x, y] : ink) {
      EXPECT_TRUE(c.inkBox.contains(x, y)) << c.escapement << " ink at " << x << "," << y;
      EXPECT_FALSE(c.emptyBox.contains(x, y)) << c.escapement << " ink at " << x << "," << y;
    }
  }
  // The measure is that of the unturned line; an opaque background fills
  // the turned cell.
  MemoryDc dc(100, 100);
  dc.FillRect({0, 0, 100, 100}, kWhite);
  Font f{"Arial", 16, 700};
  dc.SelectFont(f);
  Size flat = dc.GetTextExtent("HHHH");
  f.escapement = 900;
  dc.SelectFont(f);
  EXPECT_EQ(dc.GetTextExtent("HHHH"), flat);
  dc.SetBkColor(kGreen);
  dc.TextOut(20, 70, "HHHH");
  EXPECT_EQ(dc.GetPixel(34, 70 - flat.cx / 2), kGreen);  // below the glyphs, inside the cell
  EXPECT_EQ(dc.GetPixel(28, 75), kWhite);
  EXPECT_EQ(dc.GetPixel(18, 60), kWhite);
  EXPECT_EQ(dc.GetPixel(40, 60), kWhite);

  RecordingDc rec;
  rec.SelectFont(f);
  EXPECT_EQ(rec.calls().back().toString(), "SelectFont(16, 700, 0, 0, 900, \"Arial\")");
  EXPECT_EQ(rec.GetTextMetrics().aveCharWidth, 8);
}

}  // namespace
