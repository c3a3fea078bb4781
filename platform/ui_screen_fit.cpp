#include "platform/ui_screen_fit.h"

#include <algorithm>

#include <QApplication>
#include <QBoxLayout>
#include <QMessageBox>
#include <QScrollArea>
#include <QStyle>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "platform/ui_message_box.h"

namespace platform::ui {

namespace {

// A window whose contents need more than `room` (a scale factor leaves a
// small screen few pixels) shows them in a scroll area: its layout, with
// every widget it holds, moves into the area's page, and the window can
// then be as small as the screen. Main windows (their bars are laid out by
// their own layout), message boxes and wizards, which lay themselves out
// anew, and windows without a layout are left as they are.
void ScrollWhenTooLarge(QWidget *window, const QSize &room) {
  if (window->property("ktScrolled").toBool() || window->inherits("QMainWindow") ||
      qobject_cast<QMessageBox *>(window) != nullptr || window->inherits("QWizard"))
    return;
  QLayout *layout = window->layout();
  if (layout == nullptr) return;
  const QSize need = layout->totalMinimumSize().expandedTo(window->minimumSize());
  if (need.width() <= room.width() && need.height() <= room.height()) return;
  window->setProperty("ktScrolled", true);
  auto *page = new QWidget;
  page->setObjectName("ktScrolledPage");
  page->setLayout(layout);  // takes the layout and reparents its widgets
  auto *scroll = new QScrollArea;
  scroll->setObjectName("ktScrollArea");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(page);
  auto *outer = new QVBoxLayout(window);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  window->setMinimumSize(0, 0);
  // Wide enough for the page where the screen has room, so that only the
  // height scrolls where it can.
  const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  window->resize(std::min(need.width() + bar + 2, room.width()), std::min(need.height() + bar + 2, room.height()));
}

}  // namespace

void FitOnScreen(QWidget *window) {
  if (window == nullptr || !window->isWindow()) return;
  if ((window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) != 0) return;
  const QScreen *screen = window->screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The frame's decorations (none before the window manager framed it, or on
  // a platform without one) stay on the screen too.
  const QSize frameExtra = Framed(window) ? window->frameGeometry().size() - window->size() : QSize(0, 0);
  ScrollWhenTooLarge(window, area.size() - frameExtra);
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
  // On X, the platform reads a window's frame margins again only when the
  // window is configured. Read while the window manager still reparents it
  // or builds its frame (a loaded machine), they stay wrong (none, or a
  // frame smaller than the window), and the window never looks framed:
  // after a second of that, the window is made a pixel wider and, at the
  // next look, its own width again, which has them read anew (tried three
  // times, two seconds apart).
  const bool decorated = QGuiApplication::platformName() == QLatin1String("xcb") &&
                         !(window->windowFlags() & Qt::FramelessWindowHint) &&
                         window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip &&
                         window->windowType() != Qt::SplashScreen;
  QObject::connect(watch, &QTimer::timeout, watch,
                   [watch, window, decorated, left = 1200, unframed = 0, widened = 0]() mutable {
                     if (widened > 0 && window->width() == widened + 1) window->resize(widened, window->height());
                     widened = 0;
                     const bool framed = Framed(window);
                     if (framed) FitOnScreen(window);
                     if (framed || --left <= 0 || !window->isVisible()) {
                       watch->deleteLater();
                       return;
                     }
                     ++unframed;
                     if (decorated && (unframed == 20 || unframed == 60 || unframed == 100) &&
                         (window->windowState() &
                          (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) == 0) {
                       widened = window->width();
                       window->resize(widened + 1, window->height());
                     }
                   });
  watch->start();
}

namespace {

// The frame of `window` (its inside before it is framed) lies on its screen.
bool OnScreen(const QWidget *window) {
  const QScreen *screen = window->screen();
  if (screen == nullptr) return true;
  return screen->availableGeometry().contains(Framed(window) ? window->frameGeometry() : window->geometry());
}

class WindowFitFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::Move) return false;
    if (!watched->isWidgetType()) return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!window->isWindow() || window->property(kFitsItself).toBool()) return false;
    switch (window->windowType()) {
      case Qt::ToolTip:
        // A tooltip or balloon is put at a point beside what it explains:
        // wherever that is, the whole of it stays on the screen.
        if (type == QEvent::Show || window->isVisible()) FitOnScreen(window);
        return false;
      case Qt::Window:
      case Qt::Dialog:
      case Qt::Sheet:
      case Qt::Drawer:
      case Qt::Tool:
        break;
      default:
        return false;  // menus, pop-ups, splash screens and the desktop
    }
    if (type == QEvent::Show) {
      FitOnScreenOnceFramed(window);
    } else if (type == QEvent::Resize && window->isVisible() && !OnScreen(window)) {
      // A shown window that its contents grew (a longer text, another page)
      // is fitted once the events of the change are through.
      QTimer::singleShot(0, window, [guard = QPointer<QWidget>(window)] {
        if (guard != nullptr && guard->isVisible() && !OnScreen(guard)) FitOnScreen(guard);
      });
    }
    return false;
  }
};

}  // namespace

void InstallWindowRules() {
  static WindowFitFilter *filter = nullptr;
  if (filter != nullptr || QCoreApplication::instance() == nullptr) return;
  filter = new WindowFitFilter(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(filter);
  InstallCopyInEveryBox();
}

}  // namespace platform::ui
