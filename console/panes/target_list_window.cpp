#include "console/panes/target_list_window.h"

#include <unordered_set>

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "console/config/target_table.h"
#include "console/grids/grid_messages.h"
#include "console/messages/grid_messages.h"
#include "console/messages/pane_messages.h"
#include "console/messages/print_messages.h"
#include "console/panes/alarm_list_messages.h"
#include "images/images.h"

namespace console {

namespace ui = platform::ui;

CTargetList::CTargetList(QWidget *parent, ThreadGridServices services, std::function<ui::WindowHandle()> viewWindow)
    : CListWindow(parent, "Aquirer / Target List", "TargetListWindow", "aquirer-targets"),
      viewWindow_(std::move(viewWindow)) {
  grid_ = new CThreadGrid(this);
  grid_->SetServices(std::move(services));
  grid_->FillGrid(-1);
  setPrintedGrid(grid_);

  actionBar_ = addBar("Actions");
  viewBar_ = addBar("View");
  outputBar_ = addBar("Output");
  addCommand(actionBar_, kStop, images::Themed({"media-playback-stop"}, "aquirer"), "Stop Aquirer");
  addCommand(actionBar_, kStart, images::Themed({"media-playback-start"}, "aquirer"), "Start Aquirer");
  addCommand(actionBar_, kReload, images::Themed({"view-refresh"}, "aquirer"), "RequestAquirer Reload");
  addCommand(actionBar_, kRestart, images::Themed({"system-reboot"}, "aquirer-restart"), "Restart Aquirer");
  addCommand(actionBar_, kImmediateCheck, images::Themed({"system-run"}, "aquirer-check"), "Perform Immediate Check");
  actionBar_->addSeparator();
  addCommand(actionBar_, kStopAll, images::Themed({"process-stop"}, "aquirer"), "Stop All Aquirers");
  addCommand(actionBar_, kStartAll, images::Themed({"go-next"}, "aquirer"), "Start All Aquirers");
  actionBar_->addSeparator();
  addCommand(actionBar_, kDelete, images::Themed({"edit-delete"}, "aquirer"), "Delete Aquirer");
  addCommand(viewBar_, kTree, images::Own("aquirer-targets"), "Show Tree View", true);
  viewBar_->addSeparator();
  addCommand(viewBar_, kShowAlarms, images::Own("alarm"), "Show Alarms", true);
  addCommand(viewBar_, kShowGraphs, images::Own("graph"), "Show Graphs", true);
  viewBar_->addSeparator();
  addCommand(viewBar_, kShowPerfMon, images::Own("log-settings"), "Show PerfMon Targets", true);
  addCommand(viewBar_, kShowSnmp, images::Own("snmp-walk"), "Show SNMP Targets", true);
  addCommand(viewBar_, kShowScript, images::Own("remote-script"), "Show Script Targets", true);
  addCommand(viewBar_, kShowScriptRemote, images::Own("aquirer"), "Show Script-Remote Targets", true);
  addOutputCommands(outputBar_, "aquirer-targets");
  for (int id : {kStop, kStart, kReload, kRestart, kImmediateCheck, kDelete}) Command(id)->setEnabled(false);
  Command(kStopAll)->setEnabled(editAllowed());
  Command(kStartAll)->setEnabled(editAllowed());
  updateCheckMarks();

  QComboBox *combo = addWorkspaceFilter(100);
  fillCombo(grid_->WorkspaceList(), -1);
  connect(combo, &QComboBox::activated, this, [this] {
    if (comboWorkspace() != grid_->Filter.Workspace) {
      grid_->FillGrid(comboWorkspace());
      fullRefresh();
    }
    grid_->setFocus();
  });

  auto *top = new QHBoxLayout;
  top->setContentsMargins(2, 0, 2, 0);
  top->setSpacing(10);
  top->addWidget(actionBar_);
  top->addWidget(viewBar_);
  top->addWidget(combo);
  top->addWidget(outputBar_);
  top->addStretch(1);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addLayout(top);
  layout->addWidget(grid_, 1);
  resize(820, 400);
  statesTimer_ = new QTimer(this);
  statesTimer_->setInterval(250);
  connect(statesTimer_, &QTimer::timeout, this, [this] { UpdateActionButtons(); });
}

CTargetList::~CTargetList() { grid_->DeleteAllTreeItems(); }

bool CTargetList::editAllowed() const { return !grid_->Services().EditAllowed || grid_->Services().EditAllowed(); }


void CTargetList::updateCheckMarks() {
  const panes::ThreadFilter &f = grid_->Filter;
  Command(kTree)->setChecked(grid_->TreeView);
  Command(kShowAlarms)->setChecked(f.ShowAlarms);
  Command(kShowGraphs)->setChecked(f.ShowGraphs);
  Command(kShowPerfMon)->setChecked(f.ShowPerfMon);
  Command(kShowSnmp)->setChecked(f.ShowSnmp);
  Command(kShowScript)->setChecked(f.ShowScript);
  Command(kShowScriptRemote)->setChecked(f.ShowScriptRemote);
}

void CTargetList::UpdateActionButtons() {
  CThreadGrid::ActionStates a = grid_->GetAquirerActionStates();
  if (!editAllowed()) a = CThreadGrid::ActionStates{false, false, false, false, a.ImmediateCheck, false};
  Command(kStop)->setEnabled(a.Stop);
  Command(kStart)->setEnabled(a.Start);
  Command(kReload)->setEnabled(a.Reload);
  Command(kRestart)->setEnabled(a.Restart);
  Command(kImmediateCheck)->setEnabled(a.ImmediateCheck);
  Command(kDelete)->setEnabled(a.Delete);
}

std::vector<int32_t> CTargetList::workspaceAquirers() const {
  std::vector<int32_t> out;
  if (grid_->Services().Model == nullptr) return out;
  const int32_t workspace = comboWorkspace();
  std::unordered_set<int32_t> seen;
  for (const config::TargetRecord &r : grid_->Services().Model->Targets.Records)
    if ((workspace == -1 || r.Workspace == workspace) && seen.insert(r.AquirerId).second) out.push_back(r.AquirerId);
  return out;
}

void CTargetList::StopAll() {
  if (!editAllowed()) return;
  elements::TargetStates &s = grid_->Services().States != nullptr ? *grid_->Services().States : elements::CoreTargetStates();
  for (int32_t a : workspaceAquirers()) {
    uint32_t mode = 2;
    if (s.ThreadState(a, mode) != 4 && grid_->Services().Stop) grid_->Services().Stop(a);
  }
  UpdateActionButtons();
}

void CTargetList::StartAll() {
  if (!editAllowed()) return;
  elements::TargetStates &s = grid_->Services().States != nullptr ? *grid_->Services().States : elements::CoreTargetStates();
  const ui::WindowHandle view = viewWindow_ ? viewWindow_() : ui::kNoWindow;
  if (ui::IsWindow(view)) {
    for (int32_t a : workspaceAquirers()) {
      uint32_t mode = 2;
      // A stopping aquirer too: it starts once its thread has ended.
      const int state = s.ThreadState(a, mode);
      if ((state == 4 || state == 2) && grid_->Services().Start) grid_->Services().Start(a);
    }
  }
  UpdateActionButtons();
}

void CTargetList::RunCommand(int id) {
  panes::ThreadFilter &f = grid_->Filter;
  auto toggle = [this](bool &flag) {
    flag = !flag;
    grid_->FillGrid(grid_->Filter.Workspace);
    updateCheckMarks();
  };
  const ui::WindowHandle view = viewWindow_ ? viewWindow_() : ui::kNoWindow;
  switch (id) {
    case kStop: grid_->StopSelected(); break;
    case kStart: grid_->StartSelected(); break;
    case kReload: grid_->ReloadSelected(); break;
    case kRestart: grid_->RestartSelected(); break;
    case kImmediateCheck: grid_->ImmediateCheckSelected(); break;
    case kDelete: grid_->DeleteSelected(); break;
    case kStopAll: StopAll(); return;
    case kStartAll: StartAll(); return;
    case kTree: toggle(grid_->TreeView); return;
    case kShowAlarms: toggle(f.ShowAlarms); return;
    case kShowGraphs: toggle(f.ShowGraphs); return;
    case kShowPerfMon: toggle(f.ShowPerfMon); return;
    case kShowSnmp: toggle(f.ShowSnmp); return;
    case kShowScript: toggle(f.ShowScript); return;
    case kShowScriptRemote: toggle(f.ShowScriptRemote); return;
    case kPreview:
    case kPrint:
      if (ui::IsWindow(view)) ui::PostMsg(view, id == kPreview ? msg::MsgPrintPreview : msg::MsgPrint, Window(), kPrintKind);
      return;
    case kClipboard: grid_->CopyToClipboard(); return;
    default: return;
  }
  UpdateActionButtons();
}

void CTargetList::idleRefresh() {
  const config::TargetTable *table = grid_->Services().Model != nullptr ? &grid_->Services().Model->Targets : nullptr;
  if (table == nullptr || table->Records.empty() || table->IdMap.empty() || refreshPosition_ < 0 ||
      refreshPosition_ >= table->Count()) {
    refreshPosition_ = 0;
    return;
  }
  if (refreshPosition_ == 0) grid_->StartRefreshRound();
  const int32_t id = table->Records[static_cast<size_t>(refreshPosition_)].TargetId;
  int32_t index = -1;
  if (config::TargetIdToIndex(*table, id, index)) grid_->RefreshTargetRow(id);
  if (++refreshPosition_ >= table->Count()) refreshPosition_ = 0;
}

void CTargetList::fullRefresh() {
  if (grid_->Services().Model != nullptr) {
    grid_->setUpdatesEnabled(false);
    grid_->RefreshAllRows();
    grid_->setUpdatesEnabled(true);
    grid_->viewport()->update();
  }
  Command(kStopAll)->setEnabled(editAllowed());
  Command(kStartAll)->setEnabled(editAllowed());
}

void CTargetList::workspaceListRefresh() {
  const int32_t before = comboWorkspace();
  grid_->LoadWorkspaceList();
  const int32_t now = fillCombo(grid_->WorkspaceList(), before);
  if (now != before) grid_->FillGrid(now);
}

intptr_t CTargetList::onMessage(ui::WindowMessage &m) {
  const intptr_t l = m.lParam();
  switch (m.number()) {
    case msg::MsgRefreshLists: idleRefresh(); return 0;
    case msg::MsgTargetAdded:
    case msg::MsgAlarmNotification:
    case msg::MsgTargetChanged: grid_->UpdateTargetRow(static_cast<int32_t>(l), true); return 0;
    case msg::MsgTargetRemoved: grid_->RemoveTargetRow(static_cast<int32_t>(l)); return 0;
    case msg::MsgWorkspaceRenamed:
    case msg::MsgSelectionChanged: workspaceListRefresh(); return 0;
    case gridmsg::MsgGridPrintPreview: {
      const ui::WindowHandle view = viewWindow_ ? viewWindow_() : ui::kNoWindow;
      if (ui::IsWindow(view)) ui::PostMsg(view, msg::MsgPrintPreview, Window(), kPrintKind);
      return 0;
    }
    case msg::MsgWorkspaceListChanged:
      grid_->LoadWorkspaceList();
      fillCombo(grid_->WorkspaceList(), -1);
      grid_->FillGrid(-1);
      return 0;
    case panemsg::MsgThreadSelectionChanged: UpdateActionButtons(); return 0;
    case panemsg::MsgReselectRow: return grid_->OnMessage(m.number(), m.wParam(), l);
    default: return 0;
  }
}

void CTargetList::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  refreshPosition_ = 0;
  grid_->setFocus();
  UpdateActionButtons();
  statesTimer_->start();
}

void CTargetList::hideEvent(QHideEvent *event) {
  statesTimer_->stop();
  QDialog::hideEvent(event);
}

}  // namespace console
