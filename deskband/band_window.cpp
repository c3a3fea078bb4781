#include "deskband/band_window.h"

#include <exception>

#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QToolTip>

#include "deskband/band_log.h"
#include "deskband/desk_band.h"
#include "platform/gdi.h"

namespace band {

BandWindow::BandWindow(CDeskBand *band, QWidget *parent) : QWidget(parent), band_(band) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // nothing is erased before a paint
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setCursor(Qt::ArrowCursor);
  connect(&refresh_, &QTimer::timeout, this, [this] {
    if (band_ != nullptr) band_->Repaint();
  });
  hover_.setInterval(1000);
  connect(&hover_, &QTimer::timeout, this, [this] { onHover(); });
  tipCheck_.setInterval(2000);
  connect(&tipCheck_, &QTimer::timeout, this, [this] { onTipCheck(); });
}

BandWindow::~BandWindow() = default;

QPoint &BandWindow::lastPoint() {
  static QPoint point(0, 0);
  return point;
}

void BandWindow::setRefreshInterval(int interval) { refresh_.start(interval); }

void BandWindow::paintEvent(QPaintEvent *) {
  BandLog("OnPaint");
  const QSize size = this->size();
  if (band_ == nullptr || size.isEmpty()) return;
  // Drawn at the screen's device pixel ratio, in the window's coordinates.
  platform::gdi::MemoryDc dc(size.width(), size.height(), devicePixelRatioF());
  if (!dc.valid()) return;
  const platform::gdi::Rect rect{0, 0, size.width(), size.height()};
  try {
    band_->Grapher().DrawGraph(dc, rect);
  } catch (const std::exception &) {
    BandLog("OnPaint: Exception from DrawGraph");
    band_->Grapher().DumpParams();
    band_->Grapher().SplashScreen(dc, rect);
  }
  const platform::gdi::Bitmap &bitmap = dc.bitmap();
  QImage image(bitmap.data(), bitmap.width(), bitmap.height(), bitmap.stride(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(bitmap.scale());
  QPainter painter(this);
  painter.drawImage(0, 0, image);
  BandLog("OnPaint: done BitBlt");
}

void BandWindow::mouseMoveEvent(QMouseEvent *) {
  const QPoint cursor = QCursor::pos();
  if (cursor == lastPoint()) return;
  lastPoint() = cursor;
  hover_.start();
  hideTip();
}

void BandWindow::focusInEvent(QFocusEvent *) {
  if (band_ != nullptr) band_->FocusChange(true);
}

void BandWindow::focusOutEvent(QFocusEvent *) {
  if (band_ != nullptr) band_->FocusChange(false);
}

void BandWindow::onHover() {
  const QPoint cursor = QCursor::pos();
  const QRect screenRect(mapToGlobal(QPoint(0, 0)), size());
  if (cursor == lastPoint() && screenRect.contains(cursor)) {
    tipCheck_.start();
    hover_.stop();
    if (band_ != nullptr) band_->ShowTip();
  } else {
    lastPoint() = cursor;
    hover_.start();
  }
}

void BandWindow::onTipCheck() {
  const QPoint cursor = QCursor::pos();
  const QRect screenRect(mapToGlobal(QPoint(0, 0)), size());
  if (cursor == lastPoint() && screenRect.contains(cursor)) return;
  lastPoint() = cursor;
  hideTip();
}

void BandWindow::hideTip() {
  QToolTip::hideText();
  tipCheck_.stop();
}

}  // namespace band
