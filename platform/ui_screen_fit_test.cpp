// The window rule every program installs: a window too large for its
// screen wraps its wide labels, and scrolls only what still overflows while
// its row of buttons stays in view below the scroll area.
#include "platform/ui_screen_fit.h"

#include <memory>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "tests/qt_app.h"

namespace ui = platform::ui;

namespace {

// How a dialog's buttons stand below its fields.
enum class Buttons { Box, Row, RowWidget };

// A dialog of `rows` named fields above its buttons: a button box, or a
// row of push buttons with spacing before them (a wizard's steps), laid
// out in the dialog's layout or on a plain widget of their own.
std::unique_ptr<QDialog> fieldsDialog(int rows, Buttons buttons) {
  auto dialog = std::make_unique<QDialog>();
  auto *layout = new QVBoxLayout(dialog.get());
  auto *form = new QFormLayout;
  for (int i = 0; i < rows; ++i) form->addRow(QString("Field %1").arg(i), new QLineEdit);
  layout->addLayout(form);
  if (buttons == Buttons::Box) {
    layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
    return dialog;
  }
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  for (const char *text : {"< &Back", "&Next >", "Cancel"}) row->addWidget(new QPushButton(text));
  if (buttons == Buttons::Row) {
    layout->addLayout(row);
  } else {
    auto *box = new QWidget;
    box->setLayout(row);
    layout->addWidget(box);
  }
  return dialog;
}

// `w` lies wholly inside its window and outside every scroll area.
void expectInViewOutsideScroll(QWidget *w) {
  QWidget *window = w->window();
  const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
  EXPECT_TRUE(window->rect().contains(at)) << w->metaObject()->className() << " at " << at.x() << "," << at.y()
                                           << " in a window of " << window->width() << "x" << window->height();
  for (QWidget *up = w->parentWidget(); up != nullptr; up = up->parentWidget())
    EXPECT_EQ(qobject_cast<QScrollArea *>(up), nullptr) << "inside a scroll area";
  EXPECT_TRUE(w->isVisible());
}

TEST(WindowRule, AWindowTallerThanTheScreenScrollsItsFieldsAndKeepsItsButtonsInView) {
  kttest::qtApp();
  ui::InstallWindowRules();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  for (const Buttons buttons : {Buttons::Box, Buttons::Row, Buttons::RowWidget}) {
    SCOPED_TRACE(buttons == Buttons::Box   ? "a button box"
                 : buttons == Buttons::Row ? "a row of push buttons"
                                           : "a row of push buttons on a widget");
    std::unique_ptr<QDialog> dialog = fieldsDialog(area.height() / 10, buttons);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QTest::qWait(50);
    EXPECT_TRUE(area.contains(dialog->geometry()));
    auto *scroll = dialog->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr) << "the fields scroll";
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    const QList<QPushButton *> pushButtons = dialog->findChildren<QPushButton *>();
    ASSERT_FALSE(pushButtons.isEmpty());
    for (QPushButton *button : pushButtons) {
      expectInViewOutsideScroll(button);
      EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    // The fields are in the scrolled page.
    for (QLineEdit *field : dialog->findChildren<QLineEdit *>()) EXPECT_TRUE(scroll->widget()->isAncestorOf(field));
  }
}

TEST(WindowRule, ALabelWiderThanTheScreenWrapsAndShowsItsTextWhole) {
  kttest::qtApp();
  ui::InstallWindowRules();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QDialog dialog;
  auto *layout = new QVBoxLayout(&dialog);
  QString reason;
  while (QFontMetrics(dialog.font()).horizontalAdvance(reason) < 3 * area.width())
    reason += "Enter a number from 1 to 365, the days a log is kept. ";
  auto *label = new QLabel(reason.trimmed());
  layout->addWidget(label);
  layout->addWidget(new QLineEdit);
  layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTest::qWait(50);
  EXPECT_TRUE(area.contains(dialog.geometry())) << dialog.width() << "x" << dialog.height();
  EXPECT_EQ(dialog.findChild<QScrollArea *>(), nullptr) << "wrapped, the label needs no scrolling";
  const QRect needs =
      QFontMetrics(label->font()).boundingRect(QRect(0, 0, label->contentsRect().width(), 100000), Qt::TextWordWrap,
                                               label->text());
  EXPECT_LE(needs.width(), label->contentsRect().width());
  EXPECT_LE(needs.height(), label->contentsRect().height()) << "every line of the reason shows";
  EXPECT_TRUE(dialog.rect().contains(QRect(label->mapTo(&dialog, QPoint(0, 0)), label->size())));
  for (QPushButton *button : dialog.findChildren<QPushButton *>()) expectInViewOutsideScroll(button);
}

}  // namespace
