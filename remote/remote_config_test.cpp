// The agent's settings editor: defaults of a missing key, values written
// exactly as typed, the command map editor (add, delete, cancel), and edits
// reaching a running agent after its restart.
#include "remote/remote_config.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/registry.h"
#include "tests/fake_passive_server.h"
#include "tests/number_paste.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
#include "tests/test_root.h"
#include "tests/text_room.h"

namespace remote {
namespace {

using kttest::child;
constexpr auto type = kttest::typeInto;
constexpr auto click = kttest::clickButton;

namespace reg = platform::registry;

std::string text(const char *name) {
  reg::Key key;
  std::string t = "<missing>";
  if (reg::openKey(reg::Hive::User, kRemoteKey, key) == reg::Status::Success) key.readString(name, t, 4096);
  return t;
}
int64_t dword(const char *name) {
  reg::Key key;
  uint32_t v = 0;
  if (reg::openKey(reg::Hive::User, kRemoteKey, key) != reg::Status::Success) return -1;
  return key.readDword(name, v) == reg::Status::Success ? int64_t{v} : -1;
}

class RemoteConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { kttest::qtApp(); }
  void writeMap(std::initializer_list<const char *> scripts) {
    reg::Key key;
    ASSERT_EQ(reg::createKey(reg::Hive::User, kRemoteKey, key), reg::Status::Success);
    key.writeDword("CommandMapSize", static_cast<uint32_t>(scripts.size()));
    int i = 0;
    for (const char *s : scripts) {
      const std::string n = std::to_string(i++);
      key.writeString("MapScript" + n, s);
      key.writeString("MapCommand" + n, std::string("run-") + s);
      key.writeString("MapHeader" + n, "");
      key.writeString("MapFooter" + n, "");
      key.writeString("MapActionFooter" + n, "");
    }
  }
  kttest::TestRoot root_;
};

// Each number field checks typed and pasted text alike: each paste text, by
// each way of pasting into the focused field of the shown editor, is taken
// as the number alone or refused (the text kept, a balloon naming the
// range); an emptied field keeps OK disabled with its label and range said
// under the fields; OK writes exactly the number taken.
TEST_F(RemoteConfigTest, NumberFieldsCheckTheirPastesAndOkWritesTheNumberTaken) {
  const struct {
    const char *Name, *Label, *Value;
    long long Minimum, Maximum;
    std::string Shown;
  } fields[] = {
      {CRemoteConfigDlg::kDataPortName, "TCP Port (Data)", "TCPPort", 1, 65535, "1234"},
      {CRemoteConfigDlg::kCommandPortName, "TCP Port (Commands)", "TCPComPort", 1, 65535, "1235"},
      {CRemoteConfigDlg::kTimeoutName, "Action Timeout", "ActionTimeout", 0, 4294967295LL, "16"},
  };
  for (const auto &f : fields) {
    const std::string range = kttest::RangeText(f.Minimum, f.Maximum);
    for (const kttest::NumberPaste &c : kttest::NumberPastes(f.Minimum, f.Maximum)) {
      for (const kttest::PasteBy by : kttest::PasteWays()) {
        SCOPED_TRACE(std::string(f.Label) + ": \"" + c.Pasted + "\" by " + kttest::PasteByName(by));
        reg::deleteKey(reg::Hive::User, kRemoteKey);
        CRemoteConfigDlg d;
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        auto *field = child<QLineEdit>(d, f.Name);
        auto *ok = child<QPushButton>(d, CRemoteConfigDlg::kOkName);
        auto *hint = child<QLabel>(d, CRemoteConfigDlg::kNumberHintName);
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
        ASSERT_EQ(QApplication::focusWidget(), field);
        ASSERT_EQ(field->text().toStdString(), f.Shown);
        EXPECT_FALSE(hint->isVisible());
        if (c.Emptied) {
          QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
          QTest::keyClick(field, Qt::Key_Delete);
        }
        const std::string held = field->text().toStdString();
        kttest::PasteOver(field, QString::fromStdString(c.Pasted), by);
        EXPECT_EQ(field->text().toStdString(), c.Taken ? c.Shown : held);
        const QString balloon = console::consoleToolTip().Text();
        if (c.Taken || c.Pasted.empty()) EXPECT_TRUE(balloon.isEmpty()) << balloon.toStdString();
        else EXPECT_TRUE(balloon.contains(QString::fromStdString(range))) << balloon.toStdString();
        console::consoleToolTip().Hide();
        if (c.Emptied) {
          EXPECT_FALSE(ok->isEnabled());
          EXPECT_TRUE(hint->isVisible());
          EXPECT_TRUE(hint->text().startsWith(QString(f.Label) + ": ")) << hint->text().toStdString();
          EXPECT_TRUE(hint->text().contains(QString::fromStdString(range))) << hint->text().toStdString();
          QTest::keyClick(field, Qt::Key_Return);  // the disabled default button is not pressed
          EXPECT_TRUE(d.isVisible());
          EXPECT_EQ(dword(f.Value), -1);
          continue;
        }
        EXPECT_FALSE(hint->isVisible());
        ASSERT_TRUE(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(dword(f.Value), c.Taken ? std::stoll(c.Shown) : std::stoll(f.Shown));
      }
    }
  }
}

TEST_F(RemoteConfigTest, MissingKeyShowsTheEditorsDefaultsAndOkWritesExactlyThem) {
  {
    CRemoteConfigDlg d;
    EXPECT_EQ(child<QLineEdit>(d, CRemoteConfigDlg::kDataPortName)->text(), "1234");
    EXPECT_EQ(child<QLineEdit>(d, CRemoteConfigDlg::kCommandPortName)->text(), "1235");
    EXPECT_EQ(child<QLineEdit>(d, CRemoteConfigDlg::kTimeoutName)->text(), "16");
    EXPECT_EQ(child<QLineEdit>(d, CRemoteConfigDlg::kSecretName)->echoMode(), QLineEdit::Password);
    d.show();
    click(d, CRemoteConfigDlg::kCancelName);
  }
  EXPECT_EQ(dword("TCPPort"), -1);  // Cancel wrote nothing
  {
    CRemoteConfigDlg d;
    d.show();
    click(d, CRemoteConfigDlg::kOkName);
  }
  EXPECT_EQ(text("KeltraneServer"), "");
  EXPECT_EQ(text("SharedSecret"), "");
  EXPECT_EQ(text("UseHostName"), "");
  EXPECT_EQ(dword("TCPPort"), 1234);
  EXPECT_EQ(dword("TCPComPort"), 1235);
  EXPECT_EQ(dword("ActionTimeout"), 16);
  EXPECT_EQ(dword("CommandMapSize"), -1);  // the map is not written here

  // Typed values, a cleared server, and number edits that take digits only;
  // an emptied port keeps OK disabled until a number is typed there.
  CRemoteConfigDlg d;
  d.show();
  type(d, CRemoteConfigDlg::kIdentifierName, "edge-1");
  type(d, CRemoteConfigDlg::kSecretName, "s3cret phrase");
  type(d, CRemoteConfigDlg::kDataPortName, "40a01");
  type(d, CRemoteConfigDlg::kCommandPortName, "");
  type(d, CRemoteConfigDlg::kTimeoutName, "30");
  EXPECT_FALSE(child<QPushButton>(d, CRemoteConfigDlg::kOkName)->isEnabled());
  type(d, CRemoteConfigDlg::kCommandPortName, "4002");
  click(d, CRemoteConfigDlg::kOkName);
  EXPECT_EQ(text("UseHostName"), "edge-1");
  EXPECT_EQ(text("SharedSecret"), "s3cret phrase");
  EXPECT_EQ(text("KeltraneServer"), "");
  EXPECT_EQ(dword("TCPPort"), 4001);
  EXPECT_EQ(dword("TCPComPort"), 4002);
  EXPECT_EQ(dword("ActionTimeout"), 30);
}

// A shared secret longer than its field, hidden: the field shows its first
// character when the editor opens on the stored secret, and again when it
// opens on the one the person typed and stored with OK. (The character at
// the left edge of the field's text room is the first; the field is painted
// first, as a line edit moves its view to its cursor when it paints.)
TEST_F(RemoteConfigTest, TheSecretShowsItsStartWhenTheEditorOpens) {
  const auto firstShown = [](QLineEdit *edit) {
    (void)edit->grab();
    return edit->cursorPositionAt(QPoint(kttest::fieldTextRoom(edit).left() + 1, edit->height() / 2));
  };
  {
    reg::Key key;
    ASSERT_EQ(reg::createKey(reg::Hive::User, kRemoteKey, key), reg::Status::Success);
    ASSERT_EQ(key.writeString("SharedSecret", "Stored" + std::string(150, 's') + "End"), reg::Status::Success);
  }
  const QString typed = "Typed" + QString(160, 't') + "End";
  for (const QString &expected : {"Stored" + QString(150, 's') + "End", typed}) {
    CRemoteConfigDlg d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    auto *secret = child<QLineEdit>(d, CRemoteConfigDlg::kSecretName);
    EXPECT_EQ(secret->text(), expected);
    ASSERT_EQ(secret->echoMode(), QLineEdit::Password);
    ASSERT_FALSE(kttest::fieldShowsAll(secret)) << secret->width();
    EXPECT_EQ(firstShown(secret), 0);
    if (expected == typed) {
      click(d, CRemoteConfigDlg::kCancelName);
      break;
    }
    QTest::mouseClick(secret, Qt::LeftButton, {}, secret->rect().center());
    QTest::keyClick(secret, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(secret, typed);
    EXPECT_EQ(secret->cursorPosition(), typed.size());  // the keys' place
    click(d, CRemoteConfigDlg::kOkName);
  }
  EXPECT_EQ(text("SharedSecret"), typed.toStdString());
}

TEST_F(RemoteConfigTest, CommandMapEditsAddAndDelete) {
  writeMap({"Shell", "Perl", "Python"});
  {
    Advanced a;
    a.show();
    auto *combo = child<QComboBox>(a, Advanced::kScriptName);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_FALSE(child<QPlainTextEdit>(a, Advanced::kCommandName)->isEnabled());
    // Select Perl and change its command, then delete Perl: the edits show no
    // entry, and the next selection stores them nowhere (not into Python).
    combo->setCurrentIndex(1);
    EXPECT_EQ(child<QPlainTextEdit>(a, Advanced::kCommandName)->toPlainText(), "run-Perl");
    child<QPlainTextEdit>(a, Advanced::kCommandName)->setPlainText("stale");
    click(a, Advanced::kDeleteName);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_FALSE(child<QPlainTextEdit>(a, Advanced::kCommandName)->isEnabled());
    combo->setCurrentIndex(1);
    EXPECT_EQ(child<QPlainTextEdit>(a, Advanced::kCommandName)->toPlainText(), "run-Python");
    // Editing Shell's header with a new line, then adding "Ruby".
    combo->setCurrentIndex(0);
    child<QPlainTextEdit>(a, Advanced::kHeaderName)->setPlainText("#!/bin/sh\nset -e");
    kttest::onModal([](QWidget *w) {
      QTest::keyClicks(w->findChild<QLineEdit *>(AddScriptDialog::kNameName), "Ruby");
      QTest::keyClick(w, Qt::Key_Return);
    });
    click(a, Advanced::kAddName);
    EXPECT_EQ(combo->currentText(), "Ruby");
    EXPECT_TRUE(child<QPlainTextEdit>(a, Advanced::kCommandName)->isEnabled());
    child<QPlainTextEdit>(a, Advanced::kCommandName)->setPlainText("ruby -w");
    click(a, Advanced::kOkName);
  }
  EXPECT_EQ(dword("CommandMapSize"), 3);
  EXPECT_EQ(text("MapScript0"), "Shell");
  EXPECT_EQ(text("MapHeader0"), "#!/bin/sh\nset -e");
  EXPECT_EQ(text("MapScript1"), "Python");
  EXPECT_EQ(text("MapCommand1"), "run-Python");
  EXPECT_EQ(text("MapScript2"), "Ruby");
  EXPECT_EQ(text("MapCommand2"), "ruby -w");
  EXPECT_EQ(text("MapHeader2"), "");

  // Add with an empty name, then Cancel: nothing written.
  {
    Advanced a;
    a.show();
    kttest::onModal([](QWidget *w) { QTest::keyClick(w, Qt::Key_Return); });
    click(a, Advanced::kAddName);
    EXPECT_EQ(child<QComboBox>(a, Advanced::kScriptName)->count(), 4);
    EXPECT_EQ(child<QComboBox>(a, Advanced::kScriptName)->currentText(), "");
    click(a, Advanced::kCancelName);
  }
  EXPECT_EQ(dword("CommandMapSize"), 3);

  // Deleting every entry writes size 0.
  {
    Advanced a;
    a.show();
    for (int i = 0; i < 3; ++i) {
      child<QComboBox>(a, Advanced::kScriptName)->setCurrentIndex(0);
      click(a, Advanced::kDeleteName);
    }
    click(a, Advanced::kOkName);
  }
  EXPECT_EQ(dword("CommandMapSize"), 0);
}

// The agent reads its settings when it starts: edits made while it runs
// reach it after a restart.
TEST_F(RemoteConfigTest, EditsReachTheRunningAgentAfterItsRestart) {
  char cwd[4096];
  const std::string oldDir = getcwd(cwd, sizeof cwd) ? cwd : "/";
  ASSERT_EQ(chdir(root_.path().c_str()), 0);  // the agent keeps its scripts here

  kttest::FakePassiveServer first("first secret"), second("second secret");
  {
    reg::Key key;
    ASSERT_EQ(reg::createKey(reg::Hive::User, kRemoteKey, key), reg::Status::Success);
    key.writeString("KeltraneServer", "127.0.0.1");
    key.writeString("SharedSecret", "first secret");
    key.writeString("UseHostName", "agent-7");
    key.writeDword("TCPPort", first.dataPort());
    key.writeDword("TCPComPort", first.commandPort());
    key.writeDword("ActionTimeout", 16);
  }
  auto agent = std::make_unique<kttest::Child>("Remote", std::vector<std::string>{"/debug"});
  ASSERT_GE(first.waitExact("HostIdent agent-7"), 0) << agent->output();
  ASSERT_GE(first.waitExact("Ready"), 0) << agent->output();

  {
    CRemoteConfigDlg d;
    d.show();
    EXPECT_EQ(child<QLineEdit>(d, CRemoteConfigDlg::kServerName)->text(), "127.0.0.1");
    type(d, CRemoteConfigDlg::kIdentifierName, "agent-9");
    type(d, CRemoteConfigDlg::kSecretName, "second secret");
    type(d, CRemoteConfigDlg::kDataPortName, QString::number(second.dataPort()));
    type(d, CRemoteConfigDlg::kCommandPortName, QString::number(second.commandPort()));
    click(d, CRemoteConfigDlg::kOkName);
  }

  agent->kill(SIGTERM);
  EXPECT_EQ(agent->wait(10000), 0);
  agent = std::make_unique<kttest::Child>("Remote", std::vector<std::string>{"/debug"});
  ASSERT_GE(second.waitExact("HostIdent agent-9"), 0) << agent->output();
  ASSERT_GE(second.waitExact("Ready"), 0) << agent->output();
  std::vector<std::string> lines = second.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Authenticate " + kttest::md5(second.salt() + "second secret"));
  agent->kill(SIGTERM);
  EXPECT_EQ(agent->wait(10000), 0);
  (void)!chdir(oldDir.c_str());
}

}  // namespace
}  // namespace remote
