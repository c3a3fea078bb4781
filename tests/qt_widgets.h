// Small hands on named widgets for tests that drive dialogs with real
// events (programs that link Qt6::Test).
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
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

}  // namespace kttest
