// The alarm tile column of the graph pane's device view
// (`CAllAlarmHolder`): one tile (CAllAlarm) for each alarm target attached
// to a device element, 115 pixels high every 125 pixels, in a scrolling
// column, and the one-page "Alarm History" printout (print source kind 1).
//
// The pane creates the column with the device's element index and hands it
// the time line (SetTimeLine); the column builds its tiles from the device's
// runtime block each time it is shown. An element that is not a device, or
// a device without attached alarm targets, gives an empty column. A click on
// a tile gives the column the focus; nothing is sent back to the pane.
//
// How it differs from the window it stands for: the column is a QScrollArea
// whose content widget is at least 100 pixels wide and
// (125 + 5) x tiles + 5 high, so Qt shows each scroll bar exactly when the
// viewport is narrower or lower than that; the tiles keep their places in
// the content when the column is resized or scrolled.
//
// Registered with the window layer (platform/ui) at creation: the pane sends
// MsgPrint / MsgPrintPreview with Window() and kind 1. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <QScrollArea>

#include "console/widgets/print_source.h"
#include "platform/ui.h"

namespace config {
struct ConsoleModel;
}

namespace graphs {

class CAllAlarm;

class CAllAlarmHolder : public QScrollArea, public console::PrintSource {
 public:
  // The control id the pane gives the column, and its print source kind.
  static constexpr int kControlId = 1212;
  static constexpr int32_t kPrintKind = 1;

  // A column for element `elementIndex` of `model`'s element table (the
  // console's model when null). Builds no tile yet: the content is sized
  // from the device's attached alarm targets; the tiles follow on show.
  CAllAlarmHolder(int32_t elementIndex, QWidget *parent, config::ConsoleModel *model = nullptr);
  ~CAllAlarmHolder() override;

  int32_t ElementIndex() const { return elementIndex_; }
  platform::ui::WindowHandle Window() const { return window_; }

  // Destroys the tiles and builds one for each attached alarm target of the
  // device (none unless the element is a device). Runs on every show.
  void BuildTiles();
  int TileCount() const { return int(tiles_.size()); }
  CAllAlarm *Tile(int index) const;
  const std::vector<int32_t> &TargetIds() const { return targetIds_; }

  // The time line: the column keeps all three, every tile the offset and
  // the step. Tiles built later take them too.
  void SetTimeLine(uint32_t windowOffset, float rulerScale, uint32_t stepSeconds);
  uint32_t WindowOffset() const { return windowOffset_; }
  float RulerScale() const { return rulerScale_; }
  uint32_t StepSeconds() const { return stepSeconds_; }

  // The pixel columns of the first tile's plot (Draw::GetNoPixals of its
  // client rectangle, full scales, mode 255); 0 without tiles. The pane's
  // WindowSpan is this times StepSeconds.
  unsigned TilePixels() const;

  // The content size the scroll bars cover.
  QSize ContentSize() const;

  // The "Alarm History" page: title, then each tile's history framed.
  void PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &info) override;

 protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  int deviceTileCount() const;
  void sizeContent(int tileCount);
  void placeTiles();

  config::ConsoleModel *model_;
  int32_t elementIndex_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  QWidget *content_;
  std::vector<CAllAlarm *> tiles_;
  std::vector<int32_t> targetIds_;
  uint32_t windowOffset_ = 0;
  float rulerScale_ = 64.0f;
  uint32_t stepSeconds_ = 40;
};

}  // namespace graphs
