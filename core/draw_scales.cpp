// The frame of a graph with scales: axes, time labels, value labels, grid.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/draw.h"
#include "core/draw_internal.h"
#include "platform/clock.h"

using platform::gdi::BkMode;
using platform::gdi::COLORREF;
using platform::gdi::Pen;
using platform::gdi::PenStyle;
using namespace platform::gdi;  // DT_ flags, RGB
using draw_detail::ToInt;

namespace {

constexpr const char *kWeekdays[7] = {"Sun", "Mon", "Tues", "Wed", "Thur", "Fri", "Sat"};
constexpr const char *kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Format(const char *format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "%.0f" for 0, "-%.0f" for a time before now.
std::string Before(double value) { return Format(value == 0 ? "%.0f" : "-%.0f", value); }

tm LocalTime(int64_t seconds) {
  time_t t = time_t(seconds);
  tm local{};
  localtime_r(&t, &local);
  return local;
}

// The colour a quarter of the way from the background to the scale colour.
COLORREF GridColour(COLORREF back, COLORREF scale) {
  auto mix = [](int b, int s) { return uint8_t(std::lround(b + (s - b) / 4.0)); };
  return RGB(mix(GetRValue(back), GetRValue(scale)), mix(GetGValue(back), GetGValue(scale)),
             mix(GetBValue(back), GetBValue(scale)));
}

// Milliseconds a time unit of the mode stands for; 0 for modes without time
// labels.
double UnitMs(uint8_t mode, uint32_t liveUnit) {
  switch (mode) {
    case 0:
    case 255: return liveUnit;
    case 1: return 300000;
    case 2: return 1800000;
    case 3: return 10800000;
    case 4: return 64800000;
    default: return 0;
  }
}

class Frame {
 public:
  Frame(Draw::Dc &dc, Draw::Rect rect, float xScale, uint8_t type, COLORREF scale, COLORREF back)
      : dc_(dc), L(rect.left), T(rect.top), R(rect.right), B(rect.bottom), xScale_(xScale), type_(type),
        axis_{PenStyle::Solid, 1, scale}, grid_{PenStyle::Dot, 1, GridColour(back, scale)} {}

  void Line(int x0, int y0, int x1, int y1) {
    dc_.MoveTo(x0, y0);
    dc_.LineTo(x1, y1);
  }
  void GridLine(int x0, int y0, int x1, int y1) {
    dc_.SelectPen(grid_);
    Line(x0, y0, x1, y1);
    dc_.SelectPen(axis_);
  }
  bool Gridded() const { return type_ == 3 || type_ == 4; }

  // A label centred on x in a line whose top is `top`.
  void Label(int x, int top, const std::string &text) {
    const platform::gdi::Size size = dc_.GetTextExtent(text);
    dc_.DrawText(text, Draw::Rect{x - size.cx, top, x + size.cx, top + size.cy}, DT_CENTER | DT_SINGLELINE | DT_NOCLIP);
  }
  void Caption(const std::string &text, int height) {
    dc_.DrawText(text, Draw::Rect{L + 5, B - height, R - 5, B}, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  }

  void LiveAxis(double unitMs);
  void CalendarAxis(uint8_t mode);
  void MonthAxis(int64_t now, int record, int W);
  void AutomaticAxis(double secondsPerPixel, const char *title, uint32_t lookBack, int captionHeight);
  void ValueLabels(double top, double bottom, int zeroLine, int columnWidth);

  Draw::Dc &dc_;
  const int L, T, R, B;
  const float xScale_;
  const uint8_t type_;
  const Pen axis_;
  const Pen grid_;
};

void Frame::LiveAxis(double unitMs) {
  const int W = R - L - 45;
  const int Q = W / 4;
  const int labelWidth = dc_.GetTextExtent(Format("%.0f", 4 * std::floor(Q * unitMs / 1000))).cx;
  const int k = labelWidth ? W / (2 * labelWidth) : 0;
  const int S = (k == 0 || labelWidth == 0) ? W : W / k;
  // Whole seconds a step.
  const double seconds = std::floor(S * unitMs / (1000.0 * xScale_));
  const double step = seconds * 1000.0 * xScale_ / unitMs;
  // Under a second a step (or no time unit) leaves no whole-second label.
  if (!(step > 0) || !std::isfinite(step)) return;
  const int n = ToInt(std::floor(W / step));
  for (int i = 0; i < n; ++i) {
    const int x = ToInt(std::floor(R - i * step - 40));
    Label(x, B - 24, Before(i * step * unitMs / (1000.0 * xScale_)));
    Line(x, B - 29, x, B - 24);
    if (Gridded() && i > 0) GridLine(x, B - 30, x, T + 5);
  }
}

void Frame::CalendarAxis(uint8_t mode) {
  static constexpr int kRecord[4] = {300, 1800, 10800, 64800};
  static constexpr int kMajor[4] = {72, 96, 56, 120};
  static constexpr int kMinor[4] = {12, 12, 0, 40};
  const int record = kRecord[mode - 1], major = kMajor[mode - 1], minor = kMinor[mode - 1];

  tzset();
  const int64_t zone = ::timezone;  // seconds west of UTC, daylight saving not applied
  const int64_t now = platform::clock::wallTime();
  const int64_t day = now - (now % 86400 + 86400) % 86400;
  int64_t b0 = 0;
  switch (mode) {
    case 1: b0 = now - (now % 21600 + 21600) % 21600 + zone; break;
    case 2: b0 = day + zone; break;
    case 3: b0 = day - int64_t(LocalTime(day + zone).tm_wday) * 86400 + zone; break;
    case 4: {
      const double y = LocalTime(day + zone).tm_yday;
      b0 = day - int64_t(std::floor((y - 91.3125 * std::floor(y / 91.3125)) * 86400)) + zone;
      break;
    }
  }
  const int64_t k = (now - b0) / record;
  const int W = R - L - 45;
  const tm first = LocalTime(b0);

  for (int j = 0; j < (W - k * xScale_) / (major * xScale_); ++j) {
    const int x = ToInt(std::floor(R - 40 - (k + int64_t(j) * major) * double(xScale_)));
    std::string text;
    if (mode == 1) {
      text = std::to_string(((first.tm_hour - 6 * j) % 24 + 24) % 24);
    } else if (mode == 2) {
      text = kWeekdays[((first.tm_wday - 2 * j) % 7 + 7) % 7];
    } else if (mode == 3) {
      const tm sunday = LocalTime(b0 - int64_t(j) * 7 * 86400);
      text = std::to_string(sunday.tm_mon + 1) + "/" + std::to_string(sunday.tm_mday);
    }
    if (!text.empty()) Label(x, B - 24, text);
    Line(x, B - 29, x, B - 24);
    if (Gridded() && j > 0) GridLine(x, B - 30, x, T + 5);
  }

  if (mode == 4) {
    MonthAxis(now, record, W);
    return;
  }
  if (minor == 0) return;
  const int64_t km = k % minor;
  for (int j = 0; j < (W - km * xScale_) / (minor * xScale_); ++j) {
    const int x = ToInt(std::floor(R - 40 - (km + int64_t(j) * minor) * double(xScale_)));
    Line(x, B - 29, x, B - 26);
  }
}

void Frame::MonthAxis(int64_t now, int record, int W) {
  // Months are 28 to 31 days long: a mark every 30 days would give one
  // month two marks and skip another. Each mark sits on the local midnight
  // that starts a calendar month, from the current month back, and carries
  // that month's name.
  if (!(xScale_ > 0)) return;
  const tm today = LocalTime(now);
  for (int m = 0; m < 1200; ++m) {
    tm first{};
    first.tm_year = today.tm_year;
    first.tm_mon = today.tm_mon - m;  // mktime carries the year
    first.tm_mday = 1;
    first.tm_isdst = -1;
    const time_t start = mktime(&first);
    if (start == time_t(-1)) return;
    const int64_t back = (now - int64_t(start)) / record;
    if (back * double(xScale_) >= W) return;
    const int x = ToInt(std::floor(R - 40 - back * double(xScale_)));
    Line(x, B - 29, x, B - 26);
    Label(x, B - 24, kMonths[first.tm_mon]);
  }
}

void Frame::AutomaticAxis(double secondsPerPixel, const char *title, uint32_t lookBack, int captionHeight) {
  const int inset = type_ == 4 ? 40 : 10;
  const int span = R - inset - L - 5;
  const int Q = span / 4;
  const double total = std::floor(Q * secondsPerPixel);
  double unit = 1;
  double step = total;
  const char *word = "Secs";
  if (total > 86400) {
    unit = 86400, word = "Days";
  } else if (total > 3600) {
    unit = 3600, word = "Hours";
  } else if (total > 60) {
    unit = 60, word = "Mins";
  }
  step = std::floor(total / unit) * unit;
  Caption(std::string(title ? title : "") + " (" + word + ")", captionHeight);

  const double pixels = step / secondsPerPixel;
  // A span of less than one unit, or no time unit at all, has no step.
  if (!(pixels > 0) || !std::isfinite(pixels)) return;
  const int64_t base = int64_t(lookBack) / int64_t(unit);
  const double shift = double(int64_t(lookBack) % int64_t(unit)) / secondsPerPixel;
  const int textHeight = dc_.GetTextExtent("1").cy;
  for (int i = 0; i < span / pixels; ++i) {
    const int x = ToInt(std::floor(R - i * pixels - inset + shift));
    if (x > R - inset) continue;
    const std::string text = Before(std::round(base + i * pixels * secondsPerPixel / unit));
    const platform::gdi::Size size = dc_.GetTextExtent(text);
    dc_.DrawText(text, Draw::Rect{x - size.cx, B - 29, x + size.cx, B - 26 + textHeight},
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    Line(x, B - 29, x, B - 24);
    if (type_ == 4 && i > 0) GridLine(x, B - 30, x, T + 5);
  }
}

void Frame::ValueLabels(double top, double bottom, int zeroLine, int columnWidth) {
  const int H2 = B - T - 35;
  const int th = dc_.GetTextExtent("1").cy;
  if (th == 0) return;
  const int nMax = ToInt(std::floor(H2 / (1.2 * th)));
  if (nMax <= 0) return;
  const int P0 = H2 / nMax;
  const double v = (top - bottom) / H2;
  // An empty or upside-down range has no step.
  if (P0 == 0 || !(v > 0)) return;

  const double d = P0 * v;
  const double m = std::pow(10.0, std::floor(std::log10(d)));
  double stepValue = 0;
  for (int j = 2; j <= 100; ++j) {
    const double a = std::floor(j * d / m), b = std::floor(d / m);
    if (a != b) {
      stepValue = (a - b) * m;
      break;
    }
  }
  if (!(stepValue > 0)) return;
  double P = stepValue / v;
  int n = ToInt(std::floor(H2 / P + 0.5));
  if (n > nMax) {
    P *= 2;
    n = ToInt(std::floor(H2 / P + 0.5));
  }
  const int k0 = ToInt(std::floor((zeroLine - T) / P - n + 0.5));

  auto label = [&](double value, int y, bool grid) {
    dc_.DrawText(draw_detail::ScaleValueText(value), Draw::Rect{R - columnWidth + 6, y - th, R, y + th},
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    Line(R - columnWidth + 1, y, R - columnWidth + 4, y);
    if (grid) GridLine(L + 5, y, R - 40, y);
  };
  for (int k = k0; k <= k0 + n; ++k) {
    const double value = k * P * v;
    const int y = ToInt(std::floor(zeroLine - k * P));
    if (y >= T + 5 && y <= B - 30) label(value, y, Gridded() && k != k0);
    const int mirror = ToInt(std::floor(zeroLine + k * P));
    if (mirror > T + 5 && mirror < B - 30) label(-value, mirror, Gridded() && k != k0);
  }
}

}  // namespace

std::string draw_detail::ScaleValueText(double value) {
  const double magnitude = std::fabs(value);
  double number = 0;
  char prefix = ' ';
  if (magnitude >= 1) {
    const int g = std::min(4, int(std::floor(std::floor(std::log10(magnitude)) / 3)));
    prefix = " kMGT"[g];
    number = value / std::pow(1000.0, g);
  } else if (magnitude > 0) {
    static constexpr double kFloor[4] = {1e-3, 1e-6, 1e-9, 1e-12};
    int g = 0;
    while (g < 4 && magnitude < kFloor[g]) ++g;
    prefix = "munpf"[g];
    number = value * std::pow(1000.0, g + 1);
  }
  if (number == 0) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f%c", number, prefix);
  return text;
}

void Draw::DrawMeterScalesV2(Dc &dc, Rect rect, float xScale, float yScale, SampleValueStruct fixedTop,
                             SampleValueStruct fixedBottom, bool autoTop, bool autoBottom,
                             SampleValueStruct &autoTopValue, SampleValueStruct &autoBottomValue, int zeroLine,
                             uint8_t mode, uint8_t type, SampleValueStruct, uint32_t liveUnit, uint32_t scaleColour,
                             uint32_t backColour, const char *title, uint32_t lookBack) {
  const bool alarm = mode == 255;
  const int inset = alarm ? 10 : 40;
  // The caption line is as high as a line of the caller's font.
  const int captionHeight = dc.GetTextExtent("1yB").cy;

  dc.SaveDC();
  dc.SelectFont({"Tahoma", 12, 400, false, false});
  dc.SetTextColor(scaleColour);
  dc.SetBkMode(BkMode::Transparent);
  Frame f(dc, rect, xScale, type, scaleColour, backColour);
  dc.SelectPen(f.axis_);
  const int L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;

  const double top = (autoTop ? autoTopValue : fixedTop).AsDouble();
  const double bottom = (autoBottom ? autoBottomValue : fixedBottom).AsDouble();

  // Zero axis and value axis with their arrows.
  const int yA = std::max(std::min(zeroLine, B - 30), T + 5);
  f.Line(R - inset + 1, yA, L + 5, yA);
  if (bottom < 0) {
    f.Line(L + 5, yA, L + 10, yA + 3);
    dc.LineTo(L + 8, yA);
  }
  if (top > 0) {
    f.Line(L + 5, yA, L + 10, yA - 3);
    dc.LineTo(L + 8, yA);
  }
  f.Line(R - inset, B - 29, R - inset, T + 5);
  if (top > 0) {
    f.Line(R - inset, T + 5, R - inset + 3, T + 10);
    dc.LineTo(R - inset, T + 8);
  }
  if (bottom < 0) {
    f.Line(R - inset, B - 29, R - inset + 3, B - 35);
    dc.LineTo(R - inset, B - 33);
  }

  // Time axis.
  const double unitMs = UnitMs(mode, liveUnit);
  if (mode <= 4 || alarm) {
    if (type == 4) {
      f.AutomaticAxis(unitMs / 1000.0 / xScale, title, lookBack, captionHeight);
    } else if (alarm) {
      f.AutomaticAxis(liveUnit, title, lookBack, captionHeight);
    } else if (mode == 0) {
      f.Caption("Second", captionHeight);
      f.LiveAxis(unitMs);
    } else {
      static constexpr const char *kCaptions[4] = {"Hours", "Days", "Weeks", "Quarters"};
      f.Caption(kCaptions[mode - 1], captionHeight);
      f.CalendarAxis(mode);
    }
  }

  // Value labels; the alarm graph has none unless it is labelled as type 4.
  if (!(alarm && (type == 2 || type == 3))) {
    double shownTop = top / yScale, shownBottom = bottom / yScale;
    if (!(shownTop > 0 && shownBottom < 0)) {
      if (autoTop && shownTop < 0) shownTop = 0;
      if (autoBottom && shownBottom >= 0) shownBottom = 0;
    }
    f.ValueLabels(shownTop, shownBottom, zeroLine, inset);
  }

  dc.RestoreDC(-1);
}
