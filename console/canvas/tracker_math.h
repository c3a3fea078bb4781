// The arithmetic of the canvas's rectangle and line trackers, without
// widgets: keeping a moved or resized rectangle on the workspace page,
// snapping its edges to the other items, the handles a one-axis tracker
// shows, and the horizontal or vertical preview of a new line.
//
// Rectangles are client pixels of the canvas at its zoom (the page bounds
// are the page times the zoom, not scrolled). Hit codes and style bits are
// those of the rectangle tracker the canvas draws (tracker.h).
//
// Pure and thread-compatible.
#pragma once

#include <cstdint>
#include <span>

#include "console/config/element_table.h"

namespace canvas {

using TrackerRect = config::ElementRect;

// Where a point lies on a tracker: its eight handles, inside it, or off it.
enum TrackerHit : int {
  kHitNothing = -1,
  kHitTopLeft = 0,
  kHitTopRight = 1,
  kHitBottomRight = 2,
  kHitBottomLeft = 3,
  kHitTop = 4,
  kHitRight = 5,
  kHitBottom = 6,
  kHitLeft = 7,
  kHitMiddle = 8,
};

// Style bits: the drawing bits of a rectangle tracker and two of the
// canvas's own that let a line item be resized along one axis only.
enum TrackerStyle : uint32_t {
  kTrackerSolidLine = 1,
  kTrackerDottedLine = 2,
  kTrackerHatchedBorder = 4,
  kTrackerResizeInside = 8,
  kTrackerResizeOutside = 16,
  kTrackerHatchInside = 32,
  kTrackerResizeHorizontal = 64,
  kTrackerResizeVertical = 128,
};

// Handle masks: bit n set shows the handle of hit code n.
inline constexpr uint32_t kHandlesLeftRight = 0xA0;
inline constexpr uint32_t kHandlesTopBottom = 0x50;

// The handles a tracker of `style` shows: only left and right for a
// horizontal line, only top and bottom for a vertical one, else `base`
// (what the plain tracker shows for its size).
uint32_t TrackerHandleMask(uint32_t style, uint32_t base);

// The side of a handle's square, pixels.
inline constexpr int32_t kTrackerHandleSize = 7;

// The handles a plain tracker shows for its size: the corners always, the
// top and bottom middles when it is wider than three handles, the left and
// right middles when it is taller.
uint32_t TrackerBaseHandleMask(const TrackerRect &rect);
// The square of `handle` (0-7): outside the rectangle with
// kTrackerResizeOutside, else inside it.
TrackerRect TrackerHandleRect(const TrackerRect &rect, uint32_t style, int handle);
// The hit code of (x, y): a shown handle, the middle, or kHitNothing.
int TrackerHitTest(const TrackerRect &rect, uint32_t style, int32_t x, int32_t y);
// The rectangle a drag of `handle` by (dx, dy) proposes: the middle moves
// all four sides, a handle the sides it names.
TrackerRect DragTrackerRect(const TrackerRect &start, int handle, int32_t dx, int32_t dy);

// Compares `rect` with one other item and sets the offsets that would join
// their edges when they are less than 10 pixels apart. Vertically an edge
// only joins the opposite edge of the item; horizontally left also aligns
// with left and right with right. Offsets not near are left alone; later
// tests overwrite earlier ones.
void SnapToItem(const TrackerRect &item, const TrackerRect &rect, int32_t &dx, int32_t &dy);

// SnapToItem over every item in turn (the canvas's unselected elements,
// then its unselected graphs).
void SnapOffset(std::span<const TrackerRect> items, const TrackerRect &rect, int32_t &dx,
                int32_t &dy);

// What a tracker adjusting a proposed rectangle reads of its canvas.
struct TrackerPage {
  TrackerRect Bounds;  // the page times the zoom, not scrolled
  int32_t ScrollX = 0, ScrollY = 0;
  bool SnapTo = false;
  std::span<const TrackerRect> SnapItems;  // client pixels
};

// The rectangle a drag by `handle` proposing `proposed` really takes: a
// side that reaches past the page is put back on the page's edge (the whole
// rectangle shifts when the middle is dragged, else only that side moves);
// only when no side touched the page's edge, the snap offsets move the
// sides the handle drags.
TrackerRect AdjustTrackerRect(int handle, const TrackerRect &proposed, const TrackerPage &page);

// A new line dragged from (StartX, StartY): the candidate for the pointer
// at (x, y) is horizontal when it lies farther sideways than up or down,
// else vertical.
struct TrackedLine {
  int32_t StartX = 0, StartY = 0, EndX = 0, EndY = 0;
  bool operator==(const TrackedLine &) const = default;
};
TrackedLine LineCandidate(int32_t startX, int32_t startY, int32_t x, int32_t y);

}  // namespace canvas
