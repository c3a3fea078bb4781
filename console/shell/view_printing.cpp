#include "console/shell/view_printing.h"

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QWidget>

#include "console/canvas/workspace.h"
#include "console/shell/view_commands.h"
#include "console/widgets/print_font.h"
#include "core/targets.h"
#include "platform/gdi.h"
#include "platform/ui_message_box.h"

namespace console {

namespace ui = platform::ui;
namespace gdi = platform::gdi;

namespace {

constexpr const char *kNoPrinter = "Failed to create printer DC, have you got a default printer setup?";

void collectRows(const QAbstractItemModel &model, const QModelIndex &parent, std::vector<std::string> &rows) {
  for (int r = 0; r < model.rowCount(parent); ++r) {
    QStringList cells;
    for (int c = 0; c < model.columnCount(parent); ++c) cells << model.index(r, c, parent).data().toString();
    rows.push_back(cells.join("  ").toStdString());
    const QModelIndex child = model.index(r, 0, parent);
    if (model.hasChildren(child)) collectRows(model, child, rows);
  }
}

}  // namespace

ViewPrinting::ViewPrinting(QWidget *owner, std::function<CWorkspace *()> shownCanvas)
    : owner_(owner), shownCanvas_(std::move(shownCanvas)) {}

ViewPrinting::~ViewPrinting() = default;

QPrinter &ViewPrinting::Printer() {
  if (printer_ == nullptr) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

void ViewPrinting::SetSource(ui::WindowHandle source, int32_t kind) {
  kind_ = kind;
  sourceWindow_ = source;
  source_ = source == ui::kNoWindow ? nullptr : ui::objectOf(source);
}

QWidget *ViewPrinting::sourceWidget() const { return qobject_cast<QWidget *>(source_.data()); }

bool ViewPrinting::sourceGone() const {
  return kind_ != 0 && (source_.isNull() || !ui::IsWindow(sourceWindow_) || sourceWidget() == nullptr);
}

QSize ViewPrinting::ScreenDpi() const {
  const QWidget *canvas = shownCanvas_ ? shownCanvas_() : nullptr;
  const QWidget *from = canvas != nullptr ? canvas : owner_;
  return {std::max(1, from->logicalDpiX()), std::max(1, from->logicalDpiY())};
}

int32_t ViewPrinting::PreparePrinting(QPrinter &printer, PrintPageInfo &info) {
  info = PrintPageInfo{};
  if (kind_ < 0 || kind_ >= kPrintKindCount) {
    CTargets::ClientLog(LogError, "View: Unknown print source kind %i.", kind_);
    return -1;
  }
  if (sourceGone()) {
    CTargets::ClientLog(LogInfo, "View: The window to print (kind %i) was closed; printing cancelled.", kind_);
    return -1;
  }
  if (PrintKindIsOnePage(kind_)) return 1;
  if (!printer.isValid() || printer.height() <= 0) {
    ui::MessageBox(owner_, kNoPrinter, "Keltrane", ui::MB_OK | ui::MB_ICONERROR);
    return -1;
  }
  QWidget *window = sourceWidget();
  auto *source = dynamic_cast<PrintSource *>(window);
  const QSize screen = ScreenDpi();
  const QRect page(0, 0, printer.width() * screen.width() / std::max(1, printer.logicalDpiX()),
                   printer.height() * screen.height() / std::max(1, printer.logicalDpiY()));
  QFont font = window->font();
  int32_t lines = 0;
  if (source != nullptr) {
    font = source->PrintFont();
    lines = source->CountPrintLines(page);
  } else {
    if (auto *list = window->findChild<QAbstractItemView *>()) font = list->font();
    lines = static_cast<int32_t>(ItemViewRows(window).size());
  }
  const int height = QFontMetrics(PrintPixelFont(font)).height();
  info.LinesPerPage = PrintLinesPerPage(printer.height(), height, printer.logicalDpiY(), screen.height());
  info.Pages = PrintPageCount(lines, info.LinesPerPage);
  return info.Pages;
}

void ViewPrinting::printPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) {
  if (kind_ == 0) {
    CWorkspace *canvas = shownCanvas_ ? shownCanvas_() : nullptr;
    if (canvas == nullptr || page.isEmpty()) return;
    // The painter draws screen pixels scaled to the device's: the picture is
    // drawn at the device's own resolution (a printer's dots, a preview's
    // pixels), not stretched from the screen's, and held to 12 million
    // pixels (A4 at 300 dots per inch holds 8.7 million; finer printers get
    // about 350).
    const QTransform toDevice = painter.deviceTransform();
    double resolution = std::max(1.0, std::min(std::abs(toDevice.m11()), std::abs(toDevice.m22())));
    constexpr double kMaxPixels = 12.0e6;
    const double pixels = double(page.width()) * page.height() * resolution * resolution;
    if (pixels > kMaxPixels) resolution = std::max(1.0, resolution * std::sqrt(kMaxPixels / pixels));
    const int w = std::max(1, int(page.width() * resolution)), h = std::max(1, int(page.height() * resolution));
    gdi::MemoryDc dc(w, h);
    if (!dc.valid()) return;
    canvas->RenderToBitmap(dc, {0, 0, w, h}, resolution);
    const gdi::Bitmap &b = dc.bitmap();
    // A deep copy: a print preview keeps the image past this call, the DC
    // and its pixels do not outlive it.
    const QImage image =
        QImage(b.data(), b.width(), b.height(), b.stride(), QImage::Format_ARGB32_Premultiplied).copy();
    painter.drawImage(QRectF(page), image, QRectF(0, 0, w, h));
    return;
  }
  QWidget *window = sourceWidget();
  if (window == nullptr) return;
  if (auto *source = dynamic_cast<PrintSource *>(window)) {
    source->PrintPage(painter, page, info);
  } else if (PrintKindIsOnePage(kind_)) {
    // The window's picture, fitted to the page.
    const QPixmap picture = window->grab();
    if (picture.isNull()) return;
    const QSize fitted = picture.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), fitted), picture);
  } else {
    QFont font = window->font();
    if (auto *list = window->findChild<QAbstractItemView *>()) font = list->font();
    PrintTextRows(painter, page, font, window->windowTitle().toStdString(), ItemViewRows(window), info);
  }
}

void ViewPrinting::endPrinting() {
  if (!PrintKindHasEnd(kind_) || sourceGone()) return;
  if (auto *source = dynamic_cast<PrintSource *>(sourceWidget())) source->EndPrinting();
}

bool ViewPrinting::renderPages(QPrinter &printer, int32_t first, int32_t last) {
  PrintPageInfo info;
  const int32_t pages = PreparePrinting(printer, info);
  if (pages <= 0) return pages == 0;
  first = std::max(first, 1);
  last = std::min(last, pages);
  QPainter painter;
  if (first > last || !painter.begin(&printer)) return false;
  const QSize screen = ScreenDpi();
  // Screen pixels print at their screen size.
  const double sx = double(printer.logicalDpiX()) / screen.width(), sy = double(printer.logicalDpiY()) / screen.height();
  const QRect page(0, 0, static_cast<int>(printer.width() / sx), static_cast<int>(printer.height() / sy));
  bool printed = true;
  for (int32_t p = first; p <= last; ++p) {
    // A window closed while the pages print gets no more calls.
    if (sourceGone()) {
      CTargets::ClientLog(LogInfo, "View: The window being printed (kind %i) was closed; printing cancelled.", kind_);
      printed = false;
      break;
    }
    if (p > first) printer.newPage();
    info.Page = p;
    painter.save();
    painter.scale(sx, sy);
    printPage(painter, page, info);
    painter.restore();
  }
  painter.end();
  return printed;
}

bool ViewPrinting::PrintTo(QPrinter &printer, int32_t first, int32_t last) {
  const bool printed = renderPages(printer, first, last);
  endPrinting();
  return printed;
}

void ViewPrinting::Print() {
  QPrinter &printer = Printer();
  PrintPageInfo info;
  const int32_t pages = PreparePrinting(printer, info);
  if (pages <= 0) {
    if (pages == 0) CTargets::ClientLog(LogInfo, "View: Nothing to print (kind %i).", kind_);
    endPrinting();
    return;
  }
  // Every print starts with all pages (the range of the last one is gone).
  printer.setPrintRange(QPrinter::AllPages);
  printer.setFromTo(0, 0);
  bool go;
  if (AskPrinter) {
    go = AskPrinter(printer, pages);
  } else {
    QPrintDialog dialog(&printer, owner_);
    dialog.setMinMax(1, pages);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
    go = dialog.exec() == QDialog::Accepted;
  }
  if (!go) {
    endPrinting();
    return;
  }
  const bool range = printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0;
  const int32_t from = range ? printer.fromPage() : 1;
  const int32_t to = range && printer.toPage() > 0 ? printer.toPage() : pages;
  PrintTo(printer, from, to);
}

void ViewPrinting::PageSetup() {
  QPageSetupDialog dialog(&Printer(), owner_);
  dialog.setObjectName("PageSetupDialog");
  dialog.exec();
}

void ViewPrinting::PrintPreview() {
  QPrinter &printer = Printer();
  PrintPageInfo info;
  const int32_t pages = PreparePrinting(printer, info);
  if (pages <= 0) {
    if (pages == 0) CTargets::ClientLog(LogInfo, "View: Nothing to preview (kind %i).", kind_);
    endPrinting();
    return;
  }
  QPrintPreviewDialog dialog(&printer, owner_);
  dialog.setObjectName("PrintPreview");
  // The pages are drawn again whenever the preview asks; the end routine
  // runs once, when it closes.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, owner_,
                   [this](QPrinter *target) { renderPages(*target, 1, 1 << 30); });
  if (RunPreview) RunPreview(dialog);
  else dialog.exec();
  endPrinting();
}

std::vector<std::string> ViewPrinting::ItemViewRows(QWidget *window) {
  std::vector<std::string> rows;
  auto *list = window != nullptr ? window->findChild<QAbstractItemView *>() : nullptr;
  if (list == nullptr || list->model() == nullptr) return rows;
  collectRows(*list->model(), list->rootIndex(), rows);
  return rows;
}

void ViewPrinting::PrintTextRows(QPainter &painter, const QRect &page, const QFont &font, const std::string &title,
                                 const std::vector<std::string> &rows, const PrintPageInfo &info) {
  const QFont f = PrintPixelFont(font);
  painter.setFont(f);
  painter.setPen(Qt::black);
  const int line = QFontMetrics(f).height() + 3;
  const QString header = QString::fromStdString(title);
  painter.drawText(QRect(page.left(), page.top(), page.width(), line), Qt::AlignLeft | Qt::AlignVCenter, header);
  painter.drawText(QRect(page.left(), page.top(), page.width(), line), Qt::AlignRight | Qt::AlignVCenter,
                   QString("Page %1 of %2").arg(info.Page).arg(info.Pages));
  painter.drawLine(page.left(), page.top() + line, page.right(), page.top() + line);
  const size_t first = static_cast<size_t>(std::max(0, info.Page - 1)) * static_cast<size_t>(info.LinesPerPage);
  for (int32_t i = 0; i < info.LinesPerPage && first + static_cast<size_t>(i) < rows.size(); ++i) {
    const QRect at(page.left(), page.top() + (i + 2) * line, page.width(), line);
    painter.drawText(at, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(rows[first + static_cast<size_t>(i)]));
  }
}

}  // namespace console
