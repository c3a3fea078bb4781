// The plot of a graph without a window: the per-target arrays a graph's
// targets give (masters first, then copies), the repaint period they ask for,
// and the drawing of one paint with Draw::DrawBarMeterV2 (drawn again once
// when the value range moved under it). The plot window (console/canvas),
// the zoomed graph and the benchmark share it.
//
// GUI thread of the caller; nothing here keeps state between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "console/config/console_model.h"
#include "core/sample_value.h"
#include "platform/gdi.h"

namespace canvas {

// The arrays Draw::DrawBarMeterV2 takes, one entry per target of the graph.
struct PlotTargets {
  std::vector<int32_t> TargetIds, SeqIds, HistorySizes;
  std::vector<uint32_t> RefreshRates, Colors;
  std::vector<int> Counters, MarkTypes;
  std::vector<uint8_t> Consolidations;
  std::vector<double> Offsets, Multipliers;
  uint32_t MinRefresh = 0;
  SampleValueStruct MaxValue{};  // the greatest Max Value of the targets
  int32_t Count() const { return int32_t(TargetIds.size()); }
  void Clear();
};

// Maps target ids to the shared maps' sequence ids (-1 where none) and tells
// whether a mapping still holds. The default goes to CTargets.
struct SeqMapper {
  std::function<int(int count, const int32_t *ids, int32_t *seqIds)> Map;
  std::function<bool(int count, const int32_t *ids, const int32_t *seqIds)> Verify;
  static SeqMapper Targets();
};

// Rebuilds `out` from the targets of `graphIndex` in `table`: masters (master
// id -1) in table order, then the copies. A copy's entry keeps its own refresh
// rate, but the minimum refresh follows its master's, and only when the master
// is in the table (else the entry's rate is 0). With no target the minimum
// refresh keeps its earlier value. Returns true when every target mapped to a
// sequence id (false: try again later).
bool BuildPlotTargets(const config::TargetTable &table, int32_t graphIndex, const SeqMapper &mapper,
                      PlotTargets &out);

// The repaint period: the fastest refresh, at most one second; a plot
// without targets (minimum refresh 0) repaints once a second.
uint32_t PlotTimerPeriod(uint32_t minRefresh);

// Whether a paint draws a second time: in a summary mode when the observed
// range moved; otherwise, for targets slower than 500 ms, when the maximum or
// the minimum moved by 5 % or more (remembered / new outside 95 to 105, an
// integer ratio for integer samples).
bool NeedsSecondDraw(int mode, uint32_t minRefresh, SampleValueStruct maxBefore, SampleValueStruct minBefore,
                     SampleValueStruct maxAfter, SampleValueStruct minAfter);

// What one drawing of a plot takes besides the targets.
struct PlotStyle {
  float XScale = 1.0f, YScale = 1.0f;
  SampleValueStruct YMax{}, YMin{};
  bool YMaxAuto = true, YMinAuto = true;
  uint32_t TextColor = 0, BackColor = 0xFFFFFF, WinBackColor = 0xFFFFFF;
  uint8_t Mode = 0;
  uint8_t ScaleStyle = 1;
  uint32_t EndOffset = 0;        // seconds before now at the right edge
  const char *Title = nullptr;  // drawn by scale style 4
  static PlotStyle FromRecord(const config::GraphRecord &record);
};

// One Draw::DrawBarMeterV2 call into `rect` of `dc` with the targets and the
// style. `observedMax` and `observedMin` go in as the automatic range and
// come back as the range drawn.
void DrawPlotOnce(platform::gdi::Dc &dc, const PlotTargets &targets, const PlotStyle &style,
                  const platform::gdi::Rect &rect, SampleValueStruct &observedMax, SampleValueStruct &observedMin);

// A paint of the plot: fills the background, draws, and fills and draws once
// more when NeedsSecondDraw says so. Returns the number of drawings (1 or 2).
int PaintPlot(platform::gdi::Dc &dc, const PlotTargets &targets, const PlotStyle &style,
              const platform::gdi::Rect &rect, SampleValueStruct &observedMax, SampleValueStruct &observedMin);

}  // namespace canvas
