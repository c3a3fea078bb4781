// CAllGraphHolder: the side bar's "Graphs" pane. What it shows follows the
// side bar's selection (GraphSlot, ElementIndex, then MsgRebuildGraphPane):
// - a graph: the graph in its five data modes, one band each, under the
//   graph's legend; tool bar 2: 32849 "Print Preview", 32850 "Print" (print
//   source kind 2), 32910 "Detach a copy of the Graph Window" (the shown
//   workspace opens the graph window), 32930 "Zoom In" (the bands' rubber
//   band zoom; checked while on);
// - a device and no graph: the time ruler over the device's alarm tiles;
//   tool bar 1: 32844 "Move Time-Line Back" and 32845 "Move Time-Line
//   Forward" (repeated every 100 ms while held), 32846 "Time-Line Zoom In",
//   32847 "Time-Line Zoom Out" (a beep at the limits), 32851 "Print
//   Preview" and 32848 "Print" (the tiles, kind 1);
// - nothing: the host status chart; tool bar 3: 32938 "Show Host Stats",
//   32939 "Show Service Stats", 32942 "Stats Window Print Preview" and 32941
//   "Stats Window Print" (kind 19).
// The pane keeps the master copy of the time line and the chart's mode and
// stores them with SaveSettings (the console's leave path, and once more
// when it goes): "TimeSlider-OnePixalIsXSec" (the float's bits),
// "TimeSlider-RefreshRate", "TimeSlider-DisplayingXSecs" and
// "GraphService". GUI thread only.
#pragma once

#include <cstdint>

#include <QTimer>
#include <QWidget>

#include "console/panes/graphs/band_math.h"
#include "console/widgets/idle_tool_bar.h"
#include "console/widgets/print_source.h"
#include "platform/ui.h"
#include "platform/ui_leave.h"

class QAction;
class AllGraphScrollingWindow;
class CRulerSlider;
class CShowAllLegand;

namespace config {
struct ConsoleModel;
}

namespace graphs {
class CAllAlarmHolder;
class CGraphsWorkspace;
}  // namespace graphs

namespace console {

// MsgRebuildGraphPane (8019): the side bar set the pane's graph and element.
inline constexpr uint32_t kMsgRebuildGraphPane = 8019;

class CAllGraphHolder : public QWidget, public PrintSource, public platform::ui::SettingsKeeper {
 public:
  enum Command : int32_t {
    kMoveBack = 32844,
    kMoveForward = 32845,
    kTimeZoomIn = 32846,
    kTimeZoomOut = 32847,
    kTilesPrint = 32848,
    kTilesPrintPreview = 32851,
    kGraphPrintPreview = 32849,
    kGraphPrint = 32850,
    kDetach = 32910,
    kZoomMode = 32930,
    kHostStats = 32938,
    kServiceStats = 32939,
    kStatsPrintPreview = 32942,
    kStatsPrint = 32941,
  };
  static constexpr int32_t kGraphPrintKind = 2, kTilesPrintKind = 1, kStatsPrintKind = 19;
  static constexpr int kRulerHeight = 30;
  static constexpr int kRepeatMs = 100;
  enum class View { Graph, Device, Status };

  // `model`: the console's tables; `view`: where print requests go.
  CAllGraphHolder(config::ConsoleModel *model, platform::ui::WindowHandle view, QWidget *parent = nullptr);
  ~CAllGraphHolder() override;

  platform::ui::WindowHandle Window() const { return window_; }
  int32_t GraphSlot = -1;
  int32_t ElementIndex = -1;
  View CurrentView() const { return view_; }
  const graphs::TimeLineState &TimeLineValues() const { return timeLine_; }
  // The children of the shown view (null when that view is not shown).
  AllGraphScrollingWindow *BandColumn() const { return column_; }
  CShowAllLegand *Legend() const { return legend_; }
  CRulerSlider *Ruler() const { return ruler_; }
  graphs::CAllAlarmHolder *Tiles() const { return tiles_; }
  graphs::CGraphsWorkspace *StatusChart() const { return chart_; }
  bool ZoomMode() const { return zoom_; }
  int32_t ChartMode() const { return chartMode_; }

  // Writes the chart's mode and the time line.
  void SaveSettings() override;
  // Destroys the view's children and makes those of the selection.
  void Rebuild();
  // Runs a tool bar command.
  void OnCommand(int32_t id);
  shell::CNewToolBarIdle *ToolBar(int number) const;  // 1 device, 2 graph, 3 status
  QAction *CommandAction(int32_t id) const;
  QWidget *CommandButton(int32_t id) const;
  bool RepeatRunning() const { return repeat_.isActive(); }
  // A target's status changed (msg::MsgAlarmNotification, relayed by the
  // side bar): passed on to the status chart.
  void TargetStatusChanged(intptr_t lParam);
  // The caption's print preview: the status chart (kind 19) or the tiles
  // (kind 1) and the bands (kind 2) as the selection has them.
  void PreviewVisible();
  // Asked to beep (the time-line limits); tests may count.
  std::function<void()> Beep;

  // PrintSource: kind 2, one page.
  void PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) override;

 protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  intptr_t OnMessage(platform::ui::WindowMessage &message);
  shell::CNewToolBarIdle *makeBar(const char *name, bool notify);
  QAction *addCommand(QToolBar *bar, int32_t id, const QIcon &icon, const char *text, bool checkable);
  void layoutChildren();
  void pushTimeLine();
  void sendPrint(uint32_t message, platform::ui::WindowHandle source, int32_t kind);
  void readSettings();
  void setChartMode(int32_t mode);
  void toolBarPress(int32_t command, bool down);
  void repeatHeld();
  void timeLineChanged();
  void spanFromTiles();
  void destroyChildren();

  config::ConsoleModel *model_;
  platform::ui::WindowHandle viewWindow_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  View view_ = View::Status;
  int32_t lastShownGraph_ = 0;
  bool zoom_ = false;
  graphs::TimeLineState timeLine_;
  AllGraphScrollingWindow *column_ = nullptr;
  CShowAllLegand *legend_ = nullptr;
  CRulerSlider *ruler_ = nullptr;
  graphs::CAllAlarmHolder *tiles_ = nullptr;
  graphs::CGraphsWorkspace *chart_ = nullptr;
  int32_t chartMode_ = 1;
  int32_t nextChartMode_ = 1;
  shell::CNewToolBarIdle *deviceBar_ = nullptr;
  shell::CNewToolBarIdle *graphBar_ = nullptr;
  shell::CNewToolBarIdle *statusBar_ = nullptr;
  QTimer repeat_;
  int32_t held_ = -1;
};

}  // namespace console
