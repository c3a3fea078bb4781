#include "console/widgets/idle_tool_bar.h"

#include <QAction>
#include <QActionEvent>
#include <QMouseEvent>

#include "platform/ui.h"

namespace shell {

namespace ui = platform::ui;

CNewToolBarIdle::CNewToolBarIdle(const QString &title, QWidget *parent) : QToolBar(title, parent) {
  connect(&idle_, &QTimer::timeout, this, [this] { UpdateCommandStates(); });
}

void CNewToolBarIdle::actionEvent(QActionEvent *event) {
  QToolBar::actionEvent(event);
  // The buttons take the presses: the bar watches them.
  if (event->type() == QEvent::ActionAdded)
    if (QWidget *button = widgetForAction(event->action())) button->installEventFilter(this);
}

bool CNewToolBarIdle::eventFilter(QObject *watched, QEvent *event) {
  auto *button = qobject_cast<QWidget *>(watched);
  if (button != nullptr && button->parentWidget() == this) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
      // The first button whose rectangle holds the point, in order, up to
      // the first empty rectangle.
      const QPoint at = button->mapToParent(static_cast<QMouseEvent *>(event)->position().toPoint());
      for (QAction *a : actions()) {
        const QWidget *w = widgetForAction(a);
        if (w == nullptr || w->geometry().isEmpty()) break;
        if (w->geometry().contains(at)) {
          press(a->data().isValid() ? a->data().toInt() : -1);
          break;
        }
      }
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
      release();
    }
  }
  return QToolBar::eventFilter(watched, event);
}

void CNewToolBarIdle::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) release();
  QToolBar::mouseReleaseEvent(event);
}

void CNewToolBarIdle::press(int32_t command) {
  pressed_ = true;
  pressedId_ = command;
  if (notify_) tellParent(command, 1);
}

void CNewToolBarIdle::release() {
  if (notify_) tellParent(pressedId_, 0);
  pressed_ = false;
  pressedId_ = -1;
}

void CNewToolBarIdle::tellParent(int32_t command, intptr_t pressed) {
  if (QWidget *parent = parentWidget()) {
    const ui::WindowHandle handle = ui::handleOf(parent);
    if (ui::IsWindow(handle)) ui::SendMsg(handle, kMsgToolBarButton, uintptr_t(command), pressed);
  }
}

void CNewToolBarIdle::UpdateCommandStates() {
  if (!isVisible() || parentWidget() == nullptr || !UpdateHandler) return;
  for (QAction *a : actions()) {
    if (a->isSeparator() || !a->data().isValid()) continue;
    const CommandState s = UpdateHandler(a->data().toInt());
    a->setEnabled(s.Enabled);
    if (s.Checked) a->setCheckable(true);
    a->setChecked(s.Checked);
  }
}

void CNewToolBarIdle::showEvent(QShowEvent *event) {
  QToolBar::showEvent(event);
  idle_.start(250);
}

void CNewToolBarIdle::hideEvent(QHideEvent *event) {
  idle_.stop();
  QToolBar::hideEvent(event);
}

}  // namespace shell
