// The device renderer: the shape with its fill and border, the band of
// three status marks counting the device's Ok, Critical and Warning
// targets, the label fitted with "..", the picture and the focus frame.
#include <algorithm>
#include <cmath>
#include <strings.h>

#include "console/render/element_render.h"

namespace canvas {

namespace {

constexpr gdi::COLORREF kMarkUpper[3] = {gdi::RGB(64, 255, 64), gdi::RGB(255, 32, 32), gdi::RGB(255, 192, 0)};
constexpr gdi::COLORREF kMarkLower[3] = {gdi::RGB(32, 223, 32), gdi::RGB(223, 0, 0), gdi::RGB(223, 160, 0)};
constexpr gdi::Brush kHollow{gdi::BrushStyle::Null, 0, {}};

gdi::Brush solid(gdi::COLORREF c) { return gdi::Brush{gdi::BrushStyle::Solid, c, {}}; }

int centreX(const gdi::Rect &r) { return (r.left + r.right) / 2; }

void drawShape(gdi::Dc &dc, int shape, const gdi::Rect &r) {
  switch (shape) {
    case 0: {
      int c = ShapeCornerSize(r);
      dc.RoundRect(r, c, c);
      break;
    }
    case 1: dc.Rectangle(r); break;
    case 2: dc.Chord(r, {r.left, r.top}, {r.left, r.top}); break;
    case 3:
    case 4:
    case 5: {
      int cx = centreX(r), cy = (r.top + r.bottom) / 2;
      dc.Polygon({{cx, r.top}, {r.right, cy}, {cx, r.bottom}, {r.left, cy}});
      break;
    }
    default: break;
  }
}

gdi::Region shapeRegion(int shape, const gdi::Rect &r) {
  switch (shape) {
    case 0: {
      int c = ShapeCornerSize(r);
      return gdi::Region::RoundRect({r.left, r.top, r.right + 1, r.bottom + 1}, c, c);
    }
    case 1: return gdi::Region::FromRect({r.left, r.top + 1, r.right, r.bottom});
    case 2: return gdi::Region::Ellipse({r.left, r.top, r.right + 1, r.bottom + 1});
    case 3: {
      int cx = centreX(r), cy = (r.top + r.bottom) / 2;
      return gdi::Region::Polygon({{cx, r.top}, {r.right, cy}, {cx, r.bottom}, {r.left, cy}});
    }
    default: return gdi::Region();  // markers and shapeless devices: nothing inside
  }
}

gdi::Region partRegion(const gdi::Rect &part) {
  return gdi::Region::FromRect({part.left, part.top, part.right + 1, part.bottom});
}

class DeviceDrawing {
 public:
  DeviceDrawing(ElementDrawContext &ec, const DeviceCounts *counts)
      : ec_(ec), e_(*ec.Element), dc_(*ec.Dc), counts_(counts), shape_((e_.SubType >> 2) & 7),
        marks_((e_.SubType & 1) == 0) {}

  void draw(const std::string &label, const std::string &fontFace, int fontSize, gdi::COLORREF fontColour,
            const std::string &pictureName, const DevicePictureList *pictures) {
    int saved = dc_.SaveDC();
    r_ = ZoomRectRounded(e_.Rect, ec_.Zoom, ec_.OffsetX, ec_.OffsetY);
    dc_.SetBkMode(gdi::BkMode::Transparent);
    if (shape_ == 4 || shape_ == 5) {
      r_.right = r_.left + 10;
      r_.bottom = r_.top + 10;
    }
    float hf = float(fontSize) * ec_.Zoom;
    if (hf < 1) hf = 1;
    if (shape_ == 4) hf = 11;
    gdi::Font font;
    font.face = fontFace;
    font.height = int(hf);
    font.weight = 400;
    dc_.SelectFont(font);
    dc_.SetTextColor(fontColour);

    int pictureIndex = -1;
    if (!pictureName.empty() && pictures)
      for (size_t i = 0; i < pictures->size() && pictureIndex < 0; ++i)
        if (strcasecmp((*pictures)[i].Name.c_str(), pictureName.c_str()) == 0) pictureIndex = int(i);

    gdi::Rect calc{};
    dc_.DrawText(label, calc, gdi::DT_CALCRECT);
    lw_ = calc.width();
    lh_ = calc.height();
    const int lh4 = lh_ + 4;
    const int H = r_.height();
    int b = 0, t = r_.top;
    if (marks_) {
      if (shape_ <= 1) {
        b = lh_;
      } else if (shape_ <= 3) {
        b = 2 * lh4 - 2;
        t = r_.top + (shape_ == 3 ? (H - b) / 4 : (H - b) / 8);
      }
    } else if (shape_ == 2 || shape_ == 3) {
      if (pictureIndex < 0) {
        b = H / 2 - lh4 / 2;
      } else {
        t = r_.top + (shape_ == 3 ? H / 4 : H / 8);
        b = H / 4 - lh4 / 2;
      }
    }
    body();
    if (marks_) statusMarks(fontColour);
    labelText(label, b + 2, lh4);
    if (pictureIndex >= 0) picture(*(*pictures)[size_t(pictureIndex)].Picture, r_.bottom - b - lh4 - 6, t);
    frame(b);
    dc_.RestoreDC(saved);
  }

 private:
  void body() {
    if (e_.Color == kNoColour && e_.FillColor == kNoColour) return;
    dc_.SelectPen({gdi::PenStyle::Solid, 1, e_.Color != kNoColour ? e_.Color : e_.FillColor});
    dc_.SelectBrush(e_.FillColor == kNoColour ? kHollow : solid(e_.FillColor));
    drawShape(dc_, shape_, r_);
  }

  void statusMarks(gdi::COLORREF colour) {
    const int q = lh_ + 4;
    const int c = int((r_.right - r_.left) / 3.0);
    dc_.SelectPen({gdi::PenStyle::Solid, 1, colour});
    const gdi::Region region = shapeRegion(shape_, r_);
    const int cx = centreX(r_);
    for (int k = 0; k < 3; ++k) {
      gdi::Rect m = r_;
      if (shape_ <= 1) {
        m.top = r_.bottom - q;
        m.left = r_.left + c * k;
        m.right = k == 2 ? r_.right : m.left + c;
      } else if (shape_ <= 3) {
        if (k == 1) {
          m.top = r_.bottom - q;
        } else {
          m.bottom = r_.bottom - q;
          m.top = r_.bottom - 2 * q;
          if (k == 0)
            m.right = cx;
          else
            m.left = cx;
        }
      }
      m.top += 1;
      m.bottom += 1;
      const int split = m.top + (m.height() / 3) * 2 + 1;
      const gdi::Rect upper{m.left, m.top, m.right, split}, lower{m.left, split, m.right, m.bottom};
      for (int part = 0; part < 2; ++part) {
        const gdi::Rect &p = part == 0 ? upper : lower;
        gdi::COLORREF fill = part == 0 ? kMarkUpper[k] : kMarkLower[k];
        gdi::Region clip = region.Intersect(partRegion(p));
        dc_.SelectClipRgn(&clip);
        if (k == 1) {
          dc_.FillRect(m, fill);
        } else {
          dc_.SelectBrush(solid(fill));
          drawShape(dc_, shape_, r_);
        }
      }
      gdi::Region markClip = region.Intersect(partRegion(m));
      dc_.SelectClipRgn(&markClip);
      if (k == 1) {
        dc_.MoveTo(m.left, m.bottom - 1);
        dc_.LineTo(m.right, m.bottom - 1);
      }
      if (counts_ && counts_->All > 0) {
        int value = k == 0 ? counts_->All - counts_->Critical - counts_->Warning - counts_->Unknown
                           : (k == 1 ? counts_->Critical : counts_->Warning);
        std::string text = std::to_string(value);
        gdi::Rect tr{m.left, m.top + 1, m.right, m.top + 1 + lh_};
        if (shape_ == 2 || shape_ == 3) {
          int inset = (r_.width() - ShapeInnerWidth(shape_, r_, m)) / 2;
          if (k == 0) tr.left += inset;
          if (k == 2) tr.right -= inset;
        }
        dc_.DrawText(text, tr, gdi::DT_CENTER);
      }
      if ((shape_ == 2 || shape_ == 3) && k == 0) {
        dc_.MoveTo(m.right - 1, m.top);
        dc_.LineTo(m.right - 1, m.bottom);
      } else if (shape_ <= 1 && k > 0) {
        int x = r_.left + k * c;
        dc_.MoveTo(x, r_.bottom - 1);
        dc_.LineTo(x, r_.bottom - q);
      }
    }
    dc_.SelectClipRgn(&region);
    if (shape_ <= 3) {
      dc_.MoveTo(r_.left - 1, r_.bottom - q);
      dc_.LineTo(r_.right + 1, r_.bottom - q);
      if (shape_ >= 2) {
        dc_.MoveTo(r_.left - 1, r_.bottom - 2 * q);
        dc_.LineTo(r_.right + 1, r_.bottom - 2 * q);
      }
    }
    dc_.SelectClipRgn(nullptr);
  }

  int measure(const std::string &s) {
    gdi::Rect calc{};
    dc_.DrawText(s, calc, gdi::DT_CALCRECT);
    return calc.width();
  }

  void labelText(const std::string &label, int o, int g) {
    gdi::Rect L = r_;
    L.bottom = r_.bottom - o;
    L.top = L.bottom - g;
    if (!((L.top >= r_.top || shape_ == 4) && shape_ != 5)) return;
    int available = ShapeInnerWidth(shape_, r_, L);
    if (shape_ >= 4) {
      available = lw_;
      L = {r_.right + 5, r_.top + 5, r_.right + 5 + lw_, r_.top + 5 + lh_};
    }
    std::string shown = label;
    if (available < lw_) {
      if (label.find('.') != std::string::npos) {
        do {
          shown.pop_back();
        } while (!shown.empty() && measure(shown + "..") > available);
        shown += "..";
      } else {
        do {
          shown.erase(0, 1);
        } while (!shown.empty() && measure(".." + shown) > available);
        shown = ".." + shown;
      }
    }
    if (shape_ != 4) {
      int w = measure(shown);
      L.left = r_.left + (r_.width() - w) / 2;
      L.right = L.left + w;
    }
    dc_.DrawText(shown, L, 0);
  }

  void picture(const gdi::Bitmap &bitmap, int bottom, int top) {
    if (!bitmap.valid()) return;
    gdi::Rect box{r_.left, top, r_.right, bottom};
    int a = ShapeInnerWidth(shape_, r_, box);
    int left = r_.left + (r_.width() - a) / 2;
    int hb = bottom - top;
    float s = float(bitmap.width()) / float(bitmap.height());
    int w, h;
    if (s > 1) {
      w = a;
      h = int(float(a) / s);
      if (hb < h) {
        h = hb;
        w = int(s * float(hb));
      }
    } else {
      h = hb;
      w = int(s * float(hb));
      if (a < w) {
        w = a;
        h = int(float(a) / s);
      }
    }
    w = std::max(w, 0);
    h = std::max(h, 0);
    int xOffset = (bitmap.width() - w) / 2 + (a - bitmap.width()) / 2;
    if (w > 0 && h > 0)
      dc_.StretchBlt(left + xOffset, top + 3, w, h, bitmap, 0, 0, bitmap.width(), bitmap.height());
  }

  void frame(int o) {
    if (marks_) {
      int cut = (shape_ <= 1 || shape_ >= 6) ? r_.bottom - o - 4 : r_.bottom - o - 2;
      gdi::Region clip = gdi::Region::FromRect({r_.left, r_.top, r_.right, cut});
      dc_.SelectClipRgn(&clip);
    }
    gdi::Brush oldBrush = dc_.SelectBrush(kHollow);
    if (ec_.Focus) {
      dc_.SelectPen({gdi::PenStyle::Solid, 1, ec_.FocusColor});
      gdi::Rect f = r_;
      if (e_.Color != kNoColour) f = {r_.left + 1, r_.top + 1, r_.right - 1, r_.bottom - 1};
      drawShape(dc_, shape_, f);
    }
    if (e_.Color != kNoColour) {
      dc_.SelectPen({gdi::PenStyle::Solid, 1, e_.Color});
      drawShape(dc_, shape_, r_);
    }
    if (marks_) {
      gdi::Region clip = gdi::Region::FromRect({r_.left, r_.bottom - o - 2, r_.right, r_.bottom});
      dc_.SelectClipRgn(&clip);
      dc_.SelectPen({gdi::PenStyle::Solid, 1, gdi::RGB(0, 0, 0)});
      drawShape(dc_, shape_, r_);
    }
    dc_.SelectClipRgn(nullptr);
    dc_.SelectBrush(oldBrush);
  }

  ElementDrawContext &ec_;
  const ElementSlot &e_;
  gdi::Dc &dc_;
  const DeviceCounts *counts_;
  const int shape_;
  const bool marks_;
  gdi::Rect r_;
  int lw_ = 0, lh_ = 0;
};

}  // namespace

int ShapeCornerSize(const gdi::Rect &r) {
  int m = std::min(r.width(), r.height());
  return m >= 40 ? 20 : m * 20 / 40;
}

int ShapeInnerWidth(int shape, const gdi::Rect &r, const gdi::Rect &band) {
  if (shape >= 4) return 0;
  if (shape <= 1) return r.width() - 6;
  const int y0 = (r.top + r.bottom) / 2;
  const int e = std::max(std::abs(band.top - y0), std::abs(band.bottom - y0));
  const int d = r.width() / 2;
  // A band beyond the shape's half width has no room (no root of a negative).
  if (d <= 0 || e >= d) return 0;
  if (shape == 2) return int(std::sqrt(double(d) * d - double(e) * e)) * 2;
  return std::max(0, int(float(r.width()) * (float(d - e) / float(d))));
}

void DrawDeviceElement(ElementDrawContext &ec, const std::string &label, const DeviceCounts *counts,
                       const std::string &fontFace, int fontSize, gdi::COLORREF fontColour,
                       const std::string &pictureName, const DevicePictureList *pictures) {
  if (!ec.Dc || !ec.Element) return;
  DeviceDrawing(ec, counts).draw(label, fontFace, fontSize, fontColour, pictureName, pictures);
}

}  // namespace canvas
