#include "console/shell/app_neighbours.h"

#include <QPointer>
#include <QTabBar>

#include "console/canvas/workspace.h"
#include "console/dialogs/first_run_wizard.h"
#include "console/panes/logs/log_dialog.h"
#include "console/panes/logs/log_tail.h"
#include "console/panes/notification_dialog.h"
#include "console/panes/sound/alarm_sound.h"
#include "core/app_state.h"
#include "core/targets.h"
#include "console/wizards/optimize_wizard.h"
#include "console/wizards/newworkspace/ws_wizard.h"
#include "console/shell/target_ops_ui.h"
#include "console/shell/add_wizard_wiring.h"
#include "console/shell/alarm_lists_wiring.h"
#include "console/shell/console_messages.h"
#include "console/shell/ktr_view.h"
#include "console/tools/host_cache.h"
#include "console/tools/ping_tool.h"
#include "console/tools/dns/dns_tool.h"
#include "console/tools/scan_tool.h"
#include "console/tools/snmp/snmp_tool.h"
#include "console/tools/tool_messages.h"
#include "console/tools/trace_tool.h"
#include "platform/layout.h"

namespace console {

namespace {
QPointer<FirstRunWizard> g_wizard;
}

void AppNeighbours::FirstRunTimer() {
  if (view_ == nullptr || g_wizard != nullptr) return;
  auto *wizard = new FirstRunWizard(view_->Window(), view_);
  wizard->setAttribute(Qt::WA_DeleteOnClose);
  const platform::ui::WindowHandle view = view_->Window();
  QObject::connect(wizard, &QDialog::finished, [view] {
    if (platform::ui::IsWindow(view)) platform::ui::PostMsg(view, msg::MsgForceRelayout, 0, 0);
  });
  g_wizard = wizard;
  wizard->open();
}

void AppNeighbours::LoadHostCache() { tools::LoadHostCache(); }
void AppNeighbours::FreeHostCache() { tools::FreeHostCache(); }

// The alarm list opens on its "All Items" filter of its own.
QWidget *AppNeighbours::CreateConsoleWindow(ConsoleWindow which, QWidget *parent, const std::string &) {
  switch (which) {
    case ConsoleWindow::AlarmList: return MakeAlarmListWindow(view_, parent);
    case ConsoleWindow::TargetList: return MakeTargetListWindow(view_, parent);
    case ConsoleWindow::Ping: return new tools::CToolPing(parent);
    case ConsoleWindow::TraceRoute: return new tools::CToolTraceRoute(parent);
    case ConsoleWindow::NetworkScanner: return new tools::CToolNetworkScan(parent);
    case ConsoleWindow::SnmpBrowser: return new tools::CToolSNMP(parent);
    case ConsoleWindow::DnsQuery: return new tools::CToolDns(parent);
    case ConsoleWindow::Logs: return CreateLogDialog(parent);
  }
  return nullptr;
}

void AppNeighbours::RefreshConsoleWindow(ConsoleWindow which, QWidget *window) {
  // The target list is only shown again.
  if (which == ConsoleWindow::AlarmList) RefreshAlarmListWindow(window);
}

int AppNeighbours::RunModal(ModalWindow which, QWidget *parent) {
  if (which == ModalWindow::OptimizeWizard) {
    CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
    if (canvas == nullptr) return 0;
    WizOptimizeSheet sheet(*canvas);
    return sheet.exec() == QDialog::Accepted && sheet.PageOf()->Stored() ? 1 : 0;
  }
  if (which == ModalWindow::NewWorkspaceWizard) {
    CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
    if (canvas == nullptr) return 0;
    CWizStart sheet(*canvas, ViewTargetOpsHooks(), parent);
    if (view_ != nullptr) {
      sheet.SetView(view_->Window());
      CKTRsdiView *view = view_;
      sheet.StoreWorkspace = [view] { view->StoreWizardWorkspace(); };
      sheet.ShowStored = [view] { return view->ShowStoredForWizard(); };
    }
    return sheet.exec() == QDialog::Accepted ? 1 : 0;
  }
  platform::ui::WindowHandle view = platform::ui::kNoWindow;
  int32_t workspace = 0;
  if (view_ != nullptr) {
    view = view_->Window();
    if (const CWorkspace *canvas = view_->Canvas(view_->Tabs()->currentIndex())) workspace = canvas->Number();
  }
  CNotificationDialog dialog(parent, view, workspace);
  return dialog.exec();
}

void AppNeighbours::OpenTool(int32_t tool, const std::string &host, const std::string &mask) {
  if (tool == 2) {
    OpenSnmpBrowser(host);
    return;
  }
  ConsoleWindow which;
  switch (tool) {
    case 0: which = ConsoleWindow::Ping; break;
    case 1: which = ConsoleWindow::TraceRoute; break;
    case 3: which = ConsoleWindow::NetworkScanner; break;
    default: return;
  }
  if (view_ == nullptr) return;
  // A visible window is kept and initialised again: the ping tool only
  // while it has jobs, the others always. A hidden (closing) or missing one
  // is replaced by a new window.
  auto *window = dynamic_cast<tools::CToolWindow *>(view_->ConsoleWindowSlot(which));
  const bool keep = window != nullptr && window->isVisible() && !window->Closing() &&
                    (which != ConsoleWindow::Ping || window->JobCount() != 0);
  if (keep) {
    if (which != ConsoleWindow::TraceRoute || window->JobCount() != 0) window->OnInitDialog();
  } else {
    window = dynamic_cast<tools::CToolWindow *>(CreateConsoleWindow(which, view_, ""));
    if (window == nullptr) return;
    view_->SetConsoleWindowSlot(which, window);
  }
  window->show();
  window->raise();
  window->SetHostText(host);
  if (which == ConsoleWindow::NetworkScanner) window->SetMaskText(mask);
  platform::ui::PostMsg(window->Window(), tools::msg::WmCommand, tools::msg::kStartButton, 0);
}

void AppNeighbours::OpenSnmpBrowser(const std::string &host) {
  if (view_ == nullptr) return;
  // Always a new window: the host, the community known for it, and a walk
  // when that community is not empty.
  auto *window = new tools::CToolSNMP(view_);
  view_->SetConsoleWindowSlot(ConsoleWindow::SnmpBrowser, window);
  window->show();
  window->raise();
  window->SetHostText(host);
  std::string community;
  view_->ElementOperations().GetHostCommunity(host, community);
  if (community.empty()) return;
  window->SetCommunityText(community);
  platform::ui::PostMsg(window->Window(), tools::snmpmsg::WmCommand, tools::snmpmsg::kStartButton, 0);
}

void AppNeighbours::DestroyToolWindows() {
  tools::CToolWindow::DestroyToolWindows();
}

void AppNeighbours::RunAddAlarmWizard(CWorkspace &canvas, const std::string &, const std::string &host,
                                      int32_t number) {
  RunConsoleAddWizard(wizards::AddWizardMode::Alarm, canvas, -1, host, number, {});
}

QWidget *AppNeighbours::FirstRunWizardWindow() const { return g_wizard.data(); }

QWidget *AppNeighbours::CreateLogDialog(QWidget *parent) {
  logs::LogDialogHooks hooks;
  CKTRsdiView *view = view_;
  hooks.Workspaces = [view] {
    std::vector<std::pair<std::string, int32_t>> out;
    if (view == nullptr || view->Tabs() == nullptr) return out;
    QTabBar *tabs = view->Tabs();
    for (int i = 0; i < tabs->count(); ++i)
      out.emplace_back(tabs->tabText(i).toStdString(), tabs->tabData(i).toInt());
    return out;
  };
  auto *dialog = new logs::CLogDialog(parent, view_ != nullptr ? view_->Window() : platform::ui::kNoWindow, hooks);
  // The newest log viewer hears the view's workspace and selection news.
  const platform::ui::WindowHandle handle = dialog->Window();
  Panes().Set(Pane::Logs, handle);
  QObject::connect(dialog, &QObject::destroyed, [handle] {
    if (Panes().Get(Pane::Logs) == handle) Panes().Set(Pane::Logs, platform::ui::kNoWindow);
  });
  return dialog;
}

void AppNeighbours::StartLogWatchThread() {
  // The new lines of today's log, those of one read in one message, go to
  // the bottom bar, which shows them and passes them on to the log viewer
  // windows.
  logs::StartLogWatchThread([](logs::LiveLogLines &&lines) {
    const platform::ui::WindowHandle bar = Panes().Get(Pane::BottomBar);
    if (platform::ui::IsWindow(bar)) platform::ui::PostMsg(bar, logs::MsgLogLine, 0, 0, std::move(lines));
  });
}

void AppNeighbours::StopLogWatchThread() { logs::StopLogWatchThread(); }

void AppNeighbours::StartAlarmSoundThread() {
  sound::ProcessAlarmSound().SetFolder(ktcore::state().homePath + "Web/AlarmSounds/");
  sound::ProcessAlarmSound().SetShippedFolder(platform::paths::shippedFolder() + "Web/AlarmSounds/");
  // A sound file that is not there is logged once, not at every repeat.
  sound::ProcessAlarmSound().SetMissing([](const std::string &path) {
    CTargets::ClientLog(LogWarning, "Alarm sound: There is no sound file %s: the alarm stays silent.", path.c_str());
  });
  sound::StartAlarmSoundThread();
}

}  // namespace console
