// The chart's data: series, colours, legend texts, scale and options.
#include <algorithm>

#include "console/chart/chart.h"
#include "core/logger_v2.h"
#include "core/targets.h"

namespace chart {

namespace {

ChartLogSink &logSink() {
  static ChartLogSink sink;
  return sink;
}

}  // namespace

void SetChartLogSink(ChartLogSink sink) { logSink() = std::move(sink); }

int CharCount(const std::string &text) {
  int n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// ---------------------------------------------------------------- series

void CGraphSeries::SetData(int group, int value) { data_.emplace_back(group, value); }

int CGraphSeries::GetData(int group) const {
  for (const CGraphDataSet &d : data_)
    if (d.GetGroup() == group) return d.GetValue();
  return 0;
}

// ---------------------------------------------------------------- legend

void CGraphLegend::SetLegendText(int group, const std::string &text) {
  CGraphLegendSet entry;
  entry.SetLegendText(group, text);
  entries_.push_back(std::move(entry));
  maxLength_ = std::max(maxLength_, CharCount(text));
}

std::string CGraphLegend::GetLegendText(int index) const {
  if (entries_.empty() || index >= int(entries_.size())) return {};
  return entries_[size_t(std::max(0, index))].GetLegendText();
}

void CGraphLegend::RemoveLegend(int index) {
  if (index >= 0 && index < int(entries_.size())) entries_.erase(entries_.begin() + index);
}

// ---------------------------------------------------------------- chart

CGraph::CGraph(int type) : graphType_(type), quadrantFixed_(type != BarChart ? 1 : 0) {}

CGraph::~CGraph() = default;

void CGraph::SetXAxisLabel(const std::string &label) {
  xAxisLabel_ = label;
  xAxisLabelLength_ = CharCount(label);
}

void CGraph::SetGraphAlignment(int vertical) { vertical_ = graphType_ == Line3DChart ? 1 : vertical; }

void CGraph::SetTickLimits(int minimum, int maximum, int step) {
  minTick_ = minimum;
  maxTick_ = maximum;
  tickStep_ = step;
  if (step == 0) {
    tickCount_ = 0;  // no step, no ticks (the count would divide by it)
    return;
  }
  const long long range = (long long)maximum - minimum;
  long long count = range / step;
  if (count * step < range) ++count;
  tickCount_ = int(std::clamp(count, -1000000LL, 1000000LL));
}

void CGraph::SetGraphQuadrant(int quadrant) {
  if (graphType_ != BarChart) return;
  if (quadrant >= 1 && quadrant <= 4) {
    quadrant_ = quadrant;
    quadrantFixed_ = 1;
  } else {
    quadrant_ = 1;
  }
}

void CGraph::SetPrintArea(int bottom, int left, int right, int top) { printArea_ = {left, top, right, bottom}; }

void CGraph::AddSeries(CGraphSeries *series) {
  if (!series) return;
  series_.emplace_back(series);
  groupCount_ = std::max(groupCount_, series->GetDataCount());
}

void CGraph::RemoveSeries(const std::string &label) {
  auto it = std::find_if(series_.begin(), series_.end(), [&](const auto &s) { return s->GetLabel() == label; });
  if (it != series_.end()) series_.erase(it);
}

void CGraph::SetColor(int group, COLORREF color) { colors_.emplace_back(group, color); }

COLORREF CGraph::GetColor(int index) const {
  if (colors_.empty() || index >= int(colors_.size())) return 0;
  return colors_[size_t(std::max(0, index))].GetColor();
}

void CGraph::RemoveColor(int index) {
  if (index >= 0 && index < int(colors_.size())) colors_.erase(colors_.begin() + index);
}

void CGraph::SetLegend(int group, const std::string &text) {
  if (graphType_ == ScatterChart) return;
  legend_.SetLegendText(group, text);
  hasLegend_ = 1;
  maxLegendLength_ = std::max(maxLegendLength_, CharCount(text));
}

void CGraph::RemoveAllData() {
  RemoveAllSeries();
  RemoveAllLegends();
  RemoveAllColors();
}

void CGraph::LogOnce(const char *text) {
  if (loggedUnknownType_) return;
  loggedUnknownType_ = true;
  std::string line = std::string(text) + " (chart type " + std::to_string(graphType_) + ")";
  if (logSink())
    logSink()(line);
  else
    CTargets::ClientLog(LogError, "%s", line.c_str());
}

// ---------------------------------------------------------------- pure rules

BoxStats BoxStatistics(const std::vector<int> &values) {
  // Insertion before the first sorted value >= the new one.
  std::vector<int> s;
  for (int v : values) {
    v = std::max(v, 0);
    auto at = std::find_if(s.begin(), s.end(), [&](int x) { return x >= v; });
    s.insert(at, v);
  }
  const int n = int(s.size());
  if (n < 2) {
    int v = n == 1 ? s[0] : 0;
    return {v, v, v, v, v};
  }
  auto S = [&](int i) { return s[size_t(std::clamp(i, 0, n - 1))]; };
  auto avg = [&](int a, int b) { return int(S(a) + ((long long)S(b) - S(a)) / 2); };
  BoxStats st;
  st.minimum = S(0);
  st.maximum = S(n - 1);
  if (n % 2 == 1) {
    const int r = n / 2;
    st.median = S(r);
    if (r % 2 == 1) {
      st.lowerQuartile = S(r / 2);
      st.upperQuartile = S(r + r / 2 + 1);
    } else {
      st.lowerQuartile = avg((r - 1) / 2, (r + 1) / 2);
      st.upperQuartile = avg(r + r / 2, r + r / 2 + 1);
    }
  } else {
    const int r = n / 2 - 1;
    st.median = avg(r, r + 1);
    if ((r + 1) % 2 == 1) {
      st.lowerQuartile = S(r / 2);
      st.upperQuartile = S(r + r / 2 + 1);
    } else {
      st.lowerQuartile = avg(r / 2, r / 2 + 1);
      st.upperQuartile = avg(r + r / 2 + 1, r + r / 2 + 2);
    }
  }
  return st;
}

int ChooseQuadrant(const std::vector<std::pair<int, int>> &firstGroupAndValue) {
  int minGroup = 0, minValue = 0;
  for (auto [g, v] : firstGroupAndValue) {
    minGroup = std::min(minGroup, g);
    minValue = std::min(minValue, v);
  }
  if (minGroup < 0 && minValue < 0) return 4;
  if (minGroup < 0) return 2;
  if (minValue < 0) return 3;
  return 1;
}

}  // namespace chart
