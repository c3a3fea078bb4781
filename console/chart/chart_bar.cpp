// Bar charts: plain (with four quadrant layouts), stacked, 3-D and stacked
// 3-D, each rising from the x axis or lying along it.
#include <algorithm>
#include <cstdlib>

#include "console/chart/chart.h"
#include "console/chart/chart_internal.h"

namespace chart {

using namespace detail;

int BarLength(long long v, int minTick, double scale, MinRule rule, Cap cap, int axisLength) {
  int L = Trunc(double(v - minTick) * scale);
  if (rule == MinRule::M1 && v > minTick && L < 1) L = Trunc(scale);
  if (rule == MinRule::M0 && L < 1) L = Trunc(scale);
  switch (cap) {
    case Cap::Full: return std::min(L, axisLength);
    case Cap::Half: return std::min(L, axisLength / 2);
    case Cap::SignedHalf: {
      const int h = std::abs(axisLength / 2);
      return std::clamp(L, -h, h);
    }
  }
  return L;
}

namespace {

// The two faces that give a bar its depth d: the top and the right side.
void DepthFaces(Dc &dc, int x0, int top, int x1, int bottom, int d, COLORREF c, bool vertical) {
  const std::vector<Point> topFace = {{x0, top}, {x1, top}, {x1 + d, top - d}, {x0 + d, top - d}};
  const std::vector<Point> sideFace = {{x1, top}, {x1, bottom}, {x1 + d, bottom - d}, {x1 + d, top - d}};
  const COLORREF dark = Shade(c, -35), light = Shade(c, 35);
  auto face = [&](const std::vector<Point> &pts, COLORREF shade) {
    UsePen pen(dc, SolidPen(shade));
    UseBrush brush(dc, SolidBrush(shade));
    dc.Polygon(pts);
  };
  if (vertical) {
    face(sideFace, dark);
    face(topFace, light);
  } else {
    face(topFace, dark);
    face(sideFace, light);
  }
}

void Bar3D(Dc &dc, int x0, int top, int x1, int bottom, int d, COLORREF c, bool vertical) {
  {
    UsePen pen(dc, SolidPen(c));
    UseBrush brush(dc, SolidBrush(c));
    Box(dc, x0, top, x1, bottom);
  }
  DepthFaces(dc, std::min(x0, x1), std::min(top, bottom), std::max(x0, x1), std::max(top, bottom), d, c, vertical);
}

}  // namespace

void CGraph::DrawBarChart(Dc &dc) {
  const int n = int(series_.size()), G = groupCount_;
  if (n == 0 || G <= 0 || !HasRange()) return;
  const bool v = vertical_ == 1;
  const int K = v ? xAxisWidth_ : yAxisHeight_, V = v ? yAxisHeight_ : xAxisWidth_;
  const int slot = K / n;
  const double scale = (V - 10) * 1.0 / ((long long)maxTick_ - minTick_);
  const int barW = Trunc(slot * 0.6 / G), groupW = G * barW;
  const int q = quadrant_ >= 1 && quadrant_ <= 4 ? quadrant_ : 1;
  const int half = n / 2;
  for (int i = 1; i <= n; ++i) {
    const CGraphSeries &s = *series_[size_t(i - 1)];
    const int fromOrigin = v ? originX_ + i * slot - slot / 2 : originY_ - (i * slot - slot / 2);
    const int across = v ? (originX_ - xAxisWidth_ / 2) + i * slot - slot / 2
                         : (originY_ - yAxisHeight_ / 2) + i * slot - slot / 2;
    const int onOrigin = v ? originX_ : originY_;
    int c = fromOrigin;
    MinRule rule = MinRule::M1;
    Cap cap = Cap::Full;
    bool skipNegative = false;
    if (v) {
      switch (q) {
        case 1: skipNegative = true; break;
        case 2:
          c = (i == half + 1 && n % 2 == 1) ? onOrigin : across;
          if (i <= half) {
            rule = MinRule::M0;
            cap = Cap::Half;
          } else if (i > half + 1) {
            cap = Cap::Half;
          }
          break;
        case 3:
          rule = MinRule::None;
          cap = Cap::SignedHalf;
          break;
        default:
          c = (i == half + 1 && n % 2 == 1) ? onOrigin : across;
          rule = i <= half ? MinRule::None : MinRule::M1;
          cap = Cap::SignedHalf;
          break;
      }
    } else {
      switch (q) {
        case 1: break;
        case 2: cap = Cap::SignedHalf; break;
        case 3: c = across; break;
        default:
          c = i == half + 1 ? onOrigin : across;
          cap = Cap::SignedHalf;
          break;
      }
    }
    for (int j = 0; j < G; ++j) {
      const int value = s.GetData(j);
      if (skipNegative && value < 0) continue;
      const int L = BarLength(value, minTick_, scale, rule, cap, V);
      const int a = c - groupW / 2 + j * barW, b = a + barW;
      UseBrush brush(dc, SolidBrush(GetColor(j)));
      if (v)
        Box(dc, a, originY_ - L, b, originY_);
      else
        Box(dc, originX_, a, originX_ + L, b);
    }
  }
}

void CGraph::DrawStackedBarChart(Dc &dc) { DrawStackedBars(dc, 0.6, false); }

void CGraph::DrawStackedBar3DChart(Dc &dc) { DrawStackedBars(dc, 0.8, true); }

void CGraph::DrawStackedBars(Dc &dc, double share, bool threeD) {
  const int n = int(series_.size());
  if (n == 0 || !HasRange()) return;
  const bool v = vertical_ == 1;
  const int K = v ? xAxisWidth_ : yAxisHeight_, V = v ? yAxisHeight_ : xAxisWidth_;
  const int slot = K / n;
  // The flat chart leaves 10 units at the end of the value axis; the 3D
  // chart only when its bars lie horizontally.
  const double scale = (threeD && v ? V : V - 10) * 1.0 / ((long long)maxTick_ - minTick_);
  const int barW = Trunc(slot * share);
  for (int i = 1; i <= n; ++i) {
    const CGraphSeries &s = *series_[size_t(i - 1)];
    const int c = v ? originX_ + i * slot - slot / 2 : originY_ - (i * slot - slot / 2);
    long long edge = v ? originY_ : originX_;
    for (int j = 0; j < groupCount_; ++j) {
      const int value = s.GetData(j);
      if (value < 0) continue;
      const int L = BarLength(value, minTick_, scale, MinRule::M1, Cap::Full, V);
      const int a = c - barW / 2, b = a + barW;
      const int left = v ? a : Clip(edge), top = v ? Clip(edge - L) : a;
      const int right = v ? b : Clip(edge + L), bottom = v ? Clip(edge) : b;
      if (threeD) {
        Bar3D(dc, left, top, right, bottom, depth_, GetColor(j), v);
      } else {
        UseBrush brush(dc, SolidBrush(GetColor(j)));
        Box(dc, left, top, right, bottom);
      }
      edge += v ? -L : L;
    }
  }
}

void CGraph::DrawBar3DChart(Dc &dc) {
  const int n = int(series_.size()), G = groupCount_;
  if (n == 0 || G <= 0 || !HasRange()) return;
  const bool v = vertical_ == 1;
  const int K = v ? xAxisWidth_ : yAxisHeight_, V = v ? yAxisHeight_ : xAxisWidth_;
  const int slot = K / n;
  const double scale = (v ? V : V - 10) * 1.0 / ((long long)maxTick_ - minTick_);
  const int barW = Trunc(slot * 0.8 / G), groupW = G * barW;
  for (int i = 1; i <= n; ++i) {
    const CGraphSeries &s = *series_[size_t(i - 1)];
    const int c = v ? originX_ + i * slot - slot / 2 : originY_ - (i * slot - slot / 2);
    for (int j = 0; j < G; ++j) {
      const int value = s.GetData(j);
      if (value < 0) continue;
      const int L = BarLength(value, minTick_, scale, MinRule::M1, Cap::Full, V);
      if (v) {
        const int x0 = c - groupW / 2 + j * barW;
        Bar3D(dc, x0, originY_ - L, x0 + barW, originY_, depth_, GetColor(j), true);
      } else {
        const int bottom = c + groupW / 2 - j * barW;
        Bar3D(dc, originX_, bottom - barW, originX_ + L, bottom, depth_, GetColor(j), false);
      }
    }
  }
}

}  // namespace chart
