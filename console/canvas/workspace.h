// CWorkspace: the canvas window of one workspace. It composes each paint on
// a gdi memory DC with the workspace renderers (console/canvas/
// workspace_paint.h) and shows that bitmap; it scrolls over the page with
// its own two scroll bars, zooms (fit to width or height, zoom tools at the
// cursor), flashes alarm colours once a second, cycles the focus with Tab,
// offers its context menu and answers its private window messages. Its
// drawing settings are saved back with SaveSettings.
//
// How it differs from the Windows window:
// - Qt's backing store already keeps painting flicker-free, so the pending
//   screen rectangle of erasing is not kept: every paint shows the whole
//   composed client.
// - The once-a-second overlay (host circles, actions, picked points) is
//   drawn by repainting, since Qt draws only while painting.
// - A tracker is dragged with the window's own press, move and release
//   events instead of a modal loop; the moved rectangle is kept on the page
//   and snapped on every move as the tracker does.
// - The graph windows do not draw the trackers themselves: the canvas
//   watches its child windows, paints the trackers over each after it
//   painted, and takes a press on a tracker there as its own. A plain click
//   on a plot is not passed on as a click on the canvas; it only leaves the
//   selection.
// - The rubber band of a new cloud, text or picked rectangle and the line
//   of a new line are dragged the same way; the insert guard's own click
//   is a posted window message, and its end a single-shot timer. Every
//   insert kind shows the same cross cursor.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "console/canvas/canvas_settings.h"
#include "console/canvas/canvas_state.h"
#include "console/canvas/selection.h"
#include "console/config/console_model.h"
#include "console/config/workspace_store.h"
#include "console/elements/map_coordinates.h"
#include "console/render/element_render.h"
#include "console/services/undo_ring.h"
#include "core/alarm.h"
#include "platform/ui.h"
#include "platform/ui_leave.h"

class CGraphWindow;
class CHtmlEditor;
namespace console {
class CCopyPaste;
}
class QMenu;
class QPainter;
class QScrollBar;
class QTimer;

namespace canvas {
// What the graph wizard hands the canvas with MsgInsertGraph: the new
// graph's name and rectangle (workspace units).
struct NewGraphRecord {
  std::string Name;
  config::ElementRect Rect;
};
}  // namespace canvas

class CWorkspace : public QWidget, public platform::ui::SettingsKeeper {
 public:
  // Private messages the canvas answers.
  static constexpr uint32_t kMsgAlarmStateChanged = 6091;
  static constexpr uint32_t kMsgFitPage = 6500;
  static constexpr uint32_t kMsgScrollToFraction = 6699;
  static constexpr uint32_t kMsgFocusElement = 7105;
  static constexpr uint32_t kMsgSetWorkspaceColor = 7170;
  static constexpr uint32_t kMsgWorkspaceClosing = 9777;
  static constexpr uint32_t kMsgCanPaste = 7094;
  static constexpr uint32_t kMsgScrollToItem = 7779;
  static constexpr uint32_t kMsgSelectItem = 1234;
  static constexpr uint32_t kMsgDeselectItem = 9002;
  // The edit history: lParam 0 asks whether Undo (else Redo) has a step
  // (nonzero: yes); record a step of kind wParam for element lParam; fill
  // element slot lParam from the element wParam points to (a
  // const config::ElementSlot *, sent) and commit, store and announce it.
  static constexpr uint32_t kMsgQueryUndoRedo = 7096;
  static constexpr uint32_t kMsgRecordElementStep = 7098;
  static constexpr uint32_t kMsgRestoreElement = 7100;
  // Context menu commands.
  enum Command : int {
    kCmdPaste = 32886,
    kCmdAddGraph = 32867,
    kCmdAddLine = 32861,
    kCmdAddDevice = 32864,
    kCmdAddText = 32865,
    kCmdAddCloud = 32866,
    kCmdCopyAll = 9942,
    kCmdAddController = 34132,  // the add-controller wizard at the clicked point (RunCommand)
  };
  static constexpr int kLineStep = 6;
  static constexpr double kZoomStep = 1.2;
  static constexpr double kMaxZoom = 300.0;
  static constexpr double kMinZoom = 0.04;

  CWorkspace(int32_t number, QWidget *parent, config::ConsoleModel &model = config::Model(),
             canvas::CanvasState &state = canvas::ProcessCanvasState());
  ~CWorkspace() override;

  int32_t Number() const { return number_; }
  platform::ui::WindowHandle Window() const { return window_; }

  // The record's canvas settings (colours, size, modes, fonts, defaults,
  // title, background picture).
  void ApplySettings(const config::WorkspaceStoreRecord &record);
  const config::WorkspaceStoreRecord &Settings() const { return record_; }
  const canvas::CanvasSettings &CanvasSettings() const { return settings_; }
  int32_t SettingModeOffWorkspace() const { return settings_.ModeOffWorkspace; }
  int32_t SettingModeOffViewers() const { return settings_.ModeOffViewers; }
  // Writes the settings and the workspace entry's values to the store (also
  // on the console's leave path, and when the window goes).
  void SaveSettings() override;

  const std::string &Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }
  // The background colour (COLORREF 0x00BBGGRR).
  uint32_t BackColor() const { return settings_.Color; }
  void SetBackColor(uint32_t color);

  // Times MsgWorkspaceClosing reached the window.
  int ClosingNotices() const { return closingNotices_; }

  // The zoom: the scale of this workspace's entry (1.0 without one).
  double Zoom() const;
  void SetZoom(double zoom);
  int32_t ScrollX() const { return scrollX_; }
  int32_t ScrollY() const { return scrollY_; }
  bool HorizontalBarShown() const { return hBarShown_; }
  bool VerticalBarShown() const { return vBarShown_; }
  // The drawing area: the widget less the shown scroll bars.
  QSize ClientSize() const;

  // Scale types 2 and 3 fit the zoom to the window's width or height.
  void FitPage();
  // A zoom tool's click: in (x 1.2) or out (/ 1.2) keeping the point under
  // the cursor; false (and a beep) when the zoom would pass 300 or 0.04.
  bool ZoomAtCursor(QPoint client, bool zoomIn);
  // Scrolls to fx / 10000 and fy / 10000 of the two ranges.
  void ScrollToFraction(int32_t fx, int32_t fy);
  void ScrollToOrigin();
  // Shows, hides and sizes the scroll bars for the page at the zoom.
  void UpdateScrollBars();
  // Grows the page to hold `rect` (workspace units).
  void GrowPageToInclude(const config::ElementRect &rect);

  // Scrolls line by line (every 10 ms) until the element's centre is within
  // 6 pixels of the client's centre or a bar is at its end, then focuses
  // the element.
  void ScrollToElement(int32_t index);
  // The same for a graph of this workspace with a window (MsgScrollToItem
  // with wParam -1 and the graph in lParam); its window then takes the
  // keyboard focus.
  void ScrollToGraph(int32_t graph);
  // The text tool bar shows this workspace's default text face, size and
  // colour (ProcessCanvasState's ShowTextDefaults); run when it is shown.
  void UpdateTextToolBar();
  // A left click on a graph's plot, in client pixels of the canvas: while
  // insert mode is on it is the insert click (the plot passes it on).
  void PlotClick(QPoint client);
  bool AutoScrolling() const { return scrollTimer_ != 0; }

  // The focused element (-1 none) and the next one Tab gives.
  int32_t FocusElement() const { return focusElement_; }
  void SetFocusElement(int32_t index);
  bool TrackersVisible() const { return trackersVisible_; }
  uint8_t FlashPhase() const { return flashPhase_; }
  int Beeps() const { return beeps_; }

  // The graph windows of this workspace's graphs, created when the canvas is
  // first shown and placed at their rectangles times the zoom less the
  // scroll position.
  void CreateGraphWindows();
  void LayoutGraphWindows();
  CGraphWindow *GraphWindow(int32_t graph) const;
  int GraphWindowCount() const;
  // The focused item: a graph (-1 none) or an element.
  int32_t FocusedGraph() const { return focusGraph_; }
  // Moves the focus (at most one of the two is not -1): leaving a graph or
  // an element closes the text editor and repaints it; the side bar hears
  // MsgSelectionChanged (element, graph).
  void SetFocusedItem(int32_t graph, int32_t element);
  // The workspace-wide data mode every graph of the canvas draws while on.
  void SetGraphModeOverride(bool on, int32_t mode);
  bool GraphModeOverride() const { return modeOverride_; }
  int32_t GraphOverrideMode() const { return overrideMode_; }
  // Deletes graph `graph` of this workspace: each aquirer of its targets is
  // asked once, a stop before its targets leave when none of its own is
  // left, else a restart after; the targets are taken off the graphs and
  // their aquirers (RemoveTargetFromGraphs); its slot is freed and its id
  // dropped from the stored list, the selection and the desk band. Its window stays
  // (MsgDestroyGraphWindow removes it). -1 when refused (no such graph, or
  // the user may not edit), else 0.
  intptr_t DeleteGraph(int32_t graph);
  // Adds a target to a graph for its window's Add Target
  // (MsgAddTargetToGraph): 0 added, else cancelled. Unset, nothing is added.
  std::function<intptr_t(int32_t graph)> AddTargetToGraph;
  // Shows graph `graph` in its own window for its window's Detach
  // (MsgShowGraphDialog). Unset, nothing is shown.
  std::function<void(int32_t graph)> ShowGraphDialog;

  // The selection: graphs and elements each with a tracker (client pixels).
  // Selecting an item that does not exist (a free graph or element slot, or
  // one of another workspace) does nothing; `toggle` removes a selected one.
  void SelectItem(canvas::ItemRef item, bool toggle);
  bool IsSelected(canvas::ItemRef item) const { return selection_.IsSelected(item); }
  void RemoveFromSelection(canvas::ItemRef item);
  void ClearSelection();
  // Every graph, then every element, of this workspace: added, or toggled.
  void SelectAll();
  void ToggleSelectAll();
  const canvas::Selection &CurrentSelection() const { return selection_; }
  // Each tracker takes its item's rectangle at the zoom and scroll position
  // (after either changed).
  void UpdateTrackerRects();
  // Deletes the selection after the operator confirmed it ("MsgBoxDelItems")
  // and, when selected devices carry alarms, answered whether those go too
  // ("MsgBoxDeviceTargetDel"); one undo group. Cancel deletes nothing.
  void DeleteSelection();
  // Moves every graph (client pixels) and element (workspace units) of the
  // workspace by (dx, dy) and stores their rectangles, one undo group, and
  // transforms the workspace's Lines drawings by `command` (the mode of
  // TransformWorkspaceActions, scaled by the page over `size` when given;
  // stored too); the trackers follow. Run it inside the person's edit
  // (platform::registry::RunPersonsEdit) so that all of it is stored or none.
  void MoveAllItems(int32_t dx, int32_t dy, const QSize *size, int32_t command);
  // The selection menu of a selected item, opened 100 ms later at the
  // cursor: 1 when scheduled, 0 when the item is not selected.
  int ScheduleSelectionMenu(canvas::ItemRef item);
  enum SelectionMenuChoice : int { kSelToggle = 1, kSelCopy = 2, kSelCut = 3, kSelDelete = 4 };
  // The menu ("Toggle Select", "Copy Selected", "Cut Selected", "Delete
  // Selected", the choice in each action's data); the caller runs and
  // deletes it. RunSelectionMenu carries out a choice for `item`.
  QMenu *BuildSelectionMenu(QWidget *parent);
  void RunSelectionMenu(int choice, canvas::ItemRef item);
  // The rectangle being dragged (a rubber band, a tracker or the whole
  // selection), drawn again inverted: every paint shows it over what it
  // painted. Nothing while no drag runs or the rectangle has no size.
  void RedrawLastDragRect(QPainter &painter);
  // Copying and cutting the selection (the console's copy buffer).
  std::function<void()> CopySelected, CutSelected;
  // Snap-to: moved and resized rectangles join the other items' edges.
  bool SnapTo() const { return snapTo_; }
  void SetSnapTo(bool on) { snapTo_ = on; }
  // Moves every selected item by (dx, dy) client pixels and grows it by
  // (dw, dh); a line keeps its thickness. Each new rectangle goes through
  // SetItemRect and becomes the item's tracker.
  void MoveSelection(int32_t dx, int32_t dy, int32_t dw, int32_t dh, bool record);
  // Aligns every selected item but the focused one to the focused item
  // (AlignBits); nothing without a focused item.
  void AlignSelection(uint32_t bits);
  // Stores an item's new rectangle in client pixels at the current scroll
  // position (the console's element and graph operations: store, item
  // dirty, graph window moved). Unset, nothing is stored.
  std::function<void(canvas::ItemRef item, const elements::FloatRect &client)> SetItemRect;
  // The console's element operations behind the canvas's edits: selecting
  // an element (focus, side bar, a text element's editor; unset, the canvas
  // only focuses it), deleting one with its undo step and, with
  // `deleteAlarms`, its alarm targets (unset, nothing is deleted), and taking
  // a target off its graphs, devices and aquirer.
  std::function<void(int32_t element)> SelectElement;
  std::function<void(int32_t element, bool deleteAlarms)> DeleteElement;
  // `quiet`: the aquirer is not signalled (the caller signals it once).
  std::function<void(int32_t targetId, bool quiet)> RemoveTargetFromGraphs;
  // The edit history: records one step of `kind` (1 rectangle, 2 deletion,
  // 3 creation) for the item, and opens or closes a group of steps that one
  // Undo or Redo applies together (workspace_undo.cpp).
  void RecordUndoStep(int32_t kind, canvas::ItemRef item);
  void SetUndoGroup(bool open);
  // Undo (Ctrl+Z) and Redo (Ctrl+Y): one group of steps each, under the
  // wait cursor. ApplyUndoRedo returns the number of steps applied.
  void OnEditUndo();
  void OnEditRedo();
  int ApplyUndoRedo(bool undo);
  bool CanUndo() const { return undo_.CanUndo(); }
  bool CanRedo() const { return undo_.CanRedo(); }
  const canvas::UndoRing &UndoHistory() const { return undo_; }
  // The history handed on when the workspaces are built again from the
  // store (after a refused edit): taken from the old canvas, given to the
  // new one of the same workspace.
  canvas::UndoRing TakeUndoHistory();
  void GiveUndoHistory(canvas::UndoRing history);
  // A graph re-created from a record (paste, undo): the slot takes the
  // record's settings, its window is created at its rectangle and the side
  // bar is told (workspace_insert.cpp). The store is the caller's.
  void InsertGraphFromRecord(int32_t graph, const config::GraphRecord &record);
  // Deletes an element for Undo and Redo: no step recorded, taken out of
  // the selection, its attached alarms asked about (the console's element
  // operations). Unset, elements are not deleted.
  std::function<void(int32_t element)> DeleteElementWithoutStep;
  // How a re-created graph's aquirers are started and reloaded (the pipe
  // helper's requests by default).
  canvas::AquirerRequests UndoAquirerRequests = canvas::AquirerRequests::PipeHelper();
  // An item's rectangle in client pixels (an empty one for a missing item).
  config::ElementRect ItemClientRect(canvas::ItemRef item) const;

  // Insert modes and picking (workspace_insert.cpp). Insert mode is shared
  // by every canvas: the next left click on a canvas runs the kind's
  // operation at the click point (client pixels), then a short guard
  // (100 ms in which clicks do nothing) ends the mode. Devices, clouds,
  // texts and lines are stored and announced to the aquirer app; each
  // creation is one edit-history step. While an insert command's mode is on
  // the status bar (state's InsertPrompt) says what the click does.
  static constexpr uint32_t kMsgInsertGraph = 7110;
  void BeginInsert(config::InsertKind kind);
  void EndInsert();
  bool InsertMode() const { return state_.Insert.Active; }
  config::InsertKind CurrentInsertKind() const { return state_.Insert.Kind; }
  // A device 85 units square at the point: its index.
  int32_t InsertDevice(QPoint client);
  // A cloud or text over the rubber band dragged from the point, and a
  // horizontal or vertical line dragged from it. The element is created
  // when the drag ends; Escape or the right button cancels it. A click
  // without a drag makes the kind's default size from the point: a text
  // 160 by 40 units, a cloud 160 by 100, a horizontal line 100 long. Started
  // without a pressed button (the context menu), the drag follows the
  // pointer until the next left button release.
  void InsertCloud(QPoint client);
  void InsertText(QPoint client);
  void InsertLine(QPoint client);
  bool InsertTracking() const { return insertTrack_.Kind != config::InsertKind::None; }
  // Runs the Add Graph wizard for the point (AddGraphWizard), then the guard.
  void RunAddGraphWizard(QPoint client);
  // Picking for the wizards and the side bar: a point appended to the
  // picked points (a beep off the page), a rubber band's rectangle, or the
  // shown workspace's map reference point (1 or 2, state's number).
  void PickPoint(QPoint client);
  void PickRectangle(QPoint client);
  void SetMapReferencePoint(QPoint client);
  // Drops the last picked point; a beep when there is none.
  void RemoveLastPickedPoint();
  // MsgInsertGraph: graph slot `graph` becomes a new graph of this
  // workspace with the canvas's graph defaults, stored and announced, with
  // its window.
  void InsertGraph(int32_t graph, canvas::NewGraphRecord record);
  // Runs the Add Graph wizard modally for the workspace and the click point
  // (client pixels); its finish sends MsgInsertGraph. Unset, nothing runs.
  std::function<void(int32_t workspace, QPoint client)> AddGraphWizard;

  // Copy, cut and paste of the selection through the console's copy buffer
  // (workspace_paste.cpp). Copy replaces the buffer with the selected items
  // in selection order; Cut copies and then deletes the selection
  // (DeleteSelected); Paste pastes the buffer onto this workspace within one
  // undo group, at `page` (a client point plus the scroll position: the
  // copied items' top-left lands there) or, without one, by the paste step.
  void CopySelection();
  void CutSelection();
  void PasteItems(std::optional<QPoint> page = std::nullopt);
  // Deletes the selection for Cut, with its confirmations. Unset, Cut only copies.
  std::function<void()> DeleteSelected;
  // The buffer copies go to (the console's by default).
  void SetCopyBuffer(console::CCopyPaste &buffer) { copyBuffer_ = &buffer; }

  // The context menu of an empty spot: the caller runs and deletes it.
  // Its Paste pastes the copy buffer at the clicked point; it is enabled
  // while CanPaste says so (by default: the buffer holds items).
  QMenu *BuildContextMenu(QWidget *parent);
  // Who edits the workspace (true when unset), and who carries out the
  // context menu's commands (at the client point).
  std::function<bool()> EditAllowed;
  std::function<bool()> CanPaste;
  std::function<void(int command, QPoint client)> RunCommand;
  // Repaints the console's windows around the canvas before a line is
  // dragged from the context menu (the view sets it; unset, nothing).
  std::function<void()> RedrawViews;
  // Opens an element's own menu for a right click on it (the screen point).
  // Unset, a right click on an element opens nothing.
  std::function<void(int32_t element, QPoint global)> ElementMenu;
  // Told of every alarm notification after the devices took it (the view
  // passes it on to the console's lists).
  std::function<void(const AlarmNotificationStruct &)> AlarmApplied;
  // The renderers' model extras beyond the canvas's own (the front-end
  // action states from the target table and the device pictures of the
  // console's picture library): host circles, trails, the text being edited.
  std::function<void(canvas::RenderModel &)> FillRenderModel;

  // The in-place text editor over text element `index` (an open one is
  // closed first); null when the element is no text of this workspace.
  CHtmlEditor *OpenTextEditor(int32_t index);
  // Ends the open editor of this canvas: its text becomes the element's.
  void CloseTextEditor();

  // The smallest rectangle holding this workspace's graphs and elements
  // (coordinates below 0 do not count), and (0, 0, right + left,
  // bottom + top) of it: the items with the near margins on the far sides.
  config::ElementRect GetItemsBoundingRect() const;
  config::ElementRect GetItemsExtent() const;
  // The whole workspace scaled to fit `target` under a header line naming
  // the workspace, the graph mode and the time, at the top of `target` and
  // centred across it. `resolution`: device pixels per screen pixel (a
  // printer's page drawn at its own resolution), by which the header and
  // the graphs' titles grow with the items.
  void RenderToBitmap(platform::gdi::Dc &dc, const platform::gdi::Rect &target, double resolution = 1.0);
  // The image as large as the items' extent: on the clipboard (false and a
  // message box when it refuses it), and as returned.
  bool CopyAllToClipboard();
  QImage ItemsImage();

  // Composes the whole client into `dc` as a paint does.
  void Render(platform::gdi::Dc &dc);
  // The last composed client.
  const QImage &Frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void timerEvent(QTimerEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  bool event(QEvent *event) override;
  // Tab and Shift+Tab cycle the focused element instead of leaving.
  bool focusNextPrevChild(bool) override { return false; }
  // The graph windows show the selection's trackers over themselves, and a
  // press on a tracker there drags it as on the canvas.
  void childEvent(QChildEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  intptr_t onMessage(platform::ui::WindowMessage &message);
  // The edit history (workspace_undo.cpp).
  friend class CanvasUndoEffects;
  intptr_t undoMessage(platform::ui::WindowMessage &message);
  canvas::UndoRing undo_;
  // The history as it was before the open edit of the person's changed it:
  // put back when that edit is not stored (keepUndoForEdit).
  std::unique_ptr<canvas::UndoRing> undoBeforeEdit_;
  void keepUndoForEdit();
  config::WorkspaceEntry *entry() const;
  canvas::WorkspaceDrawContext drawContext(platform::gdi::Dc &dc);
  void setScroll(int32_t x, int32_t y);
  void beep();
  void cycleFocus(bool backwards);
  // Selection and tracking (workspace_selection.cpp).
  bool itemExists(canvas::ItemRef item) const;
  canvas::LineAxis lineAxis(canvas::ItemRef item) const;
  int32_t hitElement(QPoint client) const;
  std::vector<config::ElementRect> unselectedItemRects() const;
  bool selectionPress(QMouseEvent *event);
  // A tracker under the client point, or kHitNothing; its entry in `item`.
  int trackerHit(QPoint p, canvas::ItemRef &item) const;
  void startTrackerDrag(QPoint p, int hit, canvas::ItemRef item);
  void dragTo(QPoint p);
  bool childMouse(QWidget *child, QEvent *event);
  void paintSelection(QPainter &painter, QPoint origin = {});
  void repaintTrackers();
  void destroyGraphWindow(int32_t graph);
  void runSelectionMenu();
  bool editAllowed() const { return !EditAllowed || EditAllowed(); }
  void finishDrag();
  void selectInBand(const config::ElementRect &band);
  void selectElement(int32_t element);
  struct Drag {
    enum class Kind : uint8_t { None, Tracker, Group, Band } What = Kind::None;
    canvas::ItemRef Item;
    int Handle = canvas::kHitNothing;
    QPoint Start;
    config::ElementRect StartRect, Rect;
    int32_t ScrollX = 0, ScrollY = 0;
  };
  canvas::Selection selection_;
  console::CCopyPaste *copyBuffer_ = nullptr;
  bool snapTo_ = false;
  Drag drag_;
  bool dragFromChild_ = false;
  int menuTimer_ = 0;
  canvas::ItemRef menuItem_;
  uint64_t lastKeyMs_ = 0;
  bool keyPressed_ = false;

  // Insert modes (workspace_insert.cpp).
  struct InsertTrack {
    config::InsertKind Kind = config::InsertKind::None;
    QPoint Start, At;
    bool Grabbed = false;  // started without a pressed button
  };
  bool insertPress(QMouseEvent *event);
  void dispatchInsert(QPoint client, uintptr_t flags);
  void insertGuard(QPoint client);
  void beginInsertTrack(config::InsertKind kind, QPoint client);
  void finishInsertTrack(bool cancelled);
  void paintInsert(QPainter &painter);
  intptr_t insertMessage(platform::ui::WindowMessage &message);
  config::ElementRect toUnits(config::ElementRect client) const;
  void recordCreation(int32_t index);
  void commitNewElement(int32_t index, bool invalidate);
  CGraphWindow *addGraphWindow(int32_t graph, bool inserted);
  void tellSideBar(uint32_t number, uintptr_t wParam, intptr_t lParam);
  bool insertCommand(int command, QPoint client);
  InsertTrack insertTrack_;
  bool insertPressed_ = false;
  bool insertPrompted_ = false;  // the status bar shows an insert prompt
  QTimer *insertTimer_ = nullptr;

  config::ConsoleModel &model_;
  canvas::CanvasState &state_;
  int32_t number_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  config::WorkspaceStoreRecord record_;
  canvas::CanvasSettings settings_;
  std::string title_;
  int closingNotices_ = 0;
  QScrollBar *hBar_ = nullptr;
  QScrollBar *vBar_ = nullptr;
  bool hBarShown_ = false, vBarShown_ = false;
  bool updatingBars_ = false;
  int32_t scrollX_ = 0, scrollY_ = 0;
  int32_t focusElement_ = -1;
  int32_t focusGraph_ = -1;
  bool graphWindowsPending_ = true;
  std::vector<CGraphWindow *> graphWindows_;
  bool modeOverride_ = false;
  int32_t overrideMode_ = 0;
  bool trackersVisible_ = true;
  uint8_t flashPhase_ = 0;
  int flashTimer_ = 0, trackerTimer_ = 0, scrollTimer_ = 0;
  canvas::ItemRef scrollTarget_;
  // The map calibration worked out when the canvas was last shown.
  elements::MapCalibration calibration_;
  void scrollStep();
  int beeps_ = 0;
  QImage frame_;
  platform::gdi::Bitmap bitmap_;
  // The picture library as drawing-layer bitmaps (magenta made transparent
  // so the workspace shows through), rebuilt when the library changes.
  void refreshPictures();
  std::vector<platform::gdi::Bitmap> pictureBitmaps_;
  canvas::DevicePictureList pictures_;
  const void *picturesOf_ = nullptr;
  int picturesCount_ = -1;
};
