// The tracker wizard run through its pages with real events: the agents
// come as the aquirer app's agents message, the scripts from a home folder
// of the test's own, and the target record it writes is checked byte for
// byte against one laid out here by hand.
#include "console/canvas/wiz_coord.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "console/config/app_settings.h"
#include "console/config/target_table.h"
#include "console/render/workspace_fixture.h"
#include "core/pipes.h"
#include "platform/registry.h"
#include "tests/number_paste.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
#include "tests/test_root.h"

namespace {

namespace reg = platform::registry;

constexpr const char *kModules = "gps{Com Port[COM1:,COM2:]:COM2:^,Speed*[4800,9600]:9600},mod1{X[]:}";

// A stored target record laid out by hand, offset by offset.
struct RecordBytes {
  std::vector<uint8_t> b = std::vector<uint8_t>(3384, 0);
  void i32(size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
  void text(size_t at, const std::string &s) { std::memcpy(&b[at], s.data(), s.size()); }
  void integerZero(size_t at) { b[at + 8] = 0x80; }  // 16-byte sample: value 0, kind byte 0x80
};

class WizCoordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    home_ = root_.path() + "/home/";
    mkdir(home_.c_str(), 0700);
    mkdir((home_ + "ScriptsTargets").c_str(), 0700);
    mkdir((home_ + "ScriptsTargets/Shell").c_str(), 0700);
    std::ofstream(home_ + "ScriptsTargets/Shell/GPSpos.sh")
        << "#^Descr: where the unit is\n#^InArg0: Latitude*\n#^InArg1: Longitude*\n#^InArg2: <Host>\n"
        << "#^InArg3: Mode[*,fast,slow] fast\nmain() { printf '%s\\t%s\\n' \"$1\" \"$2\"; }\n";
    std::ofstream(home_ + "ScriptsTargets/Shell/other.sh") << "# not a tracker\n";
    device_ = canvas::testing::AddElement(
        model_, canvas::testing::Device(4, {100, 100, 140, 130}, 1, true, "", "10.1.1.5", {}));
  }
  void TearDown() override { setAgents({}); }

  // The connected-agents list as the aquirer app's message brings it.
  static void setAgents(const std::vector<ktcore::RemoteClientEntry> &agents) {
    size_t left = 0;
    const std::vector<uint8_t> m = ktcore::buildRemoteClientList(agents, &left);
    PipeHelper::DispatchPipeMessage(1, m[0], std::span<const uint8_t>(m).subspan(1));
  }
  static void twoAgents() {
    ktcore::RemoteClientEntry named{0x0100007F, "agent-7", 3, kModules};
    ktcore::RemoteClientEntry bare{0x0200007F, "", 2, kModules};
    setAgents({named, bare});
  }

  std::unique_ptr<WizCoord> wizard() {
    auto w = std::make_unique<WizCoord>("Add Target!", nullptr, 0, "10.1.1.5", 4, device_, model_);
    w->HomePath = home_;
    w->HistorySize = 360;
    w->Hooks.TargetChanged = [this](int32_t id) { changed_.push_back(id); };
    w->open();
    QCoreApplication::processEvents();
    return w;
  }
  template <typename T>
  static T *child(QWidget &w, const char *name) {
    T *c = w.findChild<T *>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  static void typeInto(QLineEdit *edit, const char *text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  static std::vector<std::string> items(QComboBox *c) {
    std::vector<std::string> out;
    for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
    return out;
  }

  kttest::TestRoot root_;
  std::string home_;
  config::ConsoleModel model_;
  int32_t device_ = -1;
  std::vector<int32_t> changed_;
};

TEST_F(WizCoordTest, ScriptTrackerWrittenAsTheRecordLayoutSaysThenEditedInPlace) {
  twoAgents();
  auto w = wizard();
  EXPECT_EQ(w->windowTitle().toStdString(), "Add Tracker Wizard");
  QComboBox *host = child<QComboBox>(*w, "1016");
  QComboBox *type = child<QComboBox>(*w, "1017");
  QLineEdit *refresh = w->SelRemote().RefreshRateEdit();
  EXPECT_EQ(items(host), (std::vector<std::string>{"127.0.0.2", "agent-7"}));
  EXPECT_EQ(host->currentIndex(), -1);
  EXPECT_FALSE(w->NextButton()->isEnabled());  // no agent chosen
  EXPECT_FALSE(w->BackButton()->isEnabled());
  EXPECT_EQ(refresh->text(), "10000");
  EXPECT_EQ(w->SelRemote().TimeOutEdit()->text(), "10000");

  host->setCurrentIndex(0);  // kind 2: the module only
  EXPECT_EQ(items(type), std::vector<std::string>{"Module"});
  host->setCurrentIndex(1);  // kind 3: the module, then the scripts
  EXPECT_EQ(items(type), (std::vector<std::string>{"Module", "Script: GPSpos.sh (Shell)"}));
  EXPECT_TRUE(w->NextButton()->isEnabled());
  type->setCurrentIndex(1);
  typeInto(refresh, "5000");
  typeInto(w->SelRemote().TimeOutEdit(), "7000");
  QDir().mkpath(KT_SCREENSHOT_DIR);
  ASSERT_TRUE(w->grab().save(QString(KT_SCREENSHOT_DIR) + "/tracker_wizard_remote_host.png"));
  QTest::mouseClick(w->NextButton(), Qt::LeftButton);

  ASSERT_EQ(w->ActiveIndex(), 1);
  EXPECT_EQ(w->NextButton()->text().toStdString(), "Finished");
  EXPECT_TRUE(w->BackButton()->isEnabled());
  // Rows: Latitude*, Longitude*, ("<Host>" skipped), Mode.
  ASSERT_EQ(w->Params().Rows().size(), 3u);
  auto *lat = qobject_cast<QLineEdit *>(w->Params().Input(0));
  auto *lon = qobject_cast<QLineEdit *>(w->Params().Input(1));
  auto *mode = qobject_cast<QComboBox *>(w->Params().Input(2));
  ASSERT_TRUE(lat && lon && mode);
  EXPECT_EQ(lat->objectName(), "999");
  EXPECT_EQ(mode->objectName(), "1001");
  EXPECT_EQ(w->Params().Label(0)->text(), "Latitude*");
  EXPECT_TRUE(mode->isEditable());
  EXPECT_EQ(items(mode), (std::vector<std::string>{"", "fast", "slow"}));
  EXPECT_EQ(mode->currentText(), "fast");
  EXPECT_LT(lat->geometry().top(), lon->geometry().top());
  EXPECT_LT(lon->geometry().bottom(), mode->geometry().top());
  QTest::keyClicks(lat, "5130.5");
  QTest::keyClicks(lon, "-12.25");
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = w->grab().toImage();
  ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/tracker_wizard_parameters.png"));
  // The header band is white; the first row's label stands left of its input.
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::white));
  EXPECT_LT(w->Params().Label(0)->geometry().right(), lat->geometry().left());
  EXPECT_EQ(lat->geometry().left(), 60 + w->Params().Label(0)->width() + 12);
  EXPECT_EQ(lat->geometry().x() + lat->geometry().width(), w->Params().width() - 60);
  QTest::mouseClick(w->NextButton(), Qt::LeftButton);

  ASSERT_EQ(w->result(), QDialog::Accepted);
  EXPECT_EQ(w->Outcome(), canvas::TrackerFinish::Added);
  ASSERT_TRUE(model_.Elements.Slot(device_)->Tracker);
  const int32_t id = model_.Elements.Slot(device_)->Tracker->TrackerTargetId;
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(model_.Targets, id, index));
  const int32_t aquirer = model_.Targets.Records[static_cast<size_t>(index)].AquirerId;
  EXPECT_EQ(changed_, std::vector<int32_t>{id});

  RecordBytes want;
  want.i32(0, -1);
  want.i32(4, id);
  want.i32(8, 4);
  want.b[12] = 0x80;  // 64-bit integer
  want.b[13] = 0;     // Average
  want.b[14] = 3;     // Script-Remote
  want.b[15] = 2;     // tracker
  want.b[16] = 1;     // Gauge
  want.i32(20, 7000);
  want.i32(24, 5000);
  want.text(52, "10.1.1.5");
  want.text(307, "agent-7");
  want.integerZero(1072);
  want.text(1088, home_ + "ScriptsTargets/Shell/GPSpos.sh");
  want.text(1348, "Shell");
  want.text(1368, "5130.5");
  want.text(1368 + 255, "-12.25");
  want.text(1368 + 2 * 255, "fast");
  want.i32(3160, 360);
  want.integerZero(3168);
  want.integerZero(3184);
  want.i32(3204, aquirer);
  want.i32(3208, -1);
  want.b[3216] = 1;  // Bar
  want.text(3217, "GPS-Tracker");
  reg::Key current;
  ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", current), reg::Status::Success);
  std::vector<uint8_t> stored;
  ASSERT_EQ(current.readBinary("Target" + std::to_string(id), stored), reg::Status::Success);
  EXPECT_EQ(stored, want.b);
  std::vector<uint8_t> actions{1};
  ASSERT_EQ(current.readBinary("Target" + std::to_string(id) + "Notifications", actions), reg::Status::Success);
  EXPECT_TRUE(actions.empty());
  int32_t remembered = 0;
  config::ReadSettingDword("WizCoordRefreshRate", remembered);
  EXPECT_EQ(remembered, 5000);

  // Opened again for the same device: it edits that target.
  w = wizard();
  EXPECT_EQ(w->windowTitle().toStdString(), "Edit Tracker Wizard");
  host = child<QComboBox>(*w, "1016");
  EXPECT_EQ(host->currentText(), "agent-7");
  EXPECT_EQ(w->SelRemote().RefreshRateEdit()->text(), "5000");
  child<QComboBox>(*w, "1017")->setCurrentIndex(1);
  QTest::mouseClick(w->NextButton(), Qt::LeftButton);
  lat = qobject_cast<QLineEdit *>(w->Params().Input(0));
  ASSERT_NE(lat, nullptr);
  EXPECT_EQ(lat->text(), "5130.5");
  typeInto(lat, "5200");
  QTest::mouseClick(w->NextButton(), Qt::LeftButton);
  ASSERT_EQ(w->result(), QDialog::Accepted);
  EXPECT_EQ(w->Outcome(), canvas::TrackerFinish::Edited);
  EXPECT_EQ(model_.Elements.Slot(device_)->Tracker->TrackerTargetId, id);
  std::fill(want.b.begin() + 1368, want.b.begin() + 1368 + 255, 0);
  want.text(1368, "5200");
  ASSERT_EQ(current.readBinary("Target" + std::to_string(id), stored), reg::Status::Success);
  EXPECT_EQ(stored, want.b);
}

TEST_F(WizCoordTest, ModuleRowsComeFromTheAgentsGpsEntry) {
  twoAgents();
  auto w = wizard();
  child<QComboBox>(*w, "1016")->setCurrentIndex(0);
  QTest::mouseClick(w->NextButton(), Qt::LeftButton);
  ASSERT_EQ(w->ActiveIndex(), 1);
  auto *port = qobject_cast<QComboBox *>(w->Params().Input(0));
  auto *speed = qobject_cast<QComboBox *>(w->Params().Input(1));
  ASSERT_TRUE(port && speed);
  EXPECT_FALSE(port->isEditable());
  EXPECT_EQ(items(port), (std::vector<std::string>{"", "COM1:", "COM2:"}));
  EXPECT_EQ(port->currentText(), "COM2:");
  EXPECT_EQ(items(speed), (std::vector<std::string>{"4800", "9600"}));  // required: no empty item
  speed->setCurrentIndex(0);
  // Back and forth: the rows are built again on every showing.
  QTest::mouseClick(w->BackButton(), Qt::LeftButton);
  EXPECT_EQ(w->ActiveIndex(), 0);
  EXPECT_EQ(w->Params().Values(), (std::vector<std::string>{"COM2:", "4800"}));
  EXPECT_EQ(w->Params().Input(0), nullptr);
  QTest::mouseClick(w->NextButton(), Qt::LeftButton);
  QTest::mouseClick(w->NextButton(), Qt::LeftButton);
  ASSERT_EQ(w->Outcome(), canvas::TrackerFinish::Added);
  const int32_t id = model_.Elements.Slot(device_)->Tracker->TrackerTargetId;
  config::TargetRecord r;
  config::ReadTargetRecord(id, r);
  EXPECT_EQ(r.SourceType, config::kSourceModuleRemote);
  EXPECT_EQ(config::TextOf(r.ScriptFile), "GPS");
  EXPECT_EQ(config::TextOf(r.ScriptLanguage), "Module");
  EXPECT_EQ(config::TextOf(r.RemoteHost), "127.0.0.2");
  EXPECT_EQ(config::TextOf(r.ScriptArgs[1]), "9600");
}

// The refresh rate and the time-out check typed and pasted text alike: each
// paste text, by each way of pasting into the focused field of the shown
// wizard, is taken as the number alone or refused (the text kept, a balloon
// naming the range); an emptied field keeps Next disabled with its name and
// range said under the fields; Finish stores exactly the number taken in
// the target record.
TEST_F(WizCoordTest, NumberFieldsCheckTheirPastesAndTheRecordHoldsTheNumberTaken) {
  twoAgents();
  constexpr long long kMost = 2147483647;
  const std::string range = kttest::RangeText(0, kMost);
  for (const bool timeOut : {false, true}) {
    for (const kttest::NumberPaste &c : kttest::NumberPastes(0, kMost)) {
      for (const kttest::PasteBy by : kttest::PasteWays()) {
        SCOPED_TRACE(std::string(timeOut ? "Time-Out" : "Refresh Rate") + ": \"" + c.Pasted + "\" by " +
                     kttest::PasteByName(by));
        // Each run adds a tracker, its fields starting from the same
        // remembered values.
        model_.Elements.Slot(device_)->Tracker.reset();
        config::WriteSettingDword("WizCoordRefreshRate", 10000);
        config::WriteSettingDword("WizCoordTimeOut", 10000);
        auto w = wizard();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        // The first agent, chosen in the host drop-down's own list.
        QComboBox *host = child<QComboBox>(*w, "1016");
        ASSERT_TRUE(kttest::openPopup(host));
        ASSERT_TRUE(kttest::clickPopupItem(host, host->itemText(0)));
        QLineEdit *field = timeOut ? w->SelRemote().TimeOutEdit() : w->SelRemote().RefreshRateEdit();
        QLabel *hint = w->SelRemote().NumberHint();
        ASSERT_EQ(field->text(), "10000");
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
        const QString balloon = console::consoleToolTip().Text();
        if (c.Taken || c.Pasted.empty()) EXPECT_TRUE(balloon.isEmpty()) << balloon.toStdString();
        else EXPECT_TRUE(balloon.contains(QString::fromStdString(range))) << balloon.toStdString();
        console::consoleToolTip().Hide();
        if (c.Emptied) {
          EXPECT_FALSE(w->NextButton()->isEnabled());
          EXPECT_TRUE(hint->isVisible());
          EXPECT_TRUE(hint->text().startsWith(timeOut ? "Time-Out: " : "Refresh Rate: ")) << hint->text().toStdString();
          EXPECT_TRUE(hint->text().contains(QString::fromStdString(range))) << hint->text().toStdString();
          QTest::keyClick(field, Qt::Key_Return);  // the disabled Next is not pressed
          EXPECT_EQ(w->ActiveIndex(), 0);
          QTest::mouseClick(w->CancelButton(), Qt::LeftButton);
          EXPECT_EQ(model_.Elements.Slot(device_)->Tracker, nullptr);
          continue;
        }
        EXPECT_FALSE(hint->isVisible());
        ASSERT_TRUE(w->NextButton()->isEnabled());
        QTest::mouseClick(w->NextButton(), Qt::LeftButton);
        ASSERT_EQ(w->ActiveIndex(), 1);
        QTest::mouseClick(w->NextButton(), Qt::LeftButton);
        ASSERT_EQ(w->Outcome(), canvas::TrackerFinish::Added);
        config::TargetRecord r;
        config::ReadTargetRecord(model_.Elements.Slot(device_)->Tracker->TrackerTargetId, r);
        EXPECT_EQ(timeOut ? r.Timeout : r.RefreshRate, std::stoll(c.Taken ? c.Shown : held));
      }
    }
  }
}

TEST_F(WizCoordTest, WithoutAgentsNextStaysDisabledAndCancelWritesNothing) {
  setAgents({});
  auto w = wizard();
  EXPECT_EQ(child<QComboBox>(*w, "1016")->count(), 0);
  EXPECT_FALSE(w->NextButton()->isEnabled());
  EXPECT_FALSE(child<QComboBox>(*w, "1017")->isEnabled());
  QTest::mouseClick(w->CancelButton(), Qt::LeftButton);
  EXPECT_EQ(w->result(), QDialog::Rejected);
  EXPECT_FALSE(w->Finished());
  EXPECT_EQ(model_.Elements.Slot(device_)->Tracker, nullptr);
  reg::Key current;
  std::vector<uint8_t> stored;
  if (reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", current) == reg::Status::Success) {
    EXPECT_NE(current.readBinary("Target0", stored), reg::Status::Success);
  }
  int32_t remembered = -5;
  config::ReadSettingDword("WizCoordRefreshRate", remembered);
  EXPECT_EQ(remembered, -5);
}

}  // namespace

