// The canvas's copy, cut and paste with real events: the context menu's
// Paste puts the copied items' top-left at the clicked point (scroll
// included), Cut copies before it deletes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "console/canvas/workspace.h"
#include "console/render/workspace_fixture.h"
#include "console/services/copy_paste.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

class CanvasPaste : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    QDir().mkpath(KT_SCREENSHOT_DIR);
    fixture_ = canvas::testing::RichFixture(model_, 1);
    fixture_.SizeX = 2000;
    fixture_.SizeY = 1500;
    model_.Workspaces.ShownNumber = 1;
    model_.Workspaces.ShownIndex = 0;
  }
  std::unique_ptr<CWorkspace> show() {
    auto canvas = std::make_unique<CWorkspace>(1, nullptr, model_, state_);
    canvas->FillRenderModel = canvas::testing::FillRenderModel;
    canvas->ApplySettings(fixture_);
    canvas->SetCopyBuffer(buffer_);
    canvas->resize(640, 480);
    canvas->show();
    QApplication::processEvents();
    model_.Workspaces.Entries[0].ScaleType = 1;
    canvas->SetZoom(1.0);
    return canvas;
  }
  std::vector<int32_t> elementsOfWorkspace() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < model_.Elements.UsedBound(); ++i) {
      const config::ElementSlot *s = model_.Elements.Slot(i);
      if (s != nullptr && !s->IsFree() && s->Workspace == 1) out.push_back(i);
    }
    return out;
  }

  kttest::TestRoot root_;
  config::ConsoleModel model_;
  canvas::CanvasState state_;
  config::WorkspaceStoreRecord fixture_;
  console::CCopyPaste buffer_{model_};
};

TEST_F(CanvasPaste, ContextMenuPasteLandsAtTheClickedPointWithTheScroll) {
  auto canvas = show();
  const std::vector<int32_t> before = elementsOfWorkspace();
  ASSERT_GE(before.size(), 2u);
  const int32_t a = before[0], b = before[1];
  canvas->SelectItem(canvas::ItemRef::Element(b), false);
  canvas->SelectItem(canvas::ItemRef::Element(a), false);
  std::unique_ptr<QMenu> empty(canvas->BuildContextMenu(canvas.get()));
  EXPECT_FALSE(empty->actions()[0]->isEnabled());  // nothing copied yet
  canvas->CopySelection();
  ASSERT_EQ(buffer_.Count(), 2);
  EXPECT_EQ(buffer_.Items()[0].Element, b);  // selection order
  EXPECT_EQ(buffer_.Items()[1].Element, a);
  std::unique_ptr<QMenu> menu(canvas->BuildContextMenu(canvas.get()));
  EXPECT_TRUE(menu->actions()[0]->isEnabled());
  EXPECT_EQ(platform::ui::SendMsg(canvas->Window(), CWorkspace::kMsgCanPaste, 0, 0), 1);

  canvas->ScrollToFraction(2500, 2500);
  const int32_t sx = canvas->ScrollX(), sy = canvas->ScrollY();
  ASSERT_GT(sx, 0);
  ASSERT_GT(sy, 0);
  // A spot with no element under it; the menu's Paste is chosen as a person would.
  const QPoint click(5, canvas->ClientSize().height() - 5);
  QTimer::singleShot(50, [] {
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (popup == nullptr) return;
    popup->setActiveAction(popup->actions()[0]);
    QTest::keyClick(popup, Qt::Key_Return);
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, click, canvas->mapToGlobal(click));
  QApplication::sendEvent(canvas.get(), &event);

  const std::vector<int32_t> after = elementsOfWorkspace();
  ASSERT_EQ(after.size(), before.size() + 2);
  const config::ElementRect &bounds = buffer_.Bounds();
  const config::ElementSlot *pa = model_.Elements.Slot(after[after.size() - 2]);
  const config::ElementSlot *pb = model_.Elements.Slot(after[after.size() - 1]);
  const config::ElementSlot *ob = model_.Elements.Slot(b);
  const config::ElementSlot *oa = model_.Elements.Slot(a);
  const int32_t dx = click.x() + sx - bounds.Left, dy = click.y() + sy - bounds.Top;
  EXPECT_EQ(pa->Rect, (config::ElementRect{ob->Rect.Left + dx, ob->Rect.Top + dy, ob->Rect.Right + dx,
                                           ob->Rect.Bottom + dy}));
  EXPECT_EQ(pb->Rect, (config::ElementRect{oa->Rect.Left + dx, oa->Rect.Top + dy, oa->Rect.Right + dx,
                                           oa->Rect.Bottom + dy}));
  EXPECT_EQ(pa->Type, ob->Type);
  EXPECT_EQ(pa->FQDN, ob->FQDN);
  EXPECT_EQ(pa->ZOrder, 0);
  QApplication::processEvents();
  ASSERT_TRUE(canvas->grab().save(QString(KT_SCREENSHOT_DIR) + "/canvas_pasted_at_point.png"));
}

TEST_F(CanvasPaste, CutCopiesThenDeletesAndAnEmptySelectionDoesNothing) {
  auto canvas = show();
  int deletes = 0;
  canvas->DeleteSelected = [&] {
    ++deletes;
    EXPECT_EQ(buffer_.Count(), 1);  // copied before the deletion
  };
  canvas->CutSelection();
  EXPECT_EQ(deletes, 0);
  EXPECT_EQ(buffer_.Count(), 0);
  canvas->SelectItem(canvas::ItemRef::Element(elementsOfWorkspace()[0]), false);
  canvas->CutSelection();
  EXPECT_EQ(deletes, 1);
  // Paste without a point: the copy of an item of this workspace, 10 units on.
  const config::ElementRect was = model_.Elements.Slot(elementsOfWorkspace()[0])->Rect;
  canvas->PasteItems();
  const config::ElementSlot *pasted = model_.Elements.Slot(elementsOfWorkspace().back());
  EXPECT_EQ(pasted->Rect, (config::ElementRect{was.Left + 10, was.Top + 10, was.Right + 10, was.Bottom + 10}));
}

}  // namespace
