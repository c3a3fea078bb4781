// The canvas's zoom, tracker and idle tool bars driven through their
// combos and buttons with real key and mouse events.

#include "console/shell/canvas_tool_bars.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "console/canvas/workspace.h"
#include "console/shell/status_pane_bar.h"
#include "platform/ui.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

namespace ui = platform::ui;
using shell::CanvasToolBarStates;

std::vector<std::string> entries(const QComboBox *combo) {
  std::vector<std::string> out;
  for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemText(i).toStdString());
  return out;
}

// A button image of one flat colour, so that a probe tells an enabled
// button (the colour) from a disabled one (greyed).
QIcon flatIcon(const QColor &colour) {
  QPixmap pixmap(16, 15);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

TEST(CanvasToolBarStates, FollowTheShownWorkspace) {
  struct Case {
    const char *What;
    bool Shown;
    int32_t ScaleType, Tracked, Hide, Entries;
    CanvasToolBarStates Want;
  } cases[] = {
      // What, shown, scale type, tracked, hide, entries -> zoom, tracker, 34114, 34113, 34113 checked
      {"none shown", false, 1, 5, 1, 0, {false, false, false, false, false}},
      {"none shown, one entry", false, 1, 5, 1, 1, {false, true, false, false, false}},
      {"fixed zoom", true, 1, -1, 0, 1, {true, true, false, false, false}},
      {"fit to width", true, 2, -1, 0, 1, {false, true, false, false, false}},
      {"zoom tool", true, 4, -1, 0, 3, {false, true, false, false, false}},
      {"tracked", true, 1, 5, 0, 2, {true, true, true, true, false}},
      {"tracked and hiding", true, 3, 5, 1, 2, {false, true, true, true, true}},
      {"hiding without a tracked element", true, 1, -1, 1, 1, {true, true, false, false, false}},
      {"empty combo", true, 1, -1, 0, 0, {true, false, false, false, false}},
  };
  for (const Case &c : cases) {
    config::WorkspaceEntry e;
    e.ScaleType = c.ScaleType;
    e.TrackerBar.TrackedElement = c.Tracked;
    e.TrackerBar.HideUntracked = c.Hide;
    EXPECT_EQ(shell::ComputeCanvasToolBarStates(c.Shown ? &e : nullptr, c.Entries), c.Want) << c.What;
  }
}

class CanvasToolBars : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    QDir().mkpath(KT_SCREENSHOT_DIR);
    config::WorkspaceEntry e;
    e.Number = 1;
    e.Scale = 1.0;
    e.ScaleType = 1;
    model_.Workspaces.Entries.push_back(e);
    model_.Workspaces.ShownIndex = 0;
    model_.Workspaces.ShownNumber = 1;
    window_.resize(700, 200);
    status_ = new console::StatusPaneBar(&window_);
    window_.setStatusBar(status_);
    zoom_ = new shell::CWorkZoomToolBar("Zoom", &window_, model_);
    zoomCombo_ = new QComboBox(zoom_);
    zoom_->addWidget(zoomCombo_);
    for (int32_t id : {34073, 34074}) zoom_->addAction(QString::number(id))->setData(id);
    tracker_ = new shell::CWorkTrackerToolBar("Tracker", &window_, model_);
    limit_ = new QAction(flatIcon(QColor(255, 0, 0)), "Limit", tracker_);
    limit_->setData(shell::kLimitTrackRecordings);
    hide_ = new QAction(flatIcon(QColor(0, 0, 255)), "Hide", tracker_);
    hide_->setData(shell::kHideUntracked);
    tracker_->addAction(limit_);
    tracker_->addAction(hide_);
    window_.addToolBar(zoom_);
    window_.addToolBar(tracker_);
    ASSERT_EQ(zoom_->InsertZoomCombo(zoomCombo_, 0, shell::kZoomCombo, 70, 100), 1);
    ASSERT_EQ(tracker_->InsertTrackerCombo(0, shell::kTrackerCombo, 70, 100), 1);
    EXPECT_EQ(zoom_->InsertZoomCombo(nullptr, 0, shell::kZoomCombo, 70, 100), 0);
    zoom_->FillZoomList();
    window_.show();
    QApplication::processEvents();
  }
  config::WorkspaceEntry &shown() { return model_.Workspaces.Entries[0]; }
  void update() {
    zoom_->UpdateCommandStates();
    tracker_->UpdateCommandStates(limit_, hide_, status_);
  }
  // A device that follows a tracker target.
  int32_t trackedDevice(int32_t workspace, const char *fqdn, const char *ip) {
    const int32_t i = model_.Elements.AllocElementSlot();
    config::ElementSlot &s = *model_.Elements.Slot(i);
    s.Type = config::kElementDevice;
    s.Workspace = workspace;
    s.FQDN = fqdn;
    s.IP = ip;
    s.Rect = {10, 10, 20, 20};
    s.Tracker = std::make_unique<config::TrackerBinding>();
    model_.Elements.CommitElement(i, 0);
    return i;
  }

  // The application comes before the window.
  QApplication &app_ = kttest::qtApp();
  kttest::TestRoot root_;
  config::ConsoleModel model_;
  QMainWindow window_;
  console::StatusPaneBar *status_ = nullptr;
  shell::CWorkZoomToolBar *zoom_ = nullptr;
  QComboBox *zoomCombo_ = nullptr;
  shell::CWorkTrackerToolBar *tracker_ = nullptr;
  QAction *limit_ = nullptr, *hide_ = nullptr;
};

TEST_F(CanvasToolBars, ZoomComboShowsTheZoomWithOneExtraEntryAndChoosingZoomsTheCanvas) {
  const std::vector<std::string> levels = {"10%",  "20%",  "50%",   "80%",   "100%",  "200%",
                                           "500%", "800%", "1000%", "1250%", "1500%", "3000%"};
  shown().Scale = 1.33;
  ASSERT_EQ(zoom_->FillZoomList(), 1);
  std::vector<std::string> want = levels;
  want.push_back("133%");
  EXPECT_EQ(entries(zoomCombo_), want);
  EXPECT_EQ(zoomCombo_->currentText(), "133%");
  EXPECT_EQ(zoom_->ExtraEntry(), 12);
  zoom_->ShowZoom(0.5);  // a level: selected, the extra entry kept
  EXPECT_EQ(zoomCombo_->currentText(), "50%");
  EXPECT_EQ(entries(zoomCombo_), want);
  zoom_->ShowZoom(2.5);  // a new extra entry replaces the old one
  want.back() = "250%";
  EXPECT_EQ(entries(zoomCombo_), want);
  EXPECT_EQ(zoomCombo_->currentText(), "250%");
  EXPECT_EQ(zoom_->ExtraEntry(), 12);
  zoom_->ShowZoom(2.5);
  EXPECT_EQ(entries(zoomCombo_), want);
  zoom_->FillZoomList();  // the list again, then the zoom (still 1.33)
  EXPECT_EQ(zoomCombo_->count(), 13);
  EXPECT_EQ(zoomCombo_->currentText(), "133%");

  // Choosing with the keyboard zooms the shown canvas.
  CWorkspace canvas(1, nullptr, model_);
  canvas.resize(400, 300);
  model_.Workspaces.ShownCanvas = &canvas;
  zoom_->ShowZoom(1.0);
  ASSERT_EQ(zoomCombo_->currentText(), "100%");
  QTest::keyClick(zoomCombo_, Qt::Key_Down);
  EXPECT_EQ(zoomCombo_->currentText(), "200%");
  EXPECT_EQ(shown().Scale, 2.0);
  EXPECT_EQ(canvas.Zoom(), 2.0);
  model_.Workspaces.ShownCanvas = nullptr;

  // Only a fixed zoom lets the combo choose.
  update();
  EXPECT_TRUE(zoomCombo_->isEnabled());
  shown().ScaleType = 2;
  update();
  EXPECT_FALSE(zoomCombo_->isEnabled());
}

TEST_F(CanvasToolBars, TrackerComboListsTrackedDevicesAndDrivesTheButtonsAndTheAnimation) {
  QComboBox *combo = tracker_->Combo();
  ASSERT_NE(combo, nullptr);
  // Without tracker-bound devices only "<none>", and the combo stays usable.
  const int32_t plain = model_.Elements.AllocElementSlot();
  model_.Elements.Slot(plain)->Type = config::kElementDevice;
  model_.Elements.Slot(plain)->Workspace = 1;
  model_.Elements.CommitElement(plain, 0);
  tracker_->FillTrackerList(1);
  EXPECT_EQ(entries(combo), (std::vector<std::string>{"<none>"}));
  update();
  EXPECT_TRUE(combo->isEnabled());
  EXPECT_FALSE(limit_->isEnabled());
  EXPECT_FALSE(hide_->isEnabled());

  const int32_t gps = trackedDevice(1, "gps-van-7", "10.0.0.7");
  const int32_t boat = trackedDevice(1, "", "10.0.0.9");
  trackedDevice(2, "elsewhere", "");
  shown().TrackerBar.TrackedElement = boat;
  tracker_->FillTrackerList(1);
  EXPECT_EQ(entries(combo), (std::vector<std::string>{"<none>", "gps-van-7", "10.0.0.9"}));
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_EQ(combo->itemData(0).toInt(), -1);

  // Choosing the van makes it the tracked element.
  QTest::keyClick(combo, Qt::Key_Up);
  EXPECT_EQ(shown().TrackerBar.TrackedElement, gps);
  update();
  EXPECT_TRUE(limit_->isEnabled());
  EXPECT_TRUE(hide_->isEnabled());
  EXPECT_FALSE(hide_->isChecked());

  // Hiding the others checks the button and starts the animation in pane
  // 17767, the fifth pane, 32 pixels wide; showing them again stops it.
  shown().TrackerBar.HideUntracked = 1;
  update();
  EXPECT_TRUE(hide_->isChecked());
  ASSERT_TRUE(tracker_->AnimationRunning());
  EXPECT_EQ(status_->PaneIndex(shell::kAnimationPane), 4);
  ASSERT_NE(status_->PaneControl(shell::kAnimationPane), nullptr);
  EXPECT_EQ(status_->PaneControl(shell::kAnimationPane)->width(), 32);
  update();  // a running animation is not started twice
  EXPECT_EQ(status_->PaneCount(), 5);

  // The bars as the operator sees them: the combos and the two buttons
  // enabled (their own colours) and the animation in the status bar.
  QApplication::processEvents();
  const QImage shot = window_.grab().toImage();
  ASSERT_TRUE(shot.save(KT_SCREENSHOT_DIR "/canvas_tool_bars.png"));
  auto centre = [&](QAction *a) {
    QWidget *button = tracker_->widgetForAction(a);
    return button->mapTo(&window_, button->rect().center());
  };
  EXPECT_EQ(shot.pixelColor(centre(limit_)), QColor(255, 0, 0));
  EXPECT_EQ(shot.pixelColor(centre(hide_)), QColor(0, 0, 255));
  // The animation's bright dot shows in its pane.
  QWidget *pane = status_->PaneControl(shell::kAnimationPane);
  const QRect paneRect(pane->mapTo(&window_, QPoint(0, 0)), pane->size());
  int bright = 0;
  for (int y = paneRect.top(); y <= paneRect.bottom(); ++y)
    for (int x = paneRect.left(); x <= paneRect.right(); ++x) bright += shot.pixelColor(x, y) == QColor(0, 120, 0);
  EXPECT_GT(bright, 0);

  shown().TrackerBar.HideUntracked = 0;
  update();
  EXPECT_FALSE(tracker_->AnimationRunning());
  EXPECT_EQ(status_->PaneIndex(shell::kAnimationPane), -1);
  EXPECT_EQ(status_->Text(), "Ready.");

  // "<none>": no tracked element, both buttons off again.
  combo->setCurrentIndex(1);
  QTest::keyClick(combo, Qt::Key_Up);
  EXPECT_EQ(shown().TrackerBar.TrackedElement, -1);
  update();
  EXPECT_FALSE(limit_->isEnabled());
  EXPECT_FALSE(hide_->isEnabled());
  QApplication::processEvents();
  const QImage off = window_.grab().toImage();
  ASSERT_TRUE(off.save(KT_SCREENSHOT_DIR "/canvas_tool_bars_untracked.png"));
  EXPECT_NE(off.pixelColor(centre(limit_)), QColor(255, 0, 0));  // greyed
  EXPECT_NE(off.pixelColor(centre(hide_)), QColor(0, 0, 255));
}

// The idle tool bar's parent: a registered window that keeps its messages.
class ButtonOwner : public QWidget {
 public:
  ButtonOwner() {
    handle_ = ui::registerWindow(this, [this](ui::WindowMessage &m) {
      if (m.number() == shell::kMsgToolBarButton) got.push_back({int32_t(m.wParam()), int32_t(m.lParam())});
      return intptr_t{0};
    });
  }
  ~ButtonOwner() override { ui::unregisterWindow(handle_); }
  std::vector<std::pair<int32_t, int32_t>> got;

 private:
  ui::WindowHandle handle_;
};

TEST(CanvasIdleToolBar, TellsItsParentOfPressesAndReleasesAndTakesItsStatesFromIt) {
  kttest::qtApp();
  ButtonOwner owner;
  owner.resize(300, 60);
  auto *bar = new shell::CNewToolBarIdle("Idle", &owner);
  for (int32_t id : {501, 502}) bar->addAction(flatIcon(QColor(0, 128, 0)), QString::number(id))->setData(id);
  bar->setGeometry(0, 0, 300, 30);
  owner.show();
  QApplication::processEvents();
  QWidget *first = bar->widgetForAction(bar->actions()[0]);
  QWidget *second = bar->widgetForAction(bar->actions()[1]);
  ASSERT_NE(first, nullptr);

  // Without notify the bar keeps the state but tells nobody.
  QTest::mousePress(second, Qt::LeftButton, {}, second->rect().center());
  EXPECT_TRUE(bar->Pressed());
  EXPECT_EQ(bar->PressedCommand(), 502);
  QTest::mouseRelease(second, Qt::LeftButton, {}, second->rect().center());
  EXPECT_FALSE(bar->Pressed());
  EXPECT_EQ(bar->PressedCommand(), -1);
  EXPECT_TRUE(owner.got.empty());

  bar->SetNotify(true);
  QTest::mousePress(first, Qt::LeftButton, {}, first->rect().center());
  QTest::mouseRelease(first, Qt::LeftButton, {}, first->rect().center());
  EXPECT_EQ(owner.got, (std::vector<std::pair<int32_t, int32_t>>{{501, 1}, {501, 0}}));

  // A press beside every button records nothing; its release still tells
  // the parent that nothing is held.
  owner.got.clear();
  const QPoint empty(bar->width() - 5, bar->height() / 2);
  QTest::mousePress(bar, Qt::LeftButton, {}, empty);
  EXPECT_FALSE(bar->Pressed());
  QTest::mouseRelease(bar, Qt::LeftButton, {}, empty);
  EXPECT_EQ(owner.got, (std::vector<std::pair<int32_t, int32_t>>{{-1, 0}}));

  // The states come from the parent's handler.
  bar->UpdateHandler = [](int32_t id) { return shell::CNewToolBarIdle::CommandState{id == 501, id == 502}; };
  bar->UpdateCommandStates();
  EXPECT_TRUE(bar->actions()[0]->isEnabled());
  EXPECT_FALSE(bar->actions()[0]->isChecked());
  EXPECT_FALSE(bar->actions()[1]->isEnabled());
  EXPECT_TRUE(bar->actions()[1]->isChecked());
}

}  // namespace
