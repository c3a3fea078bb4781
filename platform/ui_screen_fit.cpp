#include "platform/ui_screen_fit.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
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
#include "platform/ui_text_room.h"

namespace platform::ui {

namespace {

// What the window's layout needs at the least: its minimum size, and the
// height its wrapped texts take at the widest the window may be (`most`).
QSize LeastSize(QWidget *window, QLayout *layout, int most) {
  layout->activate();
  QSize need = layout->totalMinimumSize().expandedTo(window->minimumSize());
  if (layout->hasHeightForWidth())
    need.setHeight(std::max(need.height(), layout->totalHeightForWidth(std::max(need.width(), most))));
  return need;
}

// Labels that widen the window past `room` (a long reason, a long name)
// break their texts at words instead, the widest first, until the window's
// least width fits or no label is left to wrap: their texts show whole on
// more lines. The least size the layout then needs.
QSize WrapWideLabels(QWidget *window, QLayout *layout, int room) {
  std::vector<QLabel *> wide;
  for (QLabel *label : window->findChildren<QLabel *>())
    if (!label->wordWrap() && label->window() == window && label->text().trimmed().contains(' ')) wide.push_back(label);
  std::sort(wide.begin(), wide.end(),
            [](const QLabel *a, const QLabel *b) { return a->sizeHint().width() > b->sizeHint().width(); });
  QSize need = LeastSize(window, layout, room);
  for (QLabel *label : wide) {
    if (need.width() <= room) break;
    label->setWordWrap(true);
    need = LeastSize(window, layout, room);
  }
  return need;
}

// True for a row a person answers the window by: a button box, or a
// layout (or a plain widget laid out by one) that holds push buttons and
// spacing alone.
bool ButtonRow(QLayoutItem *item) {
  if (item == nullptr) return false;
  QLayout *row = item->layout();
  if (QWidget *w = item->widget()) {
    if (qobject_cast<QDialogButtonBox *>(w) != nullptr) return true;
    if (w->metaObject() != &QWidget::staticMetaObject) return false;
    row = w->layout();
  }
  if (row == nullptr) return false;
  bool buttons = false;
  for (int i = 0; i < row->count(); ++i) {
    QLayoutItem *part = row->itemAt(i);
    if (part->spacerItem() != nullptr) continue;
    if (part->widget() == nullptr || qobject_cast<QPushButton *>(part->widget()) == nullptr) return false;
    buttons = true;
  }
  return buttons;
}

// A window whose contents need more than `room` (a scale factor leaves a
// small screen few pixels) first wraps its wide labels; if it still needs
// more, its contents show in a scroll area: its layout, with every widget
// it holds, moves into the area's page, and the window can then be as
// small as the screen. The row of buttons that ends a vertical layout (a
// button box, a row of push buttons) stays below the area, so that OK,
// Cancel and the wizard's steps are always in view. Main windows (their
// bars are laid out by their own layout), message boxes and wizards, which
// lay themselves out anew, and windows without a layout are left as they
// are.
void ScrollWhenTooLarge(QWidget *window, const QSize &room) {
  if (window->property("ktScrolled").toBool() || window->inherits("QMainWindow") ||
      qobject_cast<QMessageBox *>(window) != nullptr || window->inherits("QWizard"))
    return;
  QLayout *layout = window->layout();
  if (layout == nullptr) return;
  QSize need = LeastSize(window, layout, room.width());
  if (need.width() > room.width()) need = WrapWideLabels(window, layout, room.width());
  if (need.width() <= room.width() && need.height() <= room.height()) return;
  window->setProperty("ktScrolled", true);
  // The last row of buttons is taken out of the layout to stand below the
  // scroll area.
  QLayoutItem *buttons = nullptr;
  auto *box = qobject_cast<QBoxLayout *>(layout);
  if (box != nullptr && box->direction() == QBoxLayout::TopToBottom) {
    int last = box->count() - 1;
    while (last >= 0 && box->itemAt(last)->spacerItem() != nullptr) --last;
    if (last > 0 && ButtonRow(box->itemAt(last))) buttons = box->takeAt(last);
  }
  const QMargins margins = layout->contentsMargins();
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
  outer->setSpacing(0);
  outer->addWidget(scroll, 1);
  int below = 0;
  if (buttons != nullptr) {
    auto *row = new QVBoxLayout;
    row->setContentsMargins(margins.left(), margins.bottom(), margins.right(), margins.bottom());
    if (QLayout *taken = buttons->layout()) {
      row->addLayout(taken);
    } else {
      row->addWidget(buttons->widget());
      delete buttons;
    }
    outer->addLayout(row);
    below = row->sizeHint().height();
  }
  window->setMinimumSize(0, 0);
  // Wide enough for the page where the screen has room, so that only the
  // height scrolls where it can.
  const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QSize pageNeed = LeastSize(page, layout, room.width());
  window->resize(std::min(pageNeed.width() + bar + 2, room.width()),
                 std::min(pageNeed.height() + bar + 2 + below, room.height()));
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
  const QSize room = area.size() - frameExtra;
  QSize fitted = window->size().boundedTo(room).expandedTo(window->minimumSize());
  // Wrapped texts take the lines they break onto at the window's width:
  // the window grows to show them, within the screen (a window's layout
  // bounds its height by its least size alone).
  if (QLayout *layout = window->layout(); layout != nullptr && layout->hasHeightForWidth())
    fitted.setHeight(std::max(fitted.height(), std::min(layout->totalHeightForWidth(fitted.width()), room.height())));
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
  // Once framed, the window is looked at for two seconds more: the window
  // manager may still place the frame after the platform first reported it
  // (seen on a loaded machine: a dialog ending with its title bar above the
  // screen, its frame at -1,-20), and a frame put off the screen meanwhile
  // is fitted again.
  QObject::connect(watch, &QTimer::timeout, watch,
                   [watch, window, decorated, left = 1200, unframed = 0, widened = 0, settling = -1]() mutable {
                     if (widened > 0 && window->width() == widened + 1) window->resize(widened, window->height());
                     widened = 0;
                     const bool framed = Framed(window);
                     if (framed && settling < 0) {
                       FitOnScreen(window);
                       settling = 40;
                     } else if (framed && window->screen() != nullptr &&
                                !window->screen()->availableGeometry().contains(window->frameGeometry())) {
                       FitOnScreen(window);
                     }
                     if (settling == 0 || (settling < 0 && --left <= 0) || !window->isVisible()) {
                       watch->deleteLater();
                       return;
                     }
                     if (settling > 0) {
                       --settling;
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

// True when the window is a pixel narrower or lower than its least size,
// and no more: what a scale factor's rounding takes (a window the screen
// bounds is short by more, and is the fit's to handle).
bool RoundedShort(const QWidget *window) {
  const QSize short_ = window->minimumSize() - window->size();
  return WithRoundingRoom(window, 0) == 1 && std::max(short_.width(), short_.height()) == 1 &&
         std::min(short_.width(), short_.height()) <= 1;
}

class WindowFitFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::Move && type != QEvent::LayoutRequest)
      return false;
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
    } else if (type == QEvent::LayoutRequest) {
      // A text shown or changed while the window shows (a reason, a longer
      // state) may wrap onto more lines than the window's height holds: once
      // the layout took the change, the window grows to them, within the
      // screen.
      if (window->isVisible())
        QTimer::singleShot(0, window, [guard = QPointer<QWidget>(window)] {
          if (guard == nullptr || !guard->isVisible()) return;
          QLayout *layout = guard->layout();
          if (layout == nullptr || !layout->hasHeightForWidth()) return;
          const int need = layout->totalHeightForWidth(guard->width());
          if (need <= guard->height()) return;
          const QScreen *screen = guard->screen();
          const int room = screen != nullptr ? screen->availableGeometry().height() : need;
          guard->resize(guard->width(), std::min(WithRoundingRoom(guard, need), room));
          FitOnScreen(guard);
        });
    } else if (type == QEvent::Resize && window->isVisible() && RoundedShort(window)) {
      // At a scale factor that is no whole number the window's size is
      // rounded to device pixels and back, and the window system may give
      // it a pixel less than its least size: the texts laid out in that
      // size would each lose the pixel. It is given the pixel back.
      QTimer::singleShot(0, window, [guard = QPointer<QWidget>(window)] {
        if (guard == nullptr || !guard->isVisible() || !RoundedShort(guard)) return;
        const QSize least = guard->minimumSize();
        guard->resize(guard->width() < least.width() ? WithRoundingRoom(guard, least.width()) : guard->width(),
                      guard->height() < least.height() ? WithRoundingRoom(guard, least.height()) : guard->height());
      });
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
