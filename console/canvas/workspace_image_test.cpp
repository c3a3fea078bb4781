// The in-place text editor over a canvas and the workspace image.
#include <algorithm>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QTest>

#include <memory>
#include <string>

#include "console/canvas/html_editor.h"
#include "console/canvas/workspace.h"
#include "console/config/graph_store.h"
#include "console/config/workspace_store.h"
#include "console/render/workspace_fixture.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

namespace gdi = platform::gdi;

class CanvasImage : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    QDir().mkpath(KT_SCREENSHOT_DIR);
    fixture_ = canvas::testing::RichFixture(model_, 1);
  }
  std::unique_ptr<CWorkspace> show(int number = 1, int w = 640, int h = 480) {
    auto canvas = std::make_unique<CWorkspace>(number, nullptr, model_, state_);
    canvas->FillRenderModel = canvas::testing::FillRenderModel;
    canvas->ApplySettings(fixture_);
    canvas->SetTitle("Rich fixture");
    canvas->resize(w, h);
    canvas->show();
    QApplication::processEvents();
    return canvas;
  }
  int32_t textElement(const std::string &text) const {
    for (int32_t i = 0; i < model_.Elements.UsedBound(); ++i)
      if (model_.Elements.Slot(i)->DetailText == text) return i;
    return -1;
  }
  static std::string shot(const std::string &name) { return std::string(KT_SCREENSHOT_DIR) + "/" + name; }

  kttest::TestRoot root_;
  config::ConsoleModel model_;
  canvas::CanvasState state_;
  config::WorkspaceStoreRecord fixture_;
};

TEST_F(CanvasImage, EditorTypesSelectsAndStoresTheTextOnClosing) {
  // Large enough to hold the edited text at (620, 540)-(880, 590).
  auto canvas = show(1, 960, 640);
  const int32_t index = textElement("right <u>aligned</u>");
  ASSERT_GE(index, 0);
  CHtmlEditor *editor = canvas->OpenTextEditor(index);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(CHtmlEditor::Current(), editor);
  EXPECT_TRUE(editor->hasFocus() || !editor->isActiveWindow());
  editor->grab();
  const std::vector<gdi::Rect> rects = editor->CharRects();
  ASSERT_EQ(rects.size(), std::string("right <u>aligned</u>").size());
  // A click on the "r" puts the caret before it; typing and Backspace edit
  // there; the markup characters have no rectangle.
  EXPECT_EQ(rects[6].right - rects[6].left, 0);
  QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(rects[0].left + 2, (rects[0].top + rects[0].bottom) / 2));
  QTest::keyClicks(editor, "Hi<");
  QTest::keyClick(editor, Qt::Key_Backspace);
  EXPECT_EQ(editor->Text(), "Hright <u>aligned</u>");
  // Shift+Right twice selects "Hr", painted in the selection colour.
  QTest::keyClick(editor, Qt::Key_Left);
  QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
  editor->grab();
  const gdi::Rect h = editor->CharRects()[0];
  EXPECT_EQ(editor->Frame().pixelColor(h.left + 1, h.top + 1), QColor(192, 192, 255));
  editor->ToggleBold();
  EXPECT_EQ(editor->Text(), "<b>Hr</b>ight <u>aligned</u>");
  // Ctrl+C copies without markup; Ctrl+Z takes the bold off again.
  QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "Hr");
  QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(editor->Text(), "Hright <u>aligned</u>");
  editor->ApplyFontAttribute(canvas::FontAttribute::Face, "\"Courier New\"");
  const QImage open = canvas->grab().toImage();
  open.save(QString::fromStdString(shot("text_editor_open.png")));
  // The picture shows the open editor: its frame, pixel for pixel, where it
  // lies over the text, with the edited text's dark pixels in it.
  const QRect at = editor->geometry();
  ASSERT_TRUE(QRect(QPoint(0, 0), open.size()).contains(at)) << at.x() << "," << at.y();
  editor->grab();
  const QImage frame = editor->Frame();
  int differing = 0, dark = 0;
  for (int y = 0; y < at.height() && y < frame.height(); ++y)
    for (int x = 0; x < at.width() && x < frame.width(); ++x) {
      const QColor c = open.pixelColor(at.x() + x, at.y() + y);
      differing += c != frame.pixelColor(x, y);
      dark += c.lightness() < 100;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(dark, 20);

  canvas->CloseTextEditor();
  EXPECT_EQ(CHtmlEditor::Current(), nullptr);
  const std::string stored = model_.Elements.Slot(index)->DetailText;
  EXPECT_NE(stored.find("face=\"Courier New\""), std::string::npos) << stored;
  EXPECT_TRUE(canvas::HtmlTagsBalanced(stored));
}

TEST_F(CanvasImage, ItemsExtentKeepsTheNearMarginsOnTheFarSides) {
  // Items from (100, 50) to (500, 300) on workspace 2.
  canvas::testing::AddElement(
      model_, canvas::testing::Slot(config::kElementCloud, 2, {100, 50, 300, 200}, 0, 0, 0x00C07B7B));
  canvas::testing::AddElement(
      model_, canvas::testing::Slot(config::kElementLine, 2, {250, 280, 500, 300}, 1, 0, 0));
  CWorkspace empty(3, nullptr, model_, state_);
  EXPECT_EQ(empty.GetItemsExtent(), (config::ElementRect{0, 0, 0, 0}));
  CWorkspace two(2, nullptr, model_, state_);
  EXPECT_EQ(two.GetItemsBoundingRect(), (config::ElementRect{100, 50, 500, 300}));
  EXPECT_EQ(two.GetItemsExtent(), (config::ElementRect{0, 0, 600, 350}));
}

TEST_F(CanvasImage, RenderToBitmapFitsItemsAndGraphsUnderTheHeaderAndCopiesThem) {
  model_.Graphs.Grow(1);
  config::GraphRecord &g = model_.Graphs.Slots[0];
  g.GraphID = 0;
  g.Workspace = 1;
  g.Rect = {100, 200, 300, 280};
  g.WinBackColor = gdi::RGB(40, 90, 200);
  g.BackColor = gdi::RGB(230, 230, 120);
  g.ShowTitle = 1;
  std::strcpy(g.Name.data(), "ifInOctets");
  model_.Graphs.InUse = 1;
  auto canvas = show();
  canvas->SetGraphModeOverride(true, 2);
  EXPECT_EQ(canvas->GetItemsExtent(), (config::ElementRect{0, 0, 900, 600}));

  ASSERT_TRUE(canvas->CopyAllToClipboard());
  const QImage copied = QApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), QSize(900, 600));
  copied.save(QString::fromStdString(shot("workspace_image.png")));
  const QImage image = canvas->ItemsImage();
  ASSERT_EQ(image.size(), QSize(900, 600));

  // The items are scaled to fit under the header (its text's height and 4
  // pixels), centred across and at the top.
  gdi::MemoryDc probe(10, 10);
  probe.SelectFont({"Tahoma", 18, 400});
  const int headerBottom = probe.GetTextExtent("W").cy + 4;
  const double scale = std::min(900.0 / 900, double(600 - headerBottom) / 600);
  const int ox = int((900 - 900 * scale) / 2);
  const auto at = [&](int x, int y) { return QPoint(int(x * scale) + ox, int(y * scale) + headerBottom); };
  struct Probe {
    const char *what;
    QPoint at;
    QColor colour;
  } probes[] = {
      {"background", {3, 598}, QColor(0xEB, 0xF2, 0xFA)},
      {"graph plot colour", at(200, 260), QColor(230, 230, 120)},
      {"graph window colour right of its title", at(290, 200) + QPoint(0, 2), QColor(40, 90, 200)},
      {"cloud", at(450, 75), QColor(0x7B, 0x7B, 0xC0)},
  };
  for (const Probe &p : probes) {
    EXPECT_EQ(copied.pixelColor(p.at), p.colour) << p.what;
    EXPECT_EQ(image.pixelColor(p.at), p.colour) << p.what;
  }
  // The graph's frame: black on its left edge, give or take the rounding.
  const QPoint edge = at(100, 240);
  bool framed = false;
  for (int dx = -1; dx <= 1; ++dx) framed = framed || image.pixelColor(edge + QPoint(dx, 0)) == QColor(0, 0, 0);
  EXPECT_TRUE(framed) << "no frame at " << edge.x() << "," << edge.y();
  // The header's box is white with black text at the top centre.
  int dark = 0, white = 0;
  for (int x = 300; x < 600; ++x) {
    const QColor c = image.pixelColor(x, 10);
    dark += c.lightness() < 80;
    white += c == QColor(255, 255, 255);
  }
  EXPECT_GT(dark, 0);
  EXPECT_GT(white, 0);

  // Into a smaller target the image is scaled: the graph shrinks with it.
  gdi::MemoryDc half(450, 300 + headerBottom);
  canvas->RenderToBitmap(half, {0, 0, 450, 300 + headerBottom});
  const gdi::Bitmap &b = half.bitmap();
  const QImage small(b.data(), b.width(), b.height(), b.stride(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(small.pixelColor(100, headerBottom + 130), QColor(230, 230, 120));
}

}  // namespace
