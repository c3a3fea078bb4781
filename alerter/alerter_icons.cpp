#include "alerter/alerter_icons.h"

#include <QPainter>
#include <QPixmap>

#include "alerter/state_display.h"
#include "images/images.h"

namespace alerter {

namespace {

// How bright each of the five frames of the Critical and the Warning
// animation shows its image: the frames pulse.
constexpr double kPulse[] = {0.45, 0.7, 1.0, 0.7, 0.45};

// Our own image of each state (images/svg).
const char *imageName(int id) {
  if (id >= kIconCriticalFirst && id <= kIconCriticalLast) return "alarm-critical";
  if (id >= kIconWarningFirst && id <= kIconWarningLast) return "alarm-warning";
  switch (id) {
    case kIconProgram: return "keltrane";
    case kIconOk: return "alarm-ok";
    case kIconDisconnected: return "alarm-disconnected";
    case kIconConnected: return "alarm-connected";
    default: return "alarm-error";
  }
}

}  // namespace

QColor AlerterIconColor(int id) {
  // The fill of each image.
  if (id >= kIconCriticalFirst && id <= kIconCriticalLast) return QColor(0xef, 0x29, 0x29);
  if (id >= kIconWarningFirst && id <= kIconWarningLast) return QColor(0xfc, 0xe9, 0x4f);
  switch (id) {
    case kIconProgram: return QColor(0x34, 0x65, 0xa4);
    case kIconOk: return QColor(0x8a, 0xe2, 0x34);
    case kIconDisconnected: return QColor(0xd3, 0xd7, 0xcf);
    case kIconConnected: return QColor(0x72, 0x9f, 0xcf);
    default: return QColor(0xad, 0x7f, 0xa8);  // error
  }
}

QIcon AlerterIcon(int id) {
  const QIcon image = images::Own(imageName(id));
  int frame = -1;
  if (id >= kIconCriticalFirst && id <= kIconCriticalLast) frame = id - kIconCriticalFirst;
  if (id >= kIconWarningFirst && id <= kIconWarningLast) frame = id - kIconWarningFirst;
  if (frame < 0) return image;
  // An animation frame: the image drawn at the frame's brightness, at the
  // tray's sizes and their double for high-density screens.
  QIcon icon;
  for (int size : {16, 22, 32, 44, 64}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setOpacity(kPulse[frame]);
    p.drawPixmap(0, 0, image.pixmap(size, size));
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace alerter
