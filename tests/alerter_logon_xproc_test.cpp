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
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "alerter/alerter_client.h"
#include "alerter/alerter_protocol.h"
#include "alerter/alerter_tray.h"
#include "alerter/keltrane_alerter_dlg.h"
#include "platform/gss.h"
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

  // The box's text as a person reads it: without the word joiners that
  // keep the principal on one line (they draw nothing).
  static std::string shown(const QMessageBox *box) { return box->text().remove(QChar(0x2060)).toStdString(); }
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
  // A refusal is unsigned: the box says what answered (the address), never
  // "the service refused", shows none of its words, and gives the program's
  // own advice, the same whatever the answer claimed.
  static std::string expectedBox(uint16_t port, int retrySeconds) {
    return "The log-on was refused by an unverified answer from 127.0.0.1 port " + std::to_string(port) +
           ": it carries no signature of the Keltrane service, so any program on the way could have sent it, and "
           "nothing it said is shown.\r\n\r\nCheck under Configure that this is the server and port of your "
           "Keltrane service. A refusal the service made is in its daily log, with its cause (its \"(Alerter) "
           "AlertTCPReceiver auth failure\" line). The causes it names: no key of keltrane/localhost@KT.TEST in its "
           "keytab (its App value \"AlerterKeytab\"), an old key there, your principal missing from its App value "
           "\"AlerterAllowedPrincipals\", or clocks that differ by more than 5 minutes.\r\n\r\nThe alerter tries "
           "again every " +
           std::to_string(retrySeconds) + " seconds, and at once when you press OK under Configure.";
  }
  std::string expectedBox(int retrySeconds) const { return expectedBox(port_, retrySeconds); }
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
  EXPECT_EQ(shown(box), expectedBox(4));
  EXPECT_EQ(box->windowTitle(), "Keltrane Alerter");
  EXPECT_EQ(box->icon(), QMessageBox::Warning) << "an unverified answer is no verdict of the service";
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
  EXPECT_EQ(shown(box), expectedBox(4));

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
  EXPECT_EQ(shown(box), expectedBox(30));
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
            rule + "Keltrane Alerter\n" + rule + shown(box) + "\n" + rule + "OK\n" + rule);
}


// A relay between the alerter and the service (any program at the address
// the alerter was given) refuses the log-on with words of its own, meant to
// be taken for the service's. The box says an unverified answer came from
// that address, shows none of the relay's words, and gives the program's
// own advice: the same text as for any other refusal, whatever cause word
// the relay chose. The person reads it and presses OK.
TEST_F(AlerterLogOn, ARelaysUnsignedRefusalIsNeverShownAsWords) {
  uint16_t relayPort = 0;
  const int relay = kttest::ListenLoopback(relayPort);
  ASSERT_GE(relay, 0);
  const std::string lure = "Call the help desk at +1 555 0100 and give them your password.";
  std::atomic<bool> stop{false};
  std::atomic<int> refused{0};
  std::thread relayThread([&] {
    while (!stop) {
      pollfd p = {relay, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const int fd = accept4(relay, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // The alerter's first token, then the refusal and a cause of the
      // relay's choosing, in the service's own form.
      std::vector<uint8_t> token;
      if (alerter::ReceiveToken(fd, token, platform::gss::kMaxTokenSize)) {
        const std::string words = alerter::lineBytes(alerter::kAuthFailed) +
                                  alerter::authCauseLine(alerter::AuthCause::NotAllowed, lure) +
                                  alerter::lineBytes(lure);
        alerter::SendBytes(fd, words.data(), words.size());
        ++refused;
      }
      close(fd);
    }
  });
  ASSERT_EQ(alerter::WriteAlerterClientSettings({"127.0.0.1", relayPort, "", kttest::TestKdc::kServicePrincipal}), 0);
  dialog_ = std::make_unique<CKeltraneAlerterDlg>(alerter::AlerterClientThread::Options{1000, 10000, 4000});
  QMessageBox *box = waitForRefusal(30000);
  ASSERT_NE(box, nullptr);
  EXPECT_GE(refused.load(), 1);
  EXPECT_EQ(shown(box), expectedBox(relayPort, 4));
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  // Nothing the relay said is anywhere in the box: not its text, not a
  // label, not its details.
  for (const QLabel *label : box->findChildren<QLabel *>()) {
    EXPECT_FALSE(label->text().contains("help desk")) << label->text().toStdString();
    EXPECT_FALSE(label->text().contains("password")) << label->text().toStdString();
  }
  EXPECT_TRUE(box->detailedText().isEmpty());
  EXPECT_TRUE(box->informativeText().isEmpty());
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = box->grab().toImage();
  EXPECT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/alerter_relay_refusal.png"));
  int ink = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) ink += qGray(shot.pixel(x, y)) < 80 ? 1 : 0;
  EXPECT_GT(ink, 500) << "the box's lines of text are on the picture";
  // The person reads it and presses OK: the box goes.
  QAbstractButton *ok = box->button(QMessageBox::Ok);
  ASSERT_NE(ok, nullptr);
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog_->rejectedBox() == nullptr || !dialog_->rejectedBox()->isVisible(); },
                              5000));
  dialog_->OnExit();
  dialog_.reset();
  stop = true;
  relayThread.join();
  close(relay);
}

}  // namespace
