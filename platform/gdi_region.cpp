// Regions: rasterising boxes, ellipses, round rectangles and polygons into
// spans, and combining span sets row by row.
#include "platform/gdi_region.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi.h"

namespace platform::gdi {

namespace {

using Span = Region::Span;

// The spans of row y within `spans` (sorted by row).
std::pair<std::vector<Span>::const_iterator, std::vector<Span>::const_iterator> rowOf(const std::vector<Span> &spans,
                                                                                      int y) {
  auto lo = std::lower_bound(spans.begin(), spans.end(), y, [](const Span &s, int v) { return s.y < v; });
  auto hi = std::upper_bound(lo, spans.end(), y, [](int v, const Span &s) { return v < s.y; });
  return {lo, hi};
}

// Half-width of the ellipse of radii (rx, ry) at vertical distance dy from
// its centre; negative when the row misses it.
double halfWidth(double rx, double ry, double dy) {
  if (ry <= 0) return -1;
  double t = 1.0 - (dy * dy) / (ry * ry);
  return t < 0 ? -1 : rx * std::sqrt(t);
}

// Pixels x whose centres lie in [a, b): ceil(a - 0.5) .. ceil(b - 0.5),
// within the limit's columns when there is one.
void addCentres(int y, double a, double b, std::vector<Span> &row, const Rect *within) {
  int x0 = int(std::ceil(a - 0.5)), x1 = int(std::ceil(b - 0.5));
  if (within) {
    x0 = std::max(x0, within->left);
    x1 = std::min(x1, within->right);
  }
  if (x1 > x0) row.push_back({y, x0, x1});
}

// The rows of `top` .. `bottom` inside the limit.
int firstRow(int top, const Rect *within) { return within ? std::max(top, within->top) : top; }
int endRow(int bottom, const Rect *within) { return within ? std::min(bottom, within->bottom) : bottom; }

}  // namespace

void Region::addRow(int y, std::vector<Span> &row) {
  auto byX = [](const Span &a, const Span &b) { return a.x0 < b.x0; };
  if (!std::is_sorted(row.begin(), row.end(), byX)) std::sort(row.begin(), row.end(), byX);
  size_t first = spans_.size();
  for (const Span &s : row) {
    if (s.x1 <= s.x0) continue;
    if (spans_.size() > first && spans_.back().x1 >= s.x0)
      spans_.back().x1 = std::max(spans_.back().x1, s.x1);
    else
      spans_.push_back({y, s.x0, s.x1});
  }
  row.clear();
}

Region Region::FromRect(const Rect &rect) {
  Region r;
  if (rect.empty()) return r;
  r.spans_.reserve(size_t(rect.height()));
  for (int y = rect.top; y < rect.bottom; ++y) r.spans_.push_back({y, rect.left, rect.right});
  return r;
}

Region Region::Ellipse(const Rect &box, const Rect *within) {
  Region r;
  if (box.empty()) return r;
  double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  double rx = box.width() / 2.0, ry = box.height() / 2.0;
  std::vector<Span> row;
  for (int y = firstRow(box.top, within), end = endRow(box.bottom, within); y < end; ++y) {
    double w = halfWidth(rx, ry, y + 0.5 - cy);
    if (w < 0) continue;
    addCentres(y, cx - w, cx + w, row, within);
    r.addRow(y, row);
  }
  return r;
}

Region Region::Pie(const Rect &box, const Point &start, const Point &end, const Rect *within) {
  Region r;
  if (box.empty()) return r;
  const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  // Directions with y turned upwards, so that counter-clockwise on the
  // screen is the positive turn.
  const double sx = start.x - cx, sy = cy - start.y, ex = end.x - cx, ey = cy - end.y;
  constexpr double kTwoPi = 2.0 * M_PI;
  auto angleOf = [](double x, double y) {
    double a = std::atan2(y, x);
    return a < 0 ? a + kTwoPi : a;
  };
  double sweep = angleOf(ex, ey) - angleOf(sx, sy);
  if (sweep < 0) sweep += kTwoPi;
  Region disc = Ellipse(box, within);
  if (sweep < 1e-12) return disc;
  // A pixel's centre p (relative to the centre, y up) lies in the sector
  // when cross(s, p) >= 0 and cross(p, e) >= 0 for a sweep up to half a
  // turn; for a larger sweep when it is not strictly inside the rest,
  // cross(e, p) <= 0 or cross(p, s) <= 0. On a row each condition is linear
  // in x, so it keeps one run of columns: the spans come without a test per
  // pixel.
  struct HalfPlane {
    double a, b;  // a * dx + b >= 0, with dx the column's offset from cx
  };
  // cross(u, p) = u.x * dy - u.y * dx  ->  a = -u.y, b = u.x * dy
  // cross(p, u) = dx * u.y - dy * u.x  ->  a = u.y,  b = -u.x * dy
  const bool wide = sweep > M_PI;
  std::vector<Span> row;
  // Columns x of the span [x0, x1) whose centres meet a * dx + b >= 0.
  auto clipTo = [&](HalfPlane h, int &x0, int &x1) {
    if (h.a == 0) {
      if (h.b < 0) x1 = x0;
      return;
    }
    const double t = -h.b / h.a + cx - 0.5;  // the column where the centre is on the line
    if (h.a > 0)
      x0 = std::max(x0, int(std::ceil(t - 1e-9)));
    else
      x1 = std::min(x1, int(std::floor(t + 1e-9)) + 1);
  };
  for (const Span &span : disc.spans()) {
    const double dy = cy - (span.y + 0.5);
    if (!wide) {
      int x0 = span.x0, x1 = span.x1;
      clipTo({-sy, sx * dy}, x0, x1);
      clipTo({ey, -ex * dy}, x0, x1);
      if (x1 > x0) row.push_back({span.y, x0, x1});
    } else {
      // The union of the two closed half-planes' columns.
      int a0 = span.x0, a1 = span.x1, b0 = span.x0, b1 = span.x1;
      clipTo({ey, -ex * dy}, a0, a1);   // -cross(e, p) >= 0
      clipTo({-sy, sx * dy}, b0, b1);   // -cross(p, s) >= 0
      if (a1 > a0) row.push_back({span.y, a0, a1});
      if (b1 > b0) row.push_back({span.y, b0, b1});
    }
    r.addRow(span.y, row);
  }
  return r;
}

Region Region::RoundRect(const Rect &box, int cornerWidth, int cornerHeight, const Rect *within) {
  Region r;
  if (box.empty()) return r;
  double rx = std::min(std::abs(cornerWidth), box.width()) / 2.0;
  double ry = std::min(std::abs(cornerHeight), box.height()) / 2.0;
  if (rx <= 0 || ry <= 0) {
    if (!within) return FromRect(box);
    return FromRect({std::max(box.left, within->left), std::max(box.top, within->top),
                     std::min(box.right, within->right), std::min(box.bottom, within->bottom)});
  }
  std::vector<Span> row;
  for (int y = firstRow(box.top, within), end = endRow(box.bottom, within); y < end; ++y) {
    double yc = y + 0.5, inset = 0;
    double dy = 0;
    if (yc < box.top + ry)
      dy = box.top + ry - yc;
    else if (yc > box.bottom - ry)
      dy = yc - (box.bottom - ry);
    if (dy > 0) {
      double w = halfWidth(rx, ry, dy);
      if (w < 0) continue;
      inset = rx - w;
    }
    addCentres(y, box.left + inset, box.right - inset, row, within);
    r.addRow(y, row);
  }
  return r;
}

Region Region::Polygon(const std::vector<Point> &points, const Rect *within) {
  Region r;
  if (points.size() < 3) return r;
  int top = points[0].y, bottom = points[0].y;
  for (const Point &p : points) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  std::vector<double> xs;
  std::vector<Span> row;
  for (int y = firstRow(top, within), end = endRow(bottom, within); y < end; ++y) {
    double yc = y + 0.5;
    xs.clear();
    for (size_t i = 0; i < points.size(); ++i) {
      const Point &a = points[i], &b = points[(i + 1) % points.size()];
      if ((a.y <= yc) == (b.y <= yc)) continue;
      xs.push_back(a.x + (yc - a.y) * double(b.x - a.x) / double(b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) addCentres(y, xs[i], xs[i + 1], row, within);
    r.addRow(y, row);
  }
  return r;
}

Region Region::Intersect(const Region &other) const {
  Region r;
  std::vector<Span> row;
  const std::vector<Span> &o = other.spans_;
  size_t j = 0;
  for (size_t i = 0; i < spans_.size();) {
    int y = spans_[i].y;
    size_t end = i;
    while (end < spans_.size() && spans_[end].y == y) ++end;
    while (j < o.size() && o[j].y < y) ++j;
    size_t k = j;
    // Both rows are sorted and their spans apart: walk them together.
    for (size_t a = i; a < end && k < o.size() && o[k].y == y;) {
      int lo = std::max(spans_[a].x0, o[k].x0), hi = std::min(spans_[a].x1, o[k].x1);
      if (hi > lo) row.push_back({y, lo, hi});
      if (spans_[a].x1 < o[k].x1)
        ++a;
      else
        ++k;
    }
    if (!row.empty()) r.addRow(y, row);
    i = end;
  }
  return r;
}

Region Region::Subtract(const Region &other) const {
  Region r;
  std::vector<Span> row;
  for (size_t i = 0; i < spans_.size();) {
    int y = spans_[i].y;
    size_t end = i;
    while (end < spans_.size() && spans_[end].y == y) ++end;
    auto [lo, hi] = rowOf(other.spans_, y);
    for (size_t k = i; k < end; ++k) {
      int x = spans_[k].x0;
      for (auto it = lo; it != hi && x < spans_[k].x1; ++it) {
        if (it->x1 <= x) continue;
        if (it->x0 >= spans_[k].x1) break;
        if (it->x0 > x) row.push_back({y, x, it->x0});
        x = std::max(x, it->x1);
      }
      if (x < spans_[k].x1) row.push_back({y, x, spans_[k].x1});
    }
    if (!row.empty()) r.addRow(y, row);
    i = end;
  }
  return r;
}

Region Region::Union(const Region &other) const {
  std::vector<Span> all = spans_;
  all.insert(all.end(), other.spans_.begin(), other.spans_.end());
  return FromSpans(std::move(all));
}

Region Region::FromSpans(std::vector<Span> all) {
  std::stable_sort(all.begin(), all.end(), [](const Span &a, const Span &b) { return a.y < b.y; });
  Region r;
  std::vector<Span> row;
  for (size_t i = 0; i < all.size();) {
    int y = all[i].y;
    while (i < all.size() && all[i].y == y) row.push_back(all[i++]);
    r.addRow(y, row);
  }
  return r;
}

Region Region::Shrink(int by) const {
  if (by <= 0) return *this;
  Region r;
  for (const Span &s : spans_)
    if (s.x1 - s.x0 > 2 * by) r.spans_.push_back({s.y, s.x0 + by, s.x1 - by});
  // Keep only what the rows above and below cover too.
  for (int d = 1; d <= by && !r.empty(); ++d) r = r.Intersect(Offset(0, d)).Intersect(Offset(0, -d));
  return r;
}

Region Region::Offset(int dx, int dy) const {
  Region r = *this;
  for (Span &s : r.spans_) {
    s.y += dy;
    s.x0 += dx;
    s.x1 += dx;
  }
  return r;
}

bool Region::contains(int x, int y) const {
  auto [lo, hi] = rowOf(spans_, y);
  for (auto it = lo; it != hi; ++it)
    if (x >= it->x0 && x < it->x1) return true;
  return false;
}

Rect Region::box() const {
  if (spans_.empty()) return {};
  Rect b{spans_.front().x0, spans_.front().y, spans_.front().x1, spans_.back().y + 1};
  for (const Span &s : spans_) {
    b.left = std::min(b.left, s.x0);
    b.right = std::max(b.right, s.x1);
  }
  return b;
}

}  // namespace platform::gdi
