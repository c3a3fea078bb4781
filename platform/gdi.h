// Drawing of the system's own pictures: graphs, workspaces, devices, texts,
// the desk band and the web images. A device context (Dc) with GDI's model of
// selected pens, brushes and fonts, a current position, a background mode and
// a rectangular clip that SaveDC/RestoreDC keep.
//
// How it differs from Windows GDI:
// - Two kinds of device context exist: MemoryDc draws into a Bitmap (a cairo
//   image surface, text through pangocairo), RecordingDc draws nothing and
//   keeps the calls in order for tests. There are no window or printer DCs:
//   the console shows a MemoryDc's bitmap as a QImage.
// - Objects are values. Select* returns the object it replaced; selecting it
//   back is GDI's "restore the old pen", and there is nothing to delete.
// - Coordinates are pixels of the DC's extent (no mapping modes, no world
//   transform). A MemoryDc made with a scale (a screen's device pixel ratio)
//   keeps that extent and those coordinates but puts its pixels down at the
//   scale: a logical pixel is scale x scale device pixels (at 1.5 it is 1 or
//   2 pixels across, alternately), text is laid out as at scale 1 and drawn
//   with glyphs made at the device size, so the picture is sharp where a 1x
//   picture stretched would be blurred. At scale 1 nothing differs.
// - Antialiasing is off for lines, fills and text, so every pixel has exactly
//   the colour asked for. 1-pixel pens follow GDI's pixel rules: LineTo leaves
//   out its end pixel; a horizontal line from (x0, y) to (x1, y) covers
//   x0 .. x1 - 1 and nothing else. Pens wider than 1 pixel are stroked by
//   cairo with round ends and are close to, not exactly, GDI's geometric pens.
// - A dotted pen is 3 pixels on, 3 off, restarting at each LineTo; its gaps
//   take the background colour when the background mode is Opaque, as in GDI.
// - Fonts are chosen by fontconfig. The faces the system names ("Tahoma",
//   "Verdana", "Arial", "Courier New", "Times New Roman", ...) are asked for
//   first and fall back to installed look-alikes (DejaVu, Liberation), so text
//   widths differ from Windows: callers measure, never assume.
// - Texts are UTF-8; invalid bytes are drawn as U+FFFD.
// - Colours are Windows COLORREF values (0x00BBGGRR) so stored records pass
//   them through unchanged; the high byte is ignored.
//
// Threads: a Dc or Bitmap is used by one thread at a time; different threads
// may draw into different DCs at once.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi_region.h"

namespace platform::gdi {

// ---------------------------------------------------------------- colours

using COLORREF = uint32_t;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) { return uint8_t(c & 0xFF); }
constexpr uint8_t GetGValue(COLORREF c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t GetBValue(COLORREF c) { return uint8_t((c >> 16) & 0xFF); }

// ---------------------------------------------------------------- geometry

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point &) const = default;
};

struct Size {
  int cx = 0;
  int cy = 0;
  bool operator==(const Size &) const = default;
};

// GDI's rectangle: right and bottom lie outside it.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const Rect &) const = default;
};

// ---------------------------------------------------------------- objects

enum class PenStyle : uint8_t { Solid = 0, Dot = 2, Null = 5 };  // GDI's PS_ numbers

struct Pen {
  PenStyle style = PenStyle::Solid;
  int width = 1;  // 0 counts as 1; a dotted pen wider than 1 draws solid
  COLORREF color = 0;
  bool operator==(const Pen &) const = default;
};

enum class BrushStyle : uint8_t { Solid = 0, Null = 1, Hatched = 2, Pattern = 3 };  // GDI's BS_ numbers

// GDI's hatch styles (HS_ numbers).
enum class Hatch : uint8_t { Horizontal = 0, Vertical = 1, FDiagonal = 2, BDiagonal = 3, Cross = 4, DiagCross = 5 };

// A Pattern brush repeats an 8 x 8 monochrome bitmap from the surface's
// origin: row i is pattern[i], its leftmost pixel the high bit; a 0 bit takes
// the DC's text colour and a 1 bit its background colour, as GDI paints
// monochrome pattern brushes. A Hatched brush (Brush::Hatched) draws its
// lines in its colour; between them the background colour shows when the
// background mode is Opaque, the surface stays as it is when Transparent.
struct Brush {
  BrushStyle style = BrushStyle::Solid;
  COLORREF color = RGB(255, 255, 255);
  std::array<uint8_t, 8> pattern{};  // Pattern: the bitmap; Hatched: set bits are the lines
  bool operator==(const Brush &) const = default;
  static Brush Hatched(Hatch hatch, COLORREF color);
};

// The metrics of the selected font (GDI's TEXTMETRIC, as far as the layout
// of marked-up text and the charts need them): height = ascent + descent;
// aveCharWidth is the width of "x", maxCharWidth that of the widest of
// "W" and "M" (the fonts' own tables are not read).
struct TextMetrics {
  int height = 0;
  int ascent = 0;
  int descent = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
  bool operator==(const TextMetrics &) const = default;
};

// A font as GDI's LOGFONT asks for it: height > 0 is the cell height (ascent
// plus descent), height < 0 the character (em) height, 0 the default (cell 16).
// escapement turns the text about its top-left point, in tenths of a degree
// counter-clockwise as seen on the screen (900 runs upwards); text extents
// stay those of the unturned line, as in GDI. pitchAndFamily is kept for the
// callers that name it (GDI's FIXED_PITCH 1, FF_ROMAN 0x10, ...); fontconfig
// chooses by face alone.
struct Font {
  std::string face = "System";
  int height = 16;
  int weight = 700;  // 400 normal, 700 bold
  bool italic = false;
  bool underline = false;
  int escapement = 0;
  int pitchAndFamily = 0;
  bool operator==(const Font &) const = default;
};

enum class BkMode : uint8_t { Transparent = 1, Opaque = 2 };  // GDI's numbers

// DrawText formats, with GDI's DT_ numbers so stored values pass through.
enum : unsigned {
  DT_TOP = 0x0,
  DT_LEFT = 0x0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,  // with DT_SINGLELINE only
  DT_BOTTOM = 0x8,   // with DT_SINGLELINE only
  DT_SINGLELINE = 0x20,
  DT_NOCLIP = 0x100,
  DT_CALCRECT = 0x400,
  DT_END_ELLIPSIS = 0x8000,
  // Lines break only at '\n' here, so the one word that crosses the edge is
  // the line's end: shortened as DT_END_ELLIPSIS shortens it.
  DT_WORD_ELLIPSIS = 0x40000,
};

// The text DrawText puts in place of what does not fit.
inline constexpr std::string_view kEllipsis = "...";

// ---------------------------------------------------------------- bitmaps

class MemoryDc;

// Pixels in memory: 32 bits a pixel, cairo's ARGB32 (premultiplied, native
// byte order: B, G, R, A on this machine), which is QImage's
// Format_ARGB32_Premultiplied, so the console wraps data() without a copy.
// Move-only; an invalid Bitmap (failed create or load) has no pixels.
class Bitmap {
 public:
  Bitmap() = default;
  ~Bitmap();
  Bitmap(Bitmap &&other) noexcept;
  Bitmap &operator=(Bitmap &&other) noexcept;
  Bitmap(const Bitmap &) = delete;
  Bitmap &operator=(const Bitmap &) = delete;

  // A bitmap of width x height opaque black pixels (as a new compatible
  // bitmap on Windows); invalid when a side is not positive or memory fails.
  static Bitmap create(int width, int height);
  // Decodes a picture file (BMP, PNG, JPEG, GIF's first frame, ... as
  // stb_image reads them; not 1-bit or RLE BMPs). Invalid on failure, with
  // the decoder's reason in *error when given (the caller logs it).
  static Bitmap load(const std::string &path, std::string *error = nullptr);

  bool valid() const { return surface_ != nullptr; }
  // Sizes in device pixels, as data() holds them.
  int width() const;
  int height() const;
  int stride() const;
  // Device pixels per logical pixel: 1 but for the bitmap of a MemoryDc made
  // with a scale (a QImage of it takes this as its device pixel ratio).
  double scale() const { return scale_; }
  // The pixels; null when invalid. Lines that a MemoryDc has collected but
  // not yet put down (it batches runs of one colour, as GDI batches calls)
  // are finished first, here and in pixel() and writePng().
  uint8_t *data();
  const uint8_t *data() const;

  // The colour at device pixel (x, y), alpha dropped; 0xFFFFFFFF
  // (CLR_INVALID) outside.
  COLORREF pixel(int x, int y) const;

  // Writes an 8-bit RGB PNG (no alpha, no transparent colour) through libpng.
  // Returns false, with the reason in *error when given, and removes the
  // partial file on failure.
  bool writePng(const std::string &path, std::string *error = nullptr) const;

 private:
  friend class MemoryDc;
  explicit Bitmap(void *surface) : surface_(surface) {}
  void finishDrawing() const;
  void *surface_ = nullptr;     // cairo_surface_t
  MemoryDc *drawer_ = nullptr;  // the DC drawing into this bitmap, if any
  double scale_ = 1.0;
};

// ---------------------------------------------------------------- DCs

// The device context. All drawing state lives here; the kinds of DC differ
// only in how they put pixels down and how they measure text.
class Dc {
 public:
  virtual ~Dc();
  Dc(const Dc &) = delete;
  Dc &operator=(const Dc &) = delete;

  // Size of the drawing surface; the clip box when no clip is set.
  virtual Size extent() const = 0;

  Pen SelectPen(const Pen &pen);
  Brush SelectBrush(const Brush &brush);
  Font SelectFont(const Font &font);
  const Pen &pen() const { return state_.pen; }
  const Brush &brush() const { return state_.brush; }
  const Font &font() const { return state_.font; }

  COLORREF SetTextColor(COLORREF color);
  COLORREF SetBkColor(COLORREF color);
  BkMode SetBkMode(BkMode mode);
  COLORREF GetTextColor() const { return state_.textColor; }
  COLORREF GetBkColor() const { return state_.bkColor; }
  BkMode GetBkMode() const { return state_.bkMode; }

  // Returns the previous position.
  Point MoveTo(int x, int y);
  // A line with the selected pen from the current position to (x, y), which
  // becomes the current position; (x, y) itself is left out.
  void LineTo(int x, int y);
  Point GetCurrentPosition() const { return state_.position; }

  // Fills left .. right - 1, top .. bottom - 1 (GDI's FillRect with a solid
  // brush); nothing when the rectangle is empty.
  void FillRect(const Rect &rect, COLORREF color);
  // A 1-pixel frame just inside the rectangle (GDI's FrameRect).
  void FrameRect(const Rect &rect, COLORREF color);
  // Outline with the selected pen, inside with the selected brush. With the
  // null pen the fill is one pixel smaller on the right and bottom, as GDI's.
  void Rectangle(const Rect &rect);

  // Saves the whole state (objects, colours, position, clip); returns the
  // new depth (1 for the first save).
  int SaveDC();
  // level > 0: back to the state saved at that depth; level < 0: that many
  // saves back (-1 the latest). False, and nothing changed, when no such
  // state exists.
  bool RestoreDC(int level);

  // Narrows the clip to its intersection with `rect`.
  void IntersectClipRect(const Rect &rect);
  // Removes the clip (GDI's SelectClipRgn with no region).
  void RemoveClip();
  // The clip rectangle, or the whole surface when there is no clip.
  Rect GetClipBox() const;

  // Width and height of a line of text in the selected font; the height is
  // the font's cell height, whatever the text.
  Size GetTextExtent(std::string_view text);

  // GDI's DrawText for the formats above. Lines break only at '\n' (CR LF
  // counts as one). Clipped to `rect` unless DT_NOCLIP. DT_END_ELLIPSIS
  // shortens each line that is wider than the rectangle to its longest
  // beginning that fits followed by "...". DT_CALCRECT draws nothing and
  // sets the rectangle's right and bottom to the text's extent. Returns the
  // height of the text (line count x cell height).
  int DrawText(std::string_view text, Rect &rect, unsigned format);
  int DrawText(std::string_view text, const Rect &rect, unsigned format);
  // Text with its cell's top left at (x, y); the background mode decides
  // whether the cell is first filled with the background colour.
  void TextOut(int x, int y, std::string_view text);

  // Copies w x h pixels of `src` from (sx, sy) to (x, y), alpha-blended
  // (opaque pictures are copied as by SRCCOPY). The source's coordinates are
  // its logical pixels (device pixels / its scale()); a source of another
  // scale than the DC's is scaled to nearest pixel.
  void BitBlt(int x, int y, int w, int h, const Bitmap &src, int sx, int sy);
  // Scales sw x sh pixels of `src` from (sx, sy) to w x h at (x, y), nearest
  // pixel.
  void StretchBlt(int x, int y, int w, int h, const Bitmap &src, int sx, int sy, int sw, int sh);

  // The text that DT_END_ELLIPSIS shows for `line` in `width` pixels.
  std::string EndEllipsis(std::string_view line, int width);

  // Shapes (gdi_shapes.cpp): outlined with the selected pen, filled with the
  // selected brush, inside the half-open box. The outline is the shape's
  // own border pixels, as thick as the pen; a dotted pen lights the pixels
  // with (x + y) mod 6 below 3, which is GDI's 3 on, 3 off along straight
  // edges.
  void Ellipse(const Rect &box);
  void RoundRect(const Rect &box, int cornerWidth, int cornerHeight);
  // The chord of the ellipse cut by the line from `start` to `end`; when the
  // two points are the same the whole ellipse, which is the only chord
  // drawn: any other draws nothing here.
  void Chord(const Rect &box, Point start, Point end);
  // GDI's Pie: the part of the ellipse swept counter-clockwise from the ray
  // through `start` to the ray through `end` (rays from the box's centre),
  // outlined along the arc and the two radii. When both rays point the same
  // way (equal points among them) the whole ellipse is drawn.
  void Pie(const Rect &box, Point start, Point end);
  // A closed polygon (alternate fill); its edges are drawn as LineTo draws
  // them, so together they cover every vertex.
  void Polygon(const std::vector<Point> &points);
  // Lines through the points with the selected pen; the current position
  // does not move (as GDI's Polyline).
  void Polyline(const std::vector<Point> &points);
  // Fills the region with `brush` (solid or pattern).
  void FillRgn(const Region &region, const Brush &brush);

  // Region clipping. SelectClipRgn replaces the clip by the region (null:
  // no clip); IntersectClipRgn narrows the clip to the region (GDI's
  // ExtSelectClipRgn with RGN_AND); ExcludeClipRect takes the rectangle out
  // of the clip. SaveDC and RestoreDC keep the region with the rest.
  void SelectClipRgn(const Region *region);
  void IntersectClipRgn(const Region &region);
  void ExcludeClipRect(const Rect &rect);
  // The clip as a region; null when nothing is clipped.
  std::shared_ptr<const Region> GetClipRgn() const;

  // Metrics of the selected font.
  TextMetrics GetTextMetrics();
  // One line of text whose baseline starts at (x, y) (GDI's ExtTextOut
  // under TA_BASELINE with ETO_CLIPPED), clipped to `clip` as well.
  void ExtTextOut(int x, int y, const Rect &clip, std::string_view text);

 protected:
  Dc();

  struct State {
    Pen pen;
    Brush brush;
    Font font;
    COLORREF textColor = 0;
    COLORREF bkColor = RGB(255, 255, 255);
    BkMode bkMode = BkMode::Opaque;
    Point position;
    bool clipped = false;
    Rect clip;
    // A region the clip rectangle further narrows; null: none.
    std::shared_ptr<const Region> region;
  };
  const State &state() const { return state_; }

  // One entry of a RecordingDc; other DCs ignore it.
  virtual void record(std::string_view op, std::vector<long long> args, std::string_view text = {});

  // The drawing itself. Coordinates are device pixels, already in the order
  // the call asks; the clip is applied by the DC kind (clipChanged()).
  virtual void drawLine(Point from, Point to) = 0;
  virtual void fillRect(const Rect &rect, COLORREF color) = 0;
  virtual void drawText(Point topLeft, std::string_view text) = 0;  // one line
  virtual Size measureText(std::string_view text) = 0;              // one line
  virtual void blt(const Rect &dest, const Bitmap &src, const Rect &from) = 0;
  virtual void clipChanged() = 0;
  virtual void fontChanged() = 0;
  // Fills every pixel of the region with the brush (solid or pattern).
  virtual void fillRegion(const Region &region, const Brush &brush);
  virtual TextMetrics measureMetrics() = 0;

 private:
  // Outline and inside of a filled shape given as its region.
  void paintShape(const Region &shape);
  // Where a shape's pixels can matter: the clip box with a margin.
  Rect shapeLimit() const;
  int drawTextLines(std::string_view text, Rect &rect, unsigned format);

  State state_;
  std::vector<State> saved_;
};

// A memory DC over its own Bitmap: cairo draws, pango lays out the text.
class MemoryDc : public Dc {
 public:
  // A DC over a new width x height bitmap of opaque black; check valid().
  MemoryDc(int width, int height);
  // A DC of extent width x height over a bitmap of the device size at
  // `scale` device pixels per pixel (a screen's device pixel ratio: 1.5,
  // 2, ...; anything not above 0 counts as 1). The bitmap is
  // round(width * scale) x round(height * scale) pixels.
  MemoryDc(int width, int height, double scale);
  // A DC that draws into `bitmap` (taken over), at the bitmap's scale;
  // check valid().
  explicit MemoryDc(Bitmap bitmap);
  ~MemoryDc() override;

  bool valid() const;
  Size extent() const override;
  double scale() const { return scale_; }
  const Bitmap &bitmap() const { return bitmap_; }
  // Hands the bitmap over; the DC draws nothing after it.
  Bitmap takeBitmap();

  // The colour of the logical pixel (x, y): its top-left device pixel.
  COLORREF GetPixel(int x, int y) const { return bitmap_.pixel(device(x), device(y)); }
  // The device pixel where logical coordinate v begins.
  int device(int v) const {
    return scale_ == 1.0 ? v : int(std::floor(double(v) * scale_ + 0.5));
  }
  Rect device(const Rect &r) const { return {device(r.left), device(r.top), device(r.right), device(r.bottom)}; }

 protected:
  void drawLine(Point from, Point to) override;
  void fillRect(const Rect &rect, COLORREF color) override;
  void drawText(Point topLeft, std::string_view text) override;
  Size measureText(std::string_view text) override;
  void blt(const Rect &dest, const Bitmap &src, const Rect &from) override;
  void clipChanged() override;
  void fontChanged() override;
  void fillRegion(const Region &region, const Brush &brush) override;
  TextMetrics measureMetrics() override;

 private:
  friend class Bitmap;
  struct Cairo;
  void open();
  // Fills the 1-pixel line runs collected so far.
  void flushLines();
  // Brings cairo's clip up to the DC's before cairo draws.
  void applyClip();
  Bitmap bitmap_;
  std::unique_ptr<Cairo> cairo_;
  double scale_ = 1.0;
  Size extent_;  // logical
};

// One call kept by a RecordingDc: its GDI name, its numeric arguments in the
// call's order (colours as COLORREF, enums as their GDI numbers) and its text.
struct DcCall {
  std::string op;
  std::vector<long long> args;
  std::string text;
  bool operator==(const DcCall &) const = default;
  std::string toString() const;  // "LineTo(10, 20)", "DrawText(0, 0, 5, 9, 32, \"abc\")"
};

// A DC that draws nothing and keeps every drawing and state call in order:
// SelectPen (style, width, color), SelectBrush (style, color), SelectFont
// (height, weight, italic, underline, and the escapement when it is not 0;
// face as text), SetTextColor, SetBkColor,
// SetBkMode, MoveTo, LineTo, FillRect (l, t, r, b, color), FrameRect,
// Rectangle, SaveDC, RestoreDC (level), IntersectClipRect, RemoveClip,
// DrawText (l, t, r, b, format; the text as shown, after any ellipsis),
// TextOut (x, y; text), BitBlt (x, y, w, h, sx, sy), StretchBlt (x, y, w, h,
// sx, sy, sw, sh), Ellipse (l, t, r, b), RoundRect (l, t, r, b, cw, ch),
// Chord and Pie (l, t, r, b, x1, y1, x2, y2), Polygon and Polyline (x0, y0, x1, y1,
// ...), FillRgn (the region's box l, t, r, b, brush style, colour),
// SelectClipRgn (box; none for no region), IntersectClipRgn (box),
// ExcludeClipRect (l, t, r, b), ExtTextOut (x, y, clip l, t, r, b; text).
// Queries are not kept. Its text metrics are fixed, so tests do not depend
// on installed fonts: every character is max(1, cell / 2) pixels wide and
// the line is `cell` high, with cell = |height| (16 for 0), of which
// cell / 4 lies below the baseline; the average and widest character are
// max(1, cell / 2) wide. A test may inject its own measurer instead.
class RecordingDc : public Dc {
 public:
  // Metrics of a font: the width of every character, the widest character
  // and the cell height.
  struct Measure {
    int charWidth = 0;
    int maxCharWidth = 0;
    int height = 0;
  };
  using Measurer = Measure (*)(const Font &font);

  explicit RecordingDc(Size extent = {400, 200}) : extent_(extent) {}
  void setMeasurer(Measurer measurer) { measurer_ = measurer; }
  Size extent() const override { return extent_; }
  const std::vector<DcCall> &calls() const { return calls_; }
  void clear() { calls_.clear(); }

 protected:
  void record(std::string_view op, std::vector<long long> args, std::string_view text) override;
  void drawLine(Point, Point) override {}
  void fillRect(const Rect &, COLORREF) override {}
  void drawText(Point, std::string_view) override {}
  Size measureText(std::string_view text) override;
  void blt(const Rect &, const Bitmap &, const Rect &) override {}
  void clipChanged() override {}
  void fontChanged() override {}
  void fillRegion(const Region &, const Brush &) override {}
  TextMetrics measureMetrics() override;

 private:
  Measure measureFont() const;
  Size extent_;
  std::vector<DcCall> calls_;
  Measurer measurer_ = nullptr;
};

}  // namespace platform::gdi
