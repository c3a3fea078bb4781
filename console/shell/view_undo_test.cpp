// Undo and Redo in the real console: Ctrl+Z and Ctrl+Y on the main frame
// reach the shown canvas's edit history, the Undo and Redo commands follow
// what the history holds, and the store follows every step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "platform/registry_edits.h"
#include "console/canvas/workspace.h"
#include "console/config/config_keys.h"
#include "console/config/console_model.h"
#include "console/config/layout_file.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/shell/view_neighbours.h"
#include "platform/registry.h"
#include "tests/console_frame.h"
#include "tests/qt_app.h"
#include "tests/recording_neighbours.h"
#include "tests/default_definition.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace reg = platform::registry;
using canvas::ItemRef;
using config::ElementRect;

constexpr int32_t kUndo = 57643, kRedo = 32789;

class ViewUndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
    // The default definition with a cloud on workspace 0.
    config::LayoutContents c;
    kttest::ParseDefaultDefinition(c);
    if (HasFatalFailure()) return;
    config::ElementStoreRecord cloud;
    cloud.Type = config::kElementCloud;
    cloud.Rect = kCloud;
    c.Elements = {cloud};
    // A fixed zoom of 100%: the definition's fit to width would rescale the
    // canvas once its size settles, at a time of its own.
    ASSERT_FALSE(c.Workspaces.empty());
    c.Workspaces[0].Record.ScaleType = 1;
    c.Workspaces[0].Record.Scale = 1.0;
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);

    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 900, 800));
    canvas_ = view_->Canvas(0);
    ASSERT_NE(canvas_, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return canvas_->isVisible(); }, 5000));
    // A fixed zoom of 1: the client pixels of a move are workspace units.
    config::Model().Workspaces.Entries[0].ScaleType = 1;
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    canvas_->SetZoom(1.0);
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  }
  void TearDown() override {
    console::CloseMainFrame(frame_);
  }

  static ElementRect stored(int32_t index) {
    reg::Key cur;
    EXPECT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur), reg::Status::Success);
    uint32_t v[4] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
    const char *fields[4] = {"RectLeft", "RectTop", "RectRight", "RectBottom"};
    for (int i = 0; i < 4; ++i) cur.readDword(config::ValueName("Element", index, fields[i]), v[i]);
    return {int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
  }
  bool enabled(int32_t command) {
    frame_->UpdateCommands();
    return frame_->Command(command)->isEnabled();
  }
  // A person's Escape on every open menu (a disabled entry leaves its menu
  // open).
  static void closeMenus() {
    for (int i = 0; i < 3 && QApplication::activePopupWidget() != nullptr; ++i) {
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
      QApplication::processEvents();
    }
  }
  void press(Qt::Key key) {
    QTest::keyClick(frame_->windowHandle(), key, Qt::ControlModifier);
    QApplication::processEvents();
  }

  static constexpr ElementRect kCloud{100, 40, 260, 140};
  kttest::TestRoot root_;
  kttest::RecordingNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
  CWorkspace *canvas_ = nullptr;
};

TEST_F(ViewUndoTest, CtrlZAndCtrlYUndoAndRedoAMoveOfTheShownCanvas) {
  int32_t cloud = -1;
  const config::ElementTable &elements = config::Model().Elements;
  for (int32_t i = 0; i < elements.UsedBound(); ++i)
    if (!elements.Slot(i)->IsFree() && elements.Slot(i)->Rect == kCloud) cloud = i;
  ASSERT_GE(cloud, 0);
  EXPECT_FALSE(enabled(kUndo));
  EXPECT_FALSE(enabled(kRedo));

  // The cloud moves as one step of the canvas.
  ASSERT_EQ(canvas_->Zoom(), 1.0);
  canvas_->SelectItem(ItemRef::Element(cloud), false);
  // As a drag moves it: one edit of the store.
  ASSERT_TRUE(platform::registry::RunPersonsEdit("The move", [&] {
    canvas_->SetUndoGroup(true);
    canvas_->RecordUndoStep(canvas::kUndoRect, ItemRef::Element(cloud));
    canvas_->MoveSelection(30, 20, 0, 0, false);
    canvas_->SetUndoGroup(false);
  }));
  const ElementRect moved{130, 60, 290, 160};
  ASSERT_EQ(stored(cloud), moved);
  EXPECT_TRUE(enabled(kUndo));
  EXPECT_FALSE(enabled(kRedo));

  press(Qt::Key_Z);
  EXPECT_EQ(elements.Slot(cloud)->Rect, kCloud);
  EXPECT_EQ(stored(cloud), kCloud);
  EXPECT_FALSE(enabled(kUndo));
  EXPECT_TRUE(enabled(kRedo));
  // Nothing more to undo: a second Ctrl+Z changes nothing.
  press(Qt::Key_Z);
  EXPECT_EQ(stored(cloud), kCloud);

  press(Qt::Key_Y);
  EXPECT_EQ(stored(cloud), moved);
  EXPECT_TRUE(enabled(kUndo));
  EXPECT_FALSE(enabled(kRedo));
}


// Edit > Undo and Edit > Redo clicked in the menu bar, as a person does
// without the keys: each reaches the shown canvas's history as Ctrl+Z and
// Ctrl+Y do, and the menu shows the entries enabled as the history says.
TEST_F(ViewUndoTest, EditUndoAndRedoInTheMenuBarUndoAndRedoAMoveOfTheShownCanvas) {
  int32_t cloud = -1;
  const config::ElementTable &elements = config::Model().Elements;
  for (int32_t i = 0; i < elements.UsedBound(); ++i)
    if (!elements.Slot(i)->IsFree() && elements.Slot(i)->Rect == kCloud) cloud = i;
  ASSERT_GE(cloud, 0);
  ASSERT_EQ(canvas_->Zoom(), 1.0);
  // Nothing to undo: the menu's entry is disabled and a click on it fails.
  EXPECT_FALSE(kttest::clickMenuCommand(*frame_, kUndo));
  closeMenus();
  canvas_->SelectItem(ItemRef::Element(cloud), false);
  // As a drag moves it: one edit of the store.
  ASSERT_TRUE(platform::registry::RunPersonsEdit("The move", [&] {
    canvas_->SetUndoGroup(true);
    canvas_->RecordUndoStep(canvas::kUndoRect, ItemRef::Element(cloud));
    canvas_->MoveSelection(30, 20, 0, 0, false);
    canvas_->SetUndoGroup(false);
  }));
  const ElementRect moved{130, 60, 290, 160};
  ASSERT_EQ(stored(cloud), moved);

  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, kUndo));
  EXPECT_TRUE(QTest::qWaitFor([&] { return stored(cloud) == kCloud; }, 5000));
  EXPECT_EQ(elements.Slot(cloud)->Rect, kCloud);
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, kRedo));
  EXPECT_TRUE(QTest::qWaitFor([&] { return stored(cloud) == moved; }, 5000));
  EXPECT_EQ(elements.Slot(cloud)->Rect, moved);
  // Undone again from the menu, then nothing is left to undo.
  ASSERT_TRUE(kttest::clickMenuCommand(*frame_, kUndo));
  EXPECT_TRUE(QTest::qWaitFor([&] { return stored(cloud) == kCloud; }, 5000));
  EXPECT_FALSE(kttest::clickMenuCommand(*frame_, kUndo));
  closeMenus();
}

}  // namespace
}  // namespace console
