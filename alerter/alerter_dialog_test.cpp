// The tray alerter's dialog under the offscreen platform: state messages
// drive the tray icon, its animation, balloon and tooltip; an empty server
// name keeps the dialog up without connecting; "Launch Web" follows the web
// address; OK reconnects only when the server or port changed; a second
// Keltrane-Alerter ends at once.
#include "alerter/keltrane_alerter_dlg.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <map>
#include <vector>

#include "alerter/alerter_icons.h"
#include "alerter/alerter_protocol.h"
#include "alerter/alerter_tray.h"
#include "platform/gss.h"
#include "tests/kdc_fixture.h"
#include "tests/number_paste.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace alerter {
namespace {

void writeSettings(const ClientSettings &s) { ASSERT_EQ(WriteAlerterClientSettings(s), 0); }

// A listener that only counts the connections made to it.
class CountingListener {
 public:
  CountingListener() { fd_ = kttest::ListenLoopback(port_); }
  ~CountingListener() {
    for (int c : accepted_) close(c);
    close(fd_);
  }
  uint16_t port() const { return port_; }
  // Connections accepted so far, waiting up to `ms` for one more.
  int count(int ms) {
    pollfd p = {fd_, POLLIN, 0};
    while (poll(&p, 1, ms) == 1) {
      accepted_.push_back(accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
      ms = 0;
    }
    return static_cast<int>(accepted_.size());
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<int> accepted_;
};

class AlerterDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    // No Kerberos set-up: a log-on fails at its first step, which these
    // tests never reach with a real server.
    setenv("KRB5_CONFIG", (root_.path() + "/none.conf").c_str(), 1);
  }
  void post(int code) {
    ASSERT_TRUE(platform::ui::PostMsg(dialog_->handle(), kMsgAlerterState, 0, code));
    QApplication::processEvents();
  }
  kttest::TestRoot root_;
  std::unique_ptr<CKeltraneAlerterDlg> dialog_;
};

TEST_F(AlerterDialogTest, StateMessagesDriveTheTrayIconItsAnimationAndTheTooltip) {
  writeSettings({"", 12346, "", ""});
  dialog_ = std::make_unique<CKeltraneAlerterDlg>();
  AlerterTray &tray = dialog_->tray();
  EXPECT_EQ(tray.iconId(), kIconDisconnected);
  EXPECT_EQ(tray.toolTip(), "Keltrane Alerter");

  post(1);
  EXPECT_TRUE(dialog_->animating());
  EXPECT_GE(tray.iconId(), kIconCriticalFirst);
  EXPECT_LE(tray.iconId(), kIconCriticalLast);
  EXPECT_EQ(tray.toolTip(), "Keltrane-Alerter (Services in Critical!)");
  EXPECT_EQ(tray.balloon(), "Services in Critical!");
  std::set<int> seen;
  for (int i = 0; i < 60 && seen.size() < 5; ++i) {
    QTest::qWait(20);
    seen.insert(tray.iconId());
  }
  EXPECT_EQ(seen, (std::set<int>{131, 132, 133, 134, 135}));
  if (QWidget *w = tray.window()) w->grab().save(QString(KT_BUILD_DIR) + "/alerter-critical.png");

  post(0);
  EXPECT_FALSE(dialog_->animating());
  EXPECT_EQ(tray.iconId(), kIconOk);
  EXPECT_EQ(tray.toolTip(), "Keltrane-Alerter (All Services Ok!)");
  QTest::qWait(250);
  EXPECT_EQ(tray.iconId(), kIconOk);

  post(2);
  EXPECT_TRUE(dialog_->animating());
  EXPECT_GE(tray.iconId(), kIconWarningFirst);
  post(5);
  EXPECT_FALSE(dialog_->animating());
  EXPECT_EQ(tray.iconId(), kIconError);
  EXPECT_EQ(tray.toolTip(), "Keltrane-Alerter (unknown)");
  EXPECT_EQ(tray.balloon(), "unknown");

  // Without a desktop tray the small window shows the same icon.
  if (QWidget *w = tray.window()) {
    post(0);
    const QImage shot = w->grab().toImage();
    shot.save(QString(KT_BUILD_DIR) + "/alerter-ok.png");
    const QLabel *icon = w->findChild<QLabel *>();
    ASSERT_NE(icon, nullptr);
    const QPoint probe = icon->geometry().topLeft() + QPoint(16, 8);  // the image's fill, above its mark
    EXPECT_EQ(QColor(shot.pixel(probe * shot.devicePixelRatio())), AlerterIconColor(kIconOk));
  }
}

// Each state has its own picture, mostly of its colour, at the tray's sizes
// and their double; the animation's frames
// pulse (no two neighbours alike, the middle one brightest).
TEST(AlerterIcons, EachStateHasItsOwnImageAndTheFramesPulse) {
  kttest::qtApp();
  const int states[] = {kIconProgram, kIconOk, kIconDisconnected, kIconConnected, kIconError, kIconCriticalFirst + 2,
                        kIconWarningFirst + 2};
  for (int size : {16, 32}) {
    std::vector<QImage> pictures;
    for (int id : states) {
      const QImage image = AlerterIcon(id).pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(image.width(), size) << id;
      std::map<QRgb, int> count;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
          if (qAlpha(image.pixel(x, y)) == 255) ++count[image.pixel(x, y)];
      const auto most = std::max_element(count.begin(), count.end(),
                                         [](const auto &a, const auto &b) { return a.second < b.second; });
      ASSERT_NE(most, count.end()) << id;
      EXPECT_EQ(QColor(most->first).rgb(), AlerterIconColor(id).rgb()) << id << " at " << size;
      for (const QImage &other : pictures) EXPECT_NE(image, other) << id;
      pictures.push_back(image);
    }
  }
  for (int first : {kIconCriticalFirst, kIconWarningFirst}) {
    auto alpha = [](int id) { return qAlpha(AlerterIcon(id).pixmap(32, 32).toImage().pixel(16, 16)); };
    EXPECT_LT(alpha(first), alpha(first + 1));
    EXPECT_LT(alpha(first + 1), alpha(first + 2));
    EXPECT_GT(alpha(first + 2), alpha(first + 3));
    EXPECT_GT(alpha(first + 3), alpha(first + 4));
  }
}

TEST_F(AlerterDialogTest, EmptyServerNameKeepsTheDialogUpAndConnectsNowhere) {
  writeSettings({"", 12346, "", ""});
  dialog_ = std::make_unique<CKeltraneAlerterDlg>();
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_FALSE(dialog_->client().running());
  dialog_->grab().save(QString(KT_BUILD_DIR) + "/alerter-dialog.png");
}

// The port field checks typed and pasted text alike: each paste text, by
// each way of pasting into the focused field of the shown dialog, is taken
// as the number alone or refused (the text kept, a balloon naming the
// range); an emptied port keeps OK disabled with the range said under it;
// OK stores exactly the number taken (read back from the store).
TEST_F(AlerterDialogTest, ThePortFieldChecksItsPastesAndOkStoresTheNumberTaken) {
  const std::string range = kttest::RangeText(0, 65535);
  for (const kttest::NumberPaste &c : kttest::NumberPastes(0, 65535)) {
    for (const kttest::PasteBy by : kttest::PasteWays()) {
      SCOPED_TRACE("\"" + c.Pasted + "\" by " + kttest::PasteByName(by));
      writeSettings({"", 12346, "", ""});
      dialog_ = std::make_unique<CKeltraneAlerterDlg>();
      ASSERT_TRUE(dialog_->isVisible());
      dialog_->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
      QLineEdit *port = dialog_->portEdit();
      QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(4, port->height() / 2));
      ASSERT_EQ(QApplication::focusWidget(), port);
      ASSERT_EQ(port->text(), "12346");
      if (c.Emptied) {
        QTest::keyClick(port, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(port, Qt::Key_Delete);
      }
      const QString held = port->text();
      kttest::PasteOver(port, QString::fromStdString(c.Pasted), by);
      EXPECT_EQ(port->text().toStdString(), c.Taken ? c.Shown : held.toStdString());
      const QString balloon = console::consoleToolTip().Text();
      if (c.Taken || c.Pasted.empty()) EXPECT_TRUE(balloon.isEmpty()) << balloon.toStdString();
      else EXPECT_TRUE(balloon.contains(QString::fromStdString(range))) << balloon.toStdString();
      if (c.Emptied) {
        EXPECT_FALSE(dialog_->okButton()->isEnabled());
        EXPECT_TRUE(dialog_->portHint()->isVisible());
        EXPECT_TRUE(dialog_->portHint()->text().contains(QString::fromStdString(range)))
            << dialog_->portHint()->text().toStdString();
        QTest::keyClick(port, Qt::Key_Return);  // the disabled OK is not pressed
        EXPECT_TRUE(dialog_->isVisible());
      } else {
        EXPECT_FALSE(dialog_->portHint()->isVisible());
        ASSERT_TRUE(dialog_->okButton()->isEnabled());
        QTest::mouseClick(dialog_->okButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog_->isVisible());
      }
      ClientSettings stored;
      ASSERT_EQ(ReadAlerterClientSettings(stored), 0);
      EXPECT_EQ(stored.ServerPort, c.Taken ? std::stoul(c.Shown) : 12346u);
      console::consoleToolTip().Hide();
      dialog_.reset();
    }
  }
}

TEST_F(AlerterDialogTest, LaunchWebNeedsARealAddressAndIsTheMenusDefault) {
  for (const auto &[text, enabled] : std::vector<std::pair<QString, bool>>{
           {"", false}, {"HTTP://", false}, {"http://", false}, {"http://monitor/", true}, {"monitor", true}})
    EXPECT_EQ(LaunchWebEnabled(text), enabled) << text.toStdString();
  writeSettings({"", 12346, "HTTP://", ""});
  dialog_ = std::make_unique<CKeltraneAlerterDlg>();
  QMenu *menu = dialog_->trayMenu();
  const QList<QAction *> actions = menu->actions();
  ASSERT_EQ(actions.size(), 4);
  EXPECT_EQ(actions[0]->text(), "Launch Web");
  EXPECT_EQ(actions[1]->text(), "Configure");
  EXPECT_TRUE(actions[2]->isSeparator());
  EXPECT_EQ(actions[3]->text(), "Exit");
  EXPECT_EQ(menu->defaultAction(), actions[0]);
  emit menu->aboutToShow();
  EXPECT_FALSE(actions[0]->isEnabled());
  dialog_->webEdit()->setText("http://monitor.example/");
  emit menu->aboutToShow();
  EXPECT_TRUE(actions[0]->isEnabled());
}

TEST_F(AlerterDialogTest, OkReconnectsOnlyWhenServerOrPortChanged) {
  // A realm, so the log-on gets as far as waiting for the server's token
  // (which these listeners never send).
  kttest::TestKdc kdc(root_.path() + "/krb");
  ASSERT_TRUE(kdc.startWithAccountTicket()) << kdc.failure();
  CountingListener first;
  CountingListener second;
  writeSettings({"127.0.0.1", first.port(), "", kttest::TestKdc::kServicePrincipal});
  dialog_ = std::make_unique<CKeltraneAlerterDlg>();
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_TRUE(dialog_->client().running());
  EXPECT_EQ(first.count(5000), 1);

  // Only the web address changes: written, the connection untouched.
  dialog_->OnConfigure();
  dialog_->webEdit()->setText("http://monitor.example/");
  QTest::keyClick(dialog_.get(), Qt::Key_Return);
  EXPECT_FALSE(dialog_->isVisible());
  ClientSettings stored;
  ReadAlerterClientSettings(stored);
  EXPECT_EQ(stored.WebAddress, "http://monitor.example/");
  EXPECT_EQ(first.count(300), 1);

  // A new port: the same thread connects there.
  dialog_->OnConfigure();
  dialog_->portEdit()->setText(QString::number(second.port()));
  QTest::keyClick(dialog_.get(), Qt::Key_Return);
  EXPECT_EQ(second.count(5000), 1);
  EXPECT_EQ(first.count(0), 1);
  EXPECT_TRUE(dialog_->client().running());

  // Cancel puts the stored settings back into the edits.
  dialog_->OnConfigure();
  dialog_->serverEdit()->setText("elsewhere");
  QTest::keyClick(dialog_.get(), Qt::Key_Escape);
  EXPECT_EQ(dialog_->serverEdit()->text(), "127.0.0.1");
  dialog_.reset();
}

// Waits up to `ms` for `pred`, letting the dialog's events run.
bool waitUntil(const std::function<bool()> &pred, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (pred()) return true;
    QTest::qWait(20);
  }
  return pred();
}

// A service that logs the alerter on, says "All Services Ok!", then goes
// silent (it neither answers the alerter's renewed GetState nor closes):
// within the alerter's interval the tray no longer says all is well, but
// that the state is unknown and why; and an alerter whose service is not
// there says so instead of a silent grey icon.
TEST_F(AlerterDialogTest, TheTrayLeavesAllServicesOkWhenItsServiceGoesSilentAndSaysWhy) {
  kttest::TestKdc kdc(root_.path() + "/krb");
  ASSERT_TRUE(kdc.startWithAccountTicket()) << kdc.failure();
  uint16_t port = 0;
  const int listener = kttest::ListenLoopback(port);
  ASSERT_GE(listener, 0);
  writeSettings({"127.0.0.1", port, "", kttest::TestKdc::kServicePrincipal});
  dialog_ = std::make_unique<CKeltraneAlerterDlg>(AlerterClientThread::Options{200, 500, 1000, 3000});
  AlerterTray &tray = dialog_->tray();

  // The service's side: log-on, then one signed "State 0".
  std::atomic<int> served{-1};
  std::thread service([&] {
    pollfd p = {listener, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return;
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    platform::gss::AcceptorContext ctx(kdc.serviceKeytab());
    if (fd < 0 || !ctx.acquire()) return;
    std::vector<uint8_t> in, out;
    for (bool done = false; !done;)
      if (!ReceiveToken(fd, in, platform::gss::kMaxTokenSize) || !ctx.step(in, out, done) || !SendToken(fd, out))
        return;
    const std::string text = signedStateText(0, 0);
    std::vector<uint8_t> mic;
    if (!ctx.sign(std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()), mic)) return;
    const std::string line = signedStateLine(0, mic);
    SendBytes(fd, line.data(), line.size());
    served = fd;  // held open, silent
  });
  ASSERT_TRUE(waitUntil([&] { return tray.toolTip() == "Keltrane-Alerter (All Services Ok!)"; }, 15000))
      << tray.toolTip().toStdString();
  const auto ok = std::chrono::steady_clock::now();
  EXPECT_EQ(tray.iconId(), kIconOk);
  const QString unknown = "Keltrane-Alerter (State unknown: the Keltrane service at 127.0.0.1 port " +
                          QString::number(port) + " sent no state for 3 s; connecting again)";
  ASSERT_TRUE(waitUntil([&] { return tray.toolTip() == unknown; }, 6000)) << tray.toolTip().toStdString();
  EXPECT_LT(std::chrono::steady_clock::now() - ok, std::chrono::milliseconds(4500));
  EXPECT_EQ(tray.iconId(), kIconError);
  EXPECT_EQ(tray.balloon().toStdString(), unknown.mid(18).chopped(1).toStdString());
  if (QWidget *w = tray.window()) w->grab().save(QString(KT_BUILD_DIR) + "/alerter-unknown.png");
  service.join();
  if (served >= 0) close(served);

  // Now nothing listens there: the tray says it cannot connect, and why.
  close(listener);
  ASSERT_TRUE(waitUntil([&] { return tray.toolTip().contains("cannot connect"); }, 6000))
      << tray.toolTip().toStdString();
  EXPECT_EQ(tray.toolTip(), "Keltrane-Alerter (State unknown: cannot connect to the Keltrane service at 127.0.0.1 "
                            "port " + QString::number(port) + ": Connection refused; trying again every 500 ms)");
  dialog_.reset();
}

TEST(AlerterProgram, ASecondStartEndsAtOnceWhileTheFirstRuns) {
  kttest::TestRoot root;
  ASSERT_EQ(WriteAlerterClientSettings({"", 12346, "", ""}), 0);
  kttest::Child first("Keltrane-Alerter", {});
  ASSERT_TRUE(first.waitForLine("Keltrane Alerter icon 136", 20000)) << first.output();
  kttest::Child second("Keltrane-Alerter", {});
  EXPECT_EQ(second.wait(10000), 0);
  EXPECT_EQ(first.wait(200), -1);  // still running
  first.kill(SIGTERM);
  first.wait(5000);
}

}  // namespace
}  // namespace alerter
