// The wizards as an operator reaches them from the real main frame.
// Workspace > Optimize Workspace Size: the page shows the current and new
// size and the move, "Finished" moves the contents to (20, 20), sizes the
// workspace to the moved contents and stores the size; unticking "Modify
// Workspace Size" keeps the size and still moves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/registry_edits.h"
#include "console/config/console_model.h"
#include "console/config/element_table.h"
#include "console/config/layout_test_support.h"
#include "console/config/workspace_store.h"
#include "console/canvas/workspace.h"
#include "console/helpers/console_helpers.h"
#include "console/helpers/edit_lock.h"
#include "console/shell/app_neighbours.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/wizards/optimize_wizard.h"
#include "platform/registry.h"
#include "platform/ui_message_box.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;

TEST(OptimizeGeometryTest, MoveAndSizeFromTheMovedContents) {
  struct Case {
    config::ElementRect b;
    bool modify;
    OptimizeGeometry want;
  };
  const Case cases[] = {
      {{500, 300, 800, 400}, true, {-480, -280, 340, 140}},
      {{10, 10, 150, 50}, true, {10, 10, 200, 100}},  // the minimums
      {{500, 300, 800, 400}, false, {-480, -280, 1000, 700}},
      {{20, 20, 620, 520}, true, {0, 0, 640, 540}},
  };
  for (const Case &c : cases) {
    const OptimizeGeometry g = ComputeOptimizeGeometry(c.b, 1000, 700, c.modify);
    EXPECT_EQ(g.Dx, c.want.Dx);
    EXPECT_EQ(g.Dy, c.want.Dy);
    EXPECT_EQ(g.Width, c.want.Width) << c.b.Left;
    EXPECT_EQ(g.Height, c.want.Height) << c.b.Top;
  }
}

TEST(OptimizeGeometryTest, TheWarningOnlyForLinesOnAStretchedPictureThatMove) {
  const std::string warning = OptimizeWarningText(true, true, 0, true, 1);
  EXPECT_EQ(warning.rfind("The workspace has a background picture that is stretched in some way.", 0), 0u);
  EXPECT_NE(warning.find("most lightly cause the Action to move in relation to the backgound."), std::string::npos);
  struct Case {
    bool lines, modify;
    int32_t adjustment;
    bool picture;
    int32_t stretch;
    bool warns;
  };
  const Case cases[] = {
      {true, false, 1, true, 2, true},   {true, false, 2, true, 2, false}, {true, false, 3, true, 1, true},
      {false, true, 1, true, 1, false},  {true, true, 0, false, 1, false}, {true, true, 0, true, 0, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(OptimizeWarningText(c.lines, c.modify, c.adjustment, c.picture, c.stretch) != "None", c.warns)
        << c.lines << c.modify << c.adjustment << c.picture << c.stretch;
}

class WizardsWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    ASSERT_NO_FATAL_FAILURE(config::testing::WriteHomeAndLabWorkspace(std::string(KT_BIN_DIR) + "/", 1000, 700));
    EditLockFlags = 0;
  }
  void TearDown() override {
    console::CloseMainFrame(frame_);
    config::Model().Workspaces = {};
    platform::ui::setDoNotAskStore(nullptr);
  }
  void start() {
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 900, 700));
  }
  int32_t addElement(config::ElementRect rect) {
    config::NewElementTexts texts;
    config::ElementDefaults d;
    d.Workspace = 2;
    config::ElementTable &table = config::Model().Elements;
    platform::registry::EditScope prepared("The test's element");  // the test's own store
    const int32_t i = table.AddElement(config::kElementDevice, rect, texts, 0, d);
    table.CommitElement(i, 1);
    EXPECT_TRUE(prepared.Finish());
    return i;
  }

  kttest::TestRoot root_;
  AppNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(WizardsWiringTest, OptimizeWorkspaceSizeFromTheWorkspaceMenu) {
  InstallDoNotAskStore();
  start();
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  const int32_t a = addElement({500, 300, 560, 340});
  const int32_t b = addElement({740, 360, 800, 400});
  bool ran = false;
  kttest::onModal([&](QWidget *w) {
    auto *sheet = dynamic_cast<WizOptimizeSheet *>(w);
    ASSERT_NE(sheet, nullptr);
    ran = true;
    EXPECT_EQ(sheet->windowTitle(), "Optimize Wizard!");
    WizOptimizeWorkspace *page = sheet->PageOf();
    EXPECT_TRUE(page->ModifySize()->isChecked());  // the default of WizOptiWorkSize
    EXPECT_FALSE(page->Adjustment()->isEnabled());  // no Lines actions here
    EXPECT_EQ(page->Warning()->text(), "None");
    const std::pair<int, const char *> shown[] = {{1131, "1000"}, {1132, "700"}, {1133, "340"},
                                                  {1134, "140"},  {1136, "-480"}, {1137, "-280"}};
    for (const auto &[id, text] : shown) EXPECT_EQ(page->Label(id)->text(), text) << id;
    // Unticked, the new size is the current one.
    page->ModifySize()->click();
    EXPECT_EQ(page->Label(1133)->text(), "1000");
    page->ModifySize()->click();
    EXPECT_FALSE(sheet->BackButton()->isVisible());
    EXPECT_EQ(sheet->NextButton()->text(), "Finished");
    QDir().mkpath(KT_SCREENSHOT_DIR);
    const QImage shot = sheet->grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral(KT_SCREENSHOT_DIR) + "/optimize_wizard.png"));
    // The new width is drawn: dark pixels in its label.
    QLabel *width = page->Label(1133);
    const QRect r = width->rect().translated(width->mapTo(sheet, QPoint()));
    int dark = 0;
    for (int x = r.left(); x <= r.right(); ++x)
      for (int y = r.top(); y <= r.bottom(); ++y) dark += qGray(shot.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 5);
    QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
  });
  // Workspace > Optimize Workspace Size.
  ASSERT_TRUE(frame_->Command(32892)->isEnabled());
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 32892));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 20000));
  QApplication::processEvents();
  const config::ElementTable &table = config::Model().Elements;
  EXPECT_EQ(table.Slot(a)->Rect, (config::ElementRect{20, 20, 80, 60}));
  EXPECT_EQ(table.Slot(b)->Rect, (config::ElementRect{260, 80, 320, 120}));
  EXPECT_EQ(canvas->CanvasSettings().SizeX, 340);
  EXPECT_EQ(canvas->CanvasSettings().SizeY, 140);
  // The size is in the store.
  config::WorkspaceStoreRecord stored;
  ASSERT_EQ(config::ReadWorkspaceRecord(2, stored, 0), 0);
  EXPECT_EQ(stored.SizeX, 340);
  EXPECT_EQ(stored.SizeY, 140);
}

}  // namespace
}  // namespace console
