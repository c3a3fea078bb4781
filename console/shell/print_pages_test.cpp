// The printed pages of the console's pictures and log lists, reached as a
// person reaches them: the workspace (print kind 0, Ctrl+P and File > Print
// Preview), a device's alarm tiles (1) and a graph's five bands (2) from the
// side bar's "Graphs" pane and its caption button, the "Graphs" window (18),
// the bottom bar's log list (20) and the Log Viewer (21). Each prints to a
// PDF file whose page is rendered as PNG (pdftoppm) into the build folder and
// probed; each preview is photographed as its window shows the page. The
// preview keeps what a page drew until it is shown again, so the pictures
// must outlive the drawing (scripts/print-sanitizers.sh runs these tests
// under AddressSanitizer).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QToolBar>
#include <QTabBar>
#include <QTest>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/canvas/workspace.h"
#include "console/config/console_model.h"
#include "console/config/layout_file.h"
#include "console/messages/print_messages.h"
#include "console/panes/alarm_list_grid.h"
#include "console/panes/alarm_list_window.h"
#include "console/panes/bottom_bar.h"
#include "console/panes/graphs/all_graphs.h"
#include "console/panes/graphs/graph_dialog.h"
#include "console/panes/logs/log_dialog.h"
#include "console/panes/logs/log_viewer.h"
#include "console/panes/target_list_window.h"
#include "console/panes/sidebar/graph_pane.h"
#include "console/panes/sidebar/side_bar.h"
#include "console/shell/alarm_lists_wiring.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "console/widgets/print_font.h"
#include "console/widgets/sizing_control_bar.h"
#include "core/logger_v2.h"
#include "core/shared_app_table.h"
#include "logger/daily_log.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tests/console_frame.h"
#include "tests/default_definition.h"
#include "tests/pdf_pages.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

namespace ui = platform::ui;

const config::ElementRect kDeviceRect = {300, 100, 340, 140};

std::string shotPath(const std::string &name) { return std::string(KT_SCREENSHOT_DIR) + "/" + name; }

bool isDark(QRgb c) { return qGray(c) < 110; }

int darkIn(const QImage &image, QRect band) {
  int dark = 0;
  band = band.intersected(image.rect());
  for (int y = band.top(); y <= band.bottom(); ++y)
    for (int x = band.left(); x <= band.right(); ++x) dark += isDark(image.pixel(x, y));
  return dark;
}

int colourIn(const QImage &image, QRect band, QColor want, int tolerance = 12) {
  int n = 0;
  band = band.intersected(image.rect());
  for (int y = band.top(); y <= band.bottom(); ++y)
    for (int x = band.left(); x <= band.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
           std::abs(c.blue() - want.blue()) <= tolerance;
    }
  return n;
}

// The distinct colours of an area (a page of garbage has hundreds).
int colours(const QImage &image, QRect area) {
  std::set<QRgb> seen;
  area = area.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); y += 2)
    for (int x = area.left(); x <= area.right(); x += 2) seen.insert(image.pixel(x, y) & 0xF0F0F0);
  return static_cast<int>(seen.size());
}

// The words of a printed page with their boxes in points (pdftotext -bbox).
struct PdfWord {
  std::string Text;
  double Left = 0, Right = 0;
  double Top = 0;
};
std::vector<PdfWord> pdfWords(const std::string &pdf, int page) {
  QProcess p;
  p.start("pdftotext",
          {"-bbox", "-f", QString::number(page), "-l", QString::number(page), QString::fromStdString(pdf), "-"});
  std::vector<PdfWord> out;
  if (!p.waitForFinished(20000)) return out;
  const QString html = QString::fromUtf8(p.readAllStandardOutput());
  static const QRegularExpression word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out.push_back({QTextDocumentFragment::fromHtml(m.captured(4)).toPlainText().toStdString(), m.captured(1).toDouble(),
                   m.captured(3).toDouble(), m.captured(2).toDouble()});
  }
  return out;
}

class PrintPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    // Each case joins the app table of its own root as a new aquirer app:
    // this process's view of the previous case's table (mapped once per
    // process, from the root it had then) and its log pipe go first, as
    // between the cross-process cases (tests/xproc_fixture.h).
    ResetSharedAppTableForTesting();
    LoggerResetForTesting();
    QDir().mkpath(KT_SCREENSHOT_DIR);
    kttest::ProgramsFolderAsHome();
    ASSERT_FALSE(HasFatalFailure());
    // The default definition at a zoom of 1, its graphs in a column on the
    // right, a device with one alarm target clear of them.
    config::LayoutContents c;
    ASSERT_NO_FATAL_FAILURE(kttest::DefaultDefinitionWithDevice(c, kDeviceRect));
    ASSERT_FALSE(c.Targets.empty());
    const config::ElementStoreRecord &device = c.Elements.front();
    config::TargetRecord alarm = c.Targets.front();
    int32_t id = 0;
    for (const config::TargetRecord &t : c.Targets) id = std::max(id, t.TargetId + 1);
    alarm.TargetId = id;
    alarm.Role = 1;
    alarm.GraphId = -1;
    alarm.Workspace = device.Workspace;
    config::SetText(alarm.Host, "127.0.0.1");
    config::SetText(alarm.Title, "disk alarm");
    c.Targets.push_back(alarm);
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);
    ASSERT_NO_FATAL_FAILURE(kttest::showFrame(neighbours_, view_, frame_, 1200, 900));
    side_ = dynamic_cast<CSideBarWindow *>(frame_->SideBar()->widget());
    ASSERT_NE(side_, nullptr);
    frame_->SideBar()->show();
    frame_->resizeDocks({frame_->SideBar()}, {340}, Qt::Horizontal);
    canvas_ = config::Model().Workspaces.ShownCanvas;
    ASSERT_NE(canvas_, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return canvas_->isVisible(); }, 5000));
    settle();
  }
  void TearDown() override {
    if (frame_ != nullptr) frame_->close();
    frame_.reset();
    LoggerResetForTesting();
    ResetSharedAppTableForTesting();
  }
  static void settle() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
  }
  // A person's click on the canvas (the window activated first, as the
  // window manager does).
  void clickCanvas(QPoint at) {
    kttest::clickCanvas(*frame_, canvas_, at);
    settle();
  }
  static QPoint centre(const config::ElementRect &r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
  // A click on a docking bar's caption button.
  static void clickCaption(CSizingControlBarG *bar, int index) {
    const QPoint at = bar->Button(index).GetRect().center();
    QTest::mouseMove(bar->Gripper(), at);
    QTest::mousePress(bar->Gripper(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(bar->Gripper(), Qt::LeftButton, {}, at);
    settle();
  }

  // Runs `ask` (what asks for the print), printing to `<name>.pdf` (A4,
  // full page, 300 pixels per inch); the first page as PNG.
  // `marginMm` > 0: the page's margins a person's printer keeps (the page
  // narrower than the full sheet).
  QImage printed(const std::string &name, int32_t kind, const std::function<void()> &ask, int *pages = nullptr,
                 double marginMm = 0) {
    const std::string pdf = shotPath(name + ".pdf");
    QFile::remove(QString::fromStdString(pdf));
    int32_t asked = 0;
    view_->Printing().AskPrinter = [&](QPrinter &printer, int32_t count) {
      asked = count;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdf));
      printer.setResolution(300);
      printer.setFullPage(marginMm <= 0);
      printer.setPageSize(QPageSize(QPageSize::A4));
      if (marginMm > 0) printer.setPageMargins(QMarginsF(marginMm, marginMm, marginMm, marginMm), QPageLayout::Millimeter);
      return true;
    };
    ask();
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked > 0; }, 10000)) << name;
    settle();
    view_->Printing().AskPrinter = nullptr;
    EXPECT_EQ(view_->Printing().Kind(), kind) << name;
    const int count = kttest::pdfPages(pdf);
    if (pages != nullptr) *pages = count;
    EXPECT_GE(count, 1) << name;
    return kttest::pdfPage(pdf, 1);
  }
  // Runs `ask` (what asks for the preview) and photographs the preview
  // window with its first page fitted in, as `<name>.png`; returns the
  // paper (the page where the preview's grey ground gives way).
  QImage previewed(const std::string &name, int32_t kind, const std::function<void()> &ask) {
    QImage shot;
    bool shown = false;
    view_->Printing().RunPreview = [&](QPrintPreviewDialog &dialog) {
      shown = true;
      auto *widget = dialog.findChild<QPrintPreviewWidget *>();
      ASSERT_NE(widget, nullptr);
      dialog.resize(700, 1000);
      dialog.show();
      widget->setViewMode(QPrintPreviewWidget::SinglePageView);
      widget->updatePreview();
      widget->fitInView();
      settle();
      // Memory used meanwhile (as the console's other windows do) before
      // the preview draws its kept page again.
      std::vector<std::unique_ptr<char[]>> churn;
      for (int i = 0; i < 16; ++i) {
        churn.emplace_back(new char[4 << 20]);
        std::memset(churn.back().get(), 0x5A, 4 << 20);
      }
      widget->update();
      settle();
      shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
      dialog.reject();
    };
    ask();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, 10000)) << name;
    view_->Printing().RunPreview = nullptr;
    EXPECT_EQ(view_->Printing().Kind(), kind) << name;
    if (shot.isNull()) return shot;
    EXPECT_TRUE(shot.save(QString::fromStdString(shotPath(name + ".png"))));
    const QRgb ground = shot.pixel(2, 2);
    const int w = shot.width(), h = shot.height();
    int top = 0, bottom = h - 1;
    while (top < h - 1 && shot.pixel(w / 2, top) == ground) ++top;
    while (bottom > top && shot.pixel(w / 2, bottom) == ground) --bottom;
    const int y = (top + bottom) / 2;
    int left = 0, right = w - 1;
    while (left < w - 1 && shot.pixel(left, y) == ground) ++left;
    while (right > left && shot.pixel(right, y) == ground) --right;
    // Inside the page's frame and shadow.
    return shot.copy(QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(3, 3, -6, -6));
  }
  // A previewed page that shows what was drawn: ink near its top, and few
  // colours (freed pixels read back show hundreds).
  static void checkShown(const QImage &paper, const char *what, bool white = true) {
    ASSERT_FALSE(paper.isNull()) << what;
    ASSERT_GT(paper.width(), 300) << what;
    EXPECT_GT(darkIn(paper, QRect(0, 0, paper.width(), paper.height() / 4)), 20) << what;
    EXPECT_LT(colours(paper, paper.rect()), 64) << what;
    if (!white) return;
    // White paper under the drawing.
    EXPECT_GT(colourIn(paper, paper.rect(), Qt::white, 8), paper.width() * paper.height() / 2) << what;
  }

  kttest::TestRoot root_;
  kttest::RecordingNeighbours neighbours_;
  CKTRsdiView *view_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
  CWorkspace *canvas_ = nullptr;
  CSideBarWindow *side_ = nullptr;
};


// Ctrl+P prints the shown workspace on one page in its colour; File > Print
// Preview shows the same page, also when it is drawn again later.
TEST_F(PrintPagesTest, TheWorkspacePrintsAndPreviewsItsPicture) {
  canvas_->SetBackColor(0x0000C0FF);  // orange
  const QColor orange(0xFF, 0xC0, 0x00);
  const QImage page = printed("print_kind0_workspace", 0, [this] {
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    frame_->UpdateCommands();
    QTest::keyClick(frame_->windowHandle(), Qt::Key_P, Qt::ControlModifier);
  });
  ASSERT_FALSE(page.isNull());
  EXPECT_GT(colourIn(page, QRect(0, page.height() / 2, page.width(), page.height() / 2), orange),
            page.width() * page.height() / 4);
  // Drawn at the printer's 300 dots per inch, not a screen's picture
  // stretched: the page's picture is 2480 pixels wide.
  QProcess images;
  images.start("pdfimages", {"-list", QString::fromStdString(shotPath("print_kind0_workspace.pdf"))});
  ASSERT_TRUE(images.waitForFinished(20000));
  const QStringList lines = QString::fromUtf8(images.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 3) << "no picture on the page";
  const QStringList fields = lines[2].simplified().split(' ');
  ASSERT_GE(fields.size(), 5);
  EXPECT_GE(fields[3].toInt(), 2400) << lines[2].toStdString();
  // Scaled to the page: the items (what is not the workspace's colour)
  // reach across the page or down it, and begin right under the header at
  // the top of the page, not in its middle.
  int left = page.width(), right = -1, top = page.height(), bottom = -1;
  // (The page's last pixels at its edges may be paper: they are left out.)
  for (int y = 31; y < page.height() - 4; ++y)
    for (int x = 4; x < page.width() - 4; ++x)
      if (const QColor c = page.pixelColor(x, y);
          std::abs(c.red() - orange.red()) + std::abs(c.green() - orange.green()) + std::abs(c.blue() - orange.blue()) > 120) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // The items and their margins (as wide on the far side as on the near
  // one) fill the page's width, or its height under the header.
  const config::ElementRect items = canvas_->GetItemsBoundingRect(), extent = canvas_->GetItemsExtent();
  const double across = double(items.Right - items.Left) / extent.Right;
  const double down = double(items.Bottom - items.Top) / extent.Bottom;
  const bool fitsAcross = std::abs(double(right - left) / page.width() - across) < 0.03;
  const bool fitsDown = std::abs(double(bottom - top) / (page.height() - 30) - down) < 0.03;
  EXPECT_TRUE(fitsAcross || fitsDown) << left << "-" << right << " x " << top << "-" << bottom;
  EXPECT_LT(top, page.height() / 8);
  const QImage shown = previewed("preview_kind0_workspace", 0, [this] {
    frame_->UpdateCommands();
    ASSERT_TRUE(kttest::clickMenuCommand(*frame_, 57609));
  });
  checkShown(shown, "previewed", false);
  // The paper's lower half is the workspace's colour.
  const QRect lower(0, shown.height() / 2, shown.width(), shown.height() / 4);
  EXPECT_GT(colourIn(shown, lower, orange, 20), lower.width() * lower.height() * 3 / 4);
}

// The side bar's "Graphs" pane: a graph's five bands (kind 2) and a device's
// alarm tiles (kind 1), printed and previewed from the pane's tool bar and
// the bar's caption button.
TEST_F(PrintPagesTest, TheGraphPanePrintsAndPreviewsTheBandsAndTheTiles) {
  config::ConsoleModel &m = config::Model();
  CAllGraphHolder *pane = side_->GraphPane();
  side_->ShowTab(CSideBarWindow::kGraphsTab);
  clickCanvas(centre(m.Graphs.Slots[0].Rect));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->BandColumn() != nullptr && pane->BandColumn()->HasBands(); }, 10000));
  auto *bar = dynamic_cast<CSizingControlBarG *>(frame_->SideBar());
  ASSERT_NE(bar, nullptr);
  const auto checkBands = [](const QImage &page, const char *what) {
    ASSERT_FALSE(page.isNull()) << what;
    // The title line, then the bands' black frames 25 pixels in (at the
    // page's scale), over most of the page below the legend.
    const double scale = page.width() / 794.0;
    EXPECT_GT(darkIn(page, QRect(0, 0, page.width(), int(40 * scale))), 30) << what;
    const int top = page.height() / 6, height = page.height() - top - 10;
    const int frameX = int(25 * scale);
    EXPECT_GT(darkIn(page, QRect(frameX - 2, top, 5, height)), height / 2) << what;
    EXPECT_LT(colours(page, QRect(0, top, page.width(), height)), 40) << what;
  };
  checkBands(printed("print_kind2_graph_pane", CAllGraphHolder::kGraphPrintKind,
                     [&] { QTest::mouseClick(pane->CommandButton(CAllGraphHolder::kGraphPrint), Qt::LeftButton); }),
             "printed");
  checkShown(previewed("preview_kind2_graph_pane", CAllGraphHolder::kGraphPrintKind,
                       [&] { clickCaption(bar, CSizingControlBarG::kPrintPreview); }),
             "previewed");

  // The device: its alarm tile, framed in black under the title.
  clickCanvas(centre(kDeviceRect));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->CurrentView() == CAllGraphHolder::View::Device; }, 10000));
  const auto checkTiles = [](const QImage &page, const char *what) {
    ASSERT_FALSE(page.isNull()) << what;
    const double scale = page.width() / 794.0;
    EXPECT_GT(darkIn(page, QRect(0, 0, page.width(), int(45 * scale))), 30) << what;
    // Tile 0 at 25, 50 - (width - 25), 150: its frame's top and bottom lines.
    const QRect top(int(60 * scale), int(48 * scale), int(600 * scale), int(5 * scale) + 1);
    const QRect bottom(int(60 * scale), int(147 * scale), int(600 * scale), int(5 * scale) + 1);
    EXPECT_GT(darkIn(page, top), int(500 * scale)) << what;
    EXPECT_GT(darkIn(page, bottom), int(500 * scale)) << what;
    EXPECT_LT(colours(page, QRect(int(30 * scale), int(55 * scale), int(700 * scale), int(90 * scale))), 40) << what;
  };
  checkTiles(printed("print_kind1_alarm_tiles", CAllGraphHolder::kTilesPrintKind,
                     [&] { QTest::mouseClick(pane->CommandButton(CAllGraphHolder::kTilesPrint), Qt::LeftButton); }),
             "printed");
  checkShown(previewed("preview_kind1_alarm_tiles", CAllGraphHolder::kTilesPrintKind,
                       [&] { QTest::mouseClick(pane->CommandButton(CAllGraphHolder::kTilesPrintPreview), Qt::LeftButton); }),
             "previewed");
}

// The "Graphs" window a Detach opens: its five bands on one page (kind 18).
TEST_F(PrintPagesTest, TheGraphsWindowPrintsAndPreviewsItsFiveBands) {
  CGraphDialog *window = CGraphDialog::Open(0, canvas_);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  settle();
  const auto check = [](const QImage &page, const char *what) {
    ASSERT_FALSE(page.isNull()) << what;
    const double scale = page.width() / 794.0;
    EXPECT_GT(darkIn(page, QRect(0, 0, page.width(), int(40 * scale))), 30) << what;
    const int top = page.height() / 6, height = page.height() - top - 10;
    EXPECT_GT(darkIn(page, QRect(int(25 * scale) - 2, top, 5, height)), height / 2) << what;
    EXPECT_LT(colours(page, QRect(0, top, page.width(), height)), 40) << what;
  };
  check(printed("print_kind18_graphs_window", CGraphDialog::kPrintKind,
                [&] { ASSERT_TRUE(kttest::clickToolButton(*window, window->CommandAction(CGraphDialog::kCmdPrint))); }),
        "printed");
  checkShown(previewed("preview_kind18_graphs_window", CGraphDialog::kPrintKind,
                  [&] { ASSERT_TRUE(kttest::clickToolButton(*window, window->CommandAction(CGraphDialog::kCmdPrintPreview))); }),
        "previewed");
  window->close();
  settle();
}

// A printed page of a log list: the header, then rows of the list's font at
// its screen size, `rows` of them holding text, nothing below; every text
// inside its column (the type, time and source columns as wide as on screen,
// the message the rest of the page).
void checkLogPage(const QImage &page, const logs::CLogViewer &list, int rows, const char *what) {
  ASSERT_FALSE(page.isNull()) << what;
  ASSERT_NEAR(page.width(), 794, 2) << what;  // A4 at 96 pixels per inch: screen pixels at their size
  const int h = QFontMetrics(PrintPixelFont(list.font())).height();
  const int step = h + 3;
  const int lefts[5] = {0, 16, 16 + list.columnWidth(1), 16 + list.columnWidth(1) + list.columnWidth(2),
                        16 + list.columnWidth(1) + list.columnWidth(2) + list.columnWidth(3)};
  // The header's dark band, one line high.
  EXPECT_GT(darkIn(page, QRect(lefts[4] + 2, 1, 40, h - 2)), 40 * (h - 2) / 2) << what;
  EXPECT_EQ(darkIn(page, QRect(lefts[4] + 2, h + 2, 40, 1)), 0) << what;
  for (int k = 1; k <= rows; ++k) {
    const QRect band(0, step * k + 1, page.width(), step - 2);
    for (int c = 2; c <= 4; ++c)  // time, source and message texts in their cells
      EXPECT_GT(darkIn(page, QRect(lefts[c] + 2, band.top(), c == 4 ? 200 : lefts[c + 1] - lefts[c] - 4, band.height())),
                5)
          << what << " row " << k << " column " << c;
    for (int c = 2; c <= 4; ++c)  // nothing across a column's left edge
      EXPECT_EQ(darkIn(page, QRect(lefts[c] - 1, band.top(), 3, band.height())), 0) << what << " row " << k << " edge " << c;
  }
  // Below the last row with text: no text down to the page's foot.
  EXPECT_EQ(darkIn(page, QRect(0, step * (rows + 1) + 1, page.width(), page.height() - step * (rows + 1) - 1)), 0)
      << what;
}

// Lines of today's daily log file as the log writer stores them.
void writeTodaysLog(int count) {
  platform::paths::ensureFolder(ktlog::DailyLogFolder());
  const std::string path = ktlog::DailyLogFilePath(platform::clock::wallTime());
  std::string bytes;
  for (int i = 0; i < count; ++i)
    bytes += std::string("Info\t") + (i % 2 == 0 ? "Client" : "Aquirer") + "\t10:58:58 PM 12/28/2026\tline " +
             std::to_string(i) + " of today's log\r\n";
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// The Log Viewer prints its list in the list's own font:
// 130 lines give three pages, the first full; its preview shows the same.
TEST_F(PrintPagesTest, TheLogViewerPrintsItsRowsReadably) {
  writeTodaysLog(130);
  // The window as Aquirer > Logs opens it, printing through the view.
  auto *viewer = new logs::CLogDialog(frame_.get(), view_->Window());
  viewer->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->List()->RowCount() >= 130; }, 5000)) << viewer->List()->RowCount();
  const logs::CLogViewer &list = *viewer->List();
  // The time column is as wide as its text.
  EXPECT_LE(QFontMetrics(list.font()).horizontalAdvance(list.CellText(0, 2)) + 6, list.columnWidth(2));
  // Lines per page from the font's height, as the view counts them for an
  // A4 page at 300 pixels per inch: 3508 / ((h + 3) x 300 / 96), less 2.
  const int h = QFontMetrics(PrintPixelFont(list.font())).height();
  const int perPage = static_cast<int>(3508.0 / ((h + 3) * 300.0 / 96.0)) - 2;
  int pages = 0;
  const QImage page = printed("print_kind21_log_viewer", logs::CLogDialog::kPrintKind,
                              [&] { ASSERT_TRUE(kttest::clickToolButton(*viewer, viewer->CommandAction(logs::CLogDialog::kPrint))); }, &pages);
  EXPECT_EQ(pages, (list.RowCount() + perPage - 1) / perPage);
  checkLogPage(page, list, perPage, "printed");
  // The type, time and source texts centred in their columns as on screen:
  // every "Client" and "Aquirer" of the page centred under "Source".
  const std::vector<PdfWord> words = pdfWords(shotPath("print_kind21_log_viewer.pdf"), 1);
  double header = -1;
  int sources = 0;
  for (const PdfWord &w : words)
    if (w.Text == "Source") header = (w.Left + w.Right) / 2;
  ASSERT_GT(header, 0) << "no Source caption";
  for (const PdfWord &w : words) {
    if (w.Text != "Client" && w.Text != "Aquirer") continue;
    ++sources;
    EXPECT_NEAR((w.Left + w.Right) / 2, header, 1.5) << w.Text << " at " << w.Left << "-" << w.Right;
  }
  EXPECT_EQ(sources, perPage);
  checkShown(previewed("preview_kind21_log_viewer", logs::CLogDialog::kPrintKind,
                       [&] { ASSERT_TRUE(kttest::clickToolButton(*viewer, viewer->CommandAction(logs::CLogDialog::kPrintPreview))); }),
             "previewed");
  viewer->close();
  settle();
}

// The Log Viewer prints long messages whole: an alarm's state change
// ("... status changed from 'OK' to 'Critical', info '...'") longer than the
// page's Message column goes on over further lines of its row, a row the
// page's end interrupts goes on at the top of the next page, and the type
// cell keeps the new state's colour. Read back from the PDF column by
// column, every message is there whole, its new state with it.
TEST_F(PrintPagesTest, TheLogViewerWrapsLongMessagesOntoFurtherLinesOfTheirRows) {
  platform::paths::ensureFolder(ktlog::DailyLogFolder());
  const std::string path = ktlog::DailyLogFilePath(platform::clock::wallTime());
  const char *const states[] = {"OK", "Critical", "Warning", "Unknown"};
  std::vector<std::string> messages;
  std::string bytes;
  constexpr int kRows = 70;
  for (int i = 0; i < kRows; ++i) {
    // Two, three and four lines of the column; every fifth with a word
    // longer than the column (a path), broken between its characters.
    std::string info = "snmpd answered in " + std::to_string(10 + i) + " ms with Result :24588500000";
    for (int k = 0; k < i % 3; ++k) info += " after the retry number " + std::to_string(k + 2) + " of the poll";
    if (i % 5 == 0) info += " /srv/shares/engineering/projects/branch-office/reports/quarterly/volume-usage-" +
                            std::to_string(i) + "/summary-of-the-whole-year.csv";
    const std::string message = "Target 'disk usage of the file server volume " + std::to_string(i) +
                                "' on host 'fileserver.branch' status changed from '" + states[(i + 3) % 4] + "' to '" +
                                states[i % 4] + "', info '" + info + "', TargetID {" + std::to_string(100 + i) + "}";
    messages.push_back(message);
    bytes += "Info\tAlarm\t10:58:58 PM 12/28/2026\t" + message + "\r\n";
  }
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
  auto *viewer = new logs::CLogDialog(frame_.get(), view_->Window());
  viewer->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->List()->RowCount() >= kRows; }, 5000)) << viewer->List()->RowCount();
  const logs::CLogViewer &list = *viewer->List();
  int pages = 0;
  const QImage page = printed("print_kind21_log_viewer_long_messages", logs::CLogDialog::kPrintKind,
                              [&] { ASSERT_TRUE(kttest::clickToolButton(*viewer, viewer->CommandAction(logs::CLogDialog::kPrint))); }, &pages);
  ASSERT_FALSE(page.isNull());
  // More lines than rows: the pages the wrapped rows take.
  const int h = QFontMetrics(PrintPixelFont(list.font())).height();
  const int perPage = static_cast<int>(3508.0 / ((h + 3) * 300.0 / 96.0)) - 2;
  EXPECT_GT(pages, (kRows + perPage - 1) / perPage);
  const std::string pdf = shotPath("print_kind21_log_viewer_long_messages.pdf");
  const std::vector<PdfWord> first = pdfWords(pdf, 1);
  double messageLeft = -1;
  for (const PdfWord &w : first)
    if (w.Text == "Message") messageLeft = w.Left;
  ASSERT_GT(messageLeft, 0) << "no Message caption";
  // The Message column's words, page by page, line by line: each message
  // reads whole from the lines of its row, across a page's end too.
  QString column;
  int breaks = 0;
  for (int p = 1; p <= pages; ++p) {
    std::vector<PdfWord> words = pdfWords(pdf, p);
    std::sort(words.begin(), words.end(), [](const PdfWord &a, const PdfWord &b) {
      return std::abs(a.Top - b.Top) > 2 ? a.Top < b.Top : a.Left < b.Left;
    });
    // A page that begins inside a row: its first line holds no "Target".
    for (const PdfWord &w : words)
      if (w.Left >= messageLeft - 2 && w.Text != "Message") {
        breaks += w.Text != "Target";
        break;
      }
    for (const PdfWord &w : words)
      if (w.Left >= messageLeft - 2 && w.Text != "Message") column += QString::fromStdString(w.Text);
  }
  // (The PDF's ligatures read back as their letters.)
  column = column.normalized(QString::NormalizationForm_KC);
  EXPECT_GT(breaks, 0) << "no row went on over a page's end";
  EXPECT_EQ(column.count(QString::fromUtf8("\u2026")), 0) << column.toStdString();
  for (const std::string &message : messages) {
    QString whole = QString::fromStdString(message);
    whole.remove(' ');
    EXPECT_EQ(column.count(whole), 1) << message << "\n" << column.toStdString();
  }
  // The type cells filled with the new states' colours down their rows'
  // lines: the red of "Critical" in runs two lines high and more.
  const QColor red(255, 0, 0);
  int reds = 0, run = 0;
  for (int y = 0; y < page.height(); ++y) {
    if (colourIn(page, QRect(18, y, 1, 1), red, 8) == 1) {
      ++run;
      continue;
    }
    reds += run > 2 * (h + 3) - 3;
    run = 0;
  }
  EXPECT_GT(reds, 2);
  EXPECT_TRUE(page.save(QString::fromStdString(shotPath("print_kind21_log_viewer_long_messages.png"))));
  viewer->close();
  settle();
}

// The bottom bar's log list (kind 20): 30 live lines on one page, the rest
// of the page empty.
TEST_F(PrintPagesTest, TheBottomBarsLogListPrintsItsRowsReadably) {
  CBottomBarWindow *window = dynamic_cast<CBottomBar *>(frame_->BottomBar())->BarWindow();
  QTabBar *tabs = window->Tabs();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CBottomBarWindow::kLogsTab).center());
  ASSERT_EQ(window->CurrentTab(), CBottomBarWindow::kLogsTab);
  logs::CLogViewer *list = window->LogList();
  list->ClearRows();
  for (int i = 0; i < 30; ++i)
    window->AddLiveLine({"Info\tClient\t10:58:58 PM 12/28/2026\tlive line " + std::to_string(i) + "\r\n", i});
  ASSERT_EQ(list->RowCount(), 30);
  // The "Logs" tab and the time column show their whole texts.
  const QFontMetrics tabMetrics(tabs->font());
  for (int tab : {CBottomBarWindow::kAlarmsTab, CBottomBarWindow::kLogsTab}) {
    const QRect r = tabs->tabRect(tab);
    EXPECT_GE(r.height(), tabMetrics.horizontalAdvance(tabs->tabText(tab)) + tabs->iconSize().width() + 6) << tab;
    EXPECT_TRUE(r.top() >= 0 && r.bottom() < tabs->height()) << tab << " at " << r.top() << "-" << r.bottom();
  }
  EXPECT_LE(QFontMetrics(list->font()).horizontalAdvance(list->CellText(0, 2)) + 6, list->columnWidth(2));
  EXPECT_TRUE(window->grab().save(QString::fromStdString(shotPath("bottom_bar_logs_tab.png"))));
  const QImage page = printed("print_kind20_bottom_bar_logs", CBottomBarWindow::kLogPrintKind, [&] {
    ui::PostMsg(view_->Window(), msg::MsgPrint, window->Window(), CBottomBarWindow::kLogPrintKind);
  });
  checkLogPage(page, *list, 30, "printed");
  auto *bar = dynamic_cast<CSizingControlBarG *>(frame_->BottomBar());
  ASSERT_NE(bar, nullptr);
  checkShown(previewed("preview_kind20_bottom_bar_logs", CBottomBarWindow::kLogPrintKind,
                       [&] { clickCaption(bar, CSizingControlBarG::kPrintPreview); }),
             "previewed");
}

// The Alarm List window, then its Print: the tree grid
// prints in its pixel font with every column at least as wide as on
// screen where the page has room, the columns whose texts the screen cuts
// widened to them and the rest of the page's width to the widest (on an A4
// page the free-text Info column gives up room), so the header, the names,
// durations and last tries print whole.
TEST_F(PrintPagesTest, TheAlarmListPrintsEveryTextWholeAcrossThePage) {
  // The window as Alarms > Show/Edit Alarms opens it (this console's
  // neighbours only record the request), printing through the view.
  auto *list = dynamic_cast<CAlarmList *>(MakeAlarmListWindow(view_, frame_.get()));
  ASSERT_NE(list, nullptr);
  list->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
  settle();
  CAlarmListGrid *grid = list->Grid();
  ASSERT_TRUE(QTest::qWaitFor([grid] { return grid->GetItemCount() >= 4; }, 5000));
  // What running alarms show: a duration, and the last try's time and date
  // (columns 2 and 4, sub-items 1 and 3).
  std::vector<std::string> names;
  for (int r = 0; r < grid->GetItemCount(); ++r) {
    CSuperGridCtrl::CTreeItem *node = grid->GetTreeItemAt(r);
    CItemInfo *info = grid->GetItemInfo(node);
    names.push_back(info->GetItemText());
    if (grid->GetIndent(node) < 2) continue;
    info->SetSubItemText(1, "2 days 03:04:05");
    info->SetSubItemText(3, "10:58:58 PM 12/28/2026");
  }
  grid->viewport()->update();
  settle();
  EXPECT_TRUE(list->grab().save(QString::fromStdString(shotPath("alarm_list_window.png"))));
  QAction *print = list->Command(CListWindow::kPrint);
  ASSERT_NE(print, nullptr);
  QWidget *button = nullptr;
  for (QToolBar *bar : list->findChildren<QToolBar *>())
    if (bar->actions().contains(print)) button = bar->widgetForAction(print);
  ASSERT_NE(button, nullptr);
  const QImage page = printed("print_kind5_alarm_list", CAlarmList::kPrintKind,
                              [&] { QTest::mouseClick(button, Qt::LeftButton); });
  ASSERT_FALSE(page.isNull());

  // Every text whole, none with an ellipsis.
  QProcess text;
  text.start("pdftotext", {"-layout", QString::fromStdString(shotPath("print_kind5_alarm_list.pdf")), "-"});
  ASSERT_TRUE(text.waitForFinished(20000));
  const QString printedText = QString::fromUtf8(text.readAllStandardOutput());
  for (const char *caption : {"Name", "Status", "Duration", "Attempts", "Last Try", "Info", "Workspace", "Target ID"})
    EXPECT_TRUE(printedText.contains(QString::fromUtf8(caption))) << caption << "\n" << printedText.toStdString();
  for (const std::string &name : names)
    EXPECT_TRUE(printedText.contains(QString::fromStdString(name))) << name << "\n" << printedText.toStdString();
  EXPECT_TRUE(printedText.contains("2 days 03:04:05")) << printedText.toStdString();
  EXPECT_TRUE(printedText.contains("10:58:58 PM 12/28/2026")) << printedText.toStdString();
  EXPECT_TRUE(printedText.contains("This computer")) << printedText.toStdString();

  // The header's dark band runs across the page, from a character in from
  // the left edge to the right edge; its captions in white.
  const QColor band(0x60, 0x60, 0x60);
  int headerY = -1;
  for (int y = 0; y < page.height() / 4 && headerY < 0; ++y)
    if (colourIn(page, QRect(0, y, page.width(), 1), band, 8) > page.width() / 2) headerY = y;
  ASSERT_GE(headerY, 0) << "no header band";
  int left = page.width(), right = -1;
  for (int x = 0; x < page.width(); ++x)
    if (colourIn(page, QRect(x, headerY, 1, 1), band, 8) == 1) {
      left = std::min(left, x);
      right = std::max(right, x);
    }
  EXPECT_LT(left, 20);
  EXPECT_GT(right, page.width() - 6);
  EXPECT_GT(colourIn(page, QRect(0, headerY, page.width(), 12), Qt::white, 40), 20) << "captions";
  // Rows below: dark text on white over the page's width.
  EXPECT_GT(darkIn(page, QRect(page.width() / 2, headerY + 14, page.width() / 2, 80)), 30);
  list->close();
  settle();
}

// The Alarm List and the Target List at their windows' default sizes,
// printed on an A4 page (the whole sheet, as the other pages here): narrower
// than the Target List's columns on
// screen. Every caption and every name, duration and time prints whole;
// only the free-text Info column gives way, down to a third of the line,
// its words whole (a page too narrow even for the others prints smaller),
// and a column empty in every row (the Target List's Remote Host) prints
// its caption whole and no wider.
TEST_F(PrintPagesTest, TheListsAtTheirDefaultSizesPrintEveryTextWholeOnANarrowPage) {
  struct Case {
    const char *name;
    int32_t kind;
    QWidget *(*open)(CKTRsdiView *, QWidget *);
    CSuperGridCtrl *(*grid)(QWidget *);
    int infoSub;                                     // the free text's sub-item
    std::vector<std::pair<int, std::string>> cells;  // sub-item, text printed whole
    std::vector<const char *> captions;
    std::vector<const char *> empty;  // captions of columns empty in every row
  };
  // Longer than the Info column a narrow page leaves: wrapped onto further
  // lines of its row, never cut.
  const std::string info = "snmpd answered in 14 ms with Result :24588500000";
  const Case cases[] = {
      {"print_kind5_alarm_list_default_size", CAlarmList::kPrintKind, MakeAlarmListWindow,
       [](QWidget *w) -> CSuperGridCtrl * { return dynamic_cast<CAlarmList *>(w)->Grid(); },
       4, {{1, "5 Mins 12 Secs"}, {3, "9:41:40 AM 12/15/2026"}},
       {"Name", "Status", "Duration", "Attempts", "Last Try", "Info", "Workspace", "Target ID"},
       {}},
      {"print_kind4_target_list_default_size", CTargetList::kPrintKind, MakeTargetListWindow,
       [](QWidget *w) -> CSuperGridCtrl * { return dynamic_cast<CTargetList *>(w)->Grid(); },
       2, {{1, "9:41:40 AM 12/15/2026"}},
       {"Name", "ID", "Last", "Info", "Host", "State", "Mode", "Aquirer", "Type", "Remote Host", "Workspace"},
       {"Remote Host"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto *list = dynamic_cast<CListWindow *>(c.open(view_, frame_.get()));
    ASSERT_NE(list, nullptr);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    settle();
    CSuperGridCtrl *grid = c.grid(list);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([grid] { return grid->GetItemCount() >= 2; }, 5000));
    // The page is narrower than the screen's columns.
    int screen = 0;
    for (int col = 0; col < grid->GetColumnCount(); ++col) screen += grid->GetColumnWidth(col);
    if (c.kind == CTargetList::kPrintKind) {
      EXPECT_GT(screen, 210 * 96 / 25.4) << "columns on screen";
    }
    std::vector<std::string> names;
    qsizetype infos = 0;
    for (int r = 0; r < grid->GetItemCount(); ++r) {
      CItemInfo *item = grid->GetItemInfo(grid->GetTreeItemAt(r));
      names.push_back(item->GetItemText());
      for (const auto &[sub, text] : c.cells)
        if (sub < item->GetSubItemCount()) item->SetSubItemText(sub, text);
      if (c.infoSub < item->GetSubItemCount()) {
        item->SetSubItemText(c.infoSub, info);
        ++infos;
      }
    }
    grid->viewport()->update();
    settle();
    QAction *print = list->Command(CListWindow::kPrint);
    ASSERT_NE(print, nullptr);
    QWidget *button = nullptr;
    for (QToolBar *bar : list->findChildren<QToolBar *>())
      if (bar->actions().contains(print)) button = bar->widgetForAction(print);
    ASSERT_NE(button, nullptr);
    const QImage page = printed(c.name, c.kind, [&] { QTest::mouseClick(button, Qt::LeftButton); });
    ASSERT_FALSE(page.isNull());
    QProcess text;
    text.start("pdftotext", {"-layout", QString::fromStdString(shotPath(std::string(c.name) + ".pdf")), "-"});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString printedText = QString::fromUtf8(text.readAllStandardOutput());
    // No text cut: every info whole, its end on a further line of its row.
    EXPECT_EQ(printedText.count(QString::fromUtf8("\u2026")), 0) << printedText.toStdString();
    const std::string pdf = shotPath(std::string(c.name) + ".pdf");
    // A column empty in every row prints its caption whole and no wider:
    // the next caption follows within a few letters of its end.
    for (const char *caption : c.empty) {
      EXPECT_TRUE(printedText.contains(QString::fromUtf8(caption))) << caption << "\n" << printedText.toStdString();
      const QStringList parts = QString::fromUtf8(caption).split(' ');
      const std::vector<PdfWord> words = pdfWords(pdf, 1);
      for (size_t i = 0; i + parts.size() < words.size(); ++i) {
        if (QString::fromStdString(words[i].Text) != parts.front()) continue;
        const PdfWord &first = words[i], &last = words[i + parts.size() - 1], &next = words[i + parts.size()];
        ASSERT_EQ(QString::fromStdString(last.Text), parts.back()) << caption;
        const double letter = (last.Right - first.Left) / QString::fromUtf8(caption).size();
        EXPECT_LT(next.Left - last.Right, 4 * letter)
            << caption << " prints wider than its caption, next \"" << next.Text << "\"";
        break;
      }
    }
    // The Info column's words, page by page in reading order (between the
    // last try's date and the next column's texts), joined: each row's info
    // reads whole from its lines.
    QString column;
    // A row the page's end cuts goes on at the top of the next page, whose
    // columns lie where the first page's do.
    double from = 0, to = 1e9;
    for (const PdfWord &w : pdfWords(pdf, 1))
      if (w.Text == "12/15/2026") from = std::max(from, w.Right);
    for (const PdfWord &w : pdfWords(pdf, 1))
      if ((w.Text == "This" || w.Text == "localhost") && w.Left > from) to = std::min(to, w.Left);
    for (int p = 1; p < 20; ++p) {
      const std::vector<PdfWord> words = pdfWords(pdf, p);
      if (words.empty()) break;
      for (const PdfWord &w : words)
        if (w.Left >= from && w.Right <= to && w.Text != "Info") column += QString::fromStdString(w.Text);
    }
    EXPECT_EQ(column.count("snmpdansweredin14mswithResult:24588500000"), infos) << column.toStdString();
    // Its column wide enough for whole words (a column a few characters
    // wide broke "answered" and the number).
    const QStringList infoWords = QString::fromStdString(info).split(' ');
    int words = 0, broken = 0;
    for (const PdfWord &w : pdfWords(pdf, 1))
      if (w.Left >= from && w.Right <= to && w.Text != "Info") {
        ++words;
        if (!infoWords.contains(QString::fromStdString(w.Text))) {
          ++broken;
          ADD_FAILURE() << "\"" << w.Text << "\" is no whole word of the info";
        }
      }
    EXPECT_GT(words, 0);
    EXPECT_EQ(broken, 0);
    for (const char *caption : c.captions)
      EXPECT_TRUE(printedText.contains(QString::fromUtf8(caption))) << caption << "\n" << printedText.toStdString();
    for (const std::string &name : names)
      EXPECT_TRUE(printedText.contains(QString::fromStdString(name))) << name << "\n" << printedText.toStdString();
    for (const auto &[sub, cell] : c.cells)
      EXPECT_TRUE(printedText.contains(QString::fromStdString(cell))) << cell << "\n" << printedText.toStdString();
    list->close();
    settle();
  }
}

}  // namespace
}  // namespace console
