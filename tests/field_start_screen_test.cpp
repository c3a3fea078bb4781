// One-line fields whose text is longer than the field show the start of it
// when their window opens and again when the program fills them anew, at
// scale factors 1, 1.5 and 2 (one case per process: the scale factor holds
// for the whole application). What a field shows is read from where it
// draws its text: the character at the left edge of its text room is the
// first one. Each window is driven as a person drives it (clicks, keys,
// its close box, its own buttons); pictures are kept in the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include "console/config/app_settings.h"
#include "console/dialogs/settings_dialogs.h"
#include "console/panes/notification_dialog.h"
#include "platform/ui_screen_fit.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"
#include "tests/text_room.h"

namespace {

std::string caseName(const ::testing::TestParamInfo<const char *> &info) {
  std::string scale = info.param;
  for (char &ch : scale)
    if (ch == '.') ch = '_';
  return "Scale" + scale;
}

// The index of the character drawn at the left edge of `edit`'s text room
// (0: its start shows). The field is painted first: a line edit moves its
// view to its cursor when it paints.
int firstShown(QLineEdit *edit) {
  (void)edit->grab();
  const QRect room = kttest::fieldTextRoom(edit);
  return edit->cursorPositionAt(QPoint(room.left() + 1, edit->height() / 2));
}

// A text `edit` cannot show whole: `start` and then words up to twice the
// field's width.
QString longerThan(const QLineEdit *edit, const QString &start) {
  QString text = start;
  for (int i = 1; edit->fontMetrics().horizontalAdvance(text) < 2 * edit->width() + 200; ++i)
    text += QString(" word%1").arg(i);
  return text;
}

class FieldStart : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    setenv("QT_SCALE_FACTOR", GetParam(), 1);
    root_ = std::make_unique<kttest::TestRoot>();
    kttest::qtApp();
    platform::ui::InstallWindowRules();
    ASSERT_EQ(QApplication::primaryScreen()->devicePixelRatio(), std::atof(GetParam()));
    QDir().mkpath(KT_SCREENSHOT_DIR);
  }
  void TearDown() override {
    for (QWidget *w : QApplication::topLevelWidgets()) w->close();
    QApplication::processEvents();
    root_.reset();
  }
  QString shot(const QString &what) const {
    return QStringLiteral(KT_SCREENSHOT_DIR "/field_start_%1_%2.png").arg(QString(GetParam()).replace('.', '_'), what);
  }
  template <typename W>
  static W *child(QWidget *window, const char *name) {
    W *w = window->findChild<W *>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static void showAndWait(QWidget *window) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    QTest::qWait(100);
  }
  // The Failure Action Manager shown with its test options open (the tool
  // bar's button).
  void openManager(console::CNotificationDialog &dialog) {
    ASSERT_NO_FATAL_FAILURE(showAndWait(&dialog));
    auto *toolBar = dialog.findChild<QToolBar *>();
    ASSERT_NE(toolBar, nullptr);
    QAction *advanced = nullptr;
    for (QAction *action : toolBar->actions())
      if (action->objectName() == "advanced") advanced = action;
    ASSERT_NE(advanced, nullptr);
    QTest::mouseClick(toolBar->widgetForAction(advanced), Qt::LeftButton);
    QLineEdit *info = child<QLineEdit>(&dialog, "info");
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([info] { return info->isVisible(); }, 5000));
    QTest::qWait(100);
  }

  std::unique_ptr<kttest::TestRoot> root_;
};

// The Failure Action Manager's Info field and Host line, given texts longer
// than they are, show their starts when it opens; the person types a new
// Info (the cursor stays where the keys put it); the window closed by its
// close box keeps it, and opened again fills the fields anew from what it
// kept: their starts show again.
TEST_P(FieldStart, TheFailureActionManagersFieldsShowTheirStartsWhenOpenedAndFilledAgain) {
  config::NotificationTestData stored;
  stored.Info = "Begins here: additional test text " + std::string(30, 'x') + " and more words at its end";
  stored.Host = "first-label." + std::string(60, 'h') + ".example.test";
  ASSERT_EQ(config::WriteNotificationTestData(stored), 0);
  QString typed;
  {
    console::CNotificationDialog dialog;
    ASSERT_NO_FATAL_FAILURE(openManager(dialog));
    QLineEdit *info = child<QLineEdit>(&dialog, "info");
    auto *host = child<QComboBox>(&dialog, "host");
    ASSERT_TRUE(info != nullptr && host != nullptr && host->lineEdit() != nullptr);
    EXPECT_EQ(info->text().toStdString(), stored.Info);
    EXPECT_EQ(host->currentText().toStdString(), stored.Host);
    ASSERT_FALSE(kttest::fieldShowsAll(info)) << "the Info field shows all of " << stored.Info;
    ASSERT_FALSE(kttest::fieldShowsAll(host->lineEdit()));
    EXPECT_EQ(firstShown(info), 0) << "Info shows from \"" << info->text().mid(firstShown(info)).toStdString() << "\"";
    EXPECT_EQ(firstShown(host->lineEdit()), 0) << "Host shows from \""
                                               << host->currentText().mid(firstShown(host->lineEdit())).toStdString()
                                               << "\"";
    dialog.grab().save(shot("failure_action_manager_opened"));

    // The person's own typing: a click into the field, all of it selected,
    // a new text longer than the field; the cursor follows the keys.
    typed = longerThan(info, "Typed first");
    QTest::mouseClick(info, Qt::LeftButton, {}, info->rect().center());
    QTest::keyClick(info, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(info, typed);
    EXPECT_EQ(info->text(), typed);
    EXPECT_EQ(info->cursorPosition(), typed.size());
    EXPECT_GT(firstShown(info), 0);  // the end the person types at shows
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
  }
  console::CNotificationDialog dialog;
  ASSERT_NO_FATAL_FAILURE(openManager(dialog));
  QLineEdit *info = child<QLineEdit>(&dialog, "info");
  auto *host = child<QComboBox>(&dialog, "host");
  ASSERT_TRUE(info != nullptr && host != nullptr);
  EXPECT_EQ(info->text(), typed);
  EXPECT_EQ(firstShown(info), 0) << "Info shows from \"" << info->text().mid(firstShown(info)).toStdString() << "\"";
  EXPECT_EQ(firstShown(host->lineEdit()), 0);
  dialog.grab().save(shot("failure_action_manager_opened_again"));
  dialog.close();
}

// Remote Scripts Settings with the longest secret it keeps (49 characters),
// hidden and shown: the secret's field shows its first character when the
// window opens and when it opens again on a secret typed there; the
// person's typing keeps its cursor at the keys.
TEST_P(FieldStart, TheRemoteScriptsSecretShowsItsStartWhenOpenedAndFilledAgain) {
  config::PassiveSettings stored;
  stored.Enabled = 1;
  stored.SharedSecret = "S" + std::string(47, 'k') + "E";
  ASSERT_EQ(config::WritePassiveSettings(stored), 0);
  const QString typed = "T" + QString(40, 'y') + "Z";
  {
    console::CPassiveDialog dialog;
    ASSERT_NO_FATAL_FAILURE(showAndWait(&dialog));
    auto *secret = child<QLineEdit>(&dialog, console::dialog_names::kSecret);
    ASSERT_NE(secret, nullptr);
    EXPECT_EQ(secret->text().toStdString(), stored.SharedSecret);
    EXPECT_EQ(firstShown(secret), 0) << "hidden";
    auto *show = child<QCheckBox>(&dialog, console::dialog_names::kShowSecret);
    ASSERT_NE(show, nullptr);
    QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(6, show->height() / 2));
    ASSERT_EQ(secret->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(firstShown(secret), 0) << "shown";
    dialog.grab().save(shot("remote_scripts_secret_opened"));
    QTest::mouseClick(secret, Qt::LeftButton, {}, secret->rect().center());
    QTest::keyClick(secret, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(secret, typed);
    EXPECT_EQ(secret->cursorPosition(), typed.size());
    QTest::mouseClick(child<QPushButton>(&dialog, console::dialog_names::kOk), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
  }
  config::PassiveSettings kept;
  ASSERT_EQ(config::ReadPassiveSettings(kept), 0);
  EXPECT_EQ(kept.SharedSecret, typed.toStdString());
  console::CPassiveDialog dialog;
  ASSERT_NO_FATAL_FAILURE(showAndWait(&dialog));
  auto *secret = child<QLineEdit>(&dialog, console::dialog_names::kSecret);
  ASSERT_NE(secret, nullptr);
  EXPECT_EQ(secret->text(), typed);
  EXPECT_EQ(firstShown(secret), 0);
  dialog.grab().save(shot("remote_scripts_secret_opened_again"));
  QTest::mouseClick(child<QPushButton>(&dialog, console::dialog_names::kCancel), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Offscreen, FieldStart, ::testing::Values("1", "1.5", "2"), caseName);

}  // namespace
