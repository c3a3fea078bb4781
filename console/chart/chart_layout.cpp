// The chart's drawing entry: background, title, plot rectangle, legend,
// quadrant of the bar chart, axes and the dispatch to the chart body.
#include <algorithm>

#include "console/chart/chart.h"
#include "console/chart/chart_internal.h"

namespace chart {

using namespace detail;
using platform::gdi::DT_CENTER;
using platform::gdi::DT_SINGLELINE;
using platform::gdi::DT_WORD_ELLIPSIS;

void CGraph::DrawGraph(Dc &dc, Rect area, int legendPosition) {
  const int width = area.width(), height = area.height();
  // 1. A white page: the outline of the rectangle lies outside the area.
  {
    UseBrush white(dc, SolidBrush(RGB(255, 255, 255)));
    dc.Rectangle({-1, -1, width + 1, height + 1});
  }
  // 2.
  maxHeight_ = height - 5;
  maxWidth_ = width;
  // 3. Title, lowered until it fits the width (never below 2).
  {
    int h = 24;
    while (h > 2 && (long long)CharCount(graphTitle_) * (h / 2) > maxWidth_) h -= 2;
    UseFont font(dc, ArialFont(h));
    dc.DrawText(graphTitle_, Rect{0, 10, width, height - 10}, DT_CENTER | DT_WORD_ELLIPSIS);
  }
  // 4. Plot rectangle.
  if (graphType_ == PieChart || graphType_ == Pie3DChart) {
    xAxisWidth_ = maxWidth_ - 10;
    yAxisHeight_ = maxHeight_ - 50;
    originX_ = 5;
    originY_ = maxHeight_ - 5;
  } else {
    int h = 16;
    if (maxWidth_ > maxHeight_)
      while (h > 2 && (long long)CharCount(yAxisLabel_) * (h / 2) > maxHeight_) h -= 2;
    else
      while (h > 2 && (long long)CharCount(xAxisLabel_) * (h / 2) > maxWidth_) h -= 2;
    platform::gdi::TextMetrics tm;
    {
      UseFont rotated(dc, ArialFont(h, 900));
      tm = dc.GetTextMetrics();
    }
    int band = tm.height + 10;
    if ((vertical_ == 1 && yAxisLabel_.empty()) || (vertical_ == 0 && xAxisLabel_.empty())) band = 0;
    if (vertical_ == 1 && graphType_ != ScatterChart) {
      originX_ = Clip((long long)Num(maxTick_).size() * (yTickFontSize_ / 2) + 50);
      originY_ = xLabelAngle_ == 0 ? maxHeight_ - 50
                                   : Clip(maxHeight_ - 5 - (long long)(xTickFontSize_ / 2) * xAxisLabelLength_ - 10);
    } else {
      originX_ = Clip((long long)xAxisLabelLength_ * tm.aveCharWidth + band + 5);
      originY_ = maxHeight_ - 15 - tm.height;
    }
    yAxisHeight_ = originY_ - 40;
    xAxisWidth_ = maxWidth_ - 5 - originX_;
  }
  // 5. Legend.
  if (hasLegend_) {
    int edge = DrawLegend(dc, legendPosition);
    if (legendPosition == 0)
      xAxisWidth_ = edge - 10 - originX_;
    else if (legendPosition == 1)
      yAxisHeight_ = edge - 10;
  }
  // 6. Quadrant of the bar chart from the data.
  if (graphType_ == BarChart && !quadrantFixed_) {
    std::vector<std::pair<int, int>> firsts;
    if (groupCount_ >= 1)
      for (const auto &s : series_) firsts.emplace_back(s->GetFirstGroup(), s->GetFirstValue());
    quadrant_ = ChooseQuadrant(firsts);
  }
  // 7. The axes cross in the middle of the plot on the shifted side.
  if (graphType_ == BarChart) {
    if (quadrant_ == 2 || quadrant_ == 4) originX_ += xAxisWidth_ / 2;
    if (quadrant_ == 3 || quadrant_ == 4) originY_ -= yAxisHeight_ / 2;
  }
  // 8, 9.
  if (graphType_ != PieChart && graphType_ != Pie3DChart) DrawAxis(dc);
  DrawSeries(dc);
}

int CGraph::DrawLegend(Dc &dc, int legendPosition) {
  const int boxHeight = groupCount_ * 18 + 26;
  const int w = Trunc(legendFontSize_ * 0.66);
  const int boxWidth = Clip((long long)legend_.GetLegendLength() * w + 25);
  int left, top, right, bottom;
  if (legendPosition == 0) {
    top = maxHeight_ / 2 - boxHeight / 2;
    bottom = top + boxHeight;
    right = maxWidth_ - 5;
    left = right - boxWidth;
  } else {
    left = maxWidth_ / 2 - boxWidth / 2;
    right = left + boxWidth;
    bottom = maxHeight_ - 5;
    top = bottom - boxHeight;
    left = std::max(left, 5);
    right = std::min(right, maxWidth_ - 5);
  }
  legendWidth_ = right - left;
  dc.Rectangle({left, top, right, bottom});
  {
    UseFont heading(dc, ArialFont(16));
    const int ave = dc.GetTextMetrics().aveCharWidth;
    dc.TextOut(left + legendWidth_ / 2 - 3 * ave, top + 3, "Legend");
  }
  for (int i = 0; i < groupCount_; ++i) {
    const int rowTop = top + i * 18 + 25;
    Rect swatch{Clip(left + (long long)(legendFontSize_ / 2) * maxLegendLength_ + 10), rowTop, right - 5, rowTop + 12};
    if (swatch.left > swatch.right - 5) swatch.left = swatch.right - 5;
    {
      UseFont font(dc, ArialFont(legendFontSize_));
      dc.DrawText(legend_.GetLegendText(i), Rect{left + 5, rowTop, swatch.left - 5, rowTop + 18}, DT_WORD_ELLIPSIS);
    }
    UseBrush fill(dc, SolidBrush(GetColor(i)));
    dc.Rectangle(swatch);
  }
  return legendPosition == 0 ? left : top;
}

void CGraph::DrawSeries(Dc &dc) {
  switch (graphType_) {
    case BarChart: DrawBarChart(dc); return;
    case LineChart: DrawLineChart(dc); return;
    case PieChart: DrawPieChart(dc); return;
    case ScatterChart: DrawScatterChart(dc); return;
    case BoxWhiskerChart: DrawBoxWhiskerChart(dc); return;
    case StackedBarChart: DrawStackedBarChart(dc); return;
    case WideLineChart: DrawWideLineChart(dc); return;
    case Bar3DChart: DrawBar3DChart(dc); return;
    case Line3DChart: DrawLine3DChart(dc); return;
    case Pie3DChart: DrawPie3DChart(dc); return;
    case StackedBar3DChart: DrawStackedBar3DChart(dc); return;
    default: break;
  }
  // An unknown type: say so in the chart itself (a box raised from painting
  // would come back on every paint) and in the log, once.
  {
    UseFont font(dc, ArialFont(16));
    const COLORREF old = dc.SetTextColor(RGB(0, 0, 0));
    const int mid = maxHeight_ / 2;
    dc.DrawText(kNoGraphTypeToDisplay, Rect{0, mid - 10, maxWidth_, mid + 10}, DT_CENTER | DT_SINGLELINE);
    dc.SetTextColor(old);
  }
  LogOnce(kNoGraphTypeToDisplay);
}

}  // namespace chart
