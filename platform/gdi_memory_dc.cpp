// The memory DC: cairo puts the pixels down with antialiasing off, 1-pixel
// lines are rasterised here so they follow GDI's rules exactly, and pango
// lays out the text.
#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi.h"

namespace platform::gdi {

namespace {
void setLayoutText(PangoLayout *layout, std::string_view text);
}

namespace {

// Sets the pixels [from, to) of a row to `word`. The C library's wide
// character fill (a 32-bit wchar_t here) writes whole vector registers at a
// time, several times faster than a loop of single pixels on a wide fill.
static_assert(sizeof(wchar_t) == sizeof(uint32_t));
void fillPixels(uint32_t *from, uint32_t *to, uint32_t word) {
  if (to > from) wmemset(reinterpret_cast<wchar_t *>(from), static_cast<wchar_t>(word), size_t(to - from));
}

// The installed look-alike asked for after each face the system names;
// fontconfig takes the face itself when it is installed.
const char *fallbackFamily(const std::string &face) {
  struct Alias {
    const char *face;
    const char *family;
  };
  static const Alias aliases[] = {
      {"Tahoma", "DejaVu Sans"},          {"Verdana", "DejaVu Sans"},
      {"MS Sans Serif", "DejaVu Sans"},   {"MS Shell Dlg", "DejaVu Sans"},
      {"System", "DejaVu Sans"},          {"Arial", "Liberation Sans"},
      {"Helvetica", "Liberation Sans"},   {"Courier New", "Liberation Mono"},
      {"Courier", "Liberation Mono"},     {"Times New Roman", "Liberation Serif"},
  };
  for (const Alias &a : aliases)
    if (g_ascii_strcasecmp(a.face, face.c_str()) == 0) return a.family;
  return "DejaVu Sans";
}

void setColor(cairo_t *cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// round(a / b) for b > 0, halves rounded up, correct for negative a.
int roundDiv(long long a, long long b) {
  long long n = 2 * a + b, d = 2 * b;
  long long q = n / d;
  if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
  return int(q);
}

// A logical rectangle as a cairo rectangle of the device pixels it covers.
void addRect(cairo_t *cr, const MemoryDc &dc, const Rect &r) {
  const Rect d = dc.device(r);
  cairo_rectangle(cr, d.left, d.top, d.width(), d.height());
}

// Pixel runs of one colour collected into one cairo path.
struct Runs {
  cairo_t *cr;
  const MemoryDc &dc;
  bool any = false;
  void add(int x0, int y0, int x1, int y1) {  // inclusive corners, any order
    addRect(cr, dc, {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1});
    any = true;
  }
};

// The region's pixels as a path of rectangles; rows with the same spans as
// the row above extend its rectangles downwards.
void addRegionPath(cairo_t *cr, const MemoryDc &dc, const Region &region) {
  const std::vector<Region::Span> &spans = region.spans();
  size_t runStart = 0, runEnd = 0;  // spans of the row that opened the run
  int runTop = 0, runBottom = 0;
  auto flush = [&] {
    for (size_t k = runStart; k < runEnd; ++k)
      addRect(cr, dc, {spans[k].x0, runTop, spans[k].x1, runBottom});
  };
  for (size_t i = 0; i < spans.size();) {
    int y = spans[i].y;
    size_t end = i;
    while (end < spans.size() && spans[end].y == y) ++end;
    bool same = runEnd > runStart && runBottom == y && end - i == runEnd - runStart;
    for (size_t k = 0; same && k < end - i; ++k)
      same = spans[i + k].x0 == spans[runStart + k].x0 && spans[i + k].x1 == spans[runStart + k].x1;
    if (same) {
      runBottom = y + 1;
    } else {
      flush();
      runStart = i;
      runEnd = end;
      runTop = y;
      runBottom = y + 1;
    }
    i = end;
  }
  flush();
}

}  // namespace

struct MemoryDc::Cairo {
  cairo_t *cr = nullptr;
  // The layout that carries the selected font (and the pango context every
  // layout shares), and the one holding the text measured or drawn now.
  PangoLayout *base = nullptr;
  PangoLayout *layout = nullptr;
  // Texts laid out before, by font and text: a chart or a list redrawn with
  // the same texts shapes each of them once, not on every drawing.
  static constexpr size_t kShapedMax = 256;
  std::unordered_map<std::string, PangoLayout *> shaped;
  std::string shapeKey;  // the font's part of a key, with its underline
  // Runs of 1-pixel solid lines in one colour wait in the current path until
  // anything else is drawn, the clip changes or the pixels are read.
  bool pending = false;
  COLORREF pendingColor = 0;
  // Metrics of the selected font, worked out when first asked.
  bool metricsKnown = false;
  TextMetrics metrics;
  // Fonts met before: the em size of a cell height, and the metrics, by
  // families, weight, style and height (asking pango for them is costly).
  struct Known {
    double em = 0;
    bool hasMetrics = false;
    TextMetrics metrics;
  };
  std::map<std::string, Known> known;
  std::string fontKey;
  // The text the layout holds now (measuring and then drawing one text lays
  // it out once); cleared when the font changes.
  std::string layoutText;
  bool layoutValid = false;
  // The cairo clip follows the DC's clip only when cairo draws next; fills
  // put their pixels down themselves.
  bool clipDirty = false;
  // The selected font is handed to pango only when text is next measured
  // or drawn: a font selected and put back around each text costs nothing
  // until it is used.
  bool fontDirty = false;
  void applyFont(const Font &f);
  void setText(std::string_view text) {
    if (layoutValid && layoutText == text) return;
    std::string key = shapeKey;
    key.push_back('\0');
    key.append(text);
    auto it = shaped.find(key);
    if (it == shaped.end()) {
      if (shaped.size() >= kShapedMax) forgetShaped();
      PangoLayout *copy = pango_layout_copy(base);
      setLayoutText(copy, text);
      it = shaped.emplace(std::move(key), copy).first;
    }
    layout = it->second;
    layoutText.assign(text);
    layoutValid = true;
  }
  void forgetShaped() {
    for (auto &entry : shaped) g_object_unref(entry.second);
    shaped.clear();
    layout = base;
    layoutValid = false;
  }
  ~Cairo() {
    forgetShaped();
    if (base) g_object_unref(base);
    if (cr) cairo_destroy(cr);
  }
};

MemoryDc::MemoryDc(int width, int height) : bitmap_(Bitmap::create(width, height)) {
  extent_ = {bitmap_.width(), bitmap_.height()};
  open();
}

MemoryDc::MemoryDc(int width, int height, double scale) {
  scale_ = scale > 0 && std::isfinite(scale) ? scale : 1.0;
  if (width > 0 && height > 0) bitmap_ = Bitmap::create(std::max(1, device(width)), std::max(1, device(height)));
  bitmap_.scale_ = scale_;
  if (bitmap_.valid()) extent_ = {width, height};
  open();
}

MemoryDc::MemoryDc(Bitmap bitmap) : bitmap_(std::move(bitmap)) {
  scale_ = bitmap_.scale_;
  extent_ = {int(std::lround(bitmap_.width() / scale_)), int(std::lround(bitmap_.height() / scale_))};
  open();
}

MemoryDc::~MemoryDc() { bitmap_.drawer_ = nullptr; }

void MemoryDc::open() {
  if (!bitmap_.valid()) return;
  bitmap_.drawer_ = this;
  auto c = std::make_unique<Cairo>();
  c->cr = cairo_create(static_cast<cairo_surface_t *>(bitmap_.surface_));
  if (cairo_status(c->cr) != CAIRO_STATUS_SUCCESS) return;
  cairo_set_antialias(c->cr, CAIRO_ANTIALIAS_NONE);
  c->base = pango_cairo_create_layout(c->cr);
  c->layout = c->base;
  cairo_font_options_t *options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(pango_layout_get_context(c->base), options);
  cairo_font_options_destroy(options);
  pango_layout_set_single_paragraph_mode(c->base, TRUE);
  pango_layout_context_changed(c->base);
  cairo_ = std::move(c);
  fontChanged();
}

bool MemoryDc::valid() const { return cairo_ != nullptr; }

Size MemoryDc::extent() const { return extent_; }

void MemoryDc::flushLines() {
  if (!cairo_ || !cairo_->pending) return;
  cairo_->pending = false;
  setColor(cairo_->cr, cairo_->pendingColor);
  cairo_fill(cairo_->cr);
}

Bitmap MemoryDc::takeBitmap() {
  flushLines();
  cairo_.reset();
  bitmap_.drawer_ = nullptr;
  return std::move(bitmap_);
}

void MemoryDc::drawLine(Point from, Point to) {
  if (!cairo_) return;
  cairo_t *cr = cairo_->cr;
  const Pen &p = pen();
  const bool batch = p.width <= 1 && p.style == PenStyle::Solid;
  if (!batch || cairo_->pendingColor != p.color) flushLines();
  applyClip();
  if (p.width > 1) {
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, p.width * scale_);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColor(cr, p.color);
    cairo_move_to(cr, (from.x + 0.5) * scale_, (from.y + 0.5) * scale_);
    cairo_line_to(cr, (to.x + 0.5) * scale_, (to.y + 0.5) * scale_);
    cairo_stroke(cr);
    cairo_restore(cr);
    return;
  }
  // One pixel per step along the major axis, the start included and the end
  // left out; consecutive pixels on one row (or column) become one rectangle.
  const bool dotted = p.style == PenStyle::Dot;
  if (!dotted && (from.x == to.x || from.y == to.y)) {
    // A straight solid line: one run, the end pixel left out.
    Runs on{cr, *this};
    const int ex = to.x == from.x ? to.x : to.x + (to.x > from.x ? -1 : 1);
    const int ey = to.y == from.y ? to.y : to.y + (to.y > from.y ? -1 : 1);
    on.add(from.x, from.y, ex, ey);
    cairo_->pending = true;
    cairo_->pendingColor = p.color;
    if (!batch) flushLines();
    return;
  }
  const bool fillGaps = dotted && GetBkMode() == BkMode::Opaque;
  const int dx = to.x - from.x, dy = to.y - from.y;
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const int steps = std::max(std::abs(dx), std::abs(dy));
  Runs on{cr, *this};
  // Gaps are filled after the lit pixels: cairo has one current path.
  std::vector<Rect> gaps;
  // The run being collected: its first and last pixel and whether it is lit.
  int rx0 = 0, ry0 = 0, rx1 = 0, ry1 = 0;
  int rlit = -1;
  auto addRun = [&](int lit) {
    if (lit == 1)
      on.add(rx0, ry0, rx1, ry1);
    else if (fillGaps)
      gaps.push_back({std::min(rx0, rx1), std::min(ry0, ry1), std::max(rx0, rx1) + 1, std::max(ry0, ry1) + 1});
  };
  for (int i = 0; i < steps; ++i) {
    int x, y;
    if (xMajor) {
      x = from.x + (dx > 0 ? i : -i);
      y = from.y + roundDiv((long long)i * dy, std::abs(dx));
    } else {
      y = from.y + (dy > 0 ? i : -i);
      x = from.x + roundDiv((long long)i * dx, std::abs(dy));
    }
    int lit = dotted ? (i % 6 < 3 ? 1 : 0) : 1;
    bool sameLine = xMajor ? y == ry1 : x == rx1;
    if (rlit == lit && sameLine) {
      rx1 = x;
      ry1 = y;
      continue;
    }
    if (rlit >= 0) addRun(rlit);
    rx0 = rx1 = x;
    ry0 = ry1 = y;
    rlit = lit;
  }
  if (rlit >= 0) addRun(rlit);
  if (on.any) {
    cairo_->pending = true;
    cairo_->pendingColor = p.color;
    if (!batch) flushLines();
  }
  if (!gaps.empty()) {
    for (const Rect &g : gaps) addRect(cr, *this, g);
    setColor(cr, GetBkColor());
    cairo_fill(cr);
  }
}

void MemoryDc::fillRect(const Rect &rect, COLORREF color) {
  if (!cairo_) return;
  if (state().region) {
    fillRegion(Region::FromRect(rect), Brush{BrushStyle::Solid, color, {}});
    return;
  }
  flushLines();
  // The pixels are written here, as fillRegion writes them: a cairo fill
  // of one small rectangle costs far more than the writes.
  Rect box{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, extent_.cx),
           std::min(rect.bottom, extent_.cy)};
  if (state().clipped)
    box = {std::max(box.left, state().clip.left), std::max(box.top, state().clip.top),
           std::min(box.right, state().clip.right), std::min(box.bottom, state().clip.bottom)};
  if (box.empty()) return;
  box = device(box);
  box.right = std::min(box.right, bitmap_.width());
  box.bottom = std::min(box.bottom, bitmap_.height());
  if (box.empty()) return;
  cairo_surface_t *surface = static_cast<cairo_surface_t *>(bitmap_.surface_);
  cairo_surface_flush(surface);
  uint8_t *data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const uint32_t word =
      0xFF000000u | (uint32_t(GetRValue(color)) << 16) | (uint32_t(GetGValue(color)) << 8) | GetBValue(color);
  for (int y = box.top; y < box.bottom; ++y) {
    uint32_t *line = reinterpret_cast<uint32_t *>(data + size_t(y) * size_t(stride));
    fillPixels(line + box.left, line + box.right, word);
  }
  cairo_surface_mark_dirty_rectangle(surface, box.left, box.top, box.width(), box.height());
}

namespace {

void setLayoutText(PangoLayout *layout, std::string_view text) {
  if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
    pango_layout_set_text(layout, text.data(), int(text.size()));
    return;
  }
  gchar *valid = g_utf8_make_valid(text.data(), gssize(text.size()));
  pango_layout_set_text(layout, valid, -1);
  g_free(valid);
}

}  // namespace

void MemoryDc::drawText(Point topLeft, std::string_view text) {
  if (!cairo_ || text.empty()) return;
  cairo_->applyFont(font());
  flushLines();
  applyClip();
  cairo_->setText(text);
  setColor(cairo_->cr, GetTextColor());
  const int escapement = font().escapement % 3600;
  if (escapement != 0) {
    // Turned about the cell's top-left corner; cairo's angles grow clockwise
    // on the screen, GDI's counter-clockwise.
    cairo_save(cairo_->cr);
    cairo_translate(cairo_->cr, device(topLeft.x), device(topLeft.y));
    cairo_rotate(cairo_->cr, -escapement * M_PI / 1800.0);
    cairo_move_to(cairo_->cr, 0, 0);
    pango_cairo_update_layout(cairo_->cr, cairo_->layout);
    // Laid out as at scale 1, drawn at the device's scale.
    cairo_scale(cairo_->cr, scale_, scale_);
    pango_cairo_show_layout(cairo_->cr, cairo_->layout);
    cairo_new_path(cairo_->cr);
    cairo_restore(cairo_->cr);
    pango_cairo_update_layout(cairo_->cr, cairo_->layout);
    return;
  }
  if (scale_ != 1.0) {
    // The layout keeps its logical positions and sizes; cairo makes the
    // glyphs at the device's size.
    cairo_save(cairo_->cr);
    cairo_translate(cairo_->cr, device(topLeft.x), device(topLeft.y));
    cairo_scale(cairo_->cr, scale_, scale_);
    cairo_move_to(cairo_->cr, 0, 0);
    pango_cairo_show_layout(cairo_->cr, cairo_->layout);
    cairo_new_path(cairo_->cr);
    cairo_restore(cairo_->cr);
    return;
  }
  cairo_move_to(cairo_->cr, topLeft.x, topLeft.y);
  pango_cairo_show_layout(cairo_->cr, cairo_->layout);
  cairo_new_path(cairo_->cr);
}

Size MemoryDc::measureText(std::string_view text) {
  if (!cairo_) return {};
  cairo_->applyFont(font());
  cairo_->setText(text);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(cairo_->layout, &w, &h);
  return {w, h};
}

void MemoryDc::blt(const Rect &dest, const Bitmap &src, const Rect &from) {
  if (!cairo_) return;
  flushLines();
  applyClip();
  src.finishDrawing();
  cairo_t *cr = cairo_->cr;
  cairo_surface_t *source = static_cast<cairo_surface_t *>(src.surface_);
  // Both rectangles in device pixels: the source's logical pixels at its
  // own scale.
  const double ss = src.scale();
  const Rect fromPixels = ss == 1.0 ? from
                                    : Rect{int(std::floor(from.left * ss + 0.5)), int(std::floor(from.top * ss + 0.5)),
                                           int(std::floor(from.right * ss + 0.5)),
                                           int(std::floor(from.bottom * ss + 0.5))};
  const Rect to = device(dest);
  if (fromPixels.empty() || to.empty()) return;
  Bitmap copy;
  if (&src == &bitmap_) {
    // Reading and writing one surface in one operation is not defined for
    // cairo; copy the part read first, as GDI allows overlapping copies.
    copy = Bitmap::create(fromPixels.width(), fromPixels.height());
    if (!copy.valid()) return;
    cairo_t *c = cairo_create(static_cast<cairo_surface_t *>(copy.surface_));
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(c, source, -fromPixels.left, -fromPixels.top);
    cairo_paint(c);
    cairo_destroy(c);
    source = static_cast<cairo_surface_t *>(copy.surface_);
  }
  Rect part = copy.valid() ? Rect{0, 0, fromPixels.width(), fromPixels.height()} : fromPixels;
  cairo_save(cr);
  cairo_rectangle(cr, to.left, to.top, to.width(), to.height());
  cairo_clip(cr);
  cairo_translate(cr, to.left, to.top);
  cairo_scale(cr, double(to.width()) / part.width(), double(to.height()) / part.height());
  cairo_set_source_surface(cr, source, -part.left, -part.top);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
}

void MemoryDc::clipChanged() {
  if (!cairo_) return;
  flushLines();
  cairo_->clipDirty = true;
}

void MemoryDc::applyClip() {
  if (!cairo_->clipDirty) return;
  cairo_->clipDirty = false;
  cairo_t *cr = cairo_->cr;
  cairo_reset_clip(cr);
  if (state().region) {
    addRegionPath(cr, *this, *state().region);
    cairo_clip(cr);
  }
  if (state().clipped) {
    addRect(cr, *this, state().clip);
    cairo_clip(cr);
  }
}

void MemoryDc::fillRegion(const Region &region, const Brush &brush) {
  if (!cairo_ || region.empty() || brush.style == BrushStyle::Null) return;
  flushLines();
  // The pixels are written here: a path of many one-row rectangles costs
  // cairo far more than the writes.
  const Region *area = &region;
  Region clipped;
  if (state().region) {
    clipped = region.Intersect(*state().region);
    area = &clipped;
  }
  Rect box{0, 0, extent_.cx, extent_.cy};
  if (state().clipped)
    box = {std::max(box.left, state().clip.left), std::max(box.top, state().clip.top),
           std::min(box.right, state().clip.right), std::min(box.bottom, state().clip.bottom)};
  if (box.empty()) return;
  cairo_surface_t *surface = static_cast<cairo_surface_t *>(bitmap_.surface_);
  cairo_surface_flush(surface);
  uint8_t *data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int deviceWidth = bitmap_.width(), deviceHeight = bitmap_.height();
  auto word = [](COLORREF c) {
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
  };
  const uint32_t solid = word(brush.color), fore = word(GetTextColor()), back = word(GetBkColor());
  const bool hatchGaps = GetBkMode() == BkMode::Opaque;
  int top = deviceHeight, bottom = 0;
  for (const Region::Span &sp : area->spans()) {
    if (sp.y < box.top || sp.y >= box.bottom) continue;
    const int x0 = std::max(sp.x0, box.left), x1 = std::min(sp.x1, box.right);
    if (x1 <= x0) continue;
    // The span's device rows; a logical pixel is one device pixel at scale 1.
    const int y0 = device(sp.y), y1 = std::min(device(sp.y + 1), deviceHeight);
    const uint8_t bits = brush.pattern[size_t(sp.y & 7)];
    for (int y = y0; y < y1; ++y) {
      uint32_t *line = reinterpret_cast<uint32_t *>(data + size_t(y) * size_t(stride));
      if (brush.style == BrushStyle::Solid) {
        fillPixels(line + device(x0), line + std::min(device(x1), deviceWidth), solid);
        continue;
      }
      for (int x = x0; x < x1; ++x) {
        uint32_t value;
        if (brush.style == BrushStyle::Hatched) {
          if (bits & (0x80 >> (x & 7)))
            value = solid;
          else if (hatchGaps)
            value = back;
          else
            continue;
        } else {
          value = (bits & (0x80 >> (x & 7))) ? back : fore;
        }
        if (scale_ == 1.0)
          line[x] = value;
        else
          fillPixels(line + device(x), line + std::min(device(x + 1), deviceWidth), value);
      }
    }
    top = std::min(top, y0);
    bottom = std::max(bottom, y1);
  }
  const Rect marked = device(box);
  if (bottom > top)
    cairo_surface_mark_dirty_rectangle(surface, marked.left, top, std::min(marked.right, deviceWidth) - marked.left,
                                       bottom - top);
}

TextMetrics MemoryDc::measureMetrics() {
  if (!cairo_) return {};
  cairo_->applyFont(font());
  if (!cairo_->metricsKnown) {
    Cairo::Known &k = cairo_->known[cairo_->fontKey];
    if (!k.hasMetrics) {
      cairo_->setText("Ag");
      PangoRectangle logical;
      pango_layout_get_pixel_extents(cairo_->layout, nullptr, &logical);
      int ascent = PANGO_PIXELS(pango_layout_get_baseline(cairo_->layout));
      k.metrics = {logical.height, ascent, std::max(0, logical.height - ascent), 0, 0};
      int w = 0, h = 0;
      cairo_->setText("x");
      pango_layout_get_pixel_size(cairo_->layout, &w, &h);
      k.metrics.aveCharWidth = w;
      for (const char *widest : {"W", "M"}) {
        cairo_->setText(widest);
        pango_layout_get_pixel_size(cairo_->layout, &w, &h);
        k.metrics.maxCharWidth = std::max(k.metrics.maxCharWidth, w);
      }
      k.hasMetrics = true;
    }
    cairo_->metrics = k.metrics;
    cairo_->metricsKnown = true;
  }
  return cairo_->metrics;
}

void MemoryDc::fontChanged() {
  if (!cairo_) return;
  cairo_->metricsKnown = false;
  cairo_->layoutValid = false;
  cairo_->fontDirty = true;
}


void MemoryDc::Cairo::applyFont(const Font &f) {
  if (!fontDirty) return;
  fontDirty = false;
  std::string face = f.face;
  face.erase(std::remove(face.begin(), face.end(), ','), face.end());
  std::string families = face.empty() ? std::string(fallbackFamily(face)) : face + "," + fallbackFamily(face);
  PangoFontDescription *desc = pango_font_description_new();
  pango_font_description_set_family(desc, families.c_str());
  int weight = f.weight <= 0 ? 400 : std::clamp(f.weight, 100, 1000);
  pango_font_description_set_weight(desc, PangoWeight(weight));
  pango_font_description_set_style(desc, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  int height = f.height == 0 ? 16 : f.height;
  double em = std::abs(height);
  fontKey = families + "|" + std::to_string(weight) + "|" + (f.italic ? "i" : "") + "|" + std::to_string(height);
  Known &entry = known[fontKey];
  if (entry.em > 0) {
    em = entry.em;
  } else if (height > 0) {
    // A cell height: the em that gives ascent + descent of that many pixels.
    pango_font_description_set_absolute_size(desc, em * PANGO_SCALE);
    PangoFontMetrics *m = pango_context_get_metrics(pango_layout_get_context(base), desc, nullptr);
    double cell = double(pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    pango_font_metrics_unref(m);
    if (cell > 0) em = em * em / cell;
  }
  entry.em = em;
  pango_font_description_set_absolute_size(desc, std::max(1.0, em) * PANGO_SCALE);
  pango_layout_set_font_description(base, desc);
  pango_font_description_free(desc);
  PangoAttrList *attrs = pango_attr_list_new();
  if (f.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  pango_layout_set_attributes(base, attrs);
  pango_attr_list_unref(attrs);
  shapeKey = fontKey + (f.underline ? "|u" : "|");
  layoutValid = false;
}

}  // namespace platform::gdi
