// CRulerSlider: the 30-pixel time ruler above the alarm tiles. Its x axis is
// time before now: the right edge lies RulerOffset seconds ago and each pixel
// to the left RulerScale seconds further back. A highlighted window marks the
// period the tiles show (ending WindowOffset seconds ago, WindowSpan long);
// dragging the window moves that period, dragging its left edge widens or
// narrows it by whole factors together with StepSeconds, so the tiles keep
// their pixel width. The owner writes the time line in with SetTimeLine and
// reads it back on MsgTimeLineChanged (graph_messages.h), which the ruler
// posts to its parent window while the window is dragged and when a resize
// ends.
//
// Drawn into a memory DC (platform/gdi) like the graphs. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include <QWidget>

#include "console/panes/graphs/band_math.h"
#include "platform/gdi.h"

class CRulerSlider : public QWidget {
 public:
  static constexpr int kControlId = 2;
  static constexpr int kHeight = 30;

  explicit CRulerSlider(QWidget *parent = nullptr);
  ~CRulerSlider() override;

  // The pane pushes WindowOffset, RulerOffset, RulerScale, WindowSpan and
  // StepSeconds in (TilePixels is kept as given); the ruler repaints.
  void SetTimeLine(const graphs::TimeLineState &timeLine);
  const graphs::TimeLineState &TimeLine() const { return timeLine_; }
  uint32_t WindowOffset() const { return timeLine_.WindowOffset; }
  float RulerScale() const { return timeLine_.RulerScale; }
  uint32_t StepSeconds() const { return timeLine_.StepSeconds; }
  uint32_t WindowSpan() const { return timeLine_.WindowSpan; }

  bool Resizing() const { return resizing_; }
  bool Moving() const { return moving_; }
  graphs::RulerPending Pending() const { return pending_; }
  // The window's edges for the current size, and the scale's ticks and labels.
  graphs::RulerEdges Edges() const;
  graphs::RulerScaleMarks Scale();
  // One paint into `dc` (the client at its origin).
  void Render(platform::gdi::Dc &dc);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  graphs::Rect client() const { return {0, 0, width(), height()}; }
  void setCursorFor(int x);
  void tellParent();

  graphs::TimeLineState timeLine_;
  graphs::RulerPending pending_;
  bool captured_ = false, resizing_ = false, moving_ = false;
  int startX_ = 0, lastX_ = 0;
  std::unique_ptr<platform::gdi::MemoryDc> dc_;
};
