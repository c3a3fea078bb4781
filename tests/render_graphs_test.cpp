// The sample graphs rendered by the render_graphs program: every file it
// names decodes as a 400 x 200 picture that is not blank and shows a series
// colour, the scale colour or the alarm fills.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "tests/test_root.h"

namespace {

using namespace platform::gdi;

// Runs a renderer and checks that it wrote `expected` pictures that decode
// and show a graph.
void CheckRenderer(const std::string &program, size_t expected) {
  kttest::TestRoot root;
  kttest::Child child(kttest::binPath(program), {KT_GRAPHS_DIR});
  ASSERT_EQ(child.wait(60000), 0) << child.output();

  std::istringstream lines(child.output());
  std::vector<std::string> files;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) files.push_back(line);
  ASSERT_EQ(files.size(), expected) << child.output();

  const std::set<COLORREF> marks = {RGB(0, 0, 200), RGB(0, 160, 0), RGB(0, 0, 0), RGB(0, 255, 0), RGB(255, 0, 0)};
  for (const std::string &file : files) {
    std::string error;
    Bitmap bitmap = Bitmap::load(file, &error);
    ASSERT_TRUE(bitmap.valid()) << file << ": " << error;
    EXPECT_EQ(bitmap.width(), 400) << file;
    EXPECT_EQ(bitmap.height(), 200) << file;
    std::set<COLORREF> colours;
    int marked = 0;
    for (int y = 0; y < bitmap.height(); ++y)
      for (int x = 0; x < bitmap.width(); ++x) {
        const COLORREF c = bitmap.pixel(x, y);
        colours.insert(c);
        marked += marks.count(c) ? 1 : 0;
      }
    EXPECT_GE(colours.size(), 3u) << file;
    EXPECT_GT(marked, 200) << file;
  }
}

TEST(RenderGraphs, EveryPictureDecodesAndShowsAGraph) { CheckRenderer("render_graphs", 10); }

// Drawn from real rings and summary files: a reader that found nothing would
// leave only the frame, which the series colours rule out below.
TEST(RenderGraphs, PicturesFromRealRingsAndSummaryFilesShowTheirSeries) {
  CheckRenderer("render_real_graphs", 8);
  for (const char *name : {"real_live_bare", "real_live_scales", "real_5min", "real_30min", "real_180min",
                           "real_1080min"}) {
    Bitmap bitmap = Bitmap::load(std::string(KT_GRAPHS_DIR) + "/" + name + ".png", nullptr);
    ASSERT_TRUE(bitmap.valid()) << name;
    int series = 0;
    for (int y = 0; y < bitmap.height(); ++y)
      for (int x = 0; x < bitmap.width(); ++x) series += bitmap.pixel(x, y) == RGB(0, 0, 200) ? 1 : 0;
    EXPECT_GT(series, 100) << name;
  }
}

}  // namespace
