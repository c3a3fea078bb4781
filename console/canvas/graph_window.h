// Graph windows on the canvas: CGraphWindow, the frame of one graph (title
// line, close, info and select buttons, the graph's context menu) and
// CTargetGraphs, the plot inside it that draws the graph's targets with one
// Draw::DrawBarMeterV2 call per paint (console/render/graph_plot.h) and
// repaints on a timer that follows the targets' refresh rates.
//
// The settings live in the graph's record in the console model's graph table;
// the windows read them at every paint and write them back after every
// change. A negative graph index is a preview window without a record: it
// paints its own colours and has no menu.
//
// How these differ from the Windows windows:
// - The caption buttons lie in the client title line, so the frame hit-tests
//   them in its own mouse events instead of the non-client area, and hover
//   follows mouse tracking instead of an idle test.
// - The information tooltip uses Qt rich text with the names escaped.
// - A plain click on the plot focuses its graph; it is not passed on to the
//   canvas as a synthetic click. The canvas takes presses on its selection
//   trackers over the graph windows itself (workspace_selection.cpp).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "console/canvas/canvas_settings.h"
#include "console/canvas/canvas_state.h"
#include "console/config/console_model.h"
#include "console/messages/pane_messages.h"
#include "console/render/graph_plot.h"
#include "platform/ui.h"

class CWorkspace;
class CGraphWindow;
class QMenu;

// Private messages of the graph windows and the ones they send.
namespace graphmsg {
inline constexpr uint32_t kSelectItem = 1234;
inline constexpr uint32_t kShowGraphDialog = 6089;
inline constexpr uint32_t kGraphSettingsChanged = console::msg::MsgGraphValuesChanged;
inline constexpr uint32_t kDeleteGraph = 6321;
inline constexpr uint32_t kGraphMenuQuery = 7010;
inline constexpr uint32_t kSelectionChanged = 8010;
inline constexpr uint32_t kGraphRelayout = 8888;
inline constexpr uint32_t kGraphContextMenu = 8889;
inline constexpr uint32_t kGraphCreatePlot = 8890;
inline constexpr uint32_t kDestroyGraphWindow = 9000;
inline constexpr uint32_t kGraphRefresh = 9090;
inline constexpr uint32_t kGraphRepaint = 9110;
inline constexpr uint32_t kAddTargetToGraph = 9330;
inline constexpr uint32_t kPlotBackColor = 9911;
}  // namespace graphmsg

// Commands of the graph's context menu.
enum GraphCommand : int {
  kGraphDetach = 32773,
  kGraphSetAsBand = 33008,
  kGraphX01 = 32805, kGraphX05 = 32806, kGraphX1 = 32807, kGraphX2 = 32808, kGraphX10 = 32786,
  kGraphY01 = 32801, kGraphY05 = 32802, kGraphY1 = 32803, kGraphY2 = 32804, kGraphY10 = 32791,
  kGraphYMaxAuto = 32821,
  kGraphYMax01 = 32815, kGraphYMax05 = 32816, kGraphYMax1 = 32817, kGraphYMax2 = 32818, kGraphYMax10 = 32819,
  kGraphShowTitle = 32822,
  kGraphScalesNone = 32858, kGraphScalesIndicator = 32859, kGraphScalesFull = 32860, kGraphScalesGrid = 32903,
  kGraphModeActive = 32872, kGraphMode5Min = 32873, kGraphMode30Min = 32874, kGraphMode3Hour = 33009,
  kGraphMode18Hour = 33010,
  kGraphToggleSelect = 32775,
  kGraphAddTarget = 34101,
  kGraphDelete = 33037,
};

// What the context menu shows besides the record.
struct GraphMenuState {
  int32_t TargetCount = 0;
  bool EditAllowed = true;
  int32_t BandGraphId = -1;
};

// The graph's context menu ("Graph"): its commands carry their ids as the
// actions' data, checked and greyed from the record and `state`. The caller
// runs and deletes it.
QMenu *BuildGraphMenu(QWidget *parent, int32_t graphIndex, const config::GraphRecord &record,
                      const GraphMenuState &state);

class CTargetGraphs : public QWidget {
 public:
  CTargetGraphs(int32_t graphIndex, CGraphWindow *frame, config::ConsoleModel &model, canvas::CanvasState &state);
  ~CTargetGraphs() override;

  int32_t GraphIndex() const { return graphIndex_; }
  platform::ui::WindowHandle Window() const { return window_; }
  // Rebuilds the per-target arrays from the target table; when a target has
  // no ring yet the mapping is tried again 4 seconds later (once shown). The
  // plot rebuilds when it is created, each time it is shown, and at its next
  // refresh when it lists no target but the table places some on its graph.
  void RebuildTargetArrays();
  const canvas::PlotTargets &Targets() const { return targets_; }
  uint32_t TimerPeriod() const { return timerPeriod_; }
  bool RetryPending() const { return retryTimer_ != 0; }

  int32_t DataMode() const { return dataMode_; }
  void SetDataMode(int32_t mode) { dataMode_ = mode; }
  int32_t ScaleStyle() const { return scaleStyle_; }
  void SetScaleStyle(int32_t style) { scaleStyle_ = style; }
  // The canvas's workspace-wide data mode, used instead of the graph's own.
  void SetModeOverride(bool on, int32_t mode);
  // The mode the next paint draws.
  int32_t DrawMode() const { return overrideOn_ ? overrideMode_ : dataMode_; }
  SampleValueStruct ObservedMax() const { return observedMax_; }
  SampleValueStruct ObservedMin() const { return observedMin_; }
  uint32_t OwnBackColor() const { return ownBackColor_; }
  // Drawings made by the last paint (1, or 2 when the range moved).
  int LastDraws() const { return lastDraws_; }
  int Paints() const { return paints_; }
  int Rebuilds() const { return rebuilds_; }

  // Renders a paint into `dc` (the client at its origin).
  void Render(platform::gdi::Dc &dc);

  // Where the plots map target ids to rings (CTargets by default); tests
  // install their own.
  static canvas::SeqMapper &Mapper();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void timerEvent(QTimerEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  intptr_t onMessage(platform::ui::WindowMessage &message);
  const config::GraphRecord *record() const;
  bool tableHasTargetsOfGraph() const;

  config::ConsoleModel &model_;
  canvas::CanvasState &state_;
  CGraphWindow *frame_;
  int32_t graphIndex_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  uint32_t ownBackColor_ = 0xFFFFFF;
  canvas::PlotTargets targets_;
  SampleValueStruct observedMax_{}, observedMin_{};
  int32_t showTitle_ = 0, scaleStyle_ = 1, dataMode_ = 0;
  bool overrideOn_ = false;
  int32_t overrideMode_ = 0;
  uint32_t timerPeriod_ = 0;
  int refreshTimer_ = 0, retryTimer_ = 0;
  int lastDraws_ = 0, paints_ = 0, rebuilds_ = 0;
  std::unique_ptr<platform::gdi::MemoryDc> dc_;
};

class CGraphWindow : public QWidget {
 public:
  // Caption button hit codes.
  static constexpr int kHitClose = 37376, kHitInfo = 37377, kHitSelect = 37378;

  // A graph window on `canvas` (any parent for a preview) at `rect` in the
  // parent's client coordinates. `inserted`: the graph was just inserted, so
  // its record is written and signalled. The plot is created by the
  // kGraphCreatePlot message posted here.
  CGraphWindow(int32_t graphIndex, QWidget *canvas, const QRect &rect, bool inserted = false,
               config::ConsoleModel &model = config::Model(), canvas::CanvasState &state = canvas::ProcessCanvasState());
  ~CGraphWindow() override;

  int32_t GraphIndex() const { return graphIndex_; }
  platform::ui::WindowHandle Window() const { return window_; }
  CTargetGraphs *Plot() const { return plot_; }
  // Creates the plot now (what kGraphCreatePlot does); the window then
  // comes to the top, or under the window StackUnder named.
  void CreatePlot();
  // Places the window right under `above` (a graph window brought back by
  // Undo takes its place among the others again), also once its plot is
  // created.
  void StackUnder(QWidget *above);
  // Places the plot under the title line (or over the whole client) and
  // returns its rectangle.
  QRect LayoutPlot();

  // Preview windows (negative index): their own title flag, colour and font.
  void SetOwnShowTitle(bool on) { ownShowTitle_ = on; }
  void SetOwnBackColor(uint32_t color) { ownBackColor_ = color; }

  // The caption button under a client point (0 none).
  int HitTest(QPoint client) const;
  bool ButtonsHidden() const { return buttonsHidden_; }
  bool ButtonDisabled(int hit) const;
  // Carries out a caption button (as its release does).
  void ClickButton(int hit);

  // The context menu for this graph (null for a preview); the caller runs
  // and deletes it.
  QMenu *BuildMenu(QWidget *parent);
  // Carries out a menu command: -1 when Add Target was cancelled, else 0.
  intptr_t RunCommand(int command);
  // The information text the info button shows.
  QString InfoText() const;

  // Setters of the menu: each writes the record and tells the side bar.
  void SetXScale(float value);
  void SetYScale(float value);
  void SetYMaxFactor(double factor, bool autoMax);
  void SetDataMode(int32_t mode);
  void SetScales(int32_t style);
  void ToggleTitle();

  // Renders the frame into `dc` as a paint does.
  void Render(platform::gdi::Dc &dc);
  // The window width that shows `title` whole in the title bar, beside the
  // caption buttons, in the workspace's graph font (`settings`).
  static int TitleBarWidth(const canvas::CanvasSettings &settings, const std::string &title);

  // Asks whether to delete: returns 1 (OK) or 2 (Cancel) and sets
  // `doNotAsk` when "Do not show again" was ticked. Tests install their own.
  static std::function<int(QWidget *owner, bool &doNotAsk)> &ConfirmDelete();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  // Tab and Shift+Tab reach keyPressEvent (and so the canvas, which moves
  // the focus round the graphs) instead of Qt's focus chain.
  bool focusNextPrevChild(bool) override { return false; }
  void contextMenuEvent(QContextMenuEvent *) override {}

 private:
  friend class CTargetGraphs;
  intptr_t onMessage(platform::ui::WindowMessage &message);
  config::GraphRecord *record() const;
  CWorkspace *canvas() const;
  bool showTitle() const;
  uint32_t backColor() const;
  bool editAllowed() const;
  void showContextMenu();
  void deleteGraph(bool fromCloseButton);
  void settingsChanged();
  void tellSideBar(uint32_t number, uintptr_t wParam, intptr_t lParam);
  void signalDirty();
  QRect buttonRect(int hit) const;
  void drawButton(platform::gdi::Dc &dc, int hit);

  config::ConsoleModel &model_;
  canvas::CanvasState &state_;
  int32_t graphIndex_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  CTargetGraphs *plot_ = nullptr;
  QPointer<QWidget> stackedUnder_;
  bool ownShowTitle_ = true;
  uint32_t ownBackColor_ = 0xD9B0B0;
  uint32_t captionTextColor_ = 0;
  QSize titleSize_;
  bool wasFocused_ = false;
  bool buttonsHidden_ = false;
  int hover_ = 0, pushed_ = 0;
};
