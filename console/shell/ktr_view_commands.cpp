// The view's menu and tool bar commands beyond the layout files and the
// workspace tabs: the monitor and tool windows, the workspace wizards, the
// editing and insert commands on the shown canvas, the graph mode override,
// Escape, alignment, the message-box settings, scale and zoom, help,
// printing, the mouse wheel, the point-picking keys and the tab strip menu.
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QWheelEvent>

#include "console/canvas/workspace.h"
#include "console/config/graph_store.h"
#include "console/config/pipe_helper.h"
#include "console/helpers/edit_lock.h"
#include "console/shell/console_messages.h"
#include "console/shell/fence_wiring.h"
#include "console/shell/about_box.h"
#include "console/shell/frame_commands.h"
#include "console/shell/help_viewer.h"
#include "console/shell/ktr_view.h"
#include "console/shell/view_canvas_ops.h"
#include "core/app_state.h"
#include "core/targets.h"
#include "platform/layout.h"
#include "platform/ui_message_box.h"

namespace console {

namespace ui = platform::ui;
using config::Model;

CanvasOps &ViewCanvasOps() {
  static CanvasOps ops;
  return ops;
}

namespace {

config::WorkspaceEntry *shownEntry() {
  config::WorkspaceTable &ws = Model().Workspaces;
  if (ws.ShownIndex < 0 || ws.ShownIndex >= ws.Count()) return nullptr;
  return &ws.Entries[static_cast<size_t>(ws.ShownIndex)];
}

CWorkspace *shownCanvas() { return Model().Workspaces.ShownCanvas; }

bool insertModeWith(config::InsertKind kind) {
  const config::InsertModeState &insert = canvas::ProcessCanvasState().Insert;
  return insert.Active && insert.Kind == kind;
}

void endInsert(CWorkspace &canvas) {
  if (ViewCanvasOps().EndInsert) {
    ViewCanvasOps().EndInsert(canvas);
  } else {
    config::InsertModeState &insert = canvas::ProcessCanvasState().Insert;
    insert.Active = false;
    insert.Kind = config::InsertKind::None;
  }
}

canvas::ItemRef focusedItem(const CWorkspace &canvas) {
  return canvas.FocusedGraph() >= 0 ? canvas::ItemRef::Graph(canvas.FocusedGraph())
                                    : canvas::ItemRef::Element(canvas.FocusElement());
}

bool itemFocused(const CWorkspace &canvas) { return canvas.FocusedGraph() >= 0 || canvas.FocusElement() >= 0; }

// Which slot a command's window lives in.
ConsoleWindow windowOf(int32_t id) {
  switch (id) {
    case cmd::ShowAlarms:
    case cmd::ShowAlarmsButton: return ConsoleWindow::AlarmList;
    case cmd::Logs:
    case cmd::LogsButton: return ConsoleWindow::Logs;
    case cmd::TargetList:
    case cmd::TargetListButton: return ConsoleWindow::TargetList;
    case cmd::Ping: return ConsoleWindow::Ping;
    case cmd::TraceRoute: return ConsoleWindow::TraceRoute;
    case cmd::NetworkScanner: return ConsoleWindow::NetworkScanner;
    case cmd::SnmpBrowser: return ConsoleWindow::SnmpBrowser;
    default: return ConsoleWindow::DnsQuery;
  }
}

void showRestored(QWidget *window) {
  // A minimised window (its client area empty) is restored, another shown.
  if (window->isMinimized()) window->showNormal();
  else window->show();
  window->raise();
}

}  // namespace

QWidget *CKTRsdiView::ConsoleWindowSlot(ConsoleWindow which) const {
  return consoleWindows_[static_cast<size_t>(which)].data();
}

void CKTRsdiView::SetConsoleWindowSlot(ConsoleWindow which, QWidget *window) {
  consoleWindows_[static_cast<size_t>(which)] = window;
}

void CKTRsdiView::OpenConsoleWindow(int32_t id) {
  const ConsoleWindow which = windowOf(id);
  QPointer<QWidget> &slot = consoleWindows_[static_cast<size_t>(which)];
  const bool kept = which == ConsoleWindow::AlarmList || which == ConsoleWindow::TargetList;
  if (kept && slot != nullptr) {
    showRestored(slot);
    neighbours_.RefreshConsoleWindow(which, slot);
    return;
  }
  const bool wait = which == ConsoleWindow::Logs || which == ConsoleWindow::TargetList;
  if (wait) QApplication::setOverrideCursor(Qt::WaitCursor);
  QWidget *window = neighbours_.CreateConsoleWindow(which, this, which == ConsoleWindow::AlarmList ? "All Items" : "");
  if (wait) QApplication::restoreOverrideCursor();
  if (window == nullptr) return;
  // The slot keeps the newest; earlier ones stay open on their own.
  slot = window;
  window->show();
  window->raise();
}

bool CKTRsdiView::ShownWorkspaceEmpty() const {
  const config::ConsoleModel &m = Model();
  const int32_t number = m.Workspaces.ShownNumber;
  for (const config::GraphRecord &g : m.Graphs.Slots)
    if (g.GraphID != -1 && g.Workspace == number) return false;
  for (int32_t i = 0; i < m.Elements.SlotCount(); ++i) {
    const config::ElementSlot *s = m.Elements.Slot(i);
    if (s != nullptr && !s->IsFree() && s->Workspace == number) return false;
  }
  const CWorkspace *canvas = m.Workspaces.ShownCanvas;
  return canvas == nullptr || canvas->CanvasSettings().BackgroundPicture.empty();
}

void CKTRsdiView::NewWorkspaceWizardCommand() {
  // The workspace made for the wizard (-1: it runs on the shown empty one)
  // and the tab shown before it. The one made is the screen's only until
  // Finish stores it with everything the wizard made, in one edit: its
  // writes now are not kept.
  wizardMade_ = -1;
  const int32_t before = Model().Workspaces.ShownIndex;
  if (ShownWorkspaceEmpty()) {
    if (CWorkspace *canvas = shownCanvas()) canvas->ScrollToOrigin();
  } else {
    {
      platform::registry::EditScope screenOnly("");
      NewBlankWorkspace();
    }
    wizardMade_ = Model().Workspaces.ShownNumber;
    PostToPanes({Pane::Logs}, msg::MsgWorkspaceListChanged, static_cast<uintptr_t>(-1), -1);
  }
  const bool finished = neighbours_.RunModal(ModalWindow::NewWorkspaceWizard, this) == 1;
  const int32_t made = wizardMade_;
  wizardMade_ = -1;
  if (!finished) {
    // A cancelled wizard leaves the workspaces as they were: the blank one
    // made for it goes again (it was never stored), and the workspace shown
    // before is shown.
    if (made >= 0) {
      {
        platform::registry::EditScope screenOnly("");
        RemoveWorkspace(made);
      }
      if (tabs_ != nullptr && before >= 0 && before < tabs_->count() && before != tabs_->currentIndex())
        tabs_->setCurrentIndex(before);  // SelectShownWorkspace follows
    }
    return;
  }
  ForceRelayout();
  PostToPanes({Pane::SideBar}, msg::MsgRefillProperties, 0, 0);
  RedrawViews();
}

void CKTRsdiView::StoreWizardWorkspace() {
  config::ConsoleModel &m = Model();
  if (CWorkspace *canvas = shownCanvas()) canvas->SaveSettings();
  WriteWorkspaceCount();
  SaveWorkspaceList();
  SaveWorkspaceTitles();
  config::SaveGraphsAndElements(m);
  config::ItemDirtyChange all;
  all.Change = 255;
  PipeHelper::SignalItemDirty(all);
}

CWorkspace *CKTRsdiView::ShowStoredForWizard() {
  ShowStoredDefinition();
  if (wizardMade_ >= 0) {
    platform::registry::EditScope screenOnly("");
    NewBlankWorkspace();
    wizardMade_ = Model().Workspaces.ShownNumber;
  }
  return shownCanvas();
}

void CKTRsdiView::OptimizeWorkspaceCommand() {
  CWorkspace *canvas = shownCanvas();
  if (canvas != nullptr) canvas->ScrollToOrigin();
  if (neighbours_.RunModal(ModalWindow::OptimizeWizard, this) != 1) return;
  ForceRelayout();
  config::ItemDirtyChange change;
  change.WorkspaceNumber = Model().Workspaces.ShownNumber;
  PipeHelper::SignalItemDirty(change);
}

void CKTRsdiView::ToggleInsert(config::InsertKind kind) {
  CWorkspace *canvas = shownCanvas();
  if (canvas == nullptr) return;
  const bool ending = insertModeWith(kind);
  // A zoom tool left on would take the click meant for the insert: choosing
  // an insert ends it (back to the fixed zoom it had reached).
  if (!ending) {
    config::WorkspaceEntry *entry = shownEntry();
    if (entry != nullptr && (entry->ScaleType == 4 || entry->ScaleType == 5)) {
      entry->ScaleType = 1;
      if (ViewCanvasOps().ShowZoom) ViewCanvasOps().ShowZoom(entry->Scale);
    }
  }
  if (ending) {
    endInsert(*canvas);
  } else if (ViewCanvasOps().BeginInsert) {
    ViewCanvasOps().BeginInsert(*canvas, kind);
  } else {
    config::InsertModeState &insert = canvas::ProcessCanvasState().Insert;
    insert.Active = true;
    insert.Kind = kind;
  }
  // The canvas's insert mode says on the status bar what the next click
  // does, until the mode ends.
  canvas->update();
}

void CKTRsdiView::Escape() {
  config::WorkspaceEntry *entry = shownEntry();
  CWorkspace *canvas = shownCanvas();
  if (entry != nullptr && (entry->ScaleType == 4 || entry->ScaleType == 5)) {
    entry->ScaleType = 1;
  } else if (canvas != nullptr && canvas::ProcessCanvasState().Insert.Active) {
    endInsert(*canvas);
    canvas->update();
  } else if (ViewCanvasOps().CloseInPlaceItem) {
    ViewCanvasOps().CloseInPlaceItem();
  }
}

void CKTRsdiView::ScaleCommand(int32_t id) {
  config::WorkspaceEntry *entry = shownEntry();
  CWorkspace *canvas = shownCanvas();
  if (entry == nullptr || canvas == nullptr) return;
  if (id == cmd::ZoomIn || id == cmd::ZoomOut) {
    if (ToggleZoomTool(*entry, id == cmd::ZoomIn ? 4 : 5) && ViewCanvasOps().ShowZoom)
      ViewCanvasOps().ShowZoom(entry->Scale);
    return;
  }
  const bool toWidth = id == cmd::ScaleToWidth;
  const int bar = canvas->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  ScaleToFit(*entry, toWidth, canvas->width(), canvas->height(), canvas->CanvasSettings().SizeX,
             canvas->CanvasSettings().SizeY, bar);
  canvas->SetZoom(entry->Scale);
  if (toWidth) canvas->update();
  update();
  ForceRelayout();
  canvas->LayoutGraphWindows();
  if (ViewCanvasOps().UpdateTrackerRects) ViewCanvasOps().UpdateTrackerRects(*canvas);
  canvas->SaveSettings();
}

void CKTRsdiView::OpenHelpManual() {
  // Help is shipped with the programs; HomePath holds only the operator's files.
  const std::string path = platform::paths::shippedFolder() + "Help/Keltrane.html";
  if (!QFileInfo(QString::fromStdString(path)).isReadable()) {
    CTargets::ClientLog(LogError, "View: The help manual %s could not be opened.", path.c_str());
    ui::MessageBox(this, "The help manual " + path + " could not be opened.", "Keltrane", ui::MB_OK | ui::MB_ICONERROR);
    return;
  }
  OpenManualPage(path, this, [](const std::string &why) {
    CTargets::ClientLog(LogInfo, "View: The help manual shows in the console's own window: %s.", why.c_str());
  });
}

bool CKTRsdiView::OnViewCommand(int32_t id) {
  CWorkspace *canvas = shownCanvas();
  if (const config::InsertKind kind = cmd::InsertKindOf(id); kind != config::InsertKind::None) {
    if (IsEditAllowed(1)) ToggleInsert(kind);
    return true;
  }
  if (const int32_t mode = cmd::OverrideModeOf(id); mode >= 0) {
    if (canvas != nullptr)
      canvas->SetGraphModeOverride(!(canvas->GraphModeOverride() && canvas->GraphOverrideMode() == mode), mode);
    return true;
  }
  if (const uint32_t mask = cmd::AlignMaskOf(id); mask != 0) {
    if (canvas != nullptr) StoredEdit("The alignment", [canvas, mask] { canvas->AlignSelection(mask); });
    return true;
  }
  if (id >= cmd::MsgBoxFirst && id <= cmd::MsgBoxLast) {
    msgBoxes_.Toggle(id);
    return true;
  }
  switch (id) {
    case cmd::ShowAlarms: case cmd::ShowAlarmsButton:
    case cmd::Logs: case cmd::LogsButton:
    case cmd::TargetList: case cmd::TargetListButton:
    case cmd::Ping: case cmd::TraceRoute: case cmd::NetworkScanner: case cmd::SnmpBrowser: case cmd::DnsQuery:
      OpenConsoleWindow(id);
      return true;
    case cmd::FailureActionManager:
    case cmd::FailureActionManagerButton:
      neighbours_.RunModal(ModalWindow::Notifications, this);
      PostToPanes({Pane::BottomBar, Pane::AlarmList}, msg::MsgActionsEdited, 0, 0);
      return true;
    case cmd::NewWorkspaceWizard:
    case cmd::NewWorkspaceWizardButton: NewWorkspaceWizardCommand(); return true;
    case cmd::OptimizeWorkspace:
    case cmd::OptimizeWorkspaceButton: OptimizeWorkspaceCommand(); return true;
    case cmd::AddAlarm:
    case cmd::AddAlarmButton:
      // No device and no workspace given: the alarm page lets the operator
      // pick the workspace (the shown one is selected).
      if (canvas != nullptr) neighbours_.RunAddAlarmWizard(*canvas, "Add Alarm Wizard", "", -1);
      return true;
    case cmd::AddEnergizerWizard:
      if (IsEditAllowed(1)) RunAddEnergizerWizard(this, "", "");
      return true;
    case cmd::AddControllerWizard:
      if (IsEditAllowed(1)) RunAddControllerWizard(this, std::nullopt);
      return true;
    // Each an edit stored whole or refused whole.
    case cmd::Undo:
      if (canvas != nullptr) StoredEdit("The undo step", [canvas] { canvas->OnEditUndo(); });
      return true;
    case cmd::Redo:
      if (canvas != nullptr) StoredEdit("The redo step", [canvas] { canvas->OnEditRedo(); });
      return true;
    case cmd::Copy: case cmd::CopyButton: if (canvas != nullptr) canvas->CopySelection(); return true;
    case cmd::Cut:
    case cmd::CutButton:
      if (canvas != nullptr) StoredEdit("The cut", [canvas] { canvas->CutSelection(); });
      return true;
    case cmd::Paste:
    case cmd::PasteButton:
      if (canvas != nullptr) StoredEdit("The paste", [canvas] { canvas->PasteItems(); });
      return true;
    case cmd::Delete:
    case cmd::DeleteButton:
      // The selection's deletion with its confirmations.
      if (canvas != nullptr && canvas->DeleteSelected)
        StoredEdit("The deletion", [canvas] { canvas->DeleteSelected(); });
      return true;
    case cmd::ToggleSelect:
      if (canvas != nullptr && itemFocused(*canvas)) canvas->SelectItem(focusedItem(*canvas), true);
      return true;
    case cmd::ToggleFocusedButton:
      if (canvas != nullptr)
        ui::PostMsg(canvas->Window(), msg::MsgSelectItem, static_cast<uintptr_t>(canvas->FocusedGraph()),
                    canvas->FocusElement());
      return true;
    case cmd::SelectAll: if (canvas != nullptr) canvas->SelectAll(); return true;
    case cmd::InvertSelection: if (canvas != nullptr) canvas->ToggleSelectAll(); return true;
    case cmd::SnapTo:
    case cmd::SnapToButton:
      if (canvas != nullptr && IsEditAllowed(1)) canvas->SetSnapTo(!canvas->SnapTo());
      return true;
    case cmd::Escape: Escape(); return true;
    case cmd::ScaleToWidth: case cmd::ScaleToHeight: case cmd::ZoomIn: case cmd::ZoomOut:
      ScaleCommand(id);
      return true;
    case cmd::HelpManual: OpenHelpManual(); return true;
    case cmd::Print:
    case cmd::PrintButton:
      printing_.ClearSource();
      printing_.Print();
      return true;
    case cmd::PrintPreview:
    case cmd::PrintPreviewButton:
      printing_.ClearSource();
      printing_.PrintPreview();
      return true;
    case cmd::PrintSetup: printing_.PageSetup(); return true;
    case cmd::About: ShowAboutBox(this); return true;
    case cmd::Nothing:
    case cmd::TextColour:
      return true;
    default: return false;
  }
}

ViewCommandState CKTRsdiView::UpdateCommand(int32_t id) {
  ViewCommandState s;
  CWorkspace *canvas = shownCanvas();
  auto decide = [&s](bool enabled) {
    s.Decided = true;
    s.Enabled = enabled;
  };
  auto check = [&s](bool checked) {
    s.Checkable = true;
    s.Checked = checked;
  };
  if (const config::InsertKind kind = cmd::InsertKindOf(id); kind != config::InsertKind::None) {
    decide(IsEditAllowed(1));
    check(insertModeWith(kind));
    return s;
  }
  if (const int32_t mode = cmd::OverrideModeOf(id); mode >= 0) {
    decide(true);
    check(canvas != nullptr && canvas->GraphModeOverride() && canvas->GraphOverrideMode() == mode);
    return s;
  }
  if (cmd::AlignMaskOf(id) != 0) {
    // Worked out with "Align Left"; the other eight take that answer.
    if (id == cmd::AlignCommands().front()) {
      alignEnabled_ = false;
      if (canvas != nullptr && canvas->CurrentSelection().Count() >= 2 && itemFocused(*canvas))
        alignEnabled_ = canvas->IsSelected(focusedItem(*canvas));
    }
    decide(alignEnabled_);
    return s;
  }
  if (id >= cmd::MsgBoxFirst && id <= cmd::MsgBoxLast) {
    decide(true);
    if (msgBoxes_.Find(id) != nullptr) check(msgBoxes_.Checked(id));
    return s;
  }
  const bool selection = canvas != nullptr && !canvas->CurrentSelection().Empty();
  const config::WorkspaceEntry *entry = shownEntry();
  switch (id) {
    case cmd::Copy: case cmd::Cut: case cmd::Delete: decide(selection); break;
    case cmd::CopyButton: case cmd::CutButton: case cmd::DeleteButton: decide(selection || canvas == nullptr); break;
    case cmd::Paste:
    case cmd::PasteButton:
      if (canvas == nullptr || !ui::IsWindow(canvas->Window())) s.Keep = true;
      else decide(ui::SendMsg(canvas->Window(), msg::MsgCanPaste, 0, 0) != 0);
      break;
    case cmd::ToggleSelect:
    case cmd::ToggleFocusedButton: decide(canvas != nullptr && itemFocused(*canvas)); break;
    case cmd::SnapTo:
    case cmd::SnapToButton:
      decide(IsEditAllowed(1));
      check(canvas != nullptr && canvas->SnapTo());
      break;
    case cmd::ScaleToWidth: decide(true); check(entry != nullptr && entry->ScaleType == 2); break;
    case cmd::ScaleToHeight: decide(true); check(entry != nullptr && entry->ScaleType == 3); break;
    case cmd::ZoomIn: decide(true); check(entry != nullptr && entry->ScaleType == 4); break;
    case cmd::ZoomOut: decide(true); check(entry != nullptr && entry->ScaleType == 5); break;
    default: break;
  }
  return s;
}

// --- mouse wheel and keys ------------------------------------------------------

void CKTRsdiView::wheelEvent(QWheelEvent *event) {
  WheelScroll(event->angleDelta().y());
  QWidget::wheelEvent(event);
}

void CKTRsdiView::WheelScroll(int delta) {
  CWorkspace *canvas = shownCanvas();
  if (canvas != nullptr && canvas->VerticalBarShown()) {
    QScrollBar *bar = nullptr;
    for (QScrollBar *b : canvas->findChildren<QScrollBar *>())
      if (b->orientation() == Qt::Vertical) bar = b;
    const int steps = WheelLineSteps(delta);
    for (int i = 0; bar != nullptr && i < std::abs(steps); ++i) {
      bar->triggerAction(steps > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
      canvas->repaint();
    }
  }
}

bool CKTRsdiView::PickingKey(int key) {
  const config::WorkspaceTable &ws = Model().Workspaces;
  config::InsertModeState &insert = canvas::ProcessCanvasState().Insert;
  CWorkspace *canvas = ws.ShownCanvas;
  if (canvas == nullptr || !insert.Active || static_cast<int32_t>(insert.Kind) < 64 ||
      insert.Picked.Owner != ws.ShownNumber)
    return false;
  const PickKey what = PickKeyOf(key);
  if (what == PickKey::RemoveLast) {
    canvas->RemoveLastPickedPoint();
  } else if (what == PickKey::EndPicking) {
    // The window that asked, its parent and grandparent come back; the
    // great-grandparent (the owner its modal wizard disables) is disabled
    // again.
    QWidget *w = qobject_cast<QWidget *>(ui::objectOf(canvas::ProcessCanvasState().PickRequester));
    for (int level = 0; w != nullptr && level < 4; ++level, w = w->parentWidget()) {
      if (level < 3) {
        w->setEnabled(true);
        w->show();
      } else {
        w->setEnabled(false);
      }
    }
    insert.Active = false;
  } else {
    MovePickedPoint(insert.Picked, what);
  }
  canvas->repaint();
  return true;
}

void CKTRsdiView::keyPressEvent(QKeyEvent *event) {
  if (PickingKey(event->key())) return;
  QWidget::keyPressEvent(event);
}

// --- the tab strip's menu ------------------------------------------------------

QMenu *CKTRsdiView::BuildTabMenu(QPoint tabStripPoint) {
  if (tabs_ == nullptr) return nullptr;
  const int index = tabs_->tabAt(tabStripPoint);
  const config::WorkspaceTable &ws = Model().Workspaces;
  if (index < 0 || index >= ws.Count()) return nullptr;
  auto *menu = new QMenu(this);
  menu->setObjectName("TabMenu");
  QAction *item = menu->addAction("Delete Workspace");
  item->setObjectName(QString("Command%1").arg(cmd::TabDeleteWorkspace));
  item->setData(cmd::TabDeleteWorkspace);
  item->setEnabled(IsEditAllowed(1));
  // The Workspace tool bar's Delete Workspace image.
  if (QWidget *top = window())
    if (auto *button = top->findChild<QAction *>(QString("Command%1").arg(cmd::DeleteWorkspaceButton)))
      item->setIcon(button->icon());
  const int32_t number = ws.Entries[static_cast<size_t>(index)].Number;
  connect(item, &QAction::triggered, this,
          [this, number] { ui::SendMsg(window_, msg::MsgDeleteWorkspace, static_cast<uintptr_t>(number), 0); });
  return menu;
}

void CKTRsdiView::TabContextMenu(QPoint tabStripPoint) {
  QMenu *menu = BuildTabMenu(tabStripPoint);
  if (menu == nullptr) return;
  menu->exec(tabs_->mapToGlobal(tabStripPoint));
  menu->deleteLater();
}

}  // namespace console
