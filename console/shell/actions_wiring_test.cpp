// The Failure Action Manager as an operator reaches it: Alarms > Failure
// Action Manager on the real main frame opens the window over the view; a
// back-end action is added with its defaults, its rows are edited in the
// cells and every edit is in the store at once; deleting asks first when a
// target uses the action (Cancel keeps it, OK removes it from the target and
// the list); under the lock-down neither a click nor Return opens an editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QToolBar>
#include <fstream>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "platform/ui_tooltip.h"
#include "console/config/action_store.h"
#include "console/config/app_settings.h"
#include "console/config/config_test_fixture.h"
#include "console/config/store_services.h"
#include "console/grids/actions/action_images.h"
#include "console/tools/host_cache.h"
#include "console/shell/view_printing.h"
#include "console/config/front_end_actions.h"
#include "console/config/layout_test_support.h"
#include "console/config/workspace_store.h"
#include "console/grids/actions/notification_grid.h"
#include "console/grids/grid_editors.h"
#include "console/helpers/console_helpers.h"
#include "console/helpers/edit_lock.h"
#include "console/panes/notification_dialog.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "platform/registry.h"
#include "platform/registry_edits.h"
#include "platform/ui_message_box.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/qt_widgets.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;

class ActionsWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    ASSERT_NO_FATAL_FAILURE(config::testing::WriteHomeAndLabWorkspace(std::string(KT_BIN_DIR) + "/"));
    // One action the operator made before: id 0.
    config::NotificationRecord page;
    page.Name = "page";
    page.File = "page.js";
    page.Language = "JScript";
    ASSERT_TRUE(config::AddNotificationId(0));
    ASSERT_EQ(config::WriteNotification(0, page), 0);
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
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 800, 700));
  }
  // Clicks the value cell of `node` (shown) and answers the editor.
  static QWidget *click(CNotificationGrid *grid, CSuperGridCtrl::CTreeItem *node) {
    grid->SelectTreeItem(node);
    const int row = grid->GetItemRow(node);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(row, 1).center());
    QApplication::processEvents();
    return grid->CurrentEditor();
  }
  // Replaces the text of the focused field and ends with Return.
  static void type(const QString &text) {
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    QApplication::processEvents();
  }
  static std::string value(CNotificationGrid *grid, CSuperGridCtrl::CTreeItem *node) {
    return grid->GetItemInfo(node)->GetSubItem(0);
  }

  kttest::TestRoot root_;
  AppNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(ActionsWiringTest, AddEditAndDeleteFromTheAlarmsMenu) {
  InstallDoNotAskStore();
  start();
  bool ran = false;
  kttest::onModal([&](QWidget *w) {
    auto *dialog = dynamic_cast<CNotificationDialog *>(w);
    ASSERT_NE(dialog, nullptr);
    ran = true;
    EXPECT_EQ(dialog->windowTitle(), "Failure Action Manager");
    CNotificationGrid *grid = dialog->Grid();
    CSuperGridCtrl::CTreeItem *old = grid->FindActionRow(true, 0);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(value(grid, old), "page");
    EXPECT_FALSE(dialog->DeleteAction()->isEnabled());

    // Add: the next free id with the defaults, in the store and in the rows.
    ASSERT_TRUE(kttest::clickToolButtonMenu(dialog->AddButton(), {"Back-End"}));
    CSuperGridCtrl::CTreeItem *action = grid->FindActionRow(true, 1);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(grid->GetItemInfo(action)->GetItemText(), "Action Name (ID: 1)");
    EXPECT_EQ(value(grid, action), "New");
    std::vector<int32_t> ids;
    ASSERT_EQ(config::ReadNotificationIds(config::ReadNotificationCount(), ids), 0);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1}));
    config::NotificationRecord stored;
    stored.Name = stored.File = stored.Language = stored.Extras = stored.OnHost = "unread";
    ASSERT_EQ(config::ReadNotification(1, stored), 0);
    config::NotificationRecord defaults;
    defaults.Name = "New";
    EXPECT_EQ(stored, defaults);
    const std::pair<const char *, const char *> shown[] = {
        {"Script File", ""},          {"Script Language", ""}, {"Action Host", "<Local>"},
        {"Perform on Attempt", "3"},  {"Re-Perform After", "180 mins"},
        {"Extras", ""},               {"Wait For Host", "No"}};
    for (const auto &[label, text] : shown) {
      CSuperGridCtrl::CTreeItem *row = grid->FindPropertyRow(action, label);
      ASSERT_NE(row, nullptr) << label;
      EXPECT_EQ(value(grid, row), text) << label;
    }
    EXPECT_TRUE(dialog->DeleteAction()->isEnabled());

    // Edits in the cells, each written at once.
    grid->Expand(action, grid->GetItemRow(action));
    ASSERT_NE(click(grid, action), nullptr);
    type("mail ops");
    // A name emptied in its cell leaves the stored one, and the cell shows it.
    ASSERT_NE(click(grid, action), nullptr);
    type("");
    ASSERT_EQ(config::ReadNotification(1, stored), 0);
    EXPECT_EQ(stored.Name, "mail ops");
    EXPECT_EQ(value(grid, action), "mail ops");
    ASSERT_NE(click(grid, grid->FindPropertyRow(action, "Extras")), nullptr);
    type("-to ops");
    ASSERT_NE(click(grid, grid->FindPropertyRow(action, "Action Host")), nullptr);
    type("agent7");
    ASSERT_NE(click(grid, grid->FindPropertyRow(action, "Perform on Attempt")), nullptr);
    type("5");
    // The number editor starts on the number alone: End, 5, Return.
    CSuperGridCtrl::CTreeItem *rePerform = grid->FindPropertyRow(action, "Re-Perform After");
    ASSERT_NE(click(grid, rePerform), nullptr);
    auto *spinField = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(spinField, nullptr);
    EXPECT_EQ(spinField->text(), "180");
    for (Qt::Key k : {Qt::Key_End, Qt::Key_5, Qt::Key_Return}) QTest::keyClick(QApplication::focusWidget(), k);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(config::ReadNotification(1, stored), 0);
    EXPECT_EQ(stored.ReNotifyAfterMins, 1805);
    EXPECT_EQ(value(grid, rePerform), "1805");
    EXPECT_EQ(grid->CurrentEditor(), nullptr);
    // Over the range: refused with the range, the editor stays open, and
    // nothing is stored (no limit put in its place).
    ASSERT_NE(click(grid, rePerform), nullptr);
    for (Qt::Key k : {Qt::Key_End, Qt::Key_0, Qt::Key_Return}) QTest::keyClick(QApplication::focusWidget(), k);
    QApplication::processEvents();
    EXPECT_NE(grid->CurrentEditor(), nullptr);
    EXPECT_TRUE(consoleToolTip().Text().contains("18050 is out of range. Enter a number from 1 to 14400."))
        << consoleToolTip().Text().toStdString();
    ASSERT_EQ(config::ReadNotification(1, stored), 0);
    EXPECT_EQ(stored.ReNotifyAfterMins, 1805);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(value(grid, rePerform), "1805");
    ASSERT_NE(click(grid, rePerform), nullptr);
    type("240");
    ASSERT_EQ(config::ReadNotification(1, stored), 0);
    EXPECT_EQ(stored.Name, "mail ops");
    EXPECT_EQ(stored.Extras, "-to ops");
    EXPECT_EQ(stored.OnHost, "agent7");
    EXPECT_EQ(stored.OnAttempt, 5);
    EXPECT_EQ(stored.ReNotifyAfterMins, 240);
    EXPECT_EQ(stored.File, "");
    EXPECT_EQ(stored.WaitForHost, 0);
    EXPECT_EQ(value(grid, action), "mail ops");
    // A host cleared to nothing is this computer.
    ASSERT_NE(click(grid, grid->FindPropertyRow(action, "Action Host")), nullptr);
    type("");
    ASSERT_EQ(config::ReadNotification(1, stored), 0);
    EXPECT_EQ(stored.OnHost, "<Local>");
    EXPECT_EQ(dialog->ChangedActions(), (std::set<int32_t>{1}));

    QDir().mkpath(KT_SCREENSHOT_DIR);
    const QImage shot = dialog->grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral(KT_SCREENSHOT_DIR) + "/failure_action_manager.png"));
    // The new name is drawn in its value cell: dark text pixels there.
    const QRect cell = grid->CellRect(grid->GetItemRow(action), 1).translated(grid->viewport()->mapTo(dialog, QPoint()));
    int dark = 0;
    for (int x = cell.left(); x <= cell.right(); ++x)
      for (int y = cell.top(); y <= cell.bottom(); ++y) dark += qGray(shot.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 10);

    // Under the lock-down a click and Return open no editor.
    EditLockFlags = 1;
    EXPECT_EQ(click(grid, grid->FindPropertyRow(action, "Extras")), nullptr);
    grid->SelectTreeItem(grid->FindPropertyRow(action, "Wait For Host"));
    grid->SetFocusColumn(1);
    QTest::keyClick(grid, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(grid->CurrentEditor(), nullptr);
    EditLockFlags = 0;

    // A target uses the action: deleting asks; Cancel keeps everything.
    config::TargetRecord target;
    target.TargetId = 40;
    target.Actions = {{1, config::kActionBackEnd, 1}};
    config::Model().Targets.Records.push_back(target);
    config::Model().Targets.IdMap.push_back(40);
    auto answer = [](QMessageBox::StandardButton button, bool *asked) {
      kttest::onModal([button, asked](QWidget *box) {
        auto *message = qobject_cast<QMessageBox *>(box);
        ASSERT_NE(message, nullptr);
        *asked = true;
        message->button(button)->click();
      });
    };
    bool asked = false;
    // A click on the action row's label enables Delete.
    const auto pick = [grid](CSuperGridCtrl::CTreeItem *node) {
      grid->SelectTreeItem(node);
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(node), 0).center());
      QApplication::processEvents();
    };
    pick(action);
    EXPECT_TRUE(dialog->DeleteAction()->isEnabled());
    answer(QMessageBox::Cancel, &asked);
    ASSERT_TRUE(kttest::clickToolButton(*dialog, dialog->DeleteAction()));
    EXPECT_TRUE(asked);
    EXPECT_EQ(grid->FindActionRow(true, 1), action);
    ASSERT_EQ(config::ReadNotificationIds(config::ReadNotificationCount(), ids), 0);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(config::Model().Targets.Records.back().Actions.size(), 1u);

    asked = false;
    pick(action);
    answer(QMessageBox::Ok, &asked);
    ASSERT_TRUE(kttest::clickToolButton(*dialog, dialog->DeleteAction()));
    EXPECT_TRUE(asked);
    EXPECT_EQ(grid->FindActionRow(true, 1), nullptr);
    ASSERT_EQ(config::ReadNotificationIds(config::ReadNotificationCount(), ids), 0);
    EXPECT_EQ(ids, (std::vector<int32_t>{0}));
    EXPECT_TRUE(config::Model().Targets.Records.back().Actions.empty());
    EXPECT_NE(grid->FindActionRow(true, 0), nullptr);
    dialog->accept();
  });
  ASSERT_TRUE(frame_->Command(32897)->isEnabled());
  const uint64_t outside = reg::outsideEditWrites();
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32897));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 20000));
  // Each add, cell change and delete was one person's edit, and so was the
  // close: nothing reached the store outside an edit.
  EXPECT_EQ(reg::outsideEditWrites(), outside)
      << "the window wrote to the store outside an edit: the lines \"a fault of the program\" above say where";
}

// Records the aquirer requests while a test runs (the console's own sink
// stays installed for everything else).
class SignalsSpy {
 public:
  SignalsSpy() : saved_(config::storeServices()) {
    config::StoreServices services = saved_;
    services.Signals = &fake;
    config::setStoreServices(services);
  }
  ~SignalsSpy() { config::setStoreServices(saved_); }
  int count(const std::string &what) const {
    int n = 0;
    for (const auto &r : fake.log) n += r.What == what ? 1 : 0;
    return n;
  }
  config::testing::FakeServices fake;

 private:
  config::StoreServices saved_;
};

// The launcher the front-end action wizard would be: it hands back a text.
class HandBack : public GridBrowseLauncher {
 public:
  bool Browse(CListEditExt &editor, const BrowseRequest &request) override {
    requests.push_back(request);
    editor.SetEditorText(text);
    return true;
  }
  std::string text;
  std::vector<BrowseRequest> requests;
};

// Counts the pixels of `rect` in `image` that `match` accepts.
template <typename F>
int countPixels(const QImage &image, const QRect &rect, F match) {
  int n = 0;
  for (int x = rect.left(); x <= rect.right(); ++x)
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      if (image.rect().contains(x, y) && match(QColor(image.pixel(x, y)))) ++n;
  return n;
}

TEST_F(ActionsWiringTest, FrontEndTypesColoursSoundsImagesAndTheDefaultMark) {
  InstallDoNotAskStore();
  ASSERT_EQ(config::WriteDefaultNotification(0), 0);
  start();
  SignalsSpy spy;
  HandBack launcher;
  SetGridBrowseLauncher(&launcher);
  bool ran = false;
  kttest::onModal([&](QWidget *w) {
    auto *dialog = dynamic_cast<CNotificationDialog *>(w);
    ASSERT_NE(dialog, nullptr);
    ran = true;
    CNotificationGrid *grid = dialog->Grid();
    // Images: the groups, the default action marked, a plain action not.
    EXPECT_EQ(grid->GetItemInfo(grid->BackEndGroup())->GetImage(), kImgBackEndGroup);
    EXPECT_EQ(grid->GetItemInfo(grid->FrontEndGroup())->GetImage(), kImgFrontEndGroup);
    CSuperGridCtrl::CTreeItem *marked = grid->FindActionRow(true, 0);
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(grid->GetItemInfo(marked)->GetImage(), kImgDefaultAction);
    ASSERT_TRUE(kttest::clickToolButtonMenu(dialog->AddButton(), {"Back-End"}));
    CSuperGridCtrl::CTreeItem *plain = grid->FindActionRow(true, 1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(grid->GetItemInfo(plain)->GetImage(), kImgBackEndAction);
    // The languages offered are the installed engines.
    grid->Expand(plain, grid->GetItemRow(plain));
    const std::vector<std::string> *choices = nullptr;
    ASSERT_TRUE(grid->GetItemInfo(grid->FindPropertyRow(plain, "Script Language"))->GetListData(0, choices));
    EXPECT_EQ(*choices, (std::vector<std::string>{"JScript"}));

    // A new front-end action: image 11, only an empty "Type" row.
    ASSERT_TRUE(kttest::clickToolButtonMenu(dialog->AddButton(), {"Front-End"}));
    ASSERT_EQ(config::Model().NotificGraphics.Entries.size(), 1u);
    const int32_t id = config::Model().NotificGraphics.Entries[0].Id;
    CSuperGridCtrl::CTreeItem *visual = grid->FindActionRow(false, id);
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(grid->GetItemInfo(visual)->GetImage(), kImgFrontEndNoType);
    EXPECT_EQ(value(grid, visual), "New " + std::to_string(id));
    EXPECT_EQ(grid->GetChildCount(visual), 1);
    grid->Expand(visual, grid->GetItemRow(visual));

    // "Type" through the wizard's launcher: Lines, four colour rows.
    auto chooseType = [&](const std::string &type) {
      launcher.text = type;
      auto *editor = dynamic_cast<CListEditExt *>(click(grid, grid->FindPropertyRow(visual, "Type")));
      ASSERT_NE(editor, nullptr);
      QTest::mouseClick(editor->BrowseButton(), Qt::LeftButton);
      QTest::keyClick(editor->Field(), Qt::Key_Return);
      QApplication::processEvents();
    };
    chooseType("Lines");
    ASSERT_FALSE(launcher.requests.empty());
    EXPECT_EQ(launcher.requests.back().Kind, 8);
    EXPECT_EQ(launcher.requests.back().SecondNumber, -1);
    config::NotificGraphicEntry stored;
    ASSERT_EQ(config::ReadNotificGraphic(id, stored), 0);
    EXPECT_EQ(stored.Type, 0);
    EXPECT_EQ(grid->GetItemInfo(visual)->GetImage(), kImgLines);
    const char *colours[] = {"Ok Color", "Warning Color", "Critical Color", "Unknown Color"};
    for (const char *label : colours) EXPECT_NE(grid->FindPropertyRow(visual, label), nullptr) << label;

    // A colour picked in the "Critical Color" cell is stored and shown.
    const int dirtyBefore = spy.count("dirty");
    CSuperGridCtrl::CTreeItem *critical = grid->FindPropertyRow(visual, "Critical Color");
    auto *picker = dynamic_cast<CColorPickerGrid *>(click(grid, critical));
    ASSERT_NE(picker, nullptr);
    kttest::onPopupMenu([](QMenu *palette) { EXPECT_TRUE(kttest::clickSwatch(palette, "#ff0000")); });
    QTest::mouseClick(picker, Qt::LeftButton);
    QApplication::processEvents();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(visual), 0).center());
    QApplication::processEvents();
    ASSERT_EQ(config::ReadNotificGraphic(id, stored), 0);
    ASSERT_TRUE(std::holds_alternative<config::LinesAction>(stored.Data));
    EXPECT_EQ(std::get<config::LinesAction>(stored.Data).CriticalColor, 0x0000FFu);
    EXPECT_EQ(grid->GetItemInfo(critical)->GetCellColor(0), 0x0000FFu);
    EXPECT_EQ(spy.count("dirty"), dirtyBefore + 1);
    // The cell is drawn red.
    grid->viewport()->repaint();
    const QImage cells = grid->viewport()->grab().toImage();
    const QRect cell = grid->CellRect(grid->GetItemRow(critical), 1).adjusted(4, 3, -4, -3);
    EXPECT_GT(countPixels(cells, cell, [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }),
              cell.width() * cell.height() / 5);

    // Sound: the rows become sound rows showing "{none}"; a sound typed is
    // stored, typed again changes nothing, cleared shows "{none}".
    chooseType("Sound");
    config::ReadNotificGraphic(id, stored);  // 1: no "Ok" sound stored
    EXPECT_EQ(stored.Type, 2);
    CSuperGridCtrl::CTreeItem *warning = grid->FindPropertyRow(visual, "Warning Sound");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(value(grid, warning), "{none}");
    EXPECT_EQ(grid->FindPropertyRow(visual, "Critical Color"), nullptr);
    ASSERT_NE(click(grid, warning), nullptr);
    type("/srv/sounds/warn.wav");
    config::ReadNotificGraphic(id, stored);  // 1: no "Ok" sound stored
    EXPECT_EQ(std::get<config::SoundAction>(stored.Data).WarningSnd, "/srv/sounds/warn.wav");
    EXPECT_EQ(value(grid, warning), "/srv/sounds/warn.wav");
    const int dirtyAfterSound = spy.count("dirty");
    ASSERT_NE(click(grid, warning), nullptr);
    type("/srv/sounds/warn.wav");
    EXPECT_EQ(spy.count("dirty"), dirtyAfterSound);
    ASSERT_NE(click(grid, warning), nullptr);
    type("");
    config::ReadNotificGraphic(id, stored);  // 1: no "Ok" sound stored
    EXPECT_EQ(std::get<config::SoundAction>(stored.Data).WarningSnd, "");
    EXPECT_EQ(value(grid, warning), "{none}");
    EXPECT_EQ(spy.count("dirty"), dirtyAfterSound + 1);

    // The strip is drawn: the default mark (red) on action 0, none on action 1.
    grid->viewport()->repaint();
    const QImage shot = grid->viewport()->grab().toImage();
    QDir().mkpath(KT_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.save(QStringLiteral(KT_SCREENSHOT_DIR) + "/failure_action_manager_images.png"));
    auto imageArea = [grid](CSuperGridCtrl::CTreeItem *node) {
      const QRect label = grid->CellRect(grid->GetItemRow(node), 0);
      return QRect(label.left(), label.top(), grid->GetColumnWidth(0) - 60, label.height());
    };
    auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    auto blue = [](QColor c) { return c.blue() > 150 && c.red() < 120; };
    EXPECT_GT(countPixels(shot, imageArea(marked), red), 5);
    EXPECT_GT(countPixels(shot, imageArea(marked), blue), 10);
    EXPECT_EQ(countPixels(shot, imageArea(plain), red), 0);
    EXPECT_GT(countPixels(shot, imageArea(plain), blue), 10);

    // The context menu: on a group row Delete and Test are greyed; on a
    // front-end action "Edit" opens the wizard on the whole action.
    grid->SelectTreeItem(grid->BackEndGroup());
    grid->SetFocusColumn(0);
    std::unique_ptr<QMenu> menu(grid->BuildContextMenu(dialog));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), "Add");
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    EXPECT_EQ(menu->actions()[2]->text(), "Test");
    EXPECT_FALSE(menu->actions()[2]->isEnabled());
    grid->SelectTreeItem(visual);
    menu.reset(grid->BuildContextMenu(dialog));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions()[2]->text(), "Edit");
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    launcher.text = "Text";
    menu->actions()[2]->trigger();
    QApplication::processEvents();
    if (auto *editor = dynamic_cast<CListEditExt *>(grid->CurrentEditor())) QTest::keyClick(editor->Field(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(config::ReadNotificGraphic(id, stored), 0);
    EXPECT_EQ(stored.Type, 3);
    EXPECT_NE(grid->FindPropertyRow(visual, "Ok Text"), nullptr);
    // Under the lock-down Add and Delete are greyed.
    EditLockFlags = 1;
    grid->SelectTreeItem(visual);
    menu.reset(grid->BuildContextMenu(dialog));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    EditLockFlags = 0;
    dialog->accept();
  });
  const uint64_t outside = reg::outsideEditWrites();
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32897));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 20000));
  SetGridBrowseLauncher(nullptr);
  // Each front-end action added and each type, colour and sound changed
  // was one person's edit: nothing reached the store outside an edit.
  EXPECT_EQ(reg::outsideEditWrites(), outside)
      << "the window wrote to the store outside an edit: the lines \"a fault of the program\" above say where";
}

TEST_F(ActionsWiringTest, TestDataTestRunApplyOnCloseAndPrint) {
  InstallDoNotAskStore();
  // A real JScript action script, and a second action without one.
  QDir().mkpath(QString::fromStdString(root_.path() + "/ScriptsActions/JScript"));
  const std::string script = root_.path() + "/ScriptsActions/JScript/page.js";
  std::ofstream(script) << "function DoAction(title, host, id, cond, prev, info) {\n"
                           "  return 'paged ' + title + ' on ' + host + ' ' + cond + '/' + prev;\n}\n";
  config::NotificationRecord page;
  page.Name = "page";
  page.File = script;
  page.Language = "JScript";
  ASSERT_EQ(config::WriteNotification(0, page), 0);
  config::NotificationRecord blank;
  blank.Name = "blank";
  ASSERT_TRUE(config::AddNotificationId(1));
  ASSERT_EQ(config::WriteNotification(1, blank), 0);
  start();
  // Targets of two aquirers use action 0; aquirer 5 also uses action 1.
  auto addTarget = [](int32_t id, int32_t aquirer, int32_t action) {
    config::TargetRecord target;
    target.TargetId = id;
    target.AquirerId = aquirer;
    target.Actions = {{action, config::kActionBackEnd, 1}};
    config::Model().Targets.Records.push_back(target);
    config::Model().Targets.IdMap.push_back(id);
  };
  addTarget(40, 5, 0);
  addTarget(41, 6, 0);
  addTarget(42, 5, 1);
  SignalsSpy spy;
  int previewPages = -1;
  view_->Printing().RunPreview = [&previewPages](QPrintPreviewDialog &preview) {
    auto *widget = preview.findChild<QPrintPreviewWidget *>();
    ASSERT_NE(widget, nullptr);
    widget->updatePreview();
    previewPages = widget->pageCount();
  };
  bool ran = false;
  uint64_t outside = 0;  // the writes outside an edit before the close
  std::vector<std::string> boxes;
  auto answerBox = [&boxes] {
    kttest::onModal([&boxes](QWidget *box) {
      auto *message = qobject_cast<QMessageBox *>(box);
      ASSERT_NE(message, nullptr);
      boxes.push_back(message->text().toStdString());
      message->accept();
    });
  };
  kttest::onModal([&](QWidget *w) {
    auto *dialog = dynamic_cast<CNotificationDialog *>(w);
    ASSERT_NE(dialog, nullptr);
    ran = true;
    // A step that fails ends the dialog's loop, so the test goes on.
    struct CloseOnReturn {
      CNotificationDialog *dialog;
      ~CloseOnReturn() {
        if (dialog->isVisible()) dialog->reject();
      }
    } closeOnReturn{dialog};
    CNotificationGrid *grid = dialog->Grid();
    EXPECT_FALSE(dialog->TestAction()->isEnabled());
    // The stored test data (the defaults here) is shown; the options are hidden.
    EXPECT_FALSE(dialog->TestDataField("title")->isVisible());
    ASSERT_TRUE(kttest::clickToolButton(*dialog, dialog->AdvancedAction()));
    EXPECT_TRUE(dialog->AdvancedAction()->isChecked());
    EXPECT_TRUE(dialog->TestDataField("title")->isVisible());
    EXPECT_EQ(dialog->TestData(), config::NotificationTestData{});
    auto *hostTest = static_cast<QComboBox *>(dialog->TestDataField("isHostTest"));
    auto *result = static_cast<QComboBox *>(dialog->TestDataField("hostTestResult"));
    EXPECT_FALSE(result->isEnabled());  // the stored data is a host test
    const auto pickIn = [](QComboBox *box, const char *text) {
      ASSERT_TRUE(kttest::openPopup(box));
      ASSERT_TRUE(kttest::clickPopupItem(box, text));
      QApplication::processEvents();
    };
    pickIn(hostTest, "No");
    EXPECT_TRUE(result->isEnabled());
    pickIn(result, "Critical");
    pickIn(hostTest, "Yes");
    EXPECT_EQ(result->currentText(), "Not Used");
    EXPECT_FALSE(result->isEnabled());
    pickIn(hostTest, "No");
    pickIn(result, "Critical");
    // The window is activated as a click on it would (the dialog's own
    // window, not only the frame it belongs to: a dialog counts as active
    // while its frame is, but its fields get no focus then). Each text is
    // typed over what the field shows, into the field that has the focus.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }));
    const auto typeInto = [](QWidget *field, QWidget *focused, const char *text) {
      QTest::mouseClick(field, Qt::LeftButton);
      ASSERT_TRUE(focused->hasFocus());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(QApplication::focusWidget(), text);
    };
    auto *title = static_cast<QLineEdit *>(dialog->TestDataField("title"));
    typeInto(title, title, "Disk full");
    auto *host = static_cast<QComboBox *>(dialog->TestDataField("host"));
    ASSERT_NE(host->lineEdit(), nullptr);
    typeInto(host->lineEdit(), host, "db7.test");
    pickIn(static_cast<QComboBox *>(dialog->TestDataField("alarmCondition")), "Warning");
    pickIn(static_cast<QComboBox *>(dialog->TestDataField("prevAlarmCondition")), "OK");

    // A click on a back-end action enables Test; its run shows the answer.
    CSuperGridCtrl::CTreeItem *action = grid->FindActionRow(true, 0);
    const auto pick = [grid](CSuperGridCtrl::CTreeItem *node) {
      grid->SelectTreeItem(node);
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(node), 0).center());
      QApplication::processEvents();
    };
    pick(action);
    EXPECT_TRUE(dialog->TestAction()->isEnabled());
    QDir().mkpath(KT_SCREENSHOT_DIR);
    const QImage shot = dialog->grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral(KT_SCREENSHOT_DIR) + "/failure_action_manager_test_data.png"));
    // The title typed is drawn in its field.
    const QRect field = title->rect().translated(title->mapTo(dialog, QPoint()));
    EXPECT_GT(countPixels(shot, field, [](QColor c) { return qGray(c.rgb()) < 100; }), 10);
    answerBox();
    QTest::mouseClick(dialog->findChild<QToolBar *>()->widgetForAction(dialog->TestAction()), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Test Script Results (No Errors Detected):\n Function returned: paged Disk full on db7.test 2/0");
    // The test host joined the recent hosts.
    const std::vector<std::string> hosts = tools::HostCacheNames();
    EXPECT_NE(std::find(hosts.begin(), hosts.end(), "db7.test"), hosts.end());
    // Host emptied by keys: the test runs, and no empty name joins the recent hosts.
    host->lineEdit()->setFocus();
    QTest::keyClick(host->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(host->lineEdit(), Qt::Key_Delete);
    ASSERT_EQ(host->currentText(), "");
    const int hostItems = host->count();
    answerBox();
    QTest::mouseClick(dialog->findChild<QToolBar *>()->widgetForAction(dialog->TestAction()), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "Test Script Results (No Errors Detected):\n Function returned: paged Disk full on  2/0");
    const std::vector<std::string> after = tools::HostCacheNames();
    EXPECT_EQ(std::find(after.begin(), after.end(), ""), after.end());
    EXPECT_EQ(after.size(), hosts.size());
    EXPECT_EQ(host->count(), hostItems);
    EXPECT_EQ(host->findText(""), -1);
    boxes.pop_back();
    host->lineEdit()->setFocus();
    QTest::keyClicks(host->lineEdit(), "db7.test");
    // An action without file and language is refused.
    pick(grid->FindActionRow(true, 1));
    answerBox();
    ASSERT_TRUE(kttest::clickToolButton(*dialog, dialog->TestAction()));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "The Script Filename and Script Language cannot be blank.");
    // Through the context menu of action 0.
    grid->SelectTreeItem(action);
    grid->SetFocusColumn(0);
    std::unique_ptr<QMenu> menu(grid->BuildContextMenu(dialog));
    ASSERT_NE(menu, nullptr);
    answerBox();
    menu->actions()[2]->trigger();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2], boxes[0]);
    // Without edit rights no action script runs.
    EditLockFlags = 1;
    pick(grid->FindActionRow(true, 1));
    pick(action);
    EXPECT_FALSE(dialog->TestAction()->isEnabled());
    EXPECT_FALSE(dialog->DeleteAction()->isEnabled());
    dialog->TestSelectedAction();
    EXPECT_EQ(boxes.size(), 3u);
    EditLockFlags = 0;

    // Edits: action 0 twice and action 1 once wait for the close.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    grid->Expand(action, grid->GetItemRow(action));
    ASSERT_NE(click(grid, grid->FindPropertyRow(action, "Extras")), nullptr);
    type("-v");
    ASSERT_NE(click(grid, grid->FindPropertyRow(action, "Extras")), nullptr);
    type("-vv");
    CSuperGridCtrl::CTreeItem *second = grid->FindActionRow(true, 1);
    grid->Expand(second, grid->GetItemRow(second));
    ASSERT_NE(click(grid, grid->FindPropertyRow(second, "Perform on Attempt")), nullptr);
    type("4");
    EXPECT_EQ(dialog->PendingActions(), (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(spy.count("reload"), 0);

    // F10 in the grid: the view previews the grid as print kind 6.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F10);
    QTest::qWait(50);
    QApplication::processEvents();
    EXPECT_EQ(view_->Printing().Kind(), CNotificationDialog::kPrintKind);
    EXPECT_EQ(view_->Printing().SourceWindow(), dialog->Window());
    EXPECT_EQ(previewPages, 1);
    outside = reg::outsideEditWrites();
    dialog->reject();
  });
  const uint64_t outsideOpen = reg::outsideEditWrites();
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32897));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 20000));
  // What the close stored (the pending edits applied, the test data kept)
  // was stored inside an edit on the interface thread, as was everything
  // the window stored while it was open.
  EXPECT_EQ(reg::outsideEditWrites(), outside)
      << "the close wrote to the store outside an edit: the lines \"a fault of the program\" above say where";
  EXPECT_EQ(reg::outsideEditWrites(), outsideOpen)
      << "the window wrote to the store outside an edit: the lines \"a fault of the program\" above say where";
  // The close reloads aquirers 5 and 6 once each and keeps the test data.
  std::vector<config::testing::Recorded> reloads;
  for (const auto &r : spy.fake.log)
    if (r.What == "reload") reloads.push_back(r);
  EXPECT_EQ(reloads, (std::vector<config::testing::Recorded>{{"reload", 5, 0}, {"reload", 6, 0}}));
  config::NotificationTestData data;
  ASSERT_EQ(config::ReadNotificationTestData(data), 0);
  EXPECT_EQ(data.Title, "Disk full");
  EXPECT_EQ(data.Host, "db7.test");
  EXPECT_EQ(data.IsHostTest, 0);
  EXPECT_EQ(data.HostTestResult, 1);
  EXPECT_EQ(data.AlarmCondition, 2);
  EXPECT_EQ(data.PrevAlarmCondition, 0);
  // The console's action list was read again.
  EXPECT_EQ(config::Model().Notifications.Ids, (std::vector<int32_t>{0, 1}));

  // Immediate apply: turning it on applies what is pending at once.
  const size_t before = spy.fake.log.size();
  const uint64_t outsideAgain = reg::outsideEditWrites();
  bool again = false;
  kttest::onModal([&](QWidget *w) {
    auto *dialog = dynamic_cast<CNotificationDialog *>(w);
    ASSERT_NE(dialog, nullptr);
    again = true;
    // The test data of the last close is shown again.
    EXPECT_EQ(dialog->TestData(), data);
    CNotificationGrid *grid = dialog->Grid();
    CSuperGridCtrl::CTreeItem *second = grid->FindActionRow(true, 1);
    grid->Expand(second, grid->GetItemRow(second));
    ASSERT_NE(click(grid, grid->FindPropertyRow(second, "Extras")), nullptr);
    type("x");
    ASSERT_TRUE(kttest::clickToolButton(*dialog, dialog->ImmediateApplyAction()));
    EXPECT_TRUE(dialog->PendingActions().empty());
    EXPECT_EQ(spy.count("reload"), 3);
    dialog->reject();
  });
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32897));
  EXPECT_TRUE(QTest::qWaitFor([&] { return again; }, 20000));
  EXPECT_EQ(spy.count("reload"), 3);  // nothing more on close
  EXPECT_GT(spy.fake.log.size(), before);
  // The cell changed was one person's edit, and so was the close.
  EXPECT_EQ(reg::outsideEditWrites(), outsideAgain)
      << "the window wrote to the store outside an edit: the lines \"a fault of the program\" above say where";
}

// An action run by a remote agent: this console holds no connection to an
// agent, so Test cannot hand the run over. The box says that failure, as
// the log does, and not the test data's own info text as if the action had
// returned it.
TEST_F(ActionsWiringTest, TestOfARemoteActionShowsWhyItCouldNotBeHandedOver) {
  InstallDoNotAskStore();
  config::NotificationRecord remote;
  remote.Name = "remote page";
  remote.File = "page.js";
  remote.Language = "JScript";
  remote.OnHost = "127.0.0.1";
  ASSERT_EQ(config::WriteNotification(0, remote), 0);
  start();
  bool ran = false;
  std::vector<std::pair<QMessageBox::Icon, std::string>> boxes;
  kttest::onModal([&](QWidget *w) {
    auto *dialog = dynamic_cast<CNotificationDialog *>(w);
    ASSERT_NE(dialog, nullptr);
    ran = true;
    struct CloseOnReturn {
      CNotificationDialog *dialog;
      ~CloseOnReturn() {
        if (dialog->isVisible()) dialog->reject();
      }
    } closeOnReturn{dialog};
    CNotificationGrid *grid = dialog->Grid();
    CSuperGridCtrl::CTreeItem *action = grid->FindActionRow(true, 0);
    ASSERT_NE(action, nullptr);
    grid->SelectTreeItem(action);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(grid->GetItemRow(action), 0).center());
    QApplication::processEvents();
    ASSERT_TRUE(dialog->TestAction()->isEnabled());
    kttest::onModal([&boxes](QWidget *box) {
      auto *message = qobject_cast<QMessageBox *>(box);
      ASSERT_NE(message, nullptr);
      boxes.emplace_back(message->icon(), message->text().toStdString());
      message->accept();
    });
    QTest::mouseClick(dialog->findChild<QToolBar *>()->widgetForAction(dialog->TestAction()), Qt::LeftButton);
    dialog->reject();
  });
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32897));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 20000));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, QMessageBox::Critical);
  EXPECT_EQ(boxes[0].second,
            "Test Script Results (Error Detected):\nError sending message to passive client, unable to locate connection");
  EXPECT_EQ(boxes[0].second.find("some additional test text"), std::string::npos);
}

TEST(ActionApplyTest, EachAquirerUsingAChangedActionReloadsOnce) {
  config::TargetTable table;
  auto add = [&table](int32_t id, int32_t aquirer, std::vector<config::TargetNotificationEntry> actions) {
    config::TargetRecord r;
    r.TargetId = id;
    r.AquirerId = aquirer;
    r.Actions = std::move(actions);
    table.Records.push_back(r);
  };
  add(1, 3, {{7, config::kActionBackEnd, 1}});
  add(2, 4, {{7, config::kActionBackEnd, 1}, {8, config::kActionBackEnd, 1}});
  add(3, 3, {{8, config::kActionBackEnd, 1}});
  add(4, 9, {{7, 0, 1}});  // a front-end action of the same id
  struct Case {
    std::vector<int32_t> changed;
    std::vector<int32_t> reloads;
  };
  const Case cases[] = {
      {{}, {}}, {{7}, {3, 4}}, {{7, 7}, {3, 4}}, {{8}, {4, 3}}, {{8, 7}, {4, 3}}, {{5}, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(AquirersUsingActions(table, c.changed), c.reloads);
}

TEST(ActionApplyTest, TestDataCodesAndResultTexts) {
  const std::pair<const char *, int32_t> conditions[] = {{"Warning", 2}, {"Critical", 1}, {"OK", 0}, {"other", 0}};
  for (const auto &[text, code] : conditions) EXPECT_EQ(ConditionCode(text), code) << text;
  const std::pair<const char *, int32_t> results[] = {
      {"OK", 0}, {"Critical", 1}, {"Warning", 2}, {"Error (Data not obtained)", -1},
      {"Target Changed while waiting", -2}, {"Target not Found", -3}, {"Not Used", -4}, {"x", 0}};
  for (const auto &[text, code] : results) {
    EXPECT_EQ(HostResultCode(text), code) << text;
    if (std::string(text) != "x") {
      EXPECT_STREQ(HostResultText(code), text);
    }
  }
  EXPECT_EQ(TestResultText(0, "sent"), "Test Script Results (No Errors Detected):\n Function returned: sent");
  EXPECT_EQ(TestResultText(0, ""), "Test Script Results:\nNo errors detected.");
  EXPECT_EQ(TestResultText(1, "boom"), "Test Script Results (Error Detected):\nboom");
  EXPECT_EQ(TestResultText(7, "x"), "Unknown result.");
}

}  // namespace
}  // namespace console
