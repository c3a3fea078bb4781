// The Workspace and Edit menus as a person uses them on the real main frame
// (the console's own neighbours, the default definition): every command is
// a click on its menu and entry, the canvas takes a click, the wizard a
// click on its Cancel button. What is checked is what the person finds: the
// canvas's items, the zoom, the tabs, the stored workspace list, the side
// bar's tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <string>
#include <vector>

#include "console/canvas/workspace.h"
#include "console/config/console_model.h"
#include "console/config/element_table.h"
#include "console/config/layout_test_support.h"
#include "console/config/workspace_store.h"
#include "console/helpers/console_helpers.h"
#include "console/helpers/edit_lock.h"
#include "console/panes/sidebar/side_bar.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/wizards/newworkspace/ws_wizard.h"
#include "platform/registry.h"
#include "platform/ui_message_box.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;

constexpr int32_t kNewWorkspaceWizard = 32777, kNewBlankWorkspace = 32788, kZoomIn = 34075, kInsertDevice = 32956;

void settle() {
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

class WorkspaceMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    EditLockFlags = 0;
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
    config::LayoutSession session;
    ASSERT_EQ(config::LoadLayoutFile(std::string(KT_SOURCE_DIR) + "/examples/default.ktd", session), 0);
    QDir().mkpath(KT_SCREENSHOT_DIR);
    InstallDoNotAskStore();
  }
  void TearDown() override {
    CloseMainFrame(frame_);
    config::Model().Workspaces = {};
    platform::ui::setDoNotAskStore(nullptr);
  }
  void start() {
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 1100, 800));
    settle();
  }
  config::WorkspaceEntry &shown() {
    config::WorkspaceTable &ws = config::Model().Workspaces;
    return ws.Entries[static_cast<size_t>(ws.ShownIndex)];
  }
  std::vector<std::string> tabTitles() const {
    std::vector<std::string> titles;
    for (int i = 0; i < view_->Tabs()->count(); ++i) titles.push_back(view_->Tabs()->tabText(i).toStdString());
    return titles;
  }
  std::vector<int32_t> storedWorkspaces() const {
    std::vector<int32_t> numbers;
    config::ReadWorkspaceNumbers(numbers, config::ReadWorkspaceCount());
    return numbers;
  }
  // Whether the shown workspace holds a graph or an element.
  static bool shownHoldsItems() {
    const config::ConsoleModel &m = config::Model();
    for (const config::GraphRecord &g : m.Graphs.Slots)
      if (g.GraphID != -1 && g.Workspace == m.Workspaces.ShownNumber) return true;
    for (int32_t i = 0; i < m.Elements.SlotCount(); ++i) {
      const config::ElementSlot *s = m.Elements.Slot(i);
      if (s != nullptr && !s->IsFree() && s->Workspace == m.Workspaces.ShownNumber) return true;
    }
    return false;
  }
  std::vector<int32_t> devicesOfShown() const {
    std::vector<int32_t> found;
    const config::ConsoleModel &m = config::Model();
    for (int32_t i = 0; i < m.Elements.SlotCount(); ++i) {
      const config::ElementSlot *s = m.Elements.Slot(i);
      if (s != nullptr && !s->IsFree() && s->Type == config::kElementDevice && s->Workspace == m.Workspaces.ShownNumber)
        found.push_back(i);
    }
    return found;
  }
  // The New Workspace Wizard from its menu entry, left with a click on its
  // Cancel button.
  void cancelNewWorkspaceWizard() {
    bool shown = false;
    kttest::onModal([&](QWidget *w) {
      auto *sheet = dynamic_cast<CWizStart *>(w);
      ASSERT_NE(sheet, nullptr) << w->metaObject()->className();
      shown = true;
      QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, kNewWorkspaceWizard));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown && QApplication::activeModalWidget() == nullptr; }, 10000));
    settle();
  }

  kttest::TestRoot root_;
  AppNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
};

// Zoom In left on, then Edit > Insert > Device and a click: the device is
// inserted where the click was, the zoom tool is off (its entry unchecked)
// and the zoom is what it was.
TEST_F(WorkspaceMenuTest, ChoosingAnInsertEndsTheZoomTool) {
  start();
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  const double zoom = canvas->Zoom();
  const std::vector<int32_t> before = devicesOfShown();
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, kZoomIn));
  settle();
  ASSERT_EQ(shown().ScaleType, 4);
  frame_->UpdateCommands();
  EXPECT_TRUE(frame_->Command(kZoomIn)->isChecked());

  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, kInsertDevice));
  settle();
  EXPECT_EQ(shown().ScaleType, 1);
  frame_->UpdateCommands();
  EXPECT_FALSE(frame_->Command(kZoomIn)->isChecked());
  // A free spot of the page, clear of the default definition's items.
  const QPoint at(canvas->width() - 140, canvas->height() - 140);
  kttest::clickCanvas(*frame_, canvas, at);
  settle();
  EXPECT_DOUBLE_EQ(canvas->Zoom(), zoom);
  const std::vector<int32_t> after = devicesOfShown();
  ASSERT_EQ(after.size(), before.size() + 1);
  const config::ElementSlot *device = config::Model().Elements.Slot(after.back());
  ASSERT_NE(device, nullptr);
  // The device's corner is where the click was (the page's units at zoom 1).
  const QPoint page = at + QPoint(canvas->ScrollX(), canvas->ScrollY());
  EXPECT_NEAR(device->Rect.Left, page.x() / zoom, 2);
  EXPECT_NEAR(device->Rect.Top, page.y() / zoom, 2);
  canvas->grab().save(QStringLiteral(KT_SCREENSHOT_DIR) + "/zoom_then_insert_device.png");
}

// The New Workspace Wizard cancelled leaves the workspaces as they were:
// over a workspace with graphs (the wizard made a new one for itself) the
// tabs, the shown tab and the stored list are those of before; over an
// empty workspace it removes nothing.
TEST_F(WorkspaceMenuTest, ACancelledNewWorkspaceWizardLeavesTheWorkspacesAsTheyWere) {
  start();
  const std::vector<std::string> titles = tabTitles();
  const std::vector<int32_t> stored = storedWorkspaces();
  const int32_t shownNumber = config::Model().Workspaces.ShownNumber;
  ASSERT_TRUE(shownHoldsItems());
  ASSERT_NO_FATAL_FAILURE(cancelNewWorkspaceWizard());
  EXPECT_EQ(tabTitles(), titles);
  EXPECT_EQ(storedWorkspaces(), stored);
  EXPECT_EQ(config::ReadWorkspaceCount(), static_cast<int32_t>(titles.size()));
  EXPECT_EQ(config::Model().Workspaces.ShownNumber, shownNumber);
  EXPECT_EQ(view_->Tabs()->currentIndex(), config::Model().Workspaces.ShownIndex);
  EXPECT_EQ(config::Model().Workspaces.ShownCanvas, shown().Canvas);
  EXPECT_TRUE(shown().Canvas->isVisible());

  // A blank workspace of the person's own, then the wizard over it,
  // cancelled: the blank one stays.
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, kNewBlankWorkspace));
  settle();
  const std::vector<std::string> withBlank = tabTitles();
  ASSERT_EQ(withBlank.size(), titles.size() + 1);
  ASSERT_FALSE(shownHoldsItems());
  ASSERT_NO_FATAL_FAILURE(cancelNewWorkspaceWizard());
  EXPECT_EQ(tabTitles(), withBlank);
  EXPECT_EQ(config::ReadWorkspaceCount(), static_cast<int32_t>(withBlank.size()));
}

// The side bar's All tab after a start shows the shown workspace's tree at
// once: the root named as the workspace's tab, the same rows a click on the
// workspace's tab would build.
TEST_F(WorkspaceMenuTest, TheAllTabIsFilledAtStart) {
  start();
  auto *bar = dynamic_cast<CSideBarWindow *>(frame_->SideBar()->widget());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->CurrentTab(), CSideBarWindow::kItemsTab);
  CAllGrid *items = bar->Items();
  auto rows = [items] {
    std::vector<std::string> texts;
    for (int r = 0; r < items->GetItemCount(); ++r)
      texts.push_back(items->GetItemInfo(items->GetTreeItemAt(r))->GetItemText());
    return texts;
  };
  const std::string title = view_->Tabs()->tabText(view_->Tabs()->currentIndex()).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return items->GetItemCount() > 0 && rows().front() == title; }, 5000))
      << (rows().empty() ? std::string("no rows") : "root \"" + rows().front() + "\"");
  const std::vector<std::string> atStart = rows();
  bar->grab().save(QStringLiteral(KT_SCREENSHOT_DIR) + "/side_bar_all_at_start.png");
  // What a click on the workspace's tab shows (back from a second one).
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, kNewBlankWorkspace));
  settle();
  QTabBar *tabs = view_->Tabs();
  ASSERT_GE(tabs->count(), 2);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  settle();
  ASSERT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(rows(), atStart);
  EXPECT_GT(atStart.size(), 3u);
}

}  // namespace
}  // namespace console
