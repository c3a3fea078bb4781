// The view's printing: the stored print source (a kind 0-26 and the window
// that asked), the page count, the device scaling, the page dispatch and the
// end of printing, through QPrinter (a PDF file is a printer like any other)
// and QPrintPreviewDialog.
//
// Sources: kind 0 is the shown workspace, drawn with the canvas's
// RenderToBitmap. Every other kind is a window that asked by its handle; it
// prints through its PrintSource routines (print_source.h). A one-page
// window without them prints its picture fitted to the page; a list window
// without them prints the rows of its first item view as text lines.
//
// The source window is watched: a window closed after it asked is never
// called, and its printing is cancelled (the view logs it).
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QRect>

#include "console/widgets/print_source.h"
#include "platform/ui.h"

class CWorkspace;
class QPainter;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace console {

class ViewPrinting {
 public:
  // `owner`: the view (dialogs' parent, screen resolution); `shownCanvas`
  // gives the shown workspace's canvas (null when none).
  ViewPrinting(QWidget *owner, std::function<CWorkspace *()> shownCanvas);
  ~ViewPrinting();

  // MsgPrint and MsgPrintPreview store the source; File > Print and Print
  // Preview clear it (kind 0, no window).
  void SetSource(platform::ui::WindowHandle source, int32_t kind);
  void ClearSource() { SetSource(platform::ui::kNoWindow, 0); }
  int32_t Kind() const { return kind_; }
  platform::ui::WindowHandle SourceWindow() const { return sourceWindow_; }

  // The page count of the current source on `printer`; -1 when printing is
  // cancelled (the source window went, or the printer is not usable: the
  // box was shown). Fills `info` (page count, lines per page).
  int32_t PreparePrinting(QPrinter &printer, PrintPageInfo &info);
  // Prints pages `first`..`last` (1-based, clamped) of the current source;
  // false when cancelled. Runs the source's end routine.
  bool PrintTo(QPrinter &printer, int32_t first = 1, int32_t last = 1 << 30);
  // The print command: counts the pages, asks for the printer and prints.
  void Print();
  // The preview: counts the pages and shows them in a QPrintPreviewDialog.
  void PrintPreview();

  // Print Setup: the page setup dialog over the printer Print and Print
  // Preview use, so the paper, orientation and margins chosen hold for them.
  void PageSetup();

  // Asked for the printer before printing (`pages` known); false cancels.
  // Unset: the platform's print dialog.
  std::function<bool(QPrinter &printer, int32_t pages)> AskPrinter;
  // Shows the preview dialog and returns when it closed. Unset: exec().
  std::function<void(QPrintPreviewDialog &dialog)> RunPreview;

  // The printer Print and Print Preview use: kept for the session, so the
  // printer and page chosen once stay chosen.
  QPrinter &Printer();

  // The screen's pixels per inch the view paints at (x, y).
  QSize ScreenDpi() const;

  // The rows of text a list source without its own routines prints: the
  // rows of its first item view, cells joined by two spaces, children
  // after their parents.
  static std::vector<std::string> ItemViewRows(QWidget *window);
  // Prints the lines of `rows` that fall on `info.Page` in `font`, one every
  // text height + 3 pixels, under a header line of `title` and the page
  // number.
  static void PrintTextRows(QPainter &painter, const QRect &page, const QFont &font, const std::string &title,
                            const std::vector<std::string> &rows, const PrintPageInfo &info);

 private:
  // The current source's window (null for kind 0 or when it went).
  QWidget *sourceWidget() const;
  bool sourceGone() const;
  // Prints the pages without the end routine; false when cancelled.
  bool renderPages(QPrinter &printer, int32_t first, int32_t last);
  void printPage(QPainter &painter, const QRect &page, const PrintPageInfo &info);
  void endPrinting();

  QWidget *owner_;
  std::function<CWorkspace *()> shownCanvas_;
  int32_t kind_ = 0;
  platform::ui::WindowHandle sourceWindow_ = platform::ui::kNoWindow;
  QPointer<QObject> source_;
  std::unique_ptr<QPrinter> printer_;
};

}  // namespace console
