// The device picture wizard: thumbnail placement, thumbnails drawn from the
// library's pictures (magenta shown white), the device's picture preselected,
// and "Finished" storing the chosen picture or none.
#include "console/wizards/picture_wizard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "console/config/element_table.h"
#include "console/helpers/bitmap_utils.h"
#include "tests/qt_app.h"

namespace wizards {
namespace {

TEST(PictureWizard, ThumbnailPlacementKeepsTheShapeCentred) {
  struct Case {
    int w, h;
    ThumbnailPlace want;
  };
  const Case cases[] = {
      {200, 100, {0, 25, 100, 50}}, {50, 100, {25, 0, 50, 100}}, {64, 64, {0, 0, 100, 100}},
      {300, 100, {0, 33, 100, 33}}, {10, 1000, {49, 0, 1, 100}}, {0, 10, {0, 0, 0, 0}},
  };
  for (const Case &c : cases) EXPECT_EQ(ThumbnailPlacement(c.w, c.h), c.want) << c.w << "x" << c.h;
}

QImage filled(int w, int h, QColor color) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

TEST(PictureWizard, ThumbnailsPreselectionAndFinished) {
  kttest::qtApp();
  QTemporaryDir home;
  ASSERT_TRUE(QDir(home.path()).mkpath("Bitmaps"));
  // A wide blue picture with a magenta left half, a tall red one, a square green one.
  QImage wide = filled(200, 100, QColor(0, 0, 255));
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) wide.setPixelColor(x, y, QColor(255, 0, 255));
  ASSERT_TRUE(wide.save(home.path() + "/Bitmaps/Wide.bmp"));
  ASSERT_TRUE(filled(50, 100, Qt::red).save(home.path() + "/Bitmaps/Tall.bmp"));
  ASSERT_TRUE(filled(64, 64, Qt::green).save(home.path() + "/Bitmaps/Square.bmp"));
  console::BitmapLibrary library;
  library.LoadBitmapLibrary(home.path().toStdString() + "/");
  ASSERT_EQ(library.Count(), 3);

  const QImage thumb = MakeThumbnail(*library.Find("Wide"));
  ASSERT_EQ(thumb.size(), QSize(100, 100));
  EXPECT_EQ(thumb.pixelColor(75, 50), QColor(0, 0, 255));    // the blue half
  EXPECT_EQ(thumb.pixelColor(25, 50), QColor(Qt::white));    // magenta shown white
  EXPECT_EQ(thumb.pixelColor(75, 10), QColor(Qt::white));    // above the 50 rows at y 25
  EXPECT_EQ(MakeThumbnail(*library.Find("Tall")).pixelColor(10, 50), QColor(Qt::white));
  EXPECT_EQ(MakeThumbnail(*library.Find("Tall")).pixelColor(50, 50), QColor(Qt::red));

  config::ElementTable elements;
  const int32_t device = elements.AllocElementSlot();
  elements.Slot(device)->Type = config::kElementDevice;
  elements.Slot(device)->Picture = "tall";  // any case
  {
    CWizEditPic wizard(nullptr, device, library, elements);
    wizard.open();
    QListWidget *list = wizard.PicturePage()->List();
    ASSERT_EQ(list->count(), 3);
    // Library order (by name): Square, Tall, Wide.
    EXPECT_EQ(list->item(0)->text(), "Square");
    EXPECT_EQ(list->item(2)->text(), "Wide");
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_FALSE(wizard.BackButton()->isVisible());
    EXPECT_EQ(wizard.NextButton()->text(), "Finished");
    QDir().mkpath(KT_SCREENSHOT_DIR);
    wizard.grab().save(QString(KT_SCREENSHOT_DIR) + "/picture_wizard.png");
    list->setCurrentRow(2);
    QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
  }
  EXPECT_EQ(elements.Slot(device)->Picture, "Wide");
  {
    // A picture no longer in the library: nothing selected; Finished removes it.
    elements.Slot(device)->Picture = "Gone";
    CWizEditPic wizard(nullptr, device, library, elements);
    wizard.open();
    EXPECT_TRUE(wizard.PicturePage()->List()->selectedItems().isEmpty());
    QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
  }
  EXPECT_EQ(elements.Slot(device)->Picture, "");
  {
    // Cancel leaves the device alone.
    elements.Slot(device)->Picture = "Square";
    CWizEditPic wizard(nullptr, device, library, elements);
    wizard.open();
    wizard.PicturePage()->List()->setCurrentRow(1);
    QTest::mouseClick(wizard.CancelButton(), Qt::LeftButton);
  }
  EXPECT_EQ(elements.Slot(device)->Picture, "Square");
}

}  // namespace
}  // namespace wizards
