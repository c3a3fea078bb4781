#include "console/dialogs/wide_combo.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace console {

void CHComboBox::showPopup() {
  const QFontMetrics metrics(font());
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  int widest = 0;
  for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(itemText(i)) + scrollBar);
  dropWidth_ = widest + metrics.horizontalAdvance(QStringLiteral("0")) + 4;

  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  QScreen *monitor = QGuiApplication::screenAt(topLeft);
  if (monitor == nullptr) monitor = screen();
  const int monitorRight = monitor->geometry().x() + monitor->geometry().width();
  shift_ = std::max(0, topLeft.x() + dropWidth_ - monitorRight);

  QComboBox::showPopup();
  QWidget *list = view()->window();
  const QRect g = list->geometry();
  if (g.width() == dropWidth_) return;
  if (g.x() + g.width() >= g.x() + dropWidth_) return;  // wide enough already
  list->setGeometry(g.x() - shift_, g.y(), dropWidth_, g.height());
}

}  // namespace console
