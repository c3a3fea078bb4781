#include "console/panes/logs/log_viewer.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>

#include "platform/ui_tooltip.h"
#include "console/widgets/print_font.h"
#include "console/widgets/print_rows.h"
#include "logger/daily_log.h"

namespace console::logs {

namespace {

constexpr int kMarkRole = Qt::UserRole;
constexpr int kPositionRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QPixmap levelPixmap(int32_t image) {
  QPixmap pm(16, 15);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font("DejaVu Sans");
  font.setPixelSize(12);
  font.setBold(true);
  p.setFont(font);
  auto glyph = [&](QColor colour, const QString &g) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(1.5, 1, 13, 13));
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, g);
  };
  switch (image) {
    case 0: glyph(QColor(0, 90, 220), "i"); break;
    case 1: glyph(QColor(255, 140, 0), "!"); break;
    case 2: {
      // A red star.
      QPainterPath star;
      for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 7.0 : 3.0;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF at(8 + r * std::cos(a), 7.5 + r * std::sin(a));
        if (i == 0)
          star.moveTo(at);
        else
          star.lineTo(at);
      }
      star.closeSubpath();
      p.setPen(QColor(140, 0, 0));
      p.setBrush(QColor(230, 0, 0));
      p.drawPath(star);
      break;
    }
    case 3: glyph(QColor(0, 150, 40), "?"); break;
    default: break;
  }
  return pm;
}

// The print colours of a state mark: type cell fill, type text.
std::pair<QColor, QColor> markColours(int32_t mark) {
  switch (mark) {
    case ktlog::kMarkOk: return {QColor(0, 255, 0), Qt::black};
    case ktlog::kMarkCritical: return {QColor(255, 0, 0), Qt::white};
    case ktlog::kMarkWarning: return {QColor(255, 192, 0), Qt::black};
    case ktlog::kMarkUnknown: return {QColor(192, 192, 192), Qt::black};
    default: return {Qt::white, Qt::black};
  }
}

}  // namespace

QIcon LogLevelIcon(int32_t image) {
  static QIcon icons[4];
  if (image < 0 || image > 3) return QIcon();
  if (icons[image].isNull()) icons[image] = QIcon(levelPixmap(image));
  return icons[image];
}

CLogViewer::CLogViewer(QWidget *parent) : QTreeWidget(parent) {
  setObjectName("LogList");
  setColumnCount(5);
  setHeaderLabels({"!", "Type", "Time", "Source", "Message"});
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSortingEnabled(false);
  setTextElideMode(Qt::ElideRight);
  setIconSize(QSize(16, 15));
  setMouseTracking(true);
  header()->setStretchLastSection(false);
  header()->setSectionsClickable(false);
  const int widths[] = {20, 50, 110, 50, 1200};
  for (int c = 0; c < 5; ++c) {
    setColumnWidth(c, widths[c]);
    headerItem()->setTextAlignment(c, c == 4 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
  }
  fitColumnsToText();
  // Odd rows shaded: the base colour with each channel lowered by 8.
  setAlternatingRowColors(true);
  QPalette pal = palette();
  const QColor base = pal.color(QPalette::Base);
  pal.setColor(QPalette::AlternateBase,
               QColor(std::max(0, base.red() - 8), std::max(0, base.green() - 8), std::max(0, base.blue() - 8)));
  setPalette(pal);
  tipTimer_.setInterval(500);
  connect(&tipTimer_, &QTimer::timeout, this, [this] {
    CheckToolTip(viewport()->mapFromGlobal(QCursor::pos()));
  });
}

void CLogViewer::fitColumnsToText() {
  // The widest texts the type, time and source columns show: a level word,
  // a time and date as the log writer formats them (two-digit hour, day and
  // month), a source word with its leading blank.
  static const std::string sampleTime = [] {
    std::tm at{};
    at.tm_year = 2026 - 1900;
    at.tm_mon = 11;
    at.tm_mday = 28;
    at.tm_hour = 22;
    at.tm_min = 58;
    at.tm_sec = 58;
    at.tm_isdst = -1;
    ktlog::DailyLogFields fields;
    const std::string line = ktlog::FormatDailyLogLine(1, 1, static_cast<int64_t>(std::mktime(&at)), "x");
    return ktlog::ParseDailyLogLine(line, fields) ? std::string(fields.When) : std::string("10:58:58 PM 12/28/2026");
  }();
  const QStringList texts[] = {{"Warning", "Unknown", "Type"},
                               {QString::fromStdString(sampleTime), "Time"},
                               {" Aquirer", " Unknown", " Client", "Source"}};
  const QFontMetrics metrics(font());
  for (int c = 1; c <= 3; ++c) {
    int widest = 0;
    for (const QString &t : texts[c - 1]) widest = std::max(widest, metrics.horizontalAdvance(t));
    // Room for the cell's margins on both sides.
    setColumnWidth(c, std::max(columnWidth(c), widest + 16));
  }
}

void CLogViewer::changeEvent(QEvent *event) {
  QTreeWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) fitColumnsToText();
}

QTreeWidgetItem *CLogViewer::makeItem(int32_t image, const QString &type, const QString &time,
                                      const QString &source, const QString &message,
                                      const LogRowData &data) const {
  auto *item = new QTreeWidgetItem;
  item->setIcon(0, LogLevelIcon(image));
  item->setText(1, type);
  item->setText(2, time);
  item->setText(3, source);
  item->setText(4, message);
  for (int c = 1; c < 4; ++c) item->setTextAlignment(c, Qt::AlignCenter);
  item->setData(0, kMarkRole, data.StateMark);
  item->setData(0, kPositionRole, static_cast<qlonglong>(data.FilePosition));
  item->setData(0, kImageRole, image);
  return item;
}

void CLogViewer::AppendRow(const LogRowView &row) {
  addTopLevelItem(
      makeItem(row.Image, text(row.Type), text(row.Time), text(row.Source), text(row.Message), row.Data));
}

void CLogViewer::InsertRowAtTop(const LogRowView &row) {
  insertTopLevelItem(
      0, makeItem(row.Image, text(row.Type), text(row.Time), text(row.Source), text(row.Message), row.Data));
}

void CLogViewer::InsertRow(int index, const LogRow &row) {
  insertTopLevelItem(index, makeItem(row.Image, text(row.Type), text(row.Time), text(row.Source),
                                     text(row.Message), row.Data));
}

void CLogViewer::InsertRowsAtTop(const std::vector<LogRow> &newestFirst, int keep) {
  if (newestFirst.empty()) return;
  QList<QTreeWidgetItem *> items;
  items.reserve(static_cast<qsizetype>(newestFirst.size()));
  for (const LogRow &row : newestFirst)
    items.append(makeItem(row.Image, text(row.Type), text(row.Time), text(row.Source), text(row.Message), row.Data));
  QScrollBar *bar = verticalScrollBar();
  const int scrolled = bar->value();
  if (scrolled > 0) setUpdatesEnabled(false);
  insertTopLevelItems(0, items);
  const int extra = topLevelItemCount() - std::max(0, keep);
  if (extra > 0) {
    // As RemoveRow: a current row dropped must not carry the view away.
    const bool autoScroll = hasAutoScroll();
    setAutoScroll(false);
    model()->removeRows(topLevelItemCount() - extra, extra);
    setAutoScroll(autoScroll);
  }
  if (scrolled > 0) {
    bar->setValue(scrolled + static_cast<int>(items.size()));
    setUpdatesEnabled(true);
  }
}

LogRowData CLogViewer::RowData(int row) const {
  LogRowData d;
  if (const QTreeWidgetItem *item = topLevelItem(row)) {
    d.StateMark = item->data(0, kMarkRole).toInt();
    d.FilePosition = item->data(0, kPositionRole).toLongLong();
  }
  return d;
}

int32_t CLogViewer::RowImage(int row) const {
  const QTreeWidgetItem *item = topLevelItem(row);
  return item == nullptr ? -2 : item->data(0, kImageRole).toInt();
}

QString CLogViewer::CellText(int row, int column) const {
  const QTreeWidgetItem *item = topLevelItem(row);
  return item == nullptr ? QString() : item->text(column);
}

void CLogViewer::RemoveRow(int row) {
  // Taking the current row away makes its neighbour current, and the view
  // would scroll to that one: the owners' row caps drop the oldest row (at
  // the bottom), which must not carry the view away from the newest rows.
  const bool autoScroll = hasAutoScroll();
  setAutoScroll(false);
  delete takeTopLevelItem(row);
  setAutoScroll(autoScroll);
}

void CLogViewer::ClearRows() { clear(); }

QString CLogViewer::AllText() const {
  QString out;
  const int columns = columnCount();
  for (int r = 0; r < topLevelItemCount(); ++r) {
    const QTreeWidgetItem *item = topLevelItem(r);
    for (int c = 0; c < columns; ++c) {
      out += item->text(c);
      out += '\t';
    }
    out += '\n';
  }
  return out;
}

void CLogViewer::CopyAllToClipboard() { QGuiApplication::clipboard()->setText(AllText()); }

template <typename F>
void CLogViewer::withoutScrollTo(F &&run) {
  const bool before = mouseDriven_;
  mouseDriven_ = true;
  run();
  mouseDriven_ = before;
}

void CLogViewer::scrollTo(const QModelIndex &index, ScrollHint hint) {
  if (mouseDriven_) return;
  QScrollBar *sideways = horizontalScrollBar();
  const int x = sideways->value();
  QTreeWidget::scrollTo(index, hint);
  sideways->setValue(x);
}

void CLogViewer::mousePressEvent(QMouseEvent *event) {
  withoutScrollTo([&] { QTreeWidget::mousePressEvent(event); });
}

void CLogViewer::mouseReleaseEvent(QMouseEvent *event) {
  withoutScrollTo([&] { QTreeWidget::mouseReleaseEvent(event); });
}

void CLogViewer::mouseDoubleClickEvent(QMouseEvent *event) {
  withoutScrollTo([&] { QTreeWidget::mouseDoubleClickEvent(event); });
}

void CLogViewer::timerEvent(QTimerEvent *event) {
  // The view's timers: the delayed scroll to a clicked row among them.
  withoutScrollTo([&] { QTreeWidget::timerEvent(event); });
}

void CLogViewer::mouseMoveEvent(QMouseEvent *event) {
  const QPoint at = event->position().toPoint();
  if (!indexAt(at).isValid()) {
    consoleToolTip().Hide();
  } else if (at != lastPoint_) {
    consoleToolTip().Hide();
    lastPoint_ = at;
    tipTimer_.start();
  }
  withoutScrollTo([&] { QTreeWidget::mouseMoveEvent(event); });
}

void CLogViewer::leaveEvent(QEvent *event) {
  tipTimer_.stop();
  QTreeWidget::leaveEvent(event);
}

bool CLogViewer::viewportEvent(QEvent *event) {
  // The list's own item tooltips stay off: the shared tooltip shows cut-off
  // texts.
  if (event->type() == QEvent::ToolTip) return true;
  return QTreeWidget::viewportEvent(event);
}

void CLogViewer::CheckToolTip(const QPoint &at) {
  ConsoleToolTip &tip = consoleToolTip();
  const QModelIndex index = indexAt(at);
  if (!viewport()->rect().contains(at) || !index.isValid()) {
    tip.Hide();
    return;
  }
  const QString cell = index.data(Qt::DisplayRole).toString();
  const QRect rect = visualRect(index);
  const int textWidth = fontMetrics().horizontalAdvance(cell) + 6;
  const bool fits = rect.width() >= textWidth && rect.left() >= 0 && rect.left() + textWidth <= viewport()->width();
  if (cell.isEmpty() || fits) {
    tip.Hide();
    return;
  }
  const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  tip.SetMaxWidth(screen != nullptr ? screen->geometry().width() - 100 : 600);
  tip.ShowText(viewport()->mapToGlobal(at), cell.toHtmlEscaped(), this);
}

void CLogViewer::printWidths(const QFontMetrics &metrics, const QRect &page, int widths[5]) const {
  // Column 0 16 pixels; the type, time and source columns as wide as on
  // screen or as their printed texts, whichever is more, and the message
  // the rest of the page. A page too narrow for that: those three as wide
  // as their texts and the message alone gives way, down to six
  // characters; short of that, all four scaled. A text longer than its
  // column wraps onto further lines of its row. A printer lays the pixel
  // font out a little wider than the screen measures it: a twentieth more.
  const auto advance = [&metrics](const QString &text) { return metrics.horizontalAdvance(text) * 21 / 20 + 8; };
  int need[5] = {16, 0, 0, 0, 0};
  for (int c = 1; c < 5; ++c) need[c] = advance(headerItem()->text(c));
  for (int row = 0; row < topLevelItemCount(); ++row)
    for (int c = 1; c < 4; ++c) need[c] = std::max(need[c], advance(topLevelItem(row)->text(c)));
  const int least = 6 * metrics.horizontalAdvance('A');
  widths[0] = 16;
  for (int c = 1; c < 4; ++c) widths[c] = std::max(need[c], columnWidth(c));
  widths[4] = page.width() - widths[0] - widths[1] - widths[2] - widths[3];
  if (widths[4] < least) {
    for (int c = 1; c < 4; ++c) widths[c] = need[c];
    widths[4] = page.width() - widths[0] - widths[1] - widths[2] - widths[3];
  }
  if (widths[4] < least) {
    const int sum = need[1] + need[2] + need[3] + least;
    for (int c = 1; c < 4; ++c) widths[c] = static_cast<int>(static_cast<int64_t>(need[c]) * (page.width() - 16) / sum);
    widths[4] = page.width() - widths[0] - widths[1] - widths[2] - widths[3];
  }
}

PrintedRows CLogViewer::printRows(const QFontMetrics &metrics, const int widths[5]) const {
  // Each row on as many lines as its longest wrapped text takes.
  PrintedRows rows;
  for (int row = 0; row < topLevelItemCount(); ++row) {
    const QTreeWidgetItem *item = topLevelItem(row);
    qsizetype lines = 1;
    for (int c = 1; c < 5; ++c) lines = std::max(lines, WrapPrintedText(metrics, item->text(c), widths[c] - 4).size());
    rows.Add(static_cast<int>(lines));
  }
  return rows;
}

int32_t CLogViewer::CountPrintLines(const QRect &page) const {
  if (page.width() <= 0) return RowCount();
  const QFontMetrics metrics(PrintPixelFont(font()));
  int widths[5];
  printWidths(metrics, page, widths);
  return printRows(metrics, widths).Total();
}

void CLogViewer::PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) {
  painter.save();
  // The painter is scaled to screen pixels: the list's font in pixels, and
  // the line height the view counted the lines per page with.
  const QFont printFont = PrintPixelFont(font());
  painter.setFont(printFont);
  painter.setBackgroundMode(Qt::TransparentMode);
  const QFontMetrics metrics(printFont);
  const int h = metrics.height();
  const int step = h + 3;
  const int lines = info.LinesPerPage > 0 ? info.LinesPerPage : std::max(1, std::abs(page.height() / step) - 2);
  int widths[5];
  printWidths(metrics, page, widths);
  int lefts[5];
  int x = page.left();
  for (int c = 0; c < 5; ++c) {
    lefts[c] = x;
    x += widths[c];
  }
  // Header.
  const QTreeWidgetItem *head = headerItem();
  for (int c = 0; c < 5; ++c) {
    const QRect cell = c == 0 ? QRect(lefts[0] + 2, page.top(), 14, h)
                              : QRect(lefts[c] + 1, page.top(), std::max(0, widths[c] - 2), h);
    painter.fillRect(cell, QColor(96, 96, 96));
    painter.setPen(Qt::white);
    // Aligned as the screen's header aligns it.
    const Qt::Alignment along = Qt::Alignment(head->textAlignment(c)) & Qt::AlignHorizontal_Mask;
    const QRect textRect = c == 4 ? cell.adjusted(3, 0, 0, 0) : cell;
    painter.drawText(textRect, (along ? along : Qt::AlignHCenter) | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(head->text(c), Qt::ElideRight, textRect.width()));
  }
  const QPen grid(QColor(192, 192, 192), 1);
  // Rules a row of `count` lines from `top`: each cell's bottom and right
  // edges, and column 0's left edge.
  const auto rule = [&](int top, int count) {
    painter.setPen(grid);
    for (int c = 0; c < 5; ++c) {
      const QRect cell(lefts[c], top, widths[c], step * count);
      painter.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
      painter.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
      if (c == 0) painter.drawLine(cell.left(), cell.top(), cell.left(), cell.bottom());
    }
  };
  // The page's lines, under the header: a row the page's end interrupts
  // goes on at the top of the next page, each page showing its own lines.
  painter.save();
  painter.setClipRect(QRect(page.left(), page.top() + step, page.width() + 1, step * lines), Qt::IntersectClip);
  const PrintedRows rows = printRows(metrics, widths);
  rows.ForPage(info.Page, lines, [&](int row, int line) {
    const QTreeWidgetItem *item = topLevelItem(row);
    const int top = page.top() + step * (1 + line);
    const int count = rows.Lines(row);
    const QIcon icon = item->icon(0);
    if (!icon.isNull() && PrintedLineShows(painter, QRect(lefts[0], top, 16, step))) {
      QPixmap pm(16, 15);
      pm.fill(Qt::white);
      QPainter ip(&pm);
      icon.paint(&ip, QRect(0, 0, 16, 15));
      ip.end();
      painter.drawPixmap(QRect(lefts[0], top, 16, 16), pm);
    }
    for (int c = 1; c < 5; ++c) {
      QColor textColour = Qt::black;
      if (c == 1) {
        const auto [fill, ink] = markColours(item->data(0, kMarkRole).toInt());
        painter.fillRect(QRect(lefts[1], top, widths[1], step * count), fill);
        textColour = ink;
      }
      painter.setPen(textColour);
      // Aligned as the screen shows the cell (type, time and source
      // centred), one wrapped line of the text on each line of the row.
      const Qt::Alignment along = Qt::Alignment(item->textAlignment(c)) & Qt::AlignHorizontal_Mask;
      const QRect textRect = QRect(lefts[c], top, widths[c], step).adjusted(3, 0, -1, 0);
      const QStringList texts = WrapPrintedText(metrics, item->text(c), textRect.width());
      for (qsizetype l = 0; l < texts.size(); ++l) {
        const QRect lineRect = textRect.translated(0, static_cast<int>(l) * step);
        if (PrintedLineShows(painter, lineRect))
          painter.drawText(lineRect, (along ? along : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine, texts[l]);
      }
    }
    rule(top, count);
  });
  // The last page filled up with empty ruled rows.
  const int first = lines * (info.Page - 1);
  for (int line = std::max(0, rows.Total() - first); line < lines; ++line) rule(page.top() + step * (1 + line), 1);
  painter.restore();
  painter.restore();
}

}  // namespace console::logs
