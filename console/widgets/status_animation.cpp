#include "console/widgets/status_animation.h"

#include <algorithm>

#include <QPainter>

namespace console {

StatusAnimation::StatusAnimation(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
}

void StatusAnimation::Step() {
  if (frame_ + direction_ < 0 || frame_ + direction_ >= Frames()) direction_ = -direction_;
  frame_ += direction_;
  update();
}

void StatusAnimation::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  timer_.start(80);
}

void StatusAnimation::hideEvent(QHideEvent *event) {
  timer_.stop();
  QWidget::hideEvent(event);
}

void StatusAnimation::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
  const qreal mark = std::clamp(area.height() / 2, 3.0, 6.0);
  const qreal y = area.center().y();
  // The track.
  QColor track = palette().color(QPalette::WindowText);
  track.setAlphaF(0.25);
  p.setPen(QPen(track, 1));
  p.drawLine(QPointF(area.left() + mark / 2, y), QPointF(area.right() - mark / 2, y));
  // The mark, at its frame's place along the track.
  const qreal span = std::max<qreal>(0, area.width() - mark);
  const qreal x = area.left() + span * frame_ / (Frames() - 1);
  p.setPen(QPen(palette().color(QPalette::HighlightedText).darker(110), 0.5));
  p.setBrush(palette().color(QPalette::Highlight));
  p.drawEllipse(QRectF(x, y - mark / 2, mark, mark));
}

}  // namespace console
