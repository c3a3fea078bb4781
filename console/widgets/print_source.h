// What a console window offers to be printed through the view. A window
// sends the view MsgPrint or MsgPrintPreview with its own window handle and
// its print source kind; the view then counts the pages with the window's
// line counter and prints each page by calling back into the window. Every
// printable window of the console implements this beside its QWidget.
//
// The painter the routines get draws in screen pixels: the view scales it so
// that a screen pixel prints at its screen size. `page` is the printable
// rectangle in those pixels. GUI thread only.
#pragma once

#include <cstdint>

#include <QFont>
#include <QRect>

class QPainter;

namespace console {

struct PrintPageInfo {
  int32_t Page = 1;          // the page being printed, from 1
  int32_t Pages = 1;         // the page count
  int32_t LinesPerPage = 1;  // list sources: the lines one page holds
};

class PrintSource {
 public:
  virtual ~PrintSource() = default;
  // The font of the list or grid whose lines are printed.
  virtual QFont PrintFont() const { return QFont(); }
  // The number of lines a list source prints (one-page sources: unused).
  virtual int32_t CountPrintLines(const QRect &) { return 0; }
  // Prints page `info.Page`.
  virtual void PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) = 0;
  // Printing ended (sources that disabled their owners enable them again).
  virtual void EndPrinting() {}
};

}  // namespace console
