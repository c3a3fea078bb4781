// StatusPaneBar: the main frame's status bar. It starts with the text pane
// and the Caps Lock, Num Lock and Scroll Lock indicators, and takes further
// panes (a control and a width) at an index, by pane id, as the view's
// progress, animation and map position panes need. The frame publishes it
// (FrameStatusBar) so that the view and the layout loaders can write their
// step texts. The lock-key indicators show their names greyed: a window
// system without keyboard state (offscreen, Wayland) cannot tell them.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QStatusBar>

#include "console/services/program_notices.h"
#include "console/shell/status_panes.h"

namespace console {

class StatusPaneBar : public QStatusBar {
 public:
  explicit StatusPaneBar(QWidget *parent = nullptr);
  ~StatusPaneBar() override;

  // Adds `control` (reparented to the bar) as pane `id` at `index`, `width`
  // pixels wide. False, with `control` left to the caller, when the index is
  // out of range or the id is present already.
  bool AddPane(int32_t index, int32_t id, QWidget *control, int width);
  // Removes the pane at `index` and destroys its control. False when there
  // is none (or it is the last pane).
  bool RemovePaneAt(int32_t index);
  int32_t PaneIndex(int32_t id) const { return panes_.IndexOf(id); }
  int32_t PaneCount() const { return panes_.Count(); }
  // The control of pane `id`; null for the text pane and unknown ids.
  QWidget *PaneControl(int32_t id) const;
  // The text pane. SetText ends a prompt.
  void SetText(const std::string &text);
  // A prompt for the mode the operator is in (an insert mode's "Click on
  // ..."): shown in the text pane, and shown again when a menu's hint that
  // covered it goes; "" ends it.
  void SetPrompt(const std::string &text);
  std::string Text() const { return currentMessage().toStdString(); }
  // The notice pane: a strip along the top of the bar, as wide as the bar,
  // above the text pane and the other panes (it never covers their texts):
  // the pieces of the program notices (ProgramNotices::Pieces) one under
  // the other, each in white, on red for an outage that is up, on grey for
  // one that is over and on green for its recovery; hidden when there is
  // none. A piece longer than the bar wraps onto further rows (between
  // words; a folder path anywhere), so every notice reads whole, its advice
  // included, at any width and scale; the bar grows by the strip's height
  // and never widens the window. Only where the screen leaves the window
  // too little room for every row (a small screen at a large scale) does
  // the strip show the rows that fit, the last ending in an ellipsis, and
  // a click on it shows every notice whole in a pop-up over the window.
  // The pane's tooltip holds every piece, one a line. Menu hints and step
  // texts never cover it.
  void SetNotices(const std::vector<NoticePiece> &pieces);
  // One outage piece with `text`; none for "".
  void SetNotice(const std::string &text);
  // The outages that are up, joined by "  |  " ("" when none); the rows of
  // one notice joined by " ".
  std::string Notice() const;
  // The ended notices shown, each "<outage>  ->  <recovery>", joined by
  // "  |  " ("" when none).
  std::string EndedNotice() const;
  // The pieces' texts as drawn now, elided to their room.
  std::vector<std::string> ShownNoticeTexts() const;
  // Each piece's whole text, the width of its widest row in the pane's font,
  // the room a row gives it (pixels) and its rows.
  struct NoticeFit {
    std::string Text;
    int Width = 0;
    int Room = 0;
    int Rows = 0;
  };
  std::vector<NoticeFit> NoticeFits() const;
  QWidget *NoticePane() const;
  // The pop-up a click on a cut notice shows (null while none is shown),
  // and its pieces' texts as drawn.
  QWidget *WholeNoticesPane() const;
  std::vector<std::string> WholeNoticeTexts() const;
  // A click on a piece of an ended notice, with its key (the frame puts it
  // away).
  std::function<void(const std::string &key)> NoticeClicked;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  // Lays the notice strip along the top at the rows its pieces need and
  // moves the row of panes below it.
  void placeNotices();
  // The most height the strip may take on the window's screen.
  int noticeRoom() const;
  void showWholeNotices();
  std::string prompt_;
  class NoticeStrip;
  NoticeStrip *notice_ = nullptr;
  NoticeStrip *whole_ = nullptr;
  PaneList panes_;
  std::vector<std::pair<int32_t, QWidget *>> controls_;
};

// The frame's status bar (null while there is no frame).
StatusPaneBar *FrameStatusBar();

}  // namespace console
