// The alarm list and target list windows as the console runs them: their
// grids connected to the console's model, live state, edit lock, store,
// aquirer app and target operations; each registered as its pane (the
// view's fan-out reaches it) while it lives.
// GUI thread only.
#pragma once

class QWidget;

namespace console {

class CKTRsdiView;
struct AlarmGridServices;

// The services of an alarm list grid in this console (`owner` owns the
// grid's boxes; `view` may be null: removing a target then does nothing).
AlarmGridServices ConsoleAlarmGridServices(QWidget *owner, CKTRsdiView *view);

// A new alarm list window under `parent`, registered as the AlarmList pane.
QWidget *MakeAlarmListWindow(CKTRsdiView *view, QWidget *parent);
// The view's command while the window is open: shown again and refreshed.
void RefreshAlarmListWindow(QWidget *window);

struct ThreadGridServices;
ThreadGridServices ConsoleThreadGridServices(QWidget *owner, CKTRsdiView *view);
// A new target list window under `parent`, registered as the TargetList pane.
QWidget *MakeTargetListWindow(CKTRsdiView *view, QWidget *parent);

}  // namespace console
