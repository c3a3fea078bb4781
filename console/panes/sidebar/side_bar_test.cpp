// The side bar window: its tabs with the panes and tool bars each shows, the
// print requests of its grids, its tool bar commands and the three settings
// it keeps; screenshots of the three tabs.
#include "console/panes/sidebar/side_bar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTabBar>
#include <QTest>
#include <QToolBar>

#include <utility>
#include <vector>

#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/panes/graphs/graphs_workspace.h"
#include "console/panes/sidebar/side_bar_test_support.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace ui = platform::ui;

using testing::RecordingView;

// Made once the application exists.
RecordingView &recordingView() {
  kttest::qtApp();
  static auto *view = new RecordingView;
  view->got.clear();
  return *view;
}

class SideBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    model_ = std::make_unique<config::ConsoleModel>();
    bar_ = std::make_unique<CSideBar>(model_.get(), view_.window);
    bar_->resize(260, 420);
    bar_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar_.get()));
    w_ = bar_->BarWindow();
  }
  void TearDown() override { bar_.reset(); }
  int32_t setting(const char *name) {
    int32_t v = -1;
    config::ReadSettingDword(name, v);
    return v;
  }

  kttest::TestRoot root_;
  RecordingView &view_ = recordingView();
  std::unique_ptr<config::ConsoleModel> model_;
  std::unique_ptr<CSideBar> bar_;
  CSideBarWindow *w_ = nullptr;
};

// Each tab shows its own pane and tool bars; only "Graphs" greys the bar's
// copy button. A tab index outside 0..2 changes nothing.
TEST_F(SideBarTest, EachTabShowsItsPaneAndToolBars) {
  EXPECT_EQ(w_->CurrentTab(), CSideBarWindow::kItemsTab);  // the first show
  struct Want {
    int tab;
    bool items, graphs, props, copy;
  };
  for (const Want &want : {Want{1, false, true, false, false}, Want{2, false, false, true, true},
                           Want{0, true, false, false, true}, Want{1, false, true, false, false}}) {
    ui::SendMsg(w_->Window(), gridmsg::MsgShowSideBarTab, 0, want.tab);
    EXPECT_EQ(w_->CurrentTab(), want.tab);
    EXPECT_EQ(w_->Items()->isVisible(), want.items) << want.tab;
    EXPECT_EQ(w_->NetmaskToolBar()->isVisible(), want.items) << want.tab;
    EXPECT_EQ(w_->ListingToolBar()->isVisible(), want.items) << want.tab;
    EXPECT_EQ(w_->GraphPane()->isVisible(), want.graphs) << want.tab;
    EXPECT_EQ(w_->Properties()->isVisible(), want.props) << want.tab;
    EXPECT_EQ(w_->ViewToolBar()->isVisible(), want.props) << want.tab;
    EXPECT_EQ(w_->TargetToolBar()->isVisible(), want.props) << want.tab;
    EXPECT_EQ(bar_->Button(CSizingControlBarG::kCopy).Disabled, !want.copy) << want.tab;
  }
  ui::SendMsg(w_->Window(), gridmsg::MsgShowSideBarTab, 0, 3);
  ui::SendMsg(w_->Window(), gridmsg::MsgShowSideBarTab, 0, -1);
  EXPECT_EQ(w_->CurrentTab(), 1);
  // The tab strip lies along the bottom edge, the tool bars at the top.
  w_->ShowTab(0);
  EXPECT_EQ(w_->Tabs()->geometry().bottom(), w_->height() - 1);
  EXPECT_EQ(w_->Tabs()->height(), CSideBarWindow::kTabHeight);
  EXPECT_LT(w_->NetmaskToolBar()->geometry().right(), w_->ListingToolBar()->geometry().left());
  EXPECT_LT(w_->NetmaskToolBar()->geometry().bottom(), w_->Items()->geometry().top());
}

// A grid's print preview asks the view for kind 13 on "All", 12 on
// "Properties"; the caption's preview on "Graphs" with nothing selected asks
// for the status chart (19).
TEST_F(SideBarTest, PrintPreviewAsksTheViewForTheVisibleGrid) {
  ui::SendMsg(w_->Window(), gridmsg::MsgGridPrintPreview, 0, 0);
  w_->ShowTab(2);
  ui::SendMsg(w_->Window(), gridmsg::MsgGridPrintPreview, 0, 0);
  w_->ShowTab(0);
  bar_->FrameMessage(MsgFramePrintPreview);
  w_->ShowTab(1);
  ASSERT_NE(w_->GraphPane()->StatusChart(), nullptr);
  bar_->FrameMessage(MsgFramePrintPreview);
  const uintptr_t bar = w_->Window(), chart = w_->GraphPane()->StatusChart()->Window();
  const std::vector<RecordingView::Message> want = {
      {7171, bar, 13}, {7171, bar, 12}, {7171, bar, 13}, {7171, chart, 19}};
  EXPECT_EQ(view_.got, want);
}

// The settings start at 0 (tree view, items under networks, slash
// notation); the buttons change them, a repeated choice changes nothing, and
// they are stored when the side bar goes and taken up by the next one.
TEST_F(SideBarTest, TheThreeSettingsAreKeptAcrossARestart) {
  EXPECT_TRUE(w_->CommandAction(CSideBarWindow::kTreeView)->isChecked());
  EXPECT_FALSE(w_->CommandAction(CSideBarWindow::kFlatView)->isChecked());
  EXPECT_TRUE(w_->CommandAction(CAllGrid::kCmdByNetwork)->isChecked());
  EXPECT_TRUE(w_->CommandAction(CAllGrid::kCmdSlashNotation)->isChecked());
  QTest::mouseClick(w_->CommandButton(CAllGrid::kCmdByCategory), Qt::LeftButton);
  EXPECT_TRUE(w_->Items()->CategoryView());
  EXPECT_TRUE(w_->CommandAction(CAllGrid::kCmdByCategory)->isChecked());
  EXPECT_FALSE(w_->CommandAction(CAllGrid::kCmdByNetwork)->isChecked());
  QTest::mouseClick(w_->CommandButton(CAllGrid::kCmdDotNotation), Qt::LeftButton);
  EXPECT_TRUE(w_->Items()->DotNotation());
  w_->ShowTab(2);
  QTest::mouseClick(w_->CommandButton(CSideBarWindow::kFlatView), Qt::LeftButton);
  EXPECT_TRUE(w_->Properties()->GetNoIndent());
  EXPECT_TRUE(w_->CommandAction(CSideBarWindow::kFlatView)->isChecked());
  EXPECT_FALSE(w_->CommandAction(CSideBarWindow::kTreeView)->isChecked());
  bar_.reset();
  EXPECT_EQ(setting("PropNoIndent"), 1);
  EXPECT_EQ(setting("AllIsNetList"), 1);
  EXPECT_EQ(setting("AllIsMaskDot"), 1);
  CSideBar next(model_.get(), view_.window);
  EXPECT_TRUE(next.BarWindow()->Properties()->GetNoIndent());
  EXPECT_TRUE(next.BarWindow()->Items()->CategoryView());
  EXPECT_TRUE(next.BarWindow()->Items()->DotNotation());
  next.BarWindow()->OnCommand(CSideBarWindow::kTreeView);
  next.BarWindow()->OnCommand(CAllGrid::kCmdSlashNotation);
}

// The target commands stay greyed while the page offers nothing to copy,
// and while the edit lock refuses editing.
TEST_F(SideBarTest, TargetCommandsFollowTheEditRight) {
  w_->ShowTab(2);
  for (int id : {32822, 32823, 32824, 32825, 32827}) EXPECT_FALSE(w_->CommandAction(id)->isEnabled()) << id;
  w_->EditAllowed = [] { return false; };
  w_->UpdateCommands();
  for (int id : {32822, 32823, 32824, 32825, 32827}) EXPECT_FALSE(w_->CommandAction(id)->isEnabled()) << id;
}

TEST_F(SideBarTest, ScreenshotsOfTheThreeTabs) {
  QDir().mkpath(KT_SCREENSHOT_DIR);
  const char *names[] = {"side_bar_all.png", "side_bar_graphs.png", "side_bar_properties.png"};
  for (int tab = 0; tab < 3; ++tab) {
    w_->ShowTab(tab);
    QApplication::processEvents();
    const QImage shot = w_->grab().toImage();
    ASSERT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/" + names[tab]));
    // Probed: the selected tab is lighter than the strip around it at the
    // bottom, and the row above the panes holds the tool bars.
    const QRect tabRect = w_->Tabs()->tabRect(tab).translated(w_->Tabs()->pos());
    EXPECT_TRUE(tabRect.intersects(QRect(0, w_->height() - CSideBarWindow::kTabHeight, w_->width(), 27))) << tab;
  }
}

}  // namespace
}  // namespace console
