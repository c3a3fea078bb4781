// The time graph, the alarm graph, the bar control and the pull steps. The
// scales and labels are in draw_scales.cpp.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/draw.h"
#include "core/draw_internal.h"
#include "platform/clock.h"

using platform::gdi::Pen;
using platform::gdi::PenStyle;
using platform::gdi::RGB;

namespace draw_detail {

int ToInt(double v) {
  // Truncation toward zero; what does not fit (and NaN) gives INT_MIN, as the
  // x86 conversion the drawing was written against does.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
  return int(v);
}

SampleValueStruct DoubleSample(double value) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &value, sizeof value);
  s.Kind = kSampleKindDouble;
  return s;
}

uint32_t TimeUnit(uint8_t mode, uint32_t liveUnit) {
  switch (mode) {
    case 1: return 300;
    case 2: return 1800;
    case 3: return 10800;
    case 4: return 64800;
    default: return liveUnit;
  }
}

}  // namespace draw_detail

using namespace draw_detail;

namespace {

constexpr platform::gdi::COLORREF kGrey = RGB(128, 128, 128);

// The condition an alarm-graph sample holds: 0-4, or -1 for anything else. A
// sample without a numeric value counts as 0.
int Condition(const SampleValueStruct &s) {
  double d = s.AsDouble();
  if (d != std::floor(d) || d < 0 || d > 4) return -1;
  return int(d);
}

struct Range {
  double top = 0;
  double bottom = 0;
  bool flat() const { return top == bottom; }
};

struct SeriesContext {
  Draw::Dc &dc;
  Draw::Rect plot;
  int height;
  int zeroLine;
  Range range;
  uint8_t mode;
  uint32_t unit;
  float xScale;
  float yScale;
  int64_t now;    // tick (mode 0) or seconds, widened
  int64_t start;  // the time at the plot's right edge
  double observedTop = 0;
  double observedBottom = 0;

  // Stamps are 32 bits (ticks wrap after 49.7 days, seconds are cut to their
  // low half); every stamp lies in the past, so its age is the unsigned
  // 32-bit difference to now.
  int64_t Unwrap(uint32_t stamp) const { return now - int64_t(uint32_t(uint32_t(now) - stamp)); }
};

void DrawSeries(SeriesContext &c, bool columns, int32_t targetId, int32_t seqId, uint32_t refresh,
                int32_t historySize, bool rate, double offset, double multiplier, uint32_t lookBack) {
  SummaryFileHandle file = nullptr;
  int32_t head = 0;
  SampleValueStruct sample{};
  if (c.mode != 0) {
    Draw::SetupPull(file, targetId, c.mode, sample, head);
    if (!file) return;
  }

  int32_t n = 0;
  uint32_t stamp = 0;
  int result = 1;
  auto stop = [&] { return Draw::TestDrawStop(n, seqId, c.mode, historySize); };
  auto pull = [&] {
    Draw::DoPull(c.mode, sample, stamp, seqId, file, n, head, result);
    return result == 0 && stamp != 0;
  };

  // Samples newer than the right edge are read and passed over.
  if (lookBack != 0) {
    while (!stop()) {
      if (!pull() || c.Unwrap(stamp) < c.start) break;
      ++n;
    }
  }

  SampleValueStruct newerReading{};
  int64_t newerTime = 0;
  bool haveNewer = false;
  SampleValueStruct newer{};
  if (rate) {
    if (stop() || !pull()) {
      Draw::EndPull(c.mode, file);
      return;
    }
    newerReading = sample;
    newerTime = c.Unwrap(stamp);
    haveNewer = true;
    newer = sample;
    ++n;
  }

  const int64_t allowedStep = 2 * int64_t(c.mode == 0 ? refresh : c.unit);
  bool first = true;
  int prevX = 0, prevH = 0, prevY = 0;
  int lastX = c.plot.right, halfLine = 0;
  // A counter reset between two readings has no rate: the line breaks there.
  bool reset = false;
  while (!stop()) {
    if (!pull()) break;
    ++n;
    const int64_t t = c.Unwrap(stamp);
    double value = sample.AsDouble();
    if (rate) {
      // The rise from this reading to the newer one, across a wrap as the
      // summaries count it (CounterChange); a reset draws no point.
      SampleValueStruct change{};
      const bool known = CounterChange(newerReading, sample, change);
      const int64_t dt = newerTime - t;
      newerReading = sample;
      if (!known) {
        newerTime = t;
        reset = true;
        continue;
      }
      double r = dt == 0 ? 0.0 : change.AsDouble() / double(dt);
      if (c.mode == 0) r *= 1000;
      value = r;
    }
    bool gap = reset;
    reset = false;
    if (haveNewer) {
      const int64_t step = newerTime - t;
      gap = gap || (step > allowedStep && step > 10000);
    }
    newerTime = t;
    haveNewer = true;

    const double v = (value + offset) * multiplier;
    const float product = float(c.start - t) * c.xScale;
    const int x = ToInt(float(c.plot.right) - product / float(c.unit));
    if (!first && x > prevX) break;
    const bool last = x < c.plot.left || x > c.plot.right;
    c.observedTop = std::max(c.observedTop, v);
    c.observedBottom = std::min(c.observedBottom, v);
    const int h = c.range.flat() ? 0 : ToInt(v * c.height / (c.range.top - c.range.bottom) * c.yScale);
    const int y = c.zeroLine - h;

    if (c.mode == 255) {
      if (first) lastX = c.plot.right;
      Draw::DrawAlarmSegment(c.dc, sample, c.height, lastX, halfLine, {c.plot.left, c.plot.top, x, c.plot.bottom},
                             first ? sample : newer);
    } else if (!columns) {
      if (first || gap)
        c.dc.MoveTo(x, y);
      else
        c.dc.LineTo(x, y);
    } else if (!first && !gap) {
      // One vertical stroke per pixel column, its top interpolated between
      // the newer point and this one.
      for (int col = prevX, k = 0; (k == 0 || col > x) && col >= c.plot.left; --col, ++k) {
        const int64_t rise = prevX == x ? 0 : (int64_t(prevH) - h) * k / (int64_t(prevX) - x);
        c.dc.MoveTo(col, c.zeroLine);
        c.dc.LineTo(col, int(prevY + rise));
      }
    }
    prevX = x;
    prevH = h;
    prevY = y;
    newer = sample;
    first = false;
    if (last) break;
  }
  Draw::EndPull(c.mode, file);
}

}  // namespace

void Draw::DrawBarMeterV2(Dc &dc, int count, const int32_t *targetIds, const int32_t *seqIds, const uint32_t *refresh,
                          const int32_t *historySizes, const uint32_t *colours, const int *isCounter,
                          const uint8_t *storedRates, const int *markTypes, const double *offsets,
                          const double *multipliers, uint32_t liveUnit, SampleValueStruct reference, Rect rect,
                          float xScale, float yScale, SampleValueStruct yMax, SampleValueStruct yMin, bool yMaxAuto,
                          bool yMinAuto, SampleValueStruct &maxValue, SampleValueStruct &minValue,
                          uint32_t scaleColour, uint32_t backColour, uint32_t barScaleColour, uint8_t mode,
                          uint8_t type, uint32_t lookBack, const char *title) {
  const bool scaled = type >= 2 && type <= 4;
  Rect plot = rect;
  int height;
  if (scaled) {
    plot.left += 5;
    plot.top += 5;
    plot.right -= mode == 255 ? 10 : 40;
    plot.bottom -= 30;
    height = plot.bottom - plot.top;
  } else {
    if (type == 1) plot.right -= 3;
    height = plot.bottom - plot.top - 1;
  }

  const SampleValueStruct entryMax = maxValue;
  Range range{(yMaxAuto ? maxValue : yMax).AsDouble(), (yMinAuto ? minValue : yMin).AsDouble()};
  if (yMinAuto && range.bottom >= 0) range.bottom = 0;
  if (yMaxAuto && range.top <= 0 && range.bottom < 0) range.top = 0;
  // A flat range has no scale: its zero line is the plot's bottom.
  const int zeroLine = range.flat() ? plot.top + height
                                    : ToInt(plot.top + height * range.top / (range.top - range.bottom));

  const uint32_t unit = TimeUnit(mode, liveUnit);
  dc.IntersectClipRect(plot);

  const int64_t now = mode == 0 ? int64_t(platform::clock::tickCount()) : platform::clock::wallTime();
  const int64_t start = mode == 0 ? now - 1000 * int64_t(lookBack) : now - int64_t(lookBack);
  SeriesContext context{dc, plot, height, zeroLine, range, mode, unit, xScale, yScale, now, start};

  // Columns first, lines on top of them.
  for (int pass = 0; pass < 2; ++pass) {
    const bool columns = pass == 0;
    for (int i = 0; i < count; ++i) {
      if (columns ? markTypes[i] == 0 : markTypes[i] == 1) continue;
      if (mode == 0 && seqIds[i] == -1) continue;
      const Pen old = dc.SelectPen({PenStyle::Solid, 1, colours[i]});
      const bool rate = isCounter[i] == 1 && (storedRates[i] == 0 || mode == 0);
      DrawSeries(context, columns, targetIds[i], seqIds[i], refresh[i], historySizes[i], rate, offsets[i],
                 multipliers[i], lookBack);
      dc.SelectPen(old);
    }
  }
  dc.RemoveClip();

  if (type == 1) {
    DrawBarControlV2(dc, rect, yScale, yMax, yMin, yMaxAuto, yMinAuto, entryMax, reference, barScaleColour, 0, 1);
  } else if (scaled) {
    DrawMeterScalesV2(dc, rect, xScale, yScale, yMax, yMin, yMaxAuto, yMinAuto, maxValue, minValue, zeroLine, mode,
                      type, DoubleSample(range.top), unit, scaleColour, backColour, title, lookBack);
  }
  if (!scaled && range.top > 0 && range.bottom < 0) {
    const Pen old = dc.SelectPen({PenStyle::Dot, 1, RGB(0, 0, 0)});
    dc.MoveTo(plot.left, zeroLine);
    dc.LineTo(plot.right + 1, zeroLine);
    dc.SelectPen(old);
  }

  maxValue = DoubleSample(context.observedTop);
  minValue = DoubleSample(context.observedBottom);
}

int Draw::GetGraphRect(Rect &rect, uint8_t type, uint8_t mode) {
  if (type == 1) {
    rect.right -= 3;
  } else if (type == 2) {
    rect.left += 5;
    rect.top += 5;
    rect.right -= mode == 255 ? 10 : 40;
    rect.bottom -= 30;
  }
  return rect.width();
}

unsigned Draw::GetNoPixals(Rect rect, uint8_t type, uint8_t mode) {
  if (type == 1) return unsigned(rect.width() - 3);
  if (type == 2) return unsigned(rect.width() - (mode == 255 ? 15 : 45));
  return unsigned(rect.width());
}

bool Draw::TestDrawStop(int32_t count, int32_t, uint8_t mode, int32_t historySize) {
  if (mode == 0) return count >= historySize;
  return count > 359;
}

void Draw::SetupPull(SummaryFileHandle &file, int32_t &targetId, uint8_t mode, SampleValueStruct &sample,
                     int32_t &head) {
  if (mode == 0) return;
  file = graphDataSource().RRDOpen(targetId, mode, sample, head);
}

void Draw::DoPull(uint8_t mode, SampleValueStruct &sample, uint32_t &stamp, int32_t &seqId, SummaryFileHandle &file,
                  int32_t &count, int32_t &head, int &result) {
  if (mode == 0)
    result = graphDataSource().PullValueV2(sample, stamp, seqId, count);
  else
    result = graphDataSource().RRDPullValue(file, mode, sample, stamp, seqId, count, head);
}

void Draw::EndPull(uint8_t mode, SummaryFileHandle &file) {
  if (mode == 0) return;
  graphDataSource().RRDClose(file);
  file = nullptr;
}

void Draw::DrawAlarmSegment(Dc &dc, SampleValueStruct &sample, int height, int &lastX, int &halfLine, Rect rect,
                            SampleValueStruct later) {
  static constexpr platform::gdi::COLORREF kFill[4] = {RGB(0, 255, 0), RGB(255, 0, 0), RGB(255, 192, 0),
                                                        RGB(64, 64, 64)};
  const int x = rect.right;
  const int condition = Condition(sample);
  halfLine = rect.top + height / 2;
  if (condition >= 0 && condition <= 3) {
    platform::gdi::COLORREF colour = kFill[condition];
    if (condition <= 2 && Condition(later) == 4) colour = kGrey;
    const int left = std::max(x, rect.left);
    dc.FillRect({left, halfLine, lastX, rect.top + height}, colour);
    lastX = left;
  }
  if (condition == 3 || condition == 4) {
    const Pen old = dc.SelectPen({PenStyle::Solid, 1, RGB(0, 0, 0)});
    const int top = rect.top + height / 8;
    const int bottom = halfLine - 5;
    dc.MoveTo(x, top);
    dc.LineTo(x, bottom);
    // Starting points up, Stopped down.
    const int tip = condition == 4 ? top : bottom;
    const int barb = condition == 4 ? tip + 3 : tip - 3;
    dc.MoveTo(x, tip);
    dc.LineTo(x - 3, barb);
    dc.MoveTo(x, tip);
    dc.LineTo(x + 3, barb);
    dc.SelectPen(old);
  }
}

void Draw::DrawBarControlV2(Dc &dc, Rect rect, float yScale, SampleValueStruct fixedTop, SampleValueStruct,
                            bool autoTop, bool, SampleValueStruct autoTopValue, SampleValueStruct reference,
                            uint32_t scaleColour, uint8_t, uint8_t enable) {
  if (enable != 1) return;
  const int left = rect.right - 2, right = rect.right;
  const int height = rect.bottom - rect.top;
  dc.FillRect({left, rect.top, right, rect.bottom}, RGB(255, 255, 255));

  const double v = (autoTop ? autoTopValue : fixedTop).AsDouble();
  const double r = reference.AsDouble();
  // Without a range top or a reference there is nothing to compare.
  if (v != 0 && r != 0) {
    if (v / r > 1) {
      const int green = ToInt(height * (r / v) * yScale);
      dc.FillRect({left, rect.bottom - green, right, rect.bottom}, RGB(64, 255, 64));
      dc.FillRect({left, rect.top, right, rect.bottom - green}, RGB(255, 0, 0));
    } else {
      const int green = ToInt(height * (v / r) * yScale);
      dc.FillRect({left, rect.bottom - green, right, rect.bottom}, RGB(64, 255, 64));
    }
  }

  const Pen old = dc.SelectPen({PenStyle::Solid, 1, scaleColour});
  dc.MoveTo(rect.right - 3, rect.bottom);
  dc.LineTo(rect.right - 3, rect.top - 1);
  for (int offset = 2; offset < height; offset += 8) {
    dc.MoveTo(rect.right - 1, rect.bottom - offset);
    dc.LineTo(rect.right - 3, rect.bottom - offset);
  }
  dc.SelectPen(old);
}
