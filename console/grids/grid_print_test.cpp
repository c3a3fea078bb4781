#include <cctype>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "console/grids/grid_test_support.h"

namespace console {
namespace {

std::string run(const std::string &command) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string row(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "Row %03d", i);
  return text;
}

// Prints every page of `grid` into a PDF the way the view does: a painter
// scaled so that a screen pixel prints at its screen size, `lines` rows a
// page. The page count.
int printPdf(CSuperGridCtrl &grid, const QString &path, int lines) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setPageSize(QPageSize(QPageSize::A4));
  const int rows = grid.CountPrintLines(grid.rect());
  const int pages = std::max(1, (rows + lines - 1) / lines);
  QPainter painter(&printer);
  const double sx = printer.logicalDpiX() / 96.0, sy = printer.logicalDpiY() / 96.0;
  const QRect page(0, 0, int(printer.width() / sx), int(printer.height() / sy));
  for (int p = 1; p <= pages; ++p) {
    if (p > 1) printer.newPage();
    PrintPageInfo info;
    info.Page = p;
    info.Pages = pages;
    info.LinesPerPage = lines;
    painter.save();
    painter.scale(sx, sy);
    grid.PrintPage(painter, page, info);
    painter.restore();
  }
  painter.end();
  return pages;
}

TEST(GridPrinting, EachPageHoldsItsOwnRows) {
  kttest::qtApp();
  gridtest::GridHost host;
  auto *grid = host.grid;
  // 13 roots of 9 children: 130 rows.
  for (int r = 0, n = 0; r < 13; ++r) {
    auto *root = new CItemInfo;
    root->SetItemText(row(n++));
    root->AddSubItemText("value " + std::to_string(r));
    GridTree::CTreeItem *node = grid->InsertRootItem(root);
    for (int c = 0; c < 9; ++c) {
      auto *child = new CItemInfo;
      child->SetItemText(row(n++));
      child->AddSubItemText("v");
      child->AddSubItemText("x");
      grid->InsertItem(node, child, true);
    }
  }
  host.resize(600, 400);
  host.show();
  ASSERT_EQ(grid->CountPrintLines(grid->rect()), 130);
  QTemporaryDir dir;
  const QString pdf = dir.filePath("grid.pdf");
  const int lines = 40;
  ASSERT_EQ(printPdf(*grid, pdf, lines), 4);
  ASSERT_EQ(run("pdfinfo " + pdf.toStdString() + " | awk '/^Pages:/ {print $2}'"), "4\n");
  for (int p = 0; p < 4; ++p) {
    const std::string text = run("pdftotext -f " + std::to_string(p + 1) + " -l " + std::to_string(p + 1) + " " +
                                 pdf.toStdString() + " -");
    SCOPED_TRACE("page " + std::to_string(p + 1));
    EXPECT_NE(text.find("Name"), std::string::npos) << "the header line on every page";
    EXPECT_NE(text.find("Value"), std::string::npos);
    EXPECT_NE(text.find(row(p * lines)), std::string::npos) << text;
    const int last = std::min(130, (p + 1) * lines) - 1;
    EXPECT_NE(text.find(row(last)), std::string::npos) << text;
    if (p > 0) {
      EXPECT_EQ(text.find(row(p * lines - 1)), std::string::npos) << "no row on two pages";
    }
    EXPECT_EQ(text.find(row((p + 1) * lines)), std::string::npos);
    // The first row of the page comes first, right under the header.
    EXPECT_LT(text.find("Name"), text.find(row(p * lines)));
  }
  // The pages as a person sees them, beside the screenshots.
  QDir().mkpath(KT_SCREENSHOT_DIR);
  QFile::remove(QString(KT_SCREENSHOT_DIR) + "/tree_grid_print.pdf");
  QFile::copy(pdf, QString(KT_SCREENSHOT_DIR) + "/tree_grid_print.pdf");
  // Collapsed children are neither counted nor printed.
  grid->Collapse(grid->GetRootAt(0));
  EXPECT_EQ(grid->CountPrintLines(grid->rect()), 121);
}

TEST(GridPrinting, ASmallPagePrintsOneRowAPage) {
  kttest::qtApp();
  gridtest::GridHost host;
  host.grid->Fill(3, 0);
  QTemporaryDir dir;
  const QString pdf = dir.filePath("small.pdf");
  // The view's lines per page is 1 at least; the grid never recounts.
  ASSERT_EQ(printPdf(*host.grid, pdf, 1), 3);
  for (int p = 0; p < 3; ++p) {
    const std::string text =
        run("pdftotext -f " + std::to_string(p + 1) + " -l " + std::to_string(p + 1) + " " + pdf.toStdString() + " -");
    EXPECT_NE(text.find("Root " + std::to_string(p)), std::string::npos) << text;
    EXPECT_EQ(text.find("Root " + std::to_string((p + 1) % 3)), std::string::npos) << text;
  }
  // An empty grid prints the header line only.
  host.grid->DeleteAllTreeItems();
  const QString empty = dir.filePath("empty.pdf");
  ASSERT_EQ(printPdf(*host.grid, empty, 40), 1);
  const std::string text = run("pdftotext " + empty.toStdString() + " -");
  EXPECT_NE(text.find("Extra"), std::string::npos);
  EXPECT_EQ(text.find("Root"), std::string::npos);
}

// A printed row's band starts one character width ("A") right of the
// page's left edge: the first column's bottom line begins at that edge plus
// the text start (levels + 1) x (cy - 1) + 6.
TEST(GridPrinting, RowsStartAtThePagesLeftEdgePlusACharacter) {
  kttest::qtApp();
  gridtest::GridHost host;
  host.grid->Fill(2, 0);
  host.show();
  QImage page(800, 400, QImage::Format_RGB32);
  page.fill(Qt::white);
  const QRect area(40, 10, 700, 380);
  {
    QPainter painter(&page);
    PrintPageInfo info;
    info.Page = 1;
    info.Pages = 1;
    info.LinesPerPage = 10;
    host.grid->PrintPage(painter, area, info);
  }
  QFont font = host.grid->font();
  font.setPixelSize(QFontInfo(host.grid->font()).pixelSize());
  const QFontMetrics metrics(font, &page);
  const int cx = metrics.horizontalAdvance('A'), cy = metrics.height();
  const int bottom = area.top() + 2 * (cy + 3);  // line 1's band bottom
  const int lineStart = area.left() + cx + (cy - 1) + 6;
  const QColor grey(0xC0, 0xC0, 0xC0);
  EXPECT_EQ(page.pixelColor(lineStart, bottom), grey);
  EXPECT_EQ(page.pixelColor(lineStart + 10, bottom), grey);
  EXPECT_EQ(page.pixelColor(lineStart - 1, bottom), QColor(Qt::white));
  // The header lies over the same columns: it starts at the rows' edge.
  EXPECT_EQ(page.pixelColor(area.left() + cx + 1, area.top() + cy / 2), QColor(0x60, 0x60, 0x60));
  EXPECT_EQ(page.pixelColor(area.left() + cx - 1, area.top() + cy / 2), QColor(Qt::white));
}

// The printed columns: as wide as on screen in the pixel font, a column
// whose texts the screen cuts widened to them while the page has room (or
// every column as wide as its texts where the screen's widths and the
// texts do not both fit), the rest of the page to the free-text column; a
// page narrower than the texts cuts the free-text column alone. The
// columns' edges in the header and the rows are one.
TEST(GridPrinting, ColumnsKeepTheScreensWidthsAndOnlyTheFreeTextColumnGivesWay) {
  kttest::qtApp();
  gridtest::GridHost host;
  CSuperGridCtrl *grid = host.grid;
  host.grid->Fill(3, 0);
  // A cell far wider than its column on screen.
  const std::string wide = "a value far wider than its column on the screen";
  grid->GetItemInfo(grid->GetTreeItemAt(0))->SetSubItemText(0, wide);
  host.show();
  QFont font = grid->font();
  font.setPixelSize(QFontInfo(grid->font()).pixelSize());
  const QFontMetrics metrics(font);
  std::vector<int> screen;
  int sum = 0;
  for (int c = 0; c < grid->GetColumnCount(); ++c) sum += screen.emplace_back(grid->GetColumnWidth(c));
  ASSERT_LT(screen[1], metrics.horizontalAdvance(QString::fromStdString(wide)));

  const std::vector<int> roomy = grid->PrintColumnWidths(metrics, sum + 1000);
  ASSERT_EQ(roomy.size(), screen.size());
  int total = 0;
  for (size_t c = 0; c < roomy.size(); ++c) {
    EXPECT_GE(roomy[c], screen[c]) << c;
    total += roomy[c];
  }
  EXPECT_EQ(total, sum + 1000);
  EXPECT_GE(roomy[1], metrics.horizontalAdvance(QString::fromStdString(wide)) + 5);

  // Room for the texts but not for the screen's widths besides: each
  // column as wide as its texts, the rest to the widest.
  const int needed = metrics.horizontalAdvance(QString::fromStdString(wide)) + 5 + screen[0] + screen[2];
  const std::vector<int> fitted = grid->PrintColumnWidths(metrics, needed);
  EXPECT_GE(fitted[1], metrics.horizontalAdvance(QString::fromStdString(wide)) + 5);
  EXPECT_EQ(std::accumulate(fitted.begin(), fitted.end(), 0), needed);
  // Less room than the screen's columns (the usual page): the other
  // columns keep their texts' widths whatever the line, and the free-text
  // column alone gives way, down to a third of the page's line (its words
  // wrap over further lines of the row).
  grid->SetFreeTextColumn(1);
  const int cx = metrics.horizontalAdvance('A');
  const std::vector<int> threeQuarters = grid->PrintColumnWidths(metrics, sum * 3 / 4);
  const std::vector<int> half = grid->PrintColumnWidths(metrics, sum / 2);
  for (const auto *narrow : {&threeQuarters, &half}) {
    EXPECT_GE((*narrow)[0], metrics.horizontalAdvance("Root 2") + (metrics.height() - 1) + 6) << "the names whole";
    EXPECT_GE((*narrow)[2], metrics.horizontalAdvance("Extra") + 4) << "the caption whole";
  }
  EXPECT_GE(threeQuarters[1], sum * 3 / 4 / 3);
  EXPECT_GE(half[1], sum / 2 / 3);
  EXPECT_EQ(std::accumulate(threeQuarters.begin(), threeQuarters.end(), 0), sum * 3 / 4);
  EXPECT_EQ(std::accumulate(half.begin(), half.end(), 0), sum / 2);
  EXPECT_EQ(threeQuarters[0], half[0]);
  EXPECT_EQ(threeQuarters[2], half[2]);
  EXPECT_EQ(threeQuarters[1] - half[1], sum * 3 / 4 - sum / 2);
  // A line too narrow even for the other texts beside that third: the
  // free-text column keeps its third (or its longest word, or six
  // characters, whichever is most) and the others share the rest.
  const int tiny = half[0] + half[2];
  const std::vector<int> cramped = grid->PrintColumnWidths(metrics, tiny);
  int longestWord = 0;  // of the free-text column's texts, as printed
  for (const QString &word : QString::fromStdString(wide + " v 1 v 2").split(' ', Qt::SkipEmptyParts))
    longestWord = std::max(longestWord, metrics.horizontalAdvance(word) * 21 / 20 + 2 + 5);
  // (with the pixels the others' shares leave when rounded down)
  const int least = std::max({6 * cx, tiny / 3, longestWord});
  EXPECT_GE(cramped[1], least);
  EXPECT_LE(cramped[1], least + 2);
  EXPECT_EQ(std::accumulate(cramped.begin(), cramped.end(), 0), tiny);
  EXPECT_LT(cramped[0], half[0]);
  grid->SetFreeTextColumn(-1);

  // On a page, the wide cell prints whole and the right edges of the
  // header's sections and of the rows' cells line up.
  QImage page(sum + 400, 300, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    PrintPageInfo info;
    info.LinesPerPage = 10;
    grid->PrintPage(painter, page.rect(), info);
  }
  page.save(QString(KT_SCREENSHOT_DIR) + "/tree_grid_print_columns.png");
  const int cy = metrics.height();
  const std::vector<int> widths = grid->PrintColumnWidths(metrics, page.width() - cx);
  int edge = cx;
  for (size_t c = 0; c + 1 < widths.size(); ++c) {
    edge += widths[c];
    // The header's gap between sections, and the rows' grey rule below it.
    EXPECT_EQ(page.pixelColor(edge, cy / 2), QColor(Qt::white)) << c;
    EXPECT_EQ(page.pixelColor(edge - 2, cy / 2), QColor(0x60, 0x60, 0x60)) << c;
    EXPECT_EQ(page.pixelColor(edge, cy + 3 + (cy + 3) / 2), QColor(0xC0, 0xC0, 0xC0)) << c;
  }
}

// A free text wrapped over more lines than a page holds: each page shows
// its own lines of the row, and the PDF holds every word of it once (no
// hidden copy of the lines another page shows).
TEST(GridPrinting, AWrappedRowGoesOnOverThePagesEachLineOnce) {
  kttest::qtApp();
  gridtest::GridHost host;
  CSuperGridCtrl *grid = host.grid;
  host.grid->Fill(4, 0);
  grid->SetFreeTextColumn(1);
  std::vector<std::string> words;
  for (int r = 0; r < 4; ++r) {
    std::string text;
    for (int w = 0; w < 100; ++w) {
      words.push_back("r" + std::to_string(r) + "w" + std::to_string(w));
      text += words.back() + " ";
    }
    grid->GetItemInfo(grid->GetTreeItemAt(r))->SetSubItemText(0, text);
  }
  host.show();
  QTemporaryDir dir;
  const QString pdf = dir.filePath("wrapped.pdf");
  const int pages = printPdf(*grid, pdf, 5);
  ASSERT_GT(pages, 4) << "rows of several lines each";
  std::string all;
  for (int p = 1; p <= pages; ++p)
    all += run("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " " + pdf.toStdString() + " -") + "\n";
  for (const std::string &word : words) {
    size_t count = 0;
    for (size_t at = all.find(word + " "); at != std::string::npos; at = all.find(word + " ", at + 1))
      count += at == 0 || !std::isalnum(static_cast<unsigned char>(all[at - 1]));
    for (size_t at = all.find(word + "\n"); at != std::string::npos; at = all.find(word + "\n", at + 1))
      count += at == 0 || !std::isalnum(static_cast<unsigned char>(all[at - 1]));
    EXPECT_EQ(count, 1u) << word;
  }
  for (int r = 0; r < 4; ++r) EXPECT_NE(all.find("Root " + std::to_string(r)), std::string::npos) << r;
}

// A printed text too long for its column: broken between words, a word
// longer than the line between whole characters (a letter keeps its marks,
// a character outside the basic plane its two halves); every line fits the
// column's room, and the lines read back as the text.
TEST(GridPrinting, APrintedTextWrapsBetweenWordsAndWholeCharacters) {
  kttest::qtApp();
  QFont font("DejaVu Sans");
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  const QString e = QString::fromUtf8("e\u0301");  // "é" as a letter and its mark
  const struct {
    QString text;
    int width;
  } cases[] = {
      {"status changed from 'OK' to 'Critical', info 'snmpd answered in 14 ms'", 120},
      {"/srv/shares/engineering/projects/branch-office/reports/quarterly/volume-usage.csv", 90},
      {e.repeated(40), 60},
      {QString::fromUtf8("\U0001F600").repeated(20) + " x", 50},
      {"fits", 200},
      {"", 50},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const QStringList lines = WrapPrintedText(metrics, c.text, c.width);
    ASSERT_FALSE(lines.isEmpty());
    QString joined;
    for (const QString &line : lines) {
      EXPECT_LE(metrics.horizontalAdvance(line), std::max(c.width * 20 / 21, metrics.horizontalAdvance(line.left(2))))
          << line.toStdString();
      EXPECT_FALSE(line.startsWith(QChar(0x0301))) << "a mark parted from its letter";
      EXPECT_FALSE(line.isEmpty() && !c.text.isEmpty());
      if (!line.isEmpty()) {
        EXPECT_FALSE(line.back().isHighSurrogate()) << "half a character";
        EXPECT_FALSE(line.front().isLowSurrogate()) << "half a character";
      }
      joined += line;
    }
    EXPECT_EQ(QString(joined).remove(' '), QString(c.text).remove(' '));
    EXPECT_EQ(lines.size() > 1, metrics.horizontalAdvance(c.text) > c.width * 20 / 21);
  }
}

}  // namespace
}  // namespace console
