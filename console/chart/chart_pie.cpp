// Flat and 3-D pies: one pie per series, one slice per group with a positive
// value, each with a percentage label on a leader line; labels that would
// overlap are pushed apart first.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "console/chart/chart.h"
#include "console/chart/chart_internal.h"

namespace chart {

using namespace detail;

namespace {

// Degrees to radians as the pies have always turned them (3.14159 / 180).
constexpr double kRadians = 0.017453277777777776;

// The point at angle a (degrees from 9 o'clock, counter-clockwise) on the
// diamond inscribed in the flat pie's square.
Point DiamondPoint(int a, int x0, int cy, int r) {
  const int A = Clip((long long)a * r / 90);
  switch (a / 90) {
    case 0: return {x0 + A, cy + A};
    case 1: return {x0 + A, cy + 2 * r - A};
    case 2: return {x0 + 4 * r - A, cy + 2 * r - A};
    case 3: return {x0 + 4 * r - A, cy + A - 4 * r};
    default: return {x0, cy - 1};
  }
}

// The point at angle a on the circle of radius r around (X, Y).
Point CirclePoint(int a, int X, int Y, int r) {
  const int quarter = a / 90;
  if (quarter >= 4 || quarter < 0) return {X - r, Y - 1};
  const double t = a - 90.0 * quarter;
  const double s = r * std::sin(t * kRadians), c = r * std::sin((90 - t) * kRadians);
  switch (quarter) {
    case 0: return {Trunc(X - c), Trunc(Y + s)};
    case 1: return {Trunc(X + s), Trunc(Y + c)};
    case 2: return {Trunc(X + c), Trunc(Y - s)};
    default: return {Trunc(X - s), Trunc(Y - c)};
  }
}

struct Slice {
  int group;
  int value;
  int endAngle;
  int middleAngle;
};

// The drawn slices of one pie: the groups with a positive value in order,
// their end and middle angles from the running sum.
std::vector<Slice> SlicesOf(const std::vector<int> &values, double total) {
  std::vector<Slice> slices;
  double sum = 0;
  for (int k = 0; k < int(values.size()); ++k) {
    const int v = values[size_t(k)];
    if (v <= 0) continue;
    sum += v;
    const int a = Trunc(360.0 * (sum / total * 100.0) / 100.0);
    const int m = Trunc(360.0 * ((sum - v / 2) / total * 100.0) / 100.0);
    slices.push_back({k, v, a, m});
  }
  return slices;
}

double TotalOf(const std::vector<int> &values) {
  double total = 0;
  for (int v : values) total += v;
  return total;
}

}  // namespace

PieLayout LayPie(const std::vector<int> &values, int x0, int cy, int r, int cellW, int lineH, bool threeD) {
  PieLayout out;
  const double total = TotalOf(values);
  if (!(total > 0) || r <= 0) return out;
  const int cx = x0 + r;
  auto point = [&](int a) { return threeD ? CirclePoint(a, cx, cy, r) : DiamondPoint(a, x0, cy, r); };
  Point prev{x0, cy};
  for (const Slice &sl : SlicesOf(values, total)) {
    if (sl.group == 0) prev.y -= 1;
    const Point cur = point(sl.endAngle);
    out.slices.push_back({sl.group, prev, cur});
    prev = cur;
    int mq = sl.middleAngle / 90;
    if (mq >= 4) mq = 0;
    const Point P = point(sl.middleAngle);
    CGraphPieLabel l;
    l.lineStart = {P.x + (cx - P.x) / 2, P.y + (cy - P.y) / 2};
    const int h = r / 2;
    switch (mq) {
      case 0: l.lineEnd = {P.x - h, P.y + h}; break;
      case 1: l.lineEnd = {P.x + h, P.y + h}; break;
      case 2: l.lineEnd = {P.x + h, P.y - h}; break;
      default: l.lineEnd = {P.x - h, P.y - h}; break;
    }
    switch (mq) {
      case 0: l.textOrigin = {l.lineEnd.x - cellW, l.lineEnd.y}; break;
      case 1: l.textOrigin = {l.lineEnd.x + 5, l.lineEnd.y}; break;
      case 2: l.textOrigin = {l.lineEnd.x + 5, l.lineEnd.y - lineH}; break;
      default: l.textOrigin = {l.lineEnd.x - cellW, l.lineEnd.y - lineH}; break;
    }
    l.quadrant = mq;
    l.text = std::to_string(Trunc(double((long long)sl.value * 100) / total)) + "%";
    out.labels.push_back(std::move(l));
  }
  return out;
}

void CGraph::DrawPieChart(Dc &dc) { DrawPies(dc, false); }
void CGraph::DrawPie3DChart(Dc &dc) { DrawPies(dc, true); }

void CGraph::DrawPies(Dc &dc, bool threeD) {
  const int n = int(series_.size());
  if (n == 0) return;
  const platform::gdi::TextMetrics tm = dc.GetTextMetrics();
  const int cellW = tm.maxCharWidth + 10, lineH = tm.height + 6;
  int s = std::min(xAxisWidth_, yAxisHeight_) / n;
  s -= 3 * cellW;
  const int r = s / 3;
  const int d = threeD ? Trunc(r * depthRatio_) : 0;
  const int cy = (yAxisHeight_ + 60) / 2;
  for (int i = 1; i <= n; ++i) {
    const CGraphSeries &series = *series_[size_t(i - 1)];
    std::vector<int> values;
    for (int k = 0; k < groupCount_; ++k) values.push_back(series.GetData(k));
    const double total = TotalOf(values);
    const int x0 = n == 1 ? originX_ + xAxisWidth_ / 2 - r : originX_ + (2 * i - 1) * ((xAxisWidth_ / n) / 2) + 15 - r;
    const Rect R{x0, cy - r, x0 + 2 * r, cy + r};
    const Rect moved{R.left + d, R.top + d, R.right + d, R.bottom + d};
    const int cx = x0 + r;
    const std::string label = series.GetLabel();
    dc.TextOut(cx - (CharCount(label) * 8) / 2, cy + Trunc(r * 1.5) + lineH + 15, label);
    // Without a positive total or a radius there are no percentages to
    // show (they would divide by zero): the pie has no slices.
    if (!(total > 0) || r <= 0) continue;
    const std::vector<Slice> slices = SlicesOf(values, total);

    if (threeD) {
      // The wall, under the top.
      Point prevMoved{cx + d - r, cy + d}, prevFlat{cx - r, cy};
      int p = 0;
      COLORREF remembered = slices.empty() ? 0 : Shade(GetColor(slices[0].group), -35);
      for (const Slice &sl : slices) {
        if (sl.group == 0) {
          prevMoved.y -= 1;
          prevFlat.y -= 1;
        }
        const Point curMoved = CirclePoint(sl.endAngle, cx + d, cy + d, r), curFlat = CirclePoint(sl.endAngle, cx, cy, r);
        const int q = sl.endAngle / 90;
        COLORREF wall = Shade(GetColor(sl.group), -35);
        if (q < 2 || p < 2) {
          UsePen pen(dc, SolidPen(wall));
          UseBrush brush(dc, SolidBrush(wall));
          dc.Polygon({prevMoved, curMoved, curFlat, prevFlat});
          dc.Pie(moved, prevMoved, curMoved);
        } else {
          UsePen pen(dc, SolidPen(remembered));
          UseBrush brush(dc, SolidBrush(remembered));
          dc.Pie(moved, prevMoved, curMoved);
          dc.Polygon({curMoved, curFlat, prevFlat});
        }
        if (q > 1 && p < 2) remembered = wall;
        p = q;
        prevMoved = curMoved;
        prevFlat = curFlat;
      }
    }

    // The top (or the flat pie), and the labels.
    PieLayout pie = LayPie(values, x0, cy, r, cellW, lineH, threeD);
    for (const PieSlice &sl : pie.slices) {
      const COLORREF c = GetColor(sl.group);
      UsePen pen(dc, SolidPen(c));
      UseBrush brush(dc, SolidBrush(c));
      dc.Pie(R, sl.start, sl.end);
    }
    std::vector<CGraphPieLabel> &labels = pie.labels;

    // Place and draw the labels.
    UseBrush black(dc, SolidBrush(RGB(0, 0, 0)));
    std::unique_ptr<UsePen> pen;
    if (threeD) pen = std::make_unique<UsePen>(dc, SolidPen(RGB(0, 0, 0)));
    for (size_t j = 0; j < labels.size(); ++j) {
      CGraphPieLabel &l = labels[j];
      // Each push moves the label past the one it met, so this ends; the
      // bound only guards against the unforeseen.
      for (int guard = 0; guard < 10000; ++guard) {
        const CGraphPieLabel *hit = nullptr;
        for (size_t e = 0; e < j && !hit; ++e) {
          const CGraphPieLabel &o = labels[e];
          if (l.textOrigin.x > o.textOrigin.x && l.textOrigin.x < o.textOrigin.x + cellW &&
              l.textOrigin.y > o.textOrigin.y && l.textOrigin.y < o.textOrigin.y + lineH)
            hit = &o;
        }
        if (!hit) break;
        if (l.quadrant <= 1) {
          l.textOrigin.y = hit->textOrigin.y + lineH;
          l.lineEnd.y = hit->lineEnd.y + lineH;
        } else {
          l.textOrigin.y = hit->textOrigin.y - lineH;
          l.lineEnd.y = hit->lineEnd.y - lineH;
        }
      }
      dc.MoveTo(l.lineStart.x, l.lineStart.y);
      dc.LineTo(l.lineEnd.x, l.lineEnd.y);
      dc.TextOut(l.textOrigin.x, l.textOrigin.y, l.text);
    }
  }
}

}  // namespace chart
