#include "console/canvas/workspace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStyle>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/config/workspace_store.h"
#include "console/helpers/bitmap_utils.h"
#include "console/render/workspace_fixture.h"
#include "console/render/workspace_paint.h"
#include "core/alarm.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

namespace gdi = platform::gdi;
namespace ui = platform::ui;

class CanvasWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    QDir().mkpath(KT_SCREENSHOT_DIR);
    fixture_ = canvas::testing::RichFixture(model_, 1);
  }
  std::unique_ptr<CWorkspace> show(int w = 640, int h = 480) {
    auto canvas = std::make_unique<CWorkspace>(1, nullptr, model_, state_);
    canvas->FillRenderModel = canvas::testing::FillRenderModel;
    canvas->ApplySettings(fixture_);
    canvas->resize(w, h);
    canvas->show();
    QApplication::processEvents();
    return canvas;
  }
  static std::string shot(const std::string &name) { return std::string(KT_SCREENSHOT_DIR) + "/" + name; }

  kttest::TestRoot root_;
  config::ConsoleModel model_;
  canvas::CanvasState state_;
  config::WorkspaceStoreRecord fixture_;
};

TEST_F(CanvasWindow, RichFixtureShowsItsStateColoursAndThePageEdges) {
  // The printer's picture from the library: blue and green halves, a
  // magenta corner that lets the device show through.
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(QColor(0, 0, 255));
  for (int y = 0; y < 20; ++y)
    for (int x = 20; x < 40; ++x) picture.setPixelColor(x, y, QColor(0, 160, 0));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) picture.setPixelColor(x, y, QColor(255, 0, 255));
  QDir().mkpath(QString::fromStdString(root_.path() + "/Bitmaps"));
  ASSERT_TRUE(picture.save(QString::fromStdString(root_.path() + "/Bitmaps/printer.bmp"), "BMP"));
  console::bitmapLibrary().LoadBitmapLibrary(root_.path() + "/");
  for (int32_t i = 0; i < model_.Elements.UsedBound(); ++i)
    if (model_.Elements.Slot(i)->FQDN == "printer") model_.Elements.Slot(i)->Picture = "Printer";
  auto canvas = show(1000, 700);
  model_.Workspaces.Entries[0].ScaleType = 1;  // fixed zoom for the probes
  canvas->SetZoom(1.0);
  QImage image = canvas->grab().toImage();
  ASSERT_TRUE(image.save(QString::fromStdString(shot("canvas_rich_fixture.png"))));
  // Each device of the fixture shows its three marks: probe the lower third.
  for (const auto &probe : canvas::testing::MarkProbes(model_)) {
    EXPECT_EQ(image.pixelColor(probe.X, probe.Y), QColor(probe.R, probe.G, probe.B))
        << probe.What << " at " << probe.X << "," << probe.Y;
  }
  // The page is 900 x 600: its right edge red, the outside hatched.
  EXPECT_EQ(image.pixelColor(900, 300), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(450, 600), QColor(255, 0, 0));
  int black = 0, white = 0;
  for (int x = 905; x < 985; ++x) {
    QColor c = image.pixelColor(x, 100);
    black += c == QColor(0, 0, 0);
    white += c == QColor(255, 255, 255);
  }
  EXPECT_EQ(black, 10);  // one pixel in eight
  EXPECT_EQ(white, 70);
  // The picture, fitted into the printer's box (86 x 43 from x 617, y 433).
  EXPECT_EQ(image.pixelColor(630, 455), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(690, 455), QColor(0, 160, 0));
  EXPECT_EQ(image.pixelColor(618, 434), QColor(255, 255, 255));
  console::bitmapLibrary().FreeBitmapLibrary();

  // At 50 % and scrolled the same drawing shrinks; written for a person.
  canvas->SetZoom(0.5);
  QApplication::processEvents();
  ASSERT_TRUE(canvas->grab().toImage().save(QString::fromStdString(shot("canvas_rich_fixture_50.png"))));
  canvas->SetZoom(2.0);
  canvas->ScrollToFraction(5000, 5000);
  QApplication::processEvents();
  ASSERT_TRUE(canvas->grab().toImage().save(QString::fromStdString(shot("canvas_rich_fixture_200.png"))));
}

TEST_F(CanvasWindow, ScrollBarsFollowThePageAndTheFractionScrollsIn64Bits) {
  auto canvas = show(640, 480);
  model_.Workspaces.Entries[0].ScaleType = 1;
  canvas->SetZoom(1.0);
  EXPECT_TRUE(canvas->HorizontalBarShown());  // 900 x 600 page in 640 x 480
  EXPECT_TRUE(canvas->VerticalBarShown());
  canvas->SetZoom(0.5);
  EXPECT_FALSE(canvas->HorizontalBarShown());
  EXPECT_FALSE(canvas->VerticalBarShown());
  EXPECT_EQ(canvas->ScrollX(), 0);
  // At 300 % the range times 10000 passes 32 bits.
  canvas->SetZoom(300.0);
  canvas->ScrollToFraction(10000, 5000);
  const QSize client = canvas->ClientSize();
  EXPECT_EQ(canvas->ScrollX(), 900 * 300 - client.width());
  EXPECT_EQ(canvas->ScrollY(), (600 * 300 - client.height()) / 2);
  canvas->ScrollToOrigin();
  EXPECT_EQ(canvas->ScrollX(), 0);
}

TEST_F(CanvasWindow, ScrollingToAnItemBringsItToTheCentreAndFocusesIt) {
  auto canvas = show(400, 300);
  model_.Workspaces.Entries[0].ScaleType = 1;
  canvas->SetZoom(1.0);
  int32_t printer = -1;
  for (int32_t i = 0; i < model_.Elements.UsedBound(); ++i)
    if (model_.Elements.Slot(i)->FQDN == "printer") printer = i;
  ui::SendMsg(canvas->Window(), CWorkspace::kMsgScrollToItem, uintptr_t(printer), -1);
  EXPECT_TRUE(canvas->AutoScrolling());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->AutoScrolling(); }, 10000));
  EXPECT_EQ(canvas->FocusElement(), printer);
  // Its centre (660, 465) within a line step of the client's centre, or the
  // bar at its end.
  const QSize client = canvas->ClientSize();
  const int cx = 660 - canvas->ScrollX() - client.width() / 2, cy = 465 - canvas->ScrollY() - client.height() / 2;
  QScrollBar *hBar = nullptr, *vBar = nullptr;
  for (QScrollBar *bar : canvas->findChildren<QScrollBar *>()) (bar->orientation() == Qt::Horizontal ? hBar : vBar) = bar;
  EXPECT_LE(std::abs(cx), 6);
  EXPECT_TRUE(std::abs(cy) <= 6 || canvas->ScrollY() == vBar->maximum()) << cy;  // 300 high: the bar ends first
  EXPECT_GT(hBar->maximum(), 0);

  // Growing the page for an element beyond it.
  canvas->GrowPageToInclude({850, 500, 1200, 700});
  EXPECT_EQ(canvas->CanvasSettings().SizeX, 1200);
  EXPECT_EQ(canvas->CanvasSettings().SizeY, 700);
  canvas->GrowPageToInclude({0, 0, 10, 10});
  EXPECT_EQ(canvas->CanvasSettings().SizeX, 1200);
  canvas->CanPaste = [] { return true; };
  EXPECT_EQ(ui::SendMsg(canvas->Window(), CWorkspace::kMsgCanPaste, 0, 0), 1);
}

TEST_F(CanvasWindow, FitToWidthOrHeightAndZoomToolLimits) {
  auto canvas = show(600, 500);
  model_.Workspaces.Entries[0].ScaleType = 2;
  canvas->FitPage();  // 600 / 900; 600 x 2/3 = 400 fits the height
  EXPECT_DOUBLE_EQ(canvas->Zoom(), 600.0 / 900.0);
  model_.Workspaces.Entries[0].ScaleType = 3;
  canvas->FitPage();  // 500 / 600 makes the page 750 wide: less the bar
  const int sb = canvas->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  EXPECT_DOUBLE_EQ(canvas->Zoom(), double(500 - sb) / 600.0);

  canvas->SetZoom(250.0);
  EXPECT_TRUE(canvas->ZoomAtCursor({10, 10}, true));
  EXPECT_DOUBLE_EQ(canvas->Zoom(), 300.0);
  canvas->SetZoom(260.0);
  EXPECT_FALSE(canvas->ZoomAtCursor({10, 10}, true));
  EXPECT_DOUBLE_EQ(canvas->Zoom(), 260.0);
  canvas->SetZoom(0.045);
  EXPECT_FALSE(canvas->ZoomAtCursor({10, 10}, false));
  EXPECT_EQ(canvas->Beeps(), 2);
  // A zoom-in click keeps the clicked point's place on the page.
  canvas->SetZoom(1.0);
  model_.Workspaces.Entries[0].ScaleType = 4;
  QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, QPoint(450, 300));
  EXPECT_DOUBLE_EQ(canvas->Zoom(), 1.2);
  model_.Workspaces.Entries[0].ScaleType = 5;
  QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, QPoint(450, 300));
  EXPECT_DOUBLE_EQ(canvas->Zoom(), 1.0);
}

TEST_F(CanvasWindow, KeysCycleTheFocusAndHideTrackersForHalfASecond) {
  auto canvas = show();
  canvas->setFocus();
  std::vector<int32_t> mine;
  for (int32_t i = 0; i < model_.Elements.UsedBound(); ++i)
    if (model_.Elements.Slot(i)->Workspace == 1) mine.push_back(i);
  ASSERT_GE(mine.size(), 3u);
  QTest::keyClick(canvas.get(), Qt::Key_Tab);  // nothing focused: nothing moves
  EXPECT_EQ(canvas->FocusElement(), -1);
  canvas->SetFocusElement(mine.back());
  QTest::keyClick(canvas.get(), Qt::Key_Tab);
  EXPECT_EQ(canvas->FocusElement(), mine.front());  // wraps round
  QTest::keyClick(canvas.get(), Qt::Key_Backtab);
  EXPECT_EQ(canvas->FocusElement(), mine.back());

  QTest::keyClick(canvas.get(), Qt::Key_Left);
  EXPECT_FALSE(canvas->TrackersVisible());
  QTest::keyClick(canvas.get(), Qt::Key_Left);
  EXPECT_FALSE(canvas->TrackersVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return canvas->TrackersVisible(); }, 3000));
}

TEST_F(CanvasWindow, ContextMenuGraysWhatTheUserMayNotDo) {
  auto canvas = show();
  struct Case {
    bool edit, paste;
    std::vector<bool> enabled;  // Paste, Add Graph, Line, Device, Text, Cloud, controller wizard, Copy All
  } cases[] = {
      {true, false, {false, true, true, true, true, true, true, true}},
      {true, true, {true, true, true, true, true, true, true, true}},
      {false, true, {false, false, false, false, false, false, false, true}},
  };
  for (const Case &c : cases) {
    canvas->EditAllowed = [&] { return c.edit; };
    canvas->CanPaste = [&] { return c.paste; };
    std::unique_ptr<QMenu> menu(canvas->BuildContextMenu(canvas.get()));
    std::vector<std::string> texts;
    std::vector<bool> enabled;
    for (QAction *a : menu->actions()) {
      if (a->isSeparator()) continue;
      texts.push_back(a->text().toStdString());
      enabled.push_back(a->isEnabled());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Paste", "Add Graph", "Add Line (Network)", "Add Device (Host)",
                                               "Add Text", "Add Cloud", "Add Tolmar Vorn Wizard",
                                               "Copy All to Clipboard"}));
    EXPECT_EQ(enabled, c.enabled);
  }
}

TEST_F(CanvasWindow, MessagesRecolourFocusAndSaveOnClosing) {
  auto canvas = show();
  ui::SendMsg(canvas->Window(), CWorkspace::kMsgSetWorkspaceColor, 0, 0x00112233);
  EXPECT_EQ(canvas->BackColor(), 0x00112233u);
  ui::SendMsg(canvas->Window(), CWorkspace::kMsgFocusElement, 2, 0);
  EXPECT_EQ(canvas->FocusElement(), 2);
  ui::SendMsg(canvas->Window(), CWorkspace::kMsgWorkspaceClosing, 0, 0);
  EXPECT_EQ(canvas->ClosingNotices(), 1);
  config::WorkspaceStoreRecord back;
  config::ReadWorkspaceRecord(1, back, 0);
  EXPECT_EQ(back.Color, 0x00112233u);
  EXPECT_EQ(back.SizeX, 900);

  // An alarm notification turns a device's target Critical.
  int32_t device = canvas::testing::AlarmDevice(model_);
  AlarmNotificationStruct n{};
  n.TargetId = canvas::testing::kAlarmTarget;
  n.Workspace = 1;
  n.Condition = 1;  // Critical
  std::string host = model_.Elements.Slot(device)->IP;
  std::memcpy(n.Host, host.c_str(), host.size() + 1);
  size_t before = model_.Elements.Slot(device)->Runtime->CriticalIds.size();
  ui::SendMsg(canvas->Window(), CWorkspace::kMsgAlarmStateChanged, 0, reinterpret_cast<intptr_t>(&n));
  EXPECT_EQ(model_.Elements.Slot(device)->Runtime->CriticalIds.size(), before + 1);
}

}  // namespace

namespace {

// A right click on an element opens the element's menu, never the canvas's.
TEST_F(CanvasWindow, RightClickOnAnElementOpensItsOwnMenu) {
  auto canvas = show();
  model_.Workspaces.Entries[0].ScaleType = 1;
  canvas->SetZoom(1.0);
  canvas->ScrollToOrigin();
  int32_t element = -1;
  for (int32_t i = 0; i < model_.Elements.UsedBound() && element < 0; ++i) {
    const config::ElementSlot *s = model_.Elements.Slot(i);
    if (s && !s->IsFree() && s->Workspace == 1 && s->Type == config::kElementCloud) element = i;
  }
  ASSERT_GE(element, 0);
  const config::ElementRect r = model_.Elements.Slot(element)->Rect;
  const QPoint inside((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  std::vector<std::pair<int32_t, QPoint>> opened;
  canvas->ElementMenu = [&](int32_t e, QPoint global) { opened.emplace_back(e, global); };
  QContextMenuEvent event(QContextMenuEvent::Mouse, inside, canvas->mapToGlobal(inside));
  QApplication::sendEvent(canvas.get(), &event);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, element);
  EXPECT_EQ(opened[0].second, canvas->mapToGlobal(inside));
}

}  // namespace
