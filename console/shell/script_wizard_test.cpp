// The script target wizard as an operator reaches it from the real main
// frame: the browse button of a script target's cell in the alarm list opens
// "Script Target Wizard" (script page, then arguments page, labelled by the
// script's header); Finish puts the descriptor text into the cell and the
// chosen script into the target, stored byte by byte.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "console/config/aquirer_lists.h"
#include "console/config/layout_test_support.h"
#include "console/config/target_table.h"
#include "console/config/workspace_store.h"
#include "console/grids/actions/avail_checks_grid.h"
#include "console/grids/grid_editors.h"
#include "console/helpers/edit_lock.h"
#include "console/panes/alarm_list_grid.h"
#include "console/shell/alarm_lists_wiring.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/side_bar_wiring.h"
#include "console/grids/properties/properties_grid.h"
#include "console/wizards/edit_script_pages.h"
#include "platform/registry.h"
#include "platform/ui_message_box.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;

void writeFile(const std::string &path, const std::string &text) {
  QDir().mkpath(QString::fromStdString(path.substr(0, path.find_last_of('/'))));
  std::ofstream(path) << text;
}

std::array<uint8_t, config::kTargetRecordSize> storedBytes(int32_t id) {
  config::TargetRecord r;
  config::ReadTargetRecord(id, r);
  return config::SerializeTargetRecord(r);
}

std::string textAt(const std::array<uint8_t, config::kTargetRecordSize> &b, size_t at, size_t width) {
  std::string t;
  for (size_t i = at; i < at + width && b[i] != 0; ++i) t.push_back(char(b[i]));
  return t;
}

int32_t le32(const std::array<uint8_t, config::kTargetRecordSize> &b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

void saveShot(QWidget *w, const char *name) {
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = w->grab().toImage();
  EXPECT_TRUE(shot.save(QStringLiteral(KT_SCREENSHOT_DIR) + "/" + name));
  // Something is drawn: dark text pixels on the page.
  int dark = 0;
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2)
      if (qGray(shot.pixel(x, y)) < 80) ++dark;
  EXPECT_GT(dark, 100) << name;
}

void settle() {
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

class ScriptWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    home_ = root_.path() + "/home/";
    ASSERT_NO_FATAL_FAILURE(config::testing::WriteHomeAndLabWorkspace(home_));
    // Located scripts: one with a header (a fixed host argument, a required
    // path, an alarm value and a graph value), one without.
    writeFile(home_ + "ScriptsTargets/JScript/disk.js",
              "//'^Descr: Free disk space\n"
              "//'^InArg0: <host>\n"
              "//'^InArg1: Path*\n"
              "//'^OutArg0: Alarm, Disk State\n"
              "//'^OutArg1: Graph, Used Percent\n"
              "function Main(a) { return 0; }\n");
    writeFile(home_ + "ScriptsTargets/JScript/plain.js", "function Main(a) { return 0; }\n");
    // Alarm target 2 (script, aquirer 2, host db) and the master of a second
    // script aquirer (target 6, aquirer 6) with its own arguments.
    putTarget(2, 2, -1, "db", "load", home_ + "ScriptsTargets/JScript/plain.js", {"x", "y"});
    putTarget(6, 6, -1, "10.0.0.6", "mail", home_ + "ScriptsTargets/JScript/disk.js", {"<host>", "/srv"});
    EditLockFlags = 0;
  }
  void putTarget(int32_t id, int32_t aquirer, int32_t master, const char *host, const char *title,
                 const std::string &file, std::vector<std::string> args) {
    config::TargetRecord t;
    t.MasterId = master;
    t.AquirerId = aquirer;
    t.Role = 1;
    t.SourceType = config::kSourceScript;
    t.Workspace = 2;
    t.GraphId = -1;
    t.RefreshRate = 60000;
    t.Timeout = 1000;
    config::SetText(t.Host, host);
    config::SetText(t.Title, title);
    config::SetText(t.ScriptFile, file);
    config::SetText(t.ScriptLanguage, "JScript");
    for (size_t i = 0; i < args.size(); ++i) config::SetText(t.ScriptArgs[i], args[i]);
    ASSERT_EQ(config::WriteTargetRecord(id, t), reg::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(aquirer, id));
  }
  void TearDown() override {
    EditLockFlags = 0;
    grid_.reset();
    console::CloseMainFrame(frame_);
    config::Model().Workspaces = {};
    config::Model().Targets = {};
    platform::ui::setDoNotAskStore(nullptr);
  }
  void start() {
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 900, 700));
    // An alarm grid in the full layout (the one that edits in place) with
    // the console's services.
    grid_ = std::make_unique<CAlarmListGrid>();
    grid_->SetServices(ConsoleAlarmGridServices(grid_.get(), view_));
    grid_->FullColumns = true;
    grid_->ProblemsOnly = false;
    grid_->CommandsEnabled = true;
    grid_->resize(1200, 300);
    grid_->show();
    grid_->LoadWorkspaceNames();
    grid_->Fill(-1);
    settle();
  }
  // Clicks the script cell of `target`, then the editor's browse button;
  // `drive` runs in the wizard.
  void browse(int32_t target, const std::function<void(wizards::CWizScript *)> &drive) {
    CSuperGridCtrl::CTreeItem *node = grid_->FindTargetRow(target);
    ASSERT_NE(node, nullptr);
    const int row = grid_->GetItemRow(node);
    const int column = 9;  // the object id / counter / script cell of the tree layout
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, grid_->CellRect(row, column).center());
    settle();
    if (grid_->CurrentEditor() == nullptr) {
      QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, grid_->CellRect(row, column).center());
      settle();
    }
    auto *editor = dynamic_cast<CListEditExt *>(grid_->CurrentEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Request().Kind, 4);
    QObject::connect(editor->Field(), &QLineEdit::textChanged, [this](const QString &t) { fieldText_ = t.toStdString(); });
    bool ran = false;
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<wizards::CWizScript *>(w);
      ASSERT_NE(sheet, nullptr);
      ran = true;
      drive(sheet);
      if (sheet->isVisible()) sheet->reject();
    });
    QTest::mouseClick(editor->BrowseButton(), Qt::LeftButton);
    EXPECT_TRUE(ran);
    settle();
  }

  kttest::TestRoot root_;
  std::string home_;
  AppNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CAlarmListGrid> grid_;
  std::string fieldText_;
};

TEST_F(ScriptWizardTest, TheCellsBrowseButtonChoosesANewScriptWithItsArguments) {
  start();
  const auto before = storedBytes(2);
  std::string cellText;
  browse(2, [&](wizards::CWizScript *sheet) {
    EXPECT_EQ(sheet->windowTitle(), "Script Target Wizard");
    wizards::CWizEditScript *page = sheet->ScriptPage();
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->Scanned(); }, 10000));
    settle();
    EXPECT_EQ(sheet->ActiveIndex(), 0);
    EXPECT_FALSE(sheet->BackButton()->isEnabled());
    // The target's own script is located and ticked; the typed inputs are off.
    EXPECT_TRUE(page->NewRadio()->isChecked());
    EXPECT_TRUE(page->LocatedChosen());
    EXPECT_FALSE(page->FileEdit()->isEnabled());
    EXPECT_FALSE(page->LanguageBox()->isEnabled());
    EXPECT_FALSE(page->AquirerBox()->isEnabled());
    EXPECT_TRUE(sheet->NextButton()->isEnabled());
    // The other script aquirer, with its workspace and the home folder short.
    ASSERT_EQ(page->AquirerBox()->count(), 1);
    EXPECT_EQ(page->AquirerBox()->itemText(0).toStdString(),
              "Lab -> 10.0.0.6 (mail - {HomePath}ScriptsTargets/JScript/disk.js)");
    EXPECT_EQ(page->AquirerBox()->itemData(0).toInt(), 6);
    // The language list holds the engines.
    EXPECT_NE(page->LanguageBox()->findText("JScript"), -1);
    saveShot(sheet, "script_wizard_script.png");
    // F10 in the located scripts previews them through the view (kind 23).
    const kttest::F10Preview seen = kttest::previewOnF10(*view_, page->Grid(), *page);
    EXPECT_EQ(seen.Kind, 23);
    EXPECT_EQ(seen.Source, page->Window());
    EXPECT_GE(seen.Lines, 2);  // the two scripts
    EXPECT_TRUE(sheet->isVisible());
    // Tick the header script instead: its row, by name.
    // The home folder's two scripts are listed beside the shipped ones.
    CAvailChecksGrid *located = page->Grid();
    std::set<std::string> names;
    int diskRow = -1;
    for (int r = 0; r < located->GetItemCount(); ++r) {
      const std::string name = located->GetItemInfo(located->GetTreeItemAt(r))->GetItemText();
      names.insert(name);
      if (name == "disk.js") diskRow = r;
    }
    EXPECT_EQ(names, (std::set<std::string>{"PING.js", "clock_check.js", "disk.js", "plain.js"}));
    ASSERT_NE(diskRow, -1);
    QTest::mouseClick(located->viewport(), Qt::LeftButton, {}, located->StateIconRect(diskRow).center());
    settle();
    EXPECT_TRUE(located->GetRowCheck(diskRow));
    EXPECT_EQ(located->GetCheckedCount(), 1);
    EXPECT_TRUE(page->LocatedChosen());
    EXPECT_TRUE(sheet->NextButton()->isEnabled());
    QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    settle();

    // The arguments page: labels from the header, the fixed host argument,
    // the required path, the alarm value only.
    wizards::CWizEditScriptArgs *args = sheet->ArgsPage();
    EXPECT_EQ(sheet->ActiveIndex(), 1);
    EXPECT_EQ(sheet->NextButton()->text(), "Finish");
    EXPECT_TRUE(sheet->BackButton()->isEnabled());
    EXPECT_EQ(args->ArgLabel(0)->text(), "ARGV0 (<host>)");
    EXPECT_EQ(args->ArgEdit(0)->text(), "<host>");
    EXPECT_FALSE(args->ArgEdit(0)->isEnabled());
    EXPECT_EQ(args->ArgLabel(1)->text(), "ARGV1 (Path*)");
    EXPECT_TRUE(args->ArgEdit(1)->isEnabled());
    for (int i = 2; i < 6; ++i) {
      EXPECT_EQ(args->ArgLabel(i)->text().toStdString(), "ARGV" + std::to_string(i));
      EXPECT_FALSE(args->ArgEdit(i)->isEnabled()) << i;
      EXPECT_TRUE(args->ArgEdit(i)->text().isEmpty()) << i;
    }
    ASSERT_EQ(args->ReturnedBox()->count(), 1);
    EXPECT_EQ(args->ReturnedBox()->currentText(), "0 - Disk State");
    EXPECT_EQ(args->HostBox()->currentText(), "db");
    // The required path keeps Finish off while empty (the located script
    // emptied the old arguments).
    EXPECT_TRUE(args->ArgEdit(1)->text().isEmpty());
    EXPECT_FALSE(sheet->NextButton()->isEnabled());
    QTest::keyClicks(args->ArgEdit(1), "/var");
    settle();
    EXPECT_TRUE(sheet->NextButton()->isEnabled());
    saveShot(sheet, "script_wizard_args.png");
    // Back and forward keep what was typed.
    QTest::mouseClick(sheet->BackButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(sheet->ActiveIndex(), 0);
    EXPECT_EQ(sheet->NextButton()->text(), "Next >");
    QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(args->ArgEdit(1)->text(), "/var");
    QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(sheet->isVisible());
    cellText = sheet->Descriptor();
  });
  const std::string file = home_ + "ScriptsTargets/JScript/disk.js";
  EXPECT_EQ(fieldText_, cellText);  // the cell's editor showed the descriptor
  EXPECT_EQ(cellText, "{File}" + file + " {Lang}JScript {out}0 {in:0}<host> {in:1}/var {in:2} {in:3} {in:4} {in:5}");
  // The target took the script: file, language, arguments, returned value,
  // host; its aquirer stays.
  const auto after = storedBytes(2);
  EXPECT_EQ(textAt(after, 1088, 260), file);
  EXPECT_EQ(textAt(after, 1348, 20), "JScript");
  EXPECT_EQ(textAt(after, 1368, 255), "<host>");
  EXPECT_EQ(textAt(after, 1368 + 255, 255), "/var");
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(textAt(after, 1368 + 255 * i, 255), "") << i;
  EXPECT_EQ(le32(after, 2900), 0);
  EXPECT_EQ(textAt(after, 52, 255), "db");  // host
  EXPECT_EQ(le32(after, 3204), 2);          // aquirer kept
  // Nothing but the script's fields changed: the file and arguments 0 and 1
  // (the language, the host and the returned value are the same).
  for (size_t i = 0; i < after.size(); ++i)
    if (before[i] != after[i]) {
      EXPECT_TRUE(i >= 1088 && i < 1368 + 2 * 255) << i << ": " << config::testing::ChangedRuns(before, after);
    }
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(config::Model().Targets, 2, index));
  EXPECT_EQ(std::string(config::TextOf(config::Model().Targets.Records[size_t(index)].ScriptFile)), file);
}

// Joining an existing aquirer: its master's script and arguments, fixed;
// the record names that aquirer.
TEST_F(ScriptWizardTest, TheCellsBrowseButtonJoinsAnExistingScriptAquirer) {
  start();
  browse(2, [&](wizards::CWizScript *sheet) {
    wizards::CWizEditScript *page = sheet->ScriptPage();
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->Scanned(); }, 10000));
    settle();
    QTest::mouseClick(page->ExistingRadio(), Qt::LeftButton, {}, QPoint(8, page->ExistingRadio()->height() / 2));
    settle();
    EXPECT_TRUE(page->AquirerBox()->isEnabled());
    EXPECT_FALSE(page->Grid()->isEnabled());
    EXPECT_FALSE(page->FileEdit()->isEnabled());
    // Nothing chosen yet: Next waits for an entry.
    EXPECT_EQ(page->AquirerBox()->currentIndex(), -1);
    EXPECT_FALSE(sheet->NextButton()->isEnabled());
    ASSERT_TRUE(kttest::openPopup(page->AquirerBox()));
    ASSERT_TRUE(kttest::clickPopupItem(page->AquirerBox(), page->AquirerBox()->itemText(0)));
    settle();
    EXPECT_EQ(page->AquirerBox()->currentIndex(), 0);
    EXPECT_TRUE(sheet->NextButton()->isEnabled());
    QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    settle();
    wizards::CWizEditScriptArgs *args = sheet->ArgsPage();
    EXPECT_EQ(args->ArgLabel(1)->text(), "ARGV1 (Path*)");
    EXPECT_EQ(args->ArgEdit(0)->text(), "<host>");
    EXPECT_EQ(args->ArgEdit(1)->text(), "/srv");  // the master's, fixed
    EXPECT_FALSE(args->ArgEdit(1)->isEnabled());
    EXPECT_TRUE(sheet->NextButton()->isEnabled());
    QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->Selection().Aquirer, 6);
  });
  const std::string file = home_ + "ScriptsTargets/JScript/disk.js";
  EXPECT_EQ(fieldText_, "{File}" + file + " {Lang}JScript {out}0 {in:0}<host> {in:1}/srv {in:2} {in:3} {in:4} {in:5}");
  const auto after = storedBytes(2);
  EXPECT_EQ(textAt(after, 1088, 260), file);
  EXPECT_EQ(textAt(after, 1368 + 255, 255), "/srv");
  EXPECT_EQ(le32(after, 3204), 6);
}

// The "Details" row of a property grid wired as the console wires its grids:
// "..." opens the same wizard, and its Finish stores the chosen script with
// the argument typed there.
TEST_F(ScriptWizardTest, TheDetailsRowStoresWhatTheWizardChose) {
  start();
  CPropertiesGrid props;
  WirePropertiesGrid(props, &props, 0, view_);
  props.resize(600, 700);
  props.show();
  props.ShowProperties(-1, -1, {}, 2, true);
  settle();
  CSuperGridCtrl::CTreeItem *details = props.FindTargetFieldRow(2, "Details");
  ASSERT_NE(details, nullptr);
  props.SelectTreeItem(details);
  const int row = props.GetItemRow(details);
  QTest::mouseClick(props.viewport(), Qt::LeftButton, {}, props.CellRect(row, 1).center());
  settle();
  auto *editor = dynamic_cast<CListEditExt *>(props.CurrentEditor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->Request().Kind, 4);
  const auto before = storedBytes(2);
  bool ran = false;
  std::string second;
  kttest::onModal([&](QWidget *w) {
    auto *sheet = dynamic_cast<wizards::CWizScript *>(w);
    ASSERT_NE(sheet, nullptr);
    ran = true;
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return sheet->ScriptPage()->Scanned(); }, 10000));
    settle();
    QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    settle();
    QLineEdit *first = sheet->ArgsPage()->ArgEdit(0);
    ASSERT_TRUE(first->isEnabled());
    first->setFocus();
    QTest::keyClick(first, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(first, "ARGV0 typed");
    second = sheet->ArgsPage()->ArgEdit(1)->text().toStdString();
    QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    settle();
    if (sheet->isVisible()) sheet->reject();
  });
  QTest::mouseClick(editor->BrowseButton(), Qt::LeftButton);
  settle();
  ASSERT_TRUE(ran);
  const auto after = storedBytes(2);
  EXPECT_EQ(textAt(after, 1368, 255), "ARGV0 typed");
  EXPECT_EQ(textAt(after, 1368 + 255, 255), second);
  EXPECT_EQ(textAt(after, 1088, 260), home_ + "ScriptsTargets/JScript/plain.js");
  // Only the script's fields changed.
  for (size_t i = 0; i < after.size(); ++i)
    if (before[i] != after[i]) {
      EXPECT_TRUE(i >= 1088 && i < 2904) << i << ": " << config::testing::ChangedRuns(before, after);
    }
  EXPECT_NE(props.ValueOf(props.FindTargetFieldRow(2, "Details")).find("{in:0}ARGV0 typed"), std::string::npos);
}

// Cancel leaves the cell and the target as they were.
TEST_F(ScriptWizardTest, CancelLeavesTheTargetAlone) {
  start();
  const auto before = storedBytes(2);
  browse(2, [&](wizards::CWizScript *sheet) {
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return sheet->ScriptPage()->Scanned(); }, 10000));
    QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    settle();
    QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
    settle();
  });
  EXPECT_TRUE(fieldText_.empty());
  EXPECT_EQ(config::testing::ChangedRuns(before, storedBytes(2)), "");
}

}  // namespace
}  // namespace console
