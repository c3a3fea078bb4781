// The New Workspace wizard (`CWizStart`): five pages on the wizard sheet
// that take the operator's networks, scan their hosts, trace the routes
// between them and draw the result on the shown workspace with interface
// graphs, interface state alarms and host tests.
//
// The sheet owns the scan data (newws::WizardScanData); the pages change it
// on the GUI thread only. The host scan, the community re-checks, the route
// discovery and the generator's SNMP questions run on worker threads that
// get copies of what they need and a cancel token; their results come back
// to the GUI thread as queued calls guarded by the receiving page, and only
// the GUI thread makes elements, graphs, targets and message boxes. Cancel
// (or closing the sheet) stops and waits for every worker.
//
// Settings (App key): "WizStatNoBlocks" and "WizStatBlock%i" (the entered
// networks), "Default-ScriptTest-WorkWiz" (the start page's choice), and
// "Setting-WizProbeCommunity" (the community the scan probes with, "public"
// by default), "Setting-WizInternetHost" (the outside host the way out is
// traced to). GUI thread only.
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/grids/super_grid_ctrl.h"
#include "console/widgets/print_source.h"
#include "console/wizards/newworkspace/host_scan.h"
#include "console/wizards/newworkspace/route_discovery.h"
#include "console/wizards/newworkspace/scan_data.h"
#include "console/wizards/newworkspace/ws_layout.h"
#include "console/wizards/newworkspace/ws_monitors.h"
#include "platform/ui_wizard_sheet.h"

class CWorkspace;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace console {

class CAvailChecksGrid;
class TargetOpsHooks;
class CWizStart;

// The title of the sheet's window and of its pages.
inline constexpr const char *kWorkspaceWizardTitle = "Workspace Wizard";
inline constexpr const char *kDefaultInternetHost = "www.example.com";

// The view's print source kinds of the pages whose grids print.
inline constexpr int32_t kWizStartRoutesPrintKind = 16;
inline constexpr int32_t kWizStartHostsPrintKind = 17;
inline constexpr int32_t kWizStartBlocksPrintKind = 24;

// The hosts grid: one row per network with its answering hosts below.
class CWizStartSuperGrid : public CSuperGridCtrl {
 public:
  explicit CWizStartSuperGrid(QWidget *parent);
  // Columns 7 on: one per check script (file name without extension),
  // changed in place: a column whose title differs is renamed, missing ones
  // are added (50 pixels) and those past the last script deleted; the rows
  // stay.
  void UpdateCheckColumns(const std::vector<std::string> &checks);
  void AddNetworkRow(const std::string &network, int checks);
  CTreeItem *FindRow(const std::string &text);
  void AddHostRow(const newws::HostProbeRecord &record, const std::string &network, bool testPerfMon,
                  int checks);
  // Writes the checked rows into the blocks (network row i is block i).
  void WriteBack(newws::WizardScanData &data);
  void SetRechecked(const std::string &address, bool answered);
  // Starts re-checking a host with a new community (from an edit).
  std::function<void(const std::string &address, const std::string &community)> OnCommunityEdited;

 protected:
  int GetItemImage(CTreeItem *node) override;
  void BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const GridHitTest &hit,
                     bool afterImage) override;
  void OnEndLabelEdit(const GridEditItem &item) override;
};

class CWizStartRouteGrid : public CSuperGridCtrl {
 public:
  explicit CWizStartRouteGrid(QWidget *parent);
  void Fill(const std::vector<newws::RouteRow> &rows);
  std::vector<newws::RouteRow> Rows() const;

 protected:
  int GetItemImage(CTreeItem *node) override;
};

class CWizStartStart : public platform::ui::WizardPage {
 public:
  explicit CWizStartStart(CWizStart &sheet);
  void OnSetActive() override;
  QCheckBox *ScriptTest() const { return scriptTest_; }

 private:
  CWizStart &sheet_;
  QCheckBox *scriptTest_;
};

// A page whose grid prints through the console view: the grid's Print
// Preview (its header menu, F10) asks the view with this page's window and
// the page's print source kind, and the view counts and prints the pages
// through the routines below. A Windows wizard disables its owners while
// it is modal and enables them for the printing; here the preview is a
// dialog of its own above the sheet, so printing only gives the page the
// focus back at its end.
class CWizStartGridPage : public platform::ui::WizardPage, public PrintSource {
 public:
  CWizStartGridPage(CWizStart &sheet, int32_t printKind, std::string title, std::string subtitle);
  ~CWizStartGridPage() override;
  platform::ui::WindowHandle Window() const { return window_; }
  int32_t PrintKind() const { return printKind_; }

  QFont PrintFont() const override;
  int32_t CountPrintLines(const QRect &rect) override;
  void PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) override;
  void EndPrinting() override;

 protected:
  void SetPrintedGrid(CSuperGridCtrl *grid) { printed_ = grid; }

 private:
  CWizStart &owner_;
  int32_t printKind_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  CSuperGridCtrl *printed_ = nullptr;
};

class CWizStartBlocks : public CWizStartGridPage {
 public:
  explicit CWizStartBlocks(CWizStart &sheet);
  void OnSetActive() override;
  int OnWizardNext() override;

  QLineEdit *AddressEdit() const { return address_; }
  QLineEdit *NetmaskEdit() const { return netmask_; }
  QLineEdit *CommunityEdit() const { return community_; }
  QListWidget *List() const { return list_; }
  QCheckBox *PerfMon() const { return perfMon_; }
  CAvailChecksGrid *Scripts() const { return scripts_; }
  // Add with the two fields' texts; the message shown ("" when added).
  std::string Add();
  void DeleteSelected();
  // Reads an inputs file (the Import button after its file dialog).
  void Import(const std::string &path);
  // Shows a message box (tests replace it).
  std::function<void(const std::string &text, char icon)> Box;

 private:
  void updateNext();
  void fillScripts();
  CWizStart &sheet_;
  QLineEdit *address_, *netmask_, *community_;
  QListWidget *list_;
  QCheckBox *perfMon_;
  QLabel *testing_;
  CAvailChecksGrid *scripts_ = nullptr;
  int scriptsFilledFor_ = -1;
};

class CWizStartHosts : public CWizStartGridPage {
 public:
  explicit CWizStartHosts(CWizStart &sheet);
  ~CWizStartHosts() override;
  void OnSetActive() override;
  int OnWizardNext() override;
  void Cancel();

  CWizStartSuperGrid *Grid() const { return grid_; }
  QLabel *Status() const { return status_; }
  // Why no host can be found (ICMP cannot be sent); hidden when it can.
  QLabel *IcmpError() const { return icmpError_; }
  bool Scanning() const { return scan_ != nullptr; }
  // The scan's prober (tests give a fake one).
  std::shared_ptr<newws::HostProber> Prober = newws::MakeNetworkProber();
  size_t PoolSize = newws::HostScan::kDefaultPool;

 private:
  void onHost(newws::HostProbeRecord &&record);
  void onFinished();
  CWizStart &sheet_;
  CWizStartSuperGrid *grid_;
  QLabel *status_;
  QLabel *icmpError_;
  std::unique_ptr<newws::HostScan> scan_;
  std::vector<std::thread> rechecks_;
  std::shared_ptr<std::atomic<bool>> rechecksCancel_ = std::make_shared<std::atomic<bool>>(false);
};

class CWizStartRoutes : public CWizStartGridPage {
 public:
  explicit CWizStartRoutes(CWizStart &sheet);
  ~CWizStartRoutes() override;
  void OnSetActive() override;
  int OnWizardNext() override;
  void Cancel();

  CWizStartRouteGrid *Grid() const { return grid_; }
  bool Discovering() const { return worker_.joinable() && !done_; }
  // The tracer (tests give their own).
  std::function<std::unique_ptr<newws::RouteTracer>()> MakeTracer;

 private:
  void onDone(std::vector<newws::WizardBlockRecord> blocks);
  CWizStart &sheet_;
  CWizStartRouteGrid *grid_;
  QProgressBar *progress_;
  QLabel *text_;
  std::thread worker_;
  // The running trace's own stop flag: a cancelled trace keeps it while it
  // ends on its thread, and the next trace gets a new one.
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  bool done_ = false;
};

class CWizStartFinnish : public platform::ui::WizardPage {
 public:
  explicit CWizStartFinnish(CWizStart &sheet);
  ~CWizStartFinnish() override;
  void OnSetActive() override;
  void OnKillActive() override;
  int OnWizardNext() override;
  void Cancel();

  QCheckBox *Compact() const { return compact_; }
  QComboBox *HostTest() const { return hostTest_; }
  bool Generating() const { return worker_.joinable(); }

 private:
  void onGenerated(newws::GeneratedLayout layout, std::vector<std::string> errors,
                   std::map<size_t, InterfaceAnswers> answers);
  CWizStart &sheet_;
  QCheckBox *compact_;
  QComboBox *hostTest_;
  QProgressBar *progress_ = nullptr;
  QLabel *text_ = nullptr;
  QTimer *timer_;
  std::thread worker_;
  std::atomic<bool> cancel_{false};
  std::string chosen_ = "<New Ping Script>";
  int32_t hostTestChoice_ = -2;
};

class CWizStart : public platform::ui::WizardSheet {
 public:
  CWizStart(CWorkspace &canvas, TargetOpsHooks &hooks, QWidget *parent = nullptr);
  ~CWizStart() override;

  newws::WizardScanData &Data() { return data_; }
  CWorkspace &Canvas() { return *canvas_; }
  TargetOpsHooks &Hooks() { return hooks_; }

  // Finish is one edit with the console's part of it: StoreWorkspace writes
  // the workspace the wizard fills (its settings, the workspace list and
  // the graphs and elements), inside that edit. When the store refuses it,
  // ShowStored shows the stored workspaces again with the one the wizard
  // fills, and answers its canvas: the wizard stays up with its scan, and
  // Finish may be pressed again. Either may be empty.
  std::function<void()> StoreWorkspace;
  std::function<CWorkspace *()> ShowStored;
  void SetCanvas(CWorkspace &canvas) { canvas_ = &canvas; }
  // The home folder (ends in '/').
  const std::string &HomePath() const { return home_; }
  std::string ProbeCommunity() const;
  void SetProbeCommunity(const std::string &community);
  std::string InternetHost() const;
  // The console view the pages' grids print through (none: no printing).
  void SetView(platform::ui::WindowHandle view) { view_ = view; }
  platform::ui::WindowHandle View() const { return view_; }

  // Where the wizard keeps what it remembers for its person: the root's
  // user data folder (platform/paths.h: dataFolder()), ending in '/'. Never
  // the home folder, which every root of an installation or build shares.
  static std::string RememberedFolder();
  // Writes "WorkspaceWizard.kti" of the remembered folder with `phases`
  // phases (skipped silently when it cannot be written).
  void SaveInputs(int phases);
  // Stops every worker and drops the scan data.
  void FreeScanData();

  CWizStartStart *StartPage() const { return start_; }
  CWizStartBlocks *BlocksPage() const { return blocks_; }
  CWizStartHosts *HostsPage() const { return hosts_; }
  CWizStartRoutes *RoutesPage() const { return routes_; }
  CWizStartFinnish *FinishPage() const { return finish_; }

  void done(int result) override;

 private:
  CWorkspace *canvas_;
  TargetOpsHooks &hooks_;
  platform::ui::WindowHandle view_ = platform::ui::kNoWindow;
  std::string home_;
  newws::WizardScanData data_;
  CWizStartStart *start_;
  CWizStartBlocks *blocks_;
  CWizStartHosts *hosts_;
  CWizStartRoutes *routes_;
  CWizStartFinnish *finish_;
};

}  // namespace console
