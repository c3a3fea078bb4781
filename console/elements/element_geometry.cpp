#include "console/elements/element_geometry.h"

#include <cstdlib>

namespace elements {

namespace {

int32_t mulTrunc(int32_t v, double zoom) { return static_cast<int32_t>(v * zoom); }
int32_t divTrunc(int32_t v, double zoom) { return zoom == 0 ? v : static_cast<int32_t>(v / zoom); }
int32_t roundHalfUp(double v) { return static_cast<int32_t>(v + 0.5); }

// The marker of a device of shape 4 or 5: an 11 x 11 box at the corner.
constexpr int32_t kMarkerBox = 11;
constexpr int32_t kMarkerCentre = 6;
constexpr int32_t kMarkerRadius = 5;

}  // namespace

int ScaleOffsetRect(ElementRect &rect, float zoom, int32_t dx, int32_t dy) {
  rect.Left = static_cast<int32_t>(static_cast<float>(rect.Left) * zoom) + dx;
  rect.Top = static_cast<int32_t>(static_cast<float>(rect.Top) * zoom) + dy;
  rect.Right = static_cast<int32_t>(static_cast<float>(rect.Right) * zoom) + dx;
  rect.Bottom = static_cast<int32_t>(static_cast<float>(rect.Bottom) * zoom) + dy;
  return 0;
}

ElementRect ZoomScrollRect(ElementRect r, int32_t x, int32_t y, double zoom) {
  if (zoom != 0) r = {mulTrunc(r.Left, zoom), mulTrunc(r.Top, zoom), mulTrunc(r.Right, zoom), mulTrunc(r.Bottom, zoom)};
  return {r.Left - x, r.Top - y, r.Right - x, r.Bottom - y};
}

FloatRect ZoomScrollRectF(FloatRect r, float x, float y, double zoom) {
  if (zoom != 0) {
    const float z = static_cast<float>(zoom);
    r = {r.Top * z, r.Bottom * z, r.Left * z, r.Right * z};
  }
  return {r.Top - y, r.Bottom - y, r.Left - x, r.Right - x};
}

Point ZoomScrollPoint(Point p, int32_t x, int32_t y, double zoom) {
  if (zoom != 0) p = {mulTrunc(p.X, zoom), mulTrunc(p.Y, zoom)};
  return {p.X - x, p.Y - y};
}

Size ZoomScrollSize(Size s, int32_t x, int32_t y, double zoom) {
  if (zoom != 0) s = {mulTrunc(s.Cx, zoom), mulTrunc(s.Cy, zoom)};
  return {s.Cx - x, s.Cy - y};
}

ElementRect UnzoomRect(ElementRect r, double zoom) {
  return {divTrunc(r.Left, zoom), divTrunc(r.Top, zoom), divTrunc(r.Right, zoom), divTrunc(r.Bottom, zoom)};
}

Size UnzoomSize(Size s, double zoom) { return {divTrunc(s.Cx, zoom), divTrunc(s.Cy, zoom)}; }

FloatRect UnzoomFloatRect(FloatRect r, double zoom) {
  if (zoom == 0) return r;
  auto d = [zoom](float v) { return static_cast<float>(v / zoom); };
  return {d(r.Top), d(r.Bottom), d(r.Left), d(r.Right)};
}

FloatRect OffsetFloatRect(FloatRect r, float x, float y) { return {r.Top + y, r.Bottom + y, r.Left + x, r.Right + x}; }

Size DivideSizeRounded(Size s, double factor) { return {roundHalfUp(s.Cx / factor), roundHalfUp(s.Cy / factor)}; }

ElementRect FloatRectToRect(const FloatRect &f) {
  return {roundHalfUp(f.Left), roundHalfUp(f.Top), roundHalfUp(f.Right), roundHalfUp(f.Bottom)};
}

bool FloatRectDiffers(const FloatRect &f, const ElementRect &r) {
  return f.Left != static_cast<float>(r.Left) || f.Top != static_cast<float>(r.Top) ||
         f.Right != static_cast<float>(r.Right) || f.Bottom != static_cast<float>(r.Bottom);
}

void ExtendBoundsToPoint(ElementRect &b, Point p) {
  if (b == ElementRect{}) {
    b = {p.X, p.Y, p.X, p.Y};
    return;
  }
  if (p.X < b.Left) b.Left = p.X;
  if (p.X > b.Right) b.Right = p.X;
  if (p.Y < b.Top) b.Top = p.Y;
  if (p.Y > b.Bottom) b.Bottom = p.Y;
}

bool ElementHit(const config::ElementSlot &slot, float zoom, Point p) {
  ElementRect r = slot.Rect;
  ScaleOffsetRect(r, zoom, 0, 0);
  const bool marker = slot.Type == config::kElementDevice && (DeviceShape(slot) == 4 || DeviceShape(slot) == 5);
  if (marker) {
    r.Right = r.Left + kMarkerBox;
    r.Bottom = r.Top + kMarkerBox;
  }
  if (p.X < r.Left || p.X >= r.Right || p.Y < r.Top || p.Y >= r.Bottom) return false;
  if (!marker) return true;
  return std::abs(p.X - r.Left - kMarkerCentre) + std::abs(p.Y - r.Top - kMarkerCentre) <= kMarkerRadius;
}

std::string GetElementHostName(const config::ElementSlot &slot) {
  if (!slot.FQDN.empty()) return slot.FQDN;
  return slot.IP;
}

std::string StripHtmlTags(std::string_view text) {
  std::string s(text);
  for (size_t lt; (lt = s.find('<')) != std::string::npos;) {
    const size_t gt = s.find('>');
    if (gt == std::string::npos) {
      s.erase(lt);
      return s;
    }
    if (gt < lt) return s;
    s.erase(lt, gt - lt + 1);
  }
  const size_t gt = s.find('>');
  if (gt != std::string::npos) s.erase(0, gt + 1);
  return s;
}

}  // namespace elements
