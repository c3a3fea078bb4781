// The bottom bar: the docking bar along the main window's bottom edge, with
// two panes behind a tab strip down its left side.
// - "Alarms": an alarm list grid of every workspace's alarm targets (or the
//   shown workspace's), problems only at first, as a host tree; its tool bar
//   switches all alarms / active alarms, tree / flat and shown workspace
//   only.
// - "Logs": the newest lines of today's daily log as the live tail brings
//   them (1023 rows at most, newest on top), filtered by the type buttons
//   (Alarms, Info, Warning, Error, Debug). Turning a filter off removes the
//   rows it drops; turning one on asks whether to load the last 250
//   matching lines (the answer may be remembered as "MsgBoxLogReload"). A
//   double click on a row that names a target centres it on the shown
//   workspace.
// The bar passes every live line on to the open log viewer windows, whether
// or not its own filters keep it. Its caption buttons print-preview (print
// source kinds 3 and 20) or copy the visible pane.
//
// CBottomBarWindow is the bar's registered window (the console's bottom bar
// pane): it hears the view's refresh and change messages and MsgLogLine.
// GUI thread only.
#pragma once

#include <cstdint>

#include <QWidget>

#include "console/panes/alarm_list_grid.h"
#include "console/panes/logs/live_log.h"
#include "console/widgets/print_source.h"
#include "console/widgets/sizing_control_bar.h"
#include "platform/ui.h"

class QAction;
class QStackedWidget;
class QTabBar;
class QToolBar;

namespace console {

namespace logs {
class CLogViewer;
}

class CBottomBarWindow : public QWidget, public PrintSource {
 public:
  enum Command : int32_t {
    kShowAllAlarms = 33005,
    kTreeView = 32819,
    kShownWorkspaceOnly = 32948,
    kHiddenAlarmButton = 32821,
    kClear = 32812,
    kShowAlarms = 32929,
    kShowInfo = 32925,
    kShowWarning = 32927,
    kShowError = 32926,
    kShowDebug = 32928,
  };
  static constexpr int kMaxLogRows = 1023;
  static constexpr int32_t kReloadLines = 250;
  static constexpr int32_t kAlarmsPrintKind = 3, kLogPrintKind = 20;
  static constexpr int kAlarmsTab = 0, kLogsTab = 1;

  // `view`: where print requests go; `services`: the alarm grid's.
  CBottomBarWindow(platform::ui::WindowHandle view, AlarmGridServices services, QWidget *parent = nullptr);
  ~CBottomBarWindow() override;

  platform::ui::WindowHandle Window() const { return window_; }
  CAlarmListGrid *AlarmGrid() const { return grid_; }
  logs::CLogViewer *LogList() const { return list_; }
  QTabBar *Tabs() const { return tabs_; }
  QToolBar *AlarmToolBar() const { return alarmBar_; }
  QToolBar *LogToolBar() const { return logBar_; }
  QAction *CommandAction(int32_t id) const;
  const logs::LogShowFlags &ShowFlags() const { return show_; }

  void ShowTab(int index);
  int CurrentTab() const;
  void OnCommand(int32_t id);
  // The live lines of one read (oldest first): those the filters keep
  // shown on top in one step, the oldest rows past the limit dropped in one
  // step; all of them passed on to the log viewer windows.
  void AddLiveLines(const logs::LiveLogLines &lines);
  void AddLiveLine(const logs::LiveLogLine &line) { AddLiveLines({line}); }
  // The visible pane to the clipboard, or asked to be previewed.
  void CopyVisiblePane();
  void PreviewVisiblePane();

  // PrintSource: the pane last asked to be printed.
  QFont PrintFont() const override;
  int32_t CountPrintLines(const QRect &page) override;
  void PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) override;

 protected:
  void showEvent(QShowEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  intptr_t OnMessage(platform::ui::WindowMessage &message);
  QAction *addCommand(QToolBar *bar, int32_t id, const QIcon &icon, const QString &tip, bool checkable);
  void setUp();
  void refill();
  void updateChecks();
  void toggleLogFilter(bool &flag);
  void filterShownRows();
  void reloadLog();

  platform::ui::WindowHandle view_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  AlarmGridServices services_;
  logs::LogShowFlags show_;
  bool showAllAlarms_ = false;
  bool fullColumns_ = false;
  bool shownWorkspaceOnly_ = false;
  bool setUp_ = false;
  bool loaded_ = false;  // the grid was filled with the view's workspaces
  int32_t printKind_ = kLogPrintKind;
  QTabBar *tabs_ = nullptr;
  QStackedWidget *stack_ = nullptr;
  CAlarmListGrid *grid_ = nullptr;
  logs::CLogViewer *list_ = nullptr;
  QToolBar *alarmBar_ = nullptr;
  QToolBar *logBar_ = nullptr;
  std::vector<std::pair<int32_t, QAction *>> actions_;
};

class CBottomBar : public CSizingControlBarG {
 public:
  CBottomBar(platform::ui::WindowHandle view, AlarmGridServices services, QWidget *parent = nullptr);
  CBottomBarWindow *BarWindow() const { return window_; }

 private:
  CBottomBarWindow *window_;
};

}  // namespace console
