#include "console/elements/element_geometry.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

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

namespace {

bool Overlaps(const ElementRect &a, const ElementRect &b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

ElementRect NearestFreeRect(const ElementRect &wanted, const std::vector<ElementRect> &taken, int32_t step,
                            int32_t reach) {
  const auto freeAt = [&](const ElementRect &r) {
    for (const ElementRect &t : taken)
      if (Overlaps(r, t)) return false;
    return true;
  };
  if (freeAt(wanted) || step <= 0) return wanted;
  const int32_t w = wanted.Right - wanted.Left, h = wanted.Bottom - wanted.Top;
  // Square rings of offsets around the wanted corner; a ring's nearest free
  // place wins unless a later ring, whose offsets start farther out, could
  // still hold a nearer one.
  int64_t best = -1;
  std::tuple<int64_t, int64_t, int64_t, int64_t> bestKey{};
  ElementRect found = wanted;
  for (int32_t ring = 1; int64_t(ring) * step <= reach; ++ring) {
    const int64_t inner = int64_t(ring) * step;
    if (best >= 0 && inner * inner > best) break;
    for (int32_t i = -ring; i <= ring; ++i) {
      for (int32_t j = -ring; j <= ring; ++j) {
        if (std::max(std::abs(i), std::abs(j)) != ring) continue;
        const int32_t x = wanted.Left + i * step, y = wanted.Top + j * step;
        if (x < 0 || y < 0) continue;
        const int64_t dx = int64_t(i) * step, dy = int64_t(j) * step, d = dx * dx + dy * dy;
        // Of equally near places: the one in the same row, then to the
        // right, then below.
        const auto key = std::make_tuple(d, std::abs(dy), -dx, -dy);
        if (best >= 0 && key >= bestKey) continue;
        const ElementRect r{x, y, x + w, y + h};
        if (!freeAt(r)) continue;
        best = d;
        bestKey = key;
        found = r;
      }
    }
  }
  return found;
}

}  // namespace elements
