// CLogDialog: the log viewer window ("Log Viewer"), opened anew by each
// Aquirer > Logs (Ctrl+G) and "Show Aquirer Logs". It shows one daily log
// file at a time, 1000 lines a page, newest at the top: First, Back,
// Forward and Last page through it; the type buttons (Alarms, Info,
// Warning, Error, Debug) and the workspace and host combos filter; the file
// combo picks another day's file (any ".txt" below the Logs folder). While
// it follows today's file (at first, and again by its follow button) the
// live lines the bottom bar passes on arrive on top, 5000 rows at most.
// Print preview, print (print source kind 21) and copy of the list; a
// double click on a row that names a target centres it on the shown
// workspace.
//
// It is a registered window: MsgLogLine (9801, a LiveLogLines payload);
// 8010 and 6105 refill the workspace combo keeping the choice, 8100 going
// back to "<All>"; 7770 asks the view for a print preview. It joins the
// log window list (which the bottom bar posts live lines to) on its first
// timer tick and leaves it when it closes; a closed window is destroyed.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QTimer>

#include "console/panes/logs/live_log.h"
#include "console/panes/logs/log_reader.h"
#include "console/widgets/print_source.h"
#include "platform/ui.h"

class QAction;
class QComboBox;
class QLabel;
class QStatusBar;
class QToolBar;
class QTreeWidgetItem;

namespace shell {
class CNewToolBarIdle;
}

namespace console::logs {

class CLogViewer;

// The open log viewer windows the bottom bar posts live lines to.
std::vector<platform::ui::WindowHandle> &LogWindowList();

// A double click on a log row: when its message ends with "{<target id>}"
// and that target is on the shown workspace, its device (an alarm target, or
// one without a graph: the first element whose address or name is the
// target's host) or its graph is centred there (MsgCenterOnItem 7779).
void CentreLogRowTarget(const std::string &message);

// The console around a log viewer window.
struct LogDialogHooks {
  // The workspaces of the view's tab strip, in tab order: name and id.
  std::function<std::vector<std::pair<std::string, int32_t>>()> Workspaces;
};

class CLogDialog : public QDialog, public PrintSource {
 public:
  enum Command : int32_t {
    kFirst = 32919,
    kBack = 32920,
    kForward = 32921,
    kLast = 32922,
    kFollow = 32923,
    kClear = 32812,
    kShowAlarms = 32929,
    kShowInfo = 32925,
    kShowWarning = 32927,
    kShowError = 32926,
    kShowDebug = 32928,
    kPrintPreview = 34141,
    kPrint = 34142,
    kCopy = 34143,
  };
  static constexpr int32_t kPageLines = 1000;
  static constexpr int kFollowRows = 5000;
  static constexpr int32_t kPrintKind = 21;

  // `view`: the window print requests go to.
  CLogDialog(QWidget *parent, platform::ui::WindowHandle view, LogDialogHooks hooks = {});
  ~CLogDialog() override;

  platform::ui::WindowHandle Window() const { return window_; }
  CLogViewer *List() const { return list_; }
  QComboBox *WorkspaceCombo() const { return workspaceCombo_; }
  QComboBox *HostCombo() const { return hostCombo_; }
  QComboBox *FileCombo() const { return fileCombo_; }
  QAction *CommandAction(int32_t id) const;
  QString StatusText() const;

  // Runs a tool bar command.
  void OnCommand(int32_t id);
  // The reads and filters.
  void Reload();
  void UpdateToolBars();
  void UpdateStatusText();
  void RefreshWorkspaces(bool toAll);
  // Handles the live lines of one read (as MsgLogLine does): those its
  // filters keep go on top in one step.
  void OnLiveLines(const LiveLogLines &lines);
  void OnLiveLine(const LiveLogLine &line) { OnLiveLines({line}); }

  bool Following() const { return follow_; }
  bool TodayChosen() const { return todayChosen_; }
  const std::string &FilePath() const { return filePath_; }
  int64_t FirstPosition() const { return first_; }
  int64_t LastPosition() const { return last_; }
  bool AtStart() const { return atStart_; }
  bool AtEnd() const { return atEnd_; }
  int32_t TypeMask() const { return show_.TypeMask(); }
  int32_t SourceMask() const { return show_.SourceMask(); }
  std::string HostFilterText() const;

  // PrintSource (kind 21).
  QFont PrintFont() const override;
  int32_t CountPrintLines(const QRect &page) override;
  void PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) override;

 protected:
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  intptr_t OnMessage(platform::ui::WindowMessage &message);
  void buildControls();
  QAction *addCommand(QToolBar *bar, int32_t id, const QString &tip);
  void firstTick();
  enum class Read { Backward, Forward };
  void read(Read how, int64_t from);
  // Whether the filters keep a live line's row.
  bool keepsLiveRow(const LogRow &row);
  void collectWorkspaces();
  void fillWorkspaceCombo(int32_t id);
  void fillHostCombo();
  void fillLogFileCombo();
  void onWorkspaceChosen();
  void onHostChosen();
  void onFileChosen();
  void centreRow(QTreeWidgetItem *item);
  bool chosenIsToday() const;
  std::string todayName() const;
  bool targetOf(int32_t id, int32_t &workspace, std::string &host) const;

  platform::ui::WindowHandle view_;
  LogDialogHooks hooks_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  std::string logsFolder_;  // with its trailing '/'
  std::string filePath_;
  int64_t first_ = -1, last_ = -1;
  bool atStart_ = true, atEnd_ = true;
  LogShowFlags show_;
  bool follow_ = true;
  bool todayChosen_ = true;
  int32_t workspaceFilter_ = -1;
  std::vector<std::string> hostFilter_;
  QString hostText_ = "<All>";
  std::vector<std::pair<std::string, int32_t>> workspaces_;
  bool joined_ = false;

  shell::CNewToolBarIdle *navBar_ = nullptr;
  shell::CNewToolBarIdle *typeBar_ = nullptr;
  shell::CNewToolBarIdle *outputBar_ = nullptr;
  QComboBox *workspaceCombo_ = nullptr;
  QComboBox *hostCombo_ = nullptr;
  QComboBox *fileCombo_ = nullptr;
  CLogViewer *list_ = nullptr;
  QStatusBar *status_ = nullptr;
  QLabel *pane0_ = nullptr;
  QLabel *pane1_ = nullptr;
  std::vector<std::pair<int32_t, QAction *>> actions_;
  QTimer firstTimer_;
  QTimer statusTimer_;
};

}  // namespace console::logs
