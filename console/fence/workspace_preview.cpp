#include "console/fence/workspace_preview.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <array>
#include <cmath>

#include "console/render/element_render.h"
#include "console/widgets/device_image.h"
#include "platform/gdi.h"

namespace fence {
namespace {

constexpr int kBand = 50;      // the band under the drawing area
constexpr int kButtonW = 80, kButtonH = 24, kMargin = 13;

// The 8 x 8 hatch: one clear bit per row walking right to left (a clear bit
// takes the DC's text colour, black; a set bit its background, white).
constexpr std::array<uint8_t, 8> kHatchRows = {254, 253, 251, 247, 239, 223, 191, 127};

// round(v / zoom), halves away from zero.
int32_t divideRounded(int v, float zoom) { return static_cast<int32_t>(std::lround(v / double(zoom))); }

}  // namespace

WorkspacePreview::WorkspacePreview(QWidget *owner, FenceConsole &console, const std::string &picture,
                                   int32_t entry, int32_t slot, int zone, const config::ElementRect &background)
    : QDialog(owner), console_(console), picture_(picture), entry_(entry), slot_(slot), zone_(zone),
      background_(background) {
  setObjectName("369");
  setWindowTitle("Zone Positions");
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("1");
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("2");
  ok_->setAutoDefault(false);
  cancel_->setAutoDefault(false);
  ok_->setFocusPolicy(Qt::NoFocus);
  cancel_->setFocusPolicy(Qt::NoFocus);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  const FenceControllerTable &table = FenceControllers();
  if (entry >= 0 && entry < table.Count() && slot >= 0 &&
      slot < table.Entries[size_t(entry)].EnergizerCount() && zone >= 0 && zone < kZoneCount)
    points_ = table.Entries[size_t(entry)].Energizers[size_t(slot)].Zones[size_t(zone)].Points;
  resize(644, 420);
  fit();
}

QRect WorkspacePreview::DrawingArea() const { return QRect(0, 0, width(), std::max(0, height() - kBand)); }

QPoint WorkspacePreview::Origin() const {
  const QRect area = DrawingArea();
  const int w = int(float(background_.Right - background_.Left) * zoom_);
  const int h = int(float(background_.Bottom - background_.Top) * zoom_);
  return QPoint(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2);
}

void WorkspacePreview::fit() {
  const QRect area = DrawingArea();
  const int bw = background_.Right - background_.Left, bh = background_.Bottom - background_.Top;
  // Without a background size there is nothing to fit: zoom 1.
  float zoom = 1.0f;
  if (bw > 0 && bh > 0 && area.width() > 0 && area.height() > 0)
    zoom = std::min(float(area.width()) / float(bw), float(area.height()) / float(bh));
  if (zoom != zoom_) {
    zoom_ = zoom;
    update();
  }
}

void WorkspacePreview::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  const QRect area = DrawingArea();
  ok_->setGeometry(width() - kMargin - kButtonW, area.bottom() + 1 + kMargin, kButtonW, kButtonH);
  cancel_->setGeometry(ok_->x() - kMargin - kButtonW, ok_->y(), kButtonW, kButtonH);
  fit();
  update();
}

void WorkspacePreview::paintEvent(QPaintEvent *) {
  namespace gdi = platform::gdi;
  const int w = std::max(1, width()), h = std::max(1, height());
  const QRect area = DrawingArea();
  // Drawn at the screen's device pixel ratio: the hatch, the picture and the
  // paths keep their logical places and are put down at the screen's pixels.
  gdi::MemoryDc dc(w, h, console::DrawScale(this));
  gdi::Bitmap bitmap;
  if (dc.valid()) {
    dc.FillRect({0, 0, w, h}, gdi::RGB(255, 255, 255));
    dc.SetTextColor(gdi::RGB(0, 0, 0));
    dc.SetBkColor(gdi::RGB(255, 255, 255));
    dc.FillRgn(gdi::Region::FromRect({area.left(), area.top(), area.right() + 1, area.bottom() + 1}),
               gdi::Brush{gdi::BrushStyle::Pattern, gdi::RGB(255, 255, 255), kHatchRows});
    // The picture and the point paths through the workspace renderers, on
    // the hatched ground.
    const QPoint origin = Origin();
    const int pw = int(float(background_.Right - background_.Left) * zoom_);
    const int ph = int(float(background_.Bottom - background_.Top) * zoom_);
    dc.FillRect({origin.x(), origin.y(), origin.x() + pw, origin.y() + ph}, gdi::RGB(255, 255, 255));
    canvas::WorkspaceDrawContext ws;
    ws.Dc = &dc;
    ws.Zoom = zoom_;
    ws.Workspace = 0;
    ws.ScrollX = -origin.x();
    ws.ScrollY = -origin.y();
    ws.BackgroundPicture = picture_;
    ws.BackgroundStretch = console_.BackgroundStretch();
    ws.Extent = {0, 0, background_.Right - background_.Left, background_.Bottom - background_.Top};
    ws.Repaint = {0, 0, w, area.height()};
    ws.State = &state_;
    if (!picture_.empty()) canvas::DrawWorkspaceBackground(ws, nullptr, nullptr);
    canvas::DrawPointPath(ws, points_, 0, true);
    const FenceControllerTable &table = FenceControllers();
    for (int32_t e = 0; e < table.Count(); ++e)
      for (int32_t s = 0; s < table.Entries[size_t(e)].EnergizerCount(); ++s)
        for (int z = 0; z < kZoneCount; ++z) {
          if (e == entry_ && s == slot_ && z == zone_) continue;
          const ZoneSlot &other = table.Entries[size_t(e)].Energizers[size_t(s)].Zones[size_t(z)];
          if (other.PointCount() > 0) canvas::DrawPointPath(ws, other.Points, 0, false);
        }
    bitmap = dc.takeBitmap();
  }
  QPainter p(this);
  if (bitmap.valid())
    p.drawImage(0, 0, console::ImageOfBitmap(bitmap));
  else
    p.fillRect(rect(), Qt::white);
  p.setPen(Qt::black);
  p.drawLine(0, area.bottom() + 1, w, area.bottom() + 1);
  if (tracking_) {
    // The feedback lines, inverted.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    const QPoint origin = Origin();
    auto screen = [&](const config::PickedPoint &pt) {
      return QPoint(origin.x() + int(float(pt.X) * zoom_), origin.y() + int(float(pt.Y) * zoom_));
    };
    if (trackHot_ < 0) {
      p.drawLine(points_.empty() ? cursor_ : screen(points_.back()), cursor_);
    } else {
      if (trackHot_ > 0) p.drawLine(screen(points_[size_t(trackHot_ - 1)]), cursor_);
      if (size_t(trackHot_) + 1 < points_.size()) p.drawLine(cursor_, screen(points_[size_t(trackHot_ + 1)]));
    }
  }
}

int WorkspacePreview::hotPointAt(const QPoint &pos) const {
  const QPoint origin = Origin();
  for (size_t i = 0; i < points_.size(); ++i) {
    const QPoint s(origin.x() + int(float(points_[i].X) * zoom_), origin.y() + int(float(points_[i].Y) * zoom_));
    if (s == pos) return int(i);
  }
  return -1;
}

void WorkspacePreview::beep() {
  ++beeps_;
  QApplication::beep();
}

void WorkspacePreview::mousePressEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  if (tracking_) {
    if (event->button() == Qt::RightButton) endTracking();
    return;
  }
  if (event->button() != Qt::LeftButton || !DrawingArea().contains(pos)) {
    QDialog::mousePressEvent(event);
    return;
  }
  hot_ = hotPointAt(pos);
  tracking_ = true;
  trackHot_ = hot_;
  cursor_ = pos;
  grabMouse();
  grabKeyboard();
  update();
}

void WorkspacePreview::mouseMoveEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  if (tracking_) {
    if (DrawingArea().contains(pos)) {
      cursor_ = pos;
      update();
    }
    return;
  }
  hot_ = hotPointAt(pos);
  if (DrawingArea().contains(pos))
    setCursor(hot_ >= 0 ? Qt::SizeAllCursor : Qt::CrossCursor);
  else
    unsetCursor();
}

void WorkspacePreview::endTracking() {
  tracking_ = false;
  releaseMouse();
  releaseKeyboard();
  update();
}

void WorkspacePreview::mouseReleaseEvent(QMouseEvent *event) {
  if (!tracking_ || event->button() != Qt::LeftButton) return;
  const int hot = trackHot_;
  endTracking();
  const QPoint pos = event->position().toPoint();
  const QRect area = DrawingArea();
  // Only a release over the drawing area places a point; its last column
  // and row are refused as the edge.
  if (pos.x() < 0 || pos.y() < 0 || pos.x() > area.right() + 1 || pos.y() > area.bottom() + 1) return;
  if (pos.x() >= area.right() || pos.y() >= area.bottom()) {
    beep();
    return;
  }
  const QPoint origin = Origin();
  const config::PickedPoint point{divideRounded(pos.x() - origin.x(), zoom_),
                                  divideRounded(pos.y() - origin.y(), zoom_)};
  if (hot >= 0 && size_t(hot) < points_.size())
    points_[size_t(hot)] = point;
  else
    points_.push_back(point);
  hot_ = hotPointAt(pos);
  update();
}

void WorkspacePreview::keyPressEvent(QKeyEvent *event) {
  if (tracking_) {
    endTracking();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      if (points_.empty())
        beep();
      else
        points_.pop_back();
      break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      if (!points_.empty()) {
        config::PickedPoint &last = points_.back();
        if (event->key() == Qt::Key_Left) --last.X;
        if (event->key() == Qt::Key_Up) --last.Y;
        if (event->key() == Qt::Key_Right) ++last.X;
        if (event->key() == Qt::Key_Down) ++last.Y;
      }
      break;
    default:
      QDialog::keyPressEvent(event);
      return;
  }
  update();
}

void WorkspacePreview::accept() {
  FenceControllerTable &table = FenceControllers();
  if (entry_ >= 0 && entry_ < table.Count() && slot_ >= 0 &&
      slot_ < table.Entries[size_t(entry_)].EnergizerCount() && zone_ >= 0 && zone_ < kZoneCount)
    table.Entries[size_t(entry_)].Energizers[size_t(slot_)].Zones[size_t(zone_)].Points = points_;
  QDialog::accept();
}

}  // namespace fence
