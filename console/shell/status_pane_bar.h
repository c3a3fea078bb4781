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
#include <string>

#include <QStatusBar>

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
  // The text pane.
  void SetText(const std::string &text);
  std::string Text() const { return currentMessage().toStdString(); }
  // The notice pane at the left of the permanent panes: `text` in white on
  // red while a program the console relies on is gone (ProgramNotices);
  // hidden when `text` is empty. Menu hints and step texts never cover it.
  void SetNotice(const std::string &text);
  std::string Notice() const;
  QWidget *NoticePane() const { return notice_; }

 private:
  QWidget *notice_ = nullptr;
  PaneList panes_;
  std::vector<std::pair<int32_t, QWidget *>> controls_;
};

// The frame's status bar (null while there is no frame).
StatusPaneBar *FrameStatusBar();

}  // namespace console
