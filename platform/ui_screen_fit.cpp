#include "platform/ui_screen_fit.h"

#include <algorithm>

#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace platform::ui {

void FitOnScreen(QWidget *window) {
  if (window == nullptr || !window->isWindow()) return;
  if ((window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) != 0) return;
  const QScreen *screen = window->screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The frame's decorations (none before the window manager framed it, or on
  // a platform without one) stay on the screen too.
  const QSize frameExtra = Framed(window) ? window->frameGeometry().size() - window->size() : QSize(0, 0);
  const QSize fitted = window->size().boundedTo(area.size() - frameExtra).expandedTo(window->minimumSize());
  if (fitted != window->size()) window->resize(fitted);
  const QRect frame = Framed(window) ? window->frameGeometry() : window->geometry();
  const int x = std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
  const int y = std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
  if (x != frame.x() || y != frame.y()) window->move(x, y);
}

bool Framed(const QWidget *window) {
  // A frame that does not hold the window is not one yet: while the window
  // manager reparents it, the platform may answer margins that shrink the
  // frame to nothing.
  const QRect frame = window->frameGeometry(), inner = window->geometry();
  return window->isVisible() && frame != inner && frame.contains(inner);
}

void FitOnScreenOnceFramed(QWidget *window) {
  FitOnScreen(window);
  if (window == nullptr) return;
  // Looked at every 50 ms until the window has its frame, then fitted with
  // it. A loaded machine's window manager may take seconds to frame a
  // window; the watch gives up after a minute, or when the window hides.
  auto *watch = new QTimer(window);
  watch->setInterval(50);
  QObject::connect(watch, &QTimer::timeout, watch, [watch, window, left = 1200]() mutable {
    const bool framed = Framed(window);
    if (framed) FitOnScreen(window);
    if (framed || --left <= 0 || !window->isVisible()) watch->deleteLater();
  });
  watch->start();
}

}  // namespace platform::ui
