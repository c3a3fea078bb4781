// Small hands on named widgets for tests that drive dialogs with real
// events (programs that link Qt6::Test).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <memory>

#include <QAbstractItemView>
#include <QComboBox>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QWindow>
#include <QToolBar>
#include <QToolButton>
#include <QStyleOptionToolButton>
#include <QStringList>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QWidget>

namespace kttest {

// Waits until everything posted to this thread's event queue before the
// call has been handled (a call queued now runs after it): the end of what
// a click or a key set off through posted messages, and of any box those
// showed and something answered. False when it did not come within `ms`.
inline bool postedHandled(int ms = 30000) {
  auto reached = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(qApp, [reached] { *reached = true; }, Qt::QueuedConnection);
  return QTest::qWaitFor([&] { return *reached; }, ms);
}

// The named child of `parent` (a test failure when there is none).
template <typename W>
W *child(QWidget &parent, const char *name) {
  W *w = parent.findChild<W *>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Replaces the named edit's text by typing `text` into it.
inline void typeInto(QWidget &parent, const char *name, const QString &text) {
  auto *edit = child<QLineEdit>(parent, name);
  edit->clear();
  QTest::keyClicks(edit, text);
}

// Clicks the named push button.
inline void clickButton(QWidget &parent, const char *name) {
  QTest::mouseClick(child<QPushButton>(parent, name), Qt::LeftButton);
}

// Drop-downs as a person uses them: the drop-down opened by a click on the
// box, an entry chosen in the drop-down's own list by the mouse or by keys.

// Opens `combo`'s drop-down with a click on its arrow (nothing when it is
// open).
inline bool openPopup(QComboBox *combo) {
  QPointer<QComboBox> box(combo);
  if (!combo->view()->isVisible()) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.subControls = QStyle::SC_All;
    const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
    QTest::mouseClick(combo, Qt::LeftButton, {}, arrow.isValid() ? arrow.center() : combo->rect().center());
  }
  return QTest::qWaitFor([box] { return box.isNull() || box->view()->isVisible(); }, 5000) && !box.isNull();
}

// Moves the pointer onto `text` in the open drop-down's list and clicks it.
// A drop-down ignores a release at the point where it was opened for a
// double-click time, as it ignores the release of the opening click; the
// pointer therefore comes from the list's far edge, and the click is given
// again until the list takes it. False when the entry is not there or the
// list stays open.
inline bool clickPopupItem(QComboBox *combo, const QString &text) {
  const int i = combo->findText(text);
  QAbstractItemView *view = combo->view();
  if (i < 0 || !view->isVisible()) return false;
  const QModelIndex index = combo->model()->index(i, combo->modelColumn(), combo->rootModelIndex());
  view->scrollTo(index);
  const QPoint at = view->visualRect(index).center();
  QWidget *viewport = view->viewport();
  const QPoint far(at.x(), at.y() < viewport->height() / 2 ? viewport->height() - 1 : 0);
  return QTest::qWaitFor(
      [&] {
        if (!view->isVisible()) return true;
        QTest::mouseMove(viewport, far);
        QTest::mouseMove(viewport, at);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        return !view->isVisible();
      },
      5000);
}

// Moves to `text` in the open drop-down's list with Down or Up from the
// current entry, then presses Return. False when the entry is not there.
inline bool keyToPopupItem(QComboBox *combo, const QString &text) {
  const int target = combo->findText(text);
  QAbstractItemView *view = combo->view();
  if (target < 0 || !view->isVisible()) return false;
  int at = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
  if (at < 0) {
    QTest::keyClick(view, Qt::Key_Down);
    at = view->currentIndex().row();
  }
  while (at != target) {
    QTest::keyClick(view, at < target ? Qt::Key_Down : Qt::Key_Up);
    const int now = view->currentIndex().row();
    if (now == at) return false;
    at = now;
  }
  QTest::keyClick(view, Qt::Key_Return);
  return !view->isVisible();
}

// Runs `act` on the next pop-up menu shown (within `ms`), from the event
// loop that shows it, once its window is exposed: a click given to a menu
// the window system has not shown yet is lost, and the next click outside
// only closes the menu.
inline void onPopupMenu(std::function<void(QMenu *)> act, int ms = 10000) {
  auto *timer = new QTimer;
  auto left = std::make_shared<int>(ms / 10);
  QObject::connect(timer, &QTimer::timeout, [timer, act, left]() {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (menu != nullptr && menu->isVisible() && menu->windowHandle() != nullptr &&
        menu->windowHandle()->isExposed()) {
      timer->stop();
      timer->deleteLater();
      act(menu);
    } else if (--*left <= 0) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}

// Clicks the entry of `menu` whose text is `text`; false when there is none.
inline bool clickMenuEntry(QMenu *menu, const QString &text) {
  for (QAction *action : menu->actions()) {
    if (action->text() != text) continue;
    const QPoint at = menu->actionGeometry(action).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    return true;
  }
  return false;
}

// Clicks the swatch of colour `name` ("#rrggbb") in a colour palette;
// false (the palette closed) when it has none.
inline bool clickSwatch(QMenu *palette, const QString &name) {
  auto *swatch = palette->findChild<QToolButton *>("Swatch" + name);
  if (swatch == nullptr) {
    palette->close();
    return false;
  }
  QTest::mouseClick(swatch, Qt::LeftButton);
  return true;
}

// The shown button of `action` on one of `window`'s tool bars, whichever
// row or place the bar stands in; null when no shown bar holds it.
inline QWidget *toolButtonFor(QWidget &window, QAction *action) {
  for (QToolBar *bar : window.findChildren<QToolBar *>()) {
    if (!bar->isVisible()) continue;
    QWidget *button = bar->widgetForAction(action);
    if (button != nullptr && button->isVisible()) return button;
  }
  return nullptr;
}

// A click on `action`'s tool bar button in `window`; false when no shown
// bar holds it or the button is disabled. The command runs inside the click.
inline bool clickToolButton(QWidget &window, QAction *action) {
  QWidget *button = action != nullptr ? toolButtonFor(window, action) : nullptr;
  if (button == nullptr || !button->isEnabled()) return false;
  QTest::mouseClick(button, Qt::LeftButton);
  return true;
}

// Clicks `entry` of the open `menu` (the pointer moved onto it first, as a
// hand does); false when it is missing or disabled.
inline bool clickMenuAction(QMenu *menu, QAction *entry) {
  if (entry == nullptr || !menu->actions().contains(entry) || !entry->isEnabled()) return false;
  const QPoint at = menu->actionGeometry(entry).center();
  QTest::mouseMove(menu, at);
  QTest::mouseClick(menu, Qt::LeftButton, {}, at);
  return true;
}

// The entry of `menu` named `text` (its '&' marks left out), or null.
inline QAction *menuEntryNamed(QMenu *menu, const QString &text) {
  for (QAction *entry : menu->actions())
    if (!entry->isSeparator() && QString(entry->text()).remove('&').section('\t', 0, 0) == text) return entry;
  return nullptr;
}

// Goes through the open pop-up `menu` as a hand does: the pointer rests on
// each entry of `path` but the last, so its sub-menu opens, and the last is
// clicked. False when an entry is missing, disabled or its sub-menu did not
// open; the menus are then closed with Escape.
inline bool clickMenuPath(QMenu *menu, const QStringList &path) {
  for (qsizetype i = 0; i < path.size(); ++i) {
    QAction *entry = menuEntryNamed(menu, path[i]);
    if (entry == nullptr || !entry->isEnabled()) break;
    if (i + 1 == path.size()) return clickMenuAction(menu, entry);
    QMenu *below = entry->menu();
    if (below == nullptr) break;
    QTest::mouseMove(menu, menu->actionGeometry(entry).center());
    if (!QTest::qWaitFor([below] { return below->isVisible(); }, 5000)) break;
    menu = below;
  }
  while (auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget())) QTest::keyClick(open, Qt::Key_Escape);
  return false;
}

// Runs `open` (the click on `over` that opens a pop-up menu, which may run
// the menu's own loop) and goes through the menu along `path` once it
// shows. False when no menu showed or the path was not there.
//
// The window under the click is activated first, as the window manager does
// on a click. It gives the activation back to that window once the menu
// closes; the offscreen platform hands it to another top-level window (the
// main frame behind a dialog), so the window is activated again, unless the
// command itself activated a window that showed meanwhile.
inline bool choosePopupPath(QWidget *over, const std::function<void()> &open, const QStringList &path) {
  QPointer<QWidget> window = over->window();
  if (QApplication::activeWindow() != window.data()) {
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.data(), 5000);
  }
  const QWidgetList before = QApplication::topLevelWidgets();
  auto chosen = std::make_shared<int>(-1);
  onPopupMenu([chosen, path](QMenu *menu) { *chosen = clickMenuPath(menu, path) ? 1 : 0; }, 5000);
  open();
  (void)QTest::qWaitFor([chosen] { return *chosen >= 0; }, 6000);
  QWidget *now = QApplication::activeWindow();
  if (!window.isNull() && window->isVisible() && now != window.data() && (now == nullptr || before.contains(now)) &&
      QApplication::activePopupWidget() == nullptr) {
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.data(), 5000);
  }
  return *chosen == 1;
}

// A click on the arrow of `button` (a tool button whose arrow opens its
// menu) and the menu's entries along `path` (see clickMenuPath).
inline bool clickToolButtonMenu(QToolButton *button, const QStringList &path) {
  QStyleOptionToolButton option;
  option.initFrom(button);
  option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
  option.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
  QRect arrow = button->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, button);
  if (!arrow.isValid()) arrow = QRect(button->width() - 6, 0, 6, button->height());
  return choosePopupPath(button, [button, arrow] { QTest::mouseClick(button, Qt::LeftButton, {}, arrow.center()); },
                         path);
}

// Closes the open drop-down with Escape, choosing nothing.
inline void escapePopup(QComboBox *combo) {
  if (combo->view()->isVisible()) QTest::keyClick(combo->view(), Qt::Key_Escape);
}

}  // namespace kttest
