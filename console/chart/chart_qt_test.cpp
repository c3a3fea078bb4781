// The chart through Qt: as an image for a window, and printed to a PDF file
// that pdftoppm renders back to pixels, probed for the series colours.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPrinter>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "console/chart/chart.h"
#include "console/chart/chart_qt.h"

namespace {

using namespace chart;
using platform::gdi::RGB;

QGuiApplication &App() {
  static int argc = 1;
  static char name[] = "chart_qt_tests";
  static char *argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  return app;
}

const QRgb kGreen = qRgb(0, 180, 0), kRed = qRgb(220, 0, 0);

std::unique_ptr<CGraph> StatusChart(int type) {
  auto g = std::make_unique<CGraph>(type);
  g->SetGraphTitle("Host Status");
  g->SetLegend(0, "Up");
  g->SetLegend(1, "Down");
  g->SetDepthRatio(0.1);
  g->SetTickLimits(0, 10, 1);
  auto *s = new CGraphSeries;
  s->SetLabel("Hosts");
  s->SetData(0, 6);
  s->SetData(1, 3);
  g->AddSeries(s);
  g->SetColor(0, RGB(0, 180, 0));
  g->SetColor(1, RGB(220, 0, 0));
  return g;
}

// Pixels of each colour in the image, exactly.
std::map<QRgb, int> Histogram(const QImage &image) {
  std::map<QRgb, int> h;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) ++h[rgb.pixel(x, y) | 0xFF000000u];
  return h;
}

TEST(ChartQt, TheImageIsTheMemoryDcsDrawing) {
  App();
  auto g = StatusChart(Pie3DChart);
  QImage image = ChartImage(*g, QSize(300, 300));
  ASSERT_FALSE(image.isNull());
  std::map<QRgb, int> h = Histogram(image);
  EXPECT_GT(h[kGreen], 2 * 300);
  EXPECT_GT(h[kGreen], h[kRed]);
  EXPECT_GT(h[qRgb(255, 255, 255)], 300 * 300 / 2);
  EXPECT_TRUE(ChartImage(*g, QSize(0, 10)).isNull());
}

// On a screen of device pixel ratio 2 the chart is drawn at the screen's
// pixels: twice as many across and down, the image carrying the ratio, so
// the window shows it at the same logical size; the series keep their share
// of the picture, and its texts are sharp (no colour the 1x picture lacks).
TEST(ChartQt, AtScaleTwoTheChartIsDrawnAtTheScreensPixels) {
  App();
  auto g = StatusChart(BarChart);
  const QImage one = ChartImage(*g, QSize(300, 200));
  const QImage two = ChartImage(*g, QSize(300, 200), 1, 2.0);
  ASSERT_EQ(two.size(), QSize(600, 400));
  EXPECT_EQ(two.devicePixelRatio(), 2.0);
  EXPECT_EQ(two.deviceIndependentSize(), QSizeF(300, 200));
  std::map<QRgb, int> h1 = Histogram(one), h2 = Histogram(two);
  for (QRgb c : {kGreen, kRed}) {
    EXPECT_GT(h1[c], 100);
    EXPECT_NEAR(double(h2[c]) / (4.0 * h1[c]), 1.0, 0.1);
  }
  int foreign = 0;
  for (const auto &[colour, count] : h2) foreign += h1.count(colour) == 0 ? count : 0;
  EXPECT_EQ(foreign, 0);
}

// Prints one page to a PDF file and renders it back at 50 dots an inch.
QImage PrintedPage(const std::string &name, const std::function<bool(QPrinter &)> &print) {
  const std::string dir = KT_SCREENSHOT_DIR;
  std::filesystem::create_directories(dir);
  const std::string pdf = dir + "/" + name + ".pdf", prefix = dir + "/" + name;
  std::filesystem::remove(prefix + "-1.png");
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageSize(QPageSize(QPageSize::Letter));
    if (!print(printer)) return {};
  }
  const std::string command = "pdftoppm -r 50 -png '" + pdf + "' '" + prefix + "'";
  if (std::system(command.c_str()) != 0) return {};
  QImage page(QString::fromStdString(prefix + "-1.png"));
  return page;
}

TEST(ChartQt, PrintedPageShowsTheSeriesColours) {
  App();
  for (int type : {Pie3DChart, BarChart}) {
    auto g = StatusChart(type);
    std::string error;
    QImage page = PrintedPage("chart_print_" + std::to_string(type), [&](QPrinter &p) { return PrintChart(*g, p, &error); });
    ASSERT_FALSE(page.isNull()) << error;
    EXPECT_GT(page.width(), 300);  // 8.5 inches at 50 dots
    std::map<QRgb, int> h = Histogram(page);
    // Scaled and compressed, colours may drift a little: count near ones.
    auto near = [&](QRgb want) {
      int n = 0;
      for (auto [c, count] : h)
        if (std::abs(qRed(c) - qRed(want)) < 12 && std::abs(qGreen(c) - qGreen(want)) < 12 &&
            std::abs(qBlue(c) - qBlue(want)) < 12)
          n += count;
      return n;
    };
    EXPECT_GT(near(kGreen), 200) << type;
    EXPECT_GT(near(kRed), 100) << type;
    EXPECT_GT(near(kGreen), near(kRed)) << type;
  }
  // The screen drawing on the page, as the graph pane prints it.
  auto g = StatusChart(Pie3DChart);
  QImage page = PrintedPage("chart_print_as_shown", [&](QPrinter &p) { return PrintChartAsShown(*g, p); });
  ASSERT_FALSE(page.isNull());
  std::map<QRgb, int> h = Histogram(page);
  int green = 0;
  for (auto [c, count] : h)
    if (std::abs(qRed(c) - 0) < 12 && std::abs(qGreen(c) - 180) < 12 && std::abs(qBlue(c) - 0) < 12) green += count;
  EXPECT_GT(green, 1000);
}

}  // namespace
