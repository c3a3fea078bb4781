// The action wizards as an operator reaches them on the real main frame:
// Alarms > Failure Action Manager, its Add button, the Add menu's "Wizard"
// entries and the grid's context menu run the back-end action wizard (a
// located or typed action script, its settings, the new action stored and
// shown) and the front-end action wizard (type page, then the page of the
// type; the action stored value by value).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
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
#include "console/config/workspace_store.h"
#include "console/grids/actions/avail_checks_grid.h"
#include "console/grids/actions/notification_grid.h"
#include "console/helpers/console_helpers.h"
#include "console/helpers/edit_lock.h"
#include "console/panes/notification_dialog.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/wizards/action_wizard.h"
#include "platform/registry.h"
#include "platform/ui_message_box.h"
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

class ActionWizardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    home_ = root_.path() + "/home/";
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", home_);
    config::WorkspaceStoreRecord rec;
    config::SetText(rec.Title, "Lab");
    rec.SizeX = 800;
    rec.SizeY = 400;
    rec.Scale = rec.ScaleOld = 1.0;
    ASSERT_EQ(config::WriteWorkspaceRecord(2, rec, 0), 0);
    ASSERT_EQ(config::WriteWorkspaceList({2}), reg::Status::Success);
    EditLockFlags = 0;
  }
  void TearDown() override {
    EditLockFlags = 0;
    if (frame_ != nullptr) frame_->close();
    frame_.reset();
    config::Model().Workspaces = {};
    config::Model().Targets = {};
    config::Model().NotificGraphics = {};
    platform::ui::setDoNotAskStore(nullptr);
  }
  void start() {
    view_ = new CKTRsdiView(neighbours_);
    neighbours_.SetView(view_);
    frame_ = std::make_unique<CMainFrame>(view_);
    frame_->resize(900, 700);
    frame_->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return view_->Started() && !view_->Busy(); }, 60000));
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
    frame_->Command(32897)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 20000));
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
  const std::string typed = root_.path() + "/elsewhere/log.lua";
  writeFile(typed, "-- plain\n");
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
      CAvailChecksGrid *located = page->Grid();
      ASSERT_EQ(located->GetItemCount(), 1);
      QImage shot;
      saveShot(sheet, "action_wizard_script.png", &shot);
      EXPECT_GT(darkPixels(shot, sheet, located->viewport()), 20);  // the script's row is drawn
      QTest::mouseClick(located->viewport(), Qt::LeftButton, {}, located->StateIconRect(0).center());
      QApplication::processEvents();
      EXPECT_TRUE(page->Located());
      EXPECT_FALSE(page->PathEdit()->isEnabled());
      EXPECT_FALSE(page->LanguageBox()->isEnabled());
      EXPECT_FALSE(page->BrowseButton()->isEnabled());
      EXPECT_TRUE(sheet->NextButton()->isEnabled());
      // Unticked: the typed path without a language is not valid.
      QTest::mouseClick(located->viewport(), Qt::LeftButton, {}, located->StateIconRect(0).center());
      QApplication::processEvents();
      EXPECT_TRUE(page->PathEdit()->isEnabled());
      EXPECT_FALSE(sheet->NextButton()->isEnabled());
      QTest::mouseClick(located->viewport(), Qt::LeftButton, {}, located->StateIconRect(0).center());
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
    // remembered defaults; "<Remote>" is stored as typed.
    sheetRan = false;
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<CWizAction *>(w);
      ASSERT_NE(sheet, nullptr);
      sheetRan = true;
      CWizActionScript *page = sheet->ScriptPage();
      ASSERT_TRUE(QTest::qWaitFor([page] { return page->Scanned(); }, 10000));
      page->PathEdit()->setText(QString::fromStdString(typed));
      page->LanguageBox()->setEditText("Lua");
      QApplication::processEvents();
      QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
      CWizActionSettings *settings = sheet->SettingsPage();
      EXPECT_EQ(settings->NameEdit()->text(), "log");
      EXPECT_EQ(settings->Description()->text(), "No Description located for the Action Script");
      EXPECT_EQ(settings->AttemptSpin()->cleanText(), "5");
      EXPECT_EQ(settings->RePerformSpin()->cleanText(), "240");
      EXPECT_TRUE(settings->WaitForHost()->isChecked());
      QApplication::processEvents();
      EXPECT_TRUE(sheet->NextButton()->isEnabled());  // no extras needed
      settings->HostBox()->setCurrentIndex(settings->HostBox()->findText("<Remote>"));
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
    EXPECT_EQ(stored.Language, "Lua");
    EXPECT_EQ(stored.OnHost, "<Remote>");
    EXPECT_EQ(stored.Extras, "");
    EXPECT_NE(grid->FindActionRow(true, 1), nullptr);

    // Cancel stores nothing and keeps the defaults.
    config::WriteSettingDword("WizActionOnAttempt", 7);
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<CWizAction *>(w);
      ASSERT_NE(sheet, nullptr);
      QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
    });
    dialog->WizardBackEnd()->trigger();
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

}  // namespace
}  // namespace console
