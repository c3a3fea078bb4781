// The type change sheet and the SNMP and counter browse sheets, driven by
// QTest over the real store: the start page's connection tests (this
// computer's counters, a real snmpd on 127.0.0.1, a closed loopback port),
// the browser pages, the rewritten target and what the sheets hand back.
#include "console/wizards/edit_wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "console/config/aquirer_lists.h"
#include "console/config/config_test_fixture.h"
#include "console/config/console_model.h"
#include "console/config/front_end_actions.h"
#include "console/config/target_record.h"
#include "console/tools/snmp/snmp_grid.h"
#include "platform/ui.h"
#include "tests/qt_app.h"
#include "tests/snmpd_fixture.h"
#include "tests/test_root.h"

namespace wizards {
namespace {

namespace ui = platform::ui;
using console::EditWizardShared;

int32_t le32(const std::vector<uint8_t> &b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}
std::string textAt(const std::vector<uint8_t> &b, size_t at, size_t width) {
  std::string t;
  for (size_t i = at; i < at + width && b[i] != 0; ++i) t.push_back(char(b[i]));
  return t;
}

class EditWizardSheetTest : public config::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    kttest::qtApp();
    EditWizardShared() = {};
  }
  void TearDown() override {
    config::Model().Targets = {};
    StoreTest::TearDown();
  }
  void put(int32_t id, int32_t aquirer, int32_t master, uint8_t source, const std::string &host,
           const std::string &path = "") {
    config::TargetRecord r;
    r.MasterId = master;
    r.AquirerId = aquirer;
    r.SourceType = source;
    r.GraphId = -1;
    r.RefreshRate = 60000;
    config::SetText(r.Host, host);
    config::SetText(r.Community, "public");
    config::SetText(r.Title, "Load " + std::to_string(id));
    config::SetText(r.CounterPath, path);
    r.Actions = {{4, config::kActionBackEnd, 1}, {2, config::kActionFrontEnd, 0}};
    ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(aquirer, id));
  }
  void load() {
    config::ReloadTargetTable(config::Model().Targets);
    fake.log.clear();
  }
  std::vector<int32_t> threads() {
    std::vector<int32_t> ids;
    const std::vector<uint8_t> b = Raw("ThreadIDs");
    for (size_t i = 0; i + 4 <= b.size(); i += 4) ids.push_back(le32(b, i));
    return ids;
  }

  // The modal sheet on top, its active page and a control on it.
  static ui::WizardSheet *sheet() { return dynamic_cast<ui::WizardSheet *>(QApplication::activeModalWidget()); }
  static QWidget *page() { return sheet()->Page(sheet()->ActiveIndex()); }
  template <class W>
  static W *control(const char *id) {
    W *w = page()->findChild<W *>(id);
    EXPECT_NE(w, nullptr) << id << " on page " << sheet()->ActiveIndex();
    return w;
  }
  static bool nextEnabled(int ms = 10000) {
    return QTest::qWaitFor([] { return sheet()->NextButton()->isEnabled(); }, ms);
  }
  static void next() { QTest::mouseClick(sheet()->NextButton(), Qt::LeftButton); }
  static void shot(const std::string &name) {
    QDir().mkpath(KT_SCREENSHOT_DIR);
    sheet()->grab().save(QString::fromStdString(std::string(KT_SCREENSHOT_DIR) + "/" + name + ".png"));
  }
  // Runs `steps` once the sheet `act` opens shows; a sheet left open by a
  // failed step is cancelled.
  static bool drive(const std::function<void()> &act, const std::function<void()> &steps) {
    bool ran = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (ran || sheet() == nullptr || !sheet()->isVisible()) return;
      ran = true;
      poll.stop();
      steps();
      if (ui::WizardSheet *s = sheet()) s->reject();
    });
    poll.start(5);
    act();
    return ran;
  }
  // Chooses a list entry by text with a mouse click.
  static bool pick(QListWidget *list, const QString &text) {
    if (!QTest::qWaitFor([&] { return !list->findItems(text, Qt::MatchExactly).isEmpty(); }, 10000)) return false;
    QListWidgetItem *item = list->findItems(text, Qt::MatchExactly).front();
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    return list->currentItem() == item;
  }
  static bool pick(QComboBox *combo, const QString &text) {
    if (!QTest::qWaitFor([&] { return combo->findText(text) >= 0; }, 10000)) return false;
    combo->setCurrentIndex(combo->findText(text));
    return true;
  }
};

TEST_F(EditWizardSheetTest, ChangesAnSnmpTargetToThisComputersCounter) {
  // Target 10 is the master of aquirer 3 with target 11 beside it.
  put(10, 3, -1, config::kSourceSnmp, "127.0.0.1");
  put(11, 3, 10, config::kSourceSnmp, "127.0.0.1");
  load();
  int32_t newId = -1;
  const bool ran = drive(
      [&] {
        const bool changed = RunTypeChangeWizard(nullptr, 10, console::kEditPerfMon, "127.0.0.1", "public",
                                                 kAlarmTypeTitle);
        EXPECT_TRUE(changed);
      },
      [&] {
        EXPECT_EQ(sheet()->windowTitle().toStdString(), kAlarmTypeTitle);
        auto *wiz = dynamic_cast<CWizEdit *>(sheet());
        ASSERT_NE(wiz, nullptr);
        ASSERT_EQ(wiz->PageCount(), 2);
        EXPECT_EQ(control<QLineEdit>("1024")->text().toStdString(), "Perf Mon");
        EXPECT_EQ(control<QComboBox>("1021")->currentText().toStdString(), "127.0.0.1");
        EXPECT_FALSE(control<QLineEdit>("1020")->isVisible());
        EXPECT_TRUE(control<QCheckBox>("1032")->isVisible());
        ASSERT_TRUE(nextEnabled()) << control<QPlainTextEdit>("1005")->toPlainText().toStdString();
        EXPECT_EQ(control<QPlainTextEdit>("1005")->toPlainText().toStdString(), "Connected.");
        shot("type_wizard_start_perfmon");
        next();
        ASSERT_TRUE(QTest::qWaitFor([] { return sheet()->ActiveIndex() == 1; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([] { return !sheet()->NextButton()->isEnabled(); }, 5000));
        ASSERT_TRUE(pick(control<QComboBox>("1034"), "Processor"));
        ASSERT_TRUE(pick(control<QListWidget>("1035"), "% Processor Time"));
        EXPECT_FALSE(nextEnabled(300));  // Processor has instances: one must be chosen
        ASSERT_TRUE(pick(control<QListWidget>("1036"), "_Total"));
        ASSERT_TRUE(nextEnabled());
        shot("type_wizard_perf_browser");
        next();
        EXPECT_FALSE(sheet() != nullptr && sheet()->isVisible());
        newId = wiz->NewTargetId();
      });
  ASSERT_TRUE(ran);
  ASSERT_GE(newId, 0);
  EXPECT_NE(newId, 10);
  const std::vector<uint8_t> b = Raw("Target" + std::to_string(newId));
  ASSERT_EQ(b.size(), 3384u);
  EXPECT_EQ(le32(b, 0), -1);      // the master of a new aquirer
  EXPECT_EQ(le32(b, 4), newId);
  EXPECT_EQ(b[14], 0);            // PerfMon
  EXPECT_EQ(textAt(b, 52, 255), "127.0.0.1");
  EXPECT_EQ(textAt(b, 2904, 256), "\\Processor(_Total)\\% Processor Time");
  EXPECT_EQ(le32(b, 3372), 2);    // both actions carried
  EXPECT_EQ(Raw("Target" + std::to_string(newId) + "Notifications"),
            (std::vector<uint8_t>{4, 0, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
  // Aquirer 3 keeps target 11, now its master; the new aquirer holds the new id.
  const int32_t aquirer = le32(b, 3204);
  EXPECT_NE(aquirer, 3);
  EXPECT_EQ(threads(), (std::vector<int32_t>{3, aquirer}));
  EXPECT_EQ(Raw("Thread3TargetIDs"), Ids({11}));
  EXPECT_EQ(Raw("Thread" + std::to_string(aquirer) + "TargetIDs"), Ids({newId}));
  EXPECT_EQ(le32(Raw("Target11"), 0), -1);
  // Target 11 rewritten as master and aquirer 3 restarted; the old record
  // marked gone, the new one dirty.
  EXPECT_EQ(fake.log, (std::vector<config::testing::Recorded>{
                          {"dirty", 11, 0}, {"view", 11, 0}, {"restart", 3, 0}, {"dirty", 10, 1}, {"dirty", newId, 0}}));
}

}  // namespace
}  // namespace wizards
