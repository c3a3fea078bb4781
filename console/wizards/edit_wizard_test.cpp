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
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "console/config/aquirer_lists.h"
#include "console/config/console_model.h"
#include "console/config/front_end_actions.h"
#include "console/config/target_record.h"
#include "console/tools/snmp/snmp_grid.h"
#include "console/wizards/edit_wizard_test_fixture.h"
#include "console/wizards/wizard_sheet_test_driver.h"
#include "platform/ui.h"
#include "tests/qt_app.h"
#include "tests/snmpd_fixture.h"
#include "tests/test_root.h"

namespace wizards {
namespace {

namespace ui = platform::ui;
using console::EditWizardShared;
using namespace wizards::testing;

class EditWizardSheetTest : public EditWizardStoreTest {
 protected:
  void SetUp() override {
    EditWizardStoreTest::SetUp();
    kttest::qtApp();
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
  // Saves what the operator sees; probes the header (the page's title in
  // dark text on the light header strip).
  static QImage shot(const std::string &name) {
    const QImage image = sheetShot(KT_SCREENSHOT_DIR, name);
    int dark = 0;
    for (int x = 0; x < image.width() / 2; ++x)
      for (int y = 0; y < 24; ++y) dark += image.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(dark, 20) << name << ": no header title drawn";
    EXPECT_GT(image.pixelColor(image.width() / 2, 2).lightness(), 200) << name;
    return image;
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


// A receiver of the browse sheets' result (MsgBrowseResultText).
struct ResultWindow {
  ResultWindow() {
    handle = ui::registerWindow(&object, [this](ui::WindowMessage &m) -> intptr_t {
      if (m.number() == MsgBrowseResultText && m.lParam() != 0) texts.emplace_back(reinterpret_cast<const char *>(m.lParam()));
      return 0;
    });
  }
  ~ResultWindow() { ui::unregisterWindow(handle); }
  QObject object;
  ui::WindowHandle handle;
  std::vector<std::string> texts;
};

// Waits until the page's walk listed the object and clicks its row.
bool pickObject(tools::CToolSNMPGrid *grid, const std::string &oid) {
  tools::CToolSNMPGrid::CTreeItem *target = nullptr;
  auto find = [&] {
    for (int r = 0; r < grid->GetRootItemCount() && target == nullptr; ++r)
      for (auto *n = grid->GetRootAt(r); n != nullptr; n = grid->NextTreeItem(grid->GetRootAt(r), n, false, false))
        if (grid->Cell(n, 2) == oid) target = n;
    return target != nullptr;
  };
  if (!QTest::qWaitFor(find, 30000)) return false;
  const int row = grid->SelectTreeItem(target);
  grid->EnsureVisible(row);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, 0).center());
  return true;
}

class EditWizardSnmpTest : public EditWizardSheetTest {
 protected:
  void SetUp() override {
    EditWizardSheetTest::SetUp();
    // The walk sees the system group and three test objects only.
    const std::string t = kTest;
    agent_.setExtraConfig("view ktwiz included .1.3.6.1.2.1.1\n"
                          "view ktwiz included " + t + "\n"
                          "rocommunity kt-tw 127.0.0.1 -V ktwiz\n"
                          "rocommunity kt-all 127.0.0.1\n"
                          "override " + t + ".1.0 integer 42\n"
                          "override " + t + ".2.0 uinteger 7\n"
                          "override " + t + ".3.0 octet_str text\n");
    ASSERT_TRUE(agent_.start("kt-unused")) << agent_.log();
  }
  static constexpr const char *kTest = ".1.3.6.1.4.1.8072.9999.9998";
  kttest::SnmpAgent agent_;
};

TEST_F(EditWizardSnmpTest, ChangesACounterTargetToAnObjectOfARealAgent) {
  // Target 20 (PerfMon on the agent's address) is the secondary of 21; its
  // own aquirer 5 has it with 21.
  const std::string host = agent_.address();
  put(21, 5, -1, config::kSourcePerfMon, host, "\\Memory()\\Available Bytes");
  put(20, 5, 21, config::kSourcePerfMon, host, "\\Memory()\\Available Bytes");
  load();
  int32_t newId = -1;
  const bool ran = drive(
      [&] { EXPECT_TRUE(RunTypeChangeWizard(nullptr, 20, console::kEditSnmp, host, "wrong", kGraphTypeTitle)); },
      [&] {
        auto *wiz = dynamic_cast<CWizEdit *>(sheet());
        ASSERT_NE(wiz, nullptr);
        EXPECT_EQ(sheet()->windowTitle().toStdString(), kGraphTypeTitle);
        EXPECT_EQ(control<QLineEdit>("1024")->text().toStdString(), "SNMP");
        EXPECT_EQ(control<QComboBox>("1021")->currentText().toStdString(), host);
        // A secondary target's prefill gave the master's community; the
        // wrong one of the caller is not used when the test runs with it.
        auto *community = control<QLineEdit>("1020");
        auto *status = control<QPlainTextEdit>("1005");
        community->setText("");
        QTest::keyClicks(community, "wrong");
        QTest::mouseClick(control<QPushButton>("1003"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return status->toPlainText().startsWith("Unable"); }, 20000))
            << status->toPlainText().toStdString();
        // The status edit shows the two lines ("\r\n" in the page's text).
        EXPECT_EQ(status->toPlainText().toStdString(), "Unable to Connect.\nUnable to Continue.");
        EXPECT_FALSE(sheet()->NextButton()->isEnabled());
        EXPECT_TRUE(control<QPushButton>("1003")->isEnabled());
        shot("type_wizard_start_failed");
        // Retry after correcting the community.
        community->selectAll();
        QTest::keyClicks(community, "kt-tw");
        QTest::mouseClick(control<QPushButton>("1003"), Qt::LeftButton);
        ASSERT_TRUE(nextEnabled(20000)) << status->toPlainText().toStdString();
        EXPECT_EQ(status->toPlainText().toStdString(), "Connected.");
        shot("type_wizard_start_snmp");
        next();
        ASSERT_TRUE(QTest::qWaitFor([] { return sheet()->ActiveIndex() == 1; }, 5000));
        EXPECT_EQ(sheet()->NextText(), "Finished");
        auto *grid = page()->findChild<tools::CToolSNMPGrid *>("4097");
        ASSERT_NE(grid, nullptr);
        // A text object keeps Next disabled; an integer enables it.
        ASSERT_TRUE(pickObject(grid, std::string(kTest) + ".3.0"));
        ASSERT_TRUE(QTest::qWaitFor([] { return control<QLineEdit>("1032")->text() == "OCTETSTRING"; }, 5000))
            << control<QLineEdit>("1032")->text().toStdString();
        EXPECT_FALSE(nextEnabled(300));
        ASSERT_TRUE(pickObject(grid, std::string(kTest) + ".1.0"));
        ASSERT_TRUE(nextEnabled());
        EXPECT_EQ(control<QLineEdit>("1032")->text().toStdString(), "INTEGER");
        EXPECT_EQ(control<QPlainTextEdit>("1033")->toPlainText().toStdString(), "42");
        const QImage image = shot("type_wizard_snmp_browser");
        {
          // The chosen row is drawn in the selection colour.
          const int row = grid->GetSelectedRow();
          ASSERT_GE(row, 0);
          const QPoint at = grid->viewport()->mapTo(sheet(), grid->CellRect(row, 1).center());
          const QColor c = image.pixelColor(at * image.devicePixelRatio());
          EXPECT_GT(c.red(), 150) << c.name().toStdString();
          EXPECT_LT(c.green(), 80) << c.name().toStdString();
        }
        // Back and Next again keep the walk's rows (no new walk).
        QTest::mouseClick(sheet()->BackButton(), Qt::LeftButton);
        ASSERT_EQ(sheet()->ActiveIndex(), 0);
        const int rows = grid->GetItemCount();
        ASSERT_TRUE(nextEnabled());
        next();
        ASSERT_EQ(sheet()->ActiveIndex(), 1);
        EXPECT_EQ(grid->GetItemCount(), rows);
        ASSERT_TRUE(nextEnabled());
        next();
        newId = wiz->NewTargetId();
      });
  ASSERT_TRUE(ran);
  ASSERT_GE(newId, 0);
  const std::vector<uint8_t> b = Raw("Target" + std::to_string(newId));
  ASSERT_EQ(b.size(), 3384u);
  EXPECT_EQ(le32(b, 0), -1);
  EXPECT_EQ(b[14], 1);  // SNMP
  EXPECT_EQ(textAt(b, 52, 255), host);
  EXPECT_EQ(textAt(b, 562, 255), "kt-tw");
  EXPECT_EQ(textAt(b, 817, 255), std::string(kTest) + ".1.0");
  EXPECT_EQ(le32(b, 3372), 2);
  // Aquirer 5 keeps 21; the new aquirer has the new target alone.
  const int32_t aquirer = le32(b, 3204);
  EXPECT_EQ(Raw("Thread5TargetIDs"), Ids({21}));
  EXPECT_EQ(Raw("Thread" + std::to_string(aquirer) + "TargetIDs"), Ids({newId}));
  EXPECT_FALSE(Exists("Thread5TargetIDs") && aquirer == 5);
}

TEST_F(EditWizardSnmpTest, EverySourceTypeChangesAndModuleRemoteCannotFinish) {
  struct Case {
    const char *name;
    uint8_t from;       // the target's source type
    int32_t index;      // the wizard's new source index
    uint8_t written;    // the record's source type after the change
  };
  const Case cases[] = {{"Script to PerfMon", config::kSourceScript, console::kEditPerfMon, config::kSourcePerfMon},
                        {"Script-Remote to SNMP", config::kSourceScriptRemote, console::kEditSnmp,
                         config::kSourceSnmp},
                        {"Module-Remote to SNMP", config::kSourceModuleRemote, console::kEditSnmp,
                         config::kSourceSnmp},
                        {"SNMP to PerfMon", config::kSourceSnmp, console::kEditPerfMon, config::kSourcePerfMon},
                        {"PerfMon to SNMP", config::kSourcePerfMon, console::kEditSnmp, config::kSourceSnmp}};
  const std::string host = agent_.address();
  int32_t id = 60, aquirer = 20;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The only target of its aquirer: the aquirer goes when it leaves. This
    // computer's counters are read on 127.0.0.1, the agent at its port.
    const std::string on = c.index == console::kEditPerfMon ? "127.0.0.1" : host;
    put(id, aquirer, -1, c.from, on);
    load();
    int32_t newId = -1;
    const bool ran = drive(
        [&] { RunTypeChangeWizard(nullptr, id, c.index, on, "kt-tw", kAlarmTypeTitle); },
        [&] {
          ASSERT_TRUE(nextEnabled(20000));
          next();
          if (c.index == console::kEditPerfMon) {
            ASSERT_TRUE(pick(control<QComboBox>("1034"), "Memory"));
            ASSERT_TRUE(pick(control<QListWidget>("1035"), "Available Bytes"));
          } else {
            ASSERT_TRUE(pickObject(page()->findChild<tools::CToolSNMPGrid *>("4097"), std::string(kTest) + ".2.0"));
          }
          ASSERT_TRUE(nextEnabled());
          auto *wiz = dynamic_cast<CWizEdit *>(sheet());
          next();
          newId = wiz->NewTargetId();
        });
    ASSERT_TRUE(ran);
    ASSERT_GE(newId, 0);
    const std::vector<uint8_t> b = Raw("Target" + std::to_string(newId));
    ASSERT_EQ(b.size(), 3384u);
    EXPECT_EQ(le32(b, 4), newId);
    EXPECT_EQ(b[14], c.written);
    EXPECT_EQ(le32(b, 3372), 2);  // the actions carried
    if (c.index == console::kEditPerfMon)
      EXPECT_EQ(textAt(b, 2904, 256), "\\Memory()\\Available Bytes");
    else
      EXPECT_EQ(textAt(b, 817, 255), std::string(kTest) + ".2.0");
    // The old aquirer emptied: gone from the list and stopped; the target's
    // old record marked gone, the new one dirty.
    const int32_t now = le32(b, 3204);
    EXPECT_NE(now, aquirer);
    const std::vector<int32_t> listed = threads();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), aquirer), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), now), 1);
    EXPECT_EQ(fake.log, (std::vector<config::testing::Recorded>{
                            {"stop", aquirer, 0}, {"dirty", id, 1}, {"dirty", newId, 0}}));
    ++id;
    ++aquirer;
  }

  // Module-Remote as the new type: the start page alone, whose Next goes
  // nowhere; Cancel writes nothing.
  put(90, 40, -1, config::kSourceSnmp, host);
  load();
  const std::vector<uint8_t> before = Raw("Target90");
  bool changed = true;
  const bool ran = drive(
      [&] { changed = RunTypeChangeWizard(nullptr, 90, console::kEditModuleRemote, host, "kt-tw", kAlarmTypeTitle); },
      [&] {
        ASSERT_EQ(sheet()->PageCount(), 1);
        EXPECT_FALSE(control<QComboBox>("1021")->isVisible());
        shot("type_wizard_start_module_remote");
        EXPECT_TRUE(QTest::qWaitFor([] { return !sheet()->NextButton()->isEnabled(); }, 5000));
        QTest::mouseClick(sheet()->CancelButton(), Qt::LeftButton);
      });
  ASSERT_TRUE(ran);
  EXPECT_FALSE(changed);
  EXPECT_EQ(Raw("Target90"), before);
  EXPECT_TRUE(fake.log.empty());
}

TEST_F(EditWizardSnmpTest, SnmpBrowseSheetHandsTheObjectBackAndACancelDuringTheWalkLeavesNothingRunning) {
  const std::string host = agent_.address();
  put(30, 6, -1, config::kSourceSnmp, host);
  load();
  ResultWindow owner;
  bool ran = drive(
      [&] {
        CWizSNMP browse(nullptr, host, "kt-tw", 30, owner.handle);
        EXPECT_EQ(browse.exec(), QDialog::Accepted);
      },
      [&] {
        EXPECT_EQ(sheet()->windowTitle().toStdString(), kSnmpBrowseTitle);
        EXPECT_EQ(sheet()->NextText(), "Finish");
        EXPECT_FALSE(sheet()->BackButton()->isEnabled());
        auto *grid = page()->findChild<tools::CToolSNMPGrid *>("4097");
        ASSERT_TRUE(pickObject(grid, std::string(kTest) + ".2.0"));
        ASSERT_TRUE(nextEnabled());
        EXPECT_EQ(control<QLineEdit>("1032")->text().toStdString(), "GAUGE32");
        shot("snmp_browse_sheet");
        next();
      });
  ASSERT_TRUE(ran);
  EXPECT_EQ(owner.texts, std::vector<std::string>{std::string(kTest) + ".2.0"});
  EXPECT_EQ(EditWizardShared().ObjectId, std::string(kTest) + ".2.0");

  // Cancel while the walk runs: the sheet, its page and its grid go at once;
  // the walk ends on its own (the process's threads come back to what they
  // were). The same agent is then walked again to the end.
  // Qt's own pool may start a thread for its painting meanwhile, which then
  // idles for half a minute: the pool's idle threads end before each count.
  auto threadCount = [] {
    QThreadPool::globalInstance()->waitForDone(100);
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator{});
  };
  const auto threadsBefore = threadCount();
  ran = drive(
      [&] {
        // The whole of the agent's objects: a walk of some seconds.
        CWizSNMP browse(nullptr, host, "kt-all", 30, owner.handle);
        EXPECT_EQ(browse.exec(), QDialog::Rejected);
      },
      [&] {
        auto *grid = page()->findChild<tools::CToolSNMPGrid *>("4097");
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->WalkRunning(); }, 10000));
        QTest::mouseClick(sheet()->CancelButton(), Qt::LeftButton);
      });
  ASSERT_TRUE(ran);
  EXPECT_TRUE(QTest::qWaitFor([&] { return threadCount() <= threadsBefore; }, 30000))
      << threadCount() << " threads, " << threadsBefore << " before";
  ran = drive(
      [&] {
        CWizSNMP browse(nullptr, host, "kt-tw", 30, owner.handle);
        browse.exec();
      },
      [&] {
        auto *grid = page()->findChild<tools::CToolSNMPGrid *>("4097");
        ASSERT_TRUE(pickObject(grid, std::string(kTest) + ".1.0"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->WalkRunning() && grid->CleanersRunning() == 0; }, 30000));
        QTest::mouseClick(sheet()->CancelButton(), Qt::LeftButton);
      });
  ASSERT_TRUE(ran);
  EXPECT_EQ(owner.texts.size(), 1u);  // Cancel hands nothing back
}

TEST_F(EditWizardSheetTest, CounterBrowseSheetPreselectsTheStoredPathAndHandsTheNewOneBack) {
  struct Case {
    const char *name;
    const char *stored;     // the target's path
    const char *object;     // what the lists then show selected ("" none)
    const char *instance;
    const char *counter;
  };
  // The previous run left Processor / _Total / % Processor Time.
  const Case cases[] = {
      {"full path", "\\Processor(_Total)\\% Processor Time", "Processor", "_Total", "% Processor Time"},
      {"empty instance", "\\Memory()\\Committed Bytes", "Memory", "", "Committed Bytes"},
      {"no \"(\": the object of the previous run stays", "\\Memory\\Available Bytes", "Processor", "_Total", ""},
      {"no path: the previous run's choice", "", "Processor", "_Total", "% Processor Time"}};
  int32_t id = 40;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EditWizardShared().PerfObject = "Processor";
    EditWizardShared().PerfInstance = "_Total";
    EditWizardShared().PerfCounter = "% Processor Time";
    put(id, 7, -1, config::kSourcePerfMon, "127.0.0.1", c.stored);
    load();
    ResultWindow owner;
    const bool ran = drive(
        [&] {
          CWizPerBrowser browse(nullptr, "127.0.0.1", id, owner.handle);
          browse.exec();
        },
        [&] {
          EXPECT_EQ(sheet()->windowTitle().toStdString(), kPerfBrowseTitle);
          auto *objects = control<QComboBox>("1034");
          auto *counters = control<QListWidget>("1035");
          auto *instances = control<QListWidget>("1036");
          ASSERT_TRUE(QTest::qWaitFor([&] { return objects->currentText() == c.object; }, 10000))
              << objects->currentText().toStdString();
          auto selected = [](QListWidget *l) { return l->currentItem() ? l->currentItem()->text() : QString(); };
          EXPECT_EQ(selected(instances).toStdString(), c.instance);
          EXPECT_EQ(selected(counters).toStdString(), c.counter);
          if (std::string(c.counter).empty()) {
            EXPECT_FALSE(nextEnabled(300));
            ASSERT_TRUE(pick(counters, "% User Time"));
          }
          ASSERT_TRUE(nextEnabled());
          if (id == 40) shot("perf_browse_sheet");
          next();
        });
    ASSERT_TRUE(ran);
    const std::string counter = std::string(c.counter).empty() ? "% User Time" : c.counter;
    EXPECT_EQ(owner.texts,
              std::vector<std::string>{"\\" + std::string(c.object) + "(" + c.instance + ")\\" + counter});
    ++id;
  }
}

TEST_F(EditWizardSheetTest, NoFreeAquirerShowsAnErrorAndWritesNothing) {
  put(50, 3, -1, config::kSourceSnmp, "127.0.0.1");
  load();
  fake.maxThreads = 0;
  const std::vector<uint8_t> threadsBefore = Raw("ThreadIDs");
  std::string box;
  bool changed = true;
  const bool ran = drive(
      [&] { changed = RunTypeChangeWizard(nullptr, 50, console::kEditPerfMon, "127.0.0.1", "public", kAlarmTypeTitle); },
      [&] {
        ASSERT_TRUE(nextEnabled());
        next();
        ASSERT_TRUE(pick(control<QComboBox>("1034"), "Memory"));
        ASSERT_TRUE(pick(control<QListWidget>("1035"), "Available Bytes"));
        ASSERT_TRUE(nextEnabled());  // Memory has no instances
        // The finish's error box: its text read, then closed.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
          QWidget *w = QApplication::activeModalWidget();
          if (w == nullptr || dynamic_cast<ui::WizardSheet *>(w) != nullptr) return;
          for (QLabel *l : w->findChildren<QLabel *>())
            if (!l->text().isEmpty()) box += l->text().toStdString();
          closer.stop();
          w->close();
        });
        closer.start(10);
        next();
        closer.stop();
      });
  ASSERT_TRUE(ran);
  EXPECT_FALSE(changed);
  EXPECT_NE(box.find("no aquirer is free"), std::string::npos) << box;
  EXPECT_EQ(Raw("ThreadIDs"), threadsBefore);
  EXPECT_EQ(Raw("Thread3TargetIDs"), Ids({50}));
  EXPECT_FALSE(Exists("Target0"));
  EXPECT_TRUE(fake.log.empty());
}

}  // namespace
}  // namespace wizards
