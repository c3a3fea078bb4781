// The canvas on a screen with a device pixel ratio above 1 (QT_SCALE_FACTOR
// KT_SCALE_FACTOR: built twice, for 2 and for 1.5): the workspace is drawn at the
// screen's pixels, not drawn at 1x and stretched. A one-pixel line is two
// device pixels at 2x (one or two at 1.5), texts hold no blurred edge
// pixels, the 2x picture carries detail finer than a logical pixel, and every
// flat area lies where the 1x picture has it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "console/canvas/workspace.h"
#include "console/render/workspace_fixture.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

namespace gdi = platform::gdi;

// The first device pixel of logical coordinate v at `scale` (the DC's rule).
int devicePixel(int v, double scale) { return int(std::floor(v * scale + 0.5)); }

class CanvasDeviceScale : public ::testing::Test {
 protected:
  void SetUp() override {
    // Before the application exists: Qt reads it once.
    if (QCoreApplication::instance() == nullptr) setenv("QT_SCALE_FACTOR", KT_SCALE_FACTOR, 1);
    kttest::qtApp();
    QDir().mkpath(KT_SCREENSHOT_DIR);
    fixture_ = canvas::testing::RichFixture(model_, 1);
    canvas_ = std::make_unique<CWorkspace>(1, nullptr, model_, state_);
    canvas_->FillRenderModel = canvas::testing::FillRenderModel;
    canvas_->ApplySettings(fixture_);
    canvas_->SetTitle("Rich fixture");
    canvas_->resize(960, 640);
    canvas_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas_.get()));
    scale_ = canvas_->devicePixelRatioF();
    const QSize client = canvas_->ClientSize();
    // The same workspace drawn at 1x, as it was shown before and stretched.
    gdi::MemoryDc dc(client.width(), client.height());
    ASSERT_TRUE(dc.valid());
    canvas_->Render(dc);
    const gdi::Bitmap &b = dc.bitmap();
    oneX_ = QImage(b.data(), b.width(), b.height(), b.stride(), QImage::Format_ARGB32_Premultiplied)
                .convertToFormat(QImage::Format_RGB32);
    shown_ = canvas_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // Pixels of `image` in the logical rectangle `area` whose colour the 1x
  // picture of the area does not hold: the blurred steps between a glyph and
  // its ground.
  int blurredPixels(const QImage &image, const QRect &area) const {
    std::set<QRgb> palette;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) palette.insert(oneX_.pixel(x, y));
    int blurred = 0;
    for (int y = devicePixel(area.top(), scale_); y < devicePixel(area.bottom() + 1, scale_); ++y)
      for (int x = devicePixel(area.left(), scale_); x < devicePixel(area.right() + 1, scale_); ++x)
        blurred += palette.count(image.pixel(x, y)) == 0;
    return blurred;
  }

  kttest::TestRoot root_;
  config::ConsoleModel model_;
  canvas::CanvasState state_;
  config::WorkspaceStoreRecord fixture_;
  std::unique_ptr<CWorkspace> canvas_;
  double scale_ = 1;
  QImage oneX_;
  QImage shown_;
};

// Named by the scale, so that both builds' cases have names of their own.
class KT_SCALE_SUITE : public CanvasDeviceScale {};

TEST_F(KT_SCALE_SUITE, TheWorkspaceIsDrawnAtTheScreensPixels) {
  ASSERT_GT(scale_, 1.0) << "run with QT_SCALE_FACTOR above 1";
  ASSERT_EQ(shown_.size(), QSize(int(std::lround(960 * scale_)), int(std::lround(640 * scale_))));
  shown_.save(QString(KT_SCREENSHOT_DIR) + QString("/workspace_%1x.png").arg(scale_));

  // The title box's top edge, a one-pixel line at 1x across x = 100 near
  // y = 20; on the screen it is as high as one logical pixel's device pixels.
  int edge = -1;
  for (int y = 11; y < 30 && edge < 0; ++y)
    if (oneX_.pixel(100, y) != oneX_.pixel(100, y - 1) && oneX_.pixel(100, y) != oneX_.pixel(100, y + 1))
      edge = y;
  ASSERT_GE(edge, 0) << "no one-pixel line across x = 100";
  const QRgb line = oneX_.pixel(100, edge);
  const int column = devicePixel(100, scale_) + 1;
  int top = -1, rows = 0;
  for (int y = devicePixel(edge - 5, scale_); y < devicePixel(edge + 5, scale_); ++y)
    if (shown_.pixel(column, y) == line) {
      if (top < 0) top = y;
      ++rows;
    }
  EXPECT_EQ(top, devicePixel(edge, scale_));
  EXPECT_EQ(rows, devicePixel(edge + 1, scale_) - devicePixel(edge, scale_));
  if (scale_ == 2.0) {
    EXPECT_EQ(rows, 2);
  }

  // The texts: the bold title, the wrapped note, the right-aligned line and
  // the devices' names. Stretched smoothly, the 1x picture's glyph edges
  // turn into many in-between colours; drawn at the screen's pixels there
  // are (next to) none.
  const QRect texts[] = {{20, 20, 280, 60}, {620, 20, 260, 90}, {620, 540, 260, 50}, {640, 300, 120, 100}};
  const QImage stretched = oneX_.scaled(shown_.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  for (const QRect &area : texts) {
    const int sharp = blurredPixels(shown_, area), blurred = blurredPixels(stretched, area);
    EXPECT_GT(blurred, 100) << "the area holds no text: " << area.x() << "," << area.y();
    EXPECT_LE(sharp * 50, blurred) << area.x() << "," << area.y() << ": " << sharp << " blurred pixels";
  }

  // Nor is it the 1x picture as Qt stretches it onto this screen: the
  // glyphs are drawn anew at the screen's pixels.
  QImage stretchedByQt(shown_.size(), QImage::Format_RGB32);
  stretchedByQt.setDevicePixelRatio(scale_);
  {
    QPainter painter(&stretchedByQt);
    painter.drawImage(0, 0, oneX_);
  }
  int redrawn = 0;
  for (const QRect &area : texts)
    for (int y = devicePixel(area.top(), scale_); y < devicePixel(area.bottom() + 1, scale_); ++y)
      for (int x = devicePixel(area.left(), scale_); x < devicePixel(area.right() + 1, scale_); ++x)
        redrawn += shown_.pixel(x, y) != stretchedByQt.pixel(x, y);
  EXPECT_GT(redrawn, 500);

  // At 2x the picture is more than the 1x one doubled: glyph edges fall
  // inside logical pixels (a doubled picture has every 2 x 2 block of one
  // colour).
  if (scale_ == 2.0) {
    int split = 0;
    for (const QRect &area : texts)
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
          const QRgb c = shown_.pixel(2 * x, 2 * y);
          split += shown_.pixel(2 * x + 1, 2 * y) != c || shown_.pixel(2 * x, 2 * y + 1) != c ||
                   shown_.pixel(2 * x + 1, 2 * y + 1) != c;
        }
    EXPECT_GT(split, 200);
  }

  // Every logical coordinate is kept: where the 1x picture is flat (a pixel
  // and its eight neighbours of one colour), the screen shows that colour
  // all over the pixel's device pixels.
  int flat = 0, moved = 0;
  for (int y = 1; y + 1 < oneX_.height(); ++y)
    for (int x = 1; x + 1 < oneX_.width(); ++x) {
      const QRgb c = oneX_.pixel(x, y);
      bool same = true;
      for (int dy = -1; dy <= 1 && same; ++dy)
        for (int dx = -1; dx <= 1 && same; ++dx) same = oneX_.pixel(x + dx, y + dy) == c;
      if (!same) continue;
      ++flat;
      for (int py = devicePixel(y, scale_); py < devicePixel(y + 1, scale_); ++py)
        for (int px = devicePixel(x, scale_); px < devicePixel(x + 1, scale_); ++px)
          if (shown_.pixel(px, py) != c) {
            ++moved;
            py = px = 1 << 30;
          }
    }
  ASSERT_GT(flat, 400000);
  // Glyphs drawn at the finer size reach a little past their 1x outlines.
  EXPECT_LT(moved * 1000, flat * 5) << moved << " of " << flat << " flat pixels differ";
}

}  // namespace
