// CKTRsdiView: the console's view, the hub every console window posts its
// private messages to. It builds the workspace canvases and their tabs when
// it is first shown, joins the core library as the console's app (kind 1)
// and leaves it again when the console closes.
//
// Its window handle (platform/ui) is the console's message target and the
// console's app window in the core library's app table. The first show runs
// once, from the event loop right after the window is first shown. Its part
// that waits (the app pipe, joining the core library, the client pipe and
// the aquirer app's connection back) runs on a worker thread while the window
// stays responsive; the waits on the aquirer app are bounded (StartupBounds)
// and end in the "Aquirer Startup failed" box. The rest runs on the GUI
// thread when the worker reports. WmClose and WmDestroy are the view's close and destroy
// orders; the main frame calls them when the console closes.
// GUI thread only.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "console/config/layout_file.h"
#include "console/config/pipe_helper.h"
#include "console/config/workspace_store.h"
#include "platform/registry_edits.h"
#include "console/services/thread_modes.h"
#include "console/services/undo_ring.h"
#include "console/shell/view_element_windows.h"
#include "console/shell/view_commands.h"
#include "console/shell/view_logic.h"
#include "console/shell/view_neighbours.h"
#include "console/shell/view_printing.h"
#include "core/aquirer_watch.h"
#include "platform/ui.h"

class CWorkspace;
class QLabel;
class QMenu;
class QProgressBar;
class QTabBar;

namespace console {

// A command's enabled and checked state as the view sees it. Not Decided:
// the frame's own rules hold; Keep: the state stays as it is.
struct ViewCommandState {
  bool Decided = false;
  bool Keep = false;
  bool Enabled = true;
  bool Checkable = false;
  bool Checked = false;
};

class OthersWatch;

class CKTRsdiView : public QWidget {
 public:
  // Construction loads the model tables from the store. `neighbours` must
  // outlive the view.
  CKTRsdiView(ViewNeighbours &neighbours, QWidget *parent = nullptr);
  ~CKTRsdiView() override;

  platform::ui::WindowHandle Window() const { return window_; }
  // The console's element operations over its windows (every canvas edits
  // through them).
  elements::ElementOps &ElementOperations() { return elementOps_->Ops(); }
  QTabBar *Tabs() const { return tabs_; }
  CWorkspace *Canvas(int32_t index) const;
  // The first show has run (or is running).
  bool Started() const { return started_; }
  // True while the first show or the close runs (the frame waits).
  bool Busy() const { return busy_; }
  // The first show joined the core library and the aquirer app connected back.
  bool Joined() const { return joined_; }
  // Whether the view carries out command `id` now: every command of the
  // view waits for its workspaces (the first show builds them once this
  // console has joined), but User Lockdown, Help Manual and About. The frame's menus, tool bars
  // and keys show such a command off until then; the view refuses it too.
  bool AcceptsCommand(int32_t id) const;
  // While the first show joins: the label in the empty view that says what
  // it waits for (null before and after).
  QLabel *JoinWaitLabel() const { return joinWait_; }
  bool RelayoutPending() const { return relayout_; }
  bool FirstRunTimerActive() const { return firstRunTimer_.isActive(); }
  // A tab's colour (COLORREF); the tab strip draws it.
  uint32_t TabColor(int32_t index) const;

  // Creates the canvas of workspace `number` in table slot `index` with its
  // tab (from the default profile when `fromProfile` is 1, or from `record`
  // when given).
  void CreateWorkspaceWindow(int32_t number, int32_t index, int fromProfile,
                             const config::WorkspaceStoreRecord *record = nullptr);
  void SaveWorkspaceTitles();
  void SaveWorkspaceList();
  void WriteWorkspaceCount();

  // Ends the first show's waits on the aquirer app early (the console is
  // closing). Any thread.
  void CancelJoin() { cancelJoin_.store(true); }

  // The console is leaving: a text still being typed is stored as the
  // person's last edit, and refused, its box shows at once (the window is
  // still up). Nothing is built again after this.
  void LeaveTextEdit();

  // The close (WM_CLOSE) and destroy (WM_DESTROY) orders.
  void WmClose();
  void WmDestroy();

  // The canvases' mode settings, parallel to the workspace table.
  std::vector<WorkspaceModes> Modes() const;

  // --- The aquirer app's watch (ktr_view_watch.cpp) ---
  // True while no program polls: the aquirer app ended and none has taken
  // over yet (the status bar's notice is up, the tabs are marked).
  bool PollingLost() const;
  // How often the watch checks that the aquirer app lives.
  static constexpr uint32_t kAquirerCheckMs = 2000;

  // Status bar panes of long operations: a progress bar (range 0 to
  // `maximum`) or a small busy animation added at `index` (always 1), and
  // removed again with the text back to "Ready.". A refused index or a pane
  // already there shows the status bar's error box.
  void ShowProgressPane(int32_t index, int32_t maximum);
  void ShowAnimationPane(int32_t index);
  void RemoveStatusPane(int32_t index);
  QProgressBar *ProgressControl() const;
  // The map position pane: shown at the end of the status bar while the
  // shown workspace has a map calibration (MsgUpdatePositionPane), its text
  // the latitude and longitude under the mouse (MsgUpdateCursorPosition, or
  // a given screen point).
  void UpdatePositionPane();
  void UpdateCursorPosition();
  void UpdateCursorPositionAt(const QPoint &screen);
  bool PositionPaneShown() const { return positionPaneShown_; }
  QLabel *PositionControl() const;
  // The User Lockdown dialog (null until its command first runs).
  QWidget *UserLockdownDialog() const { return userLockdown_; }
  // The kept window that `command` opens ("Remote Script Settings", "Log
  // Settings", "Alerter Settings", "Host Shortcut Editor"), null until it
  // first runs; the Workspace Defaults Manager while it is open.
  QWidget *SettingsDialog(int32_t command) const;

  // --- Commands (ktr_view_commands.cpp) ---
  // Runs one of the view's menu and tool bar commands; false when the id is
  // none of them.
  bool OnViewCommand(int32_t id);
  ViewCommandState UpdateCommand(int32_t id);
  // Lays the panes out again (a size change in two steps, then
  // MsgRelayoutStep).
  void ForceRelayout();
  // The window a monitor or tool command opened last (null when none or
  // closed).
  QWidget *ConsoleWindowSlot(ConsoleWindow which) const;
  // Makes `window` the one the slot keeps (a tool opened for an element).
  void SetConsoleWindowSlot(ConsoleWindow which, QWidget *window);
  const MessageBoxSettings &MessageBoxTable() const { return msgBoxes_; }
  ViewPrinting &Printing() { return printing_; }
  // The tab strip's context menu at a point of the strip; null on no tab.
  // The caller runs and deletes it.
  QMenu *BuildTabMenu(QPoint tabStripPoint);
  // The keys while points are picked; false when not picking (the key
  // takes its default handling).
  bool PickingKey(int key);

  // --- Layout files (ktr_view_layout.cpp) ---
  // Open replaces the whole definition by a layout file's ("" asks for the
  // file). The file is read and checked whole before anything is torn down:
  // a file that cannot be read or is damaged keeps the definition, the
  // workspaces and the polling, and says why. 0 opened, 1 not.
  int OpenLayout(const std::string &path);
  // New: one blank workspace from the default profile.
  void NewLayout();
  // Any element or graph slot in use.
  bool HasWorkspaceContent() const;
  // 0 saved; 1 cancelled or not written (the failure was shown).
  int SaveLayoutAs();
  int SaveLayout();
  void ExportShownWorkspace();
  // The Import command: asks for the file, then ImportWorkspaceFile.
  void ImportWorkspaceCommand();
  // Adds the export file's workspace; 0 added, 1 not (the reason was shown,
  // no workspace added).
  int ImportWorkspaceFile(const std::string &path);
  void FillWorkspaceRecord(config::WorkspaceStoreRecord &record, const CWorkspace *canvas, int32_t index) const;
  void FillShownWorkspaceRecord(config::WorkspaceStoreRecord &record) const;
  const std::string &LayoutFileName() const { return layoutFileName_; }
  // Set while Open loads (the view erases its own background then).
  bool Loading() const { return loading_; }
  // Told of every path the recent-file list takes (the application's list).
  std::function<void(const std::string &)> AddRecentFile;

  // --- Workspace tabs (ktr_view_tabs.cpp) ---
  void SelectShownWorkspace();
  void NewBlankWorkspace();
  void DeleteWorkspace(int32_t number);
  // DeleteWorkspace's work without its question: the workspace's targets,
  // elements, graphs, canvas, tab and stored values go.
  void RemoveWorkspace(int32_t number);
  void UpdateTabModeImages();
  // The mode image shown on tab `index` (-1 for no tab).
  int32_t TabModeImage(int32_t index) const;
  int32_t FindFreeWorkspaceNumber() const;
  // Grows the table by one entry at its end; the number it is for.
  int32_t AddWorkspaceEntry();
  void RemoveWorkspaceEntry(int32_t number);
  // The tab strip's label update (the operator edited tab `index`).
  void TabLabelEdited(int32_t index, const std::string &text);
  // Opens the in-place editor of tab `index`'s label.
  void EditTabLabel(int32_t index);
  bool ScaleFitted() const { return scaleFitted_; }
  bool ScaleTimerActive() const { return scaleTimer_.isActive(); }

  // The New Workspace wizard's Finish: the console's part of its edit (the
  // workspace it fills, its settings, the workspace list, the graphs and
  // elements), and after a refusal the stored workspaces shown again with
  // the one it fills (made anew when it was made for it); its canvas.
  void StoreWizardWorkspace();
  CWorkspace *ShowStoredForWizard();

 protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // The view's thread is the console's interface thread: each of its writes
  // to the store comes inside a person's edit (platform/registry_edits.h).
  platform::registry::EditsOnlyThread editsOnly_;
  // The workspace made for the New Workspace wizard while it runs (-1: none).
  int32_t wizardMade_ = -1;
  class PipeWindowsAdapter;
  void OnFirstShow();
  // Worker thread: steps that wait. Reports through FinishFirstShow.
  void JoinInBackground();
  bool JoinCore();
  void FinishFirstShow(bool startupFailed, bool joined);
  intptr_t OnMessage(platform::ui::WindowMessage &message);
  void FanOutMessage(const FanOut &fan, uintptr_t wParam, intptr_t lParam);
  void OpenToolForElement(int32_t tool, int32_t element);
  // Rebuilds one device's attached targets and state.
  void RefreshDevice(int32_t element);
  void SetWorkspaceColor(uint32_t color);
  void OpenPathFile(const std::string &path);
  void RedrawViews();
  QRect CanvasRect() const;
  void ShowAquirerFailure();
  bool AddStatusPane(int32_t index, int32_t id, QWidget *control, int width);
  void OnCommand(int32_t id);
  // Command helpers.
  void OpenConsoleWindow(int32_t id);
  bool ShownWorkspaceEmpty() const;
  void NewWorkspaceWizardCommand();
  void OptimizeWorkspaceCommand();
  void ToggleInsert(config::InsertKind kind);
  void Escape();
  void ScaleCommand(int32_t id);
  void OpenHelpManual();
  void TabContextMenu(QPoint tabStripPoint);
  // The wheel over the view or its canvases: line steps of the shown canvas.
  void WheelScroll(int delta);
  // Layout helpers.
  // With workspace content, asks whether to save first: false when the
  // operator cancelled or the Save As did not save.
  bool MayDestroyWorkspaces(const char *caption, const char *text);
  config::LayoutSession MakeSession();
  void SetStatusText(const std::string &text);
  void SetProgress(int position);
  void BuildWorkspaceRecords(std::vector<config::WorkspaceStoreRecord> &records, std::vector<int32_t> &numbers);
  int WriteLayout(const std::string &path);
  // An open text editor stores its text and closes (before a canvas is
  // destroyed: the editor's own destruction writes nothing).
  void EndTextEdit();
  // An open text editor stores its text and stays open, so a save takes
  // what was typed and the operator goes on typing.
  void StoreTextEdit();
  // Destroys every canvas (each saves its settings) and removes the tabs.
  void DestroyWorkspaces();
  // Builds the workspaces stored under Current (one from the default
  // profile when none is stored) and shows each once.
  void RebuildWorkspaces();
  // Runs `edit` as one edit of the person's (platform::registry::EditScope): stored
  // whole, or refused, and then the workspaces show the stored definition
  // again and a box says what could not be saved. True when stored.
  bool StoredEdit(const std::string &what, const std::function<void()> &edit);
  // A person's edit made elsewhere (platform::registry::RunPersonsEdit) was refused:
  // once the event that made it is handled, the workspaces show the stored
  // definition again and a box says what could not be saved.
  void ShowRefusedEdit(const platform::registry::EditRefusal &refusal);
  // Reads the definition back from the store and builds the workspaces
  // anew from it, the shown one shown again (the aquirers go on as they are).
  // `shownNumber`: the workspace to show again (-1: the one shown now).
  void ShowStoredDefinition(int32_t shownNumber = -1);
  void CreateDefaultWorkspace();
  void MakeShown(int32_t index);
  void RebuildDeviceStates();
  void SignalAllItemsDirty();
  void PostToPanes(std::initializer_list<Pane> panes, uint32_t number, uintptr_t w, intptr_t l);
  std::string AskFile(bool save, const char *filters, const char *defaultSuffix, const std::string &initial);
  void OnScaleTimer();
  void FirstRunTimerFired();

  ViewNeighbours &neighbours_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  QTabBar *tabs_ = nullptr;
  QTimer firstRunTimer_;
  std::string layoutFileName_;
  std::vector<uint32_t> tabColors_;
  int32_t defaultProfile_ = -1;
  // The desk band's graph as stored now (-1 none): set and cleared by the
  // graph windows, the canvas's deletions and layout files alike.
  static int32_t bandGraphId();
  uint8_t scriptTestWorkspace_ = 0, scriptTestTarget_ = 0;
  bool started_ = false;
  bool busy_ = false;
  bool joined_ = false;
  bool coreJoined_ = false;
  bool failureShown_ = false;
  bool relayout_ = false;
  bool destroyed_ = false;
  bool closing_ = false;  // the console is on its way out (WmClose)
  // The edit histories of workspaces removed by the person's open edit, by
  // number: handed to their new canvases when the edit is refused
  // (ShowStoredDefinition), dropped when it is stored.
  std::map<int32_t, canvas::UndoRing> removedHistories_;
  bool loaded_ = false;  // the first show built the workspace table
  // What the view says while its first show joins, and its refresh.
  QLabel *joinWait_ = nullptr;
  QTimer joinWaitTimer_;
  void ShowJoinWait();
  void UpdateJoinWait();
  void EndJoinWait();
  // Opens asked for before it did (message number, path), in order.
  std::vector<std::pair<uint32_t, std::string>> heldOpens_;
  bool positionPaneShown_ = false;
  bool loading_ = false;
  bool building_ = false;  // tabs change under the view's own hand
  bool scaleFitted_ = false;
  QTimer scaleTimer_;
  std::vector<int32_t> tabModes_;
  int32_t editedTab_ = -1;
  QWidget *userLockdown_ = nullptr;
  QWidget *passiveDialog_ = nullptr, *logDialog_ = nullptr, *alerterDialog_ = nullptr;
  QWidget *shortcuts_ = nullptr;
  QWidget *defaultsManager_ = nullptr;  // while it is open
  std::array<QPointer<QWidget>, 8> consoleWindows_;
  MessageBoxSettings msgBoxes_;
  bool alignEnabled_ = false;
  ViewPrinting printing_;
  // The shown canvas's window, read by the pipe thread.
  std::atomic<uint32_t> shownCanvasWindow_{0};
  std::unique_ptr<PipeWindowsAdapter> pipeWindows_;
  std::unique_ptr<ViewElementOps> elementOps_;
  std::thread joiner_;
  std::atomic<bool> cancelJoin_{false};
  // The watch on the log writer and the remote agents (others_watch.h):
  // started once the view joined, stopped before it leaves.
  std::unique_ptr<OthersWatch> othersWatch_;

  // The watch of the aquirer app (ktr_view_watch.cpp): started as soon as
  // the view joined the app table (before its join waits on the aquirer
  // app), stopped before it leaves.
  void StartAquirerWatch();
  // Judges the aquirer app until StartAquirerWatch runs the full watch:
  // from the first show, while the console joins.
  void StartAquirerJudging();
  ktcore::AquirerWatch::Events AquirerWatchEvents();
  void StopAquirerWatch();
  std::unique_ptr<ktcore::AquirerWatch> aquirerWatch_;
  uint8_t pollingEndedKind_ = 0;  // the app kind of the aquirer app that ended
};

// The console's view window (0 until the view is first shown).
platform::ui::WindowHandle ViewWindow();

}  // namespace console
