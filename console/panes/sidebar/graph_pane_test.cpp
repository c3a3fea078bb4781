// The graph pane on its own: which tool bar and child each selection gives,
// the status chart's commands and stored mode, the time line's held buttons
// and limits, and loaded time-line settings that are out of range.
#include "console/panes/sidebar/graph_pane.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolBar>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/panes/graphs/graphs_workspace.h"
#include "console/panes/graphs/ruler_slider.h"
#include "console/panes/sidebar/side_bar_test_support.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace ui = platform::ui;

using testing::RecordingView;

void writeScale(float scale) {
  uint8_t bits[4];
  std::memcpy(bits, &scale, 4);
  config::WriteSettingBinary("TimeSlider-OnePixalIsXSec", bits);
}

class GraphPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    view_ = std::make_unique<RecordingView>();
  }
  std::unique_ptr<CAllGraphHolder> makePane(int32_t graph = -1, int32_t element = -1) {
    auto pane = std::make_unique<CAllGraphHolder>(&model_, view_->window);
    pane->resize(300, 500);
    pane->GraphSlot = graph;
    pane->ElementIndex = element;
    ui::SendMsg(pane->Window(), kMsgRebuildGraphPane, 0, 0);
    pane->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    pane->Beep = [this] { ++beeps_; };
    return pane;
  }

  kttest::TestRoot root_;
  config::ConsoleModel model_;
  std::unique_ptr<RecordingView> view_;
  int beeps_ = 0;
};

// Nothing selected: the status chart under tool bar 3; its buttons switch
// the chart's mode and print it (kind 19); the mode is stored and the next
// pane's chart starts in it.
TEST_F(GraphPaneTest, NothingSelectedShowsTheStatusChartWithItsCommands) {
  auto pane = makePane();
  EXPECT_EQ(pane->CurrentView(), CAllGraphHolder::View::Status);
  EXPECT_TRUE(pane->ToolBar(3)->isVisible());
  EXPECT_FALSE(pane->ToolBar(1)->isVisible());
  EXPECT_FALSE(pane->ToolBar(2)->isVisible());
  graphs::CGraphsWorkspace *chart = pane->StatusChart();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->Mode(), 0);  // nothing stored: hosts
  EXPECT_GT(chart->geometry().top(), pane->ToolBar(3)->geometry().bottom());
  EXPECT_TRUE(pane->CommandAction(CAllGraphHolder::kHostStats)->isChecked());
  QTest::mouseClick(pane->CommandButton(CAllGraphHolder::kServiceStats), Qt::LeftButton);
  EXPECT_EQ(chart->Mode(), 1);
  EXPECT_TRUE(pane->CommandAction(CAllGraphHolder::kServiceStats)->isChecked());
  EXPECT_FALSE(pane->CommandAction(CAllGraphHolder::kHostStats)->isChecked());
  QTest::mouseClick(pane->CommandButton(CAllGraphHolder::kStatsPrintPreview), Qt::LeftButton);
  QTest::mouseClick(pane->CommandButton(CAllGraphHolder::kStatsPrint), Qt::LeftButton);
  const std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> want = {{7171, chart->Window(), 19},
                                                                        {7172, chart->Window(), 19}};
  EXPECT_EQ(view_->got, want);
  pane.reset();
  int32_t stored = -1;
  config::ReadSettingDword("GraphService", stored);
  EXPECT_EQ(stored, 1);
  auto next = makePane();
  ASSERT_NE(next->StatusChart(), nullptr);
  EXPECT_EQ(next->StatusChart()->Mode(), 1);
  EXPECT_TRUE(next->CommandAction(CAllGraphHolder::kServiceStats)->isChecked());
}

// A graph without a plot window on the canvas: tool bar 2 and nothing else.
TEST_F(GraphPaneTest, AGraphWithoutAPlotShowsOnlyItsToolBar) {
  auto pane = makePane(3, -1);
  EXPECT_EQ(pane->CurrentView(), CAllGraphHolder::View::Graph);
  EXPECT_TRUE(pane->ToolBar(2)->isVisible());
  EXPECT_FALSE(pane->ToolBar(3)->isVisible());
  EXPECT_EQ(pane->BandColumn(), nullptr);
  EXPECT_EQ(pane->Legend(), nullptr);
  EXPECT_EQ(pane->StatusChart(), nullptr);
  // "Zoom In" and a band's finished zoom both toggle the zoom mode.
  QTest::mouseClick(pane->CommandButton(CAllGraphHolder::kZoomMode), Qt::LeftButton);
  EXPECT_TRUE(pane->ZoomMode());
  EXPECT_TRUE(pane->CommandAction(CAllGraphHolder::kZoomMode)->isChecked());
  ui::SendMsg(pane->Window(), 4664, 0, 0);
  EXPECT_FALSE(pane->ZoomMode());
  EXPECT_FALSE(pane->CommandAction(CAllGraphHolder::kZoomMode)->isChecked());
  // The graph's print buttons ask for the pane itself (kind 2).
  QTest::mouseClick(pane->CommandButton(CAllGraphHolder::kGraphPrintPreview), Qt::LeftButton);
  ASSERT_EQ(view_->got.size(), 1u);
  EXPECT_EQ(view_->got[0], std::make_tuple(7171u, uintptr_t(pane->Window()), intptr_t(2)));
}

// Holding "Move Time-Line Back" repeats it every 100 ms until the button
// comes up, which moves once more; the ruler follows.
TEST_F(GraphPaneTest, AHeldMoveBackRepeatsUntilReleased) {
  auto pane = makePane(-1, 0);
  EXPECT_EQ(pane->CurrentView(), CAllGraphHolder::View::Device);
  ASSERT_TRUE(pane->ToolBar(1)->isVisible());
  ASSERT_NE(pane->Ruler(), nullptr);
  const uint32_t step = uint32_t(6 * pane->TimeLineValues().RulerScale);
  QWidget *back = pane->CommandButton(CAllGraphHolder::kMoveBack);
  QTest::mousePress(back, Qt::LeftButton);
  EXPECT_TRUE(pane->RepeatRunning());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->TimeLineValues().RulerOffset >= 2 * step; }, 10000));
  QTest::mouseRelease(back, Qt::LeftButton);
  EXPECT_FALSE(pane->RepeatRunning());
  const uint32_t offset = pane->TimeLineValues().RulerOffset;
  EXPECT_GE(offset, 3 * step);
  EXPECT_EQ(offset % step, 0u);
  EXPECT_EQ(pane->Ruler()->TimeLine().RulerOffset, offset);
  QTest::qWait(250);
  EXPECT_EQ(pane->TimeLineValues().RulerOffset, offset);  // nothing after the release
  // Forward with less than a step left: back to now.
  while (pane->TimeLineValues().RulerOffset > 0) pane->OnCommand(CAllGraphHolder::kMoveForward);
  EXPECT_EQ(pane->Ruler()->TimeLine().RulerOffset, 0u);
}

// The zooms beep at their limits and change nothing there.
TEST_F(GraphPaneTest, TimeLineZoomBeepsAtItsLimits) {
  writeScale(0.15f);
  auto pane = makePane(-1, 0);
  EXPECT_EQ(pane->TimeLineValues().RulerScale, 0.15f);
  QTest::mouseClick(pane->CommandButton(CAllGraphHolder::kTimeZoomIn), Qt::LeftButton);
  EXPECT_EQ(beeps_, 1);
  EXPECT_EQ(pane->TimeLineValues().RulerScale, 0.15f);
  QTest::mouseClick(pane->CommandButton(CAllGraphHolder::kTimeZoomOut), Qt::LeftButton);
  EXPECT_EQ(beeps_, 1);
  EXPECT_EQ(pane->TimeLineValues().RulerScale, 0.3f);
  EXPECT_EQ(pane->Ruler()->TimeLine().RulerScale, 0.3f);
}

// Stored values that would divide by zero or run off the ruler are held to
// the commands' limits when the pane reads them.
TEST_F(GraphPaneTest, LoadedTimeLineSettingsAreHeldToTheLimits) {
  struct Case {
    float scale;
    int32_t step, span;
  };
  const Case cases[] = {{0.0f, 0, 0},
                        {-1.0f, -1, -1},
                        {std::numeric_limits<float>::quiet_NaN(), 40, 185},
                        {1e30f, 2000000000, 2000000000}};
  for (const Case &c : cases) {
    writeScale(c.scale);
    config::WriteSettingDword("TimeSlider-RefreshRate", c.step);
    config::WriteSettingDword("TimeSlider-DisplayingXSecs", c.span);
    auto pane = makePane(-1, 0);
    const graphs::TimeLineState &t = pane->TimeLineValues();
    EXPECT_TRUE(t.RulerScale >= 0.1f && t.RulerScale <= 864000.0f) << c.scale;
    EXPECT_GE(t.StepSeconds, 1u) << c.step;
    EXPECT_GT(t.WindowSpan, 0u) << c.span;
    // Every command works on them without a fault.
    for (int32_t command : {CAllGraphHolder::kMoveBack, CAllGraphHolder::kMoveForward, CAllGraphHolder::kTimeZoomIn,
                            CAllGraphHolder::kTimeZoomOut})
      pane->OnCommand(command);
    EXPECT_TRUE(std::isfinite(pane->Ruler()->TimeLine().RulerScale));
  }
}

}  // namespace
}  // namespace console
