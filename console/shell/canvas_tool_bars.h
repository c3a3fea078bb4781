// The tool bars that serve the workspace canvas:
// - CWorkZoomToolBar carries the zoom combo (control 21810): it shows the
//   shown workspace's zoom, and choosing an entry zooms the shown canvas.
// - CWorkTrackerToolBar carries the tracker combo (control 22066): it lists
//   the shown workspace's devices that follow a tracker target, and
//   choosing one makes it the tracked element. It sets the states of the
//   two tracking buttons (34114, 34113) and shows a status bar animation
//   (pane 17767) while the elements that are not tracked are hidden.
// - CNewToolBarIdle (console/widgets/idle_tool_bar.h) reports to its parent
//   window when a button is pressed and released.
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
#include "console/widgets/idle_tool_bar.h"

class QAction;
class QComboBox;

namespace console {
class StatusPaneBar;
}

namespace shell {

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

}  // namespace shell
