// CLogViewer: the list that shows log rows (log_reader.h) in the log viewer
// window and in the bottom bar's log pane. Five columns ("!" with the level
// icon, "Type", "Time", "Source", "Message"), odd rows shaded (the base
// colour lowered by 8 in each channel), a hover tooltip with the full text
// of a cell its column or the window cuts off (escaped: the text shows
// literally), copy of every row to the clipboard and a page printer for the
// owners' print source kinds (21 log viewer, 20 bottom bar).
//
// The owner inserts and removes rows (the reader inserts through the
// LogRowList side); each row keeps its LogRowData (state mark, position),
// freed with the row. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <QIcon>
#include <QPoint>
#include <QTimer>
#include <QTreeWidget>

#include "console/panes/logs/log_reader.h"
#include "console/widgets/print_rows.h"
#include "console/widgets/print_source.h"

namespace console::logs {

// The level icons, 16 x 15: 0 a blue "i" (Info), 1 an orange "!" (Warning),
// 2 a red star (Error), 3 a green "?" (Debug); a null icon otherwise.
QIcon LogLevelIcon(int32_t image);

class CLogViewer : public QTreeWidget, public LogRowList {
 public:
  explicit CLogViewer(QWidget *parent = nullptr);

  // LogRowList: the reader's rows.
  void AppendRow(const LogRowView &row) override;
  void InsertRowAtTop(const LogRowView &row) override;
  // A row made elsewhere (live lines) at `index`.
  void InsertRow(int index, const LogRow &row);
  // Rows made elsewhere (live lines) put on top in one step, the first of
  // `newestFirst` at the top; then the rows past the first `keep` dropped
  // from the bottom in one step (as RemoveRow drops one). The view stays
  // where it was: scrolled down, it keeps showing the rows it showed.
  void InsertRowsAtTop(const std::vector<LogRow> &newestFirst, int keep);

  int RowCount() const { return topLevelItemCount(); }
  LogRowData RowData(int row) const;
  int32_t RowImage(int row) const;
  QString CellText(int row, int column) const;
  void RemoveRow(int row);
  void ClearRows();

  // Every row, every column's text followed by a tab, each row ended by a
  // line feed.
  QString AllText() const;
  // AllText() onto the clipboard.
  void CopyAllToClipboard();

  // Printing (rows ruled in a grid under a dark header, the type cell filled
  // by the state mark's colour; a text longer than its column wraps onto
  // further lines of its row, never cut). The lines the rows print on
  // `page` (in the painter's screen pixels, as PrintPage gets it).
  int32_t CountPrintLines(const QRect &page) const;
  void PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info);

  // The hover tooltip's check, run by its 500 ms timer: shows the cell under
  // `viewportPoint` when it is cut off, hides the tooltip otherwise.
  void CheckToolTip(const QPoint &viewportPoint);

  // Brings a row into view by scrolling up or down only: the columns stay
  // where the person put them (the horizontal scroll bar and the Left and
  // Right keys move them). A row clicked by the mouse is shown where it is:
  // Qt's own scroll to a clicked row, made after the double-click time, would
  // find the row moved by the rows that arrived meanwhile and carry the view
  // away from the newest rows.
  void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void timerEvent(QTimerEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  bool viewportEvent(QEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  QTreeWidgetItem *makeItem(int32_t image, const QString &type, const QString &time, const QString &source,
                            const QString &message, const LogRowData &data) const;
  // The printed columns' widths on `page`, and the lines each row takes.
  void printWidths(const QFontMetrics &metrics, const QRect &page, int widths[5]) const;
  PrintedRows printRows(const QFontMetrics &metrics, const int widths[5]) const;
  // Widens the type, time and source columns to their widest texts in the
  // list's font (never narrower than they are).
  void fitColumnsToText();

  // Runs one of Qt's handlers of the mouse (or of its timers) with scrollTo
  // turned off.
  template <typename F>
  void withoutScrollTo(F &&run);

  QTimer tipTimer_;
  QPoint lastPoint_{-1, -1};
  bool mouseDriven_ = false;
};

}  // namespace console::logs
