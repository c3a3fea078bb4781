#include "console/widgets/console_tooltip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QToolTip>
#include <QWidget>

namespace console {

void ConsoleToolTip::ShowText(const QPoint &screenPoint, const QString &html, QWidget *widget) {
  QString shown = html;
  if (maxWidth_ > 0) {
    const QFontMetrics metrics(QToolTip::font());
    if (metrics.horizontalAdvance(html) > maxWidth_) {
      shown = QString("<table width=\"%1\"><tr><td>%2</td></tr></table>").arg(maxWidth_).arg(html);
    }
  }
  text_ = html;
  QToolTip::showText(screenPoint, shown, widget);
}

void ConsoleToolTip::Hide() {
  text_.clear();
  QToolTip::hideText();
}

void ConsoleToolTip::RelayEvent(const QEvent *event) {
  if (event == nullptr) return;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
      if (!text_.isEmpty()) Hide();
      break;
    default:
      break;
  }
}

bool ConsoleToolTip::IsVisible() const { return !text_.isEmpty() && QToolTip::isVisible(); }

ConsoleToolTip &consoleToolTip() {
  static ConsoleToolTip tip;
  return tip;
}

}  // namespace console
