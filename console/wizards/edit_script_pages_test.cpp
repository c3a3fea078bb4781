// The type change wizard's script paths, driven by QTest over the real
// store: an SNMP target changed to a script on a remote agent (a typed
// script file and language, a required argument from the script's header),
// and a script target moved to another script aquirer (joining it: the
// master's script and arguments). The rewritten record is checked byte by
// byte, with the aquirer lists and what the aquirer app was asked.
#include "console/wizards/edit_script_pages.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "console/config/aquirer_lists.h"
#include "console/config/console_model.h"
#include "console/config/front_end_actions.h"
#include "console/config/target_record.h"
#include "console/wizards/edit_wizard_test_fixture.h"
#include "console/wizards/wizard_sheet_test_driver.h"
#include "platform/ui.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace wizards {
namespace {

namespace ui = platform::ui;
using config::testing::Recorded;
using console::EditWizardShared;
using namespace wizards::testing;

class EditScriptPagesTest : public EditWizardStoreTest {
 protected:
  void SetUp() override {
    EditWizardStoreTest::SetUp();
    kttest::qtApp();
  }
  void put(int32_t id, int32_t aquirer, int32_t master, uint8_t source, const std::string &host,
           const std::string &file = "", std::vector<std::string> args = {}) {
    config::TargetRecord r;
    r.MasterId = master;
    r.AquirerId = aquirer;
    r.SourceType = source;
    r.Role = 1;
    r.GraphId = -1;
    r.RefreshRate = 60000;
    config::SetText(r.Host, host);
    config::SetText(r.Community, "public");
    config::SetText(r.Title, "Load " + std::to_string(id));
    config::SetText(r.ObjectId, ".1.3.6.1.2.1.1.3.0");
    config::SetText(r.ScriptFile, file);
    if (!file.empty()) config::SetText(r.ScriptLanguage, "JScript");
    for (size_t i = 0; i < args.size(); ++i) config::SetText(r.ScriptArgs[i], args[i]);
    r.Actions = {{4, config::kActionBackEnd, 1}, {2, config::kActionFrontEnd, 0}};
    ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(aquirer, id));
  }
  std::string script(const std::string &name, const std::string &text) {
    const std::string path = root_.path() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  static void shot(const std::string &name) { sheetShot(KT_SCREENSHOT_DIR, name); }
  // The script page once it scanned the located scripts.
  static CWizEditScript *scriptPage() {
    auto *page = dynamic_cast<CWizEditScript *>(sheet()->Page(sheet()->ActiveIndex()));
    EXPECT_NE(page, nullptr);
    if (page != nullptr) {
      EXPECT_TRUE(QTest::qWaitFor([page] { return page->Scanned(); }, 10000));
    }
    QApplication::processEvents();
    return page;
  }

  kttest::TestRoot root_;
};

TEST_F(EditScriptPagesTest, ChangesAnSnmpTargetToAScriptOnARemoteAgent) {
  // Target 10 is the master of aquirer 3 with target 11 beside it.
  put(10, 3, -1, config::kSourceSnmp, "127.0.0.1");
  put(11, 3, 10, config::kSourceSnmp, "127.0.0.1");
  load();
  const std::string file = script("queue.pl",
                                  "#^Descr: Mail queue length\n#^InArg0: Queue name*\n"
                                  "#^OutArg0: Alarm, Length\n#^OutArg1: Graph, Rate\nprint 0;\n");
  int32_t newId = -1;
  const bool ran = drive(
      [&] {
        EXPECT_TRUE(RunTypeChangeWizard(nullptr, 10, console::kEditScriptRemote, "127.0.0.1", "public",
                                        kAlarmTypeTitle));
      },
      [&] {
        auto *wiz = dynamic_cast<CWizEdit *>(sheet());
        ASSERT_NE(wiz, nullptr);
        ASSERT_EQ(wiz->PageCount(), 3);
        // Start page: the remote agent.
        auto *remote = sheet()->Page(0)->findChild<QComboBox *>("1028");
        ASSERT_NE(remote, nullptr);
        remote->setEditText("127.0.0.7");
        ASSERT_TRUE(nextEnabled());
        next();
        ASSERT_TRUE(QTest::qWaitFor([] { return sheet()->ActiveIndex() == 1; }, 5000));
        // Script page: no remote script aquirer of that agent to join; a typed
        // file and a typed language (an agent may know languages this
        // computer does not).
        CWizEditScript *page = scriptPage();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(sheet()->BackButton()->isEnabled());
        EXPECT_TRUE(page->NewRadio()->isChecked());
        EXPECT_EQ(page->AquirerBox()->count(), 0);
        EXPECT_TRUE(page->LanguageBox()->isEditable());
        EXPECT_FALSE(nextEnabled(300));
        QTest::keyClicks(page->FileEdit(), QString::fromStdString(file));
        EXPECT_FALSE(nextEnabled(300));  // no language yet
        page->LanguageBox()->setEditText("PerlScript");
        ASSERT_TRUE(nextEnabled());
        shot("type_wizard_script");
        next();
        ASSERT_TRUE(QTest::qWaitFor([] { return sheet()->ActiveIndex() == 2; }, 5000));
        // Arguments page: the header's required argument, the alarm value.
        auto *args = dynamic_cast<CWizEditScriptArgs *>(sheet()->Page(2));
        ASSERT_NE(args, nullptr);
        EXPECT_EQ(sheet()->NextButton()->text(), "Finish");
        EXPECT_EQ(args->ArgLabel(0)->text(), "ARGV0 (Queue name*)");
        EXPECT_EQ(args->ReturnedBox()->count(), 1);
        EXPECT_EQ(args->ReturnedBox()->currentText(), "0 - Length");
        EXPECT_FALSE(args->ArgEdit(1)->isEnabled());
        EXPECT_FALSE(nextEnabled(300));
        QTest::keyClicks(args->ArgEdit(0), "deferred");
        ASSERT_TRUE(nextEnabled());
        shot("type_wizard_script_args");
        next();
        EXPECT_FALSE(sheet() != nullptr && sheet()->isVisible());
        newId = wiz->NewTargetId();
      });
  ASSERT_TRUE(ran);
  ASSERT_GE(newId, 0);
  EXPECT_NE(newId, 10);
  const std::vector<uint8_t> b = Raw("Target" + std::to_string(newId));
  ASSERT_EQ(b.size(), 3384u);
  EXPECT_EQ(le32(b, 0), -1);  // the master of a new aquirer
  EXPECT_EQ(le32(b, 4), newId);
  EXPECT_EQ(b[14], 3);  // remote script
  EXPECT_EQ(textAt(b, 52, 255), "127.0.0.1");
  EXPECT_EQ(textAt(b, 307, 255), "127.0.0.7");  // the agent
  EXPECT_EQ(textAt(b, 1088, 260), file);
  EXPECT_EQ(textAt(b, 1348, 20), "PerlScript");
  EXPECT_EQ(textAt(b, 1368, 255), "deferred");
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(textAt(b, 1368 + 255 * i, 255), "") << i;
  EXPECT_EQ(le32(b, 2900), 0);      // returned argument
  EXPECT_EQ(textAt(b, 3217, 151), "Load 10");  // the name kept
  EXPECT_EQ(le32(b, 3372), 2);      // both actions carried
  EXPECT_EQ(Raw("Target" + std::to_string(newId) + "Notifications"),
            (std::vector<uint8_t>{4, 0, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
  // Aquirer 3 keeps target 11 as its master; the new aquirer holds the new id.
  const int32_t aquirer = le32(b, 3204);
  EXPECT_NE(aquirer, 3);
  EXPECT_EQ(Raw("Thread3TargetIDs"), Ids({11}));
  EXPECT_EQ(Raw("Thread" + std::to_string(aquirer) + "TargetIDs"), Ids({newId}));
  EXPECT_EQ(le32(Raw("Target11"), 0), -1);
  EXPECT_EQ(fake.log, (std::vector<Recorded>{
                          {"dirty", 11, 0}, {"view", 11, 0}, {"restart", 3, 0}, {"dirty", 10, 1}, {"dirty", newId, 0}}));
}

TEST_F(EditScriptPagesTest, MovesAScriptTargetIntoAnotherScriptAquirer) {
  const std::string disk = script("disk.js",
                                  "//'^Descr: Free disk space\n//'^InArg0: <host>\n//'^InArg1: Path*\n"
                                  "//'^OutArg0: Alarm, Disk State\nfunction Main() { return 0; }\n");
  const std::string plain = script("load.js", "function Main() { return 0; }\n");
  // Aquirer 5: master 20 and target 21 (the one changed); aquirer 7: master 30.
  put(20, 5, -1, config::kSourceScript, "10.0.0.5", plain, {"a"});
  put(21, 5, 20, config::kSourceScript, "10.0.0.5", plain, {"a"});
  put(30, 7, -1, config::kSourceScript, "10.0.0.7", disk, {"<host>", "/srv"});
  load();
  int32_t newId = -1;
  const bool ran = drive(
      [&] {
        EXPECT_TRUE(RunTypeChangeWizard(nullptr, 21, console::kEditScript, "10.0.0.5", "public", kAlarmTypeTitle));
      },
      [&] {
        auto *wiz = dynamic_cast<CWizEdit *>(sheet());
        ASSERT_NE(wiz, nullptr);
        ASSERT_TRUE(nextEnabled());
        next();
        ASSERT_TRUE(QTest::qWaitFor([] { return sheet()->ActiveIndex() == 1; }, 5000));
        CWizEditScript *page = scriptPage();
        ASSERT_NE(page, nullptr);
        // Both script aquirers are offered (the edited target itself is not);
        // its own aquirer's entry is selected.
        QComboBox *list = page->AquirerBox();
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentData().toInt(), 5);
        const int at = list->findData(7);
        ASSERT_GE(at, 0);
        EXPECT_EQ(list->itemText(at).toStdString(), "10.0.0.7 (Load 30 - " + disk + ")");
        EXPECT_FALSE(page->LanguageBox()->isEditable());
        QTest::mouseClick(page->ExistingRadio(), Qt::LeftButton, {}, QPoint(8, page->ExistingRadio()->height() / 2));
        EXPECT_FALSE(page->FileEdit()->isEnabled());
        list->setCurrentIndex(at);
        ASSERT_TRUE(nextEnabled());
        next();
        ASSERT_TRUE(QTest::qWaitFor([] { return sheet()->ActiveIndex() == 2; }, 5000));
        // The master's script and arguments, fixed.
        auto *args = dynamic_cast<CWizEditScriptArgs *>(sheet()->Page(2));
        ASSERT_NE(args, nullptr);
        EXPECT_EQ(args->ArgLabel(1)->text(), "ARGV1 (Path*)");
        EXPECT_EQ(args->ArgEdit(0)->text(), "<host>");
        EXPECT_EQ(args->ArgEdit(1)->text(), "/srv");
        EXPECT_FALSE(args->ArgEdit(1)->isEnabled());
        EXPECT_EQ(args->ReturnedBox()->currentText(), "0 - Disk State");
        ASSERT_TRUE(nextEnabled());
        // Back to the script page and on again keeps the choice.
        QTest::mouseClick(sheet()->BackButton(), Qt::LeftButton);
        ASSERT_EQ(sheet()->ActiveIndex(), 1);
        EXPECT_EQ(sheet()->NextButton()->text(), "Next >");
        EXPECT_EQ(list->currentData().toInt(), 7);
        next();
        ASSERT_EQ(sheet()->ActiveIndex(), 2);
        next();
        EXPECT_FALSE(sheet() != nullptr && sheet()->isVisible());
        newId = wiz->NewTargetId();
      });
  ASSERT_TRUE(ran);
  ASSERT_GE(newId, 0);
  const std::vector<uint8_t> b = Raw("Target" + std::to_string(newId));
  ASSERT_EQ(b.size(), 3384u);
  EXPECT_EQ(le32(b, 0), 30);  // aquirer 7's master
  EXPECT_EQ(le32(b, 4), newId);
  EXPECT_EQ(b[14], 2);
  EXPECT_EQ(textAt(b, 1088, 260), disk);
  EXPECT_EQ(textAt(b, 1348, 20), "JScript");
  EXPECT_EQ(textAt(b, 1368, 255), "<host>");
  EXPECT_EQ(textAt(b, 1368 + 255, 255), "/srv");
  EXPECT_EQ(le32(b, 2900), 0);
  EXPECT_EQ(le32(b, 3204), 7);
  EXPECT_EQ(le32(b, 3372), 2);
  // Aquirer 5 keeps its master; aquirer 7 gains the new target.
  EXPECT_EQ(Raw("Thread5TargetIDs"), Ids({20}));
  EXPECT_EQ(Raw("Thread7TargetIDs"), Ids({30, newId}));
  // Aquirer 5 restarted without the old target, which is gone; the new one
  // is dirty (aquirer 7's restart goes to the aquirer app's pipe).
  EXPECT_EQ(fake.log, (std::vector<Recorded>{{"restart", 5, 0}, {"dirty", 21, 1}, {"dirty", newId, 0}}));
}

}  // namespace
}  // namespace wizards
