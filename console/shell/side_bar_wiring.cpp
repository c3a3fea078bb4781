#include "console/messages/pane_messages.h"
#include "console/shell/side_bar_wiring.h"

#include <QPointer>

#include <optional>
#include <QTimer>

#include "console/canvas/canvas_state.h"
#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/console_model.h"
#include "console/config/app_settings.h"
#include "platform/registry_edits.h"
#include "console/config/front_end_actions.h"
#include "console/config/graph_store.h"
#include "console/config/host_helpers.h"
#include "console/config/target_table.h"
#include "console/config/pipe_helper.h"
#include "console/elements/device_state.h"
#include "console/grids/properties/live_state.h"
#include "console/grids/properties/property_commit.h"
#include "console/panes/sidebar/side_bar.h"
#include "console/helpers/edit_lock.h"
#include "console/services/copy_paste.h"
#include "console/messages/grid_messages.h"
#include "console/shell/fence_wiring.h"
#include "console/shell/items_tree_wiring.h"
#include "console/shell/ktr_view.h"
#include "console/shell/target_ops_ui.h"
#include "console/shell/view_canvas_ops.h"
#include "console/shell/view_logic.h"
#include "console/shell/view_neighbours.h"
#include "platform/ui_tooltip.h"
#include "console/wizards/action_select_wizard.h"
#include "console/wizards/edit_wizard.h"
#include "platform/ui.h"
#include "platform/ui_message_box.h"

namespace console {
namespace {

namespace ui = platform::ui;

CWorkspace *shownCanvas() { return config::Model().Workspaces.ShownCanvas; }

config::WorkspaceEntry *shownEntry() {
  config::WorkspaceTable &ws = config::Model().Workspaces;
  if (ws.ShownIndex < 0 || ws.ShownIndex >= ws.Count()) return nullptr;
  return &ws.Entries[static_cast<size_t>(ws.ShownIndex)];
}

// What a commit of the Properties tab asks of the console: the aquirer app
// through the pipe helper, the other windows through their messages.
class ConsoleCommitSink : public properties::CommitSink {
 public:
  // `host` owns the boxes; `grid` sends the messages; `bar` is the side
  // bar's window (kNoWindow for a grid outside the side bar).
  ConsoleCommitSink(QWidget *host, CPropertiesGrid *grid, ui::WindowHandle bar, CKTRsdiView *view)
      : host_(host), grid_(grid), bar_(bar), view_(view) {}
  void Reload(int32_t a) override { PipeHelper::SignalThreadReload(a); }
  void Restart(int32_t a) override { PipeHelper::SignalThreadRestart(a); }
  void HistoryClear(int32_t t) override { PipeHelper::SignalHistoryClear(t); }
  void ItemDirty(const config::ItemDirtyChange &change) override { PipeHelper::SignalItemDirty(change); }
  void TargetListChanged(int32_t t) override {
    // The grid is the sender: its own copy of the message changes nothing.
    if (ui::IsWindow(ViewWindow()))
      ui::SendMsg(ViewWindow(), msg::MsgTargetListChanged, static_cast<uintptr_t>(grid_->Window()), t);
  }
  void TargetEdited(int32_t t) override {
    // Posted to the side bar (wParam -1: no window caused it) for its items tree.
    const ui::WindowHandle bar = bar_ != ui::kNoWindow ? bar_ : Panes().Get(Pane::SideBar);
    if (ui::IsWindow(bar)) ui::PostMsg(bar, msg::MsgTargetEdited, static_cast<uintptr_t>(-1), t);
  }
  void GraphTargetsChanged(int32_t graph) override {
    CWorkspace *canvas = shownCanvas();
    CGraphWindow *window = canvas != nullptr ? canvas->GraphWindow(graph) : nullptr;
    if (window != nullptr && window->Plot() != nullptr) {
      window->Plot()->RebuildTargetArrays();
      window->Plot()->update();
    }
  }
  void GraphChanged(int32_t graph) override {
    // The items tree shows the graph's title.
    const ui::WindowHandle bar = bar_ != ui::kNoWindow ? bar_ : Panes().Get(Pane::SideBar);
    if (ui::IsWindow(bar)) ui::PostMsg(bar, CAllGrid::kMsgGraphTitleChanged, static_cast<uintptr_t>(-1), graph);
    CWorkspace *canvas = shownCanvas();
    CGraphWindow *window = canvas != nullptr ? canvas->GraphWindow(graph) : nullptr;
    if (window == nullptr) return;
    const config::GraphRecord &g = config::Model().Graphs.Slots[static_cast<size_t>(graph)];
    if (CTargetGraphs *plot = window->Plot()) {
      plot->SetDataMode(g.Mode);
      plot->SetScaleStyle(g.Scales);
      plot->update();
    }
    window->LayoutPlot();
    window->update();
  }
  void ElementChanged(int32_t element) override {
    // The items tree files the element again (its address or mask).
    const ui::WindowHandle bar = bar_ != ui::kNoWindow ? bar_ : Panes().Get(Pane::SideBar);
    if (ui::IsWindow(bar)) ui::PostMsg(bar, msg::MsgElementChanged, static_cast<uintptr_t>(-1), element);
    config::ConsoleModel &m = config::Model();
    config::ElementSlot *e = m.Elements.Slot(element);
    if (e != nullptr && e->Type == config::kElementDevice) elements::CollectDeviceTargets(m.Targets, *e);
    if (view_) view_->ElementOperations().InvalidateElement(element, m.Workspaces.ShownCanvasWindow);
    if (CWorkspace *canvas = shownCanvas()) canvas->update();
  }
  void AddressChanged(int32_t element, const std::string &address, int direction) override {
    ChangeDeviceAlarmsHost(host_, address, element, static_cast<uintptr_t>(grid_->Window()));
    const ui::WindowHandle bar = bar_;
    if (ui::IsWindow(bar)) ui::PostMsg(bar, msg::MsgElementChanged, static_cast<uintptr_t>(-1), element);
    config::StartDeviceNameResolve(element, direction);
  }
  int ConfirmHistoryChange(int32_t targetId) override {
    int32_t remembered = 0;
    config::ReadSettingDword("MsgBoxHistoryDestroy", remembered);
    int answer = ui::IDNO;
    if ((remembered & 1) != 0) {
      answer = (remembered & 2) != 0 ? ui::IDYES : ui::IDNO;
    } else {
      ui::MessageBoxOptions box;
      box.owner = host_;
      box.caption = "Warning";
      box.style = ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION;
      box.html = true;
      box.checkText = "Do not ask this again, repeat the selected operation (except Cancel).";
      box.text =
          "The new setting will change what data is stored for the recordings.<br>Already recorded data is not "
          "valid with respect to the new setting.<br>For all recorded data to be consistant, the old data will "
          "have to be <font color=#ff0000>deleted</font>.<br>There is <font color=#ff0000>no recovery</font> of "
          "the info.<br><br>-'Yes' will delete all recorded data,<br>-'No' will leave the recorded data (it will "
          "not be correct wrt the current settings),<br>-'Cancel' to abort the change.";
      const ui::MessageBoxAnswer a = ui::ShowMessageBox(box);
      answer = a.button;
      if (a.checked && answer != ui::IDCANCEL)
        config::WriteSettingDword("MsgBoxHistoryDestroy", answer == ui::IDYES ? 3 : 1);
    }
    if (answer == ui::IDCANCEL) return 1;
    if (answer == ui::IDYES) HistoryClear(targetId);
    return 0;
  }
  bool RunTypeChangeWizard(int32_t targetId, int chosen, const std::string &host, const std::string &community,
                           bool graphShown) override {
    return wizards::RunTypeChangeWizard(host_, targetId, chosen, host, community,
                                        graphShown ? wizards::kGraphTypeTitle : wizards::kAlarmTypeTitle,
                                        {ViewWindow()});
  }
  bool ConfirmHostTest(const std::string &oldTitle) override {
    int32_t suppressed = 0;
    config::ReadSettingDword("MsgBoxHostTestWarning", suppressed);
    if (suppressed == 1) return true;
    ui::MessageBoxOptions box;
    box.owner = host_;
    box.caption = "Warning";
    box.style = ui::MB_OKCANCEL | ui::MB_ICONINFORMATION;
    box.html = true;
    box.checkText = "Do not show this again.";
    box.text = "Only one Target can be the 'Host Test' for a host.<br>The Target '<font color=#ff0000>" +
               oldTitle.substr(0, 150) +
               "</font>' is already set as the 'Host Test'.<br>Selecting OK will turn off the old 'Host Test' and "
               "enable the new.";
    const ui::MessageBoxAnswer a = ui::ShowMessageBox(box);
    if (a.checked) config::WriteSettingDword("MsgBoxHostTestWarning", 1);
    return a.button == ui::IDOK;
  }

 private:
  QWidget *host_;
  CPropertiesGrid *grid_;
  ui::WindowHandle bar_;
  QPointer<CKTRsdiView> view_;
};

// A workspace page row into the shown workspace: its canvas settings, title
// and map references; saved and signalled where the row asks for it.
properties::CommitOutcome commitWorkspaceRow(CPropertiesGrid &grid, CPropertiesGrid::CTreeItem *row,
                                             const std::string &text, CKTRsdiView *view) {
  CWorkspace *canvas = shownCanvas();
  config::WorkspaceEntry *entry = shownEntry();
  if (canvas == nullptr || entry == nullptr) return {};
  properties::WorkspaceEdit ws;
  ws.Settings = canvas->Settings();
  canvas->CanvasSettings().IntoRecord(ws.Settings);
  ws.Title = canvas->Title();
  ws.MapRef = entry->MapRef;
  std::string error;
  const unsigned effect = properties::CommitWorkspaceRow(ws, grid.LabelOf(row), grid.LabelOf(grid.GetParentItem(row)),
                                                         text, CPropertiesGrid::PickedColour(), error);
  if (effect == properties::kWsNothing) return {false, error, {}};
  canvas->ApplySettings(ws.Settings);
  canvas->SetTitle(ws.Title);
  entry->MapRef = ws.MapRef;
  config::ConsoleModel &m = config::Model();
  if ((effect & properties::kWsMapChanged) != 0 && view != nullptr)
    view->ElementOperations().ComputeWorkspaceMapScale(m.Workspaces.ShownIndex);
  if ((effect & properties::kWsSaved) != 0) {
    canvas->SaveSettings();
    config::ItemDirtyChange change;
    change.WorkspaceNumber = m.Workspaces.ShownNumber;
    PipeHelper::SignalItemDirty(change);
  }
  if ((effect & properties::kWsRenamed) != 0 && ui::IsWindow(ViewWindow()))
    ui::SendMsg(ViewWindow(), msg::MsgWorkspaceRenamed, 0, 0);
  canvas->update();
  return {true, {}, {}};
}

PropertyGridHooks consoleHooks(QWidget *host, CPropertiesGrid *propertyGrid, ui::WindowHandle bar, CKTRsdiView *view) {
  QPointer<CKTRsdiView> guardedView(view);
  PropertyGridHooks h;
  h.Workspace = [](properties::WorkspacePageSource &out) {
    CWorkspace *canvas = shownCanvas();
    config::WorkspaceEntry *entry = shownEntry();
    if (canvas == nullptr || entry == nullptr) return false;
    out.Settings = canvas->Settings();
    canvas->CanvasSettings().IntoRecord(out.Settings);
    out.Title = canvas->Title();
    out.MapRef = entry->MapRef;
    return true;
  };
  h.PlotTargets = [](int32_t graph, std::vector<int32_t> &ids) {
    CWorkspace *canvas = shownCanvas();
    CGraphWindow *window = canvas != nullptr ? canvas->GraphWindow(graph) : nullptr;
    if (window == nullptr || window->Plot() == nullptr) return false;
    ids = window->Plot()->Targets().TargetIds;
    return true;
  };
  h.EditAllowed = [] { return IsEditAllowed(1); };
  h.CopyTarget = [](int32_t id) { CopyTargetToClipboard(config::Model(), id); };
  h.RemoveTarget = [guardedView](int32_t id) {
    if (guardedView) guardedView->ElementOperations().RemoveTargetFromGraphs(id);
  };
  h.Paste = [](int32_t graph, int32_t element, std::vector<int32_t> &ids) {
    ClipboardDestination to;
    to.Graph = graph;
    to.Element = element;
    return PasteTargetFromClipboard(config::Model(), ids, to, ViewClipboardHooks());
  };
  h.RebuildPlot = [](int32_t graph) {
    CWorkspace *canvas = shownCanvas();
    CGraphWindow *window = canvas != nullptr ? canvas->GraphWindow(graph) : nullptr;
    if (window != nullptr && window->Plot() != nullptr) window->Plot()->RebuildTargetArrays();
  };
  h.AddGraphTarget = [](int32_t graph) -> int {
    CWorkspace *canvas = shownCanvas();
    if (canvas == nullptr) return -1;
    return ui::SendMsg(canvas->Window(), graphmsg::kAddTargetToGraph, 0, graph) != 0 ? -1 : 0;
  };
  h.AddAlarm = [](const std::string &address) {
    CWorkspace *canvas = shownCanvas();
    if (canvas == nullptr) return 1;
    ViewCanvasOps().RunAddAlarmWizard(*canvas, "Add Alarm Wizard", address,
                                      config::Model().Workspaces.ShownNumber);
    return 0;
  };
  h.CollectDeviceTargets = [](int32_t element) {
    config::ConsoleModel &m = config::Model();
    config::ElementSlot *device = m.Elements.Slot(element);
    if (device != nullptr && !device->IsFree()) elements::CollectDeviceTargets(m.Targets, *device);
  };
  h.InvalidateWorkspace = [] {
    if (CWorkspace *canvas = shownCanvas()) canvas->update();
  };
  h.PickedReference = [] { return canvas::ProcessCanvasState().Insert.MapReferenceNumber; };
  h.SetPickedReference = [](int32_t reference) {
    if (reference == 1 || reference == 2) canvas::ProcessCanvasState().Insert.MapReferenceNumber = reference;
  };
  h.SetElementDashing = [guardedView](int32_t element, bool off) {
    config::ConsoleModel &m = config::Model();
    config::ElementSlot *e = m.Elements.Slot(element);
    if (e == nullptr || e->IsFree()) return;
    e->SubType = off ? (e->SubType | 1) : (e->SubType & ~1);
    config::SaveElementByIndex(m.Elements, element);
    config::ItemDirtyChange change;
    change.ElementIndex = element;
    PipeHelper::SignalItemDirty(change);
    if (guardedView) guardedView->ElementOperations().InvalidateElement(element, config::Model().Workspaces.ShownCanvasWindow);
  };
  h.SetDefaultDashing = [](bool off) {
    CWorkspace *canvas = shownCanvas();
    if (canvas == nullptr) return;
    config::WorkspaceStoreRecord record = canvas->Settings();
    canvas->CanvasSettings().IntoRecord(record);
    record.DefaultHostSubType = (record.DefaultHostSubType & ~3) | (off ? 1 : 0);
    canvas->ApplySettings(record);
  };
  h.HostCommunity = [guardedView](const std::string &host) {
    std::string community;
    if (guardedView) guardedView->ElementOperations().GetHostCommunity(host, community);
    return community;
  };
  h.Commit = [host, propertyGrid, bar, guardedView](CPropertiesGrid &grid, CPropertiesGrid::CTreeItem *row, const GridEditItem &item) {
    properties::CommitPlace place;
    place.Graph = grid.ShownGraph();
    place.Element = grid.ShownElement();
    place.Target = grid.TargetOfRow(row);
    place.ActionIndex = grid.ActionIndexOfRow(row);
    place.PickedColour = CPropertiesGrid::PickedColour();
    place.Script = item.Wizard.get();
    // A band's grid edits its overview's own values (the band is the grid's parent).
    if (grid.OverviewMode()) place.Overview = dynamic_cast<properties::OverviewWindow *>(grid.parentWidget());
    ConsoleCommitSink sink(host, propertyGrid, bar, guardedView.data());
    properties::CommitOutcome outcome;
    // The edit is stored whole or not at all; what the screen showed
    // before it is what is stored, put back when the store refuses it.
    config::ConsoleModel &m = config::Model();
    const bool workspaceRow = place.Graph < 0 && place.Element < 0 && place.Target < 0;
    std::optional<config::GraphRecord> graphBefore;
    if (place.Graph >= 0 && place.Graph < m.Graphs.SlotCount()) graphBefore = m.Graphs.Slots[size_t(place.Graph)];
    CWorkspace *canvas = shownCanvas();
    config::WorkspaceEntry *entry = shownEntry();
    std::optional<properties::WorkspaceEdit> workspaceBefore;
    if (workspaceRow && canvas != nullptr && entry != nullptr) {
      workspaceBefore.emplace();
      workspaceBefore->Settings = canvas->Settings();
      canvas->CanvasSettings().IntoRecord(workspaceBefore->Settings);
      workspaceBefore->Title = canvas->Title();
      workspaceBefore->MapRef = entry->MapRef;
    }
    const std::string label = grid.LabelOf(row);
    platform::registry::EditScope edit("The change of \"" + label + "\"");
    if (workspaceRow) {
      outcome = commitWorkspaceRow(grid, row, item.Text.value_or(""), guardedView.data());
    } else {
      outcome = properties::CommitRow(m, place, label, item.Text.value_or(""), sink);
    }
    if (!edit.Finish()) {
      // Nothing of it was stored: the model and the screen take the stored
      // state again, and the person reads what could not be saved.
      if (graphBefore) {
        m.Graphs.Slots[size_t(place.Graph)] = *graphBefore;
        sink.GraphChanged(place.Graph);
      }
      if (place.Target >= 0 || place.Graph >= 0) {
        config::ReloadTargetTable(m.Targets);
        if (place.Graph >= 0) sink.GraphTargetsChanged(place.Graph);
      }
      if (place.Element >= 0) {
        platform::registry::Key key;
        if (platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key) ==
            platform::registry::Status::Success)
          config::ReadElementRecord(key, place.Element, m.Elements, place.Element);
        sink.ElementChanged(place.Element);
      }
      if (workspaceBefore && shownCanvas() == canvas && shownEntry() == entry) {
        canvas->ApplySettings(workspaceBefore->Settings);
        canvas->SetTitle(workspaceBefore->Title);
        entry->MapRef = workspaceBefore->MapRef;
        if (ui::IsWindow(ViewWindow())) ui::SendMsg(ViewWindow(), msg::MsgWorkspaceRenamed, 0, 0);
        canvas->update();
      }
      const ui::WindowHandle sideBar = bar != ui::kNoWindow ? bar : Panes().Get(Pane::SideBar);
      if (ui::IsWindow(sideBar)) ui::PostMsg(sideBar, msg::MsgRefillProperties, 0, 0);
      outcome.Stored = false;
      outcome.Warning.clear();
      outcome.Error = platform::registry::RefusalText(edit.Refusal());
    }
    if (!outcome.Warning.empty()) {
      // The balloon a third into the cell, at its top, for two seconds.
      const QRect cell = grid.CellRect(grid.GetItemRow(row), 1);
      const QPoint at = grid.viewport()->mapToGlobal(QPoint(cell.left() + cell.width() / 3, cell.top()));
      // Shown once the event that ended the edit is done: the click or key
      // that moved the focus would otherwise take it away at once.
      const QString text = QString::fromStdString(outcome.Warning);
      QPointer<CPropertiesGrid> shown(&grid);
      QMetaObject::invokeMethod(
          &grid,
          [shown, at, text] {
            if (shown == nullptr) return;
            consoleToolTip().ShowBalloon(at, text, shown);
            QTimer::singleShot(2000, shown, [] { consoleToolTip().Hide(); });
          },
          Qt::QueuedConnection);
    }
    if (!outcome.Error.empty()) {
      ui::MessageBoxOptions box;
      box.owner = host;
      box.text = outcome.Error;
      box.caption = "Keltrane";
      box.style = ui::MB_OK | ui::MB_ICONEXCLAMATION;
      ui::ShowMessageBox(box);
    }
    return outcome.Stored;
  };
  h.DetachAction = [propertyGrid](int32_t position, int32_t targetId) {
    config::ConsoleModel &m = config::Model();
    int32_t index = -1;
    if (!config::TargetIdToIndex(m.Targets, targetId, index)) return;
    const config::TargetRecord &r = m.Targets.Records[static_cast<size_t>(index)];
    if (position < 0 || static_cast<size_t>(position) >= r.Actions.size()) return;
    const bool backEnd = r.Actions[static_cast<size_t>(position)].Kind != 0;
    const int32_t aquirer = r.AquirerId;
    config::RemoveTargetActionAt(position, m.Targets, targetId);
    config::SaveTargetById(m.Targets, targetId);
    if (backEnd) PipeHelper::SignalThreadReload(aquirer);
    config::ItemDirtyChange change;
    change.TargetId = targetId;
    PipeHelper::SignalItemDirty(change);
    if (ui::IsWindow(ViewWindow()))
      ui::SendMsg(ViewWindow(), msg::MsgTargetListChanged, static_cast<uintptr_t>(propertyGrid->Window()),
                  targetId);
    if (CWorkspace *canvas = shownCanvas()) canvas->update();
  };
  h.AttachActions = [propertyGrid, bar](int32_t targetId) {
    // The pick sheet adds the ticked actions; the target is then stored and
    // the side bar, the view and the shown workspace told.
    WizActionSelect sheet("Add Action", propertyGrid, 0, targetId);
    if (sheet.exec() != QDialog::Accepted) return;
    config::SaveTargetById(config::Model().Targets, targetId);
    const ui::WindowHandle sideBar = bar != ui::kNoWindow ? bar : Panes().Get(Pane::SideBar);
    if (ui::IsWindow(sideBar)) ui::PostMsg(sideBar, msg::MsgTargetEdited, static_cast<uintptr_t>(-1), targetId);
    if (ui::IsWindow(ViewWindow())) ui::SendMsg(ViewWindow(), msg::MsgTargetListChanged, 0, targetId);
    if (CWorkspace *canvas = shownCanvas()) canvas->update();
  };
  h.EditFenceAlarm = [propertyGrid](int32_t targetId) { RunFenceAlarmEditWizard(propertyGrid, targetId); };
  h.Tell = [host](const std::string &text) {
    ui::MessageBoxOptions box;
    box.owner = host;
    box.text = text;
    box.caption = "Keltrane";
    box.style = ui::MB_OK;
    ui::ShowMessageBox(box);
  };
  return h;
}

}  // namespace

void WirePropertiesGrid(CPropertiesGrid &grid, QWidget *owner, ui::WindowHandle bar, CKTRsdiView *view) {
  grid.SetModel(&config::Model());
  grid.SetLiveSource(&properties::LiveStateOf);
  grid.SetHooks(consoleHooks(owner, &grid, bar, view));
}

CSideBar *MakeSideBar(CKTRsdiView *view, QWidget *parent) {
  auto *bar = new CSideBar(&config::Model(), view != nullptr ? view->Window() : ui::kNoWindow, parent);
  CSideBarWindow *window = bar->BarWindow();
  window->EditAllowed = [] { return IsEditAllowed(1); };
  CPropertiesGrid *grid = window->Properties();
  WirePropertiesGrid(*grid, window, window->Window(), view);
  // The first column's width as the operator left it, when stored (else
  // its default, as wide as its names); the value column fills the rest.
  int32_t width = 0;
  config::ReadSettingDword("PropColwidth", width);
  if (width > 0 && width <= 4000) {
    grid->SetColumnWidth(0, width);
    grid->SetColumnWidth(1, width);
  }
  window->OnSaveSettings = [grid] {
    const int first = grid->GetColumnWidth(0);
    if (first < grid->viewport()->width()) config::WriteSettingDword("PropColwidth", first);
  };
  window->UpdateCommands();
  const ui::WindowHandle handle = window->Window();
  Panes().Set(Pane::SideBar, handle);
  QObject::connect(window, &QObject::destroyed, [handle] {
    if (Panes().Get(Pane::SideBar) == handle) Panes().Set(Pane::SideBar, ui::kNoWindow);
  });
  WireItemsTree(window, view);
  // Nothing selected yet: the shown workspace's page.
  grid->ShowProperties(-1, -1);
  return bar;
}

}  // namespace console
