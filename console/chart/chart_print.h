// Printing the chart in twips. GDI's MM_TWIPS mapping (1/1440 inch, y
// growing upwards, the logical origin at the device's top-left corner) has
// no counterpart in platform::gdi, whose DCs work in device pixels: TwipsDc
// takes the GDI calls of the print routines in twips and draws them on a DC
// in device pixels at a given resolution. Points on the page have negative
// y; rectangles may come in any corner order, as GDI's mapped rectangles do.
#pragma once

#include <string>
#include <vector>

#include "console/chart/chart.h"
#include "platform/gdi.h"

namespace chart {

class TwipsDc {
 public:
  // `device` is the page in pixels at `dpi` dots an inch, its (0, 0) the
  // page's top-left corner. Like a printer's DC it starts with a readable
  // font of its own: 12-point "Arial".
  TwipsDc(Dc &device, int dpi);

  Dc &device() { return device_; }
  int dpi() const { return dpi_; }

  // Twips to device pixels (rounded) and back.
  int toPixels(long long twips) const;
  int toTwips(long long pixels) const;
  Point toDevice(int x, int y) const { return {toPixels(x), toPixels(-(long long)y)}; }

  // Pen widths and font heights are in twips.
  platform::gdi::Pen SelectPen(const platform::gdi::Pen &pen);
  platform::gdi::Brush SelectBrush(const platform::gdi::Brush &brush) { return device_.SelectBrush(brush); }
  platform::gdi::Font SelectFont(const platform::gdi::Font &font);
  COLORREF SetTextColor(COLORREF color) { return device_.SetTextColor(color); }
  // Metrics of the selected font in twips.
  platform::gdi::TextMetrics GetTextMetrics();

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Rectangle(int left, int top, int right, int bottom);
  void Ellipse(int left, int top, int right, int bottom);
  void Pie(int left, int top, int right, int bottom, Point start, Point end);
  void Polygon(const std::vector<Point> &points);
  // Text with its cell's top-left corner at (x, y): the cell lies below y.
  void TextOut(int x, int y, const std::string &text);
  // Text centred in the rectangle's width at its top (the print routines'
  // message for an unknown type).
  void CentredText(int left, int top, int right, const std::string &text);

 private:
  platform::gdi::Rect deviceBox(int left, int top, int right, int bottom) const;
  Dc &device_;
  int dpi_;
  platform::gdi::Pen pen_;
  platform::gdi::Font font_;
};

}  // namespace chart
