// Graph drawing: the time graph of one or more targets (lines or filled
// columns), the alarm-history graph, the small bar control at the right edge,
// and the axes, scales and labels, drawn into a device context.
//
// All members are static and the class holds no data. Samples come from the
// installed GraphDataSource (core/graph_data_source.h): history rings in live
// mode, summary files otherwise. Time is read from platform/clock (the
// millisecond tick for live graphs, the wall clock for the others); calendar
// labels use the local time zone of the process (TZ).
//
// Types: Windows' long and unsigned long are 32 bits, so the arrays and values
// that were long are int32_t and those that were unsigned long (colours, time
// units, refresh intervals) uint32_t; a byte is uint8_t. Colours are COLORREF
// (0x00BBGGRR).
//
// Graph types: 1 a bare graph with the bar control in its right 3 pixels;
// 2, 3 and 4 a graph with scales (3 and 4 add a dotted grid, 4 labels its time
// axis in automatic units); any other type a bare graph over the whole
// rectangle. Modes: 0 live (history ring, millisecond ticks); 1-4 the summary
// levels of 300, 1800, 10800 and 64800 seconds a record; 255 the alarm
// summary (conditions 0 OK, 1 Critical, 2 Warning, 3 Stopped, 4 Starting).
//
// Threads: any thread may draw into its own DC; the calls only read the data
// source and the clock.
#pragma once

#include <cstdint>
#include <string>

#include "core/graph_data_source.h"
#include "core/sample_value.h"
#include "platform/gdi.h"

class Draw {
 public:
  using Dc = platform::gdi::Dc;
  using Rect = platform::gdi::Rect;

  // Draws `count` series into `rect`. Per series (arrays of `count`):
  // target ids (folder of the summary files), sequence ids of the rings (-1:
  // not drawn in mode 0), refresh intervals (in the unit of the mode-0
  // stamps), history sizes (most samples read in mode 0), colours, counter
  // flags (1: rates per second are drawn), stored-rate flags (non-zero: in
  // the summary modes a counter's stored values are drawn as they are), mark
  // types (0 line, 1 filled columns, 2 both), offsets and multipliers
  // ((value + offset) x multiplier is drawn).
  // `liveUnit` is the time unit of modes 0 and 255; `reference` the value
  // that fills the bar control (type 1); `xScale` pixels per time unit;
  // `yScale` the vertical stretch. The value range is `yMax`/`yMin`, or
  // `maxValue`/`minValue` when the automatic flags are set; on return these
  // two hold the largest (at least 0) and the smallest (at most 0) value
  // drawn, so passing them back next time makes the range follow the data.
  // `scaleColour` and `backColour` are the axes' and the background's colour
  // (types 2-4), `barScaleColour` the bar control's scale (type 1).
  // `lookBack`: the right edge shows this many seconds ago. `title` may be
  // null. A flat range (top equal to bottom) puts every point on the plot's
  // bottom line.
  static void DrawBarMeterV2(Dc &dc, int count, const int32_t *targetIds, const int32_t *seqIds, const uint32_t *refresh,
                             const int32_t *historySizes, const uint32_t *colours, const int *isCounter,
                             const uint8_t *storedRates, const int *markTypes, const double *offsets,
                             const double *multipliers, uint32_t liveUnit, SampleValueStruct reference, Rect rect,
                             float xScale, float yScale, SampleValueStruct yMax, SampleValueStruct yMin, bool yMaxAuto,
                             bool yMinAuto, SampleValueStruct &maxValue, SampleValueStruct &minValue,
                             uint32_t scaleColour, uint32_t backColour, uint32_t barScaleColour, uint8_t mode,
                             uint8_t type, uint32_t lookBack, const char *title);

  // Shrinks `rect` to the plot area of type 1 (right - 3) or type 2 (left +
  // 5, top + 5, right - 10 in mode 255 else right - 40, bottom - 30) and
  // returns its width; any other type (3 and 4 included, although
  // DrawBarMeterV2 insets them like type 2) is left whole.
  static int GetGraphRect(Rect &rect, uint8_t type, uint8_t mode);
  // The plot width: type 1 width - 3; type 2 width - 15 in mode 255, else
  // width - 45; any other type the full width.
  static unsigned GetNoPixals(Rect rect, uint8_t type, uint8_t mode);

  // Whether reading stops at read number `count`: mode 0 when count >=
  // historySize; other modes when count > 359. `seqId` is not used.
  static bool TestDrawStop(int32_t count, int32_t seqId, uint8_t mode, int32_t historySize);
  // Mode 0: nothing. Other modes: opens the summary file of level `mode` of
  // `targetId` (file null when missing) and reads its head.
  static void SetupPull(SummaryFileHandle &file, int32_t &targetId, uint8_t mode, SampleValueStruct &sample,
                        int32_t &head);
  // Reads the sample `count` steps before the newest: from the ring of
  // `seqId` in mode 0, else from `file`. `result` 0 found, 1 none.
  static void DoPull(uint8_t mode, SampleValueStruct &sample, uint32_t &stamp, int32_t &seqId, SummaryFileHandle &file,
                     int32_t &count, int32_t &head, int &result);
  // Closes the summary file in modes other than 0.
  static void EndPull(uint8_t mode, SummaryFileHandle &file);

  // One sample of the alarm graph. `rect` is the plot area with its right
  // edge set to the sample's x; `height` the plot height. `lastX` is the x of
  // the newer filled stretch (the caller starts it at the plot's right edge
  // for a series' first sample) and becomes this sample's x when it fills;
  // `halfLine` receives the y of the plot's half line. `later` is the newer
  // sample (the sample itself for a series' first). Conditions 0-3 fill the
  // lower half from x to lastX (grey instead of green, red or orange when
  // `later` is Starting); Stopped and Starting get a black marker.
  static void DrawAlarmSegment(Dc &dc, SampleValueStruct &sample, int height, int &lastX, int &halfLine, Rect rect,
                               SampleValueStruct later);

  // The 3-pixel bar control at the right edge of `rect`: green up to the
  // range's top (`autoTopValue` or `fixedTop`) relative to `reference`, red
  // above when the range exceeds it, and a scale in `scaleColour`. Draws only
  // when `enable` is 1. A range top or reference of 0 draws no bar.
  static void DrawBarControlV2(Dc &dc, Rect rect, float yScale, SampleValueStruct fixedTop,
                               SampleValueStruct fixedBottom, bool autoTop, bool autoBottom,
                               SampleValueStruct autoTopValue, SampleValueStruct reference, uint32_t scaleColour,
                               uint8_t unused, uint8_t enable);

  // The frame of a graph of type 2, 3 or 4: axes with arrows, time labels
  // (seconds back in mode 0; calendar hours, days, weeks and quarters in modes
  // 1-4; automatic units in mode 255 and for type 4), value labels with
  // metric prefixes, the caption, and for types 3 and 4 a dotted grid.
  // `zeroLine` is the y of the value 0. The DC's state is restored on return.
  static void DrawMeterScalesV2(Dc &dc, Rect rect, float xScale, float yScale, SampleValueStruct fixedTop,
                                SampleValueStruct fixedBottom, bool autoTop, bool autoBottom,
                                SampleValueStruct &autoTopValue, SampleValueStruct &autoBottomValue, int zeroLine,
                                uint8_t mode, uint8_t type, SampleValueStruct unused, uint32_t liveUnit,
                                uint32_t scaleColour, uint32_t backColour, const char *title, uint32_t lookBack);
};

namespace draw_detail {
// The text of a value label: "0" for 0, else "%.1f%s" with the value scaled
// by its metric prefix (" kMGT" from 1 up, "munpf" below 1): 1500 "1.5k",
// 250 "250.0 ", 0.002 "2.0m". Magnitudes beyond the table keep its last
// prefix ("1000.0T", "0.0f").
std::string ScaleValueText(double value);
}  // namespace draw_detail
