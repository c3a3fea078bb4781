// CMainFrame: the console's main window, titled "Keltrane". It carries the
// main menu, the thirteen tool bars, the status bar and the two docking bars
// (side bar and bottom bar), and hosts the view. It restores the operator's
// bar layout when it is created and saves it when the console closes, hands
// a path from a second start (MsgCopyData, in place of WM_COPYDATA) to
// the view as MsgOpenPathFile, comes to the front when a second start asks
// (MsgActivateConsole), and keeps the editing tool bars hidden for a
// user without edit rights.
//
// Commands are QActions named "Command<id>" with their id as data; the frame
// handles its own (bars, Bar Placement, the track recording menu) and passes
// every other one to the view as WM_COMMAND (a posted window message with the
// id as wParam). Enabled and checked states are set by UpdateCommands, run
// before a menu opens, after each command and every 250 ms (Qt has no idle
// time in which a Windows frame updates its bars). Accelerators are shortcuts of the frame that
// fire only while their command is enabled.
//
// Closing the frame (its window's close, File > Exit, or CloseMainFrame on
// the console's way out) saves everything the console's windows keep
// (platform::ui::SaveKeptSettings: the bar layout, the side bar's options,
// the graph pane's time line, the canvases' settings, the tools' fields),
// hides the window, shuts the view down and then calls Closed; the frame
// itself is destroyed by its owner afterwards.
//
// The bar layout ("BarState", a binary value under the profile key) holds
// the names of the bars it places and Qt's own layout data; a layout that
// names a bar the frame does not have, or that Qt refuses, is ignored as a
// whole. Tool bars are QToolBars named "ToolBar<resource id>", the docking
// bars CSizingControlBarG docks (gripper with close, print-preview and copy
// buttons) named "ControlBar123" (side, the side bar host) and
// "ControlBar124" (bottom, CBottomBar, whose window is the bottom bar pane).
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QTimer>

#include "console/shell/frame_commands.h"
#include "platform/ui.h"
#include "platform/ui_leave.h"

class QAction;
class QComboBox;
class QDockWidget;
class QMenu;
class QToolBar;

namespace console {

class CKTRsdiView;
class StatusPaneBar;

class CMainFrame : public QMainWindow, public platform::ui::SettingsKeeper {
 public:
  // `profileKey`: the application's profile key ("Keltrane<user>") under
  // which the bar layout is kept.
  explicit CMainFrame(CKTRsdiView *view, std::string profileKey = "Keltrane");
  ~CMainFrame() override;
  CKTRsdiView *View() const { return view_; }
  platform::ui::WindowHandle Window() const { return window_; }

  // The command's action (null when the frame has none).
  QAction *Command(int32_t id) const;
  // What a second start asks (MsgActivateConsole): the frame restored when
  // minimised, raised and given the focus; an open modal box or wizard then
  // comes above it and keeps the input. Nothing once the frame is closing.
  void BringToFront();
  // A path a second start handed over (MsgCopyData): opened once the frame,
  // brought to the front, shows active (or after a bounded wait).
  void openWhenInFront(const std::string &path);
  // Runs a command as a menu choice or tool bar click would.
  void OnCommand(int32_t id);
  // Sees every command before it runs (the tests record which command a key
  // ran); returning true takes the command without running it.
  std::function<bool(int32_t)> CommandWatch;
  // Sets every command's enabled and checked state.
  void UpdateCommands();
  // The top-level menus of the main menu, built from the command table
  // (the QMenu's actions are the frame's commands).
  QMenu *BuildMenu(int index);
  // The track recording pop-up with its items checked from `bits`.
  QMenu *BuildTrackRecordingMenu(uint8_t bits);

  // The File menu's recent files: `entries` gives the list when the menu
  // opens, `open` opens entry n (0-3). A user without edit rights sees no
  // recent files: the entry and the separator above it are removed.
  void SetRecentFiles(std::function<std::vector<std::string>()> entries, std::function<void(int)> open);
  // Fills (or removes) the recent-file entries of a File menu.
  void UpdateRecentFileMenu(QMenu *fileMenu);

  QToolBar *ToolBar(int32_t resourceId) const;
  QComboBox *ToolBarCombo(int32_t controlId) const;
  QDockWidget *SideBar() const { return sideBar_; }
  QDockWidget *BottomBar() const { return bottomBar_; }
  StatusPaneBar *StatusBar() const { return statusBar_; }
  bool TextToolBarPinned() const { return textToolBarPinned_; }

  // The layout under "BarState": false when it is missing or refers to a bar
  // that does not exist.
  bool VerifyBarState(const std::string &name) const;
  void SaveBarState(const std::string &name) const;
  // Loads a verified layout; false (defaults kept) otherwise.
  bool LoadBarState(const std::string &name);
  // The frame's place, size and state under `name` (Qt's geometry data):
  // false (the default size kept) when missing or refused.
  bool LoadFramePlacement(const std::string &name);
  void SaveFramePlacement(const std::string &name) const;
  // The bar layout under "BarState" and the frame's placement under
  // "FramePlacement", while the window still shows as the operator left it
  // (not once it closed).
  void SaveSettings() override;
  // True once a close went through (the view is shut down).
  bool Closed() const { return closed_; }
  // Called once, when the first close went through.
  std::function<void()> OnClosed;

  // Hides the Edit, Insert, Workspace, Alignment and Text tool bars when
  // editing is not allowed.
  void HideEditBars();
  // Inverts bit `item` of the shown workspace's track recording bits.
  void ToggleTrackRecordingMode(int item);
  // Lays the tool bars docked at the top and at the bottom out in as many
  // rows as the frame's width needs, each bar whole, in the order they
  // stand: no bar hides buttons behind its extension button while a row of
  // its own would hold it. Runs after each change of the frame's size, of a
  // bar's visibility or docking, and once the frame shows; a layout Qt
  // still replaces by a restored one is fitted again a moment later.
  void FitToolBarRows();
  // True while the bars of the top (or bottom) area stand folded: their
  // rows at whole widths would leave the workspace less than a quarter of
  // the frame's height (a small screen at a large scale), so they stand in as
  // few rows as their least widths allow, each hiding what its share does
  // not hold behind its extension button. The status bar says so
  // (kToolBarsFolded) when they fold.
  bool ToolBarsFolded() const { return !folded_.empty(); }
  static constexpr char kToolBarsFolded[] =
      "The tool bars are folded to leave the workspace its room: each bar's » button shows the buttons it hides.";

 protected:
  bool event(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  QMenu *createPopupMenu() override { return nullptr; }

 private:
  void saveSettings();
  void createToolBars();
  void createDockingBars();
  void createMenus();
  void createAccelerators();
  QAction *command(int32_t id, const QString &text);
  void addMenuItems(QMenu *menu, std::span<const cmd::MenuItem> items);
  intptr_t OnMessage(platform::ui::WindowMessage &message);
  void updateCommand(int32_t id, QAction *action);
  // True for a command the frame carries out itself (bars, the text
  // editor's styles, Exit, recent files), false for one it hands the view.
  static bool framesOwnCommand(int32_t id);
  bool commandEnabled(int32_t id) const;
  void toggleBar(QWidget *bar);
  void barPlacement();
  void showTrackRecordingMenu();
  void hideUntracked();
  void repaintShownCanvas();
  // True when the bars docked in `area` stand in the rows FitToolBarRows
  // lays out (when `apply`, they are put there otherwise).
  bool fitToolBarArea(Qt::ToolBarArea area, bool apply);

  CKTRsdiView *view_;
  std::string profileKey_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  std::map<int32_t, QAction *> commands_;
  std::map<int32_t, QToolBar *> toolBars_;
  std::map<int32_t, QComboBox *> combos_;
  QDockWidget *sideBar_ = nullptr;
  QDockWidget *bottomBar_ = nullptr;
  StatusPaneBar *statusBar_ = nullptr;
  std::function<std::vector<std::string>()> recentEntries_;
  std::function<void(int)> openRecent_;
  QTimer updateTimer_;
  // Runs FitToolBarRows once the events of a change are through.
  QTimer fitTimer_;
  // The tool bar areas whose bars stand folded in one row.
  std::set<Qt::ToolBarArea> folded_;
  int fitRetries_ = 0;
  bool textToolBarPinned_ = false;
  bool closed_ = false;
  // The size the frame gave itself, and whether its first show fitted it on
  // the screen.
  QSize ownSize_;
  bool fitted_ = false;

  // The side bar keeps its share of the frame's width when the frame is
  // maximised or brought back to its normal size (Qt keeps docks at their
  // width and gives the central view the difference). The share is taken
  // from the frame as it stood still for two update ticks.
  struct SideBarShare {
    bool maximised = false;
    int frameWidth = 0;  // 0: not taken yet
    int sideWidth = 0;
  };
  void sampleSideBarShare();
  void keepSideBarShare();
  SideBarShare steadyShare_, lastShare_;
  // The side bar's width until the person drags its edge: as wide as the
  // shown property page's names and values need (never narrower than
  // kSideBarWidth), within kSideBarMostShare of the frame's width, so that
  // the workspace keeps the larger part. It grows as pages with longer
  // texts show and never shrinks while the console runs; a narrower page
  // keeps the room the last one was given. A width the person dragged is
  // kept as it is, and after a restart as its share of the frame.
  static constexpr int kSideBarWidth = 220;
  static constexpr double kSideBarMostShare = 0.4;
  int defaultSideWidth() const;
  void fitSideBarToTexts();
  bool sideDragged_ = false;
  // The side bar's width when a mouse button went down on the frame's own
  // surface (its docks' separators are there); -1 none.
  int pressSide_ = -1;
  // The side bar's width is given it once the frame first stands still: the
  // dragged share (startShare_), else the default for the texts.
  bool startPending_ = true;
  // The side bar's share of the frame's width as the person dragged it (per
  // ten thousand; 0: none), given to the side bar once the frame first
  // stands still: the bar layout keeps pixels, and a frame left maximised
  // on a larger screen (or at another scale) starts on this one with a side
  // bar as wide as it was there. It stays until the frame stands still with
  // the side bar at that share: a restored layout Qt still keeps (a frame
  // restored maximised, until it fits) puts the old width back at each
  // layout, so a width given while it is kept is given again once it is let
  // go, at most kStartShareTries times.
  int startShare_ = 0;
  int startShareTries_ = 0;
  static constexpr int kStartShareTries = 20;
};

// The console's way out for its main frame, the one every way of leaving
// ends in (the program's, after its event loop ended; a test's, in place of
// the program's): closes the frame as its window's close does, unless that
// happened already, and destroys it. A view still joining the core library
// is cut short and waited for (events are processed meanwhile, at most 30 s;
// after that the kept settings are saved and the frame is destroyed without
// the view's shutdown). `frame` is null afterwards. GUI thread; it shows no
// box (the event loop may have ended).
void CloseMainFrame(std::unique_ptr<CMainFrame> &frame);

}  // namespace console
