// The printed rows of a list whose long texts wrap: a text too long for its
// column goes on over further lines of its row instead of being cut, and a
// row that the page's end interrupts goes on at the top of the next page.
// The tree grids and the log lists print through these, so every printed
// list lays its rows out and breaks its texts the same way.
#pragma once

#include <vector>

#include <QString>
#include <QStringList>

class QFontMetrics;
class QPainter;
class QRect;

namespace console {

// The lines `text` prints on in a column `width` pixels wide: the text
// itself when it fits, else broken between words, a word longer than the
// line broken between whole characters (a letter keeps its marks). A
// printer lays the screen's pixel font out a little wider than `metrics`
// measures it (a twentieth): each line keeps that much room.
QStringList WrapPrintedText(const QFontMetrics &metrics, const QString &text, int width);

// Whether a printed line at `line` shows on the page: its middle inside the
// painter's clip (the page's lines). A line the clip hides is not drawn at
// all, so that a PDF holds no hidden copy of a row's lines that another
// page shows.
bool PrintedLineShows(const QPainter &painter, const QRect &line);

// Where each row of a list falls among the printed lines: its first line
// and its line count (one, or as many as its longest wrapped text takes).
class PrintedRows {
 public:
  // The next row, on `lines` lines (at least one).
  void Add(int lines);
  int Count() const { return static_cast<int>(lines_.size()); }
  int Total() const { return total_; }
  int FirstLine(int row) const { return first_[static_cast<size_t>(row)]; }
  int Lines(int row) const { return lines_[static_cast<size_t>(row)]; }

  // Calls `each(row, line)` for every row with a line on page `page` (from
  // 1) of `linesPerPage` lines: `line` is where the row's first line falls
  // on the page, from 0 (below 0 for a row begun on an earlier page; the
  // caller clips its drawing to the page's lines).
  template <typename F>
  void ForPage(int page, int linesPerPage, F &&each) const {
    const int first = (page - 1) * linesPerPage;
    for (int row = 0; row < Count(); ++row) {
      const int from = FirstLine(row);
      if (from + Lines(row) <= first) continue;
      if (from >= first + linesPerPage) break;
      each(row, from - first);
    }
  }

 private:
  std::vector<int> first_;
  std::vector<int> lines_;
  int total_ = 0;
};

}  // namespace console
