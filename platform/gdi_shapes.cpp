// Filled shapes, region fills and region clipping of the device context, and
// text placed on its baseline. Shapes are drawn as regions: the inside with
// the brush, the border pixels (as thick as the pen) with the pen's colour.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/gdi.h"

namespace platform::gdi {

namespace {

long long ll(int v) { return v; }

std::vector<long long> boxArgs(const Rect &r) { return {ll(r.left), ll(r.top), ll(r.right), ll(r.bottom)}; }

std::vector<long long> pointArgs(const std::vector<Point> &points) {
  std::vector<long long> args;
  for (const Point &p : points) {
    args.push_back(p.x);
    args.push_back(p.y);
  }
  return args;
}

}  // namespace

Brush Brush::Hatched(Hatch hatch, COLORREF color) {
  Brush b{BrushStyle::Hatched, color, {}};
  for (int y = 0; y < 8; ++y) {
    uint8_t row = 0;
    switch (hatch) {
      case Hatch::Horizontal: row = y == 0 ? 0xFF : 0; break;
      case Hatch::Vertical: row = 0x80; break;
      case Hatch::FDiagonal: row = uint8_t(0x80 >> y); break;
      case Hatch::BDiagonal: row = uint8_t(0x01 << y); break;
      case Hatch::Cross: row = y == 0 ? 0xFF : 0x80; break;
      case Hatch::DiagCross: row = uint8_t((0x80 >> y) | (0x01 << y)); break;
    }
    b.pattern[size_t(y)] = row;
  }
  return b;
}

Rect Dc::shapeLimit() const {
  // What can be drawn, and a margin for the outline the pen cuts out of it.
  const int margin = std::max(1, state_.pen.width) + 1;
  Rect clip = GetClipBox();
  return {clip.left - margin, clip.top - margin, clip.right + margin, clip.bottom + margin};
}

void Dc::paintShape(const Region &shape) {
  const Pen &p = state_.pen;
  bool outline = p.style != PenStyle::Null;
  int width = std::max(1, p.width);
  Region inside = outline ? shape.Shrink(width) : shape;
  if (state_.brush.style != BrushStyle::Null && !inside.empty()) fillRegion(inside, state_.brush);
  if (!outline) return;
  Region border = shape.Subtract(inside);
  if (p.style == PenStyle::Dot && width <= 1) {
    std::vector<Region::Span> on, off;
    for (const Region::Span &s : border.spans())
      for (int x = s.x0; x < s.x1; ++x)
        ((((x + s.y) % 6) + 6) % 6 < 3 ? on : off).push_back({s.y, x, x + 1});
    fillRegion(Region::FromSpans(std::move(on)), Brush{BrushStyle::Solid, p.color, {}});
    if (state_.bkMode == BkMode::Opaque)
      fillRegion(Region::FromSpans(std::move(off)), Brush{BrushStyle::Solid, state_.bkColor, {}});
    return;
  }
  fillRegion(border, Brush{BrushStyle::Solid, p.color, {}});
}

void Dc::Ellipse(const Rect &box) {
  record("Ellipse", boxArgs(box));
  const Rect limit = shapeLimit();
  paintShape(Region::Ellipse(box, &limit));
}

void Dc::RoundRect(const Rect &box, int cornerWidth, int cornerHeight) {
  std::vector<long long> args = boxArgs(box);
  args.push_back(cornerWidth);
  args.push_back(cornerHeight);
  record("RoundRect", args);
  const Rect limit = shapeLimit();
  paintShape(Region::RoundRect(box, cornerWidth, cornerHeight, &limit));
}

void Dc::Chord(const Rect &box, Point start, Point end) {
  std::vector<long long> args = boxArgs(box);
  for (long long v : {ll(start.x), ll(start.y), ll(end.x), ll(end.y)}) args.push_back(v);
  record("Chord", args);
  const Rect limit = shapeLimit();
  if (start == end) paintShape(Region::Ellipse(box, &limit));
}

void Dc::Pie(const Rect &box, Point start, Point end) {
  std::vector<long long> args = boxArgs(box);
  for (long long v : {ll(start.x), ll(start.y), ll(end.x), ll(end.y)}) args.push_back(v);
  record("Pie", args);
  const Rect limit = shapeLimit();
  paintShape(Region::Pie(box, start, end, &limit));
}

void Dc::Polygon(const std::vector<Point> &points) {
  record("Polygon", pointArgs(points));
  if (points.size() < 2) return;
  if (state_.brush.style != BrushStyle::Null) {
    const Rect limit = shapeLimit();
    Region inside = Region::Polygon(points, &limit);
    if (!inside.empty()) fillRegion(inside, state_.brush);
  }
  if (state_.pen.style == PenStyle::Null) return;
  for (size_t i = 0; i < points.size(); ++i) {
    const Point &a = points[i], &b = points[(i + 1) % points.size()];
    if (!(a == b)) drawLine(a, b);
  }
}

void Dc::Polyline(const std::vector<Point> &points) {
  record("Polyline", pointArgs(points));
  if (state_.pen.style == PenStyle::Null) return;
  for (size_t i = 1; i < points.size(); ++i)
    if (!(points[i - 1] == points[i])) drawLine(points[i - 1], points[i]);
}

void Dc::FillRgn(const Region &region, const Brush &brush) {
  std::vector<long long> args = boxArgs(region.box());
  args.push_back(int(brush.style));
  args.push_back(brush.color);
  record("FillRgn", args);
  if (!region.empty() && brush.style != BrushStyle::Null) fillRegion(region, brush);
}

void Dc::SelectClipRgn(const Region *region) {
  record("SelectClipRgn", region ? boxArgs(region->box()) : std::vector<long long>{});
  state_.clipped = false;
  state_.region = region ? std::make_shared<const Region>(*region) : nullptr;
  clipChanged();
}

void Dc::IntersectClipRgn(const Region &region) {
  record("IntersectClipRgn", boxArgs(region.box()));
  std::shared_ptr<const Region> now = GetClipRgn();
  state_.region = std::make_shared<const Region>(now ? now->Intersect(region) : region);
  state_.clipped = false;
  clipChanged();
}

void Dc::ExcludeClipRect(const Rect &rect) {
  record("ExcludeClipRect", boxArgs(rect));
  std::shared_ptr<const Region> now = GetClipRgn();
  Size s = extent();
  Region base = now ? *now : Region::FromRect({0, 0, s.cx, s.cy});
  state_.region = std::make_shared<const Region>(base.Subtract(Region::FromRect(rect)));
  state_.clipped = false;
  clipChanged();
}

std::shared_ptr<const Region> Dc::GetClipRgn() const {
  if (!state_.clipped) return state_.region;
  Region rect = Region::FromRect(state_.clip);
  return std::make_shared<const Region>(state_.region ? state_.region->Intersect(rect) : rect);
}

TextMetrics Dc::GetTextMetrics() { return measureMetrics(); }

void Dc::ExtTextOut(int x, int y, const Rect &clip, std::string_view text) {
  std::vector<long long> args = {ll(x), ll(y)};
  for (long long v : boxArgs(clip)) args.push_back(v);
  record("ExtTextOut", args, text);
  if (text.empty()) return;
  TextMetrics m = measureMetrics();
  State before = state_;
  Rect box = GetClipBox();
  state_.clip = {std::max(box.left, clip.left), std::max(box.top, clip.top), std::min(box.right, clip.right),
                 std::min(box.bottom, clip.bottom)};
  if (state_.clip.empty()) {
    state_ = before;
    return;
  }
  state_.clipped = true;
  clipChanged();
  int top = y - m.ascent;
  if (state_.bkMode == BkMode::Opaque) {
    Size size = measureText(text);
    fillRect({x, top, x + size.cx, top + m.height}, state_.bkColor);
  }
  drawText({x, top}, text);
  state_.clip = before.clip;
  state_.clipped = before.clipped;
  clipChanged();
}

}  // namespace platform::gdi
