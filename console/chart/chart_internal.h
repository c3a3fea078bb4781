// What the chart's drawing files share: truncation, fonts, pens and brushes
// selected for one drawing and put back after it, and colour shades.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "console/chart/chart.h"

namespace chart::detail {

using platform::gdi::Brush;
using platform::gdi::BrushStyle;
using platform::gdi::Font;
using platform::gdi::Pen;
using platform::gdi::PenStyle;
using platform::gdi::RGB;

// A real truncated toward zero, held within int (NaN gives 0).
inline int Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return int(v);
}

// A long long held within int.
inline int Clip(long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// The chart's fonts: "Arial", bold, roman family unless told.
inline Font ArialFont(int height, int escapement = 0, int pitchAndFamily = 0x10) {
  Font f{"Arial", height, 700};
  f.escapement = escapement;
  f.pitchAndFamily = pitchAndFamily;
  return f;
}

inline Pen SolidPen(COLORREF color, int width = 1) { return Pen{PenStyle::Solid, width, color}; }
inline Brush SolidBrush(COLORREF color) { return Brush{BrushStyle::Solid, color, {}}; }

// Selects a pen, brush or font for one drawing and puts the previous one
// back when it goes.
class UsePen {
 public:
  UsePen(Dc &dc, const Pen &pen) : dc_(dc), old_(dc.SelectPen(pen)) {}
  ~UsePen() { dc_.SelectPen(old_); }
  UsePen(const UsePen &) = delete;
  UsePen &operator=(const UsePen &) = delete;

 private:
  Dc &dc_;
  Pen old_;
};

class UseBrush {
 public:
  UseBrush(Dc &dc, const Brush &brush) : dc_(dc), old_(dc.SelectBrush(brush)) {}
  ~UseBrush() { dc_.SelectBrush(old_); }
  UseBrush(const UseBrush &) = delete;
  UseBrush &operator=(const UseBrush &) = delete;

 private:
  Dc &dc_;
  Brush old_;
};

class UseFont {
 public:
  UseFont(Dc &dc, const Font &font) : dc_(dc), old_(dc.SelectFont(font)) {}
  ~UseFont() { dc_.SelectFont(old_); }
  UseFont(const UseFont &) = delete;
  UseFont &operator=(const UseFont &) = delete;

 private:
  Dc &dc_;
  Font old_;
};

// Each of red, green and blue moved by `by`, held within 0 .. 255.
inline COLORREF Shade(COLORREF c, int by) {
  auto part = [by](int v) { return uint8_t(std::clamp(v + by, 0, 255)); };
  return RGB(part(platform::gdi::GetRValue(c)), part(platform::gdi::GetGValue(c)), part(platform::gdi::GetBValue(c)));
}

inline std::string Num(long long v) { return std::to_string(v); }

}  // namespace chart::detail

namespace chart::detail {

// GDI's Rectangle takes its corners in any order.
inline void Box(Dc &dc, int x0, int y0, int x1, int y1) {
  dc.Rectangle({std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
}

}  // namespace chart::detail
