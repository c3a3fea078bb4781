// The action wizards as an operator reaches them on the real main frame:
// Alarms > Failure Action Manager, its Add button, the Add menu's "Wizard"
// entries and the grid's context menu run the back-end action wizard (a
// located or typed action script, its settings, the new action stored and
// shown) and the front-end action wizard (type page, then the page of the
// type; the action stored value by value).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "console/config/action_store.h"
#include "console/config/app_settings.h"
#include "console/config/front_end_actions.h"
#include "console/config/layout_test_support.h"
#include "console/config/workspace_store.h"
#include "console/grids/actions/avail_checks_grid.h"
#include "console/grids/actions/notification_grid.h"
#include "console/helpers/console_helpers.h"
#include "console/helpers/edit_lock.h"
#include "console/panes/notification_dialog.h"
#include "console/shell/app_neighbours.h"
#include "platform/ui_tooltip.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/wizards/action_graph_wizard.h"
#include "console/wizards/action_wizard.h"
#include "console/canvas/canvas_state.h"
#include "console/canvas/html_editor.h"
#include "console/canvas/workspace.h"
#include <QTreeWidget>
#include <cstdlib>
#include "platform/registry.h"
#include "platform/registry_edits.h"
#include "platform/ui_message_box.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;

void writeFile(const std::string &path, const std::string &text) {
  QDir().mkpath(QString::fromStdString(path.substr(0, path.find_last_of('/'))));
  std::ofstream(path) << text;
}

int countPixels(const QImage &image, const QRect &rect, const std::function<bool(QColor)> &match) {
  int n = 0;
  for (int x = rect.left(); x <= rect.right(); ++x)
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      if (image.rect().contains(x, y) && match(QColor(image.pixel(x, y)))) ++n;
  return n;
}

void saveShot(QWidget *w, const char *name, QImage *out = nullptr) {
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const QImage shot = w->grab().toImage();
  EXPECT_TRUE(shot.save(QStringLiteral(KT_SCREENSHOT_DIR) + "/" + name));
  if (out != nullptr) *out = shot;
}

// Dark (text) pixels of a widget's area in a screenshot of `top`.
int darkPixels(const QImage &shot, QWidget *top, QWidget *w) {
  const QRect r = w->rect().translated(w->mapTo(top, QPoint()));
  return countPixels(shot, r, [](QColor c) { return qGray(c.rgb()) < 100; });
}

// The row of a script picker that shows `file`, -1 when none does.
int rowOf(const CAvailChecksGrid *grid, const std::string &file) {
  for (int r = 0; r < grid->GetItemCount(); ++r)
    if (grid->GetItemInfo(grid->GetTreeItemAt(r))->GetItemText() == file) return r;
  return -1;
}

class ActionWizardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    home_ = root_.path() + "/home/";
    ASSERT_NO_FATAL_FAILURE(config::testing::WriteHomeAndLabWorkspace(home_));
    EditLockFlags = 0;
  }
  void TearDown() override {
    EditLockFlags = 0;
    console::CloseMainFrame(frame_);
    config::Model().Workspaces = {};
    config::Model().Targets = {};
    config::Model().NotificGraphics = {};
    platform::ui::setDoNotAskStore(nullptr);
  }
  void start() {
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 900, 700));
  }
  // Opens the Failure Action Manager from the Alarms menu and runs `act` in it.
  void inManager(const std::function<void(CNotificationDialog *)> &act) {
    bool ran = false;
    kttest::onModal([&](QWidget *w) {
      auto *dialog = dynamic_cast<CNotificationDialog *>(w);
      ASSERT_NE(dialog, nullptr);
      ran = true;
      act(dialog);
      dialog->accept();
    });
    ASSERT_TRUE(frame_->Command(32897)->isEnabled());
    const uint64_t outside = reg::outsideEditWrites();
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32897));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 20000));
    // Every action the wizards made was stored in a person's edit, and so
    // was the window's close.
    EXPECT_EQ(reg::outsideEditWrites(), outside)
        << "the window wrote to the store outside an edit: the lines \"a fault of the program\" above say where";
  }
  static int32_t setting(const char *name) {
    int32_t v = -99;
    config::ReadSettingDword(name, v);
    return v;
  }

  kttest::TestRoot root_;
  std::string home_;
  AppNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
};

TEST(HostEntryListTest, EntriesFollowTheNamingAndDuplicateRules) {
  HostEntryList list;
  list.AddPlain("<Local>");
  list.AddPlain("<Remote>");
  list.Add("db.lab", "10.0.0.5");   // name (address)
  list.Add("db.lab", "10.0.0.6");   // the same name with the second device's address
  list.Add("db.lab", "db.lab");     // the name itself: not an address
  list.Add("", "10.0.0.7");         // an address alone
  list.Add("other", "10.0.0.5");    // an address already listed: skipped
  list.Add("db.lab", "");           // the text "db.lab" again: skipped
  list.Add("", "not-an-address");   // neither: nothing
  list.Add("web", "300.1.1.1");     // not a dotted address: the name alone
  std::vector<std::pair<std::string, std::string>> got;
  for (const HostEntry &e : list.Entries()) got.emplace_back(e.Text, e.Address);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"<Local>", ""},  {"<Remote>", ""},          {"db.lab (10.0.0.5)", "10.0.0.5"}, {"db.lab (10.0.0.6)", "10.0.0.6"},
      {"db.lab", ""},   {"10.0.0.7", "10.0.0.7"}, {"web", ""}};
  EXPECT_EQ(got, expected);
}

TEST_F(ActionWizardsTest, BackEndActionWizardMakesAnActionFromALocatedOrATypedScript) {
  InstallDoNotAskStore();
  writeFile(home_ + "ScriptsActions/JScript/mail.notify.js",
            "//'^Descr: Mails the operators\n//'^Extra: Address list *\n"
            "function DoAction(title, host, id, cond, prev, info) { return 'mailed ' + title; }\n");
  const std::string typed = root_.path() + "/elsewhere/log.js";
  writeFile(typed, "function DoAction(title, host, id, cond, prev, info) { return 'logged ' + title; }\n");
  // A device whose address the host box offers.
  start();
  const int32_t dev = config::Model().Elements.AllocElementSlot();
  ASSERT_GE(dev, 0);
  config::ElementSlot *slot = config::Model().Elements.Slot(dev);
  slot->Type = config::kElementDevice;
  slot->FQDN = "db.lab";
  slot->IP = "127.0.0.9";

  inManager([&](CNotificationDialog *dialog) {
    CNotificationGrid *grid = dialog->Grid();
    bool sheetRan = false;
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<CWizAction *>(w);
      ASSERT_NE(sheet, nullptr);
      sheetRan = true;
      EXPECT_EQ(sheet->windowTitle(), "Action Wizard!");
      CWizActionScript *page = sheet->ScriptPage();
      ASSERT_TRUE(QTest::qWaitFor([page] { return page->Scanned(); }, 10000));
      QApplication::processEvents();
      EXPECT_EQ(sheet->ActiveIndex(), 0);
      EXPECT_FALSE(sheet->NextButton()->isEnabled());
      // A typed file needs a language too.
      QTest::keyClicks(page->PathEdit(), QString::fromStdString(typed));
      QApplication::processEvents();
      EXPECT_FALSE(sheet->NextButton()->isEnabled());
      page->LanguageBox()->setEditText("Lua");
      QApplication::processEvents();
      EXPECT_TRUE(sheet->NextButton()->isEnabled());
      page->LanguageBox()->setEditText("");
      QApplication::processEvents();
      EXPECT_FALSE(sheet->NextButton()->isEnabled());
      // Ticking the located script disables the file controls and is valid at once.
      // The operator's script, and the shipped one of the programs.
      CAvailChecksGrid *located = page->Grid();
      ASSERT_EQ(located->GetItemCount(), 2);
      const int mail = rowOf(located, "mail.notify.js");
      ASSERT_GE(mail, 0);
      EXPECT_GE(rowOf(located, "log_condition.js"), 0);
      QImage shot;
      saveShot(sheet, "action_wizard_script.png", &shot);
      EXPECT_GT(darkPixels(shot, sheet, located->viewport()), 20);  // the script's row is drawn
      QTest::mouseClick(located->viewport(), Qt::LeftButton, {}, located->StateIconRect(mail).center());
      QApplication::processEvents();
      EXPECT_TRUE(page->Located());
      EXPECT_FALSE(page->PathEdit()->isEnabled());
      EXPECT_FALSE(page->LanguageBox()->isEnabled());
      EXPECT_FALSE(page->BrowseButton()->isEnabled());
      EXPECT_TRUE(sheet->NextButton()->isEnabled());
      // Unticked: the typed path without a language is not valid.
      QTest::mouseClick(located->viewport(), Qt::LeftButton, {}, located->StateIconRect(mail).center());
      QApplication::processEvents();
      EXPECT_TRUE(page->PathEdit()->isEnabled());
      EXPECT_FALSE(sheet->NextButton()->isEnabled());
      QTest::mouseClick(located->viewport(), Qt::LeftButton, {}, located->StateIconRect(mail).center());
      QApplication::processEvents();
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
      QApplication::processEvents();

      // Settings: the name from the file, the description, extras required.
      CWizActionSettings *settings = sheet->SettingsPage();
      EXPECT_EQ(sheet->ActiveIndex(), 1);
      EXPECT_EQ(sheet->ScriptFile, home_ + "ScriptsActions/JScript/mail.notify.js");
      EXPECT_EQ(sheet->ScriptLanguage, "JScript");
      EXPECT_EQ(sheet->NextButton()->text(), "Finish");
      EXPECT_EQ(settings->NameEdit()->text(), "mail");
      EXPECT_EQ(settings->Description()->text(), "Action Description: Mails the operators");
      EXPECT_EQ(settings->ExtraDescription()->text(), " (Address list *)");
      EXPECT_EQ(settings->HostBox()->currentText(), "<Local>");
      EXPECT_EQ(settings->AttemptSpin()->cleanText(), "3");
      EXPECT_EQ(settings->RePerformSpin()->cleanText(), "180");
      EXPECT_EQ(settings->AttemptSpin()->maximum(), 100);
      EXPECT_EQ(settings->RePerformSpin()->maximum(), 1440);
      EXPECT_FALSE(settings->WaitForHost()->isChecked());
      EXPECT_FALSE(sheet->NextButton()->isEnabled());  // the extras are required
      EXPECT_NE(settings->HostBox()->findText("db.lab (127.0.0.9)"), -1);
      EXPECT_NE(settings->HostBox()->findText("<Remote>"), -1);
      QTest::keyClicks(settings->ExtrasEdit(), "ops@lab");
      QApplication::processEvents();
      EXPECT_TRUE(sheet->NextButton()->isEnabled());
      // A cleared or 0 number disables Finish at once.
      QLineEdit *attempt = settings->AttemptSpin()->findChild<QLineEdit *>();
      attempt->selectAll();
      QTest::keyClick(attempt, Qt::Key_Delete);
      QApplication::processEvents();
      EXPECT_EQ(settings->AttemptSpin()->cleanText(), "") << attempt->text().toStdString();
      EXPECT_FALSE(sheet->NextButton()->isEnabled());
      QTest::keyClicks(attempt, "0");
      QApplication::processEvents();
      EXPECT_FALSE(sheet->NextButton()->isEnabled());
      attempt->selectAll();
      QTest::keyClicks(attempt, "5");
      QApplication::processEvents();
      EXPECT_TRUE(sheet->NextButton()->isEnabled());
      QLineEdit *rePerform = settings->RePerformSpin()->findChild<QLineEdit *>();
      rePerform->selectAll();
      QTest::keyClicks(rePerform, "240");
      settings->HostBox()->setCurrentIndex(settings->HostBox()->findText("db.lab (127.0.0.9)"));
      QTest::mouseClick(settings->WaitForHost(), Qt::LeftButton, {}, QPoint(8, settings->WaitForHost()->height() / 2));
      QApplication::processEvents();
      EXPECT_TRUE(sheet->NextButton()->isEnabled());
      saveShot(sheet, "action_wizard_settings.png", &shot);
      EXPECT_GT(darkPixels(shot, sheet, settings->Description()), 20);
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    });
    // A click on Add (not its arrow) runs the wizard.
    QToolButton *add = dialog->AddButton();
    QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(6, add->height() / 2));
    ASSERT_TRUE(sheetRan);

    // The action is stored under the next id and shown.
    std::vector<int32_t> ids;
    ASSERT_EQ(config::ReadNotificationIds(config::ReadNotificationCount(), ids), 0);
    ASSERT_EQ(ids, (std::vector<int32_t>{0}));
    config::NotificationRecord stored;
    ASSERT_EQ(config::ReadNotification(0, stored), 0);
    EXPECT_EQ(stored.Name, "mail");
    EXPECT_EQ(stored.File, home_ + "ScriptsActions/JScript/mail.notify.js");
    EXPECT_EQ(stored.Language, "JScript");
    EXPECT_EQ(stored.OnHost, "127.0.0.9");  // a device entry stores its address alone
    EXPECT_EQ(stored.OnAttempt, 5);
    EXPECT_EQ(stored.ReNotifyAfterMins, 240);
    EXPECT_EQ(stored.Extras, "ops@lab");
    EXPECT_EQ(stored.WaitForHost, 1);
    CSuperGridCtrl::CTreeItem *row = grid->FindActionRow(true, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(grid->GetItemInfo(row)->GetSubItem(0), "mail");
    EXPECT_EQ(setting("WizActionOnAttempt"), 5);
    EXPECT_EQ(setting("WizActionRePerform"), 240);
    EXPECT_EQ(setting("WizActionWaitForHost"), 1);

    // The grid's context menu Add in the back-end group: a typed file, the
    // remembered defaults, this computer as the host.
    sheetRan = false;
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<CWizAction *>(w);
      ASSERT_NE(sheet, nullptr);
      sheetRan = true;
      CWizActionScript *page = sheet->ScriptPage();
      ASSERT_TRUE(QTest::qWaitFor([page] { return page->Scanned(); }, 10000));
      page->PathEdit()->setText(QString::fromStdString(typed));
      page->LanguageBox()->setEditText("JScript");
      QApplication::processEvents();
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
      CWizActionSettings *settings = sheet->SettingsPage();
      EXPECT_EQ(settings->NameEdit()->text(), "log");
      EXPECT_EQ(settings->Description()->text(), "No Description located for the Action Script");
      // A script that describes no extra argument: nothing under Extras (no
      // empty " ()").
      EXPECT_EQ(settings->ExtraDescription()->text(), "");
      EXPECT_EQ(settings->AttemptSpin()->cleanText(), "5");
      EXPECT_EQ(settings->RePerformSpin()->cleanText(), "240");
      EXPECT_TRUE(settings->WaitForHost()->isChecked());
      QApplication::processEvents();
      EXPECT_TRUE(sheet->NextButton()->isEnabled());  // no extras needed
      settings->WaitForHost()->setChecked(false);
      // Back and Next keep a typed name.
      settings->NameEdit()->setText("log it");
      QTest::mouseClick(sheet->BackButton(), Qt::LeftButton);
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
      EXPECT_EQ(settings->NameEdit()->text(), "log it");
      QApplication::processEvents();
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    });
    grid->SelectTreeItem(grid->BackEndGroup());
    grid->SetFocusColumn(0);
    std::unique_ptr<QMenu> menu(grid->BuildContextMenu(dialog));
    ASSERT_NE(menu, nullptr);
    menu->actions().at(0)->trigger();
    ASSERT_TRUE(sheetRan);
    ASSERT_EQ(config::ReadNotification(1, stored), 0);
    EXPECT_EQ(stored.Name, "log it");
    EXPECT_EQ(stored.File, typed);
    EXPECT_EQ(stored.Language, "JScript");
    EXPECT_EQ(stored.OnHost, "<Local>");
    EXPECT_EQ(stored.Extras, "");
    EXPECT_NE(grid->FindActionRow(true, 1), nullptr);
    // The new action runs through Test Action: its script answers.
    EXPECT_TRUE(dialog->TestAction()->isEnabled());
    const std::vector<std::string> boxes = kttest::boxesDuring([&] { ASSERT_TRUE(kttest::clickToolButton(*dialog, dialog->TestAction())); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Function returned: logged "), std::string::npos) << boxes[0];

    // Cancel stores nothing and keeps the defaults.
    config::WriteSettingDword("WizActionOnAttempt", 7);
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<CWizAction *>(w);
      ASSERT_NE(sheet, nullptr);
      QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(kttest::clickToolButtonMenu(dialog->AddButton(), {"Wizard", "Back-End"}));
    ASSERT_EQ(config::ReadNotificationIds(config::ReadNotificationCount(), ids), 0);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(setting("WizActionOnAttempt"), 7);

    // Under the lock-down the wizard does not open.
    EditLockFlags = 1;
    dialog->RunBackEndWizard();
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    EditLockFlags = 0;
  });
}

// The stored front-end action values, read one by one.
struct StoredValues {
  reg::Key key;
  int32_t id;
  StoredValues(int32_t action) : id(action) {
    EXPECT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Notifications", key), reg::Status::Success);
  }
  std::string name(const char *what) const { return "NotificGraph" + std::to_string(id) + what; }
  bool has(const char *what) const {
    std::vector<uint8_t> bytes;
    return key.readBinary(name(what), bytes) == reg::Status::Success;
  }
  std::vector<uint8_t> bytes(const char *what) const {
    std::vector<uint8_t> out;
    EXPECT_EQ(key.readBinary(name(what), out), reg::Status::Success) << what;
    return out;
  }
  uint32_t u32(const char *what) const {
    const std::vector<uint8_t> b = bytes(what);
    EXPECT_EQ(b.size(), 4u) << what;
    return b.size() == 4 ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0;
  }
  std::string text(const char *what) const {
    std::string t;
    EXPECT_EQ(key.readString(name(what), t), reg::Status::Success) << what;
    return t;
  }
};

// Chooses a row of the type list by a click.
void chooseType(CWizActionGraph *page, const QString &type) {
  QTreeWidget *list = page->TypeList();
  const QList<QTreeWidgetItem *> rows = list->findItems(type, Qt::MatchExactly, 1);
  ASSERT_EQ(rows.size(), 1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows[0]).center());
  QApplication::processEvents();
}

// Picks a colour from a colour button's palette by clicks.
void pickColour(ColourButton *button, uint32_t colour) {
  QTimer::singleShot(50, [colour] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction *a : menu->actions())
      if (a->data().toULongLong() == colour) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return;
      }
    menu->close();
  });
  QTest::mouseClick(button, Qt::LeftButton);
}

TEST_F(ActionWizardsTest, FrontEndActionWizardMakesLinesCircleAndSoundActions) {
  InstallDoNotAskStore();
  writeFile(home_ + "Web/AlarmSounds/Critical/siren.wav", "RIFF");
  writeFile(home_ + "Web/AlarmSounds/Ok/chime.wav", "RIFF");
  const std::string elsewhere = root_.path() + "/elsewhere/horn.wav";
  writeFile(elsewhere, "RIFF");
  start();
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  inManager([&](CNotificationDialog *dialog) {
    CNotificationGrid *grid = dialog->Grid();
    // Lines: points picked on the canvas while the wizard and the manager hide.
    bool sheetRan = false;
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<CWizActionGraphEdit *>(w);
      ASSERT_NE(sheet, nullptr);
      sheetRan = true;
      EXPECT_EQ(sheet->windowTitle(), "Action Wizard");
      CWizActionGraph *type = sheet->TypePage();
      QApplication::processEvents();
      EXPECT_EQ(sheet->ActiveIndex(), 0);
      EXPECT_FALSE(sheet->NextButton()->isEnabled());
      EXPECT_FALSE(sheet->BackButton()->isEnabled());
      EXPECT_EQ(type->NameEdit()->text(), "New 0");
      type->NameEdit()->selectAll();
      QTest::keyClicks(type->NameEdit(), "core links");
      chooseType(type, "Lines");
      EXPECT_TRUE(sheet->NextButton()->isEnabled());
      QImage shot;
      saveShot(sheet, "action_graph_wizard_type.png", &shot);
      EXPECT_GT(darkPixels(shot, sheet, type->TypeList()->viewport()), 30);
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
      WizActionGraphLines *lines = sheet->LinesPage();
      ASSERT_EQ(sheet->ActiveIndex(), 1);
      EXPECT_EQ(lines->CountEdit()->text(), "0");
      EXPECT_EQ(sheet->NextButton()->text(), "Finished");
      const uint32_t defaults[4] = {0x00FF00, 0x00C0FF, 0x0000FF, 0xC0C0C0};
      for (int i = 0; i < 4; ++i) EXPECT_EQ(lines->Colour(i)->Colour(), defaults[i]) << i;
      // The help box: Cancel stays on the page.
      std::vector<std::string> seen = kttest::answerModals({kttest::press(QMessageBox::Cancel)}, [&] {
        QTest::mouseClick(lines->SelectPoints(), Qt::LeftButton);
      });
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].substr(0, 40), "Key Info: You must select the points tha");
      EXPECT_TRUE(sheet->isVisible());
      EXPECT_FALSE(canvas::ProcessCanvasState().Insert.Active);
      // OK with "do not show again": the pick mode, everything hidden.
      seen = kttest::answerModals({[](QWidget *box) {
                                     auto *check = box->findChild<QCheckBox *>();
                                     ASSERT_NE(check, nullptr);
                                     check->setChecked(true);
                                     qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
                                   }},
                                  [&] { QTest::mouseClick(lines->SelectPoints(), Qt::LeftButton); });
      EXPECT_EQ(seen.size(), 1u);
      EXPECT_FALSE(sheet->isVisible());
      EXPECT_FALSE(dialog->isVisible());
      EXPECT_TRUE(canvas::ProcessCanvasState().Insert.Active);
      EXPECT_EQ(setting("MsgBoxActionLinesHelp"), 1);
      for (QPoint p : {QPoint(40, 40), QPoint(160, 60), QPoint(300, 50), QPoint(200, 200)}) {
        QTest::mouseClick(canvas, Qt::LeftButton, {}, p);
        QApplication::processEvents();
      }
      QTest::keyClick(canvas, Qt::Key_Backspace);  // drops the fourth
      EXPECT_EQ(canvas::ProcessCanvasState().Insert.Picked.Points.size(), 3u);
      QImage picked = canvas->grab().toImage();
      EXPECT_TRUE(picked.save(QStringLiteral(KT_SCREENSHOT_DIR) + "/action_lines_picking.png"));
      // The picked points are marked on the canvas.
      EXPECT_GT(countPixels(picked, QRect(32, 32, 17, 17), [](QColor c) { return c.red() > 200 && c.green() < 80; }), 5);
      QTest::keyClick(canvas, Qt::Key_Q);  // any other key: back to the wizard
      QApplication::processEvents();
      QTest::qWait(20);
      EXPECT_TRUE(sheet->isVisible());
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_TRUE(sheet->isEnabled());
      EXPECT_EQ(sheet->ActiveIndex(), 1);
      EXPECT_EQ(lines->CountEdit()->text(), "3");
      const std::vector<config::PickedPoint> points = lines->Points();
      ASSERT_EQ(points.size(), 3u);
      EXPECT_TRUE(points[0].X < points[1].X && points[1].X < points[2].X);
      EXPECT_EQ(lines->Workspace(), 2);
      pickColour(lines->Colour(2), 0x800080);
      EXPECT_EQ(lines->Colour(2)->Colour(), 0x800080u);
      saveShot(sheet, "action_graph_wizard_lines.png", &shot);
      const QRect swatch = lines->Colour(2)->rect().adjusted(8, 7, -8, -7).translated(lines->Colour(2)->mapTo(sheet, QPoint()));
      EXPECT_GT(countPixels(shot, swatch, [](QColor c) { return c == QColor(0x80, 0, 0x80); }), 20);
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(kttest::clickToolButtonMenu(dialog->AddButton(), {"Wizard", "Front-End"}));
    ASSERT_TRUE(sheetRan);
    ASSERT_EQ(config::Model().NotificGraphics.Count(), 1);
    const config::NotificGraphicEntry &made = config::Model().NotificGraphics.Entries[0];
    const std::vector<config::PickedPoint> points = std::get<config::LinesAction>(made.Data).Points;
    {
      StoredValues v(made.Id);
      EXPECT_EQ(v.text("Name"), "core links");
      EXPECT_EQ(v.u32("Type"), 0u);
      EXPECT_EQ(v.u32("WorkspaceNo"), 2u);
      EXPECT_EQ(v.u32("NoPoints"), 3u);
      std::vector<uint8_t> expected;
      for (const config::PickedPoint &p : points)
        for (int32_t n : {p.X, p.Y})
          for (int b = 0; b < 4; ++b) expected.push_back(uint8_t(uint32_t(n) >> (8 * b)));
      EXPECT_EQ(v.bytes("ItemPoints"), expected);
      EXPECT_EQ(v.u32("OkColor"), 0x00FF00u);
      EXPECT_EQ(v.u32("WarningColor"), 0x00C0FFu);
      EXPECT_EQ(v.u32("CriticalColor"), 0x800080u);
      EXPECT_EQ(v.u32("UnknownColor"), 0xC0C0C0u);
    }
    CSuperGridCtrl::CTreeItem *row = grid->FindActionRow(false, made.Id);
    ASSERT_NE(row, nullptr);
    // The manager, hidden and shown again while the points were picked,
    // lists the action once, by its finished name.
    int rowsOfAction = 0;
    for (CNotificationGrid::POSITION pos = grid->FirstChildPosition(grid->FrontEndGroup()); pos != 0;)
      rowsOfAction += grid->GetItemInfo(grid->NextChild(grid->FrontEndGroup(), pos))->GetItemText() ==
                      CNotificationGrid::FrontEndLabel(made.Id);
    EXPECT_EQ(rowsOfAction, 1);
    EXPECT_EQ(grid->GetItemInfo(row)->GetSubItem(0), "core links");
    const int32_t linesId = made.Id;

    // Edit (the context menu) changes it into a Host Circle: Back from the
    // circle page leads to the type page; the workspace becomes -1.
    sheetRan = false;
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<CWizActionGraphEdit *>(w);
      ASSERT_NE(sheet, nullptr);
      sheetRan = true;
      CWizActionGraph *type = sheet->TypePage();
      EXPECT_EQ(type->NameEdit()->text(), "core links");
      EXPECT_EQ(type->SelectedType(), "Lines");
      chooseType(type, "Host Circle");
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
      EXPECT_EQ(sheet->ActiveIndex(), 2);
      QTest::mouseClick(sheet->BackButton(), Qt::LeftButton);
      EXPECT_EQ(sheet->ActiveIndex(), 0);
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
      WizActionGraphHostCircle *circle = sheet->CirclePage();
      const uint32_t defaults[4] = {0x00FF00, 0x00C0FF, 0x0000FF, 0xC0C0C0};
      for (int i = 0; i < 4; ++i) EXPECT_EQ(circle->Colour(i)->Colour(), defaults[i]) << i;
      QImage shot;
      saveShot(sheet, "action_graph_wizard_circle.png", &shot);
      const QRect swatch = circle->Colour(0)->rect().adjusted(8, 7, -8, -7).translated(circle->Colour(0)->mapTo(sheet, QPoint()));
      EXPECT_GT(countPixels(shot, swatch, [](QColor c) { return c == QColor(0, 0xFF, 0); }), 20);
      type->NameEdit()->clear();  // an empty name stores none
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    });
    grid->SelectTreeItem(row);
    grid->SetFocusColumn(0);
    std::unique_ptr<QMenu> menu(grid->BuildContextMenu(dialog));
    ASSERT_NE(menu, nullptr);
    menu->actions().at(2)->trigger();  // Edit
    ASSERT_TRUE(sheetRan);
    {
      StoredValues v(linesId);
      EXPECT_EQ(v.u32("Type"), 1u);
      EXPECT_EQ(v.u32("WorkspaceNo"), 0xFFFFFFFFu);
      EXPECT_EQ(v.u32("CriticalColor"), 0x0000FFu);
      EXPECT_EQ(config::Model().NotificGraphics.Entries[0].Name, "");
    }
    CSuperGridCtrl::CTreeItem *typeRow = grid->FindPropertyRow(grid->FindActionRow(false, linesId), "Type");
    ASSERT_NE(typeRow, nullptr);
    EXPECT_EQ(grid->GetItemInfo(typeRow)->GetSubItem(0), "Host Circle");

    // Sound from the grid's Add in the front-end group: listed, browsed
    // (cancel keeps the choice, OK adds the path) and none.
    sheetRan = false;
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<CWizActionGraphEdit *>(w);
      ASSERT_NE(sheet, nullptr);
      sheetRan = true;
      chooseType(sheet->TypePage(), "Sound");
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
      EXPECT_EQ(sheet->ActiveIndex(), 3);
      WizActionGraphSound *sound = sheet->SoundPage();
      QComboBox *critical = sound->Box(2);
      QStringList items;
      for (int i = 0; i < critical->count(); ++i) items << critical->itemText(i);
      // The operator's sounds and the shipped ones of other names.
      EXPECT_EQ(items, (QStringList{"{none}", "{browse}", "Critical/Siren.wav", "Critical/siren.wav"}));
      EXPECT_EQ(sound->Box(1)->count(), 3);  // no Warning folder at home: the shipped sound
      auto choose = [](QComboBox *box, const QString &text) {
        box->setCurrentIndex(box->findText(text));
        emit box->activated(box->currentIndex());
        QApplication::processEvents();
      };
      choose(critical, "Critical/siren.wav");
      kttest::answerModals({[](QWidget *d) { static_cast<QDialog *>(d)->reject(); }},
                           [&] { choose(critical, "{browse}"); });
      EXPECT_EQ(critical->currentText(), "Critical/siren.wav");
      kttest::answerModals({kttest::choose(elsewhere)}, [&] { choose(sound->Box(3), "{browse}"); });
      EXPECT_EQ(sound->Box(3)->currentText().toStdString(), elsewhere);
      choose(sound->Box(0), "Ok/chime.wav");
      QImage shot;
      saveShot(sheet, "action_graph_wizard_sound.png", &shot);
      EXPECT_GT(darkPixels(shot, sheet, critical), 20);
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    });
    grid->SelectTreeItem(grid->FrontEndGroup());
    menu.reset(grid->BuildContextMenu(dialog));
    ASSERT_NE(menu, nullptr);
    menu->actions().at(0)->trigger();  // Add
    ASSERT_TRUE(sheetRan);
    ASSERT_EQ(config::Model().NotificGraphics.Count(), 2);
    const int32_t soundId = config::Model().NotificGraphics.Entries[1].Id;
    {
      StoredValues v(soundId);
      EXPECT_EQ(v.u32("Type"), 2u);
      EXPECT_EQ(v.text("OkSnd"), "Ok/chime.wav");
      EXPECT_EQ(v.text("CriticalSnd"), "Critical/siren.wav");
      EXPECT_EQ(v.text("UnknownSnd"), elsewhere);
      EXPECT_FALSE(v.has("WarningSnd"));  // none: no value
    }
    EXPECT_NE(grid->FindActionRow(false, soundId), nullptr);

    // Cancel removes the new entry again.
    kttest::onModal([](QWidget *w) {
      auto *sheet = dynamic_cast<CWizActionGraphEdit *>(w);
      ASSERT_NE(sheet, nullptr);
      QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(kttest::clickToolButtonMenu(dialog->AddButton(), {"Wizard", "Front-End"}));
    EXPECT_EQ(config::Model().NotificGraphics.Count(), 2);

    // A write the store refuses: the error is shown, the entry keeps what it
    // held and the wizard stays open until cancelled.
    const config::NotificGraphicEntry before = config::Model().NotificGraphics.Entries[1];
    std::vector<std::string> boxes;
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<CWizActionGraphEdit *>(w);
      ASSERT_NE(sheet, nullptr);
      chooseType(sheet->TypePage(), "Host Circle");
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
      const std::string saved = std::getenv("KELTRANE_ROOT");
      setenv("KELTRANE_ROOT", "/proc/keltrane-edit-wizards-no-store", 1);
      boxes = kttest::boxesDuring([&] { QTest::mouseClick(sheet->NextButton(), Qt::LeftButton); });
      setenv("KELTRANE_ROOT", saved.c_str(), 1);
      EXPECT_TRUE(sheet->isVisible());
      QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
    });
    ASSERT_EQ(RunFrontEndActionWizard(dialog, 1, -1), false);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("could not be saved"), std::string::npos) << boxes[0];
    const config::NotificGraphicEntry &after = config::Model().NotificGraphics.Entries[1];
    EXPECT_EQ(after.Type, before.Type);
    EXPECT_EQ(after.Name, before.Name);
    EXPECT_EQ(std::get<config::SoundAction>(after.Data).OkSnd, "Ok/chime.wav");
  });
}

// A home folder without files of its own: the pickers offer the files shipped
// with the programs, and the one picked is stored by its place in the home
// folder, where the programs find the shipped file (or the operator's of the
// same name, which the pickers then show instead, once).
TEST_F(ActionWizardsTest, AnEmptyHomeFolderOffersTheShippedActionScriptsAndSounds) {
  InstallDoNotAskStore();
  ASSERT_FALSE(QDir(QString::fromStdString(home_)).exists());
  start();
  const std::string script = home_ + "ScriptsActions/JScript/log_condition.js";
  inManager([&](CNotificationDialog *dialog) {
    // The back-end action wizard from the Add button: the shipped action
    // script is listed, ticked and read for its description and name.
    auto pickScript = [&](const std::string &description) {
      bool ran = false;
      kttest::onModal([&](QWidget *w) {
        auto *sheet = dynamic_cast<CWizAction *>(w);
        ASSERT_NE(sheet, nullptr);
        ran = true;
        CWizActionScript *page = sheet->ScriptPage();
        ASSERT_TRUE(QTest::qWaitFor([page] { return page->Scanned(); }, 10000));
        QApplication::processEvents();
        CAvailChecksGrid *located = page->Grid();
        ASSERT_EQ(located->GetItemCount(), 1);
        ASSERT_EQ(rowOf(located, "log_condition.js"), 0);
        EXPECT_EQ(located->GetItemInfo(located->GetTreeItemAt(0))->GetSubItem(2), description);
        QTest::mouseClick(located->viewport(), Qt::LeftButton, {}, located->StateIconRect(0).center());
        QApplication::processEvents();
        ASSERT_TRUE(page->Located());
        QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(sheet->ScriptFile, script);
        EXPECT_EQ(sheet->ScriptLanguage, "JScript");
        CWizActionSettings *settings = sheet->SettingsPage();
        EXPECT_EQ(settings->NameEdit()->text(), "log_condition");
        EXPECT_EQ(settings->Description()->text().toStdString(), "Action Description: " + description);
        ASSERT_TRUE(sheet->NextButton()->isEnabled());
        QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
      });
      QToolButton *add = dialog->AddButton();
      QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(6, add->height() / 2));
      ASSERT_TRUE(ran);
    };
    const std::string shipped = "Writes the alarm's condition change into the log (\"Notification Result: ...\")";
    ASSERT_NO_FATAL_FAILURE(pickScript(shipped));
    config::NotificationRecord stored;
    ASSERT_EQ(config::ReadNotification(0, stored), 0);
    EXPECT_EQ(stored.File, script);
    EXPECT_EQ(stored.Language, "JScript");

    // The front-end Sound action: each condition offers the shipped sounds of
    // its folder, and the one chosen is stored.
    auto pickSounds = [&] {
      bool ran = false;
      kttest::onModal([&](QWidget *w) {
        auto *sheet = dynamic_cast<CWizActionGraphEdit *>(w);
        ASSERT_NE(sheet, nullptr);
        ran = true;
        chooseType(sheet->TypePage(), "Sound");
        QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
        WizActionGraphSound *sound = sheet->SoundPage();
        const QStringList expected[4] = {{"{none}", "{browse}"},
                                         {"{none}", "{browse}", "Warning/Beep3.wav"},
                                         {"{none}", "{browse}", "Critical/Siren.wav"},
                                         {"{none}", "{browse}"}};
        for (int c = 0; c < 4; ++c) {
          QStringList items;
          for (int i = 0; i < sound->Box(c)->count(); ++i) items << sound->Box(c)->itemText(i);
          EXPECT_EQ(items, expected[c]) << c;
        }
        // Chosen from the open list by a click on its entry.
        QComboBox *critical = sound->Box(2);
        critical->showPopup();
        QAbstractItemView *list = critical->view();
        ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 5000));
        const QRect entry = list->visualRect(list->model()->index(2, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
        QApplication::processEvents();
        EXPECT_EQ(critical->currentText(), "Critical/Siren.wav");
        QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
      });
      ASSERT_TRUE(kttest::clickToolButtonMenu(dialog->AddButton(), {"Wizard", "Front-End"}));
      ASSERT_TRUE(ran);
    };
    ASSERT_NO_FATAL_FAILURE(pickSounds());
    ASSERT_EQ(config::Model().NotificGraphics.Count(), 1);
    {
      StoredValues v(config::Model().NotificGraphics.Entries[0].Id);
      EXPECT_EQ(v.u32("Type"), 2u);
      EXPECT_EQ(v.text("CriticalSnd"), "Critical/Siren.wav");
    }

    // The operator's files of the same names replace the shipped ones: each
    // name is offered once, the script with the operator's description.
    writeFile(script, "//'^Descr: The operator's own logging\nfunction DoAction() { return 'mine'; }\n");
    writeFile(home_ + "Web/AlarmSounds/Critical/Siren.wav", "RIFF");
    ASSERT_NO_FATAL_FAILURE(pickScript("The operator's own logging"));
    ASSERT_NO_FATAL_FAILURE(pickSounds());
  });
}

TEST_F(ActionWizardsTest, FrontEndTextActionKeepsATextPerConditionInARectanglePickedOnTheWorkspace) {
  InstallDoNotAskStore();
  start();
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  inManager([&](CNotificationDialog *dialog) {
    bool sheetRan = false;
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<CWizActionGraphEdit *>(w);
      ASSERT_NE(sheet, nullptr);
      sheetRan = true;
      chooseType(sheet->TypePage(), "Text");
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
      ASSERT_EQ(sheet->ActiveIndex(), 4);
      CWizActionGraphText *page = sheet->TextPage();
      // No rectangle yet: no editor, the state and formatting controls off.
      EXPECT_EQ(page->Editor(), nullptr);
      EXPECT_FALSE(page->StateBox()->isEnabled());
      EXPECT_FALSE(page->AlignBox()->isEnabled());
      EXPECT_EQ(page->StateBox()->currentText(), "Ok");
      // Select Rect: the help box, then a rectangle dragged on the workspace.
      const std::vector<std::string> seen = kttest::answerModals(
          {kttest::press(QMessageBox::Ok)}, [&] { QTest::mouseClick(page->SelectRect(), Qt::LeftButton); });
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_NE(seen[0].find("You must select the Rectangle"), std::string::npos);
      EXPECT_FALSE(sheet->isVisible());
      EXPECT_FALSE(dialog->isVisible());
      QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(60, 60));
      QTest::mouseMove(canvas, QPoint(150, 100));
      QTest::mouseMove(canvas, QPoint(240, 130));
      QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(240, 130));
      QApplication::processEvents();
      QTest::qWait(20);
      ASSERT_TRUE(sheet->isVisible());
      EXPECT_TRUE(dialog->isVisible());
      ASSERT_NE(page->Editor(), nullptr);
      const config::ElementRect r = page->Rect();
      EXPECT_GT(r.Right - r.Left, 100);
      EXPECT_EQ(page->Editor()->width(), r.Right - r.Left);
      EXPECT_EQ(page->Editor()->height(), r.Bottom - r.Top);
      EXPECT_TRUE(page->StateBox()->isEnabled());
      EXPECT_TRUE(page->AlignBox()->isEnabled());
      // Ok: typed text and a yellow fill; Critical: its own text; back to Ok.
      QTest::keyClicks(page->Editor(), "Down");
      pickColour(page->BackColour(), 0x00FFFF);
      page->StateBox()->setCurrentIndex(2);
      EXPECT_EQ(page->Editor()->Text(), "");
      QTest::keyClicks(page->Editor(), "Fire");
      page->AlignBox()->setCurrentIndex(1);  // Left
      page->StateBox()->setCurrentIndex(0);
      EXPECT_NE(page->Editor()->Text().find("Down"), std::string::npos);
      QImage shot;
      saveShot(sheet, "action_graph_wizard_text.png", &shot);
      const QRect box = page->Editor()->rect().translated(page->Editor()->mapTo(sheet, QPoint()));
      EXPECT_GT(countPixels(shot, box, [](QColor c) { return c == QColor(0xFF, 0xFF, 0); }), 200);  // the fill
      EXPECT_GT(countPixels(shot, box, [](QColor c) { return qGray(c.rgb()) < 100; }), 10);        // the text
      // Hide for Unknown: no editor shown, no formatting.
      page->StateBox()->setCurrentIndex(3);
      QTest::mouseClick(page->HideBox(), Qt::LeftButton, {}, QPoint(8, page->HideBox()->height() / 2));
      EXPECT_FALSE(page->Editor()->isVisible());
      EXPECT_FALSE(page->AlignBox()->isEnabled());
      EXPECT_TRUE(page->StateBox()->isEnabled());
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(kttest::clickToolButtonMenu(dialog->AddButton(), {"Wizard", "Front-End"}));
    ASSERT_TRUE(sheetRan);
    ASSERT_EQ(config::Model().NotificGraphics.Count(), 1);
    const config::NotificGraphicEntry &made = config::Model().NotificGraphics.Entries[0];
    const auto &text = std::get<config::TextAction>(made.Data);
    StoredValues v(made.Id);
    EXPECT_EQ(v.u32("Type"), 3u);
    EXPECT_EQ(v.u32("WorkspaceNo"), 0xFFFFFFFFu);
    std::vector<uint8_t> rect;
    for (int32_t n : {text.Rect.Left, text.Rect.Top, text.Rect.Right, text.Rect.Bottom})
      for (int b = 0; b < 4; ++b) rect.push_back(uint8_t(uint32_t(n) >> (8 * b)));
    EXPECT_EQ(v.bytes("TextRect"), rect);
    EXPECT_NE(v.text("OkText").find("Down"), std::string::npos);
    EXPECT_NE(v.text("CriticalText").find("Fire"), std::string::npos);
    EXPECT_FALSE(v.has("WarningText"));  // none typed: no value
    EXPECT_EQ(v.u32("OkFillColor"), 0x00FFFFu);
    EXPECT_EQ(v.bytes("CriticalAlign"), (std::vector<uint8_t>{1}));
    EXPECT_EQ(v.bytes("UnknownHide"), (std::vector<uint8_t>{1}));
    EXPECT_EQ(v.bytes("OkHide"), (std::vector<uint8_t>{0}));

    // The wizard for the Critical text row starts on the text page with Critical.
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<CWizActionGraphEdit *>(w);
      ASSERT_NE(sheet, nullptr);
      EXPECT_EQ(sheet->ActiveIndex(), 4);
      EXPECT_EQ(sheet->TextPage()->StateBox()->currentText(), "Critical");
      ASSERT_NE(sheet->TextPage()->Editor(), nullptr);
      EXPECT_NE(sheet->TextPage()->Editor()->Text().find("Fire"), std::string::npos);
      QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(RunFrontEndActionWizard(dialog, 0, 1));
  });
}

// F10 in the located action scripts previews them through the view as
// print source kind 26 with the script page as the source.
TEST_F(ActionWizardsTest, BackEndActionScriptPagePrintsItsLocatedScripts) {
  writeFile(home_ + "ScriptsActions/JScript/mail.notify.js", "//'^Descr: Mails the operators\n");
  start();
  inManager([&](CNotificationDialog *dialog) {
    bool sheetRan = false;
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<CWizAction *>(w);
      ASSERT_NE(sheet, nullptr);
      sheetRan = true;
      CWizActionScript *page = sheet->ScriptPage();
      ASSERT_TRUE(QTest::qWaitFor([page] { return page->Scanned(); }, 10000));
      QApplication::processEvents();
      const kttest::F10Preview seen = kttest::previewOnF10(*view_, page->Grid(), *page);
      EXPECT_EQ(seen.Kind, 26);
      EXPECT_EQ(seen.Source, page->Window());
      EXPECT_GE(seen.Lines, 1);
      EXPECT_TRUE(sheet->isVisible());
      sheet->reject();
    });
    QToolButton *add = dialog->AddButton();
    QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(6, add->height() / 2));
    ASSERT_TRUE(sheetRan);
  });
}

// Names typed into the back-end action wizard at and past what the store
// reads back (127 bytes and the NUL): each is stored cut at a whole
// character, a letter kept with its accent, and a new process reads it
// through the console's 128-byte buffer. The expected bytes are written out
// by hand: "€" is E2 82 AC, a combining acute CC 81.
TEST_F(ActionWizardsTest, ActionNamesAtTheirLimitAreStoredWholeCharactersAndReadBackByANewProcess) {
  writeFile(home_ + "ScriptsActions/JScript/mail.notify.js", "//'^Descr: Mails the operators\n");
  const std::string euro = "\xE2\x82\xAC", eAcute = "e\xCC\x81";
  auto times = [](const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    std::string typed, stored;
  } cases[] = {
      {times(euro, 50), times(euro, 42)},                      // 150 bytes: 42 whole euros are 126
      {"ab" + times(eAcute, 60), "ab" + times(eAcute, 41)},    // the 42nd e fits at 126, its accent not
      {times("n", 127), times("n", 127)},                      // exactly the limit
      {"x" + times(eAcute, 42), "x" + times(eAcute, 42)},      // 127 bytes ending in an accent
  };
  start();
  int32_t id = 0;
  for (const Case &c : cases) {
    inManager([&](CNotificationDialog *dialog) {
      bool sheetRan = false;
      kttest::onModal([&](QWidget *w) {
        auto *sheet = dynamic_cast<CWizAction *>(w);
        ASSERT_NE(sheet, nullptr);
        sheetRan = true;
        CWizActionScript *page = sheet->ScriptPage();
        ASSERT_TRUE(QTest::qWaitFor([page] { return page->Scanned(); }, 10000));
        QApplication::processEvents();
        const int mail = rowOf(page->Grid(), "mail.notify.js");
        ASSERT_GE(mail, 0);
        QTest::mouseClick(page->Grid()->viewport(), Qt::LeftButton, {}, page->Grid()->StateIconRect(mail).center());
        QApplication::processEvents();
        QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
        CWizActionSettings *settings = sheet->SettingsPage();
        QLineEdit *name = settings->NameEdit();
        name->setFocus();
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(name, Qt::Key_Delete);
        // Each character as a key that brings it (as a keyboard layout or
        // input method sends a character beyond ASCII).
        for (const QChar ch : QString::fromStdString(c.typed))
          QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QApplication::processEvents();
        ASSERT_EQ(name->text().toStdString(), c.typed);
        QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
      });
      QToolButton *add = dialog->AddButton();
      QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(6, add->height() / 2));
      ASSERT_TRUE(sheetRan);
      CSuperGridCtrl::CTreeItem *row = dialog->Grid()->FindActionRow(true, id);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(dialog->Grid()->GetItemInfo(row)->GetSubItem(0), c.stored) << id;
    });
    kttest::Child reader("ktstorevalue", {"SOFTWARE\\Keltrane\\Notifications",
                                           "Notification" + std::to_string(id) + "Name", "128"});
    EXPECT_EQ(reader.nextLine(), c.stored) << id;
    EXPECT_EQ(reader.wait(), 0) << id;
    ++id;
  }
  // What Add Alarm's actions page lists: every action by its name.
  config::NotificationList list;
  config::LoadNotificationList(list);
  ASSERT_EQ(list.Names.size(), std::size(cases));
  for (size_t i = 0; i < list.Names.size(); ++i) EXPECT_EQ(list.Names[i], cases[i].stored) << i;
}

// Return with the focus in the back-end action wizard's script list goes to
// the next page as a click on Next does; on the settings page it finishes
// from the name field.
TEST_F(ActionWizardsTest, ReturnInTheScriptListPressesNext) {
  writeFile(home_ + "ScriptsActions/JScript/mail.notify.js", "//'^Descr: Mails the operators\n");
  start();
  inManager([&](CNotificationDialog *dialog) {
    bool sheetRan = false;
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<CWizAction *>(w);
      ASSERT_NE(sheet, nullptr);
      sheetRan = true;
      CWizActionScript *page = sheet->ScriptPage();
      ASSERT_TRUE(QTest::qWaitFor([page] { return page->Scanned(); }, 10000));
      QApplication::processEvents();
      CAvailChecksGrid *located = page->Grid();
      const int mail = rowOf(located, "mail.notify.js");
      ASSERT_GE(mail, 0);
      QTest::mouseClick(located->viewport(), Qt::LeftButton, {}, located->StateIconRect(mail).center());
      QApplication::processEvents();
      ASSERT_TRUE(sheet->NextButton()->isEnabled());
      ASSERT_TRUE(located->hasFocus() || located->viewport()->hasFocus());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      QApplication::processEvents();
      EXPECT_EQ(sheet->ActiveIndex(), 1);
      QLineEdit *name = sheet->SettingsPage()->NameEdit();
      name->setFocus();
      QTest::keyClicks(sheet->SettingsPage()->ExtrasEdit(), "x");
      name->setFocus();
      QTest::keyClick(name, Qt::Key_Return);
      if (sheet->isVisible()) sheet->reject();
    });
    QToolButton *add = dialog->AddButton();
    QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(6, add->height() / 2));
    ASSERT_TRUE(sheetRan);
    EXPECT_NE(dialog->Grid()->FindActionRow(true, 0), nullptr) << "Return on the settings page finishes";
  });
}

// The settings page's number fields check a paste as typing is checked: a
// pasted "6000x", "3,5", "nan", "inf", "1e3" or "-2" (Ctrl+V into the
// focused field, then the field's own context menu Paste) changes nothing
// and a balloon names the field's range. A typed "6000" and an emptied field
// keep Finish disabled while the page names the range (no limit is taken in
// their place); a pasted "7" is taken, and Finish stores it.
TEST_F(ActionWizardsTest, NumberFieldsCheckPastesAsTypingAndNameTheirRange) {
  writeFile(home_ + "ScriptsActions/JScript/mail.notify.js", "//'^Descr: Mails the operators\n");
  start();
  inManager([&](CNotificationDialog *dialog) {
    bool sheetRan = false;
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<CWizAction *>(w);
      ASSERT_NE(sheet, nullptr);
      sheetRan = true;
      CWizActionScript *page = sheet->ScriptPage();
      ASSERT_TRUE(QTest::qWaitFor([page] { return page->Scanned(); }, 10000));
      QApplication::processEvents();
      CAvailChecksGrid *located = page->Grid();
      const int mail = rowOf(located, "mail.notify.js");
      ASSERT_GE(mail, 0);
      QTest::mouseClick(located->viewport(), Qt::LeftButton, {}, located->StateIconRect(mail).center());
      QApplication::processEvents();
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
      ASSERT_EQ(sheet->ActiveIndex(), 1);
      CWizActionSettings *settings = sheet->SettingsPage();
      QTest::keyClicks(settings->ExtrasEdit(), "ops@lab");
      QLineEdit *attempt = settings->AttemptSpin()->lineEdit();
      QTest::mouseClick(attempt, Qt::LeftButton, {}, QPoint(4, attempt->height() / 2));
      ASSERT_EQ(QApplication::focusWidget(), attempt);
      ASSERT_EQ(attempt->text(), "3");
      QApplication::processEvents();
      ASSERT_TRUE(sheet->NextButton()->isEnabled());
      const std::string range = "Enter a number from 1 to 100.";
      // Ctrl+V into the focused field, then the context menu's Paste.
      for (const bool byMenu : {false, true}) {
        for (const char *pasted : {"6000x", "3,5", "nan", "inf", "1e3", "-2"}) {
          SCOPED_TRACE(std::string(pasted) + (byMenu ? " by the menu" : " by Ctrl+V"));
          consoleToolTip().Hide();
          QGuiApplication::clipboard()->setText(pasted);
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
          if (byMenu) {
            // The right button's context menu, as the window sends it.
            kttest::onPopupMenu([](QMenu *menu) { EXPECT_TRUE(kttest::clickMenuEntry(menu, "&Paste")); });
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), attempt->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(attempt, &event);
          } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
          }
          EXPECT_EQ(attempt->text().toStdString(), "3");
          EXPECT_TRUE(consoleToolTip().Text().contains(QString::fromStdString(range)))
              << consoleToolTip().Text().toStdString();
          QApplication::processEvents();
          EXPECT_TRUE(sheet->NextButton()->isEnabled());
        }
      }
      // Typed past the range, and emptied: Finish waits, the page says why.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(QApplication::focusWidget(), "6000");
      EXPECT_EQ(attempt->text().toStdString(), "6000");
      QApplication::processEvents();
      EXPECT_FALSE(sheet->NextButton()->isEnabled());
      EXPECT_TRUE(settings->NumberHint()->isVisible());
      EXPECT_TRUE(settings->NumberHint()->text().contains(QString::fromStdString(range)))
          << settings->NumberHint()->text().toStdString();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
      EXPECT_EQ(attempt->text().toStdString(), "");
      QApplication::processEvents();
      EXPECT_FALSE(sheet->NextButton()->isEnabled());
      EXPECT_TRUE(settings->NumberHint()->text().contains(QString::fromStdString(range)))
          << settings->NumberHint()->text().toStdString();
      // Return with the field empty finishes nothing.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      ASSERT_TRUE(sheet->isVisible());
      // A pasted number of the range is taken.
      QGuiApplication::clipboard()->setText(" 7\n");
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(attempt->text().toStdString(), "7");
      QApplication::processEvents();
      EXPECT_FALSE(settings->NumberHint()->isVisible());
      ASSERT_TRUE(sheet->NextButton()->isEnabled());
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    });
    QToolButton *add = dialog->AddButton();
    QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(6, add->height() / 2));
    ASSERT_TRUE(sheetRan);
  });
  config::NotificationRecord stored;
  ASSERT_EQ(config::ReadNotification(0, stored), 0);
  EXPECT_EQ(stored.OnAttempt, 7);
  EXPECT_EQ(stored.ReNotifyAfterMins, 180);
}

}  // namespace
}  // namespace console
