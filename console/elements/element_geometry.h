// Element geometry: conversions between workspace units (unzoomed pixels,
// the stored unit of every element and graph rectangle) and canvas pixels,
// the hit test of one element, and the plain text of marked-up text.
//
// Canvas pixels = workspace units x zoom - scroll position. Every
// multiplication by the zoom that yields integers truncates toward zero;
// only the conversions called "rounded" add 0.5 first. Rectangles are
// half-open: the right and bottom edges lie outside.
//
// Pure and thread-compatible.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/config/element_table.h"

namespace elements {

using config::ElementRect;

struct Point {
  int32_t X = 0, Y = 0;
  bool operator==(const Point &) const = default;
};
struct Size {
  int32_t Cx = 0, Cy = 0;
  bool operator==(const Size &) const = default;
};
// A rectangle in single-precision floats, as dragging produces it.
struct FloatRect {
  float Top = 0, Bottom = 0, Left = 0, Right = 0;
  bool operator==(const FloatRect &) const = default;
};

// Each side x zoom in single precision, truncated; then moved by (dx, dy).
// Result 0.
int ScaleOffsetRect(ElementRect &rect, float zoom, int32_t dx, int32_t dy);

// With a zoom other than 0 multiply (truncated), then subtract (x, y).
ElementRect ZoomScrollRect(ElementRect rect, int32_t x, int32_t y, double zoom);
FloatRect ZoomScrollRectF(FloatRect rect, float x, float y, double zoom);
Point ZoomScrollPoint(Point point, int32_t x, int32_t y, double zoom);
Size ZoomScrollSize(Size size, int32_t x, int32_t y, double zoom);

// Divided by the zoom, truncated (a zoom of 0 leaves the value alone).
ElementRect UnzoomRect(ElementRect rect, double zoom);
Size UnzoomSize(Size size, double zoom);
FloatRect UnzoomFloatRect(FloatRect rect, double zoom);

// Adds x to left and right, y to top and bottom.
FloatRect OffsetFloatRect(FloatRect rect, float x, float y);
// Each component / factor + 0.5, truncated.
Size DivideSizeRounded(Size size, double factor);
// Each value + 0.5, truncated.
ElementRect FloatRectToRect(const FloatRect &rect);
// True when any of the four values differs.
bool FloatRectDiffers(const FloatRect &f, const ElementRect &r);
// An all-zero bounds becomes the point; otherwise each side moves out to
// include it.
void ExtendBoundsToPoint(ElementRect &bounds, Point point);

// True when `point` (zoomed canvas units, scroll already added) hits the
// element at `zoom`. A device marker (shape 4 or 5) is hit only inside the
// diamond of radius 5 around the centre of its 11 x 11 box at the
// rectangle's top-left corner; every other element in its whole rectangle.
bool ElementHit(const config::ElementSlot &slot, float zoom, Point point);

// The device's shape (SubType bits 2-4).
inline int32_t DeviceShape(const config::ElementSlot &slot) { return (slot.SubType >> 2) & 7; }

// The element's FQDN when set, else its IP, else "".
std::string GetElementHostName(const config::ElementSlot &slot);

// The text without its markup tags, for plain-text display: removes each
// "<...>" in turn, a "<" without ">" and everything after it, and then
// everything up to a ">" that is left (stopping at once when the first ">"
// comes before the first "<").
std::string StripHtmlTags(std::string_view text);

// Where a new element of `wanted`'s size goes: `wanted` itself when it
// overlaps none of `taken`, else the free place nearest to it (its top-left
// corner moved the shortest distance, in steps of `step` units, never left
// of or above 0). `wanted` when no free place lies within `reach` units.
ElementRect NearestFreeRect(const ElementRect &wanted, const std::vector<ElementRect> &taken, int32_t step = 10,
                            int32_t reach = 4000);

}  // namespace elements
