// The arithmetic of the graph bands, the show-all window, the time ruler and
// the five-band printout: data modes, the shared time line with its stored
// settings, band and legend layout, vertical scrolling, the zoom selection,
// the second drawing pass, the ruler's geometry, scale and drags, and the
// printout's layout and scales. Qt-free, so the windows and the tests share it.
//
// Pure functions and plain values; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/sample_value.h"
#include "platform/gdi.h"

namespace graphs {

using Rect = platform::gdi::Rect;

// ---------------------------------------------------------------- data modes

// The data modes every band, tile and printout passes to the drawing.
enum DataMode : uint8_t {
  kModeActive = 0,  // the history ring
  kMode5Min = 1,    // summary file 1
  kMode30Min = 2,   // summary file 2
  kMode3Hour = 3,   // summary file 3
  kMode18Hour = 4,  // summary file 4
  kModeAlarm = 255  // the alarm summary file (alarm tiles)
};
inline constexpr int kBandCount = 5;

// A graph's "Scales" value; the bands always draw with kStyleFullGrid.
enum GraphStyle : uint8_t { kStyleNone = 0, kStyleIndicator = 1, kStyleFull = 2, kStyleFullGrid = 3 };

// "Active", "5 Minute", "30 Minute", "3 Hour", "18 Hour"; "" for any other.
const char *DataModeName(int mode);
// Seconds one sample step stands for in summary modes 1-4 (300, 1800,
// 10800, 64800); 0 for the others.
uint32_t SummarySeconds(int mode);
// A band's repaint period in milliseconds: the graph's refresh period in
// mode 0 (1000 for a graph without targets), 6000, 360000, 1080000, 2160000 in modes 1-4.
uint32_t BandRepaintPeriodMs(int mode, uint32_t graphRefreshMs);

// ---------------------------------------------------------------- time line

// The time-line values the graph pane keeps and the ruler and alarm tiles
// copy. Seconds are before now.
struct TimeLineState {
  static constexpr float kDefaultRulerScale = 64.0f;
  static constexpr uint32_t kDefaultWindowSpan = 185;
  static constexpr uint32_t kDefaultStepSeconds = 40;
  // The limits of the zoom commands, which loaded values are held to.
  static constexpr float kMinRulerScale = 0.1f;
  static constexpr float kMaxRulerScale = 864000.0f;
  // The furthest back the ruler's right edge goes (ten years): repeated
  // "Move Time-Line Back" stops there instead of wrapping round.
  static constexpr uint32_t kMaxRulerOffset = 315360000;
  // The most seconds one tile pixel column stands for (a ruler pixel's most).
  static constexpr uint32_t kMaxStepSeconds = 864000;

  // Setting names (stored as "Setting-%s" under App).
  static constexpr const char *kScaleSetting = "TimeSlider-OnePixalIsXSec";  // float bits, 4 bytes
  static constexpr const char *kStepSetting = "TimeSlider-RefreshRate";      // DWORD
  static constexpr const char *kSpanSetting = "TimeSlider-DisplayingXSecs";  // DWORD

  uint32_t WindowOffset = 0;
  uint32_t RulerOffset = 0;
  float RulerScale = kDefaultRulerScale;
  uint32_t WindowSpan = kDefaultWindowSpan;
  uint32_t StepSeconds = kDefaultStepSeconds;
  uint32_t TilePixels = 0;

  // Brings stored values into range: a RulerScale that is NaN, infinite,
  // 0 or negative takes the default, else it is held to 0.1 .. 864000;
  // StepSeconds is held to 1 .. 864000 (Load counts a negative DWORD as 0);
  // a WindowSpan of 0 becomes TilePixels x StepSeconds, or the default
  // without tiles; the offsets are held to kMaxRulerOffset.
  void ClampLoaded();
  // The float the "TimeSlider-OnePixalIsXSec" value's four bytes hold
  // (IEEE 754, little-endian) and back.
  static float ScaleFromBytes(const uint8_t (&bytes)[4]);
  static void ScaleToBytes(float scale, uint8_t (&bytes)[4]);
  // Reads the three settings (a missing value keeps its default) and clamps
  // them; Save writes them. Both go through the console's settings store.
  static TimeLineState Load();
  void Save() const;

  // The pane's commands. Move back: RulerOffset += trunc(6 x RulerScale),
  // held to kMaxRulerOffset. Move forward: RulerOffset -= trunc(6 x
  // RulerScale) when the result is above 0, else 0. Zoom in: RulerScale
  // halves when half is above 0.1; zoom out: doubles when twice is below
  // 864000. The zooms return false (and change nothing) at a limit: the
  // pane beeps.
  void MoveBack();
  void MoveForward();
  bool ZoomIn();
  bool ZoomOut();
  // WindowSpan = TilePixels x StepSeconds (when the tiles are laid out).
  void SpanFromTiles(uint32_t tilePixels);
};

// ---------------------------------------------------------------- layout

// The band column (five bands one above the other): band height = client
// height / 5, at least 100. Band i at creation: left + 4, i·h + 4, right −
// 4, (i + 1)·h. After a resize: at 4, i·h − scroll + 4, right − 4, (i + 1)·h
// − scroll.
int ColumnBandHeight(int clientHeight);
Rect ColumnBandRect(const Rect &client, int band, int scroll);

// The show-all window. Legend height 15 x targets + 19 (built 5 taller:
// top + 5 to top + 15 x targets + 24).
int LegendHeight(int targetCount);
struct ShowAllBuild {
  Rect Legend;
  int LegendBlock = 0;  // legend height at build + 5
  Rect Bands[kBandCount];
  int ContentHeight = 0;
};
// The build on show, for a client rectangle and the plot's target count.
ShowAllBuild BuildShowAll(const Rect &client, int targetCount);
// The layout on resize: `grown[i]` marks a band with its property grid open
// (120 pixels taller). Legend at left + 5, top + 5 − scroll, width client −
// 10, height LegendHeight; band step e = (content − 120 x open grids − L) /
// 5, at least 120; band 0 from L + 5 to L + e − 5, each later band 5 below
// the one before and e high (plus 120 when open); 5 in from both sides; all
// less the scroll position.
struct ShowAllLayout {
  Rect Legend;
  Rect Bands[kBandCount];
};
ShowAllLayout LayoutShowAll(const Rect &client, int targetCount, int legendBlock, int contentHeight,
                            const bool (&grown)[kBandCount], int scroll);
inline constexpr int kPropertyGridHeight = 120;

// ---------------------------------------------------------------- scrolling

enum class ScrollAction { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Thumb };
// The new vertical position: lines by 6, pages by `page` (the client
// height less the scroll-bar arrow width), clamped to 0 .. limit − 1; Top
// 0, Bottom limit − 1; Thumb the given position.
int ScrollTo(int position, ScrollAction action, int limit, int page, int thumb = 0);
// Line steps of one wheel turn: |delta| / 10 (a notch of 120 gives 12),
// upwards for a positive delta.
int WheelLines(int delta);
// Whether the vertical scroll bar shows: the height is below the content.
inline bool NeedsVerticalBar(int height, int contentHeight) { return height < contentHeight; }

// ---------------------------------------------------------------- paint

// Whether a band's paint draws a second time: on the forced first paint;
// in the summary modes 1-4 whenever the drawn maximum or minimum changed at
// all (the same range again would draw the same picture); in mode 0 when
// either (each only when its new raw value is not zero) moved by more than
// 5 % (previous / new x 100 outside 95 .. 105).
bool BandNeedsSecondDraw(int mode, bool force, SampleValueStruct maxBefore, SampleValueStruct minBefore,
                         SampleValueStruct maxAfter, SampleValueStruct minAfter);

// ---------------------------------------------------------------- zoom

// Seconds one plot pixel stands for: mode 0 refresh (ms) x X scale / 1000;
// modes 1-4 X scale x the summary seconds.
double ZoomSecondsPerPixel(int mode, uint32_t refreshMs, float xScale);
struct ZoomRequest {
  bool TooSmall = false;  // under 3 pixels wide or high: the info box, nothing else
  int32_t EndOffset = 0;  // seconds before now at the selection's right edge
  int32_t Width = 0;      // the selection's width in pixels
  double Top = 0, Bottom = 0;  // values at the selection's top and bottom
};
// `selection` is the rubber band (normalised here); `plot` the plot area;
// `top` and `bottom` the values at the plot's top and bottom.
ZoomRequest ComputeZoom(Rect selection, const Rect &plot, int mode, uint32_t refreshMs, float xScale, double top,
                        double bottom);
// The information box's text and caption.
inline constexpr const char *kZoomHelpText =
    "Please select the area you wish to zoom into by holding down<br>the left mouse button at one corner, and "
    "releasing it at the<br>opposite corner of the graph area you wish zoomed.";
inline constexpr const char *kZoomHelpCaption = "Info";

// ---------------------------------------------------------------- ruler

// The highlighted window's edges on a ruler: right edge b = right −
// trunc((WindowOffset − RulerOffset) / RulerScale), left edge d = b −
// trunc(WindowSpan / RulerScale). When the ruler's right edge lies further
// back than the window's end the window is drawn where its times fall, right
// of the ruler's edge.
struct RulerEdges {
  int Left = 0;   // d
  int Right = 0;  // b
};
RulerEdges RulerWindowEdges(const Rect &client, const TimeLineState &t);

struct RulerTick {
  int X = 0;
  std::string Label;
};
struct RulerScaleMarks {
  const char *Unit = "Secs";
  uint32_t UnitSeconds = 1;
  int LabelCount = 0;
  std::vector<RulerTick> Ticks;
};
// The scale: unit by half the covered seconds (Days, Hrs, Mins, Secs),
// label "%0.1f %s" of whole units, label count by the measured width of the
// left end's label (`measure` gives a text's pixel width), ticks from the
// newest whole unit leftwards while right of the client's left edge.
RulerScaleMarks RulerScale(const Rect &client, const TimeLineState &t, const std::function<int(const std::string &)> &measure);
std::string RulerLabel(uint64_t seconds, uint32_t unitSeconds, const char *unit);

// The ruler's drags. A left-edge drag rescales by whole factors; a window
// drag moves WindowOffset.
struct RulerPending {
  uint32_t Step = 0;
  uint32_t Span = 0;
};
// The left edge dragged left by dx > 0 pixels: k = trunc(dx / (span /
// scale) + 1.5), at least 1; pending k x step, k x span.
RulerPending RulerDragLeft(int dx, const TimeLineState &t);
// Dragged right by dx > 0: k = trunc(dx / (pending span / scale) + 1.5), at
// least 1; when step / k is above 0 the pending values become step / k and
// span / k, else they stay.
RulerPending RulerDragRight(int dx, const TimeLineState &t, RulerPending pending);
// The window dragged by dx pixels (positive to the right, towards now):
// WindowOffset −= trunc(dx x scale) unless that would go below 0 (then it
// stays).
uint32_t RulerMoveWindow(uint32_t windowOffset, int dx, float scale);

// ---------------------------------------------------------------- printout

inline constexpr int kPrintMargin = 25;
inline constexpr int kPrintBandGap = 25;
// "Graph: "<name>" (Time: <time> <date>)", "Untitled" for an empty name.
std::string PrintTitle(const std::string &name, const std::string &time, const std::string &date);
// The legend name shortened for its column: while the text's width + 50
// exceeds the column and the column is wider than 50, the k-th shortening
// keeps the first (length − (k + 1)) characters.
std::string ShortenLegendName(const std::string &name, int columnWidth,
                              const std::function<int(const std::string &)> &measure);
// The printout's X scale: band 0 inner width / the largest history size
// (360 when no target has one); bands 1-4 inner width / 360.
float PrintXScale(int band, int innerWidth, const std::vector<int32_t> &historySizes);
// Band i's rectangle on the page, H (`bandsTop`) the y at which the bands
// start: band height = (page bottom − page top − H − 5 x 25) / 5, at least
// 1; band i spans the inner width (25 in from both sides) from y = H + i x
// (height + 25).
Rect PrintBandRect(const Rect &page, int bandsTop, int band);

}  // namespace graphs
