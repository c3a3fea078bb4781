// The zone positions dialog on a screen of device pixel ratio 2
// (QT_SCALE_FACTOR 2): its hatch, picture and paths are drawn at the screen's
// pixels, not drawn at 1x and stretched. A one-pixel line is two device
// pixels high, the hatch's dots are 2 x 2 blocks, and a picture of stripes
// one picture pixel wide, shown at half its size, keeps its stripes in the
// device pixels (a 1x drawing has room for half of them only).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

#include "console/fence/fence_console.h"
#include "console/fence/workspace_preview.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

class StillConsole : public fence::FenceConsole {
 public:
  config::ConsoleModel &Model() override { return model; }
  int32_t ShownWorkspace() override { return 0; }
  std::string BackgroundPicture() override { return {}; }
  int32_t BackgroundStretch() override { return 2; }
  config::ElementRect BackgroundRect() override { return {0, 0, 1288, 600}; }
  int32_t AddControllerDevice(const config::ElementRect &, const std::string &, const std::string &) override { return -1; }
  void SelectElement(int32_t) override {}
  std::string HomePath() override { return "/opt/kt/"; }
  bool ViewExists() override { return false; }
  void SendToView(uint32_t, uintptr_t, intptr_t) override {}
  void PostToView(uint32_t, uintptr_t, intptr_t) override {}
  void PostToSideBar(uint32_t, uintptr_t, intptr_t) override {}
  void StartThreadWithViewMode(int32_t) override {}

  config::ConsoleModel model;
};

class ZoneDialogAtScale2 : public ::testing::Test {
 protected:
  void SetUp() override {
    // Before the application exists: Qt reads it once.
    if (QCoreApplication::instance() == nullptr) setenv("QT_SCALE_FACTOR", "2", 1);
    kttest::qtApp();
    fence::ClearFenceControllers(fence::FenceControllers());
  }
  void TearDown() override { fence::ClearFenceControllers(fence::FenceControllers()); }
  kttest::TestRoot root;
  StillConsole console;
};

TEST_F(ZoneDialogAtScale2, TheHatchPictureAndPathsAreDrawnAtTheScreensPixels) {
  fence::FenceControllerTable &table = fence::FenceControllers();
  fence::AddFenceController(table, "10.0.0.5", "");
  fence::AddEnergizerSlot(table, 0, 1);
  table.Entries[0].Energizers[0].Zones[0].Points = {{100, 100}, {300, 100}};
  // Black and white columns, one picture pixel each, in the right half of
  // the 1288 x 600 background: shown at zoom 0.5, two of them share one
  // logical pixel.
  const std::string picture = root.path() + "/stripes.png";
  QImage stripes(1288, 600, QImage::Format_RGB32);
  for (int x = 0; x < 1288; ++x)
    for (int y = 0; y < 600; ++y) stripes.setPixel(x, y, x < 644 ? qRgb(0, 200, 0) : (x % 2 ? 0xFFFFFFFFu : 0xFF000000u));
  ASSERT_TRUE(stripes.save(QString::fromStdString(picture)));

  fence::WorkspacePreview dialog(nullptr, console, picture, 0, 0, 0, {0, 0, 1288, 600});
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_EQ(dialog.devicePixelRatioF(), 2.0) << "run with QT_SCALE_FACTOR 2";
  ASSERT_FLOAT_EQ(dialog.Zoom(), 0.5f);
  const QImage shot = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QDir().mkpath(KT_SCREENSHOT_DIR);
  shot.save(QString(KT_SCREENSHOT_DIR) + "/fence_zone_dialog_2x.png");
  ASSERT_EQ(shot.size(), dialog.size() * 2);
  const QPoint o = dialog.Origin();

  // The red cross of the point (100, 100), at logical (o + 50, o + 50): its
  // horizontal bar, a one-pixel line, is two device rows high.
  const int column = 2 * (o.x() + 50 - 6);
  int top = -1, rows = 0;
  for (int y = 2 * (o.y() + 40); y < 2 * (o.y() + 60); ++y)
    if (shot.pixel(column, y) == qRgb(255, 0, 0)) {
      if (top < 0) top = y;
      ++rows;
    }
  EXPECT_EQ(top, 2 * (o.y() + 50));
  EXPECT_EQ(rows, 2);

  // The hatch above the picture: each black dot of the pattern is one
  // logical pixel, a 2 x 2 block of device pixels, eight logical pixels
  // apart.
  ASSERT_GT(o.y(), 4);
  int black = 0, blocks = 0;
  for (int x = 2 * 300; x < 2 * 316; ++x)
    for (int y = 2 * 2; y < 2 * 3; ++y) black += qGray(shot.pixel(x, y)) < 30;
  for (int x = 300; x < 316; ++x) {
    const QRgb c = shot.pixel(2 * x, 2 * 2);
    blocks += qGray(c) < 30 && shot.pixel(2 * x + 1, 2 * 2) == c && shot.pixel(2 * x, 2 * 2 + 1) == c &&
              shot.pixel(2 * x + 1, 2 * 2 + 1) == c;
  }
  EXPECT_EQ(black, 8);
  EXPECT_EQ(blocks, 2);

  // The picture's stripes: across a row of the right half every device
  // pixel is the next picture column, so black and white alternate.
  int changes = 0;
  const int y = 2 * (o.y() + 200);
  for (int x = 2 * (o.x() + 400); x < 2 * (o.x() + 600); ++x) changes += shot.pixel(x, y) != shot.pixel(x + 1, y);
  EXPECT_GE(changes, 390);
  // The green half is flat.
  EXPECT_EQ(shot.pixel(2 * (o.x() + 200), 2 * (o.y() + 200)), qRgb(0, 200, 0));
  dialog.CancelButton()->click();
}

}  // namespace
