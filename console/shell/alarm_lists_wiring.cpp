#include "console/shell/alarm_lists_wiring.h"

#include <strings.h>

#include <QPointer>
#include <QTabBar>

#include "console/canvas/workspace.h"
#include "console/config/console_model.h"
#include "platform/registry_edits.h"
#include "console/config/pipe_helper.h"
#include "console/config/target_record.h"
#include "console/elements/device_state.h"
#include "console/elements/target_states.h"
#include "console/grids/properties/properties_grid.h"
#include "console/helpers/edit_lock.h"
#include "console/panes/alarm_list_window.h"
#include "console/panes/target_list_window.h"
#include "console/config/aquirer_lists.h"
#include "console/services/copy_paste.h"
#include "console/shell/console_messages.h"
#include "console/shell/fence_wiring.h"
#include "console/shell/ktr_view.h"
#include "console/shell/side_bar_wiring.h"
#include "core/pipes.h"
#include "console/shell/target_ops_ui.h"
#include "console/shell/view_canvas_ops.h"
#include "console/shell/view_neighbours.h"
#include "console/wizards/edit_wizard.h"
#include "platform/ui.h"
#include "platform/ui_message_box.h"

namespace console {

namespace ui = platform::ui;

namespace {

bool sameNoCase(const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

AlarmGridServices ConsoleAlarmGridServices(QWidget *owner, CKTRsdiView *view) {
  QPointer<CKTRsdiView> guardedView(view);
  QPointer<QWidget> guardedOwner(owner);
  AlarmGridServices s;
  s.Model = &config::Model();
  s.Workspaces = [guardedView] {
    panes::WorkspaceNames names;
    if (!guardedView || guardedView->Tabs() == nullptr) return names;  // before the view's first show
    QTabBar *tabs = guardedView->Tabs();
    for (int i = 0; i < tabs->count(); ++i) {
      names.Names.push_back(tabs->tabText(i).toStdString());
      names.Ids.push_back(tabs->tabData(i).toInt());
    }
    return names;
  };
  s.EditAllowed = [] { return IsEditAllowed(1); };
  s.ThreadState = [](int32_t aquirerId) {
    uint32_t mode = 2;
    return elements::CoreTargetStates().ThreadState(aquirerId, mode);
  };
  s.Reload = [](int32_t a) { PipeHelper::SignalThreadReload(a); };
  s.Restart = [](int32_t a) { PipeHelper::SignalThreadRestart(a); };
  s.ImmediateCheck = [](int32_t a) { PipeHelper::SignalImmediateCheck(a); };
  s.ItemDirty = [](int32_t targetId) {
    config::ItemDirtyChange change;
    change.TargetId = targetId;
    PipeHelper::SignalItemDirty(change);
  };
  // Each a person's edit, stored whole or refused whole (platform::registry::RunPersonsEdit):
  // refused, the lists show the stored state again and a box says why.
  s.WriteTarget = [](int32_t targetId, config::TargetRecord &record) {
    return platform::registry::RunPersonsEdit("The change of the target", [&] { config::WriteTargetRecord(targetId, record); });
  };
  s.SendToView = [](uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (ui::IsWindow(ViewWindow())) ui::SendMsg(ViewWindow(), message, wParam, lParam);
  };
  s.RefreshDevicesOfTarget = [](int32_t targetId) {
    config::ConsoleModel &m = config::Model();
    int32_t index = -1;
    if (!config::TargetIdToIndex(m.Targets, targetId, index)) return;
    const std::string host(config::TextOf(m.Targets.Records[static_cast<size_t>(index)].Host));
    for (int32_t i = 0; i < m.Elements.SlotCount(); ++i) {
      config::ElementSlot *e = m.Elements.Slot(i);
      if (e == nullptr || e->IsFree() || !(sameNoCase(e->FQDN, host) || sameNoCase(e->IP, host))) continue;
      elements::CollectDeviceTargets(m.Targets, *e);
      elements::RefreshDeviceState(m.Targets, *e, elements::CoreTargetStates());
    }
    if (CWorkspace *canvas = m.Workspaces.ShownCanvas) canvas->update();
  };
  s.CopyTarget = [](int32_t id) { CopyTargetToClipboard(config::Model(), id); };
  s.RemoveTarget = [guardedView](int32_t id) {
    if (!guardedView) return;
    platform::registry::RunPersonsEdit("The deletion of the target",
                           [&] { guardedView->ElementOperations().RemoveTargetFromGraphs(id); });
  };
  s.ClipboardHasTargets = [] { return config::Model().Clipboard.Count() > 0; };
  s.Paste = [](const std::string &host, int32_t workspace, std::vector<int32_t> &ids) {
    ClipboardDestination to;
    to.Host = host;
    to.Workspace = workspace;
    int result = 0;
    if (!platform::registry::RunPersonsEdit("The paste",
                                [&] { result = PasteTargetFromClipboard(config::Model(), ids, to, ViewClipboardHooks()); }))
      return 1;
    return result;
  };
  s.AddAlarm = [guardedOwner](const std::string &host, int32_t workspace) {
    CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
    if (canvas == nullptr) return;
    ViewCanvasOps().RunAddAlarmWizard(*canvas, "Add Alarm Wizard", host, workspace);
  };
  s.EditFenceAlarm = [guardedOwner](int32_t targetId) { RunFenceAlarmEditWizard(guardedOwner.data(), targetId); };
  s.AddEnergizer = [guardedOwner] { RunAddEnergizerWizard(guardedOwner.data(), "", ""); };
  s.ShownWorkspace = [] { return config::Model().Workspaces.ShownNumber; };
  s.CenterOnItem = [](int32_t element) {
    const ui::WindowHandle canvas = config::Model().Workspaces.ShownCanvasWindow;
    if (ui::IsWindow(canvas)) ui::SendMsg(canvas, CWorkspace::kMsgScrollToItem, static_cast<uintptr_t>(element), -1);
  };
  s.Confirm = [guardedOwner](const std::string &boxName, const std::string &html) {
    // "Setting-<name>" 1 skips the box; a ticked check box stores 1.
    ui::MessageBoxOptions box;
    box.owner = guardedOwner.data();
    box.caption = "Warning";
    box.style = ui::MB_OKCANCEL | ui::MB_ICONINFORMATION;
    box.html = true;
    box.text = html;
    return ui::AskWithDoNotAsk(boxName, box, ui::DoNotAsk::SuppressOnly) == ui::IDOK;
  };
  s.RunTypeWizard = [guardedOwner](int32_t targetId, int type, const std::string &host,
                                    const std::string &community) {
    return wizards::RunTypeChangeWizard(guardedOwner.data(), targetId, type, host, community,
                                        wizards::kAlarmTypeTitle, {ViewWindow()});
  };
  s.HostCommunity = [guardedView](const std::string &host) {
    std::string community;
    if (guardedView) guardedView->ElementOperations().GetHostCommunity(host, community);
    return community;
  };
  return s;
}

QWidget *MakeAlarmListWindow(CKTRsdiView *view, QWidget *parent) {
  CAlarmList::Hooks hooks;
  hooks.ViewWindow = [] { return ViewWindow(); };
  hooks.WireProperties = [view](CPropertiesGrid &grid) { WirePropertiesGrid(grid, &grid, 0, view); };
  auto *window = new CAlarmList(parent, ConsoleAlarmGridServices(parent, view), hooks);
  const ui::WindowHandle handle = window->Window();
  Panes().Set(Pane::AlarmList, handle);
  QObject::connect(window, &QObject::destroyed, [handle] {
    if (Panes().Get(Pane::AlarmList) == handle) Panes().Set(Pane::AlarmList, ui::kNoWindow);
  });
  return window;
}

void RefreshAlarmListWindow(QWidget *window) {
  if (auto *list = dynamic_cast<CAlarmList *>(window)) list->RefreshList();
}

ThreadGridServices ConsoleThreadGridServices(QWidget *owner, CKTRsdiView *view) {
  const AlarmGridServices alarm = ConsoleAlarmGridServices(owner, view);
  QPointer<CKTRsdiView> guardedView(view);
  ThreadGridServices s;
  s.Model = &config::Model();
  s.Workspaces = alarm.Workspaces;
  s.EditAllowed = alarm.EditAllowed;
  // A person's stop holds until a person starts the aquirer again, across
  // a take-over of the aquirer role too.
  s.Stop = [](int32_t a) {
    ktcore::NoteStoppedByPerson(a, true);
    PipeHelper::SignalThreadStop(a);
  };
  s.Start = [](int32_t a) {
    ktcore::NoteStoppedByPerson(a, false);
    // Started in the mode its workspaces ask, by the view.
    if (ui::IsWindow(ViewWindow())) ui::SendMsg(ViewWindow(), msg::MsgStartThreadWithViewMode, static_cast<uintptr_t>(a), 0);
  };
  s.Reload = alarm.Reload;
  // A restart starts the aquirer: a person's stop before it no longer holds.
  s.Restart = [restart = alarm.Restart](int32_t a) {
    ktcore::NoteStoppedByPerson(a, false);
    if (restart) restart(a);
  };
  s.ImmediateCheck = alarm.ImmediateCheck;
  s.AquirerTargets = [](int32_t aquirerId) {
    std::vector<int32_t> ids;
    const int32_t count = config::ReadThreadTargetCount(aquirerId);
    if (count <= 0 || config::ReadThreadTargetIds(aquirerId, ids, count) != 0) ids.clear();
    return ids;
  };
  s.RemoveTarget = [guardedView](int32_t id) {
    if (!guardedView || !ui::IsWindow(ViewWindow())) return;
    platform::registry::RunPersonsEdit("The deletion of the target",
                           [&] { guardedView->ElementOperations().RemoveTargetFromGraphs(id); });
  };
  s.Confirm = alarm.Confirm;
  return s;
}

QWidget *MakeTargetListWindow(CKTRsdiView *view, QWidget *parent) {
  auto *window = new CTargetList(parent, ConsoleThreadGridServices(parent, view), [] { return ViewWindow(); });
  const ui::WindowHandle handle = window->Window();
  Panes().Set(Pane::TargetList, handle);
  QObject::connect(window, &QObject::destroyed, [handle] {
    if (Panes().Get(Pane::TargetList) == handle) Panes().Set(Pane::TargetList, ui::kNoWindow);
  });
  return window;
}

}  // namespace console
