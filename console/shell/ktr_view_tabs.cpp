// The view's workspace tabs: the change of the shown workspace, the label
// edit, a new blank workspace, deleting a workspace, the tabs' mode images,
// the sizing and the view's two timers (first run and scale fitting).
//
// The tab strip is a QTabBar: a double click on a tab opens a line editor
// over its label (the in-place label edit), Return or leaving it ends the
// edit. A tab's mode image is a 15 x 10 picture at its right edge.
#include <algorithm>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTabBar>

#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/aquirer_lists.h"
#include "console/config/graph_store.h"
#include "console/shell/console_messages.h"
#include "console/shell/ktr_view.h"
#include "platform/registry_edits.h"
#include "core/targets.h"
#include "platform/ui_message_box.h"
#include "platform/ui_text_room.h"

namespace console {

namespace ui = platform::ui;
using config::Model;

namespace {

// The mode images: 0 Fully Active (green), 1 5Min Refresh (amber), 2 Off
// (grey); kNotPolled (red with a white bar): no program polls at all.
constexpr int32_t kNotPolled = -1;
QPixmap modeImage(int32_t mode) {
  QPixmap pixmap(15, 10);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  const QColor colour = mode == kNotPolled ? QColor(200, 0, 0)
                        : mode == 0        ? QColor(0, 160, 0)
                        : mode == 1        ? QColor(230, 150, 0)
                                           : QColor(128, 128, 128);
  p.setPen(Qt::black);
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(0.5, 0.5, 14, 9), 3, 3);
  if (mode == kNotPolled) p.fillRect(QRect(3, 4, 9, 2), Qt::white);
  return pixmap;
}

// The tab index of the workspace numbered `number`; -1 when none is shown.
int32_t workspaceIndex(const config::WorkspaceTable &ws, int32_t number) {
  for (int32_t i = 0; i < ws.Count(); ++i)
    if (ws.Entries[static_cast<size_t>(i)].Number == number) return i;
  return -1;
}

}  // namespace

int32_t CKTRsdiView::FindFreeWorkspaceNumber() const {
  std::vector<int32_t> numbers;
  for (const config::WorkspaceEntry &e : Model().Workspaces.Entries) numbers.push_back(e.Number);
  return LowestFreeNumber(numbers);
}

int32_t CKTRsdiView::AddWorkspaceEntry() {
  const int32_t number = FindFreeWorkspaceNumber();
  config::WorkspaceTable &ws = Model().Workspaces;
  config::WorkspaceEntry e;
  e.Number = number;
  ws.Entries.push_back(e);
  return ws.Count() - 1;
}

void CKTRsdiView::RemoveWorkspaceEntry(int32_t number) {
  config::WorkspaceTable &ws = Model().Workspaces;
  const auto it = std::find_if(ws.Entries.begin(), ws.Entries.end(),
                               [number](const config::WorkspaceEntry &e) { return e.Number == number; });
  if (it == ws.Entries.end()) return;
  config::DeleteWorkspaceValues(number);
  ws.Entries.erase(it);
}

int32_t CKTRsdiView::TabModeImage(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < tabModes_.size() ? tabModes_[static_cast<size_t>(index)] : -1;
}

void CKTRsdiView::UpdateTabModeImages() {
  const config::WorkspaceTable &ws = Model().Workspaces;
  if (tabs_ == nullptr) return;
  tabModes_.assign(ws.Entries.size(), 0);
  for (int32_t i = 0; i < ws.Count() && i < tabs_->count(); ++i) {
    const CWorkspace *canvas = ws.Entries[static_cast<size_t>(i)].Canvas;
    const int32_t mode = i == ws.ShownIndex || canvas == nullptr ? 0 : canvas->SettingModeOffWorkspace();
    tabModes_[static_cast<size_t>(i)] = mode;
    auto *label = qobject_cast<QLabel *>(tabs_->tabButton(i, QTabBar::RightSide));
    if (label == nullptr) {
      label = new QLabel;
      label->setObjectName("TabModeImage");
      label->setFixedSize(15, 10);
      tabs_->setTabButton(i, QTabBar::RightSide, label);
    }
    // While no program polls, every tab says so, whatever its mode.
    const bool polled = !PollingLost();
    label->setPixmap(modeImage(polled ? mode : kNotPolled));
    label->setProperty("mode", mode);
    label->setProperty("polled", polled);
    label->setToolTip(polled ? QString() : QString("Not polled: no aquirer app runs"));
  }
}

void CKTRsdiView::SelectShownWorkspace() {
  config::WorkspaceTable &ws = Model().Workspaces;
  if (tabs_ == nullptr || destroyed_) return;
  const int32_t index = tabs_->currentIndex();
  if (index < 0 || index >= ws.Count()) return;
  const int32_t oldNumber = ws.ShownNumber;
  CWorkspace *old = ws.ShownCanvas;
  const int32_t oldMode = old != nullptr ? old->SettingModeOffWorkspace() : 0;
  CWorkspace *shown = ws.Entries[static_cast<size_t>(index)].Canvas;
  if (old != nullptr && old != shown) old->hide();
  MakeShown(index);
  PostToPanes({Pane::SideBar}, msg::MsgSelectionChanged, static_cast<uintptr_t>(-1), -1);
  PostToPanes({Pane::BottomBar}, msg::MsgWorkspaceChanged, static_cast<uintptr_t>(-1), -1);
  UpdateTabModeImages();
  SetThreadModesForWorkspace(Model(), bandGraphId(), old == shown ? -1 : oldNumber, ws.ShownNumber, oldMode, 0);
  // The map position pane follows the shown workspace's calibration.
  ui::PostMsg(window_, msg::MsgUpdatePositionPane, 0, 0);
}

void CKTRsdiView::EditTabLabel(int32_t index) {
  if (tabs_ == nullptr || index < 0 || index >= tabs_->count()) return;
  auto *editor = new QLineEdit(tabs_);
  editor->setObjectName("TabLabelEditor");
  ui::SetFieldText(editor, tabs_->tabText(index));
  editor->setGeometry(tabs_->tabRect(index));
  editor->selectAll();
  editor->show();
  editor->setFocus();
  editedTab_ = index;
  auto done = [this, editor] {
    if (editedTab_ < 0) return;
    const int32_t tab = editedTab_;
    editedTab_ = -1;
    editor->hide();
    editor->deleteLater();
    TabLabelEdited(tab, editor->text().toStdString());
  };
  connect(editor, &QLineEdit::editingFinished, this, done);
}

void CKTRsdiView::TabLabelEdited(int32_t index, const std::string &text) {
  config::WorkspaceTable &ws = Model().Workspaces;
  if (tabs_ == nullptr || index < 0 || index >= ws.Count() || index >= tabs_->count()) return;
  // One edit: refused, the tabs show the stored names again (the editor
  // that called here is still on the stack, so that is done after it).
  const bool stored = platform::registry::RunPersonsEdit("The rename of the workspace", [&] {
    tabs_->setTabText(index, QString::fromStdString(text));
    SaveWorkspaceTitles();
    config::ItemDirtyChange change;
    change.WorkspaceNumber = ws.Entries[static_cast<size_t>(index)].Number;
    PipeHelper::SignalItemDirty(change);
  });
  if (stored && ui::IsWindow(window_)) ui::PostMsg(window_, msg::MsgWorkspaceRenamed, 0, static_cast<intptr_t>(window_));
}

bool CKTRsdiView::eventFilter(QObject *watched, QEvent *event) {
  if (watched == tabs_ && event->type() == QEvent::ContextMenu) {
    TabContextMenu(static_cast<QContextMenuEvent *>(event)->pos());
    return true;
  }
  if (event->type() == QEvent::Wheel && dynamic_cast<CWorkspace *>(watched) != nullptr) {
    WheelScroll(static_cast<QWheelEvent *>(event)->angleDelta().y());
    return true;
  }
  // While points are picked the keys of the shown canvas are the view's.
  if (event->type() == QEvent::KeyPress && dynamic_cast<CWorkspace *>(watched) != nullptr &&
      PickingKey(static_cast<QKeyEvent *>(event)->key()))
    return true;
  if (watched == tabs_ && event->type() == QEvent::MouseButtonDblClick) {
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const int index = tabs_->tabAt(mouse->position().toPoint());
    if (index >= 0) {
      EditTabLabel(index);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CKTRsdiView::NewBlankWorkspace() {
  config::ConsoleModel &m = Model();
  const int32_t index = AddWorkspaceEntry();
  const int32_t number = m.Workspaces.Entries[static_cast<size_t>(index)].Number;
  building_ = true;
  CreateWorkspaceWindow(number, index, 1);
  if (m.Workspaces.ShownCanvas != nullptr) m.Workspaces.ShownCanvas->setGeometry(CanvasRect());
  if (CWorkspace *canvas = m.Workspaces.Entries[static_cast<size_t>(index)].Canvas) canvas->SaveSettings();
  tabs_->setCurrentIndex(index);
  building_ = false;
  WriteWorkspaceCount();
  SaveWorkspaceList();
  PostToPanes({Pane::SideBar, Pane::BottomBar}, msg::MsgSelectionChanged, static_cast<uintptr_t>(-1), -1);
  PostToPanes({Pane::Logs}, msg::MsgWorkspaceListChanged, static_cast<uintptr_t>(-1), -1);
  PostToPanes({Pane::AlarmList, Pane::TargetList}, msg::MsgSelectionChanged, static_cast<uintptr_t>(-1), -1);
  SelectShownWorkspace();
  SaveWorkspaceTitles();
  config::ItemDirtyChange change;
  change.WorkspaceNumber = number;
  PipeHelper::SignalItemDirty(change);
  // Elements left behind by an earlier workspace of the same number.
  for (int32_t i = 0; i < m.Elements.SlotCount(); ++i) {
    const config::ElementSlot *s = m.Elements.Slot(i);
    if (s != nullptr && !s->IsFree() && s->Workspace == number) m.Elements.FreeElementSlot(i);
  }
}

void CKTRsdiView::DeleteWorkspace(int32_t number) {
  config::ConsoleModel &m = Model();
  config::WorkspaceTable &ws = m.Workspaces;
  const int32_t index = workspaceIndex(ws, number);
  if (index < 0) return;
  // 2. The question.
  const std::string title =
      tabs_ != nullptr && index < tabs_->count() ? tabs_->tabText(index).toStdString() : std::string();
  ui::MessageBoxOptions box;
  box.owner = this;
  box.caption = "Warning";
  // A space between the word and the title, or they run together.
  box.text = "The Workspace labled <font color=#ff0000>" + ui::htmlEscape(title) +
             "</font> will be deleted.<br>It cannot be recovered!";
  box.style = ui::MB_OKCANCEL | ui::MB_DEFBUTTON2 | ui::MB_ICONEXCLAMATION;
  if (ui::AskWithDoNotAsk("MsgBoxDelWorkspace", box, ui::DoNotAsk::SuppressOnly) != ui::IDOK) return;
  // The question is asked before the edit opens; the removal is one edit,
  // stored whole or refused whole with its box (inside an open edit it joins
  // that one).
  if (platform::registry::EditScope::Open()) RemoveWorkspace(number);
  else StoredEdit("The deletion of the workspace", [this, number] { RemoveWorkspace(number); });
}

void CKTRsdiView::RemoveWorkspace(int32_t number) {
  config::ConsoleModel &m = Model();
  config::WorkspaceTable &ws = m.Workspaces;
  const int32_t index = workspaceIndex(ws, number);
  if (index < 0) return;
  // 3.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ShowProgressPane(1, 5);
  SetProgress(1);
  SetStatusText("Deleting Workspace.... (Stopping Targets)");
  SetStatusText("Deleting Workspace....");
  // 4. The workspace's graphs and targets; each target's aquirer stopped.
  std::vector<int32_t> graphs, targets;
  for (const config::GraphRecord &g : m.Graphs.Slots)
    if (g.GraphID != -1 && g.Workspace == number) graphs.push_back(g.GraphID);
  for (const config::TargetRecord &t : m.Targets.Records)
    if (t.Workspace == number) {
      targets.push_back(t.TargetId);
      PipeHelper::SignalThreadStop(t.AquirerId);
    }
  // 5.
  SetProgress(2);
  SetStatusText("Deleting Workspace.... (Deleting Targets)");
  for (int32_t id : targets) {
    PostToPanes({Pane::BottomBar, Pane::AlarmList, Pane::TargetList}, msg::MsgTargetRemoved, 0, id);
    config::RemoveTargetFromThread(m.Targets, id, true);
  }
  // 6.
  SetProgress(3);
  SetStatusText("Deleting Workspace.... (Deleting Elements)");
  for (int32_t i = 0; i < m.Elements.SlotCount(); ++i) {
    const config::ElementSlot *s = m.Elements.Slot(i);
    if (s == nullptr || s->IsFree() || s->Workspace != number) continue;
    m.Elements.FreeElementSlot(i);
    config::SaveElementByIndex(m.Elements, i);
    config::ItemDirtyChange change;
    change.ElementIndex = i;
    PipeHelper::SignalItemDirty(change);
  }
  // 7.
  SetProgress(4);
  SetStatusText("Deleting Workspace.... (Deleting Graphs)");
  for (int32_t id : graphs) {
    if (id < 0 || id >= m.Graphs.SlotCount()) continue;
    m.Graphs.Slots[static_cast<size_t>(id)].GraphID = -1;
    --m.Graphs.InUse;
    config::RemoveGraphId(id);
    if (id == bandGraphId()) {
      config::WriteBandGraphId(-1);
      config::ItemDirtyChange band;
      band.Flag = 1;
      PipeHelper::SignalItemDirty(band);
    }
  }
  // 8. The canvas (it writes its settings back as it goes), its tab.
  const bool wasShown = index == ws.ShownIndex;
  building_ = true;
  CWorkspace *canvas = ws.Entries[static_cast<size_t>(index)].Canvas;
  if (canvas != nullptr && platform::registry::EditScope::Open()) {
    // A refused removal brings the workspace back with its edit history.
    removedHistories_.insert_or_assign(number, canvas->TakeUndoHistory());
    platform::registry::EditScope::AtEnd([this, number](bool stored) {
      if (stored) removedHistories_.erase(number);
    });
  }
  if (canvas == ws.ShownCanvas) {
    ws.ShownCanvas = nullptr;
    ws.ShownCanvasWindow = 0;
    shownCanvasWindow_.store(ui::kNoWindow);
  }
  delete canvas;
  ws.Entries[static_cast<size_t>(index)].Canvas = nullptr;
  ws.Entries[static_cast<size_t>(index)].Window = 0;
  tabs_->removeTab(index);
  if (static_cast<size_t>(index) < tabColors_.size()) tabColors_.erase(tabColors_.begin() + index);
  building_ = false;
  config::ItemDirtyChange gone;
  gone.WorkspaceNumber = number;
  gone.Change = 1;
  PipeHelper::SignalItemDirty(gone);
  // 9.
  RemoveWorkspaceEntry(number);
  WriteWorkspaceCount();
  SaveWorkspaceList();
  if (wasShown) {
    // 10.
    if (ws.Count() == 0) {
      building_ = true;
      const int32_t free = FindFreeWorkspaceNumber();  // 0: the table is empty
      ws.Entries.assign(1, config::WorkspaceEntry{});
      CreateWorkspaceWindow(free, 0, 1);
      building_ = false;
      WriteWorkspaceCount();
    }
    const int32_t shown = std::min(index, ws.Count() - 1);
    MakeShown(shown);
    ws.ShownCanvas->setGeometry(CanvasRect());
    ForceRelayout();
    PostToPanes({Pane::SideBar}, msg::MsgWorkspaceListChanged, static_cast<uintptr_t>(-1), -1);
    PostToPanes({Pane::BottomBar, Pane::Logs, Pane::AlarmList, Pane::TargetList}, msg::MsgSelectionChanged,
                static_cast<uintptr_t>(-1), -1);
    building_ = true;
    tabs_->setCurrentIndex(shown);
    building_ = false;
    SaveWorkspaceList();
    SelectShownWorkspace();
  } else if (index < ws.ShownIndex) {
    // 11.
    --ws.ShownIndex;
    SaveWorkspaceList();
  }
  UpdateTabModeImages();
  // 12.
  RemoveStatusPane(1);
  QApplication::restoreOverrideCursor();
  // Said once the deletion's edit ends: as done only when it was stored.
  const int targetCount = static_cast<int>(targets.size());
  const int graphCount = static_cast<int>(graphs.size());
  const auto say = [number, targetCount, graphCount](bool stored) {
    if (stored)
      CTargets::ClientLog(LogInfo, "View: Workspace %i deleted (%i targets, %i graphs).", number, targetCount,
                          graphCount);
    else
      CTargets::ClientLog(LogWarning,
                          "View: The deletion of workspace %i was refused by the store; nothing of it was stored.",
                          number);
  };
  if (platform::registry::EditScope::Open())
    platform::registry::EditScope::AtEnd(say);
  else
    say(true);
}

// --- sizing and timers ---------------------------------------------------------------

void CKTRsdiView::OnScaleTimer() {
  scaleTimer_.stop();
  config::WorkspaceTable &ws = Model().Workspaces;
  if (ws.Entries.empty()) return;
  if (relayout_) {
    // A relayout under way: the fit waits for it rather than being lost
    // (the space beside the side bar changed meanwhile).
    scaleTimer_.start();
    return;
  }
  if (ws.ShownIndex < 0 || ws.ShownIndex >= ws.Count()) return;
  config::WorkspaceEntry &e = ws.Entries[static_cast<size_t>(ws.ShownIndex)];
  CWorkspace *canvas = e.Canvas;
  if (canvas == nullptr) return;
  if (e.ScaleType == 1) {
    if (!scaleFitted_) {
      ForceRelayout();
      scaleFitted_ = true;
    } else {
      update();
    }
    return;
  }
  // Types 2 and 3 fit the zoom to the canvas's width or height.
  const double before = e.Scale;
  canvas->FitPage();
  if (e.Scale == before) return;
  canvas->update();
  update();
  ForceRelayout();
}

void CKTRsdiView::FirstRunTimerFired() {
  firstRunTimer_.stop();
  const config::WorkspaceTable &ws = Model().Workspaces;
  // The first workspace of a new store, kept whole or said by name.
  platform::registry::KeepSetting("The first workspace", [&] {
    if (!ws.Entries.empty() && ws.Entries[0].Canvas != nullptr) ws.Entries[0].Canvas->SaveSettings();
    SaveWorkspaceTitles();
    SaveWorkspaceList();
    WriteWorkspaceCount();
    config::ItemDirtyChange change;
    change.WorkspaceNumber = 0;
    PipeHelper::SignalItemDirty(change);
  });
  neighbours_.FirstRunTimer();
  ForceRelayout();
}

}  // namespace console
