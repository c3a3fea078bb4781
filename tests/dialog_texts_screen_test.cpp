// Windows whose texts were cut, at scale factors 1, 1.5 and 2 on a 1280 x
// 800 screen: a display of the test's own (Xvfb) with a window manager
// (openbox) that frames every window. One case per process (the scale
// factor holds for the whole application). Each window is brought into the
// state that shows the most text as a person brings it there (keys into
// its fields, clicks on its buttons, the alerter's own connection failing),
// then every text it draws is measured against the room it is drawn in with
// the widget's own font (tests/text_room.h), the window lies on the screen,
// and its picture is kept in the build folder. Skipped without Xvfb and
// openbox.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

#include "alerter/alerter_protocol.h"
#include "alerter/alerter_tray.h"
#include "alerter/keltrane_alerter_dlg.h"
#include "console/dialogs/settings_dialogs.h"
#include "console/panes/notification_dialog.h"
#include "console/tools/ping_tool.h"
#include "platform/ui_screen_fit.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"
#include "tests/text_room.h"
#include "tests/xvfb_display.h"

namespace {

using kttest::rectText;

std::string caseName(const ::testing::TestParamInfo<const char *> &info) {
  std::string scale = info.param;
  for (char &ch : scale)
    if (ch == '.') ch = '_';
  return "Scale" + scale;
}

class DialogTexts : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    if (!kttest::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb, openbox and xprop are needed";
    const std::string failed = display_.Start(1280, 800);
    ASSERT_EQ(failed, "");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_SCALE_FACTOR", GetParam(), 1);
    root_ = std::make_unique<kttest::TestRoot>();
    kttest::qtApp();
    // The window rules every program installs at its start.
    platform::ui::InstallWindowRules();
    ASSERT_EQ(QApplication::platformName(), "xcb");
    ASSERT_EQ(QApplication::primaryScreen()->devicePixelRatio(), std::atof(GetParam()));
    area_ = QApplication::primaryScreen()->availableGeometry();
    QDir().mkpath(KT_SCREENSHOT_DIR);
  }
  void TearDown() override {
    for (QWidget *w : QApplication::topLevelWidgets()) w->close();
    QApplication::processEvents();
    root_.reset();
    display_.Stop();
  }
  QString shot(const QString &what) const {
    return QStringLiteral(KT_SCREENSHOT_DIR "/texts_1280x800_%1_%2.png").arg(QString(GetParam()).replace('.', '_'), what);
  }
  // Waits until the window manager framed `window` and it stands still for
  // half a second.
  static void waitFramed(QWidget *window) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    ASSERT_TRUE(QTest::qWaitFor([window] { return platform::ui::Framed(window); }, 60000))
        << "no window frame: " << rectText(window->frameGeometry());
    QRect last;
    int still = 0;
    for (int waited = 0; waited < 15000 && still < 10; waited += 50) {
      QTest::qWait(50);
      const QRect now = window->frameGeometry();
      still = now == last ? still + 1 : 0;
      last = now;
    }
  }
  // `window` with its frame on the screen's available area.
  void expectOnScreen(QWidget *window, const std::string &what) {
    EXPECT_TRUE(area_.contains(window->frameGeometry()))
        << what << " at " << rectText(window->frameGeometry()) << " on " << rectText(area_);
  }
  // Types `text` into the field as a person does: a click into it, all of
  // it selected, the keys.
  static void typeInto(QLineEdit *edit, const QString &text) {
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
    else QTest::keyClicks(edit, text);
  }
  template <typename W>
  static W *child(QWidget *window, const char *name) {
    W *w = window->findChild<W *>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  kttest::XvfbDisplay display_;
  std::unique_ptr<kttest::TestRoot> root_;
  QRect area_;
};

// The alerter without a desktop tray: its own small window. Its service's
// port is closed, so it says it cannot connect and why, in its state and in
// the balloon below it; then the balloon goes and the state stays; then the
// states a service sends. Each reads whole, the balloon never over the
// state, the window on the screen. It ends through its menu's Exit.
TEST_P(DialogTexts, TheAlerterWindowShowsItsStateAndBalloonWhole) {
  uint16_t port = 0;
  const int listener = kttest::ListenLoopback(port);
  ASSERT_GE(listener, 0);
  close(listener);  // nothing listens there now: the connection is refused
  ASSERT_EQ(alerter::WriteAlerterClientSettings({"127.0.0.1", port, "", ""}), 0);
  auto dialog = std::make_unique<alerter::CKeltraneAlerterDlg>();
  alerter::AlerterTray &tray = dialog->tray();
  ASSERT_FALSE(tray.usesSystemTray());
  QWidget *window = tray.window();
  ASSERT_NE(window, nullptr);
  ASSERT_NO_FATAL_FAILURE(waitFramed(window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tray.toolTip().contains("trying again every 10 s"); }, 20000))
      << tray.toolTip().toStdString();
  QTest::qWait(300);
  const auto labels = [window] {
    QStringList shown;
    for (QLabel *label : window->findChildren<QLabel *>())
      if (label->isVisible() && !label->text().isEmpty()) shown << label->text();
    return shown;
  };
  // The refusal in the state and in the balloon.
  ASSERT_EQ(labels().size(), 2) << labels().join(" | ").toStdString();
  EXPECT_GE(kttest::ExpectTextsInTheirRoom(window, "the alerter with its balloon"), 2);
  expectOnScreen(window, "the alerter with its balloon");
  window->grab().save(shot("alerter_refused_balloon"));
  // The balloon goes after its time; the state stays whole.
  ASSERT_TRUE(QTest::qWaitFor([&] { return labels().size() == 1; }, 10000)) << labels().join(" | ").toStdString();
  QTest::qWait(300);
  EXPECT_TRUE(labels()[0].endsWith("Connection refused; trying again every 10 s)")) << labels()[0].toStdString();
  EXPECT_GE(kttest::ExpectTextsInTheirRoom(window, "the alerter refused"), 1);
  expectOnScreen(window, "the alerter refused");
  window->grab().save(shot("alerter_refused"));
  // The states a service sends (the same message its client thread posts).
  for (const auto &[code, name] : {std::pair{-2, "disconnected"}, std::pair{2, "warning"}}) {
    ASSERT_TRUE(platform::ui::PostMsg(dialog->handle(), alerter::kMsgAlerterState, 0, code));
    QTest::qWait(300);
    EXPECT_GE(kttest::ExpectTextsInTheirRoom(window, std::string("the alerter ") + name), 2);
    expectOnScreen(window, std::string("the alerter ") + name);
    window->grab().save(shot(QString("alerter_") + name));
  }
  // Exit from the window's menu (a right click on it).
  QMenu *menu = dialog->trayMenu();
  QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(10, 10), window->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(window, &right);
  ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 10000));
  QAction *exit = menu->actions().value(3);
  ASSERT_NE(exit, nullptr);
  ASSERT_EQ(exit->text().remove('&'), "Exit");
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exit).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->result() == 0 && !menu->isVisible(); }, 10000));
  dialog.reset();
}

// Log Settings with old logs deleted and the Days field emptied: the reason
// OK waits reads whole beside the fields.
TEST_P(DialogTexts, LogSettingsShowsTheReasonForAnEmptiedDaysFieldWhole) {
  console::CLogSettingsDialog dialog;
  dialog.show();
  ASSERT_NO_FATAL_FAILURE(waitFramed(&dialog));
  auto *deleteOld = child<QCheckBox>(&dialog, console::dialog_names::kDeleteOld);
  ASSERT_NE(deleteOld, nullptr);
  if (!deleteOld->isChecked()) QTest::mouseClick(deleteOld, Qt::LeftButton, {}, QPoint(6, deleteOld->height() / 2));
  ASSERT_TRUE(deleteOld->isChecked());
  ASSERT_NO_FATAL_FAILURE(typeInto(child<QLineEdit>(&dialog, console::dialog_names::kDays), ""));
  auto *hint = child<QLabel>(&dialog, console::dialog_names::kNumberHint);
  ASSERT_NE(hint, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([hint] { return hint->isVisible(); }, 5000));
  EXPECT_TRUE(hint->text().startsWith("Days: ")) << hint->text().toStdString();
  QTest::qWait(300);
  EXPECT_GE(kttest::ExpectTextsInTheirRoom(&dialog, "Log Settings"), 5);
  expectOnScreen(&dialog, "Log Settings");
  dialog.grab().save(shot("log_settings_days_emptied"));
  QTest::mouseClick(child<QPushButton>(&dialog, console::dialog_names::kCancel), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
}

// Remote Scripts Settings enabled, the offered secret shown ("Show"): all
// of its characters read in the field, and so does every other text.
TEST_P(DialogTexts, RemoteScriptsSettingsShowsTheWholeSecret) {
  console::CPassiveDialog dialog;
  dialog.show();
  ASSERT_NO_FATAL_FAILURE(waitFramed(&dialog));
  auto *enable = child<QCheckBox>(&dialog, console::dialog_names::kEnable);
  ASSERT_NE(enable, nullptr);
  if (!enable->isChecked()) QTest::mouseClick(enable, Qt::LeftButton, {}, QPoint(6, enable->height() / 2));
  ASSERT_TRUE(enable->isChecked());
  auto *secret = child<QLineEdit>(&dialog, console::dialog_names::kSecret);
  ASSERT_NE(secret, nullptr);
  EXPECT_EQ(secret->text().size(), 32) << secret->text().toStdString();
  // Hidden, then shown.
  QTest::qWait(300);
  EXPECT_GE(kttest::ExpectTextsInTheirRoom(&dialog, "Remote Scripts Settings", {{"secret"}}), 4);
  auto *show = child<QCheckBox>(&dialog, console::dialog_names::kShowSecret);
  ASSERT_NE(show, nullptr);
  QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(6, show->height() / 2));
  ASSERT_EQ(secret->echoMode(), QLineEdit::Normal);
  QTest::qWait(300);
  EXPECT_GE(kttest::ExpectTextsInTheirRoom(&dialog, "Remote Scripts Settings (secret shown)", {{"secret"}}), 4);
  expectOnScreen(&dialog, "Remote Scripts Settings");
  dialog.grab().save(shot("remote_scripts_secret_shown"));
  QTest::mouseClick(child<QPushButton>(&dialog, console::dialog_names::kCancel), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
}

// The Failure Action Manager with its test options shown (the tool bar's
// button) and a failure count emptied: each field shows the start of its
// text ("some additional test text" from "some"), the reason reads whole.
TEST_P(DialogTexts, TheFailureActionManagerFieldsShowTheStartOfTheirTexts) {
  console::CNotificationDialog dialog;
  dialog.show();
  ASSERT_NO_FATAL_FAILURE(waitFramed(&dialog));
  auto *toolBar = dialog.findChild<QToolBar *>();
  ASSERT_NE(toolBar, nullptr);
  QAction *advanced = nullptr;
  for (QAction *action : toolBar->actions())
    if (action->objectName() == "advanced") advanced = action;
  ASSERT_NE(advanced, nullptr);
  QTest::mouseClick(toolBar->widgetForAction(advanced), Qt::LeftButton);
  auto *info = child<QLineEdit>(&dialog, "info");
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([info] { return info->isVisible(); }, 5000));
  EXPECT_EQ(info->text(), "some additional test text");
  QTest::qWait(300);
  EXPECT_GE(kttest::ExpectTextsInTheirRoom(&dialog, "Failure Action Manager"), 8);
  dialog.grab().save(shot("failure_action_manager_test_data"));
  ASSERT_NO_FATAL_FAILURE(typeInto(child<QLineEdit>(&dialog, "failureCount"), ""));
  auto *hint = child<QLabel>(&dialog, "numberHint");
  ASSERT_TRUE(QTest::qWaitFor([hint] { return hint->isVisible(); }, 5000));
  QTest::qWait(300);
  EXPECT_GE(kttest::ExpectTextsInTheirRoom(&dialog, "Failure Action Manager with a reason"), 8);
  expectOnScreen(&dialog, "Failure Action Manager");
  dialog.grab().save(shot("failure_action_manager_reason"));
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
}

// The Ping tool with its advanced options shown ("Show Adv"): every label
// and every field whole, inside the window, on the screen.
TEST_P(DialogTexts, ThePingToolsAdvancedOptionsReadWhole) {
  QPointer<tools::CToolPing> ping = new tools::CToolPing;
  ping->show();
  ASSERT_NO_FATAL_FAILURE(waitFramed(ping));
  auto *advanced = child<QPushButton>(ping, "advanced");
  ASSERT_NE(advanced, nullptr);
  QTest::mouseClick(advanced, Qt::LeftButton);
  ASSERT_EQ(advanced->text(), "Hide Adv");
  auto *attempts = child<QLineEdit>(ping, "attempts");
  ASSERT_NE(attempts, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([attempts] { return attempts->isVisible(); }, 5000));
  QTest::qWait(500);
  const kttest::TextRoomOptions whole{{"delay", "timeout", "ttl", "tos", "size", "attempts"}};
  EXPECT_GE(kttest::ExpectTextsInTheirRoom(ping, "Ping", whole), 14);
  expectOnScreen(ping, "Ping");
  ping->grab().save(shot("ping_advanced"));
  ping->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ping.isNull() || !ping->isVisible(); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(OnA1280x800Screen, DialogTexts, ::testing::Values("1", "1.5", "2"), caseName);

}  // namespace
