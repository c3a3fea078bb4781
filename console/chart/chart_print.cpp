// The chart on paper: title, legend, axes and body laid out in twips with y
// growing upwards, inside the print area the owner stored. The bodies follow
// the screen drawings with rows mirrored (originY + a where the screen has
// originY - a), twip constants in place of pixel ones and the scales of the
// paper layout.
#include "console/chart/chart_print.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>

#include "console/chart/chart_internal.h"

namespace chart {

using namespace detail;
using platform::gdi::TextMetrics;

// ---------------------------------------------------------------- TwipsDc

TwipsDc::TwipsDc(Dc &device, int dpi) : device_(device), dpi_(dpi > 0 ? dpi : 1440) {
  Font f{"Arial", 240, 400};
  SelectFont(f);
}

int TwipsDc::toPixels(long long twips) const { return Clip(std::llround(double(twips) * dpi_ / 1440.0)); }
int TwipsDc::toTwips(long long pixels) const { return Clip(std::llround(double(pixels) * 1440.0 / dpi_)); }

Pen TwipsDc::SelectPen(const Pen &pen) {
  Pen device = pen;
  device.width = std::max(1, toPixels(pen.width));
  device_.SelectPen(device);
  return std::exchange(pen_, pen);
}

Font TwipsDc::SelectFont(const Font &font) {
  Font device = font;
  device.height = std::max(1, toPixels(std::abs(font.height))) * (font.height < 0 ? -1 : 1);
  device_.SelectFont(device);
  return std::exchange(font_, font);
}

TextMetrics TwipsDc::GetTextMetrics() {
  TextMetrics m = device_.GetTextMetrics();
  return {toTwips(m.height), toTwips(m.ascent), toTwips(m.descent), toTwips(m.aveCharWidth), toTwips(m.maxCharWidth)};
}

void TwipsDc::MoveTo(int x, int y) {
  Point p = toDevice(x, y);
  device_.MoveTo(p.x, p.y);
}

void TwipsDc::LineTo(int x, int y) {
  Point p = toDevice(x, y);
  device_.LineTo(p.x, p.y);
}

platform::gdi::Rect TwipsDc::deviceBox(int left, int top, int right, int bottom) const {
  Point a = toDevice(left, top), b = toDevice(right, bottom);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void TwipsDc::Rectangle(int left, int top, int right, int bottom) { device_.Rectangle(deviceBox(left, top, right, bottom)); }
void TwipsDc::Ellipse(int left, int top, int right, int bottom) { device_.Ellipse(deviceBox(left, top, right, bottom)); }

void TwipsDc::Pie(int left, int top, int right, int bottom, Point start, Point end) {
  // The sweep runs counter-clockwise as the device shows it.
  device_.Pie(deviceBox(left, top, right, bottom), toDevice(start.x, start.y), toDevice(end.x, end.y));
}

void TwipsDc::Polygon(const std::vector<Point> &points) {
  std::vector<Point> device;
  for (const Point &p : points) device.push_back(toDevice(p.x, p.y));
  device_.Polygon(device);
}

void TwipsDc::TextOut(int x, int y, const std::string &text) {
  Point p = toDevice(x, y);
  device_.TextOut(p.x, p.y, text);
}

void TwipsDc::CentredText(int left, int top, int right, const std::string &text) {
  platform::gdi::Rect r = deviceBox(left, top, right, top - 400);
  device_.DrawText(text, r, platform::gdi::DT_CENTER | platform::gdi::DT_SINGLELINE);
}

// ---------------------------------------------------------------- printer

namespace {

int Div(long long a, long long b) { return b == 0 ? 0 : Clip(a / b); }

// Selects a pen, brush or font into the twips device for the scope and
// selects the old one back at its end.
template <typename Tool>
class UseTwips {
 public:
  // wait-ok: not select(2): a drawing tool is chosen
  UseTwips(TwipsDc &dc, const Tool &tool) : dc_(dc), old_(select(dc, tool)) {}
  // wait-ok: not select(2): a drawing tool is chosen
  ~UseTwips() { select(dc_, old_); }

 private:
  // wait-ok: not select(2): a drawing tool is chosen
  static Tool select(TwipsDc &dc, const Tool &tool) {
    if constexpr (std::is_same_v<Tool, Pen>) return dc.SelectPen(tool);
    else if constexpr (std::is_same_v<Tool, Brush>) return dc.SelectBrush(tool);
    else return dc.SelectFont(tool);
  }
  TwipsDc &dc_;
  Tool old_;
};
using UseTwipsPen = UseTwips<Pen>;
using UseTwipsBrush = UseTwips<Brush>;
using UseTwipsFont = UseTwips<Font>;

Font TimesFont(int height, int weight) {
  Font f{"Times New Roman", height, weight};
  f.pitchAndFamily = 1;
  return f;
}

}  // namespace

class ChartPrinter {
 public:
  ChartPrinter(CGraph &g, TwipsDc &dc) : g_(g), dc_(dc) {}

  int PrintGraph();

 private:
  int PrintLegend();
  void PrintAxis();
  void PrintAxis2D();
  void PrintAxis3D();
  void PrintTitles(bool threeD);
  void PrintSeriesLabel(int x, const std::string &label, bool threeD);
  void PrintSeries();
  void PrintBars();
  void PrintStackedBars(bool threeD);
  void PrintBar3D();
  void PrintLines();
  void PrintLine3D();
  void PrintScatter();
  void PrintBoxes();
  void PrintPies(bool threeD);
  void Face(const std::vector<Point> &points, COLORREF color);
  void Bar3DFaces(int x0, int top, int x1, int bottom, int d, COLORREF c, bool vertical, int farShift);
  int TitleSize() const;
  void Line(int x0, int y0, int x1, int y1) {
    dc_.MoveTo(x0, y0);
    dc_.LineTo(x1, y1);
  }

  CGraph &g_;
  TwipsDc &dc_;
};

int CGraph::PrintGraph(TwipsDc &dc) { return ChartPrinter(*this, dc).PrintGraph(); }

int ChartPrinter::TitleSize() const {
  int h = 16;
  if (g_.maxWidth_ > g_.maxHeight_)
    while (h > 2 && (long long)CharCount(g_.yAxisLabel_) * (h / 2) > g_.maxHeight_) h -= 2;
  else
    while (h > 2 && (long long)CharCount(g_.xAxisLabel_) * (h / 2) > g_.maxWidth_) h -= 2;
  return h;
}

int ChartPrinter::PrintGraph() {
  auto &[left, top, right, bottom] = g_.printArea_;
  // 1.
  g_.maxHeight_ = top - bottom;
  g_.maxWidth_ = right - left;
  // 2. Title.
  {
    UseTwipsFont font(dc_, TimesFont(480, 700));
    dc_.TextOut(g_.maxWidth_ / 2 + left - (CharCount(g_.graphTitle_) / 2) * 20, top - 50, g_.graphTitle_);
  }
  // 3. Plot rectangle.
  const int type = g_.graphType_;
  if (type == PieChart || type == Pie3DChart) {
    g_.xAxisWidth_ = right - left;
    g_.yAxisHeight_ = g_.maxHeight_;
    g_.originX_ = left;
    g_.originY_ = -bottom;
  } else {
    const int h = TitleSize();
    TextMetrics tm;
    {
      UseTwipsFont rotated(dc_, ArialFont(h * 20, 900));
      tm = dc_.GetTextMetrics();
    }
    const int w = tm.aveCharWidth;
    int b = tm.height + 50;
    if ((g_.vertical_ == 1 && g_.xAxisLabel_.empty()) || (g_.vertical_ == 0 && g_.yAxisLabel_.empty())) b = 0;
    if (g_.vertical_ == 1) {
      g_.originX_ = Clip((long long)Num(g_.maxTick_).size() * w + left + b + 100);
      g_.originY_ = g_.xLabelAngle_ != 0 ? Clip(bottom + b + (long long)g_.xAxisLabelLength_ * b) : bottom + 2 * b + 50;
    } else {
      g_.originX_ = Clip((long long)g_.xAxisLabelLength_ * w + left + b);
      g_.originY_ = bottom + 2 * b + 50;
    }
    g_.yAxisHeight_ = top - 20 - g_.originY_ - 200;
    g_.xAxisWidth_ = g_.maxWidth_ - g_.originX_ - 100;
  }
  // 4. Legend, always at the right.
  if (g_.hasLegend_) g_.xAxisWidth_ = PrintLegend() - g_.originX_ - 200;
  // 5, 6.
  if (type != PieChart) PrintAxis();
  PrintSeries();
  // 7.
  bottom -= 90;
  return bottom;
}

int ChartPrinter::PrintLegend() {
  const auto [left, top, right, bottom] = g_.printArea_;
  int a;
  {
    UseTwipsFont heading(dc_, TimesFont(240, 400));
    a = dc_.GetTextMetrics().aveCharWidth;
  }
  const int m = top + (bottom - top) / 2;
  const int k = ((g_.groupCount_ + 1) / 2) * 240 + 300;
  const int T = m + k, R = right - 100;
  g_.legendWidth_ = Clip((long long)g_.legend_.GetLegendLength() * a + 1000);
  const int Lx = R - g_.legendWidth_;
  dc_.Rectangle(Lx, T, R, m - k);
  {
    UseTwipsFont heading(dc_, TimesFont(240, 400));
    dc_.TextOut(Lx + g_.legendWidth_ / 2 - 360, T - 160, "Legend");
  }
  UseTwipsFont entry(dc_, TimesFont(200, 400));
  const TextMetrics em = dc_.GetTextMetrics();
  for (int i = 0; i < g_.groupCount_; ++i) {
    const int row = T - i * em.height;
    dc_.TextOut(Lx + 100, row - 500, g_.legend_.GetLegendText(i));
    UseTwipsBrush brush(dc_, SolidBrush(g_.GetColor(i)));
    dc_.Rectangle(Clip(Lx + ((long long)g_.maxLegendLength_ * em.maxCharWidth) / 2 + 50), row - 560, R - 100, row - 680);
  }
  return Lx;
}

void ChartPrinter::PrintTitles(bool threeD) {
  const int h = TitleSize();
  const auto [left, top, right, bottom] = g_.printArea_;
  TextMetrics rot, plain;
  {
    UseTwipsFont use(dc_, ArialFont(h * 20, 2700));
    rot = dc_.GetTextMetrics();
  }
  {
    UseTwipsFont use(dc_, ArialFont(h * 20));
    plain = dc_.GetTextMetrics();
  }
  const bool v = g_.vertical_ == 1;
  const std::string &side = v ? g_.yAxisLabel_ : g_.xAxisLabel_;
  const std::string &under = v ? g_.xAxisLabel_ : g_.yAxisLabel_;
  const int ls = CharCount(side), lu = CharCount(under);
  if (!side.empty()) {
    const int y = threeD && v ? top - g_.maxHeight_ / 2 - ls * rot.aveCharWidth / 2
                              : top - g_.maxHeight_ / 2 - (ls / 2) * rot.height;
    UseTwipsFont use(dc_, ArialFont(h * 20, 2700));
    dc_.TextOut(left + 10, y, side);
  }
  if (!under.empty()) {
    const int c = v ? rot.height : (g_.yAxisLabel_.empty() ? 0 : plain.height + 50);
    UseTwipsFont use(dc_, ArialFont(h * 20));
    dc_.TextOut(g_.originX_ + g_.xAxisWidth_ / 2 - (lu / 2) * plain.aveCharWidth, bottom + c + 50, under);
  }
}

void ChartPrinter::PrintSeriesLabel(int x, const std::string &label, bool threeD) {
  const int a = g_.xLabelAngle_, fx = g_.xTickFontSize_, oY = g_.originY_;
  if (a == 0) {
    dc_.TextOut(x - (CharCount(label) / 2) * fx * 10, oY - 160, label);
    return;
  }
  UseTwipsFont use(dc_, ArialFont(fx * 20, threeD ? a * 10 : 3600 - a * 10));
  if (a >= 180) {
    dc_.TextOut(x + fx * 10, oY - 160, label);
  } else {
    const int w = dc_.GetTextMetrics().aveCharWidth;
    dc_.TextOut(x - fx * 10, Clip(oY - fx * 10 - (long long)g_.xAxisLabelLength_ * w), label);
  }
}

void ChartPrinter::PrintAxis() {
  const COLORREF old = dc_.SetTextColor(RGB(0, 0, 0));
  switch (g_.graphType_) {
    case BarChart:
    case LineChart:
    case ScatterChart:
    case BoxWhiskerChart:
    case StackedBarChart:
    case WideLineChart: PrintAxis2D(); break;
    case Bar3DChart:
    case Line3DChart:
    case StackedBar3DChart: PrintAxis3D(); break;
    default: break;
  }
  dc_.SetTextColor(old);
}

void ChartPrinter::PrintAxis2D() {
  const int oX = g_.originX_, oY = g_.originY_, W = g_.xAxisWidth_, H = g_.yAxisHeight_;
  const int n = int(g_.series_.size()), N = g_.tickCount_, st = g_.tickStep_, mn = g_.minTick_;
  const int fx = g_.xTickFontSize_, fy = g_.yTickFontSize_;
  const bool sc = g_.graphType_ == ScatterChart, v = g_.vertical_ == 1;
  const Pen grid = SolidPen(RGB(128, 128, 128), 1);
  Line(oX, oY, oX, oY + H);
  Line(oX, oY, oX + W, oY);
  PrintTitles(false);
  // The vertical axis: values (or the scatter chart's numbers) ...
  if (v || sc) {
    const int s = Div(H - 100, N);
    for (int i = 1; i <= N; ++i) {
      const int y = oY + i * s;
      Line(oX - 60, y, oX + 60, y);
      if (g_.gridLines_ && v) {
        UseTwipsPen pen(dc_, grid);
        Line(oX, y, oX + W, y);
      }
      const std::string t = Num(sc && !v ? (long long)i * st : (long long)i * st + mn);
      const int x = sc && !v ? oX - CharCount(t) * fy * 10 - 200 : oX - CharCount(t) * (fy / 2) * 20 - 200;
      UseTwipsFont font(dc_, ArialFont(fy * 20));
      dc_.TextOut(x, y + 120, t);
      g_.printLastYTick_ = y;
    }
  } else {
    // ... or the series, upwards.
    const int slot = Div(H - 50, n);
    for (int i = 1; i <= n; ++i) {
      const int y = oY + i * slot - slot / 2;
      Line(oX - 60, y, oX + 60, y);
      const std::string &label = g_.series_[size_t(i - 1)]->GetLabel();
      UseTwipsFont font(dc_, ArialFont(fy * 20, 0, 0x11));
      dc_.TextOut(oX - CharCount(label) * fy * 10 - 200, y + 120, label);
      g_.printLastYTick_ = y;
    }
  }
  // The horizontal axis: series columns, or numbered columns.
  if (v && !sc) {
    const int slot = Div(W, n);
    for (int i = 1; i <= n; ++i) {
      const int x = oX + i * slot - slot / 2;
      Line(x, oY - 60, x, oY + 60);
      PrintSeriesLabel(x, g_.series_[size_t(i - 1)]->GetLabel(), false);
      g_.printLastXTick_ = x;
    }
  } else {
    const int sx = Div(W - 200, N);
    for (int i = 1; i <= N; ++i) {
      const int x = oX + i * sx;
      Line(x, oY - 60, x, oY + 60);
      if (g_.gridLines_ && !sc) {
        UseTwipsPen pen(dc_, grid);
        Line(x, oY, x, oY + H);
      }
      const std::string t = Num((long long)i * st);
      if (g_.xLabelAngle_ != 0 && !sc) {
        UseTwipsFont use(dc_, ArialFont(fx * 20, g_.xLabelAngle_ * 10));
        if (g_.xLabelAngle_ >= 180) {
          dc_.TextOut(x + fx * 10, oY - 160, t);
        } else {
          const int w = dc_.GetTextMetrics().aveCharWidth;
          dc_.TextOut(x - fx * 10, Clip(oY - fx * 10 - (long long)g_.xAxisLabelLength_ * w), t);
        }
      } else {
        UseTwipsFont use(dc_, ArialFont(fx * 20));
        const int c = dc_.GetTextMetrics().aveCharWidth;
        dc_.TextOut(x - CharCount(t) * c / 2, oY - 160, t);
      }
      g_.printLastXTick_ = x;
    }
  }
}

void ChartPrinter::PrintAxis3D() {
  const bool v = g_.vertical_ == 1;
  const int n = int(g_.series_.size()), N = g_.tickCount_, st = g_.tickStep_;
  const int fy = g_.yTickFontSize_;
  // The fixed ratio 0.05 on paper.
  const int d = Trunc((v ? g_.yAxisHeight_ : g_.xAxisWidth_) * 0.05);
  g_.depth_ = d;
  g_.xAxisWidth_ -= d;
  g_.yAxisHeight_ -= d;
  const int oX = g_.originX_, oY = g_.originY_, W = g_.xAxisWidth_, H = g_.yAxisHeight_;
  Line(oX + d, oY + d, oX + d, oY + d + H);
  Line(oX + d, oY + d, oX + d + W, oY + d);
  const int e = Trunc(d * 0.5), below = Trunc(d * 0.25);
  Line(oX, oY - e, oX, oY + H);
  Line(oX - e, oY, oX + W, oY);
  Line(oX, oY, oX + d, oY + d);
  Line(oX, oY + H, oX + d, oY + H + d);
  Line(oX + W, oY, oX + W + d, oY + d);
  dc_.MoveTo(oX + d, oY + H + d);
  dc_.LineTo(oX + W + d, oY + H + d);
  dc_.LineTo(oX + W + d, oY + d);
  PrintTitles(true);
  const Pen grid = SolidPen(RGB(128, 128, 128), 1), light = SolidPen(RGB(225, 225, 225), 1);
  auto depthGrid = [&](const Pen &pen, int x, int y, int bx, int by) {
    if (!g_.gridLines_) return;
    UseTwipsPen use(dc_, pen);
    dc_.MoveTo(x, y);
    dc_.LineTo(x + d, y + d);
    dc_.LineTo(bx, by);
  };
  if (v) {
    const int s = Div(H, N);
    for (int i = 1; i <= N; ++i) {
      const int y = oY + i * s;
      Line(oX - e, y, oX, y);
      depthGrid(grid, oX, y, oX + W + d, y + d);
      const std::string t = Num((long long)i * st);
      {
        UseTwipsFont font(dc_, ArialFont(fy * 20));
        dc_.TextOut(oX - CharCount(t) * (fy / 2) * 20 - 200, y + 120, t);
      }
      g_.printLastYTick_ = y;
      const int y2 = oY + Trunc(i * s * 0.5) + Trunc(s * (i - 1) * 0.5);
      Line(oX - e, y2, oX, y2);
      depthGrid(light, oX, y2, oX + W + d, y2 + d);
    }
    const int slot = Div(W, n);
    for (int i = 1; i <= n; ++i) {
      const int x = oX + i * slot;
      dc_.MoveTo(x, oY - e);
      dc_.LineTo(x, oY);
      dc_.LineTo(x + d, oY + d);
      PrintSeriesLabel(x - slot / 2, g_.series_[size_t(i - 1)]->GetLabel(), true);
      g_.printLastXTick_ = x - slot / 2;
    }
  } else {
    const int slot = Div(H - 50, n);
    for (int i = 1; i <= n; ++i) {
      const int y = oY + i * slot;
      dc_.MoveTo(oX - e, y);
      dc_.LineTo(oX, y);
      dc_.LineTo(oX + d, y + d);
      const std::string &label = g_.series_[size_t(i - 1)]->GetLabel();
      UseTwipsFont font(dc_, ArialFont(fy * 20, 0, 0x11));
      dc_.TextOut(oX - CharCount(label) * fy * 10, y + 120, label);
      g_.printLastYTick_ = y;
    }
    const int sx = Div(W - 200, N);
    for (int i = 1; i <= N; ++i) {
      const int x = oX + i * sx;
      Line(x, oY - below, x, oY);
      depthGrid(grid, x, oY, x + d, oY + H + d);
      const std::string t = Num((long long)i * st);
      {
        UseTwipsFont use(dc_, ArialFont(g_.xTickFontSize_ * 20));
        const int c = dc_.GetTextMetrics().aveCharWidth;
        dc_.TextOut(x - CharCount(t) * c / 2, oY - 160, t);
      }
      g_.printLastXTick_ = x;
      const int x2 = oX + Trunc(i * sx * 0.5) + Trunc(sx * (i - 1) * 0.5);
      Line(x2, oY - below, x2, oY);
      depthGrid(light, x2, oY, x2 + d, oY + H + d);
    }
  }
}

void ChartPrinter::PrintSeries() {
  const bool body = !g_.series_.empty();
  switch (g_.graphType_) {
    case BarChart: if (body) PrintBars(); return;
    case StackedBarChart: if (body) PrintStackedBars(false); return;
    case Bar3DChart: if (body) PrintBar3D(); return;
    case StackedBar3DChart: if (body) PrintStackedBars(true); return;
    case LineChart:
    case WideLineChart: if (body) PrintLines(); return;
    case Line3DChart: if (body) PrintLine3D(); return;
    case ScatterChart: if (body) PrintScatter(); return;
    case BoxWhiskerChart: if (body) PrintBoxes(); return;
    case PieChart: if (body) PrintPies(false); return;
    case Pie3DChart: if (body) PrintPies(true); return;
    default: break;
  }
  // Unknown type: the message on the page and in the log, no box.
  {
    UseTwipsFont font(dc_, ArialFont(320));
    const auto [left, top, right, bottom] = g_.printArea_;
    dc_.CentredText(left, top - (top - bottom) / 2 + 200, right, kNoGraphTypeToPrint);
  }
  g_.LogOnce(kNoGraphTypeToPrint);
}

void ChartPrinter::Face(const std::vector<Point> &points, COLORREF color) {
  UseTwipsPen pen(dc_, SolidPen(color, 1));
  UseTwipsBrush brush(dc_, SolidBrush(color));
  dc_.Polygon(points);
}

void ChartPrinter::PrintBars() {
  if (!g_.HasRange() || g_.groupCount_ <= 0) return;
  const int n = int(g_.series_.size()), G = g_.groupCount_;
  const bool v = g_.vertical_ == 1;
  const int K = v ? g_.xAxisWidth_ : g_.yAxisHeight_, V = v ? g_.yAxisHeight_ : g_.xAxisWidth_;
  const int slot = K / n;
  const double scale = (V - 100) * 1.0 / ((long long)g_.maxTick_ - g_.minTick_);
  const int barW = Trunc(slot * 0.6 / G), groupW = G * barW;
  for (int i = 1; i <= n; ++i) {
    const int c = v ? g_.originX_ + i * slot - slot / 2 : g_.originY_ + i * slot - slot / 2;
    for (int j = 0; j < G; ++j) {
      const int value = g_.series_[size_t(i - 1)]->GetData(j);
      if (value < 0) continue;
      const int L = BarLength(value, g_.minTick_, scale, MinRule::M1, Cap::Full, V);
      const int a = c - groupW / 2 + j * barW;
      UseTwipsBrush brush(dc_, SolidBrush(g_.GetColor(j)));
      if (v)
        dc_.Rectangle(a, g_.originY_ + L, a + barW, g_.originY_);
      else
        dc_.Rectangle(g_.originX_, a + barW, g_.originX_ + L, a);
    }
  }
}

void ChartPrinter::Bar3DFaces(int x0, int top, int x1, int bottom, int d, COLORREF c, bool vertical, int farShift) {
  // Paper rows grow upwards: the top face is above `top`.
  const std::vector<Point> topFace = {{x0, top}, {x1, top}, {x1 + d - farShift, top + d}, {x0 + d - farShift, top + d}};
  const std::vector<Point> sideFace = {{x1, top}, {x1, bottom}, {x1 + d - farShift, bottom + d}, {x1 + d - farShift, top + d}};
  if (vertical) {
    Face(sideFace, Shade(c, -35));
    Face(topFace, Shade(c, 35));
  } else {
    Face(topFace, Shade(c, -35));
    Face(sideFace, Shade(c, 35));
  }
}

void ChartPrinter::PrintBar3D() {
  if (!g_.HasRange() || g_.groupCount_ <= 0) return;
  const int n = int(g_.series_.size()), G = g_.groupCount_, d = g_.depth_;
  const bool v = g_.vertical_ == 1;
  const long long range = (long long)g_.maxTick_ - g_.minTick_;
  const int slot = v ? (g_.xAxisWidth_ - 100) / n : g_.yAxisHeight_ / n;
  const double scale = v ? g_.yAxisHeight_ / double(range) : (g_.xAxisWidth_ - 200) / double(range);
  const int V = v ? g_.yAxisHeight_ : g_.xAxisWidth_;
  const int barW = Trunc(slot * 0.8 / G), groupW = G * barW;
  for (int i = 1; i <= n; ++i) {
    const int c = v ? g_.originX_ + i * slot - slot / 2 : g_.originY_ + i * slot - slot / 2;
    for (int j = 0; j < G; ++j) {
      const int value = g_.series_[size_t(i - 1)]->GetData(j);
      if (value < 0) continue;
      const int L = BarLength(value, g_.minTick_, scale, MinRule::M1, Cap::Full, V);
      const COLORREF col = g_.GetColor(j);
      int x0, x1, top, bottom;
      if (v) {
        x0 = c - groupW / 2 + j * barW;
        x1 = x0 + barW;
        bottom = g_.originY_;
        top = g_.originY_ + L;
      } else {
        bottom = c - groupW / 2 + j * barW;
        top = bottom + barW;
        x0 = g_.originX_;
        x1 = g_.originX_ + L;
      }
      {
        UseTwipsPen pen(dc_, SolidPen(col, 1));
        UseTwipsBrush brush(dc_, SolidBrush(col));
        dc_.Rectangle(x0, top, x1, bottom);
      }
      Bar3DFaces(x0, top, x1, bottom, d, col, v, v ? 0 : G - j);
    }
  }
}

void ChartPrinter::PrintStackedBars(bool threeD) {
  if (!g_.HasRange()) return;
  const int n = int(g_.series_.size());
  const bool v = g_.vertical_ == 1;
  const int K = v ? g_.xAxisWidth_ : g_.yAxisHeight_, V = v ? g_.yAxisHeight_ : g_.xAxisWidth_;
  const int slot = K / n;
  const double scale = (threeD ? (v ? V : V - 10) : V - 100) * 1.0 / ((long long)g_.maxTick_ - g_.minTick_);
  const int barW = Trunc(slot * (threeD ? 0.8 : 0.6));
  for (int i = 1; i <= n; ++i) {
    const int c = v ? g_.originX_ + i * slot - slot / 2 : g_.originY_ + i * slot - slot / 2;
    long long edge = v ? g_.originY_ : g_.originX_;
    for (int j = 0; j < g_.groupCount_; ++j) {
      const int value = g_.series_[size_t(i - 1)]->GetData(j);
      if (value < 0) continue;
      const int L = BarLength(value, g_.minTick_, scale, MinRule::M1, Cap::Full, V);
      const COLORREF col = g_.GetColor(j);
      const int a = c - barW / 2, b = a + barW;
      int x0, x1, top, bottom;
      if (v) {
        x0 = a;
        x1 = b;
        bottom = Clip(edge);
        top = Clip(edge + L);
      } else {
        x0 = Clip(edge);
        x1 = Clip(edge + L);
        bottom = a;
        top = b;
      }
      edge += L;
      {
        std::optional<UseTwipsPen> pen;
        if (threeD) pen.emplace(dc_, SolidPen(col, 1));
        UseTwipsBrush brush(dc_, SolidBrush(col));
        dc_.Rectangle(x0, top, x1, bottom);
      }
      if (threeD) Bar3DFaces(x0, top, x1, bottom, g_.depth_, col, v, 0);
    }
  }
}

void ChartPrinter::PrintLines() {
  if (!g_.HasRange()) return;
  const int n = int(g_.series_.size());
  const bool v = g_.vertical_ == 1, wide = g_.graphType_ == WideLineChart;
  const long long range = (long long)g_.maxTick_ - g_.minTick_;
  const int slot = (v ? g_.xAxisWidth_ : g_.yAxisHeight_) / n;
  const double s = range == g_.yAxisHeight_ ? g_.tickStep_ * 15.0 : double(g_.tickStep_) * g_.yAxisHeight_ / double(range);
  const int F = Trunc(g_.tickCount_ * s);
  const double scale = (g_.xAxisWidth_ - 100) / double(range);
  for (int j = 0; j < g_.groupCount_; ++j) {
    const COLORREF color = g_.GetColor(j);
    std::optional<Point> previous;
    for (int i = 1; i <= n; ++i) {
      const int value = g_.series_[size_t(i - 1)]->GetData(j);
      if (value < 0) continue;
      Point p;
      if (v) {
        int h = g_.maxTick_ == 0 ? 0 : Trunc(double(F) * double((long long)value - g_.minTick_) / g_.maxTick_);
        if (value > 0 && h < 1) h = Trunc(s);
        p = {g_.originX_ + i * slot - slot / 2, Clip((long long)g_.originY_ + h)};
      } else {
        int L = Trunc(double(Trunc(range * scale)) * double((long long)value - g_.minTick_) / double(range));
        if (value > 0 && L < 1) L = Trunc(scale);
        p = {Clip((long long)g_.originX_ + L), g_.originY_ + i * slot - slot / 2};
      }
      if (previous) {
        UseTwipsPen pen(dc_, SolidPen(color, wide ? 40 : 20));
        Line(previous->x, previous->y, p.x, p.y);
      }
      if (!wide) {
        UseTwipsBrush brush(dc_, SolidBrush(color));
        dc_.Ellipse(p.x + 60, p.y + 60, p.x - 60, p.y - 60);
      }
      previous = p;
    }
  }
}

void ChartPrinter::PrintLine3D() {
  if (!g_.HasRange() || g_.groupCount_ <= 0) return;
  const int n = int(g_.series_.size()), d = g_.depth_, t = d / 5;
  const bool v = g_.vertical_ == 1;
  const long long range = (long long)g_.maxTick_ - g_.minTick_;
  for (int j = 0; j < g_.groupCount_; ++j) {
    const COLORREF c = g_.GetColor(j);
    std::optional<Point> P;
    for (int i = 1; i <= n; ++i) {
      const int value = g_.series_[size_t(i - 1)]->GetData(j);
      if (value < 0) continue;
      Point Q;
      if (v) {
        const int slot = (g_.xAxisWidth_ - 100) / n;
        const int s = Trunc(g_.yAxisHeight_ / double(range));
        int h = Clip(((long long)value - g_.minTick_) * s);
        if (value > 0 && h < 1) h = s;
        Q = {g_.originX_ + i * slot - slot / 2, Clip((long long)g_.originY_ + h)};
      } else {
        const int slot = g_.yAxisHeight_ / n;
        const double scale = (g_.xAxisWidth_ - 200) / double(range);
        const int L = BarLength(value, g_.minTick_, scale, MinRule::M1, Cap::Full, INT_MAX);
        Q = {Clip((long long)g_.originX_ + L), g_.originY_ + i * slot - slot / 2};
      }
      if (P) {
        if (v) {
          Face({*P, {P->x, P->y - t}, {Q.x, Q.y - t}, Q}, c);
          Face({*P, {P->x + d, P->y + d}, {Q.x + d, Q.y + d}, Q}, Shade(c, 35));
        } else {
          Face({*P, {P->x - t, P->y}, {Q.x - t, Q.y}, Q}, c);
          Face({*P, {P->x + d, P->y + t}, {Q.x + d, Q.y + t}, Q}, Shade(c, 35));
        }
      }
      P = Q;
    }
    if (P) {
      const Point Q = *P;
      if (v)
        Face({Q, {Q.x + d, Q.y + d}, {Q.x + d, Q.y + d - t}, {Q.x, Q.y - t}}, Shade(c, -35));
      else
        Face({Q, {Q.x + d, Q.y + t}, {Q.x + d - t, Q.y + t}, {Q.x - t, Q.y}}, Shade(c, -35));
    }
  }
}

void ChartPrinter::PrintScatter() {
  if (g_.maxTick_ == 0) return;
  const double ys = (g_.printLastYTick_ - g_.originY_) / double(g_.maxTick_);
  const double xs = (g_.printLastXTick_ - g_.originX_) / double(g_.maxTick_);
  UseTwipsBrush black(dc_, SolidBrush(RGB(0, 0, 0)));
  for (const auto &s : g_.series_) {
    const int x = Clip((long long)Trunc(s->GetFirstGroup() * xs) + g_.originX_);
    const int y = Clip((long long)g_.originY_ + Trunc(s->GetFirstValue() * ys));
    dc_.Ellipse(x - 60, y + 60, x + 60, y - 60);
  }
}

void ChartPrinter::PrintBoxes() {
  if (!g_.HasRange()) return;
  const int n = int(g_.series_.size());
  const bool v = g_.vertical_ == 1;
  const double scale = ((v ? g_.yAxisHeight_ : g_.xAxisWidth_) - 60) / double((long long)g_.maxTick_ - g_.minTick_);
  auto p = [&](int s) { return Trunc(s * scale); };
  UseTwipsBrush black(dc_, SolidBrush(RGB(0, 0, 0)));
  const Pen median = SolidPen(RGB(255, 0, 0), 20);
  for (int i = 1; i <= n; ++i) {
    const CGraphSeries &s = *g_.series_[size_t(i - 1)];
    const int m = s.GetDataCount();
    g_.groupCount_ = m;
    if (m == 0) continue;
    std::vector<int> values;
    for (int k = 0; k < m; ++k) values.push_back(s.GetData(k));
    const BoxStats st = BoxStatistics(values);
    if (v) {
      const int slot = g_.xAxisWidth_ / n, w = Trunc(slot * 0.8);
      const int c = g_.originX_ + i * slot - slot / 2, x0 = c - w / 2, x1 = x0 + w;
      auto Y = [&](int value) { return Clip((long long)g_.originY_ + p(value)); };
      dc_.Rectangle(x0, Y(st.maximum), x1, Y(st.maximum) - 60);
      dc_.Rectangle(x0, Y(st.minimum), x1, Y(st.minimum) + 60);
      dc_.Rectangle(c - 40, Y(st.maximum), c + 40, Y(st.minimum) + 60);
      dc_.Rectangle(x0, Y(st.upperQuartile), x1, Y(st.lowerQuartile));
      UseTwipsPen pen(dc_, median);
      Line(x0, Y(st.median), x1, Y(st.median));
    } else {
      const int slot = g_.yAxisHeight_ / n, w = Trunc(slot * 0.8);
      const int c = g_.originY_ + i * slot - slot / 2, y0 = c - w / 2, y1 = c + w - w / 2;
      auto X = [&](int value) { return Clip((long long)g_.originX_ + p(value)); };
      dc_.Rectangle(X(st.maximum) - 60, y0, X(st.maximum), y1);
      dc_.Rectangle(X(st.minimum) + 60, y0, X(st.minimum), y1);
      dc_.Rectangle(X(st.minimum) + 60, c - 40, X(st.maximum), c + 40);
      dc_.Rectangle(X(st.upperQuartile), y0, X(st.lowerQuartile), y1);
      UseTwipsPen pen(dc_, median);
      Line(X(st.median), y0, X(st.median), y1);
    }
  }
}

void ChartPrinter::PrintPies(bool threeD) {
  // The screen pie laid out around the same centre, its rows turned over
  // about that centre for the upward page (which the mapping to the device
  // turns back, so the page shows what the screen shows).
  const int n = int(g_.series_.size());
  const TextMetrics tm = dc_.GetTextMetrics();
  const int cellW = tm.maxCharWidth + 50, lineH = tm.height + 30;
  int s = std::min(g_.xAxisWidth_, g_.yAxisHeight_) / n;
  s -= 3 * cellW;
  const int r = s / 3;
  const int d = threeD ? Trunc(r * g_.depthRatio_) : 0;
  const int top = g_.printArea_[1];
  const int cy = top - g_.yAxisHeight_ / 2 - 500 - d;
  auto flip = [&](Point p) { return Point{p.x, 2 * cy - p.y}; };
  for (int i = 1; i <= n; ++i) {
    const CGraphSeries &series = *g_.series_[size_t(i - 1)];
    std::vector<int> values;
    for (int k = 0; k < g_.groupCount_; ++k) values.push_back(series.GetData(k));
    const int x0 = n == 1 ? g_.originX_ + g_.xAxisWidth_ / 2 - r
                          : g_.originX_ + (2 * i - 1) * ((g_.xAxisWidth_ / n) / 2) + 15 - r;
    const int cx = x0 + r;
    const std::string label = series.GetLabel();
    {
      std::optional<UseTwipsFont> font;
      if (!threeD) font.emplace(dc_, ArialFont(g_.xTickFontSize_ * 20));
      dc_.TextOut(cx - (CharCount(label) / 2) * (g_.xTickFontSize_ / 2) * 20, cy - r - lineH - 600 - d, label);
    }
    // Screen-form layout: rows below cy are page rows above it after flip.
    PieLayout pie = LayPie(values, x0, cy, r, cellW, lineH, threeD);
    if (pie.slices.empty()) continue;
    if (threeD && d > 0) {
      // The wall: each slice on the circle one depth lower on the page,
      // in the darker shade, under the top.
      PieLayout wall = LayPie(values, x0 + d, cy + d, r, cellW, lineH, true);
      for (size_t k = 0; k < wall.slices.size(); ++k) {
        const COLORREF c = Shade(g_.GetColor(wall.slices[k].group), -35);
        UseTwipsPen pen(dc_, SolidPen(c, 1));
        UseTwipsBrush brush(dc_, SolidBrush(c));
        const PieSlice &w = wall.slices[k], &t = pie.slices[k];
        dc_.Polygon({flip(w.start), flip(w.end), flip(t.end), flip(t.start)});
        const Point a = flip({x0 + d, cy + d - r}), b = flip({x0 + d + 2 * r, cy + d + r});
        dc_.Pie(a.x, a.y, b.x, b.y, flip(w.start), flip(w.end));
      }
    }
    const Point a = flip({x0, cy - r}), b = flip({x0 + 2 * r, cy + r});
    for (const PieSlice &sl : pie.slices) {
      const COLORREF c = g_.GetColor(sl.group);
      UseTwipsPen pen(dc_, SolidPen(c, 1));
      UseTwipsBrush brush(dc_, SolidBrush(c));
      dc_.Pie(a.x, a.y, b.x, b.y, flip(sl.start), flip(sl.end));
    }
    // Labels: the screen's push rule, then turned over; the text offset
    // of 5 becomes 50.
    UseTwipsBrush black(dc_, SolidBrush(RGB(0, 0, 0)));
    for (size_t j = 0; j < pie.labels.size(); ++j) {
      CGraphPieLabel &l = pie.labels[j];
      if (l.quadrant == 1 || l.quadrant == 2) l.textOrigin.x += 45;
      for (int guard = 0; guard < 10000; ++guard) {
        const CGraphPieLabel *hit = nullptr;
        for (size_t e = 0; e < j && !hit; ++e) {
          const CGraphPieLabel &o = pie.labels[e];
          if (l.textOrigin.x > o.textOrigin.x && l.textOrigin.x < o.textOrigin.x + cellW &&
              l.textOrigin.y > o.textOrigin.y && l.textOrigin.y < o.textOrigin.y + lineH)
            hit = &o;
        }
        if (!hit) break;
        const int by = l.quadrant <= 1 ? lineH : -lineH;
        l.textOrigin.y = hit->textOrigin.y + by;
        l.lineEnd.y = hit->lineEnd.y + by;
      }
      const Point s0 = flip(l.lineStart), s1 = flip(l.lineEnd);
      Line(s0.x, s0.y, s1.x, s1.y);
      // Turning the rows over keeps the picture as the screen has it, so
      // the cell's top-left stays its top-left.
      const Point t = flip(l.textOrigin);
      dc_.TextOut(t.x, t.y, l.text);
    }
  }
}

}  // namespace chart
