#include "console/messages/pane_messages.h"
#include "console/shell/view_element_windows.h"

#include <QCursor>
#include <QWidget>

#include <algorithm>

#include "console/canvas/graph_window.h"
#include "console/canvas/html_editor.h"
#include "console/canvas/workspace.h"
#include "console/helpers/edit_lock.h"
#include "console/panes/sound/alarm_sound.h"
#include "console/render/element_render.h"
#include "console/shell/console_messages.h"
#include "console/shell/element_context_menu.h"
#include "console/shell/view_canvas_ops.h"
#include "console/shell/view_neighbours.h"
#include "platform/ui.h"
#include "platform/ui_message_box.h"

namespace console {

namespace ui = platform::ui;

namespace {

QRect toQRect(const config::ElementRect &r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

}  // namespace

ViewElementWindows::ViewElementWindows(QWidget *view, config::ConsoleModel &model) : view_(view), model_(model) {}

CWorkspace *ViewElementWindows::shown() const { return model_.Workspaces.ShownCanvas; }

CWorkspace *ViewElementWindows::canvasOfGraph(int32_t graphId) const {
  if (graphId < 0 || graphId >= model_.Graphs.SlotCount()) return nullptr;
  const int32_t number = model_.Graphs.Slots[size_t(graphId)].Workspace;
  for (const config::WorkspaceEntry &e : model_.Workspaces.Entries)
    if (e.Number == number && e.Canvas != nullptr) return e.Canvas;
  return nullptr;
}

elements::Point ViewElementWindows::ScrollPosition() {
  const CWorkspace *c = shown();
  return c ? elements::Point{c->ScrollX(), c->ScrollY()} : elements::Point{};
}

elements::Point ViewElementWindows::ScreenToClient(elements::Point screen) {
  const CWorkspace *c = shown();
  if (c == nullptr) return screen;
  const QPoint p = c->mapFromGlobal(QPoint(screen.X, screen.Y));
  return {p.x(), p.y()};
}

elements::Point ViewElementWindows::CursorPosition() {
  const QPoint g = QCursor::pos();
  return ScreenToClient({g.x(), g.y()});
}

void ViewElementWindows::InvalidateRect(uint32_t window, const config::ElementRect &rect) {
  if (auto *w = qobject_cast<QWidget *>(ui::objectOf(window))) w->update(toQRect(rect));
}

int32_t ViewElementWindows::FocusedElement() {
  const CWorkspace *c = shown();
  return c ? c->FocusElement() : -1;
}

void ViewElementWindows::SetFocusedElement(int32_t element) {
  if (CWorkspace *c = shown()) c->SetFocusedItem(-1, element);
}

void ViewElementWindows::RecordElementStep(int32_t element) {
  if (CWorkspace *c = shown()) ui::SendMsg(c->Window(), CWorkspace::kMsgRecordElementStep, 2, element);
}

void ViewElementWindows::DeselectElement(int32_t element) {
  if (CWorkspace *c = shown()) ui::SendMsg(c->Window(), CWorkspace::kMsgDeselectItem, uintptr_t(-1), element);
}

void ViewElementWindows::GrowPageToInclude(CWorkspace *canvas, const config::ElementRect &rect) {
  if (canvas != nullptr) canvas->GrowPageToInclude(rect);
}

void ViewElementWindows::SideBarSelectionChanged(int32_t element) {
  const ui::WindowHandle bar = Panes().Get(Pane::SideBar);
  if (ui::IsWindow(bar)) ui::PostMsg(bar, msg::MsgSelectionChanged, uintptr_t(element), -1);
}

void ViewElementWindows::SideBarElementDeleted(int32_t element) {
  const ui::WindowHandle bar = Panes().Get(Pane::SideBar);
  if (ui::IsWindow(bar)) ui::SendMsg(bar, msg::MsgElementDeleted, uintptr_t(-1), element);
}

elements::AlarmQuestionAnswer ViewElementWindows::AskQuestion(const std::string &text, const std::string &title,
                                                              const std::string &checkText) {
  ui::MessageBoxOptions box;
  box.owner = shown() ? static_cast<QWidget *>(shown()) : view_;
  box.text = text;
  box.caption = title;
  box.style = ui::MB_YESNO | ui::MB_ICONQUESTION;
  box.html = true;
  box.checkText = checkText;
  const ui::MessageBoxAnswer a = ui::ShowMessageBox(box);
  return {a.button == ui::IDYES, a.checked};
}

void ViewElementWindows::OpenTextEditor(const elements::TextEditorRequest &request) {
  // The editor takes the workspace's default face and size and lies over
  // the element's canvas rectangle; the tool bar follows it. It writes the
  // text back, so a user who may not edit gets none.
  if (!IsEditAllowed(1)) return;
  if (CWorkspace *c = shown()) c->OpenTextEditor(request.Element);
}

bool ViewElementWindows::TextEditorOpen() { return CHtmlEditor::Current() != nullptr; }

int32_t ViewElementWindows::TextEditorElement() {
  const CHtmlEditor *e = CHtmlEditor::Current();
  return e ? e->Element() : -1;
}

void ViewElementWindows::CloseTextEditor() {
  if (CHtmlEditor *e = CHtmlEditor::Current()) e->EndEdit();
}

void ViewElementWindows::MoveTextEditor(const config::ElementRect &viewRect) {
  if (CHtmlEditor *e = CHtmlEditor::Current()) e->setGeometry(toQRect(viewRect));
}

void ViewElementWindows::TextEditorSelection(int32_t &start, int32_t &end) {
  CHtmlEditor *e = CHtmlEditor::Current();
  start = e ? e->Edit().SelStart : -1;
  end = e ? e->Edit().SelEnd : -1;
}

bool ViewElementWindows::GraphShowsTarget(int32_t graphId, int32_t targetId) {
  const CWorkspace *c = canvasOfGraph(graphId);
  const CGraphWindow *w = c ? c->GraphWindow(graphId) : nullptr;
  if (w == nullptr || w->Plot() == nullptr) return false;
  const std::vector<int32_t> &ids = w->Plot()->Targets().TargetIds;
  return std::find(ids.begin(), ids.end(), targetId) != ids.end();
}

void ViewElementWindows::RebuildGraphTargets(int32_t graphId) {
  const CWorkspace *c = canvasOfGraph(graphId);
  const CGraphWindow *w = c ? c->GraphWindow(graphId) : nullptr;
  if (w == nullptr || w->Plot() == nullptr) return;
  w->Plot()->RebuildTargetArrays();
  w->Plot()->update();
}

void ViewElementWindows::MoveGraphWindow(int32_t graphId, const config::ElementRect &rect) {
  const CWorkspace *c = canvasOfGraph(graphId);
  if (CGraphWindow *w = c ? c->GraphWindow(graphId) : nullptr) {
    w->setGeometry(toQRect(rect));
    w->update();
  }
}

void ViewElementWindows::TargetRemoved(int32_t targetId) {
  ui::PostMsg(ui::handleOf(view_), msg::MsgTargetRemoved, 0, targetId);
}

ViewElementOps::ViewElementOps(QWidget *view, config::ConsoleModel &model)
    : windows_(view, model), ops_(std::make_unique<elements::ElementOps>(model, windows_)) {
  ops_->InstallElementTableHooks();
  // The element menu works with these operations; on a selected element it
  // leaves the click to the shown canvas's selection menu.
  ElementMenuHooks &menu = elementMenuHooks();
  menu.ScheduleSelectionMenu = [&model](int32_t element) {
    CWorkspace *c = model.Workspaces.ShownCanvas;
    return c != nullptr && c->ScheduleSelectionMenu(canvas::ItemRef::Element(element)) == 1;
  };
  ViewCanvasOps().UpdateTrackerRects = [](CWorkspace &c) { c.UpdateTrackerRects(); };
}

ViewElementOps::~ViewElementOps() {
  // One view at a time owns the menu's selection hook.
  elementMenuHooks().ScheduleSelectionMenu = nullptr;
}

void ConnectCanvas(CWorkspace &canvas, elements::ElementOps &ops) {
  CWorkspace *c = &canvas;
  // Moves, resizes and deletions need the user's edit right.
  canvas.EditAllowed = [] { return IsEditAllowed(1); };
  canvas.SetItemRect = [c, &ops](canvas::ItemRef item, const elements::FloatRect &client) {
    if (item.IsElement())
      ops.SetElementRect(item.Index, client, c->ScrollX(), c->ScrollY());
    else
      ops.SetGraphRect(item.Index, client, c->ScrollX(), c->ScrollY());
  };
  canvas.SelectElement = [&ops](int32_t element) { ops.SelectElement(element); };
  canvas.DeleteElement = [&ops](int32_t element, bool deleteAlarms) {
    ops.DeleteElement(element, 1, 1, 0, deleteAlarms ? 1 : 0);
  };
  canvas.DeleteElementWithoutStep = [&ops](int32_t element) { ops.DeleteElement(element, 0, 1, 1, 0); };
  canvas.RemoveTargetFromGraphs = [&ops](int32_t targetId, bool quiet) { ops.RemoveTargetFromGraphs(targetId, quiet); };
  // The selection menu's and Cut's commands.
  canvas.DeleteSelected = [c] { c->DeleteSelection(); };
  canvas.CopySelected = [c] { c->CopySelection(); };
  canvas.CutSelected = [c] { c->CutSelection(); };
  // The renderers find a target's Host Circle action through the element
  // operations.
  // The sound the Sound actions choose goes to the alarm sound player.
  canvas.FillRenderModel = [&ops](canvas::RenderModel &model) {
    model.FindHostCircleAction = [&ops](int32_t targetId) { return ops.FindHostCircleAction(targetId); };
    model.SetAlarmSound = [](const std::string *sound) { sound::SetAlarmSound(sound); };
  };
}

}  // namespace console
