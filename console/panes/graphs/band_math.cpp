#include "console/panes/graphs/band_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/config/app_settings.h"
#include "platform/text.h"

namespace graphs {

const char *DataModeName(int mode) {
  switch (mode) {
    case kModeActive: return "Active";
    case kMode5Min: return "5 Minute";
    case kMode30Min: return "30 Minute";
    case kMode3Hour: return "3 Hour";
    case kMode18Hour: return "18 Hour";
    default: return "";
  }
}

uint32_t SummarySeconds(int mode) {
  switch (mode) {
    case kMode5Min: return 300;
    case kMode30Min: return 1800;
    case kMode3Hour: return 10800;
    case kMode18Hour: return 64800;
    default: return 0;
  }
}

uint32_t BandRepaintPeriodMs(int mode, uint32_t graphRefreshMs) {
  switch (mode) {
    case kMode5Min: return 6000;
    case kMode30Min: return 360000;
    case kMode3Hour: return 1080000;
    case kMode18Hour: return 2160000;
    default: return graphRefreshMs == 0 ? 1000 : graphRefreshMs;
  }
}

// ---------------------------------------------------------------- time line

void TimeLineState::ClampLoaded() {
  if (!std::isfinite(RulerScale) || RulerScale <= 0.0f)
    RulerScale = kDefaultRulerScale;
  else
    RulerScale = std::clamp(RulerScale, kMinRulerScale, kMaxRulerScale);
  StepSeconds = std::clamp<uint32_t>(StepSeconds, 1, kMaxStepSeconds);
  if (WindowSpan == 0) WindowSpan = TilePixels > 0 ? TilePixels * StepSeconds : kDefaultWindowSpan;
  RulerOffset = std::min(RulerOffset, kMaxRulerOffset);
  WindowOffset = std::min(WindowOffset, kMaxRulerOffset);
}

float TimeLineState::ScaleFromBytes(const uint8_t (&bytes)[4]) {
  const uint32_t bits = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                        (uint32_t(bytes[3]) << 24);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void TimeLineState::ScaleToBytes(float scale, uint8_t (&bytes)[4]) {
  uint32_t bits = 0;
  std::memcpy(&bits, &scale, sizeof bits);
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(bits >> (8 * i));
}

TimeLineState TimeLineState::Load() {
  TimeLineState t;
  uint8_t bytes[4] = {};
  if (config::ReadSettingBinary(kScaleSetting, bytes) == 0) t.RulerScale = ScaleFromBytes(bytes);
  int32_t value = 0;
  if (config::ReadSettingDword(kStepSetting, value) == 0) t.StepSeconds = value < 0 ? 0 : uint32_t(value);
  value = 0;
  if (config::ReadSettingDword(kSpanSetting, value) == 0) t.WindowSpan = value < 0 ? 0 : uint32_t(value);
  t.ClampLoaded();
  return t;
}

void TimeLineState::Save() const {
  uint8_t bytes[4] = {};
  ScaleToBytes(RulerScale, bytes);
  config::WriteSettingBinary(kScaleSetting, bytes);
  config::WriteSettingDword(kStepSetting, int32_t(StepSeconds));
  config::WriteSettingDword(kSpanSetting, int32_t(WindowSpan));
}

void TimeLineState::MoveBack() {
  const uint64_t step = uint64_t(std::max(0.0f, 6.0f * RulerScale));
  RulerOffset = uint32_t(std::min<uint64_t>(uint64_t(RulerOffset) + step, kMaxRulerOffset));
}

void TimeLineState::MoveForward() {
  const int64_t step = int64_t(6.0f * RulerScale);
  const int64_t next = int64_t(RulerOffset) - step;
  RulerOffset = next > 0 ? uint32_t(next) : 0;
}

bool TimeLineState::ZoomIn() {
  if (!(RulerScale / 2.0f > kMinRulerScale)) return false;
  RulerScale /= 2.0f;
  return true;
}

bool TimeLineState::ZoomOut() {
  if (!(RulerScale * 2.0f < kMaxRulerScale)) return false;
  RulerScale *= 2.0f;
  return true;
}

void TimeLineState::SpanFromTiles(uint32_t tilePixels) {
  TilePixels = tilePixels;
  WindowSpan = TilePixels * StepSeconds;
}

// ---------------------------------------------------------------- layout

int ColumnBandHeight(int clientHeight) { return std::max(clientHeight / 5, 100); }

Rect ColumnBandRect(const Rect &client, int band, int scroll) {
  const int h = ColumnBandHeight(client.height());
  return {client.left + 4, client.top + band * h - scroll + 4, client.right - 4, client.top + (band + 1) * h - scroll};
}

int LegendHeight(int targetCount) { return 15 * std::max(targetCount, 0) + 19; }

ShowAllBuild BuildShowAll(const Rect &client, int targetCount) {
  ShowAllBuild b;
  b.Legend = {client.left + 5, client.top + 5, client.right - 5, client.top + 15 * std::max(targetCount, 0) + 24};
  b.LegendBlock = b.Legend.height() + 5;
  const int h = std::max((client.height() - b.LegendBlock) / 5, 120);
  for (int i = 0; i < kBandCount; ++i)
    b.Bands[i] = {client.left + 5, i * h + b.LegendBlock + 5, client.right - 5, (i + 1) * h + b.LegendBlock - 5};
  b.ContentHeight = b.Bands[kBandCount - 1].bottom + 5;
  return b;
}

ShowAllLayout LayoutShowAll(const Rect &client, int targetCount, int legendBlock, int contentHeight,
                            const bool (&grown)[kBandCount], int scroll) {
  ShowAllLayout l;
  l.Legend = {client.left + 5, client.top + 5 - scroll, client.right - 5,
              client.top + 5 - scroll + LegendHeight(targetCount)};
  int open = 0;
  for (bool g : grown) open += g ? 1 : 0;
  const int e = std::max((contentHeight - kPropertyGridHeight * open - legendBlock) / 5, 120);
  int top = legendBlock + 5;
  int bottom = legendBlock + e - 5;
  for (int i = 0; i < kBandCount; ++i) {
    if (i > 0) {
      top = l.Bands[i - 1].bottom + scroll + 5;
      bottom = l.Bands[i - 1].bottom + scroll + e;
    }
    if (grown[i]) bottom += kPropertyGridHeight;
    l.Bands[i] = {client.left + 5, top - scroll, client.right - 5, bottom - scroll};
  }
  return l;
}

// ---------------------------------------------------------------- scrolling

int ScrollTo(int position, ScrollAction action, int limit, int page, int thumb) {
  const int last = std::max(limit - 1, 0);
  auto clamp = [last](int p) { return std::clamp(p, 0, last); };
  switch (action) {
    case ScrollAction::LineUp: return clamp(position - 6);
    case ScrollAction::LineDown: return clamp(position + 6);
    case ScrollAction::PageUp: return clamp(position - page);
    case ScrollAction::PageDown: return clamp(position + page);
    case ScrollAction::Top: return 0;
    case ScrollAction::Bottom: return last;
    case ScrollAction::Thumb: return thumb;
  }
  return position;
}

int WheelLines(int delta) { return std::abs(delta) / 10; }

// ---------------------------------------------------------------- paint

namespace {
bool RawNonZero(const SampleValueStruct &s) {
  for (uint8_t b : s.Value)
    if (b != 0) return true;
  return false;
}
bool MovedMoreThan5(const SampleValueStruct &before, const SampleValueStruct &after) {
  if (!RawNonZero(after)) return false;
  const double now = after.AsDouble();
  if (now == 0.0) return false;
  const double ratio = before.AsDouble() / now * 100.0;
  return ratio < 95.0 || ratio > 105.0;
}
}  // namespace

bool BandNeedsSecondDraw(int mode, bool force, SampleValueStruct maxBefore, SampleValueStruct minBefore,
                         SampleValueStruct maxAfter, SampleValueStruct minAfter) {
  if (force) return true;
  if (mode >= kMode5Min && mode <= kMode18Hour) {
    // A second drawing with the very range the first one started from
    // would put down the same pixels again: skip only that one.
    return std::memcmp(&maxBefore, &maxAfter, sizeof maxAfter) != 0 ||
           std::memcmp(&minBefore, &minAfter, sizeof minAfter) != 0;
  }
  return MovedMoreThan5(maxBefore, maxAfter) || MovedMoreThan5(minBefore, minAfter);
}

// ---------------------------------------------------------------- zoom

double ZoomSecondsPerPixel(int mode, uint32_t refreshMs, float xScale) {
  if (mode == kModeActive) return double(refreshMs) * double(xScale) / 1000.0;
  return double(xScale) * double(SummarySeconds(mode));
}

ZoomRequest ComputeZoom(Rect s, const Rect &plot, int mode, uint32_t refreshMs, float xScale, double top,
                        double bottom) {
  ZoomRequest z;
  if (s.left > s.right) std::swap(s.left, s.right);
  if (s.top > s.bottom) std::swap(s.top, s.bottom);
  if (s.width() < 3 || s.height() < 3) {
    z.TooSmall = true;
    return z;
  }
  const double perPixel = ZoomSecondsPerPixel(mode, refreshMs, xScale);
  const int back = s.right < plot.right ? plot.right - s.right : 0;
  z.EndOffset = int32_t(std::trunc(double(back) * perPixel));
  s.right = std::min(s.right, plot.right);
  z.Width = s.width();
  const int height = plot.height();
  const double perValue = height > 0 ? (top - bottom) / double(height) : 0.0;
  z.Bottom = bottom + double(plot.bottom - s.bottom) * perValue;
  z.Top = bottom + double(plot.bottom - s.top) * perValue;
  return z;
}

// ---------------------------------------------------------------- ruler

RulerEdges RulerWindowEdges(const Rect &client, const TimeLineState &t) {
  RulerEdges e;
  const double scale = t.RulerScale > 0 ? double(t.RulerScale) : TimeLineState::kDefaultRulerScale;
  const double back = double(int64_t(t.WindowOffset) - int64_t(t.RulerOffset));
  const double right = double(client.right) - std::trunc(back / scale);
  const double left = right - std::trunc(double(t.WindowSpan) / scale);
  // Held to a range a painter takes; far off either end is off the ruler.
  constexpr double kFar = 1 << 24;
  e.Right = int(std::clamp(right, -kFar, kFar));
  e.Left = int(std::clamp(left, -kFar, kFar));
  return e;
}

std::string RulerLabel(uint64_t seconds, uint32_t unitSeconds, const char *unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%0.1f %s", double(seconds / std::max<uint32_t>(unitSeconds, 1)), unit);
  return text;
}

RulerScaleMarks RulerScale(const Rect &client, const TimeLineState &t,
                           const std::function<int(const std::string &)> &measure) {
  RulerScaleMarks m;
  const double scale = double(t.RulerScale);
  const uint64_t leftEnd = uint64_t(std::trunc(double(t.RulerOffset) + double(client.width()) * std::max(scale, 0.0)));
  const uint64_t covered = leftEnd - t.RulerOffset;
  if (covered / 2.0 > 86400) {
    m.Unit = "Days", m.UnitSeconds = 86400;
  } else if (covered / 2.0 > 3600) {
    m.Unit = "Hrs", m.UnitSeconds = 3600;
  } else if (covered / 2.0 > 60) {
    m.Unit = "Mins", m.UnitSeconds = 60;
  }
  const int labelWidth = measure ? measure(RulerLabel(leftEnd, m.UnitSeconds, m.Unit)) : 0;
  m.LabelCount = labelWidth > 0 ? int(double(client.width()) / (1.5 * labelWidth)) : 0;
  if (m.LabelCount <= 0 || !(scale > 0)) return m;
  const uint64_t unit = m.UnitSeconds;
  const uint64_t step = std::max<uint64_t>(uint64_t(std::llround(double(covered) / double(unit) / m.LabelCount)), 1);
  uint64_t v = (t.RulerOffset / unit) * unit;
  double x = double(client.right) - std::trunc((double(v) - double(t.RulerOffset)) / scale);
  const double dx = double(step * unit) / scale;
  // A scale far below a pixel a label would loop for ever: the pixel step is
  // positive here (scale > 0, step x unit >= 1), and the count is held to
  // what the client can show.
  for (int guard = 0; x > client.left && dx > 0 && guard < 100000; ++guard) {
    m.Ticks.push_back({int(x), RulerLabel(v, m.UnitSeconds, m.Unit)});
    v += step * unit;
    x -= dx;
  }
  return m;
}

RulerPending RulerDragLeft(int dx, const TimeLineState &t) {
  const double width = double(t.WindowSpan) / double(t.RulerScale);
  int64_t k = width > 0 ? int64_t(std::trunc(double(dx) / width + 1.5)) : 1;
  k = std::clamp<int64_t>(k, 1, 1 << 20);
  const uint64_t step = std::min<uint64_t>(k * t.StepSeconds, 0xFFFFFFFFu);
  const uint64_t span = std::min<uint64_t>(k * t.WindowSpan, 0xFFFFFFFFu);
  return {uint32_t(step), uint32_t(span)};
}

RulerPending RulerDragRight(int dx, const TimeLineState &t, RulerPending pending) {
  const double width = double(pending.Span) / double(t.RulerScale);
  int64_t k = width > 0 ? int64_t(std::trunc(double(dx) / width + 1.5)) : 1;
  k = std::clamp<int64_t>(k, 1, 1 << 30);
  if (t.StepSeconds / uint64_t(k) > 0) pending = {uint32_t(t.StepSeconds / k), uint32_t(t.WindowSpan / k)};
  return pending;
}

uint32_t RulerMoveWindow(uint32_t windowOffset, int dx, float scale) {
  const int64_t s = int64_t(std::trunc(double(dx) * double(scale)));
  const int64_t next = int64_t(windowOffset) - s;
  if (next < 0 || next > int64_t(0xFFFFFFFFu)) return windowOffset;
  return uint32_t(next);
}

// ---------------------------------------------------------------- printout

std::string PrintTitle(const std::string &name, const std::string &time, const std::string &date) {
  return "Graph: \"" + (name.empty() ? std::string("Untitled") : name) + "\" (Time: " + time + " " + date + ")";
}

std::string ShortenLegendName(const std::string &name, int columnWidth,
                              const std::function<int(const std::string &)> &measure) {
  std::string text = name;
  for (size_t k = 1; !text.empty() && columnWidth > 50 && measure(text) + 50 > columnWidth; ++k) {
    const size_t keep = text.size() > k + 1 ? text.size() - (k + 1) : 0;
    // Never half a character.
    text.resize(platform::text::cutUtf8(text, keep).size());
  }
  return text;
}

float PrintXScale(int band, int innerWidth, const std::vector<int32_t> &historySizes) {
  int32_t largest = 0;
  if (band == 0)
    for (int32_t h : historySizes) largest = std::max(largest, h);
  if (largest <= 0) largest = 360;
  return float(innerWidth) / float(largest);
}

Rect PrintBandRect(const Rect &page, int bandsTop, int band) {
  const int height = std::max((page.bottom - page.top - bandsTop - kBandCount * kPrintBandGap) / kBandCount, 1);
  const int top = bandsTop + band * (height + kPrintBandGap);
  return {page.left + kPrintMargin, top, page.right - kPrintMargin, top + height};
}

}  // namespace graphs
