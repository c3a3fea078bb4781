#include "console/grids/actions/action_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace console {

namespace {

const QColor kInk(40, 40, 40);
const QColor kDiamond(70, 110, 200);

void diamond(QPainter &p, const QRect &r, const QColor &fill) {
  const QPolygon shape({QPoint(r.center().x(), r.top()), QPoint(r.right(), r.center().y()),
                        QPoint(r.center().x(), r.bottom()), QPoint(r.left(), r.center().y())});
  p.setPen(fill.darker(170));
  p.setBrush(fill);
  p.drawPolygon(shape);
}

void letter(QPainter &p, const QRect &r, const QString &text, const QColor &colour) {
  QFont font = p.font();
  font.setPixelSize(10);
  font.setBold(true);
  p.setFont(font);
  p.setPen(colour);
  p.drawText(r, Qt::AlignCenter, text);
}

QPixmap draw(int index) {
  QPixmap pixmap(16, 15);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  switch (index) {
    case kImgScriptFile:
      p.setPen(kInk);
      p.setBrush(Qt::white);
      p.drawRect(3, 1, 9, 12);
      for (int y = 4; y <= 10; y += 2) p.drawLine(5, y, 10, y);
      break;
    case kImgScriptLanguage:
      p.setPen(QPen(QColor(30, 90, 30), 1));
      for (int y = 2; y <= 12; y += 3) p.drawLine(2, y, y % 2 ? 13 : 10, y);
      break;
    case kImgActionHost:
      p.setPen(kInk);
      p.setBrush(QColor(120, 180, 240));
      p.drawRect(1, 1, 5, 4);
      p.drawRect(9, 1, 5, 4);
      p.drawRect(5, 9, 5, 4);
      p.drawLine(3, 5, 7, 9);
      p.drawLine(11, 5, 8, 9);
      break;
    case kImgPerformOn:
      p.setPen(QPen(QColor(120, 70, 20), 1));
      p.drawLine(7, 13, 7, 2);
      p.drawLine(7, 8, 2, 4);
      p.drawLine(7, 6, 12, 2);
      p.drawLine(7, 10, 13, 7);
      break;
    case kImgBackEndAction: diamond(p, QRect(2, 1, 12, 12), kDiamond); break;
    case kImgRePerform: {
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(QPen(QColor(20, 120, 20), 2));
      p.drawArc(QRect(2, 2, 11, 11), 30 * 16, 280 * 16);
      p.setBrush(QColor(20, 120, 20));
      p.drawPolygon(QPolygon({QPoint(11, 1), QPoint(14, 5), QPoint(9, 6)}));
      break;
    }
    case kImgExtras:
      letter(p, QRect(0, 0, 11, 15), "E", QColor(30, 30, 150));
      p.setPen(QPen(QColor(160, 80, 20), 2));
      p.drawLine(9, 13, 14, 6);
      break;
    case kImgDefaultAction:
      diamond(p, QRect(2, 1, 12, 12), kDiamond);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(230, 30, 30));
      p.drawEllipse(QRect(9, 8, 6, 6));
      break;
    case kImgWaitForHost:
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(kInk);
      p.setBrush(Qt::white);
      p.drawEllipse(QRect(1, 1, 13, 13));
      p.drawLine(7, 7, 7, 3);
      p.drawLine(7, 7, 11, 8);
      break;
    case kImgBackEndGroup:
      p.setPen(kInk);
      p.setBrush(QColor(190, 190, 200));
      p.drawRect(3, 0, 9, 14);
      for (int y = 3; y <= 9; y += 3) p.drawLine(5, y, 10, y);
      break;
    case kImgFrontEndGroup:
      p.setPen(kInk);
      p.setBrush(QColor(90, 150, 220));
      p.drawRect(1, 1, 13, 9);
      p.drawLine(7, 11, 7, 12);
      p.drawLine(4, 13, 11, 13);
      break;
    case kImgFrontEndNoType:
      p.setPen(kInk);
      p.drawLine(0, 7, 15, 7);
      diamond(p, QRect(4, 3, 8, 8), QColor(170, 170, 170));
      break;
    case kImgType:
      p.setPen(kInk);
      p.setBrush(Qt::white);
      p.drawRect(1, 1, 13, 12);
      diamond(p, QRect(4, 3, 8, 8), kDiamond);
      break;
    case kImgStateOk:
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(QPen(QColor(0, 150, 0), 2.5));
      p.drawPolyline(QPolygon({QPoint(2, 8), QPoint(6, 12), QPoint(13, 2)}));
      break;
    case kImgStateWarning: letter(p, pixmap.rect(), "!", QColor(220, 150, 0)); break;
    case kImgStateCritical: letter(p, pixmap.rect(), "*", QColor(210, 0, 0)); break;
    case kImgStateUnknown: letter(p, pixmap.rect(), "?", QColor(90, 90, 90)); break;
    case kImgHostCircle:
      diamond(p, QRect(1, 1, 9, 9), kDiamond);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(220, 40, 40), 1));
      p.drawEllipse(QRect(7, 6, 8, 8));
      break;
    case kImgLines:
      diamond(p, QRect(1, 1, 9, 9), kDiamond);
      p.setPen(QPen(QColor(220, 40, 40), 1));
      p.drawLine(6, 12, 15, 6);
      p.drawLine(6, 14, 15, 9);
      break;
    case kImgSound:
      diamond(p, QRect(1, 1, 9, 9), kDiamond);
      p.setPen(kInk);
      p.setBrush(kInk);
      p.drawPolygon(QPolygon({QPoint(8, 9), QPoint(10, 9), QPoint(13, 6), QPoint(13, 14), QPoint(10, 11),
                              QPoint(8, 11)}));
      break;
    case kImgText:
      diamond(p, QRect(1, 1, 9, 9), kDiamond);
      letter(p, QRect(7, 5, 9, 10), "T", QColor(150, 20, 20));
      break;
    default: break;
  }
  p.end();
  return pixmap;
}

}  // namespace

const std::vector<QPixmap> &ActionImages() {
  static const std::vector<QPixmap> images = [] {
    std::vector<QPixmap> strip;
    for (int i = 0; i < kActionImageCount; ++i) strip.push_back(draw(i));
    return strip;
  }();
  return images;
}

int FrontEndActionImage(int32_t type) {
  switch (type) {
    case 0: return kImgLines;
    case 1: return kImgHostCircle;
    case 2: return kImgSound;
    case 3: return kImgText;
    default: return kImgFrontEndNoType;
  }
}

}  // namespace console
