// The Failure Action Manager as an operator reaches it: Alarms > Failure
// Action Manager on the real main frame opens the window over the view; a
// back-end action is added with its defaults, its rows are edited in the
// cells and every edit is in the store at once; deleting asks first when a
// target uses the action (Cancel keeps it, OK removes it from the target and
// the list); under the lock-down neither a click nor Return opens an editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "console/config/action_store.h"
#include "console/config/front_end_actions.h"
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
#include "platform/ui_message_box.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;

class ActionsWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    config::WorkspaceStoreRecord rec;
    config::SetText(rec.Title, "Lab");
    rec.SizeX = 800;
    rec.SizeY = 400;
    rec.Scale = rec.ScaleOld = 1.0;
    ASSERT_EQ(config::WriteWorkspaceRecord(2, rec, 0), 0);
    ASSERT_EQ(config::WriteWorkspaceList({2}), reg::Status::Success);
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
    if (frame_ != nullptr) frame_->close();
    frame_.reset();
    platform::ui::setDoNotAskStore(nullptr);
  }
  void start() {
    view_ = new CKTRsdiView(neighbours_);
    neighbours_.SetView(view_);
    frame_ = std::make_unique<CMainFrame>(view_);
    frame_->resize(800, 700);
    frame_->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return view_->Started() && !view_->Busy(); }, 60000));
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
    dialog->AddBackEnd()->trigger();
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
    ASSERT_NE(click(grid, grid->FindPropertyRow(action, "Extras")), nullptr);
    type("-to ops");
    ASSERT_NE(click(grid, grid->FindPropertyRow(action, "Action Host")), nullptr);
    type("agent7");
    ASSERT_NE(click(grid, grid->FindPropertyRow(action, "Perform on Attempt")), nullptr);
    type("5");
    ASSERT_NE(click(grid, grid->FindPropertyRow(action, "Re-Perform After")), nullptr);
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
    dialog->DeleteAction()->trigger();
    EXPECT_TRUE(asked);
    EXPECT_EQ(grid->FindActionRow(true, 1), action);
    ASSERT_EQ(config::ReadNotificationIds(config::ReadNotificationCount(), ids), 0);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(config::Model().Targets.Records.back().Actions.size(), 1u);

    asked = false;
    pick(action);
    answer(QMessageBox::Ok, &asked);
    dialog->DeleteAction()->trigger();
    EXPECT_TRUE(asked);
    EXPECT_EQ(grid->FindActionRow(true, 1), nullptr);
    ASSERT_EQ(config::ReadNotificationIds(config::ReadNotificationCount(), ids), 0);
    EXPECT_EQ(ids, (std::vector<int32_t>{0}));
    EXPECT_TRUE(config::Model().Targets.Records.back().Actions.empty());
    EXPECT_NE(grid->FindActionRow(true, 0), nullptr);
    dialog->accept();
  });
  ASSERT_TRUE(frame_->Command(32897)->isEnabled());
  frame_->Command(32897)->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 20000));
}

}  // namespace
}  // namespace console
