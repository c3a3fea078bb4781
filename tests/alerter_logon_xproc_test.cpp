// The tray alerter's dialog (offscreen, in this process) against a real
// KeltraneService whose alerter log-on has no Kerberos key yet, in a
// throw-away realm: the refusal's box names the cause the service found and
// what to do, the service's log line names it too, and the alerter logs on
// by itself once the key is given (after its wait, or at once on
// Configure > OK).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include "alerter/alerter_client.h"
#include "alerter/alerter_tray.h"
#include "alerter/keltrane_alerter_dlg.h"
#include "platform/registry.h"
#include "tests/kdc_fixture.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
#include "tests/xproc_fixture.h"

namespace {

namespace reg = platform::registry;
using alerter::CKeltraneAlerterDlg;
using kttest::Child;

class AlerterLogOn : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::qtApp();
    kdc_ = std::make_unique<kttest::TestKdc>(root_.path() + "/krb");
    ASSERT_TRUE(kdc_->startWithAccountTicket()) << kdc_->failure();
    port_ = kttest::FreePortPair();
    ASSERT_NE(port_, 0);
    keytab_ = root_.path() + "/krb/alerter.keytab";  // not there yet: the service has no key
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    const uint8_t enabled = 1;
    app.writeBinary("AlerterEnabled", &enabled, 1);
    app.writeDword("AlerterTCPPort", port_);
    app.writeDword("AlerterAccessListCount", 1);
    const uint8_t loopback[8] = {127, 0, 0, 0, 255, 0, 0, 0};
    app.writeBinary("AlerterAccessList", loopback, 8);
    app.writeString("AlerterKeytab", keytab_);
    ASSERT_EQ(alerter::WriteAlerterClientSettings({"127.0.0.1", port_, "", kttest::TestKdc::kServicePrincipal}), 0);
    service_ = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
    ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service_->output();
    ASSERT_TRUE(log_->waitFor("(Alerter) AlertTCPServer: Starting", 10000));
  }
  void TearDown() override {
    if (dialog_) {
      dialog_->OnExit();  // the tray menu's Exit
      dialog_.reset();
    }
    if (service_) {
      service_->kill(SIGTERM);
      EXPECT_EQ(service_->wait(30000), 0);
    }
    XprocTest::TearDown();
  }

  // The box of the refused log-on, once shown (null after `ms`).
  QMessageBox *waitForRefusal(int ms) {
    if (!QTest::qWaitFor([this] { return dialog_->rejectedBox() != nullptr && dialog_->rejectedBox()->isVisible(); }, ms))
      return nullptr;
    return dialog_->rejectedBox();
  }
  bool waitConnected(int ms) {
    // Logged on: connected, and the service's first state is on the tray.
    return QTest::qWaitFor(
        [this] {
          return dialog_->client().connected() && dialog_->tray().toolTip() == "Keltrane-Alerter (All Services Ok!)";
        },
        ms);
  }
  void giveKey() {
    std::filesystem::copy_file(kdc_->serviceKeytab(), keytab_, std::filesystem::copy_options::overwrite_existing);
  }
  // A refusal is unsigned: the box says whose unverified words it holds
  // (the address that answered), never "the service refused".
  std::string expectedBox(int retrySeconds) const {
    return "Authentication failed,\r\n\r\nThe log-on was refused by an unverified answer from 127.0.0.1 port " +
           std::to_string(port_) +
           ": it carries no signature of the Keltrane service, so any program on the way could have sent it. Its "
           "words (unverified): \"the service has no Kerberos key (its keytab is missing or empty)\".\r\n\r\nIf "
           "the service sent it: The service needs the key of keltrane/localhost@KT.TEST in its keytab (its App "
           "value \"AlerterKeytab\"), or the Service Principal under Configure must name one whose key it "
           "has.\r\n\r\nThe alerter tries again every " +
           std::to_string(retrySeconds) + " seconds, and at once when you press OK under Configure.";
  }
  std::string logLine() const {
    return "(Alerter) AlertTCPReceiver auth failure for host 127.0.0.1: the service has no Kerberos key: its keytab " +
           keytab_ + " is missing or empty; give it the service principal's key (";
  }

  std::unique_ptr<kttest::TestKdc> kdc_;
  uint16_t port_ = 0;
  std::string keytab_;
  std::unique_ptr<Child> service_;
  std::unique_ptr<CKeltraneAlerterDlg> dialog_;
};

TEST_F(AlerterLogOn, AMissingKeyIsNamedInTheBoxAndTheLogAndTheAlerterLogsOnByItselfOnceItIsGiven) {
  // A short wait between attempts keeps the test short; the program waits 30 s.
  dialog_ = std::make_unique<CKeltraneAlerterDlg>(alerter::AlerterClientThread::Options{1000, 10000, 4000});
  QMessageBox *box = waitForRefusal(30000);
  ASSERT_NE(box, nullptr) << service_->output();
  EXPECT_EQ(box->text().toStdString(), expectedBox(4));
  EXPECT_EQ(box->windowTitle(), "Keltrane Alerter");
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = box->grab().toImage();
  EXPECT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/alerter_logon_no_key.png"));
  int ink = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) ink += qGray(shot.pixel(x, y)) < 80 ? 1 : 0;
  EXPECT_GT(ink, 500) << "the box's lines of text are on the picture";
  EXPECT_TRUE(log_->waitFor(logLine(), 5000));
  EXPECT_FALSE(dialog_->client().connected());
  EXPECT_TRUE(dialog_->client().logOnFailed());

  // Refused again after the wait: the same box, no second one. (The
  // service logs one failure line a minute for a peer, so the alerter's own
  // count of refusals tells the second one.)
  const int refusals = dialog_->client().refusals();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->client().refusals() > refusals; }, 30000));
  EXPECT_EQ(dialog_->rejectedBox(), box);
  EXPECT_EQ(box->text().toStdString(), expectedBox(4));

  // The key given: the alerter logs on by itself, and the box goes.
  giveKey();
  EXPECT_TRUE(waitConnected(30000)) << service_->output();
  EXPECT_TRUE(QTest::qWaitFor([this] { return dialog_->rejectedBox() == nullptr; }, 5000));
  EXPECT_FALSE(dialog_->client().logOnFailed());
  EXPECT_TRUE(log_->waitFor("(Alerter) AlertTCPReceiver 127.0.0.1, logged on as ", 5000));
}

TEST_F(AlerterLogOn, ConfigureOkAfterARefusalTriesAgainAtOnce) {
  dialog_ = std::make_unique<CKeltraneAlerterDlg>();  // the program's own waits: 30 s between attempts
  QMessageBox *box = waitForRefusal(30000);
  ASSERT_NE(box, nullptr) << service_->output();
  EXPECT_EQ(box->text().toStdString(), expectedBox(30));
  giveKey();
  // Configure from the tray's menu (a right click on the tray's window), OK.
  QWidget *tray = dialog_->tray().window();
  ASSERT_NE(tray, nullptr);
  kttest::onPopupMenu([](QMenu *menu) { EXPECT_TRUE(kttest::clickMenuEntry(menu, "Configure")); });
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, tray->rect().center(), tray->mapToGlobal(tray->rect().center()));
  QApplication::sendEvent(tray, &rightClick);
  ASSERT_TRUE(QTest::qWaitFor([this] { return dialog_->isVisible(); }, 5000));
  auto *buttons = dialog_->findChild<QDialogButtonBox *>();
  ASSERT_NE(buttons, nullptr);
  QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_FALSE(dialog_->isVisible());
  // Well inside the 30 s the alerter would otherwise wait.
  EXPECT_TRUE(waitConnected(10000)) << service_->output();
  EXPECT_TRUE(QTest::qWaitFor([this] { return dialog_->rejectedBox() == nullptr; }, 5000));
}

// Without a Kerberos ticket: one box says so and what to do (no second
// box after it), and the alerter tries again on its own while the box is
// open; Ctrl+C in the box puts its words on the clipboard.
TEST_F(AlerterLogOn, WithoutATicketOneBoxSaysSoAndTheAlerterTriesAgainWhileItIsOpen) {
  setenv("KRB5CCNAME", ("FILE:" + root_.path() + "/krb/none.ccache").c_str(), 1);
  // A short wait between attempts keeps the test short; the program waits 30 s.
  dialog_ = std::make_unique<CKeltraneAlerterDlg>(alerter::AlerterClientThread::Options{1000, 10000, 2000});
  QMessageBox *box = waitForRefusal(30000);
  ASSERT_NE(box, nullptr) << service_->output();
  EXPECT_EQ(box->windowTitle(), "Keltrane Alerter");
  EXPECT_EQ(box->text().toStdString().rfind("Error (Auth Module): AcquireCreds failed: you have no Kerberos ticket, "
                                            "or it has expired: get one with kinit (",
                                            0),
            0u)
      << box->text().toStdString();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  EXPECT_TRUE(box->grab().toImage().save(QString(KT_SCREENSHOT_DIR) + "/alerter_no_ticket.png"));

  // The tries go on while the box stays open (the service says a failed
  // log-on of one peer once a minute, so the alerter's own count tells).
  const int tries = dialog_->client().logOnTries();
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog_->client().logOnTries() >= tries + 2; }, 30000))
      << "no try while the box is open";
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(dialog_->rejectedBox(), box);
  int boxes = 0;
  for (QWidget *w : QApplication::topLevelWidgets()) boxes += qobject_cast<QMessageBox *>(w) != nullptr && w->isVisible();
  EXPECT_EQ(boxes, 1) << "one box for the failure";

  QGuiApplication::clipboard()->clear();
  box->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(box));
  QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
  const std::string rule = "---------------------------\n";
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            rule + "Keltrane Alerter\n" + rule + box->text().toStdString() + "\n" + rule + "OK\n" + rule);
}

}  // namespace
