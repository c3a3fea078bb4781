#include "console/helpers/bitmap_utils.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/test_root.h"

namespace {

using console::ResampleBitmap;

QImage filled(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Blue, green and red of a pixel.
std::array<int, 3> bgr(const QImage &image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return {qBlue(p), qGreen(p), qRed(p)};
}

const QRgb kMagenta = qRgb(255, 0, 255);

}  // namespace

TEST(BitmapColours, GreyCopyAndExactReplacement) {
  QImage source = filled(3, 1, qRgb(10, 20, 31));
  source.setPixel(1, 0, kMagenta);
  source.setPixel(2, 0, qRgb(254, 0, 255));  // one step off magenta
  const QImage grey = console::CreateGrayscaleBitmap(source);
  EXPECT_EQ(bgr(grey, 0, 0), (std::array<int, 3>{20, 20, 20}));
  EXPECT_EQ(bgr(grey, 1, 0), (std::array<int, 3>{170, 170, 170}));
  EXPECT_EQ(source.pixel(0, 0), qRgb(10, 20, 31));  // the source is unchanged

  // Windows colour values: red in the low byte.
  const QImage white = console::ReplaceBitmapColor(source, 0x00FF00FF, 0x00FFFFFF);
  EXPECT_EQ(bgr(white, 0, 0), (std::array<int, 3>{31, 20, 10}));
  EXPECT_EQ(bgr(white, 1, 0), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(bgr(white, 2, 0), (std::array<int, 3>{255, 0, 254}));
  // Red 10, green 20, blue 31 is 0x001F140A; it becomes blue 0x00FF0000.
  const QImage blue = console::ReplaceBitmapColor(source, 0x001F140A, 0x00FF0000);
  EXPECT_EQ(bgr(blue, 0, 0), (std::array<int, 3>{255, 0, 0}));
  EXPECT_TRUE(console::CreateGrayscaleBitmap(QImage()).isNull());
  EXPECT_TRUE(console::ReplaceBitmapColor(QImage(), 0, 0).isNull());
}

// The grey copy's four bytes per pixel in memory order: blue, green, red and a
// fourth byte of 0.
TEST(BitmapColours, GreyCopyStoresZeroInTheFourthByte) {
  struct Case {
    QRgb in;
    std::array<uint8_t, 4> bytes;
  };
  const Case cases[] = {
      {qRgb(10, 20, 31), {20, 20, 20, 0}},
      {qRgb(255, 255, 255), {255, 255, 255, 0}},
      {qRgb(0, 0, 0), {0, 0, 0, 0}},
      {qRgb(255, 0, 254), {169, 169, 169, 0}},
  };
  for (const Case &c : cases) {
    const QImage grey = console::CreateGrayscaleBitmap(filled(2, 2, c.in));
    ASSERT_EQ(grey.depth(), 32);
    for (int y = 0; y < 2; ++y) {
      const uchar *row = grey.constScanLine(y);
      for (int x = 0; x < 2; ++x) {
        const std::array<uint8_t, 4> got{row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
        EXPECT_EQ(got, c.bytes) << std::hex << c.in;
      }
    }
  }
}

TEST(Resample, WeightTablesOfThePart) {
  using W = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(console::ResampleWeights(3, 2, true), (W{{2730, 0}, {1365, 1365}, {2730, -1}}));
  EXPECT_EQ(console::ResampleWeights(3, 2, false), (W{{4096, 0}, {2048, 2048}, {4096, -1}}));
  EXPECT_EQ(console::ResampleWeights(2, 2, true), (W{{4096, -1}, {4096, -1}}));
}

TEST(Resample, ShrinkAndEnlargeGiveTheWeightedPixels) {
  // 3 pixels to 2: (30 x 2730 + 60 x 1365) x 4096 and (60 x 1365 + 90 x 2730)
  // x 4096, top bytes 39 and 79.
  QImage three(3, 1, QImage::Format_RGB32);
  three.setPixel(0, 0, qRgb(30, 30, 30));
  three.setPixel(1, 0, qRgb(60, 60, 60));
  three.setPixel(2, 0, qRgb(90, 90, 90));
  const QImage two = ResampleBitmap(nullptr, three, 2, 1, 0, 0);
  ASSERT_EQ(two.size(), QSize(2, 1));
  EXPECT_EQ(bgr(two, 0, 0), (std::array<int, 3>{39, 39, 39}));
  EXPECT_EQ(bgr(two, 1, 0), (std::array<int, 3>{79, 79, 79}));
  // 2 pixels to 3: 40, (40 + 80) x 2048 / 4096 = 60, 80.
  QImage pair(2, 1, QImage::Format_RGB32);
  pair.setPixel(0, 0, qRgb(40, 0, 0));
  pair.setPixel(1, 0, qRgb(80, 0, 0));
  const QImage wide = ResampleBitmap(nullptr, pair, 3, 1, 0, 0);
  ASSERT_EQ(wide.size(), QSize(3, 1));
  EXPECT_EQ(qRed(wide.pixel(0, 0)), 40);
  EXPECT_EQ(qRed(wide.pixel(1, 0)), 60);
  EXPECT_EQ(qRed(wide.pixel(2, 0)), 80);
  // Vertically: a column of 2 to 3 rows. Rows count from the bottom, so the
  // bottom source row is the first walked.
  QImage column(1, 2, QImage::Format_RGB32);
  column.setPixel(0, 0, qRgb(0, 100, 0));  // top
  column.setPixel(0, 1, qRgb(0, 200, 0));  // bottom
  const QImage tall = ResampleBitmap(nullptr, column, 1, 3, 0, 0);
  ASSERT_EQ(tall.size(), QSize(1, 3));
  EXPECT_EQ(qGreen(tall.pixel(0, 2)), 200);
  EXPECT_EQ(qGreen(tall.pixel(0, 1)), 150);
  EXPECT_EQ(qGreen(tall.pixel(0, 0)), 100);
  // A 2 x 2 block of one colour shrunk to 1 x 1: 2048 x 2048 four times is
  // exactly 2^24, so the colour stays.
  const QImage one = ResampleBitmap(nullptr, filled(2, 2, qRgb(77, 88, 99)), 1, 1, 0, 0);
  EXPECT_EQ(bgr(one, 0, 0), (std::array<int, 3>{99, 88, 77}));
}

TEST(Resample, SameSizeCopiesWithMagentaShowingTheBackground) {
  QImage picture(100, 50, QImage::Format_RGB32);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 100; ++x) picture.setPixel(x, y, qRgb(x, y, 7));
  }
  picture.setPixel(10, 5, kMagenta);
  picture.setPixel(99, 49, kMagenta);
  QImage background(100, 50, QImage::Format_RGB32);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 100; ++x) background.setPixel(x, y, qRgb(200, x, y));
  }
  const QImage copy = ResampleBitmap(&background, picture, 100, 50, 0, 0);
  ASSERT_EQ(copy.size(), QSize(100, 50));
  EXPECT_EQ(copy.pixel(0, 0), qRgb(0, 0, 7));
  EXPECT_EQ(copy.pixel(42, 17), qRgb(42, 17, 7));
  EXPECT_EQ(copy.pixel(10, 5), qRgb(200, 10, 5));  // the background under it
  EXPECT_EQ(copy.pixel(99, 49), qRgb(200, 99, 49));

  // Offsets: x moves the background column; rows are read from
  // 2 x ((60 - 50 + 1) / 2) - 4 = 6 up from the background's bottom, so the
  // picture's bottom row lies on the background's row 60 - 1 - 6 = 53 (top-down).
  QImage taller(120, 60, QImage::Format_RGB32);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 120; ++x) taller.setPixel(x, y, qRgb(100, x, y));
  }
  const QImage moved = ResampleBitmap(&taller, picture, 100, 50, 3, 4);
  EXPECT_EQ(moved.pixel(99, 49), qRgb(100, 102, 53));
  EXPECT_EQ(moved.pixel(10, 5), qRgb(100, 13, 53 - 44));
}

TEST(Resample, BelowTheBackgroundAndWithoutOneTransparentIsBlack) {
  const QImage allMagenta = filled(4, 4, kMagenta);
  const QImage black = ResampleBitmap(nullptr, allMagenta, 4, 4, 0, 0);
  EXPECT_EQ(black.pixel(1, 1), qRgb(0, 0, 0));
  const QImage halfBlack = ResampleBitmap(nullptr, allMagenta, 2, 2, 0, 0);
  EXPECT_EQ(halfBlack.pixel(0, 0), qRgb(0, 0, 0));
  // A y offset of 2 on an equal-height background: start is -2, so the two
  // bottom rows have no background under them.
  QImage background(4, 4, QImage::Format_RGB32);
  for (int y = 0; y < 4; ++y) background.setPixel(0, y, qRgb(10 * (y + 1), 0, 0));
  const QImage shifted = ResampleBitmap(&background, allMagenta, 4, 4, 0, 2);
  EXPECT_EQ(qRed(shifted.pixel(0, 3)), 0);  // bottom rows: nothing read
  EXPECT_EQ(qRed(shifted.pixel(0, 2)), 0);
  EXPECT_EQ(qRed(shifted.pixel(0, 1)), 40);  // the background's bottom row
  EXPECT_EQ(qRed(shifted.pixel(0, 0)), 30);
}

TEST(Resample, ShrinkOneWayGrowTheOtherIsRefused) {
  const QImage picture = filled(100, 50, qRgb(1, 2, 3));
  EXPECT_TRUE(ResampleBitmap(nullptr, picture, 50, 100, 0, 0).isNull());
  EXPECT_TRUE(ResampleBitmap(nullptr, picture, 120, 40, 0, 0).isNull());
  EXPECT_TRUE(ResampleBitmap(nullptr, QImage(), 10, 10, 0, 0).isNull());
  // Sizes are 16-bit: 65536 + 100 is 100.
  EXPECT_EQ(ResampleBitmap(nullptr, picture, 65536 + 100, 50, 0, 0).size(), QSize(100, 50));
}

TEST(BitmapToDib, HeaderColourTableAndBottomUpRows) {
  QImage rgb(3, 2, QImage::Format_RGB888);
  rgb.setPixel(0, 0, qRgb(1, 2, 3));    // top left
  rgb.setPixel(0, 1, qRgb(4, 5, 6));    // bottom left
  const std::vector<uint8_t> dib = console::BitmapToDib(rgb, console::kBiRgb);
  auto u32 = [&](size_t at) {
    return uint32_t(dib[at]) | uint32_t(dib[at + 1]) << 8 | uint32_t(dib[at + 2]) << 16 | uint32_t(dib[at + 3]) << 24;
  };
  ASSERT_EQ(dib.size(), 40u + 12u * 2u);  // rows of 9 bytes padded to 12
  EXPECT_EQ(u32(0), 40u);
  EXPECT_EQ(u32(4), 3u);
  EXPECT_EQ(u32(8), 2u);
  EXPECT_EQ(dib[12] | dib[13] << 8, 1);
  EXPECT_EQ(dib[14] | dib[15] << 8, 24);
  EXPECT_EQ(u32(16), 0u);
  EXPECT_EQ(u32(20), 24u);
  for (size_t at = 24; at < 40; ++at) EXPECT_EQ(dib[at], 0) << at;
  // The bottom row first, blue green red.
  EXPECT_EQ((std::vector<uint8_t>(dib.begin() + 40, dib.begin() + 43)), (std::vector<uint8_t>{6, 5, 4}));
  EXPECT_EQ((std::vector<uint8_t>(dib.begin() + 52, dib.begin() + 55)), (std::vector<uint8_t>{3, 2, 1}));

  QImage indexed(5, 1, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(9, 8, 7), qRgb(1, 1, 1)});
  indexed.fill(0);
  const std::vector<uint8_t> packed = console::BitmapToDib(indexed, console::kBiRgb);
  ASSERT_EQ(packed.size(), 40u + 256u * 4u + 8u);
  EXPECT_EQ(packed[14], 8);
  EXPECT_EQ((std::vector<uint8_t>(packed.begin() + 40, packed.begin() + 44)), (std::vector<uint8_t>{7, 8, 9, 0}));
  EXPECT_TRUE(console::BitmapToDib(rgb, console::kBiBitFields).empty());
  EXPECT_TRUE(console::BitmapToDib(QImage(), console::kBiRgb).empty());
}

TEST(BitmapLibrary, LoadsTheBmpFilesOfTheHomeFolder) {
  kttest::TestRoot root;
  const std::filesystem::path folder = root.path() + "/home/Bitmaps";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(filled(4, 3, qRgb(255, 0, 0)).save(QString::fromStdString((folder / "Router.bmp").string()), "BMP"));
  ASSERT_TRUE(filled(2, 2, qRgb(0, 0, 255)).save(QString::fromStdString((folder / "SWITCH.BMP").string()), "BMP"));
  std::ofstream(folder / "notes.txt") << "not a picture";
  std::ofstream(folder / "broken.bmp") << "not a picture either";
  console::BitmapLibrary library;
  EXPECT_EQ(library.LoadBitmapLibrary(root.path() + "/home/"), 0);
  ASSERT_EQ(library.Count(), 2);
  EXPECT_EQ(library.Entries()[0].Name, "Router");
  EXPECT_EQ(library.Entries()[1].Name, "SWITCH");
  ASSERT_NE(library.Find("Router"), nullptr);
  EXPECT_EQ(library.Find("Router")->size(), QSize(4, 3));
  EXPECT_EQ(library.Find("Router")->pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(library.Find("router"), nullptr);
  EXPECT_EQ(library.LoadBitmapLibrary(root.path() + "/nowhere/"), 0);
  EXPECT_EQ(library.Count(), 0);
}
