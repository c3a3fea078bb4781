// Small hands on named widgets for tests that drive dialogs with real
// events (programs that link Qt6::Test).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QComboBox>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QWidget>

namespace kttest {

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
// loop that shows it.
inline void onPopupMenu(std::function<void(QMenu *)> act, int ms = 10000) {
  auto *timer = new QTimer;
  auto left = std::make_shared<int>(ms / 10);
  QObject::connect(timer, &QTimer::timeout, [timer, act, left]() {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (menu != nullptr && menu->isVisible()) {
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

// Closes the open drop-down with Escape, choosing nothing.
inline void escapePopup(QComboBox *combo) {
  if (combo->view()->isVisible()) QTest::keyClick(combo->view(), Qt::Key_Escape);
}

}  // namespace kttest
