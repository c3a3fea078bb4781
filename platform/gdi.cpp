// The device context's state and the GDI rules that do not depend on how
// pixels are put down: object selection, save and restore, clipping, text
// layout for DrawText and the end ellipsis.
#include "platform/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace platform::gdi {

namespace {

long long ll(int v) { return v; }

Rect intersect(const Rect &a, const Rect &b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.empty()) r = Rect{r.left, r.top, r.left, r.top};
  return r;
}

// Lines of a DrawText text: '\n' breaks, a CR before it goes with it.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace

Dc::Dc() = default;
Dc::~Dc() = default;

void Dc::record(std::string_view, std::vector<long long>, std::string_view) {}

void Dc::fillRegion(const Region &region, const Brush &brush) {
  if (brush.style != BrushStyle::Solid) return;
  for (const Region::Span &s : region.spans()) fillRect({s.x0, s.y, s.x1, s.y + 1}, brush.color);
}

Pen Dc::SelectPen(const Pen &pen) {
  record("SelectPen", {ll(int(pen.style)), ll(pen.width), ll(pen.color)});
  Pen old = state_.pen;
  state_.pen = pen;
  return old;
}

Brush Dc::SelectBrush(const Brush &brush) {
  record("SelectBrush", {ll(int(brush.style)), ll(brush.color)});
  Brush old = state_.brush;
  state_.brush = brush;
  return old;
}

Font Dc::SelectFont(const Font &font) {
  std::vector<long long> args = {ll(font.height), ll(font.weight), ll(font.italic), ll(font.underline)};
  if (font.escapement != 0) args.push_back(font.escapement);
  record("SelectFont", std::move(args), font.face);
  Font old = state_.font;
  state_.font = font;
  if (!(old == font)) fontChanged();
  return old;
}

COLORREF Dc::SetTextColor(COLORREF color) {
  record("SetTextColor", {ll(color)});
  return std::exchange(state_.textColor, color);
}

COLORREF Dc::SetBkColor(COLORREF color) {
  record("SetBkColor", {ll(color)});
  return std::exchange(state_.bkColor, color);
}

BkMode Dc::SetBkMode(BkMode mode) {
  record("SetBkMode", {ll(int(mode))});
  return std::exchange(state_.bkMode, mode);
}

Point Dc::MoveTo(int x, int y) {
  record("MoveTo", {ll(x), ll(y)});
  return std::exchange(state_.position, Point{x, y});
}

void Dc::LineTo(int x, int y) {
  record("LineTo", {ll(x), ll(y)});
  Point from = std::exchange(state_.position, Point{x, y});
  if (state_.pen.style != PenStyle::Null && !(from == state_.position)) drawLine(from, state_.position);
}

void Dc::FillRect(const Rect &rect, COLORREF color) {
  record("FillRect", {ll(rect.left), ll(rect.top), ll(rect.right), ll(rect.bottom), ll(color)});
  if (!rect.empty()) fillRect(rect, color);
}

void Dc::FrameRect(const Rect &rect, COLORREF color) {
  record("FrameRect", {ll(rect.left), ll(rect.top), ll(rect.right), ll(rect.bottom), ll(color)});
  if (rect.empty()) return;
  fillRect({rect.left, rect.top, rect.right, rect.top + 1}, color);
  if (rect.height() > 1) fillRect({rect.left, rect.bottom - 1, rect.right, rect.bottom}, color);
  if (rect.height() > 2) {
    fillRect({rect.left, rect.top + 1, rect.left + 1, rect.bottom - 1}, color);
    if (rect.width() > 1) fillRect({rect.right - 1, rect.top + 1, rect.right, rect.bottom - 1}, color);
  }
}

void Dc::Rectangle(const Rect &rect) {
  record("Rectangle", {ll(rect.left), ll(rect.top), ll(rect.right), ll(rect.bottom)});
  if (rect.empty()) return;
  bool outline = state_.pen.style != PenStyle::Null;
  if (state_.brush.style == BrushStyle::Solid) {
    Rect inside = outline ? rect : Rect{rect.left, rect.top, rect.right - 1, rect.bottom - 1};
    if (!inside.empty()) fillRect(inside, state_.brush.color);
  }
  if (!outline) return;
  Point corners[] = {{rect.left, rect.top},
                     {rect.right - 1, rect.top},
                     {rect.right - 1, rect.bottom - 1},
                     {rect.left, rect.bottom - 1}};
  if (rect.width() == 1 || rect.height() == 1) {
    // A one-pixel-wide outline closes on itself: draw it as one line with
    // its end pixel.
    Point a = corners[0], b = corners[2];
    drawLine(a, {b.x + (rect.height() == 1 ? 1 : 0), b.y + (rect.height() == 1 ? 0 : 1)});
    return;
  }
  for (int i = 0; i < 4; ++i) drawLine(corners[i], corners[(i + 1) % 4]);
}

int Dc::SaveDC() {
  record("SaveDC", {});
  saved_.push_back(state_);
  return int(saved_.size());
}

bool Dc::RestoreDC(int level) {
  record("RestoreDC", {ll(level)});
  long long index = level > 0 ? level - 1 : (long long)saved_.size() + level;
  if (level == 0 || index < 0 || index >= (long long)saved_.size()) return false;
  bool fontDiffers = !(saved_[size_t(index)].font == state_.font);
  state_ = saved_[size_t(index)];
  saved_.resize(size_t(index));
  clipChanged();
  if (fontDiffers) fontChanged();
  return true;
}

void Dc::IntersectClipRect(const Rect &rect) {
  record("IntersectClipRect", {ll(rect.left), ll(rect.top), ll(rect.right), ll(rect.bottom)});
  state_.clip = intersect(GetClipBox(), rect);
  state_.clipped = true;
  clipChanged();
}

void Dc::RemoveClip() {
  record("RemoveClip", {});
  state_.clipped = false;
  state_.region.reset();
  clipChanged();
}

Rect Dc::GetClipBox() const {
  Size s = extent();
  Rect box = state_.clipped ? state_.clip : Rect{0, 0, s.cx, s.cy};
  if (state_.region) box = intersect(box, state_.region->box());
  return box;
}

Size Dc::GetTextExtent(std::string_view text) { return measureText(text); }

std::string Dc::EndEllipsis(std::string_view line, int width) {
  if (measureText(line).cx <= width) return std::string(line);
  // Character starts of the UTF-8 text; widths grow with the prefix.
  std::vector<size_t> cuts;
  for (size_t i = 0; i < line.size(); ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) cuts.push_back(i);
  auto prefix = [&](size_t chars) {
    return std::string(line.substr(0, chars < cuts.size() ? cuts[chars] : line.size())) + std::string(kEllipsis);
  };
  // Keeping `lo` characters fits (none always counts), keeping `hi` does not.
  size_t lo = 0, hi = cuts.size();
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (measureText(prefix(mid)).cx <= width)
      lo = mid;
    else
      hi = mid;
  }
  std::string best = prefix(lo);
  return best;
}

int Dc::drawTextLines(std::string_view text, Rect &rect, unsigned format) {
  std::vector<std::string_view> parts;
  if (format & DT_SINGLELINE)
    parts.push_back(text);
  else
    parts = splitLines(text);
  std::vector<std::string> shown;
  std::vector<Size> sizes;
  int widest = 0, total = 0;
  for (std::string_view part : parts) {
    shown.push_back(format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS) ? EndEllipsis(part, rect.width()) : std::string(part));
    sizes.push_back(measureText(shown.back()));
    widest = std::max(widest, sizes.back().cx);
    total += sizes.back().cy;
  }
  std::string joined;
  for (size_t i = 0; i < shown.size(); ++i) joined += (i ? "\n" : "") + shown[i];
  record("DrawText", {ll(rect.left), ll(rect.top), ll(rect.right), ll(rect.bottom), ll(int(format))}, joined);

  if (format & DT_CALCRECT) {
    rect.right = rect.left + widest;
    rect.bottom = rect.top + total;
    return total;
  }
  State before = state_;
  if (!(format & DT_NOCLIP)) {
    state_.clip = intersect(GetClipBox(), rect);
    state_.clipped = true;
    clipChanged();
  }
  int y = rect.top;
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
    y = rect.top + (rect.height() - total) / 2;
  else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
    y = rect.bottom - total;
  for (size_t i = 0; i < shown.size(); ++i) {
    int x = rect.left;
    if (format & DT_CENTER)
      x = rect.left + (rect.width() - sizes[i].cx) / 2;
    else if (format & DT_RIGHT)
      x = rect.right - sizes[i].cx;
    if (state_.bkMode == BkMode::Opaque && sizes[i].cx > 0)
      fillRect({x, y, x + sizes[i].cx, y + sizes[i].cy}, state_.bkColor);
    drawText({x, y}, shown[i]);
    y += sizes[i].cy;
  }
  if (!(format & DT_NOCLIP)) {
    state_.clip = before.clip;
    state_.clipped = before.clipped;
    clipChanged();
  }
  return total;
}

int Dc::DrawText(std::string_view text, Rect &rect, unsigned format) { return drawTextLines(text, rect, format); }

int Dc::DrawText(std::string_view text, const Rect &rect, unsigned format) {
  Rect copy = rect;
  return drawTextLines(text, copy, format);
}

void Dc::TextOut(int x, int y, std::string_view text) {
  record("TextOut", {ll(x), ll(y)}, text);
  Size size = measureText(text);
  if (state_.bkMode == BkMode::Opaque && size.cx > 0) {
    if (state_.font.escapement % 3600 == 0) {
      fillRect({x, y, x + size.cx, y + size.cy}, state_.bkColor);
    } else {
      // The cell turned about its top-left corner, as the text is.
      const double a = state_.font.escapement * M_PI / 1800.0, c = std::cos(a), s = std::sin(a);
      auto turn = [&](double dx, double dy) {
        return Point{x + int(std::lround(dx * c + dy * s)), y + int(std::lround(-dx * s + dy * c))};
      };
      std::vector<Point> cell = {turn(0, 0), turn(size.cx, 0), turn(size.cx, size.cy), turn(0, size.cy)};
      fillRegion(Region::Polygon(cell), Brush{BrushStyle::Solid, state_.bkColor, {}});
    }
  }
  drawText({x, y}, text);
}

void Dc::BitBlt(int x, int y, int w, int h, const Bitmap &src, int sx, int sy) {
  record("BitBlt", {ll(x), ll(y), ll(w), ll(h), ll(sx), ll(sy)});
  if (w > 0 && h > 0 && src.valid()) blt({x, y, x + w, y + h}, src, {sx, sy, sx + w, sy + h});
}

void Dc::StretchBlt(int x, int y, int w, int h, const Bitmap &src, int sx, int sy, int sw, int sh) {
  record("StretchBlt", {ll(x), ll(y), ll(w), ll(h), ll(sx), ll(sy), ll(sw), ll(sh)});
  if (w > 0 && h > 0 && sw > 0 && sh > 0 && src.valid())
    blt({x, y, x + w, y + h}, src, {sx, sy, sx + sw, sy + sh});
}

// ---------------------------------------------------------------- recording

std::string DcCall::toString() const {
  std::string s = op + "(";
  for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + std::to_string(args[i]);
  if (!text.empty() || op == "DrawText" || op == "TextOut" || op == "SelectFont")
    s += std::string(args.empty() ? "" : ", ") + "\"" + text + "\"";
  return s + ")";
}

void RecordingDc::record(std::string_view op, std::vector<long long> args, std::string_view text) {
  calls_.push_back(DcCall{std::string(op), std::move(args), std::string(text)});
}

RecordingDc::Measure RecordingDc::measureFont() const {
  if (measurer_) return measurer_(font());
  int cell = font().height == 0 ? 16 : std::abs(font().height);
  int w = std::max(1, cell / 2);
  return {w, w, cell};
}

Size RecordingDc::measureText(std::string_view text) {
  Measure m = measureFont();
  int chars = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  return {chars * m.charWidth, m.height};
}

TextMetrics RecordingDc::measureMetrics() {
  Measure m = measureFont();
  return {m.height, m.height - m.height / 4, m.height / 4, m.charWidth, m.maxCharWidth};
}

}  // namespace platform::gdi
