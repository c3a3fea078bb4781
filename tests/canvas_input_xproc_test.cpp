// What the operator's hand does on a workspace, with the console's main
// frame in this process (offscreen) beside a real KeltraneService: the
// insert commands' status bar prompts and the items a plain click makes, a
// graph copied and pasted on its own workspace.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/aquirer_lists.h"
#include "console/config/console_model.h"
#include "console/config/graph_store.h"
#include "console/config/id_list.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "console/services/copy_paste.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/status_pane_bar.h"
#include "core/targets.h"
#include "platform/registry.h"
#include "tests/console_frame.h"
#include "tests/default_definition.h"
#include "tests/qt_widgets.h"

namespace {

constexpr int32_t kInsertLine = 32955, kInsertDevice = 32956, kInsertText = 32957, kInsertCloud = 32958,
                  kInsertGraph = 32959;

class CanvasInputXproc : public kttest::ConsoleFrameTest {
 protected:
  void SetUp() override {
    ConsoleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
  }
  static std::string status() {
    console::StatusPaneBar *bar = console::FrameStatusBar();
    return bar != nullptr ? bar->Text() : "<no status bar>";
  }
  // Waits (bounded) until the insert mode's short guard after a click ended.
  static bool insertOff(CWorkspace &canvas) {
    return QTest::qWaitFor([&] { return !canvas.InsertMode(); }, 5000);
  }
  // The pixels of `rgb` (0xRRGGBB) inside `area` of a grab of `w`.
  static int pixels(QWidget &w, const QRect &area, QRgb rgb) {
    const QImage image = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
      for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF)) ++n;
    return n;
  }
};

// Each command of Edit > Insert says on the status bar what to do; a plain
// click then makes the item at its default size (a text and a cloud as a
// box from the point, a line 100 units to the right), and the prompt goes
// when the mode ends.
TEST_F(CanvasInputXproc, EveryInsertModeSaysWhatToDoAndAClickMakesTheDefaultSize) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800));
  config::ConsoleModel &m = config::Model();
  ASSERT_TRUE(kttest::newBlankWorkspace(*frame_));
  CWorkspace *canvas = m.Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  struct Case {
    int32_t command;
    const char *prompt;
    uint8_t type;
    int32_t width, height;  // workspace units; a line's height is its width setting
  } cases[] = {
      {kInsertText, "Click on the workspace where the new text is to go, or drag out its size.", config::kElementText,
       160, 40},
      {kInsertCloud, "Click on the workspace where the new cloud is to go, or drag out its size.",
       config::kElementCloud, 160, 100},
      {kInsertLine, "Click on the workspace where the new line is to start, or drag it out to its end.",
       config::kElementLine, 100, -1},
      {kInsertDevice, "Click on the workspace where the new device is to go.", config::kElementDevice, 85, 85},
  };
  int row = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.prompt);
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, c.command));
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->InsertMode(); }, 5000));
    // The prompt stays when the menu closes and its hints go.
    QTest::qWait(50);
    EXPECT_EQ(status(), c.prompt);
    const double zoom = canvas->Zoom();
    const int32_t before = m.Elements.UsedBound();
    const QPoint at(60, 40 + 130 * row++);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.Elements.UsedBound() > before; }, 5000));
    const int32_t index = m.Elements.UsedBound() - 1;
    const config::ElementSlot *e = m.Elements.Slot(index);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Type, c.type);
    EXPECT_EQ(e->Workspace, m.Workspaces.ShownNumber);
    const config::ElementRect r = e->Rect;
    EXPECT_NEAR(r.Left, (at.x() + canvas->ScrollX()) / zoom, 1);
    EXPECT_NEAR(r.Right - r.Left, c.width, 2);
    if (c.height > 0) {
      EXPECT_NEAR(r.Top, (at.y() + canvas->ScrollY()) / zoom, 1);
      EXPECT_NEAR(r.Bottom - r.Top, c.height, 2);
    }
    ASSERT_TRUE(insertOff(*canvas));
    EXPECT_EQ(status(), "");
  }
  // Graph mode says so too; choosing it again ends it and its prompt.
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, kInsertGraph));
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->InsertMode(); }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(status(), "Click on the workspace where the new graph is to go.");
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, kInsertGraph));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !canvas->InsertMode(); }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(status(), "");
  QDir().mkpath(KT_SCREENSHOT_DIR);
  canvas->grab().save(QString(KT_SCREENSHOT_DIR) + "/canvas_click_inserted.png");
  closeFrame();
  stopService();
}

// A graph selected with a click, copied with Ctrl+C and pasted with Ctrl+V
// on its own workspace lands 10 units right of and below the graph it was copied from, so
// both are seen; the next paste 10 further.
TEST_F(CanvasInputXproc, AGraphPastedOnItsOwnWorkspaceLandsBesideTheCopiedGraph) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800));
  config::ConsoleModel &m = config::Model();
  CWorkspace *canvas = m.Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->GraphWindow(0) != nullptr; }, 30000));
  CGraphWindow *copied = canvas->GraphWindow(0);
  const config::ElementRect was = m.Graphs.Slots[0].Rect;
  // A shift-click on the graph's frame (inside its border, above its plot)
  // selects it.
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get(), 30000));
  QTest::mouseClick(copied, Qt::LeftButton, Qt::ShiftModifier, QPoint(copied->width() / 2, 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->CurrentSelection().Count() == 1; }, 5000));
  QWidget *focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([] { return console::CopyBuffer().Count() == 1; }, 5000));
  const double zoom = canvas->Zoom();
  int32_t previous = -1;
  for (int32_t step : {10, 20}) {
    SCOPED_TRACE(step);
    focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
    const auto &last = console::CopyBuffer().LastGraphIds();
    ASSERT_TRUE(QTest::qWaitFor([&] { return last.size() == 1 && last[0].second != previous; }, 10000));
    const int32_t pasted = previous = last[0].second;
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->GraphWindow(pasted) != nullptr; }, 10000));
    config::GraphRecord stored;
    config::ReadGraphRecord(stored, pasted);
    EXPECT_EQ(stored.Rect, (config::ElementRect{was.Left + step, was.Top + step, was.Right + step, was.Bottom + step}));
    // On the screen: its window stands off the copied one's by the step.
    const QPoint offset = canvas->GraphWindow(pasted)->pos() - copied->pos();
    EXPECT_NEAR(offset.x(), step * zoom, 1.5);
    EXPECT_NEAR(offset.y(), step * zoom, 1.5);
  }
  QDir().mkpath(KT_SCREENSHOT_DIR);
  canvas->grab().save(QString(KT_SCREENSHOT_DIR) + "/canvas_graph_pasted_beside.png");
  closeFrame();
  stopService();
}

}  // namespace
