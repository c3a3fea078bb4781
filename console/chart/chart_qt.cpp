#include "console/chart/chart_qt.h"

#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "console/chart/chart_print.h"

namespace chart {

namespace {

// The memory DC's pixels as an image (a deep copy: the DC goes away).
QImage ImageOf(const platform::gdi::MemoryDc &dc) {
  const platform::gdi::Bitmap &b = dc.bitmap();
  QImage view(b.data(), b.width(), b.height(), b.stride(), QImage::Format_ARGB32_Premultiplied);
  QImage image = view.copy();
  image.setDevicePixelRatio(b.scale());
  return image;
}

// The printable area in pixels at `dpi`, and the painter on the page.
struct Page {
  int dpi = 0;
  QSize pixels;
};

Page PageOf(QPrinter &printer) {
  Page p;
  p.dpi = std::min(printer.resolution(), 300);
  const QRectF inches = printer.pageLayout().paintRect(QPageLayout::Inch);
  p.pixels = QSize(int(inches.width() * p.dpi), int(inches.height() * p.dpi));
  return p;
}

bool PutOnPage(QPrinter &printer, const QImage &image, std::string *error) {
  QPainter painter;
  if (!painter.begin(&printer)) {
    if (error) *error = "the printer could not be opened";
    return false;
  }
  // The painter works in printer pixels; the image covers the printable area.
  const QRect target(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
  painter.drawImage(target, image);
  painter.end();
  return true;
}

}  // namespace

QImage ChartImage(CGraph &chart, QSize size, int legendPosition, double scale) {
  if (size.isEmpty()) return {};
  platform::gdi::MemoryDc dc(size.width(), size.height(), scale);
  if (!dc.valid()) return {};
  chart.DrawGraph(dc, {0, 0, size.width(), size.height()}, legendPosition);
  return ImageOf(dc);
}

bool PrintChartAsShown(CGraph &chart, QPrinter &printer, std::string *error) {
  const Page page = PageOf(printer);
  QImage image = ChartImage(chart, page.pixels, 1);
  if (image.isNull()) {
    if (error) *error = "the page has no printable area";
    return false;
  }
  return PutOnPage(printer, image, error);
}

bool PrintChart(CGraph &chart, QPrinter &printer, std::string *error) {
  const Page page = PageOf(printer);
  if (page.pixels.isEmpty()) {
    if (error) *error = "the page has no printable area";
    return false;
  }
  platform::gdi::MemoryDc dc(page.pixels.width(), page.pixels.height());
  if (!dc.valid()) {
    if (error) *error = "no memory for the page";
    return false;
  }
  dc.FillRect({0, 0, page.pixels.width(), page.pixels.height()}, platform::gdi::RGB(255, 255, 255));
  TwipsDc twips(dc, page.dpi);
  const int width = twips.toTwips(page.pixels.width()), height = twips.toTwips(page.pixels.height());
  // A quarter inch kept free at the sides and top and an inch at the
  // bottom, where the axis labels go below the print area.
  chart.SetPrintArea(-(height - 1440), 360, width - 360, -360);
  chart.PrintGraph(twips);
  return PutOnPage(printer, ImageOf(dc), error);
}

}  // namespace chart
