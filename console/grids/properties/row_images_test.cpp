// The Properties tab's row pictures: every image a page uses has a picture of
// its own meaning (no tile, no two meanings alike, sharp at scale 2), the
// shown rows carry their pictures on a light and on a dark palette, and the
// in-cell "..." and spin arrows take the palette's button text colour.
#include "console/grids/properties/row_images.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QTest>

#include <functional>
#include <map>
#include <set>

#include "console/grids/item_info.h"
#include "console/grids/properties/properties_grid.h"
#include "console/grids/properties/property_test_fixture.h"
#include "tests/qt_app.h"

namespace console {
namespace {

using properties::PropertyRow;
using properties::testing::PropertyPagesTest;
using Node = CPropertiesGrid::CTreeItem;

QPalette darkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
  p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  p.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
  p.setColor(QPalette::Highlight, QColor(0x2a, 0x5a, 0x9a));
  p.setColor(QPalette::HighlightedText, Qt::white);
  return p;
}

int distance(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

class RowImagesTest : public PropertyPagesTest {
 protected:
  void SetUp() override {
    kttest::qtApp();
    PropertyPagesTest::SetUp();
  }
  // The image indexes of every row of the pages the fixture has.
  std::set<int> usedImages() {
    std::set<int> used;
    std::function<void(const PropertyRow &)> walk = [&](const PropertyRow &row) {
      used.insert(row.Image);
      for (const auto &c : row.Children) walk(*c);
    };
    walk(*properties::BuildElementPage(model, device, Live));
    walk(*properties::BuildGraphPage(model, 0, properties::GraphTargetIds(model, 0), false, Live));
    properties::WorkspacePageSource source;
    source.Title = "Site";
    walk(*properties::BuildWorkspacePage(source, {"Sans"}));
    return used;
  }
};

TEST_F(RowImagesTest, EachUsedIndexHasAPictureOfItsOwnMeaning) {
  const std::vector<QPixmap> one = properties::PropertyRowImages(1.0);
  const std::vector<QPixmap> two = properties::PropertyRowImages(2.0);
  ASSERT_EQ(one.size(), size_t(properties::kRowImageCount));
  ASSERT_EQ(two.size(), one.size());
  const std::set<int> used = usedImages();
  EXPECT_GE(used.size(), 60u);
  std::map<QString, QImage> byMeaning;
  for (int i : used) {
    SCOPED_TRACE(i);
    ASSERT_GE(i, 0);
    ASSERT_LT(i, properties::kRowImageCount);
    const QString meaning = properties::RowImageMeaning(i);
    EXPECT_NE(meaning, "property");
    const QImage image = one[size_t(i)].toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.size(), QSize(16, 15));
    // A picture, not a tile: several colours and some transparency.
    std::set<QRgb> colours;
    int clear = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, y);
        if (qAlpha(c) == 0) ++clear;
        else colours.insert(c);
      }
    EXPECT_GE(colours.size(), 4u);
    EXPECT_GT(clear, 0);
    // One meaning, one picture; two meanings never alike.
    for (const auto &[other, picture] : byMeaning) EXPECT_NE(picture, image) << meaning.toStdString() << " / " << other.toStdString();
    byMeaning.emplace(meaning, image);
    // Drawn for scale 2, not blown up from scale 1.
    EXPECT_EQ(two[size_t(i)].devicePixelRatio(), 2.0);
    EXPECT_EQ(two[size_t(i)].size(), QSize(32, 30));
    const QImage big = two[size_t(i)].toImage();
    const QImage blown = image.scaled(32, 30);
    EXPECT_NE(big.convertToFormat(QImage::Format_ARGB32), blown);
  }
}

// True when `picture`, laid over `background`, shows somewhere in `area` of
// `shot` (nine pixels in ten alike), and the picture is not the background.
bool pictureShown(const QImage &shot, const QRect &area, const QImage &picture, const QColor &background) {
  QImage expected(picture.size(), QImage::Format_ARGB32);
  expected.fill(background);
  {
    QPainter p(&expected);
    p.drawImage(0, 0, picture);
  }
  int differing = 0;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x)
      if (distance(expected.pixelColor(x, y), background) > 30) ++differing;
  if (differing < 12) return false;  // nothing to see on this background
  const int all = expected.width() * expected.height();
  for (int oy = area.top(); oy + expected.height() <= area.bottom() + 1; ++oy)
    for (int ox = area.left(); ox + expected.width() <= area.right() + 1; ++ox) {
      int same = 0;
      for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
          if (distance(expected.pixelColor(x, y), shot.pixelColor(ox + x, oy + y)) <= 24) ++same;
      if (same * 10 >= all * 9) return true;
    }
  return false;
}

TEST_F(RowImagesTest, TheShownRowsCarryTheirPicturesAndTheCellButtonsFollowThePalette) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    CPropertiesGrid grid;
    if (dark) grid.setPalette(darkPalette());
    grid.resize(420, 700);
    grid.SetModel(&model);
    grid.SetLiveSource(Live);
    grid.show();
    grid.ShowProperties(-1, device);
    Node *group = grid.FindTargetRow(20);
    ASSERT_NE(group, nullptr);
    grid.Expand(group, grid.GetItemRow(group));
    const std::vector<QPixmap> pictures = properties::PropertyRowImages(grid.devicePixelRatioF());

    // The "..." of a browse cell and the arrows of a spin cell, in the selected row.
    auto cellControls = [&](const char *label, Node *from) {
      Node *row = grid.FindRow(label, from);
      EXPECT_NE(row, nullptr) << label;
      grid.SelectTreeItem(row);
      const QImage shot = grid.viewport()->grab().toImage();
      const qreal dpr = shot.devicePixelRatio();
      const QRect cell = grid.CellRect(grid.GetItemRow(row), 1);
      const QColor text = grid.palette().color(QPalette::ButtonText);
      const int stripWidth = row != nullptr && std::string(label) == "Picture"
                                 ? 20
                                 : grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
      const QRect strip(cell.right() + 1 - stripWidth, cell.top(), stripWidth, cell.height());
      // Inside the panel, clear of its frame: the dots or arrows stand out
      // from the panel on the side of the button text colour.
      const QColor panel = grid.palette().color(QPalette::Button);
      const int sign = text.lightness() > panel.lightness() ? 1 : -1;
      const QRect inside = strip.adjusted(4, 3, -4, -3);
      int inTextColour = 0;
      for (int y = int(inside.top() * dpr); y <= int(inside.bottom() * dpr); ++y)
        for (int x = int(inside.left() * dpr); x <= int(inside.right() * dpr); ++x)
          if ((shot.pixelColor(x, y).lightness() - panel.lightness()) * sign >= 70) ++inTextColour;
      return inTextColour;
    };
    EXPECT_GE(cellControls("Picture", nullptr), 3);  // browse: "..."
    EXPECT_GE(cellControls("Refresh Rate", group), 3);  // spin arrows

    grid.SelectTreeItem(grid.GetRootAt(0));
    QApplication::processEvents();
    const QImage shot = grid.viewport()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    int checked = 0;
    for (int r = grid.TopRow(); r < grid.GetItemCount() && grid.RowRect(r).top() < grid.viewport()->height(); ++r) {
      Node *node = grid.GetTreeItemAt(r);
      const int image = grid.GetItemInfo(node)->GetImage();
      if (image < 0) continue;
      SCOPED_TRACE(grid.LabelOf(node));
      const QRect cell = grid.CellRect(r, 0);
      const QRect area(int(cell.left() * dpr), int(cell.top() * dpr), int(cell.width() * dpr),
                       int(cell.height() * dpr));
      EXPECT_TRUE(pictureShown(shot, area, pictures[size_t(image)].toImage().convertToFormat(QImage::Format_ARGB32),
                               grid.palette().color(QPalette::Base)));
      ++checked;
    }
    EXPECT_GE(checked, 15);
#ifdef KT_SCREENSHOT_DIR
    QDir().mkpath(KT_SCREENSHOT_DIR);
    grid.grab().save(QString(KT_SCREENSHOT_DIR) + (dark ? "/properties_rows_dark.png" : "/properties_rows_light.png"));
#endif
  }
}

}  // namespace
}  // namespace console
