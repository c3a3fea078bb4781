#include "alerter/alerter_icons.h"

#include <QPainter>
#include <QPixmap>

#include "alerter/state_display.h"

namespace alerter {

QColor AlerterIconColor(int id) {
  if (id >= kIconCriticalFirst && id <= kIconCriticalLast) {
    // The frames pulse between dark and bright red.
    static const int level[] = {150, 190, 230, 190, 150};
    return QColor(level[id - kIconCriticalFirst], 20, 20);
  }
  if (id >= kIconWarningFirst && id <= kIconWarningLast) {
    static const int level[] = {170, 200, 235, 200, 170};
    return QColor(level[id - kIconWarningFirst], level[id - kIconWarningFirst] * 3 / 4, 0);
  }
  switch (id) {
    case kIconProgram: return QColor(30, 90, 170);
    case kIconOk: return QColor(30, 150, 60);
    case kIconDisconnected: return QColor(128, 128, 128);
    case kIconConnected: return QColor(40, 110, 210);
    default: return QColor(120, 30, 140);  // error
  }
}

QIcon AlerterIcon(int id) {
  QIcon icon;
  for (int size : {16, 32}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), size / 16.0));
    p.setBrush(AlerterIconColor(id));
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    p.setPen(QPen(Qt::white, size / 8.0));
    const qreal m = size / 2.0;
    const qreal r = size / 4.0;
    if (id == kIconOk || id == kIconConnected) {
      p.drawLine(QPointF(m - r, m), QPointF(m - r / 3, m + r * 0.7));
      p.drawLine(QPointF(m - r / 3, m + r * 0.7), QPointF(m + r, m - r * 0.7));
    } else if (id == kIconDisconnected || id == kIconError) {
      p.drawLine(QPointF(m - r, m - r), QPointF(m + r, m + r));
      p.drawLine(QPointF(m - r, m + r), QPointF(m + r, m - r));
    } else if (id != kIconProgram) {
      p.drawLine(QPointF(m, m - r * 1.2), QPointF(m, m + r * 0.3));
      p.drawPoint(QPointF(m, m + r * 1.0));
    }
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace alerter
