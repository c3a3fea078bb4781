// The canvas's selection driven by real mouse events, with the store read
// back after every step.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

#include "console/canvas/html_editor.h"
#include "console/canvas/workspace.h"
#include "console/config/config_keys.h"
#include "console/elements/element_ops.h"
#include "console/render/workspace_fixture.h"
#include "platform/ui.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

using canvas::ItemRef;
using config::ElementRect;

// The element operations' windows, of which a move needs none.
class NoWindows : public elements::ElementWindows {
 public:
  elements::Point ScrollPosition() override { return {}; }
  elements::Point ScreenToClient(elements::Point p) override { return p; }
  elements::Point CursorPosition() override { return {}; }
  void InvalidateRect(uint32_t, const ElementRect &) override {}
  int32_t FocusedElement() override { return -1; }
  void SetFocusedElement(int32_t) override {}
  void RecordElementStep(int32_t) override {}
  void DeselectElement(int32_t) override {}
  void GrowPageToInclude(CWorkspace *, const ElementRect &) override {}
  void SideBarSelectionChanged(int32_t) override {}
  void SideBarElementDeleted(int32_t) override {}
  elements::AlarmQuestionAnswer AskQuestion(const std::string &, const std::string &,
                                            const std::string &) override {
    return {};
  }
  void OpenTextEditor(const elements::TextEditorRequest &) override {}
  bool TextEditorOpen() override { return false; }
  int32_t TextEditorElement() override { return -1; }
  void CloseTextEditor() override {}
  void MoveTextEditor(const ElementRect &) override {}
  void TextEditorSelection(int32_t &, int32_t &) override {}
  bool GraphShowsTarget(int32_t, int32_t) override { return false; }
  void RebuildGraphTargets(int32_t) override {}
  void MoveGraphWindow(int32_t, const ElementRect &) override {}
  void TargetRemoved(int32_t) override {}
};

class CanvasSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    QDir().mkpath(KT_SCREENSHOT_DIR);
    fixture_ = canvas::testing::RichFixture(model_, 1);
    model_.Workspaces.ShownIndex = 0;
    model_.Workspaces.ShownNumber = 1;
    canvas_ = std::make_unique<CWorkspace>(1, nullptr, model_, state_);
    canvas_->ApplySettings(fixture_);
    canvas_->SetItemRect = [this](ItemRef item, const elements::FloatRect &client) {
      if (item.IsElement()) ops_.SetElementRect(item.Index, client, canvas_->ScrollX(), canvas_->ScrollY());
      else ops_.SetGraphRect(item.Index, client, canvas_->ScrollX(), canvas_->ScrollY());
    };
    canvas_->resize(1000, 700);
    canvas_->show();
    QApplication::processEvents();
    canvas_->SetZoom(1.0);
  }

  int32_t elementAt(ElementRect rect) const {
    for (int32_t i = 0; i < model_.Elements.UsedBound(); ++i)
      if (model_.Elements.Slot(i)->Rect == rect) return i;
    return -1;
  }
  // The element's rectangle as the store holds it (0xDEAD where nothing is
  // stored).
  ElementRect stored(int32_t index) const {
    config::KeyScope scope(nullptr, config::ConfigKeyPaths::Current, false);
    uint32_t v[4] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
    if (!scope.valid()) return {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
    const char *fields[4] = {"RectLeft", "RectTop", "RectRight", "RectBottom"};
    for (int i = 0; i < 4; ++i) scope.key().readDword(config::ValueName("Element", index, fields[i]), v[i]);
    return {int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
  }
  void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
    QTest::mousePress(canvas_.get(), Qt::LeftButton, mods, from);
    QTest::mouseMove(canvas_.get(), (from + to) / 2);
    QTest::mouseMove(canvas_.get(), to);
    QTest::mouseRelease(canvas_.get(), Qt::LeftButton, mods, to);
  }
  void click(QPoint at, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(canvas_.get(), Qt::LeftButton, mods, at);
  }

  kttest::TestRoot root_;
  config::ConsoleModel model_;
  canvas::CanvasState state_;
  config::WorkspaceStoreRecord fixture_;
  NoWindows windows_;
  elements::ElementOps ops_{model_, windows_};
  std::unique_ptr<CWorkspace> canvas_;
};

TEST_F(CanvasSelection, ShiftClickSelectsAndDraggingMovesResizesSnapsAndClamps) {
  const int32_t cloud = elementAt({330, 10, 570, 140});
  ASSERT_GE(cloud, 0);
  click({450, 75}, Qt::ShiftModifier);
  ASSERT_TRUE(canvas_->IsSelected(ItemRef::Element(cloud)));
  EXPECT_FALSE(canvas_->IsSelected(ItemRef::Graph(cloud)));
  EXPECT_EQ(canvas_->CurrentSelection().Entries()[0].Style, 18u);

  // Dragging inside moves the whole item.
  drag({450, 75}, {480, 95});
  EXPECT_EQ(model_.Elements.Slot(cloud)->Rect, (ElementRect{360, 30, 600, 160}));
  EXPECT_EQ(stored(cloud), (ElementRect{360, 30, 600, 160}));
  EXPECT_EQ(canvas_->CurrentSelection().Entries()[0].Rect, (ElementRect{360, 30, 600, 160}));

  // The bottom-right handle (outside the corner) with snap-to: the right
  // edge stopping 6 pixels short of the note's left edge joins it.
  canvas_->SetSnapTo(true);
  drag({603, 163}, {617, 163});
  EXPECT_EQ(stored(cloud), (ElementRect{360, 30, 620, 160}));
  canvas_->SetSnapTo(false);
  drag({603 + 20, 163}, {617 + 20, 163});
  EXPECT_EQ(stored(cloud), (ElementRect{360, 30, 634, 160}));

  // Past the page's left edge: the left lands on it, the width kept.
  drag({490, 95}, {90, 95});
  EXPECT_EQ(stored(cloud), (ElementRect{0, 30, 274, 160}));

  // Shift-click again drops it.
  click({100, 75}, Qt::ShiftModifier);
  EXPECT_TRUE(canvas_->CurrentSelection().Empty());
}

TEST_F(CanvasSelection, HorizontalLineResizesOnlyAlongItsAxis) {
  const int32_t backbone = elementAt({60, 150, 840, 154});
  ASSERT_GE(backbone, 0);
  click({100, 152}, Qt::ShiftModifier);
  ASSERT_TRUE(canvas_->IsSelected(ItemRef::Element(backbone)));
  EXPECT_EQ(canvas_->CurrentSelection().Entries()[0].Style, 82u);
  // The right handle sits outside the right end; the drag's vertical part
  // does nothing.
  drag({843, 152}, {823, 170});
  EXPECT_EQ(stored(backbone), (ElementRect{60, 150, 820, 154}));
  // No corner handle: a press there falls outside the tracker, which clears
  // the selection.
  click({56, 146});
  EXPECT_TRUE(canvas_->CurrentSelection().Empty());
  EXPECT_EQ(stored(backbone), (ElementRect{60, 150, 820, 154}));
}

TEST_F(CanvasSelection, RubberBandSelectsWhatLiesWhollyInside) {
  const int32_t router = elementAt({150, 300, 250, 370}), db = elementAt({150, 420, 270, 540}),
                thin = elementAt({210, 456, 212, 456}), drop = elementAt({200, 150, 203, 300});
  ASSERT_GE(router, 0);
  drag({140, 290}, {280, 550});
  EXPECT_TRUE(canvas_->IsSelected(ItemRef::Element(router)));
  EXPECT_TRUE(canvas_->IsSelected(ItemRef::Element(db)));
  EXPECT_TRUE(canvas_->IsSelected(ItemRef::Element(thin)));  // no height counts as 1
  EXPECT_FALSE(canvas_->IsSelected(ItemRef::Element(drop)));  // partly outside
  EXPECT_EQ(canvas_->CurrentSelection().Count(), 3u);
  // Each selected item shows its tracker: the router's top-left handle
  // outside its corner.
  const QImage shown = canvas_->grab().toImage();
  shown.save(KT_SCREENSHOT_DIR "/canvas_selection.png");
  EXPECT_EQ(shown.pixelColor(146, 296), QColor(0, 0, 0));
  EXPECT_NE(shown.pixelColor(146, 290), QColor(0, 0, 0));

  // The group moves together; the thin line keeps its thickness.
  drag({200, 335}, {210, 345});
  EXPECT_EQ(stored(router), (ElementRect{160, 310, 260, 380}));
  EXPECT_EQ(stored(db), (ElementRect{160, 430, 280, 550}));
  EXPECT_EQ(stored(thin), (ElementRect{220, 466, 222, 466}));
}

TEST_F(CanvasSelection, TrackersFollowTheZoomAndTheScrollPosition) {
  const int32_t cloud = elementAt({330, 10, 570, 140});
  canvas_->SelectItem(ItemRef::Element(cloud), false);
  canvas_->SetZoom(2.0);
  EXPECT_EQ(canvas_->CurrentSelection().Entries()[0].Rect, (ElementRect{660, 20, 1140, 280}));
  canvas_->ScrollToFraction(10000, 10000);
  ASSERT_GT(canvas_->ScrollX(), 0);
  ASSERT_GT(canvas_->ScrollY(), 0);
  EXPECT_EQ(canvas_->CurrentSelection().Entries()[0].Rect,
            (ElementRect{660 - canvas_->ScrollX(), 20 - canvas_->ScrollY(), 1140 - canvas_->ScrollX(),
                         280 - canvas_->ScrollY()}));
  // A drag there still moves the item by the dragged amount in pixels.
  const ElementRect r = canvas_->CurrentSelection().Entries()[0].Rect;
  drag({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}, {(r.Left + r.Right) / 2 + 20, (r.Top + r.Bottom) / 2 + 10});
  EXPECT_EQ(stored(cloud), (ElementRect{340, 15, 580, 145}));
}

TEST_F(CanvasSelection, ADragAndABurstOfArrowKeysAreOneUndoStepEach) {
  const int32_t router = elementAt({150, 300, 250, 370}), db = elementAt({150, 420, 270, 540});
  canvas_->SelectItem(ItemRef::Element(router), false);
  canvas_->SelectItem(ItemRef::Element(db), false);
  drag({200, 335}, {230, 345});
  ASSERT_EQ(model_.Elements.Slot(router)->Rect, (ElementRect{180, 310, 280, 380}));
  for (int i = 0; i < 3; ++i) QTest::keyClick(canvas_.get(), Qt::Key_Right);
  ASSERT_EQ(model_.Elements.Slot(db)->Rect, (ElementRect{183, 430, 303, 550}));
  canvas_->OnEditUndo();
  EXPECT_EQ(model_.Elements.Slot(router)->Rect, (ElementRect{180, 310, 280, 380}));
  EXPECT_EQ(model_.Elements.Slot(db)->Rect, (ElementRect{180, 430, 300, 550}));
  canvas_->OnEditUndo();
  EXPECT_EQ(model_.Elements.Slot(router)->Rect, (ElementRect{150, 300, 250, 370}));
  EXPECT_EQ(model_.Elements.Slot(db)->Rect, (ElementRect{150, 420, 270, 540}));
  EXPECT_FALSE(canvas_->CanUndo());
}

TEST_F(CanvasSelection, ArrowKeysMoveAndShiftArrowsResize) {
  const int32_t cloud = elementAt({330, 10, 570, 140});
  click({450, 75}, Qt::ShiftModifier);
  QTest::keyClick(canvas_.get(), Qt::Key_Right);
  QTest::keyClick(canvas_.get(), Qt::Key_Down);
  QTest::keyClick(canvas_.get(), Qt::Key_Down);
  EXPECT_EQ(stored(cloud), (ElementRect{331, 12, 571, 142}));
  QTest::keyClick(canvas_.get(), Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(canvas_.get(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(stored(cloud), (ElementRect{331, 12, 570, 143}));
  EXPECT_EQ(canvas_->CurrentSelection().Entries()[0].Rect, (ElementRect{331, 12, 570, 143}));
}

TEST_F(CanvasSelection, AlignToTheFocusedItemSkipsLinesThatWouldThicken) {
  const int32_t router = elementAt({150, 300, 250, 370}), other = elementAt({400, 300, 500, 370}),
                drop = elementAt({450, 150, 453, 300}), printer = elementAt({600, 430, 720, 500});
  for (int32_t e : {router, other, drop, printer}) canvas_->SelectItem(ItemRef::Element(e), false);
  canvas_->SetFocusedItem(-1, printer);
  canvas_->AlignSelection(canvas::AlignBitsOfCommand(33019));  // width
  EXPECT_EQ(stored(router), (ElementRect{150, 300, 270, 370}));
  EXPECT_EQ(stored(other), (ElementRect{400, 300, 520, 370}));
  EXPECT_EQ(model_.Elements.Slot(drop)->Rect, (ElementRect{450, 150, 453, 300}));
  EXPECT_EQ(stored(drop), (ElementRect{0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD}));  // never written
  canvas_->AlignSelection(canvas::AlignBitsOfCommand(33017));  // top
  EXPECT_EQ(stored(router), (ElementRect{150, 430, 270, 500}));
  EXPECT_EQ(stored(drop), (ElementRect{450, 430, 453, 580}));
  EXPECT_EQ(stored(printer), (ElementRect{0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD}));
}

TEST_F(CanvasSelection, FocusTellsTheSideBarAndLeavingATextClosesItsEditor) {
  struct Heard {
    uint32_t Number;
    int64_t W, L;
    bool operator==(const Heard &) const = default;
  };
  std::vector<Heard> heard;
  QObject bar;
  const platform::ui::WindowHandle h = platform::ui::registerWindow(&bar, [&](platform::ui::WindowMessage &m) {
    heard.push_back({m.number(), int64_t(m.wParam()), int64_t(m.lParam())});
    return intptr_t{0};
  });
  state_.SideBarWindow = [h] { return h; };
  const int32_t title = elementAt({20, 20, 300, 80}), note = elementAt({620, 20, 880, 110});
  canvas_->SetFocusedItem(-1, title);
  ASSERT_NE(canvas_->OpenTextEditor(title), nullptr);
  canvas_->SetFocusedItem(-1, note);
  EXPECT_EQ(CHtmlEditor::Current(), nullptr);
  EXPECT_EQ(canvas_->FocusElement(), note);
  QApplication::processEvents();
  const auto first = std::find(heard.begin(), heard.end(), Heard{8010, title, -1});
  ASSERT_NE(first, heard.end());
  EXPECT_NE(std::find(first, heard.end(), Heard{8010, note, -1}), heard.end());
  state_.SideBarWindow = nullptr;
  platform::ui::unregisterWindow(h);
}

TEST_F(CanvasSelection, TheSelectionMenuOpensAfterItsDelayAndDeletesOnlyWhenConfirmed) {
  canvas_->DeleteElement = [this](int32_t e, bool alarms) { ops_.DeleteElement(e, 1, 1, 0, alarms ? 1 : 0); };
  const int32_t cloud = elementAt({330, 10, 570, 140});
  EXPECT_EQ(canvas_->ScheduleSelectionMenu(ItemRef::Element(cloud)), 0);
  canvas_->SelectItem(ItemRef::Element(cloud), false);

  std::unique_ptr<QMenu> menu(canvas_->BuildSelectionMenu(nullptr));
  std::vector<std::pair<std::string, int>> items;
  for (QAction *a : menu->actions()) items.push_back({a->text().toStdString(), a->data().toInt()});
  EXPECT_EQ(items, (std::vector<std::pair<std::string, int>>{
                       {"Toggle Select", 1}, {"", 0}, {"Copy Selected", 2}, {"Cut Selected", 3}, {"", 0},
                       {"Delete Selected", 4}}));

  // The menu shows once the delay passed; "Delete Selected" is chosen, the
  // first time cancelled in the confirmation, the second time confirmed.
  for (QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
    std::vector<std::string> seen;
    QTimer operatorHand;
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
      if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        seen.push_back("menu");
        for (QAction *a : popup->actions())
          if (a->data().toInt() == CWorkspace::kSelDelete) popup->setActiveAction(a);
        QTest::keyClick(popup, Qt::Key_Return);
      } else if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        seen.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
        box->button(answer)->click();
      }
    });
    operatorHand.start(5);
    ASSERT_EQ(canvas_->ScheduleSelectionMenu(ItemRef::Element(cloud)), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(seen[1], "Warning: Workspace items are about to be deleted,<br>press OK to confirm.");
    EXPECT_EQ(model_.Elements.Slot(cloud)->IsFree(), answer == QMessageBox::Ok);
    EXPECT_EQ(canvas_->CurrentSelection().Empty(), answer == QMessageBox::Ok);
  }
}

TEST_F(CanvasSelection, MoveAllItemsShiftsEveryItemTheDrawingsAndTheTrackers) {
  const int32_t cloud = elementAt({330, 10, 570, 140}), printer = elementAt({600, 430, 720, 500});
  canvas_->SelectItem(ItemRef::Element(cloud), false);
  auto linePoints = [this] {
    for (const config::NotificGraphicEntry &e : model_.NotificGraphics.Entries)
      if (const auto *lines = std::get_if<config::LinesAction>(&e.Data)) return lines->Points;
    return std::vector<config::PickedPoint>();
  };
  ASSERT_EQ(linePoints(), (std::vector<config::PickedPoint>{{60, 570}, {300, 570}, {300, 595}}));
  const QSize size(fixture_.SizeX / 2, fixture_.SizeY / 4);
  canvas_->MoveAllItems(10, 20, &size, 4);
  EXPECT_EQ(model_.Elements.Slot(cloud)->Rect, (ElementRect{340, 30, 580, 160}));
  EXPECT_EQ(model_.Elements.Slot(printer)->Rect, (ElementRect{610, 450, 730, 520}));
  EXPECT_EQ(stored(cloud), (ElementRect{340, 30, 580, 160}));  // stored with the move, not at the console's end
  EXPECT_EQ(canvas_->CurrentSelection().Entries()[0].Rect, (ElementRect{340, 30, 580, 160}));
  // Mode 4 with the page over the given size (2 and 4): a + c x + 0.5.
  EXPECT_EQ(linePoints(), (std::vector<config::PickedPoint>{{130, 2300}, {610, 2300}, {610, 2400}}));
  canvas_->MoveAllItems(-10, -20, nullptr, 1);
  EXPECT_EQ(model_.Elements.Slot(cloud)->Rect, (ElementRect{330, 10, 570, 140}));
  EXPECT_EQ(linePoints(), (std::vector<config::PickedPoint>{{120, 2280}, {600, 2280}, {600, 2380}}));
}

TEST_F(CanvasSelection, WithoutEditRightsTheSelectionNeitherMovesNorGoes) {
  canvas_->EditAllowed = [] { return false; };
  canvas_->DeleteElement = [this](int32_t e, bool alarms) { ops_.DeleteElement(e, 1, 1, 0, alarms ? 1 : 0); };
  const int32_t cloud = elementAt({330, 10, 570, 140});
  click({450, 75}, Qt::ShiftModifier);
  ASSERT_TRUE(canvas_->IsSelected(ItemRef::Element(cloud)));
  drag({450, 75}, {480, 95});
  QTest::keyClick(canvas_.get(), Qt::Key_Right);
  const std::vector<std::string> boxes =
      kttest::boxesDuring([this] { QTest::keyClick(canvas_.get(), Qt::Key_Delete); });
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(model_.Elements.Slot(cloud)->Rect, (ElementRect{330, 10, 570, 140}));
  EXPECT_EQ(stored(cloud), (ElementRect{0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD}));
  EXPECT_FALSE(model_.Elements.Slot(cloud)->IsFree());
}

}  // namespace
