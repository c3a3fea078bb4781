// Tests' hands on the wizard sheets: the modal sheet on top, its active page
// and a named control on it, Next, running steps once a sheet that a call
// opens shows, choosing list entries with real events, and the screenshot of
// the sheet. For tests that link Qt6::Test. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "platform/ui_wizard_sheet.h"

namespace wizards::testing {

// The modal sheet on top (null when none), its active page and a control on
// that page (a test failure when there is none).
inline platform::ui::WizardSheet *sheet() {
  return dynamic_cast<platform::ui::WizardSheet *>(QApplication::activeModalWidget());
}
inline QWidget *page() { return sheet()->Page(sheet()->ActiveIndex()); }
template <class W>
W *control(const char *id) {
  W *w = page()->findChild<W *>(id);
  EXPECT_NE(w, nullptr) << id << " on page " << sheet()->ActiveIndex();
  return w;
}

// Waits up to `ms` for the sheet's Next button to be enabled.
inline bool nextEnabled(int ms = 20000) {
  return QTest::qWaitFor([] { return sheet()->NextButton()->isEnabled(); }, ms);
}
inline void next() { QTest::mouseClick(sheet()->NextButton(), Qt::LeftButton); }

// Runs `steps` once the sheet `act` opens shows; a sheet left open by a
// failed step is cancelled. True when the steps ran.
inline bool drive(const std::function<void()> &act, const std::function<void()> &steps) {
  bool ran = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (ran || sheet() == nullptr || !sheet()->isVisible()) return;
    ran = true;
    poll.stop();
    steps();
    if (platform::ui::WizardSheet *s = sheet()) s->reject();
  });
  poll.start(5);
  act();
  return ran;
}

// Chooses a list entry by text with a mouse click, once it is listed.
inline bool pick(QListWidget *list, const QString &text) {
  if (!QTest::qWaitFor([&] { return !list->findItems(text, Qt::MatchExactly).isEmpty(); }, 10000)) return false;
  QListWidgetItem *item = list->findItems(text, Qt::MatchExactly).front();
  list->scrollToItem(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
  return list->currentItem() == item;
}
// Makes a combo entry current by text, once it is listed.
inline bool pick(QComboBox *combo, const QString &text) {
  if (!QTest::qWaitFor([&] { return combo->findText(text) >= 0; }, 10000)) return false;
  combo->setCurrentIndex(combo->findText(text));
  return true;
}

// Saves what the operator sees of the sheet on top as `folder`/`name`.png.
inline QImage sheetShot(const std::string &folder, const std::string &name) {
  QDir().mkpath(QString::fromStdString(folder));
  const QImage image = sheet()->grab().toImage();
  EXPECT_TRUE(image.save(QString::fromStdString(folder + "/" + name + ".png"))) << name;
  return image;
}

}  // namespace wizards::testing
