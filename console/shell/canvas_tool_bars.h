// The tool bars that serve the workspace canvas:
// - CWorkZoomToolBar carries the zoom combo (control 21810): it shows the
//   shown workspace's zoom, and choosing an entry zooms the shown canvas.
// - CWorkTrackerToolBar carries the tracker combo (control 22066): it lists
//   the shown workspace's devices that follow a tracker target, and
//   choosing one makes it the tracked element. It sets the states of the
//   two tracking buttons (34114, 34113) and shows a status bar animation
//   (pane 17767) while the elements that are not tracked are hidden.
// - CNewToolBarIdle reports to its parent window when a button is pressed
//   and released (MsgToolBarButton) and takes its buttons' states from its
//   parent rather than from the frame.
//
// How these differ from the Windows bars: the combos are Qt combo boxes in
// the bar (no separator slot, no visual-style switch), a chosen entry is
// Qt's `activated` signal, and command states are refreshed by the frame's
// update timer (the idle bar by its own), since Qt has no idle time. The
// animation is drawn by the pane itself.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include <QTimer>
#include <QToolBar>

#include "console/config/console_model.h"

class QAction;
class QComboBox;

namespace console {
class StatusPaneBar;
}

namespace shell {

// MsgToolBarButton: wParam the button's command id, lParam 1 pressed, 0
// released.
inline constexpr uint32_t kMsgToolBarButton = 8888;
inline constexpr int32_t kZoomCombo = 21810;
inline constexpr int32_t kTrackerCombo = 22066;
inline constexpr int32_t kLimitTrackRecordings = 34114;
inline constexpr int32_t kHideUntracked = 34113;
inline constexpr int32_t kAnimationPane = 17767;

// The states of the canvas bars' own commands for the shown workspace
// (null while none is shown) and the tracker combo's entry count.
struct CanvasToolBarStates {
  bool ZoomCombo = false;      // enabled at a fixed zoom (scale type 1)
  bool TrackerCombo = false;   // enabled with at least one entry
  bool LimitTrack = false;     // 34114: enabled with a tracked element
  bool HideUntracked = false;  // 34113: enabled with a tracked element
  bool HideChecked = false;    // 34113: checked while the others are hidden
  bool operator==(const CanvasToolBarStates &) const = default;
};
CanvasToolBarStates ComputeCanvasToolBarStates(const config::WorkspaceEntry *shown, int trackerEntries);

class CWorkZoomToolBar : public QToolBar {
 public:
  explicit CWorkZoomToolBar(const QString &title, QWidget *parent = nullptr,
                            config::ConsoleModel &model = config::Model());
  // Makes `combo` the bar's zoom combo with control id `id` at button slot
  // `slot` (added there when it is not in the bar yet), `width` pixels wide
  // with a drop-down `dropHeight` high. 0 when there is no combo, else 1.
  int InsertZoomCombo(QComboBox *combo, int slot, int32_t id, int width, int dropHeight);
  // The twelve zoom levels, then the shown workspace's zoom. Returns 1.
  int FillZoomList();
  // Selects the entry that begins with the zoom as "%.0f%%"; without one
  // the text becomes the single extra entry. Returns 1.
  int ShowZoom(double zoom);
  QComboBox *Combo() const { return combo_; }
  int ExtraEntry() const { return extra_; }
  // Enables the combo only at a fixed zoom.
  void UpdateCommandStates();
  // What choosing entry `index` does: the shown workspace takes the zoom at
  // the start of its text / 100, its canvas is zoomed and the view lays
  // itself out again.
  void ChooseEntry(int index);

 private:
  config::ConsoleModel &model_;
  QComboBox *combo_ = nullptr;
  int extra_ = -1;
};

class CWorkTrackerToolBar : public QToolBar {
 public:
  explicit CWorkTrackerToolBar(const QString &title, QWidget *parent = nullptr,
                               config::ConsoleModel &model = config::Model());
  // Makes the bar's combo "Combo<id>" (created at button slot `slot` when
  // the bar has none) the tracker combo. 0 when there is none, else 1.
  int InsertTrackerCombo(int slot, int32_t id, int width, int dropHeight);
  // "<none>", then the host of every device of workspace `number` that
  // follows a tracker target (item data: the element index, -1 for
  // "<none>"); the shown workspace's tracked element is selected. Returns 1.
  int FillTrackerList(int32_t number);
  QComboBox *Combo() const { return combo_; }
  // Sets the combo's and the two buttons' states, and starts or stops the
  // status bar animation as the hide flag is set or clear.
  void UpdateCommandStates(QAction *limitTrack, QAction *hideUntracked, console::StatusPaneBar *status);
  bool AnimationRunning() const { return animation_ != nullptr; }
  // What choosing entry `index` does: its element becomes the shown
  // workspace's tracked element and the shown canvas repaints.
  void ChooseEntry(int index);

 private:
  void startAnimation(console::StatusPaneBar *status);
  void stopAnimation(console::StatusPaneBar *status);

  config::ConsoleModel &model_;
  QComboBox *combo_ = nullptr;
  QWidget *animation_ = nullptr;
};

class CNewToolBarIdle : public QToolBar {
 public:
  explicit CNewToolBarIdle(const QString &title, QWidget *parent = nullptr);
  // Whether the parent window hears of presses and releases (off at first;
  // the owner sets it).
  void SetNotify(bool on) { notify_ = on; }
  bool Notify() const { return notify_; }
  bool Pressed() const { return pressed_; }
  int32_t PressedCommand() const { return pressedId_; }
  // The parent window's update handler: a command's enabled and checked
  // state. While the bar is shown and has a parent, its buttons take their
  // states from it every 250 ms (and at UpdateCommandStates).
  struct CommandState {
    bool Enabled = true;
    bool Checked = false;
  };
  std::function<CommandState(int32_t command)> UpdateHandler;
  void UpdateCommandStates();

 protected:
  void actionEvent(QActionEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  void press(int32_t command);
  void release();
  void tellParent(int32_t command, intptr_t pressed);

  bool notify_ = false;
  bool pressed_ = false;
  int32_t pressedId_ = -1;
  QTimer idle_;
};

}  // namespace shell
