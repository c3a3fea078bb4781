#include "console/render/graph_plot.h"

#include <algorithm>
#include <cstring>

#include "console/config/target_table.h"
#include "core/draw.h"
#include "core/targets.h"

namespace canvas {

namespace {

bool SameKindClass(SampleValueStruct a, SampleValueStruct b) {
  const bool ad = a.Kind & kSampleKindDouble, bd = b.Kind & kSampleKindDouble;
  const bool ai = !ad && (a.Kind & kSampleKindUInt64), bi = !bd && (b.Kind & kSampleKindUInt64);
  return (ad && bd) || (ai && bi);
}

bool IsZero(SampleValueStruct s) {
  if (s.Kind & kSampleKindDouble) return s.AsDouble() == 0.0;
  if (s.Kind & kSampleKindUInt64) return s.AsInt64() == 0;
  return true;
}

// remembered / new x 100: an unsigned integer division for integers, a float
// quotient for doubles; 0 when the kinds differ or the new value is 0.
double Ratio(SampleValueStruct before, SampleValueStruct after) {
  if (IsZero(after) || !SameKindClass(before, after)) return 0.0;
  if (after.Kind & kSampleKindDouble) return double(float(before.AsDouble() / after.AsDouble()) * 100.0f);
  return double((uint64_t(before.AsInt64()) / uint64_t(after.AsInt64())) * 100);
}

bool Moved(SampleValueStruct before, SampleValueStruct after) {
  const double r = Ratio(before, after);
  return (r < 95.0 || r > 105.0) && !IsZero(after);
}

}  // namespace

void PlotTargets::Clear() {
  TargetIds.clear();
  SeqIds.clear();
  HistorySizes.clear();
  RefreshRates.clear();
  Colors.clear();
  Counters.clear();
  MarkTypes.clear();
  Consolidations.clear();
  Offsets.clear();
  Multipliers.clear();
}

SeqMapper SeqMapper::Targets() {
  return {[](int count, const int32_t *ids, int32_t *seqIds) { return CTargets::GraphSeqIDs(count, ids, seqIds); },
          [](int count, const int32_t *ids, const int32_t *seqIds) {
            return CTargets::VerifyGraphSeqIDs(count, ids, seqIds);
          }};
}

bool BuildPlotTargets(const config::TargetTable &table, int32_t graphIndex, const SeqMapper &mapper,
                      PlotTargets &out) {
  out.Clear();
  out.MaxValue = SampleValueStruct{};
  out.MaxValue.SetInt32(0);
  if (graphIndex < 0) return true;
  int count = 0;
  for (const config::TargetRecord &t : table.Records)
    if (t.GraphId == graphIndex) ++count;
  if (count == 0) return true;
  out.MinRefresh = 0;
  auto add = [&](const config::TargetRecord &t, uint32_t refresh) {
    out.TargetIds.push_back(t.TargetId);
    out.SeqIds.push_back(-1);
    out.HistorySizes.push_back(t.HistorySize);
    out.Colors.push_back(t.LineColor);
    out.Counters.push_back(t.GraphType == 0 ? 1 : 0);
    out.Consolidations.push_back(t.Consolidation);
    out.MarkTypes.push_back(t.MarkType == 1 ? 1 : 0);
    out.Offsets.push_back(t.Offset);
    out.Multipliers.push_back(t.Multiplier);
    out.RefreshRates.push_back(refresh);
    if (SampleValueGreater(t.MaxValue, out.MaxValue)) out.MaxValue = t.MaxValue;
  };
  auto lower = [&](uint32_t rate) {
    if (rate < out.MinRefresh || out.MinRefresh == 0) out.MinRefresh = rate;
  };
  for (const config::TargetRecord &t : table.Records) {
    if (t.GraphId != graphIndex || t.MasterId != -1) continue;
    add(t, uint32_t(t.RefreshRate));
    lower(uint32_t(t.RefreshRate));
  }
  for (const config::TargetRecord &t : table.Records) {
    if (t.GraphId != graphIndex || t.MasterId == -1) continue;
    int32_t master = -1;
    if (config::TargetIdToIndex(table, t.MasterId, master)) {
      add(t, uint32_t(t.RefreshRate));
      lower(uint32_t(table.Records[size_t(master)].RefreshRate));
    } else {
      add(t, 0);
    }
  }
  const int found = mapper.Map ? mapper.Map(out.Count(), out.TargetIds.data(), out.SeqIds.data()) : 0;
  return found == out.Count();
}

uint32_t PlotTimerPeriod(uint32_t minRefresh) { return minRefresh == 0 ? 1000 : std::min<uint32_t>(minRefresh, 1000); }

bool NeedsSecondDraw(int mode, uint32_t minRefresh, SampleValueStruct maxBefore, SampleValueStruct minBefore,
                     SampleValueStruct maxAfter, SampleValueStruct minAfter) {
  if (mode != 0)
    return SampleValueNotEqual(maxBefore, maxAfter) || SampleValueNotEqual(minBefore, minAfter);
  if (minRefresh <= 500) return false;
  return Moved(maxBefore, maxAfter) || Moved(minBefore, minAfter);
}

PlotStyle PlotStyle::FromRecord(const config::GraphRecord &record) {
  PlotStyle s;
  s.XScale = record.XScale;
  s.YScale = record.YScale;
  s.YMax = record.YMax;
  s.YMin = record.YMin;
  s.YMaxAuto = record.YMaxAuto != 0;
  s.YMinAuto = record.YMinAuto != 0;
  s.BackColor = record.BackColor;
  s.WinBackColor = record.WinBackColor;
  s.Mode = record.Mode;
  s.ScaleStyle = record.Scales;
  return s;
}

void DrawPlotOnce(platform::gdi::Dc &dc, const PlotTargets &t, const PlotStyle &s, const platform::gdi::Rect &rect,
                  SampleValueStruct &observedMax, SampleValueStruct &observedMin) {
  Draw::DrawBarMeterV2(dc, t.Count(), t.TargetIds.data(), t.SeqIds.data(), t.RefreshRates.data(),
                       t.HistorySizes.data(), t.Colors.data(), t.Counters.data(), t.Consolidations.data(),
                       t.MarkTypes.data(), t.Offsets.data(), t.Multipliers.data(), t.MinRefresh, t.MaxValue, rect,
                       s.XScale, s.YScale, s.YMax, s.YMin, s.YMaxAuto, s.YMinAuto, observedMax, observedMin,
                       s.TextColor, s.BackColor, s.WinBackColor, s.Mode, s.ScaleStyle, s.EndOffset, s.Title);
}

int PaintPlot(platform::gdi::Dc &dc, const PlotTargets &targets, const PlotStyle &style,
              const platform::gdi::Rect &rect, SampleValueStruct &observedMax, SampleValueStruct &observedMin) {
  dc.FillRect(rect, style.BackColor);
  const SampleValueStruct maxBefore = observedMax, minBefore = observedMin;
  DrawPlotOnce(dc, targets, style, rect, observedMax, observedMin);
  if (!NeedsSecondDraw(style.Mode, targets.MinRefresh, maxBefore, minBefore, observedMax, observedMin)) return 1;
  dc.FillRect(rect, style.BackColor);
  DrawPlotOnce(dc, targets, style, rect, observedMax, observedMin);
  return 2;
}

}  // namespace canvas
