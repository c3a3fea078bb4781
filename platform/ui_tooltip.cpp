#include "platform/ui_tooltip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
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

void ConsoleToolTip::ShowBalloon(const QPoint &screenPoint, const QString &html, QWidget *widget) {
  if (widget == nullptr) return;
  QToolTip::hideText();
  // The balloon belongs to the widget's window, so it goes with it.
  QWidget *owner = widget->window();
  if (balloon_ != nullptr && balloon_->parentWidget() != owner) delete balloon_.data();
  if (balloon_ == nullptr) {
    balloon_ = new QLabel(owner, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
    balloon_->setObjectName("consoleBalloon");
    balloon_->setTextFormat(Qt::RichText);
    balloon_->setFrameStyle(QFrame::Box | QFrame::Plain);
    balloon_->setMargin(4);
    balloon_->setForegroundRole(QPalette::ToolTipText);
    balloon_->setBackgroundRole(QPalette::ToolTipBase);
    balloon_->setPalette(QToolTip::palette());
    balloon_->setFont(QToolTip::font());
    balloon_->setAutoFillBackground(true);
  }
  QObject::disconnect(balloonOwner_);
  balloonOwner_ = QObject::connect(widget, &QObject::destroyed, balloon_.data(), &QWidget::hide);
  text_ = html;
  balloon_->setText(html);
  balloon_->adjustSize();
  balloon_->move(screenPoint);
  balloon_->show();
  balloon_->raise();
}

QWidget *ConsoleToolTip::Balloon() const {
  return balloon_ != nullptr && balloon_->isVisible() ? balloon_.data() : nullptr;
}

void ConsoleToolTip::Hide() {
  text_.clear();
  QToolTip::hideText();
  if (balloon_ != nullptr) balloon_->hide();
}

void ConsoleToolTip::HideHoverText() {
  if (Balloon() != nullptr) return;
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

bool ConsoleToolTip::IsVisible() const { return !text_.isEmpty() && (QToolTip::isVisible() || Balloon() != nullptr); }

ConsoleToolTip &consoleToolTip() {
  static ConsoleToolTip tip;
  return tip;
}

}  // namespace console
