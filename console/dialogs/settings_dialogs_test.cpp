// The settings dialogs filled from a prepared store, edited through their
// widgets, and the store checked after OK (and unchanged after Cancel); the
// requests that tell the other apps reach the aquirer app's pipe.
#include "console/dialogs/settings_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/config/app_settings.h"
#include "console/config/pipe_helper.h"
#include "console/dialogs/access_list_editor.h"
#include "console/dialogs/access_list_rules.h"
#include "platform/net.h"
#include "console/helpers/console_helpers.h"
#include "console/helpers/edit_lock.h"
#include "core/shared_app_table.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/ui_message_box.h"
#include "tests/cut_texts.h"
#include "tests/number_paste.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
#include "tests/request_sink.h"
#include "tests/test_root.h"

namespace console {
namespace {

using kttest::child;
constexpr auto type = kttest::typeInto;
constexpr auto click = kttest::clickButton;

namespace names = dialog_names;
using Bytes = std::vector<uint8_t>;

config::AccessListEntry entry(const char *network, const char *netmask) {
  return {*platform::net::parseDottedQuad(network), *platform::net::parseDottedQuad(netmask)};
}

// One answer to a message box: the button, and whether its check box is ticked.
struct Answer {
  QMessageBox::StandardButton button = QMessageBox::Ok;
  bool tick = false;
};

// Runs `act`, answering the boxes that show in turn from `answers` (then OK),
// and returns "<title>: <text>" of each box.
std::vector<std::string> answering(const std::function<void()> &act, std::deque<Answer> answers = {}) {
  std::vector<std::string> texts;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    texts.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
    Answer a;
    if (!answers.empty()) {
      a = answers.front();
      answers.pop_front();
    }
    if (a.tick && box->checkBox() != nullptr) box->checkBox()->setChecked(true);
    box->button(a.button)->click();
  });
  timer.start(5);
  act();
  return texts;
}

// Clicks a check box on its indicator (a wide box takes clicks only on its
// indicator and text).
void tick(QWidget &d, const char *name) {
  auto *box = child<QCheckBox>(d, name);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

std::vector<std::string> rows(QWidget &d) {
  std::vector<std::string> out;
  auto *list = child<QTreeWidget>(d, AccessListEditor::kListName);
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    out.push_back(list->topLevelItem(i)->text(1).toStdString() + "/" + list->topLevelItem(i)->text(2).toStdString());
  return out;
}

// Adds a network through the edits and Add, answering the boxes.
std::vector<std::string> add(QWidget &d, const char *network, const char *netmask, std::deque<Answer> answers = {}) {
  type(d, AccessListEditor::kNetworkName, network);
  type(d, AccessListEditor::kNetmaskName, netmask);
  return answering([&] { click(d, AccessListEditor::kAddName); }, std::move(answers));
}

class SettingsDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    EditLockFlags = 0;
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key),
              platform::registry::Status::Success);
    SharedAppTable *table = GetSharedAppTable();
    ASSERT_NE(table, nullptr);
    table->ServerPipeCount = 3;
    sink_ = std::make_unique<kttest::RequestSink>("KTRnamedpipe" + platform::process::userName() + "3");
    ASSERT_TRUE(sink_->valid());
    PipeHelper::InitPipeHelperLock();
    ASSERT_EQ(PipeHelper::OpenClientPipe(5), 0);
    InstallDoNotAskStore();
  }
  void TearDown() override {
    EditLockFlags = 0;
    PipeHelper::CloseClientPipe();
    platform::ui::setDoNotAskStore(nullptr);
    sink_.reset();
  }
  // The requests received so far, once `n` arrived (bounded wait).
  std::vector<Bytes> requests(size_t n) { return sink_->waitFor(n); }

  kttest::TestRoot root_;
  std::unique_ptr<kttest::RequestSink> sink_;
};

TEST_F(SettingsDialogsTest, PassiveSettingsEditedAndStoredThenListenersRestart) {
  config::PassiveSettings before{1, 2000, 2001, "secret1",
                                 {entry("10.0.0.0", "255.0.0.0"), entry("192.168.1.0", "255.255.255.0")}};
  ASSERT_EQ(config::WritePassiveSettings(before), 0);
  CPassiveDialog d;
  d.show();
  EXPECT_EQ(rows(d), (std::vector<std::string>{"192.168.1.0/255.255.255.0", "10.0.0.0/255.0.0.0"}));
  EXPECT_EQ(child<QLineEdit>(d, names::kSecret)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(child<QLineEdit>(d, names::kSecret)->text(), "secret1");

  // Refusals keep the dialog open and store nothing.
  EXPECT_EQ(add(d, "10.0.0.1", "255.255.255.0"), (std::vector<std::string>{"Keltrane: Not a valid network."}));
  EXPECT_EQ(add(d, "10.1.1.0", "255.0.255.0"), (std::vector<std::string>{"Keltrane: The Netmask is not valid!"}));
  EXPECT_EQ(add(d, "172.16.0.0", "255.255.0.0", {{QMessageBox::Cancel}}).size(), 1u);  // large block, Cancel
  EXPECT_EQ(rows(d).size(), 2u);
  EXPECT_EQ(add(d, "172.16.0.0", "255.255.0.0", {{QMessageBox::Ok}}).size(), 1u);
  EXPECT_TRUE(add(d, "10.9.0.0", "255.255.128.0").empty());
  EXPECT_TRUE(child<QLineEdit>(d, AccessListEditor::kNetworkName)->text().isEmpty());
  child<QTreeWidget>(d, AccessListEditor::kListName)->topLevelItem(2)->setSelected(true);  // 192.168.1.0
  click(d, AccessListEditor::kDeleteName);

  // A port that is no number of the range keeps OK disabled, the field and
  // the range said under the fields.
  struct PortRefusal {
    const char *dataPort, *commandPort, *hint;
  } portRefusals[] = {
      {"65535", "3001", "TCP Port (Data): "},
      {"0", "3001", "TCP Port (Data): "},
      {"3000", "", "TCP Port (Commands): "},
  };
  for (const PortRefusal &r : portRefusals) {
    type(d, names::kPort, r.dataPort);
    type(d, names::kCommandPort, r.commandPort);
    EXPECT_FALSE(child<QPushButton>(d, names::kOk)->isEnabled()) << r.dataPort << " " << r.commandPort;
    const QString hint = child<QLabel>(d, names::kNumberHint)->text();
    EXPECT_TRUE(hint.startsWith(r.hint) && hint.contains("Enter a number from 1 to 65534.")) << hint.toStdString();
    EXPECT_TRUE(answering([&] { click(d, names::kOk); }).empty());
    EXPECT_TRUE(d.isVisible());
  }
  struct Refusal {
    const char *dataPort, *commandPort;
    std::string secret;
    const char *message;
  } refusals[] = {
      {"3000", "3001", "abcde", "Keltrane: Shared Secret must be between 6 and 50 chars"},
      {"3000", "3001", std::string(50, 's'), "Keltrane: Shared Secret must be between 6 and 50 chars"},
  };
  for (const Refusal &r : refusals) {
    type(d, names::kPort, r.dataPort);
    type(d, names::kCommandPort, r.commandPort);
    type(d, names::kSecret, QString::fromStdString(r.secret));
    EXPECT_EQ(answering([&] { click(d, names::kOk); }), (std::vector<std::string>{r.message}));
    EXPECT_TRUE(d.isVisible());
  }
  config::PassiveSettings stored;
  ASSERT_EQ(config::ReadPassiveSettings(stored), 0);
  EXPECT_EQ(stored, before);
  EXPECT_TRUE(sink_->take().empty());

  type(d, names::kPort, "65534");
  type(d, names::kCommandPort, "12ab");
  type(d, names::kSecret, QString(49, 'k'));
  EXPECT_TRUE(answering([&] { click(d, names::kOk); }).empty());
  EXPECT_FALSE(d.isVisible());
  ASSERT_EQ(config::ReadPassiveSettings(stored), 0);
  EXPECT_EQ(stored.Enabled, 1);
  EXPECT_EQ(stored.TcpPort, 65534);
  EXPECT_EQ(stored.SecondPort, 12);
  EXPECT_EQ(stored.SharedSecret, std::string(49, 'k'));
  EXPECT_EQ(stored.AccessList, (std::vector<config::AccessListEntry>{entry("10.9.0.0", "255.255.128.0"),
                                                                    entry("172.16.0.0", "255.255.0.0"),
                                                                    entry("10.0.0.0", "255.0.0.0")}));
  EXPECT_EQ(requests(1), (std::vector<Bytes>{{13}}));
}

// A setting without a secret offers a strong one (128 random bits, another
// each time), which Show lets the person read to give it to the agents; a
// short secret typed is warned of beside the edit (an admitted address can
// test guesses offline) but may still be stored.
TEST_F(SettingsDialogsTest, ANewSettingOffersAStrongSecretAndAShortOneIsWarnedOf) {
  ASSERT_EQ(config::WritePassiveSettings({1, 2000, 2001, "", {entry("10.0.0.0", "255.0.0.0")}}), 0);
  CPassiveDialog d;
  d.show();
  auto *secret = child<QLineEdit>(d, names::kSecret);
  auto *warning = child<QLabel>(d, names::kSecretWarning);
  const std::string offered = secret->text().toStdString();
  EXPECT_EQ(offered.size(), 32u);
  EXPECT_EQ(offered.find_first_not_of("0123456789abcdef"), std::string::npos) << offered;
  EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(warning->isVisible());
  tick(d, names::kShowSecret);
  EXPECT_EQ(secret->echoMode(), QLineEdit::Normal);

  type(d, names::kSecret, "guessme1");
  EXPECT_TRUE(warning->isVisible());
  EXPECT_NE(warning->text().indexOf("test guesses"), -1) << warning->text().toStdString();
  type(d, names::kSecret, QString(22, 'q'));
  EXPECT_FALSE(warning->isVisible());
  type(d, names::kSecret, "guessme1");
  EXPECT_TRUE(answering([&] { click(d, names::kOk); }).empty()) << "a warning, not a refusal";
  config::PassiveSettings stored;
  ASSERT_EQ(config::ReadPassiveSettings(stored), 0);
  EXPECT_EQ(stored.SharedSecret, "guessme1");

  // Shown again with the short secret stored: still warned of. A new empty
  // setting offers another secret than the first.
  d.show();
  EXPECT_TRUE(warning->isVisible());
  d.close();
  ASSERT_EQ(config::WritePassiveSettings({1, 2000, 2001, "", {entry("10.0.0.0", "255.0.0.0")}}), 0);
  d.show();
  EXPECT_EQ(secret->text().size(), 32);
  EXPECT_NE(secret->text().toStdString(), offered);
  EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
}

// Return in the Network Address or Netmask edit is Add, never the dialog's
// OK: a typed pair goes on top of the list and nothing is stored; with the
// netmask missing the box says so and the dialog stays. OK then stores the
// list with the pair added by Return.
TEST_F(SettingsDialogsTest, ReturnInTheAccessListEditsAddsTheAddressAndNeverAcceptsTheDialog) {
  config::PassiveSettings before{1, 2000, 2001, "secret1", {entry("10.0.0.0", "255.0.0.0")}};
  ASSERT_EQ(config::WritePassiveSettings(before), 0);
  CPassiveDialog d;
  d.show();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  auto *network = child<QLineEdit>(d, AccessListEditor::kNetworkName);
  auto *netmask = child<QLineEdit>(d, AccessListEditor::kNetmaskName);
  config::PassiveSettings stored;

  // The network alone, Return in its edit: the missing netmask is said.
  QTest::mouseClick(network, Qt::LeftButton);
  QTest::keyClicks(network, "10.2.0.0");
  EXPECT_EQ(answering([&] { QTest::keyClick(network, Qt::Key_Return); }),
            (std::vector<std::string>{"Keltrane: Network and Netmask must be present."}));
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.result(), 0);
  ASSERT_EQ(config::ReadPassiveSettings(stored), 0);
  EXPECT_EQ(stored, before);

  // With its netmask, Return in either edit adds the pair.
  QTest::mouseClick(netmask, Qt::LeftButton);
  QTest::keyClicks(netmask, "255.255.255.0");
  EXPECT_TRUE(answering([&] { QTest::keyClick(netmask, Qt::Key_Return); }).empty());
  EXPECT_EQ(rows(d), (std::vector<std::string>{"10.2.0.0/255.255.255.0", "10.0.0.0/255.0.0.0"}));
  QTest::mouseClick(network, Qt::LeftButton);
  QTest::keyClicks(network, "192.168.5.0");
  QTest::mouseClick(netmask, Qt::LeftButton);
  QTest::keyClicks(netmask, "255.255.255.0");
  QTest::mouseClick(network, Qt::LeftButton);
  EXPECT_TRUE(answering([&] { QTest::keyClick(network, Qt::Key_Enter, Qt::KeypadModifier); }).empty());
  EXPECT_EQ(rows(d).size(), 3u);
  EXPECT_TRUE(d.isVisible());
  ASSERT_EQ(config::ReadPassiveSettings(stored), 0);
  EXPECT_EQ(stored, before);
  EXPECT_TRUE(sink_->take().empty());

  click(d, names::kOk);
  EXPECT_FALSE(d.isVisible());
  ASSERT_EQ(config::ReadPassiveSettings(stored), 0);
  EXPECT_EQ(stored.AccessList, (std::vector<config::AccessListEntry>{entry("192.168.5.0", "255.255.255.0"),
                                                                    entry("10.2.0.0", "255.255.255.0"),
                                                                    entry("10.0.0.0", "255.0.0.0")}));
}

TEST_F(SettingsDialogsTest, PassiveClearedBoxStoresOnlyTheFlagAndCancelStoresNothing) {
  config::PassiveSettings before{1, 2000, 2001, "secret1", {entry("10.0.0.0", "255.0.0.0")}};
  ASSERT_EQ(config::WritePassiveSettings(before), 0);
  CPassiveDialog d;
  d.show();
  type(d, names::kPort, "3000");
  click(d, names::kCancel);
  config::PassiveSettings stored;
  config::ReadPassiveSettings(stored);
  EXPECT_EQ(stored, before);
  d.show();  // a new showing reads the store again
  EXPECT_EQ(child<QLineEdit>(d, names::kPort)->text(), "2000");

  tick(d, names::kEnable);
  EXPECT_FALSE(child<QLineEdit>(d, names::kPort)->isEnabled());
  EXPECT_FALSE(child<QPushButton>(d, AccessListEditor::kAddName)->isEnabled());
  type(d, names::kPort, "0");  // not checked while the box is clear
  EXPECT_TRUE(answering([&] { click(d, names::kOk); }).empty());
  config::ReadPassiveSettings(stored);
  config::PassiveSettings want = before;
  want.Enabled = 0;
  EXPECT_EQ(stored, want);
  EXPECT_EQ(requests(1), (std::vector<Bytes>{{13}}));
}

TEST_F(SettingsDialogsTest, ViewOnlyUsersSeeEverySettingButChangeNothing) {
  ASSERT_EQ(config::WritePassiveSettings({1, 2000, 2001, "secret1", {entry("10.0.0.0", "255.0.0.0")}}), 0);
  ASSERT_EQ(config::WriteAlerterListenerSettings({1, 4000, {entry("10.0.0.0", "255.0.0.0")}}), 0);
  EditLockFlags = 1;
  CPassiveDialog passive;
  passive.show();
  EXPECT_EQ(child<QLineEdit>(passive, names::kPort)->text(), "2000");
  EXPECT_TRUE(child<QTreeWidget>(passive, AccessListEditor::kListName)->isEnabled());
  CAlerterDialog alerter;
  alerter.show();
  EXPECT_EQ(child<QLineEdit>(alerter, names::kPort)->text(), "4000");
  CLogSettingsDialog log;
  log.show();
  for (QDialog *d : std::initializer_list<QDialog *>{&passive, &alerter, &log})
    for (const char *name : {names::kEnable, names::kPort, names::kCommandPort, names::kSecret, names::kDebug,
                             names::kDeleteOld, names::kDays, names::kOk, AccessListEditor::kAddName,
                             AccessListEditor::kDeleteName, AccessListEditor::kNetworkName,
                             AccessListEditor::kNetmaskName}) {
      if (QWidget *w = d->findChild<QWidget *>(name)) {
        EXPECT_FALSE(w->isEnabled()) << d->windowTitle().toStdString() << " " << name;
      }
    }
  EXPECT_FALSE(child<QTreeWidget>(alerter, AccessListEditor::kListName)->isEnabled());
}

TEST_F(SettingsDialogsTest, LogSettingsStoredAndAppsTold) {
  ASSERT_EQ(config::WriteLogSettings({0, 1, 14}), 0);
  CLogSettingsDialog d;
  d.show();
  EXPECT_TRUE(child<QLineEdit>(d, names::kDays)->isEnabled());
  EXPECT_EQ(child<QLineEdit>(d, names::kDays)->text(), "14");
  tick(d, names::kDebug);
  tick(d, names::kDeleteOld);
  EXPECT_FALSE(child<QLineEdit>(d, names::kDays)->isEnabled());
  click(d, names::kCancel);
  config::LogSettings stored;
  config::ReadLogSettings(stored);
  EXPECT_EQ(stored, (config::LogSettings{0, 1, 14}));
  d.show();
  EXPECT_FALSE(child<QCheckBox>(d, names::kDebug)->isChecked());
  EXPECT_TRUE(child<QCheckBox>(d, names::kDeleteOld)->isChecked());

  // Deleting after less than a day waits with OK disabled, the range said
  // under the field; "abc" cannot be typed (the field stays empty).
  for (const char *days : {"0", "abc"}) {
    type(d, names::kDays, days);
    EXPECT_FALSE(child<QPushButton>(d, names::kOk)->isEnabled()) << days;
    const QString hint = child<QLabel>(d, names::kNumberHint)->text();
    EXPECT_TRUE(hint.startsWith("Days: ") && hint.contains("Enter a number from 1 to 2147483647.")) << hint.toStdString();
    EXPECT_TRUE(answering([&] { click(d, names::kOk); }).empty()) << days;
  }
  tick(d, names::kDebug);
  type(d, names::kDays, "7x");
  EXPECT_TRUE(answering([&] { click(d, names::kOk); }).empty());
  config::ReadLogSettings(stored);
  EXPECT_EQ(stored, (config::LogSettings{1, 1, 7}));
  EXPECT_EQ(requests(1), (std::vector<Bytes>{{14}}));

  // With deleting off, an unusable age keeps the stored one.
  d.show();
  tick(d, names::kDeleteOld);
  child<QLineEdit>(d, names::kDays)->setText("0");
  EXPECT_TRUE(answering([&] { click(d, names::kOk); }).empty());
  config::ReadLogSettings(stored);
  EXPECT_EQ(stored, (config::LogSettings{1, 0, 7}));
}

TEST_F(SettingsDialogsTest, AlerterSettingsStoredAndEveryAppAskedToRestartIt) {
  const config::AlerterListenerSettings before{1, 12346, {entry("10.0.0.0", "255.0.0.0"), entry("10.2.0.0", "255.255.255.0")}};
  ASSERT_EQ(config::WriteAlerterListenerSettings(before), 0);
  CAlerterDialog d;
  d.show();
  EXPECT_EQ(rows(d), (std::vector<std::string>{"10.2.0.0/255.255.255.0", "10.0.0.0/255.0.0.0"}));
  // Cancel drops the edits, and the next showing reads the store again.
  type(d, names::kPort, "4000");
  EXPECT_TRUE(add(d, "10.3.0.0", "255.255.255.0").empty());
  click(d, names::kCancel);
  config::AlerterListenerSettings afterCancel;
  config::ReadAlerterListenerSettings(afterCancel);
  EXPECT_EQ(afterCancel, before);
  d.show();
  EXPECT_EQ(child<QLineEdit>(d, names::kPort)->text(), "12346");
  EXPECT_EQ(rows(d).size(), 2u);
  EXPECT_EQ(add(d, "", "255.255.255.0"), (std::vector<std::string>{"Keltrane: Network and Netmask must be present."}));
  EXPECT_EQ(add(d, "10.1.1.1", "255.255.255.0"), (std::vector<std::string>{"Keltrane: Not a valid network."}));
  EXPECT_EQ(add(d, "10.1.1.0", "255.0.255.0"), (std::vector<std::string>{"Keltrane: The Netmask is not valid!"}));
  const std::vector<std::string> large = add(d, "10.1.0.0", "255.255.0.0", {{QMessageBox::Cancel}});
  ASSERT_EQ(large.size(), 1u);
  EXPECT_NE(large[0].find("more than 65535 IPs"), std::string::npos);
  // The all-open question: Cancel, then OK with the check box; then never again.
  const std::vector<std::string> open = add(d, "0.0.0.0", "0.0.0.0", {{QMessageBox::Cancel}});
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].substr(0, 9), "Warning: ");
  EXPECT_EQ(rows(d).size(), 2u);
  EXPECT_EQ(add(d, "0.0.0.0", "0.0.0.0", {{QMessageBox::Ok, true}}).size(), 1u);
  int32_t remembered = 0;
  config::ReadSettingDword("MsgBoxAlerterFullOpen", remembered);
  EXPECT_EQ(remembered, 1);
  child<QTreeWidget>(d, AccessListEditor::kListName)->topLevelItem(0)->setSelected(true);
  click(d, AccessListEditor::kDeleteName);
  EXPECT_TRUE(add(d, "0.0.0.0", "0.0.0.0").empty());
  EXPECT_TRUE(add(d, "10.1.1.0", "255.255.255.0").empty());

  type(d, names::kPort, "65535");
  EXPECT_FALSE(child<QPushButton>(d, names::kOk)->isEnabled());
  EXPECT_EQ(child<QLabel>(d, names::kNumberHint)->text().toStdString(),
            "TCP Port: 65535 is out of range. Enter a number from 1 to 65534.");
  EXPECT_TRUE(answering([&] { click(d, names::kOk); }).empty());
  type(d, names::kPort, "1");
  EXPECT_TRUE(answering([&] { click(d, names::kOk); }).empty());
  config::AlerterListenerSettings stored;
  ASSERT_EQ(config::ReadAlerterListenerSettings(stored), 0);
  const std::vector<config::AccessListEntry> list{entry("10.1.1.0", "255.255.255.0"), entry("0.0.0.0", "0.0.0.0"),
                                                  entry("10.2.0.0", "255.255.255.0"), entry("10.0.0.0", "255.0.0.0")};
  EXPECT_EQ(stored, (config::AlerterListenerSettings{1, 1, list}));
  EXPECT_EQ(requests(1), (std::vector<Bytes>{{17}}));

  // Opening and saving twice gives back the order from before the first save.
  for (int i = 0; i < 2; ++i) {
    d.show();
    click(d, names::kOk);
  }
  config::ReadAlerterListenerSettings(stored);
  EXPECT_EQ(stored.AccessList, list);
  d.show();

  // Disabled: the port is not checked and the loaded values are kept.
  tick(d, names::kEnable);
  type(d, names::kPort, "0");
  EXPECT_EQ(answering([&] { click(d, names::kOk); }), std::vector<std::string>{});
  config::ReadAlerterListenerSettings(stored);
  EXPECT_EQ(stored, (config::AlerterListenerSettings{0, 1, list}));

  // What the operator looks at: the list on top, the add group below.
  d.show();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = d.grab().toImage();
  shot.save(QString(KT_SCREENSHOT_DIR) + "/alerter_settings.png");
  auto *shown = child<QTreeWidget>(d, AccessListEditor::kListName);
  EXPECT_LT(shown->mapTo(&d, QPoint(0, 0)).y(), child<QPushButton>(d, AccessListEditor::kAddName)->mapTo(&d, QPoint(0, 0)).y());
  EXPECT_EQ(shown->topLevelItemCount(), 4);
  EXPECT_GT(shot.width(), 250);
}

}  // namespace
}  // namespace console

namespace console {
namespace {

// At their default size, the two dialogs with an access list show every
// address whole or, where the list's column widths cut one, whole in its
// tooltip.
TEST_F(SettingsDialogsTest, AccessListAddressesShowWholeOrInTheirTooltips) {
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const std::vector<config::AccessListEntry> entries{entry("255.255.255.255", "255.255.255.255"),
                                                     entry("192.168.100.0", "255.255.255.0")};
  ASSERT_EQ(config::WriteAlerterListenerSettings({1, 12346, entries}), 0);
  ASSERT_EQ(config::WritePassiveSettings({1, 2000, 2001, "secret1", entries}), 0);
  CAlerterDialog alerter;
  CPassiveDialog scripts;
  for (QDialog *d : {static_cast<QDialog *>(&alerter), static_cast<QDialog *>(&scripts)}) {
    const std::string what = d->windowTitle().toStdString();
    d->show();
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    auto *list = child<QTreeWidget>(*d, AccessListEditor::kListName);
    ASSERT_EQ(list->topLevelItemCount(), 2) << what;
    const std::vector<std::string> cut = kttest::ExpectViewWholeOrTipped(*list, what);
    EXPECT_FALSE(cut.empty()) << what << ": the list's widths cut none (the tooltips were not tried)";
    QString name = d->windowTitle().toLower().replace(' ', '_');
    EXPECT_TRUE(d->grab().save(QString(KT_SCREENSHOT_DIR) + "/" + name + "_access_list.png"));
    d->reject();
  }
}

// Every number field of the settings dialogs checks typed and pasted text
// alike: each paste text, by each way of pasting into the focused field of
// the shown dialog, is taken as the number alone or refused (the text kept,
// a balloon naming the range); an emptied field keeps OK disabled with its
// label and range said under it; OK stores exactly the number taken.
TEST_F(SettingsDialogsTest, NumberFieldsCheckTheirPastesAndOkStoresTheNumberTaken) {
  struct Field {
    const char *Dialog, *Name, *Label;
    long long Minimum, Maximum;
    std::string Shown;
  };
  const Field fields[] = {
      {"Remote Scripts Settings", names::kPort, "TCP Port (Data)", 1, 65534, "2000"},
      {"Remote Scripts Settings", names::kCommandPort, "TCP Port (Commands)", 1, 65534, "2001"},
      {"Log Settings", names::kDays, "Days", 1, 2147483647, "14"},
      {"Alerter Settings", names::kPort, "TCP Port", 1, 65534, "12346"},
  };
  for (const Field &f : fields) {
    const std::string dialog = f.Dialog, range = kttest::RangeText(f.Minimum, f.Maximum);
    for (const kttest::NumberPaste &c : kttest::NumberPastes(f.Minimum, f.Maximum)) {
      for (const kttest::PasteBy by : kttest::PasteWays()) {
        SCOPED_TRACE(dialog + " " + f.Label + ": \"" + c.Pasted + "\" by " + kttest::PasteByName(by));
        ASSERT_EQ(config::WritePassiveSettings({1, 2000, 2001, "secret1", {}}), 0);
        ASSERT_EQ(config::WriteLogSettings({0, 1, 14}), 0);
        ASSERT_EQ(config::WriteAlerterListenerSettings({1, 12346, {}}), 0);
        // The number each dialog's store holds now.
        const auto stored = [&]() -> long long {
          if (dialog == "Log Settings") {
            config::LogSettings s;
            config::ReadLogSettings(s);
            return s.DeleteOlderThan;
          }
          if (dialog == "Alerter Settings") {
            config::AlerterListenerSettings s;
            config::ReadAlerterListenerSettings(s);
            return s.TcpPort;
          }
          config::PassiveSettings s;
          config::ReadPassiveSettings(s);
          return f.Name == std::string(names::kPort) ? s.TcpPort : s.SecondPort;
        };
        std::unique_ptr<QDialog> d;
        if (dialog == "Log Settings") d = std::make_unique<CLogSettingsDialog>();
        else if (dialog == "Alerter Settings") d = std::make_unique<CAlerterDialog>();
        else d = std::make_unique<CPassiveDialog>();
        d->show();
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
        auto *field = child<QLineEdit>(*d, f.Name);
        auto *ok = child<QPushButton>(*d, names::kOk);
        auto *hint = child<QLabel>(*d, names::kNumberHint);
        ASSERT_EQ(field->text().toStdString(), f.Shown);
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
        ASSERT_EQ(QApplication::focusWidget(), field);
        EXPECT_FALSE(hint->isVisible());
        if (c.Emptied) {
          QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
          QTest::keyClick(field, Qt::Key_Delete);
        }
        const std::string held = field->text().toStdString();
        kttest::PasteOver(field, QString::fromStdString(c.Pasted), by);
        EXPECT_EQ(field->text().toStdString(), c.Taken ? c.Shown : held);
        const QString balloon = consoleToolTip().Text();
        if (c.Taken || c.Pasted.empty()) EXPECT_TRUE(balloon.isEmpty()) << balloon.toStdString();
        else EXPECT_TRUE(balloon.contains(QString::fromStdString(range))) << balloon.toStdString();
        consoleToolTip().Hide();
        if (c.Emptied) {
          EXPECT_FALSE(ok->isEnabled());
          EXPECT_TRUE(hint->isVisible());
          EXPECT_TRUE(hint->text().startsWith(QString(f.Label) + ": ")) << hint->text().toStdString();
          EXPECT_TRUE(hint->text().contains(QString::fromStdString(range))) << hint->text().toStdString();
          EXPECT_TRUE(answering([&] { QTest::mouseClick(ok, Qt::LeftButton); }).empty());
          EXPECT_TRUE(d->isVisible());
          EXPECT_EQ(stored(), std::stoll(f.Shown));
          continue;
        }
        EXPECT_FALSE(hint->isVisible());
        ASSERT_TRUE(ok->isEnabled());
        EXPECT_TRUE(answering([&] { QTest::mouseClick(ok, Qt::LeftButton); }).empty());
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(stored(), std::stoll(c.Taken ? c.Shown : f.Shown));
      }
    }
  }
}

}  // namespace
}  // namespace console
