// Line charts (with markers, wide, 3-D ribbons), the scatter chart and the
// box-and-whisker chart.
#include <algorithm>
#include <optional>

#include "console/chart/chart.h"
#include "console/chart/chart_internal.h"

namespace chart {

using namespace detail;

namespace {

void Line(Dc &dc, Point a, Point b) {
  dc.MoveTo(a.x, a.y);
  dc.LineTo(b.x, b.y);
}

}  // namespace

void CGraph::DrawLineChart(Dc &dc) {
  const int n = int(series_.size());
  if (n == 0 || !HasRange()) return;
  const bool v = vertical_ == 1;
  const long long range = (long long)maxTick_ - minTick_;
  const bool wide = graphType_ == WideLineChart;
  const int slot = (v ? xAxisWidth_ : yAxisHeight_) / n;
  const double scale = v ? (wide ? yAxisHeight_ : yAxisHeight_ - 10) / double(range) : xAxisWidth_ / double(range);
  for (int j = 0; j < groupCount_; ++j) {
    const COLORREF color = GetColor(j);
    std::optional<Point> previous;
    for (int i = 1; i <= n; ++i) {
      const int value = series_[size_t(i - 1)]->GetData(j);
      if (value < 0) continue;
      Point p;
      int h = Trunc(double((long long)value - minTick_) * scale);
      if (value > minTick_ && h < 1) h = Trunc(scale);
      if (v) {
        if (h > originY_) h = Clip((long long)Trunc(range * scale) + 5);
        p = {originX_ + i * slot - slot / 2, originY_ - h};
      } else {
        p = {originX_ + h, originY_ + slot / 2 - i * slot};
      }
      if (wide) {
        if (previous) {
          UsePen pen(dc, SolidPen(color, 2));
          Line(dc, *previous, p);
        }
      } else {
        if (previous) {
          UsePen pen(dc, SolidPen(color));
          Line(dc, {previous->x + 2, previous->y - 1}, {p.x - 3, p.y - 1});
        }
        UseBrush brush(dc, SolidBrush(color));
        dc.Ellipse({p.x - 3, p.y - 3, p.x + 3, p.y + 3});
      }
      previous = p;
    }
  }
}

void CGraph::DrawWideLineChart(Dc &dc) { DrawLineChart(dc); }

void CGraph::DrawLine3DChart(Dc &dc) {
  const int n = int(series_.size()), G = groupCount_;
  if (n == 0 || G <= 0 || !HasRange()) return;
  const long long range = (long long)maxTick_ - minTick_;
  const double scale = yAxisHeight_ / double(range);
  const int step = depth_ / G;
  const Pen edgePen = SolidPen(RGB(0, 0, 0), 2), facePen = SolidPen(RGB(0, 0, 0));
  for (int j = 0; j < G; ++j) {
    const int off = (G - j) * step;
    const COLORREF c = GetColor(j), light = Shade(c, 35), dark = Shade(c, -55);
    auto F = [&](Point p) { return Point{p.x + off, p.y - off}; };
    auto B = [&](Point p) { return Point{p.x + off - step, p.y - off + step}; };
    Point P{originX_ + lineStartX_, originY_ - lineStartY_};
    for (int i = 1; i <= n; ++i) {
      const int value = series_[size_t(i - 1)]->GetData(j);
      if (value < 0) continue;
      int h = Trunc(double((long long)value - minTick_) * scale);
      if (value > minTick_ && h < 1) h = Trunc(scale);
      if (h > originY_) h = Clip((long long)Trunc(range * scale) + 5);
      const Point Q{Clip((long long)(xAxisWidth_ / n + 1) * i + originX_), originY_ - h};
      {
        UsePen pen(dc, edgePen);
        Line(dc, F(P), F(Q));
        Line(dc, B(P), B(Q));
        Line(dc, B(P), F(P));
        Line(dc, B(Q), F(Q));
        const int dx = Q.x - P.x, dy = P.y - Q.y;
        if (dx == dy) Line(dc, F(Q), B(Q));
      }
      const int dx = Q.x - P.x, dy = P.y - Q.y;
      if (dx != dy) {
        const bool darker = (dy < dx && dx < 0) || (0 < dx && dx < dy);
        UsePen pen(dc, facePen);
        UseBrush brush(dc, SolidBrush(darker ? dark : light));
        dc.Polygon({F(P), B(P), B(Q), F(Q)});
      }
      P = Q;
    }
  }
}

void CGraph::DrawScatterChart(Dc &dc) {
  // The scales divide by the range's maximum.
  if (series_.empty() || maxTick_ == 0) return;
  const double yScale = (quadrant_ <= 2 ? originY_ - lastYTick_ : lastYTick_ - originY_) / double(maxTick_);
  const double xScale = (lastXTick_ - originX_) / double(maxTick_);
  UseBrush black(dc, SolidBrush(RGB(0, 0, 0)));
  for (const auto &s : series_) {
    const int x = Clip((long long)Trunc(s->GetFirstGroup() * xScale) + originX_);
    const int y = Clip((long long)originY_ - Trunc(s->GetFirstValue() * yScale));
    dc.Ellipse({x - 3, y - 3, x + 3, y + 3});
  }
}

void CGraph::DrawBoxWhiskerChart(Dc &dc) {
  const int n = int(series_.size());
  if (n == 0 || !HasRange()) return;
  const bool v = vertical_ == 1;
  const double scale = ((v ? yAxisHeight_ : xAxisWidth_) - 10) / double((long long)maxTick_ - minTick_);
  auto p = [&](int s) { return Trunc(s * scale); };
  const Pen medianPen = SolidPen(RGB(255, 0, 0));
  UseBrush black(dc, SolidBrush(RGB(0, 0, 0)));
  for (int i = 1; i <= n; ++i) {
    const CGraphSeries &s = *series_[size_t(i - 1)];
    const int m = s.GetDataCount();
    groupCount_ = m;
    if (m == 0) continue;  // no values, no figure
    std::vector<int> values;
    for (int g = 0; g < m; ++g) values.push_back(s.GetData(g));
    const BoxStats st = BoxStatistics(values);
    if (v) {
      const int slot = xAxisWidth_ / n, w = Trunc(slot * 0.8);
      const int c = originX_ + i * slot - slot / 2, x0 = c - w / 2, x1 = x0 + w;
      auto Y = [&](int value) { return originY_ - p(value); };
      Box(dc, x0, Y(st.maximum), x1, Y(st.maximum) + 3);
      Box(dc, x0, Y(st.minimum), x1, Y(st.minimum) - 3);
      Box(dc, c - 2, Y(st.maximum), c + 2, Y(st.minimum) - 3);
      Box(dc, x0, Y(st.upperQuartile), x1, Y(st.lowerQuartile));
      UsePen pen(dc, medianPen);
      Line(dc, {x0, Y(st.median)}, {x1, Y(st.median)});
    } else {
      const int slot = yAxisHeight_ / n, w = Trunc(slot * 0.8);
      const int c = originY_ + slot / 2 - i * slot, y0 = c - w / 2, y1 = c + w - w / 2;
      auto X = [&](int value) { return originX_ + p(value); };
      Box(dc, X(st.maximum) - 3, y0, X(st.maximum), y1);
      Box(dc, X(st.minimum) + 3, y0, X(st.minimum), y1);
      Box(dc, X(st.minimum) + 3, c - 2, X(st.maximum), c + 2);
      Box(dc, X(st.upperQuartile), y0, X(st.lowerQuartile), y1);
      UsePen pen(dc, medianPen);
      Line(dc, {X(st.median), y0}, {X(st.median), y1});
    }
  }
}

}  // namespace chart
