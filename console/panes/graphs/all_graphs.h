// The graph bands: CAllGraphs shows one workspace graph in one data mode
// (drawn with Draw::DrawBarMeterV2 into a memory DC, repainted on a timer
// whose period follows the mode), with a rubber-band zoom that opens the
// zoomed graph window and an optional property grid under the band ("^"
// button). AllGraphScrollingWindow is the column of five bands, one per data
// mode, that the side bar's graph pane shows; it scrolls vertically when the
// bands do not fit. PrintFiveBandPage prints a graph's five bands on one page
// (the graph pane and the graph window).
//
// A band copies what it draws from the graph's plot window on its workspace
// when it is created (the targets' arrays and the refresh period) and reads
// the graph's record (scales, range, colours) at every paint.
//
// How these differ from the Windows windows: the rubber band follows the
// mouse in the band's own press, move and release events instead of a modal
// tracking loop (the band's timer does not repaint meanwhile); the scroll
// bar is a child scroll bar at the column's right edge.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "console/config/console_model.h"
#include "console/grids/properties/property_commit.h"
#include "console/panes/graphs/band_math.h"
#include "console/render/graph_plot.h"
#include "console/widgets/print_source.h"
#include "platform/gdi.h"
#include "platform/ui.h"

class CTargetGraphs;
class CZoomDialog;
class QPushButton;
class QRubberBand;
class QScrollBar;
class QTimer;
namespace console {
class CPropertiesGrid;
}

namespace graphs {

// Where the graph windows send their print requests (the view's window);
// the console sets it, unset or kNoWindow drops them.
std::function<platform::ui::WindowHandle()> &ViewWindowHook();
// The plot window of a graph slot on its workspace, or null.
CTargetGraphs *PlotOfGraph(const config::ConsoleModel &model, int32_t graphSlot);

// The vertical scroll bar of a band column (the side bar's and the graph
// window's): shown with `pageStep` when `content` pixels do not fit in
// `height`, else hidden; laid along the right edge of a `width` wide window.
// Returns the scroll position kept (0 without the bar).
int FitVerticalBar(QScrollBar &bar, int width, int height, int content, int pageStep, int scroll);
// Where a scroll action moves a column `height` high over `content` pixels
// from `scroll` (`w` gives the scroll bar's arrow width), held to the content.
int ScrollTarget(const QWidget &w, int height, int content, int scroll, ScrollAction action, int thumb);

// What the console does to a band's new property grid before it shows its
// page (the console's store, commits and commands); unset: the grid only
// shows the rows.
std::function<void(console::CPropertiesGrid &grid)> &BandGridWiringHook();

}  // namespace graphs

class CAllGraphs : public QWidget, public console::PrintSource, public console::properties::OverviewWindow {
 public:
  static constexpr int kCmdToggleProperties = 801;
  static constexpr int32_t kPrintKind = 25;
  static constexpr int kPropertyGridId = 38658;

  // A band of graph `graphSlot` in data mode `dataMode` (0-4); `caret`: it
  // shows the "^" button that opens its property grid.
  CAllGraphs(int32_t graphSlot, int dataMode, bool caret, QWidget *parent,
             config::ConsoleModel &model = config::Model());
  ~CAllGraphs() override;

  int32_t GraphSlot() const { return graphSlot_; }
  int DataMode() const { return dataMode_; }
  platform::ui::WindowHandle Window() const { return window_; }

  // Zoom mode: a left-button drag selects the area to zoom into.
  void SetZoomMode(bool on);
  bool ZoomMode() const { return zoomMode_; }
  bool RubberBandRunning() const { return tracking_; }
  // The zoom window this band opened last (null once it closed).
  CZoomDialog *LastZoom() const;

  // Opens or closes the property grid under the band (command 801).
  void ToggleProperties();
  bool PropertiesOpen() const { return grid_ != nullptr; }
  console::CPropertiesGrid *PropertyGrid() const { return grid_; }
  // The overview of the open grid: the band's own values of its targets.
  bool GetOverviewValues(int32_t targetId, console::properties::OverviewValues &values) const override;
  void SetOverviewValues(int32_t targetId, const console::properties::OverviewValues &values) override;
  console::properties::OverviewScales GetOverviewScales() const override;
  void SetOverviewScales(const console::properties::OverviewScales &scales, bool repaint) override;
  QPushButton *CaretButton() const { return caretButton_; }

  // What the band copied from the plot, and what a drawing takes.
  const canvas::PlotTargets &Targets() const { return targets_; }
  uint32_t RefreshMs() const { return targets_.MinRefresh; }
  // The drawing's style: the record's scales, range and colours (the band's
  // own scales and range once its grid changed them), the band's mode, style
  // 3, drawing flag 1.
  canvas::PlotStyle Style() const;
  SampleValueStruct DrawnMax() const { return drawnMax_; }
  SampleValueStruct DrawnMin() const { return drawnMin_; }
  // The repaint timer's period while it runs, else 0.
  int TimerPeriod() const;
  int Paints() const { return paints_; }
  int LastDraws() const { return lastDraws_; }
  // The area of the band that is drawn (the client less the open grid).
  QRect DrawArea() const;

  // One paint into `dc` (the draw area at its origin); returns the drawings
  // made (1 or 2).
  int Render(platform::gdi::Dc &dc);

  // Print kind 25: the property grid's rows (nothing without a grid).
  QFont PrintFont() const override;
  int32_t CountPrintLines(const QRect &clientRect) override;
  void PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &info) override;

  // The information box shown for a selection under 3 x 3 pixels; tests
  // install their own.
  static std::function<void(QWidget *owner)> &ZoomHelpBox();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  intptr_t onMessage(platform::ui::WindowMessage &message);
  const config::GraphRecord *record() const;
  void copyFromPlot();
  void layoutChildren();
  void updateCursor(const QPoint &at);
  void finishZoom(QRect selection);
  void onTimer();

  config::ConsoleModel &model_;
  int32_t graphSlot_;
  int dataMode_;
  bool caret_;
  bool zoomMode_ = false;
  bool tracking_ = false;
  bool forceDraw_ = true;
  QPoint trackStart_;
  QRubberBand *rubber_ = nullptr;
  QPushButton *caretButton_ = nullptr;
  console::CPropertiesGrid *grid_ = nullptr;
  QPointer<CZoomDialog> zoom_;
  QTimer *timer_ = nullptr;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  canvas::PlotTargets targets_;
  // The scales and range edited in the band's grid; unset: the graph's.
  std::optional<console::properties::OverviewScales> scales_;
  SampleValueStruct drawnMax_{}, drawnMin_{};
  std::unique_ptr<platform::gdi::MemoryDc> dc_;
  int paints_ = 0, lastDraws_ = 0;
};

class AllGraphScrollingWindow : public QWidget {
 public:
  static constexpr int kControlId = 1042;

  explicit AllGraphScrollingWindow(int32_t graphSlot, QWidget *parent,
                                   config::ConsoleModel &model = config::Model());
  ~AllGraphScrollingWindow() override;

  int32_t GraphSlot() const { return graphSlot_; }
  // Destroys the bands there are and creates five (data modes 0-4) for the
  // client area as it is now; none when the graph has no plot window.
  void CreateBands();
  // Band i (0-4), or null before CreateBands or without a plot.
  CAllGraphs *Band(int i) const { return i >= 0 && i < graphs::kBandCount ? bands_[i] : nullptr; }
  bool HasBands() const { return bands_[0] != nullptr; }
  // Sets every band's zoom mode.
  void SetZoomMode(bool on);
  int ContentHeight() const { return contentHeight_; }
  int ScrollPosition() const { return scroll_; }
  bool VerticalBarShown() const;
  QScrollBar *VerticalBar() const { return bar_; }
  // The area the bands share (the widget less the shown scroll bar).
  QRect ClientRect() const;
  // Scrolls as the scroll bar's action does.
  void Scroll(graphs::ScrollAction action, int thumb = 0);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

 private:
  void layoutBands();
  void scrollTo(int position);

  config::ConsoleModel &model_;
  int32_t graphSlot_;
  CAllGraphs *bands_[graphs::kBandCount] = {};
  QScrollBar *bar_ = nullptr;
  int contentHeight_ = 0;
  int scroll_ = 0;
};

namespace graphs {

// The five-band printout of graph `graphSlot` on one page: the title, the
// legend row and the five bands (bands without a band window are drawn from
// the plot's targets in their mode). `page` is in the painter's pixels.
void PrintFiveBandPage(QPainter &painter, const QRect &page, int32_t graphSlot, CAllGraphs *const (&bands)[kBandCount],
                       const config::ConsoleModel &model = config::Model());

}  // namespace graphs
