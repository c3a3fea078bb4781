#include "deskband/band_grapher.h"

#include <algorithm>
#include <exception>

#include "console/config/app_settings.h"
#include "console/config/aquirer_lists.h"
#include "console/config/config_keys.h"
#include "console/config/graph_store.h"
#include "core/draw.h"
#include "core/targets.h"
#include "deskband/band_config.h"
#include "deskband/band_log.h"
#include "platform/registry.h"

namespace band {

namespace gdi = platform::gdi;
namespace reg = platform::registry;

namespace {

SampleValueStruct zeroInteger() {
  SampleValueStruct s{};
  s.SetKind(kSampleKindUInt64);
  return s;
}

bool isNumber(const SampleValueStruct &s) {
  return s.GetKind() == kSampleKindUInt64 || s.GetKind() == kSampleKindDouble;
}

bool outsideBand(double ratio) { return ratio < 95.0 || ratio > 105.0; }

// Maps the model's target ids; an exception of the core counts as none found.
int mapIds(CBandGrapher &g, const char *failure) {
  try {
    return CTargets::TargetIDtoSeq(g.NumTargets, g.TargetID.data(), g.SequenceID.data());
  } catch (...) {
    BandLog("%s", failure);
    return 0;
  }
}

}  // namespace

double RangeChangeRatio(const SampleValueStruct &previous, const SampleValueStruct &now) {
  if (!isNumber(now) || now.AsInt64() == 0 || now.GetKind() != previous.GetKind()) return 0.0;
  return previous.AsDouble() / now.AsDouble() * 100.0;
}

bool NeedsSecondDrawing(uint32_t refreshRate, const SampleValueStruct &previousMax, const SampleValueStruct &newMax,
                        const SampleValueStruct &previousMin, const SampleValueStruct &newMin) {
  if (refreshRate <= 500) return false;
  const double upper = RangeChangeRatio(previousMax, newMax);
  const double lower = RangeChangeRatio(previousMin, newMin);
  BandLog("DrawGraph: Max Value errors: %g %g", upper, lower);
  const bool redraw =
      (outsideBand(upper) && newMax.AsInt64() != 0) || (outsideBand(lower) && newMin.AsInt64() != 0);
  if (redraw) BandLog("DrawGraph: Redrawing, error outside of range %g %g", upper, lower);
  return redraw;
}

CBandGrapher::CBandGrapher() {
  MaxValue = zeroInteger();
  MinValue = zeroInteger();
}

int CBandGrapher::countTarget(int32_t targetId) const {
  std::lock_guard<std::mutex> lock(idsMu_);
  return static_cast<int>(std::count(sharedTargetIds_.begin(), sharedTargetIds_.end(), targetId));
}

void CBandGrapher::publishIds() {
  GraphIDShared.store(GraphID);
  std::lock_guard<std::mutex> lock(idsMu_);
  sharedTargetIds_ = TargetID;
}

int CBandGrapher::LoadInfo() {
  BandLog("LoadInfo started");
  GraphID = -1;
  const int status = config::ReadBandGraphId(GraphID);
  if (status != 0 || GraphID < 0) {
    BandLog("LoadInfo: RegQueryValueEx failed with %i, GraphID %i", status, GraphID);
    GraphID = -1;
    publishIds();
    BandLog("LoadInfo ended");
    return 0;
  }
  reg::Key key;
  reg::openKey(reg::Hive::User, config::ConfigKeyPaths::Current, key);
  config::ReadGraphRecord(GraphDetails, GraphID, key.valid() ? &key : nullptr);
  publishIds();

  const int32_t count = config::ReadThreadCount(key.valid() ? &key : nullptr);
  std::vector<int32_t> aquirers;
  if (count > 0) {
    if (config::ReadThreadIds(aquirers, count) != 0) {
      BandLog("Error, Error getting Aquirer IDs!");
      return 1;
    }
    BandLog("LoadInfo: %i Threads present", count);
  }
  for (int32_t aquirer : aquirers) {
    const int32_t n = config::ReadThreadTargetCount(aquirer, &key);
    std::vector<int32_t> ids;
    if (n > 0 && config::ReadThreadTargetIds(aquirer, ids, n, &key) != 0) {
      BandLog("Error obtaining TargetIDs for Thread");
      continue;
    }
    BandLog("LoadInfo: Thread %i has %i Targets", aquirer, n);
    for (int32_t id : ids) {
      // A record that cannot be read is left out rather than judged by
      // whatever the scratch record held.
      if (!TargetRecordStored(key, id)) continue;
      config::TargetRecord scratch;
      config::ReadTargetRecord(id, scratch, &key);
      BandLog("LoadInfo: Target %i is alocated to %i Graph", id, scratch.GraphId);
      if (scratch.GraphId != GraphID) continue;
      BandLog("LoadInfo: Loading Target: %i", id);
      scratch.TargetId = id;
      TargetRecords.push_back(std::move(scratch));
      ++NumTargets;
    }
  }
  BandLog("LoadInfo: Found %i Targets", NumTargets);
  key.close();
  SetupGraphInfo();
  BandLog("LoadInfo ended");
  return 0;
}

int CBandGrapher::SetupGraphInfo() {
  BandLog("SetupGraphInfo: NumTargets: %i", NumTargets);
  if (NumTargets < 1) return 1;
  const size_t n = static_cast<size_t>(NumTargets);
  TargetID.assign(n, 0);
  SequenceID.assign(n, -1);
  HistorySize.assign(n, 0);
  MarkColors.assign(n, 0);
  IsCounter.assign(n, 0);
  ConsolMethod.assign(n, 0);
  IsBar.assign(n, 0);
  OffSet.assign(n, 0.0);
  Multiplier.assign(n, 0.0);
  TargetRefreshRate.assign(n, 0);
  RefreshRate = 0;
  MaxSpeed = zeroInteger();
  for (size_t i = 0; i < n; ++i) {
    const config::TargetRecord &r = TargetRecords[i];
    TargetID[i] = r.TargetId;
    HistorySize[i] = r.HistorySize;
    MarkColors[i] = r.LineColor;
    IsCounter[i] = r.GraphType == 1 ? 0 : 1;
    ConsolMethod[i] = r.Consolidation;
    IsBar[i] = r.MarkType == 1 ? 1 : 0;
    OffSet[i] = r.Offset;
    Multiplier[i] = r.Multiplier;
    TargetRefreshRate[i] = static_cast<uint32_t>(r.RefreshRate);
    BandLog("SetupGraphInfo: TargetID %i (at:%i)", TargetID[i], static_cast<int>(i));
    if (RefreshRate == 0 || RefreshRate > TargetRefreshRate[i]) RefreshRate = TargetRefreshRate[i];
    if (SampleValueGreater(r.MaxValue, MaxSpeed)) MaxSpeed = r.MaxValue;
  }
  publishIds();
  int found;
  try {
    found = CTargets::TargetIDtoSeq(NumTargets, TargetID.data(), SequenceID.data());
  } catch (...) {
    BandLog("SetupGraphInfo, CTargets::TargetIDtoSeq produced exception, NumTargets %i", NumTargets);
    for (int32_t id : TargetID) BandLog("  SetupGraphInfo, CTargets::TargetIDtoSeq was sent %i as TargetID", id);
    found = 0;
  }
  if (found != NumTargets) BandLog("SetupGraphInfo, SequenceIDs not located");
  BandLog("SetupGraphInfo, Complete");
  return 0;
}

void CBandGrapher::FreeInfo() {
  BandLog("FreeInfo");
  TargetRecords.clear();
  NumTargets = 0;
  BandLog("Freeing GraphInfo");
  struct Array {
    bool present;
    const char *line;
  };
  const Array arrays[] = {{!TargetID.empty(), "Freeing TargetID"},       {!SequenceID.empty(), "Freeing SequenceID"},
                          {!HistorySize.empty(), "Freeing HistorySize"}, {!MarkColors.empty(), "Freeing MarkColors"},
                          {!IsCounter.empty(), "Freeing IsCounter"},     {!ConsolMethod.empty(), "Freeing ConsolMethod"},
                          {!IsBar.empty(), "Freeing IsBar"},             {!OffSet.empty(), "Freeing OffSet"},
                          {!Multiplier.empty(), "Freeing Multiplier"},
                          {!TargetRefreshRate.empty(), "Freeing TargetRefreshRate"}};
  for (const Array &a : arrays)
    if (a.present) BandLog("%s", a.line);
  TargetID.clear();
  SequenceID.clear();
  HistorySize.clear();
  MarkColors.clear();
  IsCounter.clear();
  ConsolMethod.clear();
  IsBar.clear();
  OffSet.clear();
  Multiplier.clear();
  TargetRefreshRate.clear();
  GraphID = -1;
  publishIds();
  MaxValue = zeroInteger();
  MinValue = zeroInteger();
}

int CBandGrapher::DrawGraph(gdi::Dc &dc, const gdi::Rect &rect) {
  BandLog("DrawGraph: Entering");
  if (GraphID < 0) return SplashScreen(dc, rect);
  if (!CTargets::VerifySeqIDs(NumTargets, TargetID.data(), SequenceID.data())) {
    BandLog("DrawGraph: VerifySeqIDs returned false");
    DumpParams();
    const int found = mapIds(*this, "DrawGraph: TargetIDtoSeq produced access violation.");
    if (found < NumTargets) {
      BandLog("DrawGraph: Error, SequenceIDs not located, TargetSeqFound %i, NumTargets: %i", found, NumTargets);
      SplashScreen(dc, rect);
      BandLog("DrawGraph: Complete");
      return 0;
    }
    BandLog("DrawGraph: SequenceIDs located, NumTargets: %i", NumTargets);
    for (int i = 0; i < NumTargets; ++i)
      BandLog("DrawGraph: TargetID:%i SequenceID:%i", TargetID[static_cast<size_t>(i)],
              SequenceID[static_cast<size_t>(i)]);
  }
  if (NumTargets < 1) {
    SplashScreen(dc, rect);
    BandLog("DrawGraph: Complete");
    return 0;
  }
  auto draw = [&] {
    dc.FillRect(rect, GraphDetails.BackColor);
    Draw::DrawBarMeterV2(dc, NumTargets, TargetID.data(), SequenceID.data(), TargetRefreshRate.data(),
                         HistorySize.data(), MarkColors.data(), IsCounter.data(), ConsolMethod.data(), IsBar.data(),
                         OffSet.data(), Multiplier.data(), RefreshRate, MaxSpeed, rect, GraphDetails.XScale,
                         GraphDetails.YScale, GraphDetails.YMax, GraphDetails.YMin, GraphDetails.YMaxAuto != 0,
                         GraphDetails.YMinAuto != 0, MaxValue, MinValue, 0xFFFFFF, GraphDetails.BackColor,
                         GraphDetails.WinBackColor, Mode, 1, 0, nullptr);
  };
  BandLog("DrawGraph: MaxValue %g MinValue %g", MaxValue.AsDouble(), MinValue.AsDouble());
  const SampleValueStruct previousMax = MaxValue;
  const SampleValueStruct previousMin = MinValue;
  BandLog("DrawGraph: Entering 1st Draw");
  draw();
  BandLog("DrawGraph: Leaving 1st Draw");
  if (NeedsSecondDrawing(RefreshRate, previousMax, MaxValue, previousMin, MinValue)) draw();
  BandLog("DrawGraph: Complete");
  return 0;
}

int CBandGrapher::SplashScreen(gdi::Dc &dc, const gdi::Rect &rect) {
  gdi::Font font;
  font.face = "Verdana";
  font.height = 14;
  font.weight = 400;
  dc.FillRect(rect, gdi::RGB(255, 255, 255));
  const gdi::Font old = dc.SelectFont(font);
  const char *name = "Keltrane";
  const gdi::Size text = dc.GetTextExtent(name);
  const int width = rect.width();
  const int height = rect.height();
  const int x = (width - text.cx - 20) / 2;
  const gdi::COLORREF oldColour = dc.SetTextColor(0);
  const gdi::BkMode oldMode = dc.SetBkMode(gdi::BkMode::Transparent);
  dc.TextOut(x + 20, (height - text.cy) / 2, name);
  // The product's mark, 16 x 16: a framed square with a rising trace.
  const int iy = (height - 16) / 2;
  dc.FillRect({x, iy, x + 16, iy + 16}, gdi::RGB(0, 64, 128));
  dc.FrameRect({x, iy, x + 16, iy + 16}, gdi::RGB(0, 0, 0));
  const gdi::Pen oldPen = dc.SelectPen({gdi::PenStyle::Solid, 1, gdi::RGB(0, 255, 0)});
  dc.MoveTo(x + 2, iy + 12);
  dc.LineTo(x + 6, iy + 8);
  dc.LineTo(x + 9, iy + 10);
  dc.LineTo(x + 14, iy + 3);
  dc.SelectPen(oldPen);
  dc.SetBkMode(oldMode);
  dc.SetTextColor(oldColour);
  dc.SelectFont(old);
  return 0;
}

void CBandGrapher::DumpParams() {
  BandLog("DumpParams: Start");
  BandLog("DumpParams: GraphID:%i", GraphID);
  BandLog("DumpParams: NumTargets:%i", NumTargets);
  const size_t n = std::min(static_cast<size_t>(std::max(NumTargets, 0)), TargetID.size());
  for (size_t i = 0; i < n; ++i) BandLog("DumpParams: TargetID:%i SequenceID:%i", TargetID[i], SequenceID[i]);
  BandLog("DumpParams: SeqTest:%i", CTargets::VerifySeqIDs(static_cast<int>(n), TargetID.data(), SequenceID.data()) ? 1 : 0);
  BandLog("DrawGraph DrawBarMeterV2");
  for (size_t i = 0; i < n; ++i) {
    BandLog("DumpParams: HistorySize:%i IsCounter:%i ConsolMethod: %i IsBar:%i", HistorySize[i], IsCounter[i],
            ConsolMethod[i], IsBar[i]);
    BandLog("DumpParams: MarkColors:%i OffSet:%g Multiplier:%g", static_cast<int>(MarkColors[i]), OffSet[i],
            Multiplier[i]);
  }
  BandLog("DumpParams: RefreshRate:%i MaxSpeed:%g", static_cast<int>(RefreshRate), MaxSpeed.AsDouble());
  BandLog("DumpParams: GraphDetails.YMaxAuto:%i GraphDetails.YMinAuto:%i", GraphDetails.YMaxAuto,
          GraphDetails.YMinAuto);
  BandLog("DumpParams: GraphDetails.YMax:%g GraphDetails.YMin:%g", GraphDetails.YMax.AsDouble(),
          GraphDetails.YMin.AsDouble());
  BandLog("DumpParams: GraphDetails.XScale:%g GraphDetails.YScale:%g", GraphDetails.XScale, GraphDetails.YScale);
  BandLog("DumpParams: End");
}

}  // namespace band
