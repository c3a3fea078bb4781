// The chart's axes: axis lines, ticks, tick labels, grid lines, axis titles,
// series labels, and the open box of the 3-D types.
#include <algorithm>

#include "console/chart/chart.h"
#include "console/chart/chart_internal.h"

namespace chart {

using namespace detail;

namespace {

// Integer division that gives 0 instead of dividing by zero (no ticks, no
// series): the ticks then collapse onto the origin and nothing reads past.
int Div(long long a, long long b) { return b == 0 ? 0 : Clip(a / b); }

const Pen kAxisPen = SolidPen(RGB(0, 0, 0), 2);
const Pen kGridPen = SolidPen(RGB(128, 128, 128));
const Pen kLightGridPen = SolidPen(RGB(225, 225, 225));

void Line(Dc &dc, int x0, int y0, int x1, int y1) {
  dc.MoveTo(x0, y0);
  dc.LineTo(x1, y1);
}

// A tick across a vertical axis at row y, or across a horizontal one at x.
void TickV(Dc &dc, int axisX, int y) { Line(dc, axisX - 3, y, axisX + 3, y); }
void TickH(Dc &dc, int x, int axisY) { Line(dc, x, axisY - 3, x, axisY + 3); }

void Text(Dc &dc, const Font &font, int x, int y, const std::string &text) {
  UseFont use(dc, font);
  dc.TextOut(x, y, text);
}

int Len(const std::string &t) { return CharCount(t); }

}  // namespace

// Rule 5: a series label under column x at base row b.
void CGraph::SeriesLabel(Dc &dc, int x, int b, const std::string &label, bool threeD) {
  const int a = xLabelAngle_;
  if (a == 0) {
    if (threeD)
      dc.TextOut(x - Len(label) * 4, b, label);
    else
      Text(dc, ArialFont(xTickFontSize_), x - Len(label) * 4, b, label);
  } else if (a >= 180) {
    Text(dc, ArialFont(xTickFontSize_, a * 10), x + 2, b, label);
  } else {
    UseFont use(dc, ArialFont(xTickFontSize_, a * 10));
    const int c = dc.GetTextMetrics().aveCharWidth;
    dc.TextOut(x - 8, Clip(b + (long long)xAxisLabelLength_ * c), label);
  }
}

// Rule 6: a numeric label under column x at base row b.
void CGraph::ValueLabel(Dc &dc, int x, int b, const std::string &text, int cp) {
  if (xLabelAngle_ == 0)
    Text(dc, ArialFont(xTickFontSize_), x - Len(text) * cp / 2, b, text);
  else
    SeriesLabel(dc, x, b, text, false);
}

void CGraph::DrawAxis(Dc &dc) {
  switch (graphType_) {
    case BarChart:
    case LineChart:
    case ScatterChart:
    case BoxWhiskerChart:
    case StackedBarChart:
    case WideLineChart: break;
    case Bar3DChart:
    case Line3DChart:
    case StackedBar3DChart: break;
    default: return;
  }
  const COLORREF oldText = dc.SetTextColor(RGB(0, 0, 0));
  if (graphType_ == Bar3DChart || graphType_ == Line3DChart || graphType_ == StackedBar3DChart)
    DrawAxis3D(dc);
  else
    DrawAxis2D(dc);
  dc.SetTextColor(oldText);
}

// The axis titles: the one along the vertical axis turned upwards at x = 10,
// the other under the horizontal axis.
void CGraph::DrawAxisTitles(Dc &dc, bool threeD) {
  int h = 16;
  if (maxHeight_ < maxWidth_)
    while (h > 2 && (long long)Len(yAxisLabel_) * (h / 2) > maxHeight_) h -= 2;
  else
    while (h > 2 && (long long)Len(xAxisLabel_) * (h / 2) > maxWidth_) h -= 2;
  const Font plain = ArialFont(h), rotated = ArialFont(h, 900);
  int cr, cp;
  {
    UseFont use(dc, rotated);
    cr = dc.GetTextMetrics().aveCharWidth;
  }
  {
    UseFont use(dc, plain);
    cp = dc.GetTextMetrics().aveCharWidth;
  }
  const int oX = originX_, oY = originY_, W = xAxisWidth_, H = yAxisHeight_;
  const int q = threeD ? 1 : quadrant_;
  const std::string &side = vertical_ == 1 ? yAxisLabel_ : xAxisLabel_;
  const std::string &bottom = vertical_ == 1 ? xAxisLabel_ : yAxisLabel_;
  const int ls = Len(side), lb = Len(bottom);
  int row;
  if (vertical_ == 1)
    row = (q == 1 || q == 2) ? oY - H / 2 + ls * cr / 2 : oY + ls * cr / 2;
  else
    row = (q == 1 || q == 2) ? oY - H / 2 + ls / 2 : oY - ls / 2;
  const int column = (q == 1 || q == 3) ? oX + W / 2 - (lb / 2) * cp : oX - (lb / 2) * cp;
  if (!side.empty()) Text(dc, rotated, 10, row, side);
  if (!bottom.empty()) Text(dc, plain, column, maxHeight_ - 11, bottom);
}

void CGraph::DrawAxis2D(Dc &dc) {
  const int oX = originX_, oY = originY_, W = xAxisWidth_, H = yAxisHeight_;
  const int n = int(series_.size()), N = tickCount_, st = tickStep_, mn = minTick_, mx = maxTick_;
  const int fy = yTickFontSize_;
  const int k = xAxisLabelLength_;
  const int q = quadrant_ >= 1 && quadrant_ <= 4 ? quadrant_ : 1;
  const bool sc = graphType_ == ScatterChart;
  const Font valueFont = ArialFont(fy), labelFont = ArialFont(xTickFontSize_), categoryFont = ArialFont(fy, 0, 0x11);
  int cp, hp, c;
  {
    UseFont use(dc, labelFont);
    c = dc.GetTextMetrics().aveCharWidth;
  }
  {
    // The plain title font's width and height serve the label columns.
    int h = 16;
    if (maxHeight_ < maxWidth_)
      while (h > 2 && (long long)Len(yAxisLabel_) * (h / 2) > maxHeight_) h -= 2;
    else
      while (h > 2 && (long long)Len(xAxisLabel_) * (h / 2) > maxWidth_) h -= 2;
    UseFont use(dc, ArialFont(h));
    platform::gdi::TextMetrics tm = dc.GetTextMetrics();
    cp = tm.aveCharWidth;
    hp = tm.height;
  }

  // Axis lines.
  {
    UsePen pen(dc, kAxisPen);
    if (q == 1 || q == 2)
      Line(dc, oX, oY, oX, oY - H);
    else
      Line(dc, oX, oY + H / 2, oX, oY - H / 2);
    if (q == 1 || q == 3)
      Line(dc, oX, oY, oX + W, oY);
    else
      Line(dc, oX - W / 2, oY, oX + W / 2, oY);
  }
  DrawAxisTitles(dc, false);

  auto grid = [&](const Pen &pen, int x0, int y0, int x1, int y1) {
    if (!gridLines_) return;
    UsePen use(dc, pen);
    Line(dc, x0, y0, x1, y1);
  };
  auto value = [&](long long v) { return Num(v); };

  if (vertical_ == 1) {
    // Values up the vertical axis.
    const int s = Div(H - 10, N);
    auto valueRow = [&](int y, const std::string &t, int column) {
      TickV(dc, oX, y);
      Text(dc, valueFont, column, y - 6, t);
      lastYTick_ = y;
    };
    const int zeroColumn = oX - W / 2 - 10 - fy / 2;
    if (q == 1) {
      for (int i = 1; i <= N; ++i) {
        const int y = oY - i * s;
        const std::string t = value((long long)i * st + mn);
        TickV(dc, oX, y);
        grid(kGridPen, oX, y, oX + W, y);
        Text(dc, valueFont, oX - 10 - Len(t) * (fy / 2), y - 6, t);
        lastYTick_ = y;
      }
    } else if (q == 2 && !sc) {
      for (int i = 1; i <= N; ++i) {
        const int y = oY - i * s;
        const std::string t = value((long long)i * st + mn);
        grid(kGridPen, oX - W / 2, y, oX + W / 2, y);
        valueRow(y, t, oX - W / 2 - 10 - Len(t) * (fy / 2));
      }
      Text(dc, valueFont, zeroColumn, oY - 6, "0");
    } else if (q == 2) {
      for (int i = 1; i <= N / 2; ++i) {
        const int y = oY - i * 2 * s;
        const std::string t = value((long long)i * st + mn);
        grid(kLightGridPen, oX - W / 2, y, oX + W / 2, y);
        valueRow(y, t, oX - W / 2 - 10 - Len(t) * (fy / 2));
      }
      dc.TextOut(zeroColumn, oY - 6, "0");
    } else if (q == 3) {
      for (int i = 0; i <= N / 2; ++i) {
        const int y = oY - H / 2 + 5 + i * s;
        const std::string t = value((long long)mx - (long long)i * st);
        grid(kGridPen, oX, y, oX + W, y);
        valueRow(y, t, oX - 10 - Len(t) * (fy / 2));
      }
      Text(dc, valueFont, zeroColumn, oY - 6, "0");
      for (int i = N / 2 + 1; i <= N; ++i) {
        const int y = oY - H / 2 + 5 + i * s;
        const std::string t = value((long long)(N - i) * st + mn);
        grid(kGridPen, oX, y, oX + W, y);
        valueRow(y, t, oX - 10 - Len(t) * (fy / 2));
      }
    } else {
      for (int i = 1; i <= N / 2; ++i) {
        const int y = oY - i * s;
        const std::string t = value((long long)i * st + mn);
        grid(kGridPen, oX - W / 2, y, oX + W / 2, y);
        valueRow(y, t, oX - W / 2 - 10 - Len(t) * (fy / 2));
      }
      Text(dc, valueFont, zeroColumn, oY - 6, "0");
      for (int i = N / 2 + 1; i <= N; ++i) {
        const int y = oY - H / 2 + i * s;
        const std::string t = value((long long)(N - i) * st + mn);
        grid(kGridPen, oX - W / 2, y, oX + W / 2, y);
        valueRow(y, t, oX - W / 2 - 10 - Len(t) * (fy / 2));
      }
    }

    if (!sc) {
      // Series along the horizontal axis.
      const int slot = Div(W, n);
      for (int i = 1; i <= n; ++i) {
        int x = (q == 1 || q == 3) ? oX + i * slot - slot / 2 : oX - W / 2 + i * slot - slot / 2;
        if ((q == 2 || q == 4) && n % 2 == 1 && i == n / 2 + 1) x = oX;
        TickH(dc, x, oY);
        SeriesLabel(dc, x, (q == 1 || q == 2) ? oY + 8 : oY + H / 2 + 8, series_[size_t(i - 1)]->GetLabel(), false);
        lastXTick_ = x;
      }
    } else {
      // The scatter chart numbers the horizontal axis.
      auto number = [&](int x, int tickRow, int labelRow, const std::string &t) {
        TickH(dc, x, tickRow);
        Text(dc, labelFont, x - Len(t) * c / 2, labelRow, t);
        lastXTick_ = x;
      };
      if (q == 2) {
        const int sx = Div(W, N);
        for (int i = 0; i <= N / 2; ++i)
          number(oX + 5 - W / 2 + i * sx, oY, oY + 8, value((long long)i * st + mn));
        Text(dc, labelFont, oX - c / 2, oY + 8, "0");
        for (int i = N / 2 + 1; i <= N; ++i) number(oX - W / 2 + i * sx, oY, oY + 8, value((long long)(i / 2) * st));
      } else {
        const int sx = Div(W - 20, N);
        for (int i = 1; i <= N; ++i) {
          const std::string t = value((long long)i * st);
          if (q == 1) number(oX + i * sx, oY, oY + 8, t);
          if (q == 3) number(oX + i * sx, oY, oY + H / 2 + 8, t);
          if (q == 4) number(oX - W / 2 + i * sx, oY + H / 2, oY + 8, t);
        }
      }
    }
    return;
  }

  // vertical_ 0: the categories (or the scatter chart's numbers) run up the
  // vertical axis, the values along the horizontal one.
  if (!sc) {
    const int slot = Div(H, n);
    for (int i = 1; i <= n; ++i) {
      int y;
      if (q == 1)
        y = oY - i * slot + slot / 2;
      else if (q == 2)
        y = oY + slot / 2 - i * slot;
      else if (i <= n / 2)
        y = oY + i * slot - H / 2 - slot / 2;
      else if (i == n / 2 + 1)
        y = oY;
      else
        y = oY + i * slot - H / 2 - slot / 2;
      const std::string &label = series_[size_t(i - 1)]->GetLabel();
      TickV(dc, oX, y);
      int x = 0, ty = y - hp / 2;
      if (q == 1)
        x = oX - k * cp - 5;
      else if (q == 2 || q == 4)
        x = oX - W / 2 - k * cp - 5;
      else {
        x = oX - Len(label) * (fy / 2) - 5;
        ty = y - 6;
      }
      Text(dc, categoryFont, x, ty, label);
      lastYTick_ = y;
    }
  } else {
    auto number = [&](int y, int column, const std::string &t) {
      TickV(dc, oX, y);
      Text(dc, valueFont, column, y - 6, t);
      lastYTick_ = y;
    };
    if (q == 1) {
      const int s = Div(H - 10, N);
      for (int i = 1; i <= N; ++i) {
        const std::string t = value((long long)i * st);
        number(oY - i * s, oX - Len(t) * (fy / 2) - 10, t);
      }
    } else if (q == 2) {
      const int s = Div(H - 10, N / 2);
      for (int i = 0; i <= N / 2; ++i) {
        const std::string t = value((long long)i * st);
        number(oY - i * s, oX - W / 2 - Len(t) * (fy / 2) - 6, t);
      }
    } else if (q == 3) {
      const int s = Div(H - 10, N);
      for (int i = 0; i <= N / 2 - 1; ++i) {
        const std::string t = value((long long)mx - (long long)i * st);
        number(oY - H / 2 + 5 + i * s, oX - Len(t) * (fy / 2) - 8, t);
      }
      TickV(dc, oX, oY);
      Text(dc, valueFont, oX - fy / 2 - 8, oY - 6, "0");
      for (int i = N / 2 + 1; i <= N; ++i) {
        const std::string t = value((long long)mx - (long long)i * st);
        number(oY - H / 2 + 5 + i * s, oX - Len(t) * (fy / 2) - 5, t);
      }
    } else {
      const int s = Div(H - 10, N);
      for (int i = 1; i <= N; ++i) {
        const std::string t = value((long long)i * st);
        number(oY - H / 2 + i * s, oX - W / 2 - Len(t) * (fy / 2), t);
      }
    }
  }
  // Values along the horizontal axis.
  const int sx = Div(W - 10, N);
  auto column = [&](int x, int base, const std::string &t, int y0, int y1) {
    TickH(dc, x, oY);
    grid(kGridPen, x, y0, x, y1);
    ValueLabel(dc, x, base, t, cp);
    lastXTick_ = x;
  };
  const int x0 = oX + (N / 2 + 1) * sx - W / 2;
  auto zero = [&](int base) {
    if (xLabelAngle_ == 0)
      Text(dc, labelFont, x0 - cp / 2, base, "0");
    else
      SeriesLabel(dc, x0, base, "0", false);
  };
  if (q == 1) {
    for (int i = 1; i <= N; ++i) column(oX + i * sx, oY + 8, value((long long)i * st + mn), oY, oY - H);
  } else if (q == 2) {
    for (int i = 0; i <= N / 2; ++i)
      column(oX + i * sx - W / 2 + 5, oY + 8, value((long long)i * st + mn), oY - H, oY);
    zero(oY + 8);
    for (int i = N / 2 + 1; i <= N; ++i) column(oX + i * sx - W / 2, oY + 8, value((long long)i * st + mn), oY - H, oY);
  } else if (q == 3) {
    const int sx3 = Div(W - 10, N / 2);
    for (int i = 0; i <= N / 2; ++i)
      column(oX + i * sx3, oY + H / 2 + 8, value(2LL * i * st), oY - H / 2, oY + H / 2);
  } else {
    for (int i = 0; i <= N / 2; ++i)
      column(oX + i * sx - W / 2 + 5, oY + H / 2 + 8, value((long long)i * st + mn), oY - H / 2, oY + H / 2);
    grid(kGridPen, x0, oY - H / 2, x0, oY + H / 2);
    zero(oY + H / 2 + 8);
    for (int i = N / 2 + 2; i <= N; ++i)
      column(oX + i * sx - W / 2, oY + H / 2 + 8, value((long long)(i / 2) * st), oY - H / 2, oY + H / 2);
  }
}

void CGraph::DrawAxis3D(Dc &dc) {
  const int n = int(series_.size()), N = tickCount_, st = tickStep_, mn = minTick_;
  const int fy = yTickFontSize_, k = xAxisLabelLength_;
  // 1. The back axes, one depth up and right; the plot stays shortened.
  const int d = Trunc(yAxisHeight_ * depthRatio_);
  depth_ = d;
  originX_ += d;
  originY_ -= d;
  xAxisWidth_ -= d;
  yAxisHeight_ -= d;
  Line(dc, originX_, originY_, originX_, originY_ - yAxisHeight_);
  Line(dc, originX_, originY_, originX_ + xAxisWidth_, originY_);
  originX_ -= d;
  originY_ += d;
  const int oX = originX_, oY = originY_, W = xAxisWidth_, H = yAxisHeight_;
  const int e = Trunc(d * 0.2);
  // 2. Front axes, depth edges and the back frame.
  Line(dc, oX, oY + e, oX, oY - H);
  Line(dc, oX - e, oY, oX + W, oY);
  Line(dc, oX, oY, oX + d, oY - d);
  Line(dc, oX, oY - H, oX + d, oY - H - d);
  Line(dc, oX + W, oY, oX + W + d, oY - d);
  dc.MoveTo(oX + d, oY - H - d);
  dc.LineTo(oX + W + d, oY - H - d);
  dc.LineTo(oX + W + d, oY - d);
  // 3.
  DrawAxisTitles(dc, true);
  int cp, hp;
  {
    int h = 16;
    if (maxHeight_ < maxWidth_)
      while (h > 2 && (long long)Len(yAxisLabel_) * (h / 2) > maxHeight_) h -= 2;
    else
      while (h > 2 && (long long)Len(xAxisLabel_) * (h / 2) > maxWidth_) h -= 2;
    UseFont use(dc, ArialFont(h));
    platform::gdi::TextMetrics tm = dc.GetTextMetrics();
    cp = tm.aveCharWidth;
    hp = tm.height;
  }
  // A line along the depth from (x, y), on across the back wall to (bx, by)
  // when grid lines are on.
  auto depthLine = [&](const Pen &pen, int x, int y, int bx, int by) {
    UsePen use(dc, pen);
    dc.MoveTo(x, y);
    dc.LineTo(x + d, y - d);
    if (gridLines_) dc.LineTo(bx, by);
  };
  if (vertical_ == 1) {
    // 4.
    const int s = Div(H, N);
    for (int i = 1; i <= N; ++i) {
      const int y = oY - i * s;
      Line(dc, oX - e, y, oX, y);
      depthLine(kGridPen, oX, y, oX + W + d, y - d);
      const std::string t = Num((long long)i * st + mn);
      Text(dc, ArialFont(fy), oX - Len(t) * (fy / 2) - 10, y - 6, t);
      lastYTick_ = y;
      const int y2 = oY - (Trunc(i * s * 0.5) + Trunc(s * (i - 1) * 0.5));
      Line(dc, oX - e, y2, oX, y2);
      depthLine(kLightGridPen, oX, y2, oX + W + d, y2 - d);
    }
    const int slot = Div(W, n);
    for (int i = 1; i <= n; ++i) {
      const int x = oX + i * slot;
      dc.MoveTo(x, oY + e);
      dc.LineTo(x, oY);
      dc.LineTo(x + d, oY - d);
      SeriesLabel(dc, x - slot / 2, oY + 8, series_[size_t(i - 1)]->GetLabel(), true);
      lastXTick_ = x - slot / 2;
    }
  } else {
    // 5.
    const int slot = Div(H, n);
    for (int i = 1; i <= n; ++i) {
      const int y = oY - i * slot;
      dc.MoveTo(oX - e, y);
      dc.LineTo(oX, y);
      dc.LineTo(oX + d, y - d);
      Text(dc, ArialFont(fy, 0, 0x11), oX - k * cp - 5, y - hp / 2, series_[size_t(i - 1)]->GetLabel());
      lastYTick_ = y;
    }
    const int sx = Div(W - 10, N);
    for (int i = 1; i <= N; ++i) {
      const int x = oX + i * sx;
      Line(dc, x, oY + e, x, oY);
      depthLine(kGridPen, x, oY, x + d, oY - H - d);
      ValueLabel(dc, x, oY + 8, Num((long long)i * st + mn), cp);
      lastXTick_ = x;
      const int x2 = oX + Trunc(i * sx * 0.5) + Trunc(sx * (i - 1) * 0.5);
      Line(dc, x2, oY + e, x2, oY);
      depthLine(kLightGridPen, x2, oY, x2 + d, oY - H - d);
    }
  }
}

}  // namespace chart
