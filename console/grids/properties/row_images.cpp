#include "console/grids/properties/row_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <cmath>
#include <functional>

#include "images/images.h"

namespace console::properties {
namespace {

// The Tango colours our own images use.
const QColor kOutline(0x2e, 0x34, 0x36);
// Line art without a fill in a middle grey: seen on light and dark palettes.
const QColor kInk(0x75, 0x78, 0x73);
const QColor kGreyLight(0xee, 0xee, 0xec), kGrey(0xd3, 0xd7, 0xcf), kGreyDark(0x88, 0x8a, 0x85);
const QColor kBlueLight(0x72, 0x9f, 0xcf), kBlue(0x34, 0x65, 0xa4), kBlueDark(0x20, 0x4a, 0x87);
const QColor kButter(0xfc, 0xe9, 0x4f), kButterDark(0xc4, 0xa0, 0x00);
const QColor kOrange(0xfc, 0xaf, 0x3e), kOrangeDark(0xce, 0x5c, 0x00);
const QColor kGreenLight(0x8a, 0xe2, 0x34), kGreen(0x4e, 0x9a, 0x06);
const QColor kRed(0xef, 0x29, 0x29), kRedDark(0xa4, 0x00, 0x00);
const QColor kPlum(0xad, 0x7f, 0xa8), kPlumDark(0x5c, 0x35, 0x66);
const QColor kChocolate(0xe9, 0xb9, 0x6e), kChocolateDark(0x8f, 0x59, 0x02);

using Draw = std::function<void(QPainter &)>;

void stroke(QPainter &p, const QColor &c, qreal width = 1.0) {
  p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
}
void fill(QPainter &p, const QColor &fillColour, const QColor &outline) {
  p.setPen(QPen(outline, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(fillColour);
}

// One of our own SVG images over the whole cell.
Draw own(const char *name) {
  return [name](QPainter &p) { images::Own(name).paint(&p, QRect(0, 0, kRowImageWidth, kRowImageHeight)); };
}

// --- base pictures ---------------------------------------------------------------------------

void computer(QPainter &p) {
  fill(p, kGrey, kOutline);
  p.drawRoundedRect(QRectF(1.5, 1.5, 12, 8.5), 1, 1);
  fill(p, kBlueLight, kBlueDark);
  p.drawRect(QRectF(3.5, 3.5, 8, 4.5));
  fill(p, kGrey, kOutline);
  p.drawPolygon(QPolygonF({{5.5, 10}, {9.5, 10}, {11, 13.5}, {4, 13.5}}));
}
void globe(QPainter &p, bool parallels, bool meridians) {
  fill(p, kBlueLight, kBlueDark);
  p.drawEllipse(QRectF(1.5, 1, 12.5, 12.5));
  stroke(p, kBlueDark);
  if (parallels) {
    p.drawLine(QPointF(2.5, 4.5), QPointF(13, 4.5));
    p.drawLine(QPointF(1.5, 7.25), QPointF(14, 7.25));
    p.drawLine(QPointF(2.5, 10), QPointF(13, 10));
  }
  if (meridians) {
    p.drawEllipse(QRectF(5, 1, 5.5, 12.5));
    p.drawLine(QPointF(7.75, 1), QPointF(7.75, 13.5));
  }
  if (parallels && meridians) {
    fill(p, kGreenLight, kGreen);
    p.drawEllipse(QRectF(3.5, 3.5, 3, 3));
  }
}
void network(QPainter &p) {
  stroke(p, kOutline);
  p.drawLine(QPointF(4, 4), QPointF(12, 4));
  p.drawLine(QPointF(4, 4), QPointF(8, 11.5));
  p.drawLine(QPointF(12, 4), QPointF(8, 11.5));
  fill(p, kBlueLight, kBlueDark);
  for (QPointF c : {QPointF(4, 4), QPointF(12, 4), QPointF(8, 11.5)}) p.drawEllipse(c, 2.5, 2.5);
}
void maskGrid(QPainter &p) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      fill(p, r < 2 ? kBlue : kGreyLight, kOutline);
      p.drawRect(QRectF(1.5 + c * 4.5, 1.5 + r * 4, 3.5, 3));
    }
}
void letterT(QPainter &p, const QColor &c) {
  fill(p, c, kOutline);
  p.drawPolygon(QPolygonF({{2.5, 1.5}, {13.5, 1.5}, {13.5, 4.5}, {9.5, 4.5}, {9.5, 13.5}, {6.5, 13.5}, {6.5, 4.5},
                           {2.5, 4.5}}));
}
void letterA(QPainter &p, const QColor &c) {
  fill(p, c, kOutline);
  p.drawPolygon(QPolygonF({{1.5, 13.5}, {6, 1.5}, {9, 1.5}, {13.5, 13.5}, {10.5, 13.5}, {9.5, 10.5}, {5.5, 10.5},
                           {4.5, 13.5}}));
  p.setBrush(kGreyLight);
  p.drawPolygon(QPolygonF({{6.3, 8}, {7.5, 4.5}, {8.7, 8}}));
}
void sizeArrows(QPainter &p) {
  fill(p, kGreenLight, kGreen);
  p.drawPolygon(QPolygonF({{12.5, 1}, {15.5, 4.5}, {9.5, 4.5}}));
  p.drawPolygon(QPolygonF({{9.5, 9.5}, {15.5, 9.5}, {12.5, 13}}));
}
void ruler(QPainter &p, bool vertical) {
  p.save();
  if (vertical) {
    p.translate(15, 0);
    p.rotate(90);
    p.scale(15.0 / 16.0, 1.0);
  }
  fill(p, kButter, kButterDark);
  p.drawRect(QRectF(0.5, 4.5, 15, 6));
  stroke(p, kChocolateDark);
  for (int i = 0; i < 7; ++i) {
    const qreal x = 2.5 + i * 2;
    p.drawLine(QPointF(x, 4.5), QPointF(x, i % 2 == 0 ? 8.5 : 6.5));
  }
  p.restore();
}
void doubleArrow(QPainter &p, bool vertical) {
  p.save();
  if (vertical) {
    p.translate(15.5, -0.5);
    p.rotate(90);
  }
  fill(p, kBlueLight, kBlueDark);
  p.drawPolygon(QPolygonF({{0.5, 7.5}, {4.5, 3}, {4.5, 5.5}, {11.5, 5.5}, {11.5, 3}, {15.5, 7.5}, {11.5, 12},
                           {11.5, 9.5}, {4.5, 9.5}, {4.5, 12}}));
  p.restore();
}
void axisLimits(QPainter &p) {
  stroke(p, kOutline);
  p.drawLine(QPointF(4.5, 1.5), QPointF(4.5, 13.5));
  stroke(p, kRed, 2.0);
  p.drawLine(QPointF(2, 2), QPointF(14, 2));
  stroke(p, kBlue, 2.0);
  p.drawLine(QPointF(2, 13), QPointF(14, 13));
  stroke(p, kGreen, 1.5);
  p.drawPolyline(QPolygonF({{5, 10}, {8, 6}, {10, 8}, {13.5, 4}}));
}
void hash(QPainter &p) {
  stroke(p, kInk, 1.6);
  p.drawLine(QPointF(6, 1.5), QPointF(4.5, 13.5));
  p.drawLine(QPointF(11, 1.5), QPointF(9.5, 13.5));
  p.drawLine(QPointF(2, 5), QPointF(14, 5));
  p.drawLine(QPointF(1.5, 10), QPointF(13.5, 10));
}
void chain(QPainter &p) {
  p.save();
  p.translate(8, 7.5);
  p.rotate(-40);
  stroke(p, kGreyDark, 2.2);
  p.drawRoundedRect(QRectF(-7, -2.5, 8, 5), 2.5, 2.5);
  stroke(p, kInk, 2.2);
  p.drawRoundedRect(QRectF(-1, -2.5, 8, 5), 2.5, 2.5);
  p.restore();
}
void infoMark(QPainter &p) {
  fill(p, kBlue, kBlueDark);
  p.drawEllipse(QRectF(1.5, 1, 12.5, 12.5));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(6.75, 3, 2, 2));
  p.drawRect(QRectF(6.75, 6, 2, 5.5));
}
void palette(QPainter &p) {
  fill(p, kChocolate, kChocolateDark);
  QPainterPath board;
  board.addEllipse(QRectF(0.5, 1.5, 15, 12));
  QPainterPath thumb;
  thumb.addEllipse(QRectF(8.5, 8.5, 3.5, 3));
  p.drawPath(board.subtracted(thumb));
  p.setPen(Qt::NoPen);
  const QColor dots[] = {kRed, kButter, kBlue, kGreenLight};
  const QPointF at[] = {{4, 5}, {7.5, 3.8}, {11.5, 5}, {4, 9}};
  for (int i = 0; i < 4; ++i) {
    p.setBrush(dots[i]);
    p.drawEllipse(at[i], 1.5, 1.5);
  }
}
void bucket(QPainter &p) {
  fill(p, kGrey, kOutline);
  p.drawPolygon(QPolygonF({{2.5, 5.5}, {9.5, 2.5}, {13.5, 9.5}, {6.5, 13.5}}));
  fill(p, kBlue, kBlueDark);
  p.drawPolygon(QPolygonF({{2.5, 5.5}, {11.5, 6}, {13.5, 9.5}, {6.5, 13.5}}));
  p.drawEllipse(QRectF(12.5, 10, 2.5, 3.5));
}
void markType(QPainter &p) {
  fill(p, kBlueLight, kBlueDark);
  p.drawRect(QRectF(2.5, 8.5, 3, 5));
  p.drawRect(QRectF(6.5, 5.5, 3, 8));
  stroke(p, kRed, 1.6);
  p.drawPolyline(QPolygonF({{1, 6}, {6, 3}, {10, 5}, {15, 1.5}}));
  fill(p, kBlueLight, kBlueDark);
  p.drawRect(QRectF(10.5, 7.5, 3, 6));
}
void gauge(QPainter &p) {
  fill(p, kGreyLight, kOutline);
  QPainterPath dial;
  dial.moveTo(1.5, 12.5);
  dial.arcTo(QRectF(1.5, 2, 13, 21), 180, -180);
  dial.closeSubpath();
  p.drawPath(dial);
  stroke(p, kRed, 1.5);
  p.drawLine(QPointF(8, 12), QPointF(11.5, 5.5));
  fill(p, kOutline, kOutline);
  p.drawEllipse(QPointF(8, 12), 1.2, 1.2);
}
void refreshArrow(QPainter &p) {
  stroke(p, kGreen, 2.0);
  p.drawArc(QRectF(2.5, 2, 11, 11), 90 * 16, 270 * 16);
  fill(p, kGreenLight, kGreen);
  p.drawPolygon(QPolygonF({{8, 0}, {12, 2.5}, {8, 5}}));
}
void stack(QPainter &p) {
  for (int i = 2; i >= 0; --i) {
    fill(p, i == 0 ? kBlueLight : kGrey, kOutline);
    p.drawPolygon(QPolygonF({{8, 1.5 + i * 3.5}, {15, 4.5 + i * 3.5}, {8, 7.5 + i * 3.5}, {1, 4.5 + i * 3.5}}));
  }
}
void maxValue(QPainter &p) {
  stroke(p, kRed, 2.0);
  p.drawLine(QPointF(1.5, 2), QPointF(14.5, 2));
  fill(p, kGreenLight, kGreen);
  p.drawPolygon(QPolygonF({{8, 4}, {12.5, 8.5}, {9.5, 8.5}, {9.5, 13.5}, {6.5, 13.5}, {6.5, 8.5}, {3.5, 8.5}}));
}
void multiply(QPainter &p) {
  fill(p, kPlum, kPlumDark);
  p.drawEllipse(QRectF(1.5, 1, 12.5, 12.5));
  stroke(p, Qt::white, 2.0);
  p.drawLine(QPointF(5, 4.5), QPointF(10.5, 10));
  p.drawLine(QPointF(10.5, 4.5), QPointF(5, 10));
}
void offset(QPainter &p) {
  stroke(p, kInk);
  p.drawLine(QPointF(1.5, 13.5), QPointF(14.5, 13.5));
  fill(p, kOrange, kOrangeDark);
  p.drawPolygon(QPolygonF({{8, 0.5}, {12, 5}, {9.5, 5}, {9.5, 11.5}, {6.5, 11.5}, {6.5, 5}, {4, 5}}));
}
void hourglass(QPainter &p) {
  stroke(p, kChocolateDark, 1.5);
  p.drawLine(QPointF(3, 1.5), QPointF(13, 1.5));
  p.drawLine(QPointF(3, 13.5), QPointF(13, 13.5));
  fill(p, kGreyLight, kOutline);
  p.drawPolygon(QPolygonF({{4, 2}, {12, 2}, {8.7, 7.5}, {12, 13}, {4, 13}, {7.3, 7.5}}));
  p.setPen(Qt::NoPen);
  p.setBrush(kButterDark);
  p.drawPolygon(QPolygonF({{5.5, 12.5}, {10.5, 12.5}, {8, 9.5}}));
  p.drawPolygon(QPolygonF({{6, 3.5}, {10, 3.5}, {8, 6.5}}));
}
void barCounter(QPainter &p) {
  stroke(p, kInk);
  p.drawLine(QPointF(1.5, 13.5), QPointF(14.5, 13.5));
  fill(p, kOrange, kOrangeDark);
  p.drawRect(QRectF(2.5, 7.5, 3, 6));
  p.drawRect(QRectF(6.5, 3.5, 3, 10));
  p.drawRect(QRectF(10.5, 9.5, 3, 4));
}
void key(QPainter &p) {
  fill(p, kButter, kButterDark);
  QPainterPath bow;
  bow.addEllipse(QRectF(1, 3.5, 7, 7));
  QPainterPath hole;
  hole.addEllipse(QRectF(3, 6, 2, 2));
  QPainterPath shaft;
  shaft.addRect(QRectF(7, 6, 8, 2.5));
  shaft.addRect(QRectF(11, 8, 1.5, 3));
  shaft.addRect(QRectF(13.5, 8, 1.5, 2.5));
  p.drawPath(bow.united(shaft).subtracted(hole));
}
void objectTree(QPainter &p) {
  stroke(p, kInk);
  p.drawLine(QPointF(3.5, 4), QPointF(3.5, 12));
  p.drawLine(QPointF(3.5, 7.5), QPointF(9, 7.5));
  p.drawLine(QPointF(3.5, 12), QPointF(9, 12));
  fill(p, kOrange, kOrangeDark);
  p.drawRect(QRectF(1.5, 0.5, 4, 3.5));
  fill(p, kBlueLight, kBlueDark);
  p.drawRect(QRectF(9.5, 5.5, 4, 3.5));
  fill(p, kGreenLight, kGreen);
  p.drawRect(QRectF(9.5, 10, 4, 3.5));
}
void trafficLight(QPainter &p) {
  fill(p, kGreyDark, kOutline);
  p.drawRoundedRect(QRectF(4.5, 0.5, 7, 14), 2, 2);
  p.setPen(Qt::NoPen);
  const QColor lamps[] = {kRed, kButter, kGreenLight};
  for (int i = 0; i < 3; ++i) {
    p.setBrush(lamps[i]);
    p.drawEllipse(QPointF(8, 3 + i * 4.5), 1.7, 1.7);
  }
}
void clockFace(QPainter &p, bool stopwatch) {
  if (stopwatch) {
    fill(p, kGreyDark, kOutline);
    p.drawRect(QRectF(6.5, 0, 3, 2));
  }
  fill(p, kGreyLight, kOutline);
  p.drawEllipse(QRectF(1.5, stopwatch ? 2.5 : 1, 12.5, 12));
  const QPointF centre(7.75, stopwatch ? 8.5 : 7);
  stroke(p, stopwatch ? kRed : kOutline, 1.3);
  p.drawLine(centre, centre + QPointF(0, -4));
  p.drawLine(centre, centre + QPointF(stopwatch ? 2.5 : 3, stopwatch ? -2 : 0));
}
void tally(QPainter &p) {
  stroke(p, kInk, 1.5);
  for (int i = 0; i < 4; ++i) p.drawLine(QPointF(3 + i * 3, 2), QPointF(3 + i * 3, 13));
  stroke(p, kRed, 1.5);
  p.drawLine(QPointF(1, 11), QPointF(15, 4));
}
void page(QPainter &p, const QColor &paper) {
  fill(p, paper, kOutline);
  p.drawPolygon(QPolygonF({{2.5, 0.5}, {10, 0.5}, {13.5, 4}, {13.5, 14.5}, {2.5, 14.5}}));
}
void scriptPage(QPainter &p) {
  page(p, Qt::white);
  stroke(p, kBlue, 1.2);
  p.drawPolyline(QPolygonF({{6.5, 5}, {5, 6.5}, {5.5, 8}, {4.5, 9}, {5.5, 10}, {5, 11.5}, {6.5, 13}}));
  p.drawPolyline(QPolygonF({{9.5, 5}, {11, 6.5}, {10.5, 8}, {11.5, 9}, {10.5, 10}, {11, 11.5}, {9.5, 13}}));
}
void note(QPainter &p) {
  page(p, kButter);
  stroke(p, kButterDark);
  for (int i = 0; i < 4; ++i) p.drawLine(QPointF(4.5, 4.5 + i * 2.5), QPointF(11.5, 4.5 + i * 2.5));
}
void chevrons(QPainter &p) {
  stroke(p, kBlueDark, 2.0);
  p.drawPolyline(QPolygonF({{6.5, 3}, {2, 7.5}, {6.5, 12}}));
  p.drawPolyline(QPolygonF({{9.5, 3}, {14, 7.5}, {9.5, 12}}));
}
void alignment(QPainter &p) {
  stroke(p, kInk, 1.5);
  const qreal lengths[] = {12, 8, 12, 6};
  for (int i = 0; i < 4; ++i) {
    const qreal w = lengths[i];
    p.drawLine(QPointF(8 - w / 2, 2.5 + i * 3.3), QPointF(8 + w / 2, 2.5 + i * 3.3));
  }
}
void lineWidths(QPainter &p) {
  for (int i = 0; i < 3; ++i) {
    stroke(p, kInk, 1.0 + i);
    const qreal y = 2.5 + i * 4.5;
    p.drawLine(QPointF(2, y), QPointF(14, y));
  }
}
void windowTitle(QPainter &p) {
  fill(p, Qt::white, kOutline);
  p.drawRect(QRectF(1.5, 1.5, 13, 12));
  fill(p, kBlue, kBlueDark);
  p.drawRect(QRectF(1.5, 1.5, 13, 3.5));
  stroke(p, Qt::white, 1.0);
  p.drawLine(QPointF(3.5, 3.25), QPointF(8.5, 3.25));
}
void axes(QPainter &p) {
  stroke(p, kInk, 1.2);
  p.drawPolyline(QPolygonF({{2.5, 1}, {2.5, 12.5}, {15, 12.5}}));
  for (int i = 0; i < 4; ++i) {
    p.drawLine(QPointF(1, 2.5 + i * 2.7), QPointF(2.5, 2.5 + i * 2.7));
    p.drawLine(QPointF(5 + i * 2.7, 12.5), QPointF(5 + i * 2.7, 14));
  }
  stroke(p, kGreen, 1.5);
  p.drawPolyline(QPolygonF({{3.5, 10}, {7, 6}, {10, 8}, {14, 3}}));
}
void mapFolded(QPainter &p) {
  fill(p, kGreyLight, kOutline);
  p.drawPolygon(QPolygonF({{0.5, 2.5}, {5.5, 0.5}, {10.5, 2.5}, {15.5, 0.5}, {15.5, 12.5}, {10.5, 14.5}, {5.5, 12.5},
                           {0.5, 14.5}}));
  stroke(p, kGreyDark);
  p.drawLine(QPointF(5.5, 0.5), QPointF(5.5, 12.5));
  p.drawLine(QPointF(10.5, 2.5), QPointF(10.5, 14.5));
  stroke(p, kRed, 1.5);
  p.drawPolyline(QPolygonF({{2, 10}, {6, 6}, {9, 8}, {13.5, 4}}));
}
void pin(QPainter &p) {
  fill(p, kRed, kRedDark);
  QPainterPath path;
  path.moveTo(8, 14.5);
  path.cubicTo(QPointF(2, 8), QPointF(2.5, 1), QPointF(8, 1));
  path.cubicTo(QPointF(13.5, 1), QPointF(14, 8), QPointF(8, 14.5));
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(8, 5.5), 2, 2);
}
void crosshair(QPainter &p) {
  stroke(p, kRedDark, 1.2);
  p.drawEllipse(QRectF(3, 2.5, 10, 10));
  p.drawLine(QPointF(8, 0.5), QPointF(8, 14.5));
  p.drawLine(QPointF(1, 7.5), QPointF(15, 7.5));
}
void power(QPainter &p) {
  stroke(p, kRedDark, 2.0);
  p.drawArc(QRectF(2.5, 2.5, 11, 11), 120 * 16, -300 * 16);
  p.drawLine(QPointF(8, 1), QPointF(8, 7.5));
}
void folder(QPainter &p) {
  fill(p, kChocolate, kChocolateDark);
  p.drawPolygon(QPolygonF({{0.5, 2.5}, {5.5, 2.5}, {7, 4}, {15.5, 4}, {15.5, 13.5}, {0.5, 13.5}}));
  fill(p, kButter, kButterDark);
  p.drawRect(QRectF(0.5, 6, 15, 7.5));
}
void border(QPainter &p) {
  fill(p, Qt::white, kOutline);
  p.drawRect(QRectF(2.5, 2, 11, 11));
  stroke(p, kBlue, 2.0);
  p.drawRect(QRectF(2.5, 2, 11, 11));
}
void picture(QPainter &p) {
  fill(p, kBlueLight, kOutline);
  p.drawRect(QRectF(0.5, 1.5, 15, 12));
  fill(p, kGreenLight, kGreen);
  p.drawPolygon(QPolygonF({{1, 13}, {5.5, 7}, {8.5, 10}, {11, 8}, {15, 13}}));
  p.setPen(Qt::NoPen);
  p.setBrush(kButter);
  p.drawEllipse(QPointF(11.5, 4.5), 1.7, 1.7);
}
void stretch(QPainter &p) {
  picture(p);
  stroke(p, Qt::white, 1.5);
  p.drawLine(QPointF(3, 4), QPointF(13, 11));
  fill(p, Qt::white, kOutline);
  p.drawPolygon(QPolygonF({{2, 3}, {6, 3.5}, {3, 6.5}}));
  p.drawPolygon(QPolygonF({{14, 12}, {10, 11.5}, {13, 8.5}}));
}
void sigma(QPainter &p) {
  fill(p, kPlum, kPlumDark);
  p.drawPolygon(QPolygonF({{2.5, 1.5}, {13.5, 1.5}, {13.5, 4.5}, {7, 4.5}, {10, 7.5}, {7, 10.5}, {13.5, 10.5},
                           {13.5, 13.5}, {2.5, 13.5}, {6.5, 7.5}}));
}
void valueKind(QPainter &p) {
  stroke(p, kBlueDark, 1.8);
  p.drawEllipse(QRectF(2, 2.5, 4.5, 10));
  p.drawLine(QPointF(11.5, 2.5), QPointF(11.5, 12.5));
  p.drawLine(QPointF(9.5, 4.5), QPointF(11.5, 2.5));
}
void heartbeat(QPainter &p) {
  fill(p, kGreyLight, kOutline);
  p.drawRoundedRect(QRectF(0.5, 1.5, 15, 12), 2, 2);
  stroke(p, kGreen, 1.5);
  p.drawPolyline(QPolygonF({{1.5, 8}, {5, 8}, {6.5, 4}, {8.5, 12}, {10, 8}, {14.5, 8}}));
}
void bolt(QPainter &p) {
  fill(p, kOrange, kOrangeDark);
  p.drawPolygon(QPolygonF({{9.5, 0.5}, {3, 8.5}, {7.5, 8.5}, {5.5, 14.5}, {13, 5.5}, {8.5, 5.5}}));
}
void toggle(QPainter &p) {
  fill(p, kGreenLight, kGreen);
  p.drawRoundedRect(QRectF(0.5, 4, 15, 7), 3.5, 3.5);
  fill(p, Qt::white, kOutline);
  p.drawEllipse(QPointF(11.5, 7.5), 3, 3);
}
void venn(QPainter &p) {
  p.setPen(QPen(kBlueDark, 1.0));
  p.setBrush(QColor(0x72, 0x9f, 0xcf, 170));
  p.drawEllipse(QRectF(0.5, 2.5, 9.5, 9.5));
  p.setPen(QPen(kGreen, 1.0));
  p.setBrush(QColor(0x8a, 0xe2, 0x34, 170));
  p.drawEllipse(QRectF(6, 2.5, 9.5, 9.5));
}
void dashed(QPainter &p) {
  QPen pen(kInk, 2.0, Qt::SolidLine, Qt::FlatCap);
  pen.setDashPattern({1.5, 1.2});
  p.setPen(pen);
  p.drawLine(QPointF(1, 12), QPointF(15, 3));
}
void shapes(QPainter &p) {
  fill(p, kBlueLight, kBlueDark);
  p.drawRect(QRectF(1.5, 1.5, 8, 8));
  fill(p, kOrange, kOrangeDark);
  p.drawEllipse(QRectF(6, 5.5, 9, 9));
}
void tag(QPainter &p) {
  fill(p, kButter, kButterDark);
  p.drawPolygon(QPolygonF({{0.5, 7.5}, {5, 2.5}, {15.5, 2.5}, {15.5, 12.5}, {5, 12.5}}));
  p.setPen(Qt::NoPen);
  p.setBrush(kButterDark);
  p.drawEllipse(QPointF(5, 7.5), 1.3, 1.3);
}
void bullet(QPainter &p) {
  fill(p, kGrey, kGreyDark);
  p.drawPolygon(QPolygonF({{8, 3.5}, {12, 7.5}, {8, 11.5}, {4, 7.5}}));
}

// A base picture with a smaller one in its lower right corner.
Draw badged(Draw base, Draw badge) {
  return [base = std::move(base), badge = std::move(badge)](QPainter &p) {
    base(p);
    p.save();
    p.translate(7.5, 6.5);
    p.scale(0.53, 0.56);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRoundedRect(QRectF(-0.5, -0.5, 17, 16), 3, 3);
    badge(p);
    p.restore();
  };
}

struct Picture {
  const char *Meaning;
  Draw Paint;
};

std::array<Picture, kRowImageCount> makePictures() {
  std::array<Picture, kRowImageCount> t;
  for (Picture &pic : t) pic = {"property", bullet};
  auto set = [&t](int i, const char *meaning, Draw d) { t[static_cast<size_t>(i)] = {meaning, std::move(d)}; };
  const Draw device = own("device"), graph = own("graph"), workspace = own("workspace"), cloud = own("cloud");
  const Draw line = own("line"), text = own("text-insert");
  const Draw fontA = [](QPainter &p) { letterA(p, kBlueLight); };
  const Draw fontSize = [](QPainter &p) {
    p.save();
    p.scale(0.8, 1.0);
    letterA(p, kBlueLight);
    p.restore();
    sizeArrows(p);
  };
  const Draw fontColour = [](QPainter &p) { letterA(p, kRed); };

  set(0, "element", device);
  set(1, "type", tag);
  set(3, "host name", [](QPainter &p) { globe(p, true, true); });
  set(4, "IP address", network);
  set(5, "address mask", maskGrid);
  set(6, "graph", graph);
  set(7, "title", [](QPainter &p) { letterT(p, kBlueLight); });
  set(8, "horizontal scale", [](QPainter &p) { doubleArrow(p, false); });
  set(9, "vertical scale", [](QPainter &p) { doubleArrow(p, true); });
  set(10, "vertical limits", axisLimits);
  set(11, "target id", hash);
  set(12, "target title", [](QPainter &p) { letterT(p, kGreenLight); });
  set(13, "primary target", chain);
  set(14, "information", infoMark);
  set(15, "target colour", palette);
  set(16, "mark type", markType);
  set(17, "graph type", gauge);
  set(18, "refresh rate", refreshArrow);
  set(19, "history size", stack);
  set(20, "maximum value", maxValue);
  set(21, "multiplier", multiply);
  set(22, "offset", offset);
  set(30, "time-out", hourglass);
  set(31, "host", computer);
  set(32, "performance counter", barCounter);
  set(33, "SNMP host", badged(computer, objectTree));
  set(34, "SNMP community", key);
  set(35, "SNMP object", objectTree);
  set(38, "alarm status", trafficLight);
  set(39, "duration", [](QPainter &p) { clockFace(p, true); });
  set(40, "attempts", tally);
  set(41, "last try", [](QPainter &p) { clockFace(p, false); });
  set(42, "source details", scriptPage);
  set(43, "alarm operator", chevrons);
  set(44, "note", note);
  set(48, "workspace", workspace);
  set(49, "width", [](QPainter &p) { ruler(p, false); });
  set(50, "height", [](QPainter &p) { ruler(p, true); });
  set(51, "font", fontA);
  set(52, "font size", fontSize);
  set(56, "cloud colour", badged(palette, cloud));
  set(57, "cloud fill colour", badged(bucket, cloud));
  set(58, "device border colour", badged(palette, device));
  set(59, "device fill colour", badged(bucket, device));
  set(60, "alignment", alignment);
  set(61, "text border colour", badged(palette, text));
  set(62, "text fill colour", badged(bucket, text));
  set(63, "line width", lineWidths);
  set(64, "line colour", badged(palette, line));
  set(65, "aquirer state", own("aquirer"));
  set(66, "warning threshold", own("alarm-warning"));
  set(67, "critical threshold", own("alarm-critical"));
  set(68, "recording", own("rate-active"));
  set(69, "graph title shown", windowTitle);
  set(70, "axis scales", axes);
  set(72, "graph window colour", badged(palette, graph));
  set(73, "graph background colour", badged(bucket, graph));
  set(74, "background colour", badged(bucket, workspace));
  set(75, "map reference points", mapFolded);
  set(76, "focus colour", badged(palette, crosshair));
  set(77, "graph font colour", badged(fontColour, graph));
  set(78, "workspace mode when off", badged(power, workspace));
  set(79, "viewers' mode when off", badged(power, computer));
  set(80, "graph defaults", badged(folder, graph));
  set(81, "graph width", badged(graph, [](QPainter &p) { doubleArrow(p, false); }));
  set(82, "graph height", badged(graph, [](QPainter &p) { doubleArrow(p, true); }));
  set(83, "text defaults", badged(folder, text));
  set(84, "border", border);
  set(86, "line defaults", badged(folder, line));
  set(87, "cloud defaults", badged(folder, cloud));
  set(88, "device defaults", badged(folder, device));
  set(89, "remote host", badged(computer, network));
  set(93, "device picture", badged(picture, device));
  set(96, "consolidation", sigma);
  set(97, "value type", valueKind);
  set(98, "graph font", badged(fontA, graph));
  set(99, "graph font size", badged(fontSize, graph));
  set(100, "device font", badged(fontA, device));
  set(101, "device font size", badged(fontSize, device));
  set(102, "device font colour", badged(fontColour, device));
  set(103, "host test", heartbeat);
  set(104, "background picture", picture);
  set(105, "picture stretch", stretch);
  set(106, "actions", bolt);
  set(107, "action", badged(bolt, tag));
  set(108, "action type", badged(bolt, shapes));
  set(109, "action state", toggle);
  set(110, "combined value", venn);
  set(111, "dashed drawing", dashed);
  set(112, "shape", shapes);
  set(113, "flash colour", badged(palette, bolt));
  set(114, "reference point", pin);
  set(115, "point", crosshair);
  set(116, "latitude", [](QPainter &p) { globe(p, true, false); });
  set(117, "longitude", [](QPainter &p) { globe(p, false, true); });
  return t;
}

const std::array<Picture, kRowImageCount> &pictures() {
  static const std::array<Picture, kRowImageCount> t = makePictures();
  return t;
}

}  // namespace

std::vector<QPixmap> PropertyRowImages(qreal devicePixelRatio) {
  if (devicePixelRatio <= 0) devicePixelRatio = 1;
  std::vector<QPixmap> out;
  out.reserve(kRowImageCount);
  for (const Picture &pic : pictures()) {
    QPixmap pixmap(QSize(static_cast<int>(std::ceil(kRowImageWidth * devicePixelRatio)),
                         static_cast<int>(std::ceil(kRowImageHeight * devicePixelRatio))));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    pic.Paint(p);
    p.end();
    out.push_back(pixmap);
  }
  return out;
}

QString RowImageMeaning(int index) {
  if (index < 0 || index >= kRowImageCount) return {};
  return QString::fromUtf8(pictures()[static_cast<size_t>(index)].Meaning);
}

}  // namespace console::properties
