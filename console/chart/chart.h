// The chart control: one chart's data (series of integer values by group,
// group colours and legend texts) and its drawing into a device context as
// one of eleven chart types, with title, axes, grid lines and legend.
//
// The owner creates a CGraph with the chart type, sets the title, axis
// titles, scale and options, adds legend texts and colours in group order
// (entry n serves group index n), builds each series completely and hands it
// over with AddSeries, and then calls DrawGraph as often as it paints:
//
//   auto chart = std::make_unique<chart::CGraph>(chart::Pie3DChart);
//   chart->SetGraphTitle("Host Status");
//   chart->SetLegend(0, "OK");              // ... groups 0 to 3
//   chart->SetDepthRatio(0.1);
//   auto *series = new chart::CGraphSeries;
//   series->SetLabel("");
//   series->SetData(0, ok);                 // ... groups 0 to 3
//   chart->AddSeries(series);               // the chart owns it now
//   chart->SetColor(0, RGB(0, 255, 0));     // ... groups 0 to 3
//   platform::gdi::MemoryDc dc(w, h);
//   chart->DrawGraph(dc, {0, 0, w, h}, 1);  // legend at the bottom
//
// On screen the owner shows the MemoryDc's bitmap (chart_qt.h wraps it as a
// QImage); on paper PrintGraph lays the chart out in twips (chart_qt.h prints
// it through a QPrinter).
//
// How it differs from the Windows control: the classes are plain objects,
// not static-control windows; drawing takes a platform::gdi::Dc. A chart type
// outside the table draws "No graph type to display" into the chart and
// logs it once (no message box from inside painting). Inputs that would
// divide by zero or read past the end (no series, a total of 0, equal scale
// limits, a tick step or tick count of 0, a box plot of fewer than two
// values) draw no body or a degenerate one.
//
// Threads: a chart is used by one thread at a time.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"

namespace chart {

using platform::gdi::COLORREF;
using platform::gdi::Dc;
using platform::gdi::Point;
using platform::gdi::Rect;

// Chart type codes.
enum ChartType : int {
  BarChart = 0,
  LineChart = 1,
  PieChart = 2,
  ScatterChart = 3,
  BoxWhiskerChart = 4,
  StackedBarChart = 20,
  WideLineChart = 21,
  Bar3DChart = 30,
  Line3DChart = 31,
  Pie3DChart = 32,
  StackedBar3DChart = 320,
};

// The text drawn (and logged) for a chart type outside the table.
inline constexpr const char *kNoGraphTypeToDisplay = "No graph type to display";
inline constexpr const char *kNoGraphTypeToPrint = "No graph type to print";

// Where the chart's log lines go; by default the console's client log
// (error level). Tests put their own sink in.
using ChartLogSink = std::function<void(const std::string &line)>;
void SetChartLogSink(ChartLogSink sink);

// One value of a series.
class CGraphDataSet {
 public:
  CGraphDataSet() = default;
  CGraphDataSet(int group, int value) : group_(group), value_(value) {}
  void SetGroup(int group) { group_ = group; }
  void SetValue(int value) { value_ = value; }
  int GetGroup() const { return group_; }
  int GetValue() const { return value_; }

 private:
  int group_ = 0;
  int value_ = 0;
};

// One category of the chart: a position along the category axis, or one pie.
class CGraphSeries {
 public:
  CGraphSeries() = default;
  void SetLabel(const std::string &label) { label_ = label; }
  std::string GetLabel() const { return label_; }
  // Appends a data set; one of the same group already there stays.
  void SetData(int group, int value);
  // The value of the first data set of the group; 0 when there is none.
  int GetData(int group) const;
  int GetDataCount() const { return int(data_.size()); }
  int GetFirstGroup() const { return data_.empty() ? 0 : data_.front().GetGroup(); }
  int GetFirstValue() const { return data_.empty() ? 0 : data_.front().GetValue(); }

 private:
  std::string label_;
  std::vector<CGraphDataSet> data_;
};

// A colour entry; looked up by its position, the group is kept only.
class CGraphDataColor {
 public:
  CGraphDataColor(int group, COLORREF color) : group_(group), color_(color) {}
  COLORREF GetColor() const { return color_; }
  int GetGroup() const { return group_; }

 private:
  int group_;
  COLORREF color_;
};

// A legend entry.
class CGraphLegendSet {
 public:
  void SetLegendText(int group, const std::string &text) {
    group_ = group;
    text_ = text;
  }
  std::string GetLegendText() const { return text_; }
  int GetGroup() const { return group_; }

 private:
  int group_ = 0;
  std::string text_;
};

// The legend: its entries by position and the longest text added.
class CGraphLegend {
 public:
  void SetLegendText(int group, const std::string &text);
  // The text of entry `index`; "" past the end, the first for a negative one.
  std::string GetLegendText(int index) const;
  int GetLegendLength() const { return maxLength_; }
  void RemoveLegend(int index);
  void RemoveAllLegends() { entries_.clear(); }
  int GetCount() const { return int(entries_.size()); }

 private:
  int maxLength_ = 0;
  std::vector<CGraphLegendSet> entries_;
};

// The percentage label of a pie slice.
struct CGraphPieLabel {
  Point lineStart;
  Point lineEnd;
  Point textOrigin;
  int quadrant = 0;
  std::string text;
};

// One slice of a pie: the group and the pie's radial end points.
struct PieSlice {
  int group = 0;
  Point start;
  Point end;
};
// The slices and percentage labels (before overlapping ones are pushed
// apart) of one pie of the given values by group, on the square from
// (x0, cy - r) to (x0 + 2r, cy + r); cellW and lineH are the label cell's
// width and height. Flat pies place their points on the inscribed diamond,
// 3-D ones on the circle. No slices without a positive total.
struct PieLayout {
  std::vector<PieSlice> slices;
  std::vector<CGraphPieLabel> labels;
};
PieLayout LayPie(const std::vector<int> &groupValues, int x0, int cy, int r, int cellW, int lineH, bool threeD);

// Five statistics of a box-and-whisker figure.
struct BoxStats {
  int minimum = 0;
  int lowerQuartile = 0;
  int median = 0;
  int upperQuartile = 0;
  int maximum = 0;
  bool operator==(const BoxStats &) const = default;
};
// The statistics of the values, sorted as the box plot sorts them (negative
// values count as 0). Fewer than two values: all five are the one value
// (or 0 for none).
BoxStats BoxStatistics(const std::vector<int> &values);

// The quadrant layout of a bar chart from the first data set of each series:
// 4 when the least group and the least value are both negative, 2 for the
// group alone, 3 for the value alone, else 1.
int ChooseQuadrant(const std::vector<std::pair<int, int>> &firstGroupAndValue);

// The minimum length rules of the bars.
enum class MinRule { None, M1, M0 };
// The caps of the bars: full (at most V), half (at most V / 2), signed half
// (between -V/2 and V/2).
enum class Cap { Full, Half, SignedHalf };
// The pixel length of value v on a scale (pixels a value unit) with the
// minimum rule and cap, V the value axis length.
int BarLength(long long v, int minTick, double scale, MinRule rule, Cap cap, int axisLength);

class CGraph {
 public:
  explicit CGraph(int type);
  ~CGraph();
  CGraph(const CGraph &) = delete;
  CGraph &operator=(const CGraph &) = delete;

  // --- setters and look-ups
  void SetGraphType(int type) { graphType_ = type; }
  void SetGraphTitle(const std::string &title) { graphTitle_ = title; }
  void SetXAxisLabel(const std::string &label);
  void SetYAxisLabel(const std::string &label) { yAxisLabel_ = label; }
  void SetGraphAlignment(int vertical);
  // tickCount = (maximum - minimum) / step, plus one when that leaves a
  // remainder; a step of 0 gives no ticks.
  void SetTickLimits(int minimum, int maximum, int step);
  void SetXTickFontSize(int size) { xTickFontSize_ = size; }
  void SetYTickFontSize(int size) { yTickFontSize_ = size; }
  void SetLegendFontSize(int size) { legendFontSize_ = size; }
  void SetXLabelAngle(int degrees) { xLabelAngle_ = degrees; }
  int GetXLabelAngle() const { return xLabelAngle_; }
  void SetGridLines(int flag) { gridLines_ = flag; }
  void SetDepthRatio(double ratio) { depthRatio_ = ratio; }
  void SetGraphQuadrant(int quadrant);
  void SetLineStart(int x, int y) {
    lineStartX_ = x;
    lineStartY_ = y;
  }
  // In this order, as the Windows control takes them; twips, top above bottom.
  void SetPrintArea(int bottom, int left, int right, int top);

  // Takes ownership of the series.
  void AddSeries(CGraphSeries *series);
  void RemoveSeries(const std::string &label);
  void RemoveAllSeries() { series_.clear(); }
  void SetColor(int group, COLORREF color);
  COLORREF GetColor(int index) const;
  void RemoveColor(int index);
  void RemoveAllColors() { colors_.clear(); }
  void SetLegend(int group, const std::string &text);
  void RemoveLegend(int index) { legend_.RemoveLegend(index); }
  void RemoveAllLegends() { legend_.RemoveAllLegends(); }
  void RemoveAllData();

  // --- drawing
  // Draws the whole chart from the DC's (0, 0) within the area's width and
  // height; legendPosition 0 puts the legend at the right, else at the
  // bottom (1 shrinks the plot for it, other values do not).
  void DrawGraph(Dc &dc, Rect area, int legendPosition);
  // Prints the chart into a DC in twips with y growing upwards (see
  // TwipsDc in chart_print.h); returns the new bottom edge of the print area.
  int PrintGraph(class TwipsDc &dc);

  // --- state, for the owner and the tests
  int graphType() const { return graphType_; }
  int tickCount() const { return tickCount_; }
  int tickStep() const { return tickStep_; }
  int minTick() const { return minTick_; }
  int maxTick() const { return maxTick_; }
  int groupCount() const { return groupCount_; }
  int vertical() const { return vertical_; }
  int quadrant() const { return quadrant_; }
  int quadrantFixed() const { return quadrantFixed_; }
  int hasLegend() const { return hasLegend_; }
  int maxLegendLength() const { return maxLegendLength_; }
  double depthRatio() const { return depthRatio_; }
  const CGraphLegend &legend() const { return legend_; }
  int seriesCount() const { return int(series_.size()); }
  const CGraphSeries &series(int i) const { return *series_[size_t(i)]; }
  int colorCount() const { return int(colors_.size()); }
  // Layout of the last drawing.
  int maxHeight() const { return maxHeight_; }
  int maxWidth() const { return maxWidth_; }
  int originX() const { return originX_; }
  int originY() const { return originY_; }
  int xAxisWidth() const { return xAxisWidth_; }
  int yAxisHeight() const { return yAxisHeight_; }
  int legendWidth() const { return legendWidth_; }
  int lastXTick() const { return lastXTick_; }
  int lastYTick() const { return lastYTick_; }
  int depth() const { return depth_; }
  std::array<int, 4> printArea() const { return printArea_; }  // left, top, right, bottom
  int printLastXTick() const { return printLastXTick_; }
  int printLastYTick() const { return printLastYTick_; }

 private:
  friend class ChartPrinter;
  // Layout (screen).
  int DrawLegend(Dc &dc, int legendPosition);
  void DrawSeries(Dc &dc);
  void DrawAxis(Dc &dc);
  void DrawAxis2D(Dc &dc);
  void DrawAxis3D(Dc &dc);
  void DrawAxisTitles(Dc &dc, bool threeD);
  void SeriesLabel(Dc &dc, int x, int base, const std::string &label, bool threeD);
  void ValueLabel(Dc &dc, int x, int base, const std::string &text, int plainCharWidth);
  // Bodies (screen).
  void DrawPieChart(Dc &dc);
  void DrawPie3DChart(Dc &dc);
  void DrawPies(Dc &dc, bool threeD);
  void DrawBarChart(Dc &dc);
  void DrawStackedBarChart(Dc &dc);
  void DrawBar3DChart(Dc &dc);
  void DrawStackedBar3DChart(Dc &dc);
  // The stacked bars of both kinds: each series' values from the axis on,
  // `share` of the series' slot wide, flat or with depth faces.
  void DrawStackedBars(Dc &dc, double share, bool threeD);
  void DrawLineChart(Dc &dc);
  void DrawWideLineChart(Dc &dc);
  void DrawLine3DChart(Dc &dc);
  void DrawScatterChart(Dc &dc);
  void DrawBoxWhiskerChart(Dc &dc);
  // The drawings that need a value range draw nothing without one.
  bool HasRange() const { return maxTick_ != minTick_; }
  void LogOnce(const char *text);

  int tickStep_ = 10;
  std::vector<std::unique_ptr<CGraphSeries>> series_;
  int graphType_;
  int vertical_ = 1;
  int maxHeight_ = 0;
  int maxWidth_ = 0;
  std::vector<CGraphDataColor> colors_;
  std::string yAxisLabel_;
  std::string xAxisLabel_;
  int originY_ = 0;
  int originX_ = 0;
  int yAxisHeight_ = 0;
  int xAxisWidth_ = 0;
  int yTickFontSize_ = 12;
  int xTickFontSize_ = 12;
  int legendFontSize_ = 12;
  int tickCount_ = 10;
  int minTick_ = 0;
  int maxTick_ = 100;
  int groupCount_ = 0;
  CGraphLegend legend_;
  int hasLegend_ = 0;
  int legendWidth_ = 0;
  int xLabelAngle_ = 0;
  int xAxisLabelLength_ = 0;
  std::string graphTitle_;
  int gridLines_ = 0;
  int maxLegendLength_ = 0;
  int lastYTick_ = 0;
  int lastXTick_ = 0;
  int depth_ = 0;
  double depthRatio_ = 0.05;
  int quadrant_ = 1;
  int quadrantFixed_;
  int lineStartX_ = 0;
  int lineStartY_ = 0;
  std::array<int, 4> printArea_{};  // left, top, right, bottom
  int printLastYTick_ = 0;
  int printLastXTick_ = 0;
  bool loggedUnknownType_ = false;
};

// Number of characters of a UTF-8 text.
int CharCount(const std::string &text);

}  // namespace chart
