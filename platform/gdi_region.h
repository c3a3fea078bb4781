// Regions of the drawing layer: a set of pixels kept as rows of half-open
// spans, as GDI's region handles describe areas for clipping and filling.
//
// How it differs from Windows GDI:
// - A Region is a value; combining makes a new one (CombineRgn's RGN_AND and
//   RGN_DIFF are Intersect and Subtract).
// - Shapes are rasterised at pixel centres: a pixel belongs to an ellipse
//   when its centre lies inside the ellipse inscribed in the box; a polygon
//   is filled with the alternate (even-odd) rule at pixel centres. The
//   right and bottom edges of a box lie outside, as everywhere in GDI.
//
// Pure and thread-compatible.
#pragma once

#include <vector>

namespace platform::gdi {

struct Point;
struct Rect;

class Region {
 public:
  // One run of pixels x0 .. x1 - 1 on row y.
  struct Span {
    int y = 0;
    int x0 = 0;
    int x1 = 0;
    bool operator==(const Span &) const = default;
  };

  Region() = default;
  static Region FromRect(const Rect &rect);                               // CreateRectRgn
  // The shapes keep only their pixels inside `within` when it is given (a
  // huge shape at a high zoom is not rasterised beyond what is drawn).
  static Region Ellipse(const Rect &box, const Rect *within = nullptr);   // CreateEllipticRgn
  static Region RoundRect(const Rect &box, int cornerWidth, int cornerHeight,
                          const Rect *within = nullptr);                  // CreateRoundRectRgn
  static Region Polygon(const std::vector<Point> &points,
                        const Rect *within = nullptr);                    // CreatePolygonRgn, ALTERNATE
  // The pixels of the ellipse whose centres lie in the sector swept
  // counter-clockwise (as seen on the screen, y growing downwards) from the
  // ray through `start` to the ray through `end`, both rays from the box's
  // centre. Rays in the same direction give the whole ellipse.
  static Region Pie(const Rect &box, const Point &start, const Point &end, const Rect *within = nullptr);
  // The union of any spans.
  static Region FromSpans(std::vector<Span> spans);

  Region Intersect(const Region &other) const;
  Region Subtract(const Region &other) const;
  Region Union(const Region &other) const;
  // The pixels whose four neighbours at distances 1 .. by all belong to the
  // region (what is left inside an outline `by` pixels thick).
  Region Shrink(int by) const;
  Region Offset(int dx, int dy) const;

  bool empty() const { return spans_.empty(); }
  bool contains(int x, int y) const;
  // The smallest rectangle holding every pixel; empty (0, 0, 0, 0) when none.
  Rect box() const;
  // Sorted by row, then by x; spans of one row never touch.
  const std::vector<Span> &spans() const { return spans_; }
  bool operator==(const Region &) const = default;

 private:
  // Adds the spans of one row, sorted and merged.
  void addRow(int y, std::vector<Span> &row);
  std::vector<Span> spans_;
};

}  // namespace platform::gdi
