// Drawing a workspace: order and culling, lines, clouds, texts, the
// background picture, front-end actions, host circles, picked points, map
// crosses and tracker trails.
#include "console/render/element_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/elements/element_geometry.h"
#include "console/render/html_text.h"
#include "core/sample_value.h"

namespace canvas {

namespace {

constexpr gdi::Brush kHollow{gdi::BrushStyle::Null, 0, {}};

gdi::Brush solidBrush(gdi::COLORREF c) { return gdi::Brush{gdi::BrushStyle::Solid, c, {}}; }

int truncF(float v) { return int(v); }

// Saves the DC's state on entry and puts it back on exit.
class DcScope {
 public:
  explicit DcScope(gdi::Dc &dc) : dc_(dc), level_(dc.SaveDC()) {}
  ~DcScope() { dc_.RestoreDC(level_); }
  DcScope(const DcScope &) = delete;
  DcScope &operator=(const DcScope &) = delete;

 private:
  gdi::Dc &dc_;
  int level_;
};

// The colour an action shows in a state (1 Ok, 2 Unknown, 3 Warning, 4
// Critical).
template <typename Action>
gdi::COLORREF stateColour(const Action &a, int32_t state) {
  switch (state) {
    case 1: return a.OkColor;
    case 2: return a.UnknownColor;
    case 3: return a.WarningColor;
    case 4: return a.CriticalColor;
    default: return kNoColour;
  }
}

// The cloud's geometry for one mapped rectangle.
struct CloudGeometry {
  int left, top, right, bottom, w, h, dx, dy;
  explicit CloudGeometry(const gdi::Rect &r)
      : left(r.left), top(r.top), right(r.right), bottom(r.bottom), w((r.right - r.left) / 3),
        h((r.bottom - r.top) / 3), dx(truncF(float(w / 2.5))), dy(truncF(float(h / 2.5))) {}
  std::vector<gdi::Rect> outer() const {
    return {{left + w, top, left + 2 * w, top + h},
            {left + w, bottom - h, left + 2 * w, bottom},
            {left, top + h, left + w, top + 2 * h},
            {right - w, top + h, right, top + 2 * h},
            {left + dx, top + dy, left + dx + w, top + dy + h},
            {left + dx, bottom - dy, left + dx + w, bottom - dy - h},
            {right - dx, top + dy, right - dx - w, top + dy + h},
            {right - dx, bottom - dy, right - dx - w, bottom - dy - h}};
  }
  std::vector<gdi::Rect> focus() const {
    return {{left + w + 1, top + 1, right - w - 2, top + h - 1},
            {left + w + 1, bottom - h + 1, right - w - 2, bottom - 1},
            {left + 1, top + h + 1, left + w - 1, top + 2 * h - 1},
            {right - w + 1, top + h + 1, right - 1, top + 2 * h - 1},
            {left + dx + 1, top + dy + 1, left + dx + w - 1, top + dy + h - 1},
            {left + dx + 1, bottom - dy - 1, left + dx + w - 1, bottom - dy - h - 1},
            {right - dx - 1, top + dy + 1, right - dx - w - 1, top + dy + h - 1},
            {right - dx - 1, bottom - dy - 1, right - dx - w - 1, bottom - dy - h - 1}};
  }
  gdi::Rect bodyA() const { return {left + w, top + dy, right - w, bottom - dy}; }
  gdi::Rect bodyB() const { return {left + dx, top + h, right - dx, bottom - h}; }
};

// GDI draws an ellipse in a box given corner to corner in any order.
gdi::Rect normalised(const gdi::Rect &r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

void ellipses(gdi::Dc &dc, const std::vector<gdi::Rect> &boxes) {
  for (const gdi::Rect &b : boxes) dc.Ellipse(normalised(b));
}

}  // namespace

gdi::Rect ZoomRectRounded(const ElementRect &rect, float zoom, int32_t dx, int32_t dy) {
  auto z = [zoom](int32_t v) { return truncF(float(float(v) * zoom + 0.5f)); };
  return {z(rect.Left) + dx, z(rect.Top) + dy, z(rect.Right) + dx, z(rect.Bottom) + dy};
}

gdi::Point ZoomScrollPointTrunc(int32_t x, int32_t y, int32_t dx, int32_t dy, float zoom) {
  int zx = zoom == 0 ? x : truncF(zoom * float(x));
  int zy = zoom == 0 ? y : truncF(zoom * float(y));
  return {zx - dx, zy - dy};
}

ElementDrawContext MakeElementContext(const WorkspaceDrawContext &ws) {
  ElementDrawContext ec;
  ec.Dc = ws.Dc;
  ec.Backdrop = ws.Backdrop;
  ec.Zoom = ws.Zoom;
  ec.FixedScale = 0;
  ec.OffsetX = -ws.ScrollX;
  ec.OffsetY = -ws.ScrollY;
  ec.FocusColor = ws.FocusColor;
  ec.FlashColor = ws.FlashColor;
  ec.FlashPhase = ws.FlashPhase;
  ec.State = ws.State;
  return ec;
}

void DrawWorkspaceElements(WorkspaceDrawContext &ws) {
  if (!ws.Dc || !ws.Model.Elements) return;
  ElementDrawContext ec = MakeElementContext(ws);
  const config::ElementTable &table = *ws.Model.Elements;
  const config::WorkspaceEntry *entry = ws.Model.Entry;
  int32_t tracked = entry ? entry->TrackerBar.TrackedElement : -1;
  if (tracked >= 0 && tracked < table.SlotCount()) {
    const ElementSlot *slot = table.Slot(tracked);
    if (slot && !slot->IsFree() && slot->Tracker) {
      MapTransform map{double(entry->MapOffsetX), double(entry->MapOffsetY), entry->MapScaleX, entry->MapScaleY};
      DrawTrackerTrails(ec, ws.Model, slot->Tracker->SequenceId, slot->Tracker->TrackerTargetId, map,
                        entry->TrackerBar.DisplayBits, nullptr, 0);
    }
  }
  if (entry && entry->TrackerBar.HideUntracked != 0 && tracked != -1) {
    const ElementSlot *slot = table.Slot(tracked);
    if (slot && !slot->IsFree()) DrawElement(tracked, ws, ec);
  } else {
    for (uint8_t type : {config::kElementLine, config::kElementText, config::kElementCloud, config::kElementDevice})
      DrawElementsOfType(type, ws, ec);
  }
  DrawFrontEndActions(ec, ws.Model, ws.Workspace);
  DrawHostCircles(ec, ws.Model, ws.Workspace);
}

void DrawElementsOfType(uint8_t type, WorkspaceDrawContext &ws, ElementDrawContext &ec) {
  const config::ElementTable &table = *ws.Model.Elements;
  for (int32_t i = 0; i < table.UsedBound(); ++i) {
    const ElementSlot *slot = table.Slot(i);
    if (slot && slot->Type == type && slot->Workspace == ws.Workspace) DrawElement(i, ws, ec);
  }
}

void DrawElement(int32_t index, WorkspaceDrawContext &ws, ElementDrawContext &ec) {
  const ElementSlot *slot = ws.Model.Elements ? ws.Model.Elements->Slot(index) : nullptr;
  if (!slot || slot->IsFree()) return;
  ElementRect mapped = slot->Rect;
  elements::ScaleOffsetRect(mapped, ws.Zoom, -ws.ScrollX, -ws.ScrollY);
  if (mapped.Right == mapped.Left) mapped.Right = mapped.Left + 1;
  if (mapped.Bottom == mapped.Top) mapped.Bottom = mapped.Top + 1;
  gdi::Rect r{std::min(mapped.Left, mapped.Right), std::min(mapped.Top, mapped.Bottom),
              std::max(mapped.Left, mapped.Right), std::max(mapped.Top, mapped.Bottom)};
  const gdi::Rect &p = ws.Repaint;
  if (r.right <= p.left || r.left >= p.right || r.bottom <= p.top || r.top >= p.bottom) return;
  ec.Element = slot;
  ec.Focus = index == ws.FocusElement ? 1 : 0;
  ec.Repaint = &ws.Repaint;
  switch (slot->Type) {
    case config::kElementLine: DrawLineElement(ec); break;
    case config::kElementDevice: {
      const std::string &label = slot->FQDN.empty() ? slot->IP : slot->FQDN;
      DeviceCounts counts;
      if (slot->Runtime)
        counts = {int32_t(slot->Runtime->TargetIds.size()), int32_t(slot->Runtime->CriticalIds.size()),
                  int32_t(slot->Runtime->WarningIds.size()), int32_t(slot->Runtime->UnknownIds.size())};
      DrawDeviceElement(ec, label, slot->Runtime ? &counts : nullptr, ws.DeviceFont, ws.DeviceFontSize,
                        ws.DeviceFontColor, slot->Picture, ws.Model.Pictures);
      break;
    }
    case config::kElementCloud: DrawCloudElement(ec); break;
    case config::kElementText:
      if (index != ws.Model.EditingElement) DrawTextElement(ec, slot->DetailText, ws.TextFontSize, ws.TextFont, nullptr, nullptr);
      break;
    default: break;
  }
}

void DrawLineElement(ElementDrawContext &ec) {
  const ElementSlot &e = *ec.Element;
  gdi::Dc &dc = *ec.Dc;
  bool horizontal = (e.SubType & 1) != 0;  // the bar's height is its thickness
  int extent = horizontal ? e.Rect.Bottom - e.Rect.Top : e.Rect.Right - e.Rect.Left;
  int thickness = std::max(1, truncF(float(extent) * ec.Zoom));
  gdi::Rect r = ZoomRectRounded(e.Rect, ec.Zoom, ec.OffsetX, ec.OffsetY);
  if (horizontal)
    r.bottom = r.top + thickness;
  else
    r.right = r.left + thickness;
  dc.FillRect(r, ec.Focus ? ec.FocusColor : e.Color);
}

void DrawCloudElement(ElementDrawContext &ec) {
  const ElementSlot &e = *ec.Element;
  gdi::Dc &dc = *ec.Dc;
  DcScope scope(dc);
  dc.SetBkColor(e.FillColor);
  dc.SelectBrush(solidBrush(e.FillColor));
  dc.SelectPen({gdi::PenStyle::Solid, 0, e.Color});
  auto lighter = [](uint8_t c) { return uint8_t(unsigned(truncF(float(c + c * 0.1))) & 0xFF); };
  const gdi::Pen light{gdi::PenStyle::Dot, 0,
                       gdi::RGB(lighter(gdi::GetRValue(e.FillColor)), lighter(gdi::GetGValue(e.FillColor)),
                                lighter(gdi::GetBValue(e.FillColor)))};
  for (int pass = 0; pass < 2; ++pass) {
    ElementRect shrunk{e.Rect.Left + 5 * pass, e.Rect.Top + 5 * pass, e.Rect.Right - 5 * pass, e.Rect.Bottom - 5 * pass};
    CloudGeometry g(ZoomRectRounded(shrunk, ec.Zoom, ec.OffsetX, ec.OffsetY));
    if (pass == 1) dc.SelectPen(light);
    ellipses(dc, g.outer());
    dc.FillRect(g.bodyA(), e.FillColor);
    dc.FillRect(g.bodyB(), e.FillColor);
  }
  if (ec.Focus) {
    CloudGeometry g(ZoomRectRounded(e.Rect, ec.Zoom, ec.OffsetX, ec.OffsetY));
    dc.SelectPen({gdi::PenStyle::Solid, 0, ec.FocusColor});
    dc.SelectBrush(kHollow);
    dc.ExcludeClipRect(g.bodyA());
    dc.ExcludeClipRect(g.bodyB());
    ellipses(dc, g.focus());
    dc.SelectPen(light);
    ellipses(dc, g.outer());
    dc.RemoveClip();
  }
}

namespace {

// Format flags of a text box from its alignment bits.
unsigned textFormat(int alignment) {
  unsigned format = kDtWordBreak | kDtEditControl;
  switch (alignment & 3) {
    case 0: format |= gdi::DT_CENTER; break;
    case 2: format |= gdi::DT_RIGHT; break;
    default: break;
  }
  return format;
}

gdi::Font boxFont(int height, const std::string &face) {
  gdi::Font f;
  f.face = face;
  f.height = height;
  f.weight = 400;
  return f;
}

}  // namespace

void DrawTextElement(ElementDrawContext &ec, const std::string &text, int fontSize, const std::string &fontFace,
                     const ElementRect *boxOverride, HtmlEditState *edit) {
  const ElementSlot &e = *ec.Element;
  gdi::Dc &dc = *ec.Dc;
  DcScope scope(dc);
  gdi::Rect box = ZoomRectRounded(boxOverride ? *boxOverride : e.Rect, ec.FixedScale != 0 ? 1.0f : ec.Zoom,
                                  ec.OffsetX, ec.OffsetY);
  dc.FillRect(box, e.FillColor);
  if ((e.SubType & 4) || ec.Focus) dc.FrameRect(box, ec.Focus ? ec.FocusColor : e.Color);
  gdi::Rect inner{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
  dc.SetBkMode(gdi::BkMode::Transparent);
  dc.SelectFont(boxFont(truncF(float(fontSize) * ec.Zoom), fontFace));
  if (ec.State && !text.empty())
    DrawHtmlText(*ec.State, dc, text, int(text.size()), inner, textFormat(e.SubType), e.FillColor, ec.Zoom, edit);
  if (ec.Focus) {
    dc.SelectPen({gdi::PenStyle::Dot, 1, gdi::RGB(0, 0, 0)});
    dc.MoveTo(inner.left, inner.top);
    dc.LineTo(inner.right - 1, inner.top);
    dc.LineTo(inner.right - 1, inner.bottom - 1);
    dc.LineTo(inner.left, inner.bottom - 1);
    dc.LineTo(inner.left, inner.top);
  }
}

gdi::Size ComputeBackgroundSize(int bitmapWidth, int bitmapHeight, const gdi::Rect &r, int mode, float zoom) {
  const int W = r.width(), H = r.height();
  switch (mode) {
    case 0: return {truncF(float(bitmapWidth) * zoom), truncF(float(bitmapHeight) * zoom)};
    case 1: {
      if (bitmapWidth <= 0 || bitmapHeight <= 0) return {0, 0};
      // The aspect in floating point: a portrait picture keeps its shape.
      float a = float(bitmapWidth) / float(bitmapHeight);
      int w, h;
      if (a > 1) {
        h = truncF(float(W) / a);
        if (H < h) {
          w = truncF(a * float(H));
          h = H;
        } else {
          w = W;
        }
      } else {
        w = truncF(a * float(H));
        if (W < w) {
          h = truncF(float(W) / a);
          w = W;
        } else {
          h = H;
        }
      }
      return {w, h};
    }
    case 2: return {W, H};
    default: return {0, 0};
  }
}

int DrawWorkspaceBackground(WorkspaceDrawContext &ws, gdi::Rect *outPictureRect, double *outScale) {
  if (outPictureRect) *outPictureRect = {};
  if (outScale) *outScale = 0;
  if (!ws.State || !ws.Dc) return 0;
  PictureCache &cache = ws.State->Background;
  if (ws.BackgroundPicture.empty()) {
    cache.Free();
    return 0;
  }
  if (cache.Path != ws.BackgroundPicture) {
    cache.Free();
    cache.Picture = gdi::Bitmap::load(ws.BackgroundPicture);
    cache.Path = ws.BackgroundPicture;
    ++ws.State->PictureLoads;
  }
  const gdi::Bitmap &pic = cache.Picture;
  if (!pic.valid()) return 0;
  ElementRect zr = elements::ZoomScrollRect(ws.Extent, ws.ScrollX, ws.ScrollY, ws.Zoom);
  gdi::Rect r{zr.Left, zr.Top, zr.Right, zr.Bottom};
  gdi::Size size = ComputeBackgroundSize(pic.width(), pic.height(), r, ws.BackgroundStretch, ws.Zoom);
  if (size.cx <= 0 || size.cy <= 0) return 0;
  double scale = double(pic.width()) / size.cx;
  int g = (pic.width() - size.cx) / 2 + (r.width() - pic.width()) / 2;
  if (outPictureRect) *outPictureRect = {r.left + g, r.top + 3, r.left + g + size.cx, r.top + 3 + size.cy};
  if (outScale) *outScale = scale;
  // Only the repaint rectangle, in scrolled coordinates.
  gdi::Rect p{ws.ScrollX + ws.Repaint.left, ws.ScrollY + ws.Repaint.top, ws.ScrollX + ws.Repaint.right,
              ws.ScrollY + ws.Repaint.bottom};
  p.left = std::max(p.left, g);
  p.right = std::min(p.right, g + int(pic.width() / scale));
  p.bottom = std::min(p.bottom, int(pic.height() / scale));
  if (p.empty()) return 0;
  int sl = int((p.left - g) * scale), st = int(p.top * scale);
  int sr = int((p.right - g) * scale), sb = int(p.bottom * scale);
  if (sr == sl) ++sr;
  if (sb == st) ++sb;
  ws.Dc->StretchBlt(p.left - ws.ScrollX, p.top - ws.ScrollY, p.width(), p.height(), pic, sl, st, sr - sl, sb - st);
  return g;
}

void DrawActionPolyline(ElementDrawContext &ec, const config::LinesAction &action, int32_t state) {
  gdi::COLORREF colour = stateColour(action, state);
  if (colour == kNoColour || action.Points.empty()) return;
  if (ec.FlashPhase && state != 1) colour = ec.FlashColor;
  gdi::Dc &dc = *ec.Dc;
  DcScope scope(dc);
  dc.SelectPen({gdi::PenStyle::Solid, 2, colour});
  dc.SelectBrush(kHollow);
  bool first = true;
  for (const config::PickedPoint &pt : action.Points) {
    gdi::Point q = ZoomScrollPointTrunc(pt.X, pt.Y, -ec.OffsetX, -ec.OffsetY, ec.Zoom);
    if (first)
      dc.MoveTo(q.x, q.y);
    else
      dc.LineTo(q.x, q.y);
    first = false;
  }
}

void DrawActionText(ElementDrawContext &ec, const config::TextState &block, const ElementRect &rect) {
  if (block.Hide == 1) return;
  gdi::Dc &dc = *ec.Dc;
  DcScope scope(dc);
  gdi::Rect r = ZoomRectRounded(rect, ec.Zoom, ec.OffsetX, ec.OffsetY);
  dc.FillRect(r, block.FillColor);
  if (block.BorderColor != kNoColour) dc.FrameRect(r, block.BorderColor);
  gdi::Rect inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  dc.SetBkMode(gdi::BkMode::Transparent);
  if (!block.Text.empty() && ec.State) {
    dc.SelectFont(boxFont(truncF(11 * ec.Zoom), "thumara"));
    DrawHtmlText(*ec.State, dc, block.Text, int(block.Text.size()), inner, textFormat(block.Align),
                 block.FillColor, ec.Zoom, nullptr);
  }
}

void DrawFrontEndActions(ElementDrawContext &ec, const RenderModel &model, int32_t workspace) {
  if (!model.Actions || !ec.Dc) return;
  std::vector<int32_t> states;
  if (model.ActionStates) model.ActionStates(workspace, states);
  const std::string *sound = nullptr;
  int32_t soundState = 0;
  const auto &entries = model.Actions->Entries;
  for (size_t i = 0; i < entries.size() && i < states.size(); ++i) {
    int32_t state = states[i];
    if (state == 0) continue;
    const config::NotificGraphicEntry &a = entries[i];
    if (const auto *lines = std::get_if<config::LinesAction>(&a.Data)) {
      DrawActionPolyline(ec, *lines, state);
    } else if (const auto *snd = std::get_if<config::SoundAction>(&a.Data)) {
      if (state > soundState) {
        soundState = state;
        const std::string *names[] = {nullptr, &snd->OkSnd, &snd->UnknownSnd, &snd->WarningSnd, &snd->CriticalSnd};
        sound = names[std::clamp(state, 0, 4)];
      }
    } else if (const auto *text = std::get_if<config::TextAction>(&a.Data)) {
      // Blocks: Warning, Critical, Unknown, Ok.
      static const int kBlockOfState[] = {-1, 3, 2, 0, 1};
      DrawActionText(ec, text->States[size_t(kBlockOfState[std::clamp(state, 1, 4)])], text->Rect);
    }
  }
  if (model.SetAlarmSound) model.SetAlarmSound(sound && !sound->empty() ? sound : nullptr);
}

void DrawHostCircle(ElementDrawContext &ec, const config::HostCircleAction &action, const ElementRect &elementRect,
                    int32_t deviceState) {
  // Device states: 0 Ok, 1 Critical, 2 Warning, 3 Unknown.
  gdi::COLORREF colour = deviceState == 1   ? action.CriticalColor
                         : deviceState == 2 ? action.WarningColor
                         : deviceState == 3 ? action.UnknownColor
                                            : action.OkColor;
  if (colour == kNoColour) return;
  if (ec.FlashPhase && deviceState != 0) colour = ec.FlashColor;
  gdi::Dc &dc = *ec.Dc;
  DcScope scope(dc);
  gdi::Rect r = ZoomRectRounded(elementRect, ec.Zoom, ec.OffsetX, ec.OffsetY);
  int q = r.width() / 4, v = r.height() / 4;
  dc.SelectPen({gdi::PenStyle::Solid, 2, colour});
  dc.SelectBrush(kHollow);
  dc.Ellipse({r.left - q, r.top - v, r.right + q, r.bottom + v});
}

void DrawHostCircles(ElementDrawContext &ec, const RenderModel &model, int32_t workspace) {
  if (!model.Elements || !model.Actions || !model.FindHostCircleAction || !ec.Dc) return;
  const config::ElementTable &table = *model.Elements;
  for (int32_t i = 0; i < table.UsedBound(); ++i) {
    const ElementSlot *slot = table.Slot(i);
    if (!slot || slot->Type != config::kElementDevice || slot->Workspace != workspace || !slot->Runtime) continue;
    const config::DeviceRuntime &rt = *slot->Runtime;
    const std::pair<const std::vector<int32_t> *, int32_t> lists[] = {
        {&rt.CriticalIds, 1}, {&rt.WarningIds, 2}, {&rt.UnknownIds, 3}, {&rt.TargetIds, 0}};
    bool done = false;
    for (const auto &[ids, state] : lists) {
      for (int32_t id : *ids) {
        int32_t action = model.FindHostCircleAction(id);
        if (action < 0 || action >= model.Actions->Count()) continue;
        if (const auto *circle = std::get_if<config::HostCircleAction>(&model.Actions->Entries[size_t(action)].Data))
          DrawHostCircle(ec, *circle, slot->Rect, state);
        done = true;
        break;
      }
      if (done) break;
    }
  }
}

void DrawPointPath(WorkspaceDrawContext &ws, const std::vector<config::PickedPoint> &points, int32_t workspace,
                   bool picking) {
  if (workspace != ws.Workspace || !ws.Dc || points.empty()) return;
  gdi::Dc &dc = *ws.Dc;
  DcScope scope(dc);
  std::vector<gdi::Point> mapped;
  for (const config::PickedPoint &p : points) {
    elements::Point q = elements::ZoomScrollPoint({p.X, p.Y}, ws.ScrollX, ws.ScrollY, ws.Zoom);
    mapped.push_back({q.X, q.Y});
  }
  if (picking) {
    dc.SelectPen({gdi::PenStyle::Solid, 1, gdi::RGB(255, 0, 0)});
    for (const gdi::Point &p : mapped) {
      dc.MoveTo(p.x - 10, p.y);
      dc.LineTo(p.x + 10, p.y);
      dc.MoveTo(p.x, p.y - 10);
      dc.LineTo(p.x, p.y + 10);
    }
    dc.SelectPen({gdi::PenStyle::Solid, 2, gdi::RGB(0, 0, 255)});
  } else {
    dc.SelectPen({gdi::PenStyle::Dot, 1, gdi::RGB(0, 0, 192)});
  }
  dc.Polyline(mapped);
}

void DrawMapReferenceCrosses(WorkspaceDrawContext ws) {
  if (!ws.Dc || !ws.Model.Entry) return;
  gdi::Dc &dc = *ws.Dc;
  DcScope scope(dc);
  dc.SelectPen({gdi::PenStyle::Solid, 1, gdi::RGB(255, 0, 0)});
  for (const config::MapReference &ref : ws.Model.Entry->MapRef) {
    if (ref.PointX == -1 && ref.PointY == -1) continue;
    elements::Point q = elements::ZoomScrollPoint({ref.PointX, ref.PointY}, ws.ScrollX, ws.ScrollY, ws.Zoom);
    dc.MoveTo(q.X - 5, q.Y);
    dc.LineTo(q.X + 6, q.Y);
    dc.MoveTo(q.X, q.Y - 5);
    dc.LineTo(q.X, q.Y + 6);
  }
}

void DrawTrackerTrail(ElementDrawContext &ec, int level, const MapTransform &map,
                      const std::function<bool(int index, TrailSample &out)> &pull) {
  gdi::Dc &dc = *ec.Dc;
  DcScope scope(dc);
  dc.SelectPen({gdi::PenStyle::Solid, 1, gdi::RGB(0, uint8_t(96 * level), uint8_t(255 - 96 * level))});
  bool first = true;
  for (int j = 0; j < 360; ++j) {
    TrailSample s;
    if (!pull(j, s) || s.Stamp == 0) break;
    double a = 0, b = 0;
    if (!UnpackCoordinate(s.Value, a, b)) continue;
    double xm = DegMinToMinutes(a), ym = DegMinToMinutes(b);
    if (xm == 2.0 && ym == 2.0) continue;
    int x = int(map.OffsetX + map.ScaleX * xm), y = int(map.OffsetY + map.ScaleY * ym);
    gdi::Point q = ZoomScrollPointTrunc(x, y, -ec.OffsetX, -ec.OffsetY, ec.Zoom);
    if (first)
      dc.MoveTo(q.x, q.y);
    else
      dc.LineTo(q.x, q.y + 1);
    first = false;
  }
}

void DrawTrackerTrails(ElementDrawContext &ec, const RenderModel &model, int32_t sequenceId, int32_t targetId,
                       const MapTransform &map, uint8_t levelMask, const uint8_t *samples, size_t sampleBytes) {
  if (!ec.Dc) return;
  if (!samples) {
    if (!model.OpenTrail) return;
    for (int level = 0; level <= 3; ++level) {
      if (!(levelMask & (1 << level))) continue;
      RenderModel::TrailPuller pull = model.OpenTrail(sequenceId, targetId, level);
      if (pull) DrawTrackerTrail(ec, level, map, pull);
    }
    return;
  }
  size_t at = 0;
  while (at + 5 <= sampleBytes) {
    int level = samples[at];
    int32_t count = 0;
    std::memcpy(&count, samples + at + 1, 4);
    at += 5;
    if (count < 0) break;
    size_t available = (sampleBytes - at) / 24;
    size_t n = std::min(size_t(count), available);
    const uint8_t *block = samples + at;
    DrawTrackerTrail(ec, level, map, [&](int index, TrailSample &out) {
      if (size_t(index) >= n) return false;
      std::memcpy(&out.Stamp, block + size_t(index) * 24, 4);
      std::memcpy(&out.Value, block + size_t(index) * 24 + 8, 16);
      return true;
    });
    at += n * 24;
    if (n < size_t(count)) break;
  }
}

}  // namespace canvas
