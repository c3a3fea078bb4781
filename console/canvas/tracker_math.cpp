#include "console/canvas/tracker_math.h"

#include <cstdlib>

namespace canvas {

namespace {

constexpr int32_t kSnapDistance = 10;

bool near(int32_t difference) { return difference > -kSnapDistance && difference < kSnapDistance; }

bool dragsLeft(int handle) {
  return handle == kHitTopLeft || handle == kHitBottomLeft || handle == kHitLeft ||
         handle == kHitMiddle;
}
bool dragsRight(int handle) {
  return handle == kHitTopRight || handle == kHitBottomRight || handle == kHitRight ||
         handle == kHitMiddle;
}
bool dragsTop(int handle) {
  return handle == kHitTopLeft || handle == kHitTopRight || handle == kHitTop ||
         handle == kHitMiddle;
}
bool dragsBottom(int handle) {
  return handle == kHitBottomRight || handle == kHitBottomLeft || handle == kHitBottom ||
         handle == kHitMiddle;
}

}  // namespace

uint32_t TrackerHandleMask(uint32_t style, uint32_t base) {
  if (style & kTrackerResizeHorizontal) return kHandlesLeftRight;
  if (style & kTrackerResizeVertical) return kHandlesTopBottom;
  return base;
}

void SnapToItem(const TrackerRect &item, const TrackerRect &rect, int32_t &dx, int32_t &dy) {
  if (rect.Left <= item.Right + kSnapDistance && rect.Right >= item.Left - kSnapDistance) {
    if (near(rect.Top - item.Bottom)) dy = item.Bottom - rect.Top;
    if (near(rect.Bottom - item.Top)) dy = item.Top - rect.Bottom;
  }
  if (rect.Top <= item.Bottom + kSnapDistance && rect.Bottom >= item.Top - kSnapDistance) {
    if (near(rect.Left - item.Right)) dx = item.Right - rect.Left;
    if (near(rect.Right - item.Left)) dx = item.Left - rect.Right;
    if (near(rect.Left - item.Left)) dx = item.Left - rect.Left;
    if (near(rect.Right - item.Right)) dx = item.Right - rect.Right;
  }
}

void SnapOffset(std::span<const TrackerRect> items, const TrackerRect &rect, int32_t &dx,
                int32_t &dy) {
  for (const TrackerRect &item : items) SnapToItem(item, rect, dx, dy);
}

TrackerRect AdjustTrackerRect(int handle, const TrackerRect &proposed, const TrackerPage &page) {
  const int32_t hs = page.ScrollX, vs = page.ScrollY;
  const TrackerRect &b = page.Bounds;
  const bool whole = handle == kHitMiddle;
  TrackerRect r = proposed;
  bool shifted = false;
  if (b.Left >= proposed.Left + hs) {
    const int32_t d = b.Left - hs - proposed.Left;
    r.Left += d;
    if (whole) r.Right += d;
    shifted = true;
  } else if (proposed.Right + hs >= b.Right) {
    const int32_t d = b.Right - hs - proposed.Right;
    r.Right += d;
    if (whole) r.Left += d;
    shifted = true;
  }
  if (b.Top >= r.Top + vs) {
    const int32_t d = b.Top - vs - proposed.Top;
    r.Top += d;
    if (whole) r.Bottom += d;
    shifted = true;
  }
  // Tested with the bottom as the top's shift left it, so a rectangle
  // taller than the page keeps its top on the page.
  if (r.Bottom + vs >= b.Bottom) {
    const int32_t d = b.Bottom - vs - r.Bottom;
    r.Bottom += d;
    if (whole && r.Top + d + vs >= b.Top) r.Top += d;
    shifted = true;
  }
  if (!shifted && page.SnapTo) {
    int32_t dx = 0, dy = 0;
    SnapOffset(page.SnapItems, proposed, dx, dy);
    if (dragsLeft(handle)) r.Left += dx;
    if (dragsRight(handle)) r.Right += dx;
    if (dragsTop(handle)) r.Top += dy;
    if (dragsBottom(handle)) r.Bottom += dy;
  }
  return r;
}

uint32_t TrackerBaseHandleMask(const TrackerRect &rect) {
  uint32_t mask = 0x0F;
  if (std::abs(rect.Right - rect.Left) > 3 * kTrackerHandleSize) mask |= kHandlesTopBottom;
  if (std::abs(rect.Bottom - rect.Top) > 3 * kTrackerHandleSize) mask |= kHandlesLeftRight;
  return mask;
}

TrackerRect TrackerHandleRect(const TrackerRect &rect, uint32_t style, int handle) {
  const int32_t s = kTrackerHandleSize;
  const bool outside = (style & kTrackerResizeOutside) != 0;
  const int32_t cx = (rect.Left + rect.Right) / 2 - s / 2, cy = (rect.Top + rect.Bottom) / 2 - s / 2;
  const int32_t left = outside ? rect.Left - s : rect.Left, right = outside ? rect.Right : rect.Right - s;
  const int32_t top = outside ? rect.Top - s : rect.Top, bottom = outside ? rect.Bottom : rect.Bottom - s;
  int32_t x = cx, y = cy;
  if (dragsLeft(handle)) x = left;
  if (dragsRight(handle)) x = right;
  if (dragsTop(handle)) y = top;
  if (dragsBottom(handle)) y = bottom;
  return {x, y, x + s, y + s};
}

int TrackerHitTest(const TrackerRect &rect, uint32_t style, int32_t x, int32_t y) {
  const uint32_t mask = TrackerHandleMask(style, TrackerBaseHandleMask(rect));
  for (int handle = kHitTopLeft; handle <= kHitLeft; ++handle) {
    if (!(mask & (1u << handle))) continue;
    const TrackerRect h = TrackerHandleRect(rect, style, handle);
    if (x >= h.Left && x < h.Right && y >= h.Top && y < h.Bottom) return handle;
  }
  if (x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom) return kHitMiddle;
  return kHitNothing;
}

TrackerRect DragTrackerRect(const TrackerRect &start, int handle, int32_t dx, int32_t dy) {
  TrackerRect r = start;
  if (dragsLeft(handle)) r.Left += dx;
  if (dragsRight(handle)) r.Right += dx;
  if (dragsTop(handle)) r.Top += dy;
  if (dragsBottom(handle)) r.Bottom += dy;
  return r;
}

TrackedLine LineCandidate(int32_t startX, int32_t startY, int32_t x, int32_t y) {
  TrackedLine line{startX, startY, x, y};
  if (std::abs(startY - y) < std::abs(startX - x))
    line.EndY = startY;
  else
    line.EndX = startX;
  return line;
}

}  // namespace canvas
