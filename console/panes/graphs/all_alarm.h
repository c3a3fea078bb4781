// One alarm tile of the device view (`CAllAlarm`): the alarm-state history
// of one alarm target from its alarm summary file over the time window the
// ruler selects, drawn by Draw::DrawBarMeterV2 in data mode 255 with full
// scales, and below it the uptime row: the shares of the time the target was
// OK, Critical and Warning, from CTargets::GetTargetUptime.
//
// The tile repaints 100 ms after it is shown and then once a second (a
// QTimer in place of window timer 1). The three swatches of the uptime row
// carry tooltips ("Ok Uptime %", ...) by rectangle; they are kept as three
// rectangles, never registered twice. A click gives the focus to the tile
// column. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <QFont>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "core/sample_value.h"
#include "platform/gdi.h"

namespace config {
struct ConsoleModel;
}

namespace graphs {

class CAllAlarm : public QWidget {
 public:
  // Reads the three uptime words of a sequence id (0, or 1 when the slot is
  // unknown); CTargets::GetTargetUptime unless a test puts its own in.
  using UptimeReader = std::function<int(int seqId, uint32_t words[3])>;
  static void SetUptimeReader(UptimeReader reader);

  // A tile of `targetId`; names come from `model`'s target table (the
  // console's model when null).
  CAllAlarm(int32_t targetId, QWidget *parent, config::ConsoleModel *model = nullptr);
  ~CAllAlarm() override;

  int32_t TargetId() const { return targetId_; }
  // The target's slot in the core's maps (-1 while it has none; looked up
  // again on every paint until found).
  int SequenceId() const { return seqId_; }

  // The time line: seconds before now at the right edge, seconds a pixel.
  void SetTimeLine(uint32_t windowOffset, uint32_t stepSeconds);
  uint32_t WindowOffset() const { return windowOffset_; }
  uint32_t StepSeconds() const { return stepSeconds_; }

  // The range the last drawing wrote back.
  SampleValueStruct DrawnMax() const { return drawnMax_; }
  SampleValueStruct DrawnMin() const { return drawnMin_; }

  // The font of the uptime row and of the measuring ("Tahoma", 12 pixels).
  static QFont RowFont();
  // The plot rectangle (the client area less 1.5 text heights at the
  // bottom) and the uptime row below it.
  QRect PlotRect() const;
  QRect UptimeRowRect() const;
  // The share texts of the last paint ("75%", "25.0000%", ...), and the
  // swatches' rectangles (tooltip tools 1 to 3).
  const std::array<std::string, 3> &ShareTexts() const { return shareTexts_; }
  const std::array<QRect, 3> &SwatchRects() const { return swatches_; }
  // The tooltip text at a point of the tile ("" outside the swatches).
  QString ToolTipAt(QPoint at) const;
  // Whether the repaint timer runs, and its period.
  bool TimerActive() const { return timer_.isActive(); }
  int TimerInterval() const { return timer_.interval(); }

  // The history as the tile and the printout draw it: a fresh range of 2
  // over 0, the target's name as the title, into `rect` of `dc`.
  void DrawHistory(platform::gdi::Dc &dc, const platform::gdi::Rect &rect);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  bool event(QEvent *event) override;

 private:
  int textHeight();
  void drawUptimeRow(QPainter &painter, const QRect &row);
  void tick();

  config::ConsoleModel *model_;
  int32_t targetId_;
  int seqId_ = -1;
  uint32_t windowOffset_ = 0;
  uint32_t stepSeconds_ = 300000;
  float xScale_ = 1.0f, yScale_ = 1.0f;
  SampleValueStruct drawnMax_{}, drawnMin_{};
  int textHeight_ = 0;
  std::array<std::string, 3> shareTexts_;
  std::array<QRect, 3> swatches_;
  QTimer timer_;
};

// The 64-bit integer sample of `value`.
SampleValueStruct IntegerSample(uint64_t value);

}  // namespace graphs
