#include "console/shell/element_context_menu.h"

#include <sys/wait.h>
#include <thread>

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QStyle>

#include "console/canvas/html_editor.h"
#include "console/canvas/workspace.h"
#include "console/helpers/console_helpers.h"
#include "console/helpers/edit_lock.h"
#include "console/helpers/shortcut_list.h"
#include "console/shell/command_images.h"
#include "console/shell/console_messages.h"
#include "console/shell/fence_wiring.h"
#include "console/shell/ktr_view.h"
#include "console/shell/view_canvas_ops.h"
#include "console/shell/view_neighbours.h"
#include "core/targets.h"
#include "platform/ui.h"
#include "platform/ui_message_box.h"

namespace console {

namespace ui = platform::ui;

namespace {

// The side bar's request to show its properties page (wParam 0, lParam 2).
constexpr uint32_t kMsgSideBarPage = 4999;
constexpr intptr_t kSideBarPropertiesPage = 2;

// A shortcut's icon drawn at 32 x 32 and scaled smoothly to 16 x 16.
QIcon smallIcon(const QIcon &icon) {
  if (icon.isNull()) return {};
  const QPixmap large = icon.pixmap(32, 32);
  if (large.isNull()) return {};
  return QIcon(large.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

CWorkspace *shownCanvas(config::ConsoleModel &model) {
  return ui::IsWindow(model.Workspaces.ShownCanvasWindow) ? model.Workspaces.ShownCanvas : nullptr;
}

}  // namespace

ElementMenuHooks &elementMenuHooks() {
  static ElementMenuHooks hooks;
  return hooks;
}

QMenu *BuildElementContextMenu(const std::vector<elements::ElementMenuEntry> &entries,
                               const std::vector<QIcon> &shortcutIcons, QWidget *parent) {
  auto *menu = new QMenu(parent);
  for (const elements::ElementMenuEntry &e : entries) {
    if (e.IsSeparator()) {
      menu->addSeparator();
      continue;
    }
    QAction *a = menu->addAction(QString::fromStdString(e.Text));
    a->setData(e.Command);
    a->setEnabled(e.Enabled);
    a->setCheckable(e.Checkable);
    a->setChecked(e.Checked);
    if (e.Shortcut >= 0 && static_cast<size_t>(e.Shortcut) < shortcutIcons.size())
      a->setIcon(smallIcon(shortcutIcons[static_cast<size_t>(e.Shortcut)]));
    else
      a->setIcon(ElementMenuImage(e.Command));
  }
  return menu;
}

elements::ElementMenuContext CurrentElementMenuContext(elements::ElementOps &ops, bool gotoFlag) {
  elements::ElementMenuContext c;
  c.GotoFlag = gotoFlag;
  c.EditAllowed = IsEditAllowed(1);
  for (const ShortcutEntry &s : shortcutList().Entries()) c.Shortcuts.push_back({s.Name, s.FilePath, s.Arguments});
  int32_t start = 0, end = 0;
  c.TextEditorOpen = ops.GetTextEditorSelection(start, end) == 0;
  c.TextSelectionStart = start;
  c.TextSelectionEnd = end;
  std::string text;
  c.ClipboardHasText = PasteTextFromClipboard(text) == 0;
  return c;
}

void ConsoleElementMenuHost::PostSelectItem(int32_t element) {
  const uint32_t canvas = model_.Workspaces.ShownCanvasWindow;
  if (ui::IsWindow(canvas)) ui::PostMsg(canvas, msg::MsgSelectItem, uintptr_t(-1), element);
}

void ConsoleElementMenuHost::ScrollToItem(int32_t element) {
  const uint32_t canvas = model_.Workspaces.ShownCanvasWindow;
  if (ui::IsWindow(canvas)) ui::SendMsg(canvas, CWorkspace::kMsgScrollToItem, uintptr_t(element), -1);
}

void ConsoleElementMenuHost::PostFocusElement(int32_t element) {
  const uint32_t canvas = model_.Workspaces.ShownCanvasWindow;
  if (ui::IsWindow(canvas)) ui::PostMsg(canvas, CWorkspace::kMsgFocusElement, uintptr_t(element), 0);
}

void ConsoleElementMenuHost::InvalidateCanvas() {
  if (CWorkspace *canvas = shownCanvas(model_)) canvas->update();
}

void ConsoleElementMenuHost::ShowProperties() {
  const ui::WindowHandle side = Panes().Get(Pane::SideBar);
  // The main frame owns the side bar's dock.
  QWidget *frame = owner_ != nullptr ? owner_->window() : nullptr;
  if (const ui::WindowHandle f = frame != nullptr ? ui::handleOf(frame) : ui::kNoWindow; f != ui::kNoWindow)
    ui::SendMsg(f, msg::MsgShowSideBar, 0, 0);
  if (ui::IsWindow(side)) ui::SendMsg(side, kMsgSideBarPage, 0, kSideBarPropertiesPage);
}

void ConsoleElementMenuHost::OpenToolForElement(int32_t tool, int32_t element) {
  if (ui::IsWindow(ViewWindow())) ui::SendMsg(ViewWindow(), msg::MsgOpenToolForElement, uintptr_t(tool), element);
}

void ConsoleElementMenuHost::TargetListChanged(int32_t targetId) {
  if (ui::IsWindow(ViewWindow())) ui::PostMsg(ViewWindow(), msg::MsgTargetListChanged, 0, targetId);
}

void ConsoleElementMenuHost::RunTrackerWizard(const std::string &host, int32_t workspace, int32_t element) {
  if (elementMenuHooks().TrackerWizard) elementMenuHooks().TrackerWizard("Add Target!", host, workspace, element);
}

void ConsoleElementMenuHost::RunAddAlarmWizard(const std::string &host, int32_t workspace) {
  CWorkspace *canvas = shownCanvas(model_);
  if (canvas != nullptr) ViewCanvasOps().RunAddAlarmWizard(*canvas, "Add Alarm Wizard", host, workspace);
}

void ConsoleElementMenuHost::RunAddEnergizerWizard(const std::string &address) {
  ::console::RunAddEnergizerWizard(owner_, "Add Energizer", address);
}

bool ConsoleElementMenuHost::Confirm(const std::string &doNotAskName, const std::string &text) {
  ui::MessageBoxOptions o;
  o.owner = owner_;
  o.text = text;
  o.caption = "Warning";
  o.style = ui::MB_OKCANCEL | ui::MB_ICONEXCLAMATION;
  if (doNotAskName.empty()) return ui::ShowMessageBox(o).button == ui::IDOK;
  o.html = true;
  return ui::AskWithDoNotAsk(doNotAskName, o, ui::DoNotAsk::SuppressOnly) == ui::IDOK;
}

void ConsoleElementMenuHost::TextEditorCommand(int32_t command) {
  CHtmlEditor *editor = CHtmlEditor::Current();
  if (editor == nullptr) return;
  switch (command) {
    case elements::kCmdCopyText: editor->Copy(); break;
    case elements::kCmdCutText: editor->Cut(); break;
    case elements::kCmdPasteText: editor->Paste(); break;
    case elements::kCmdSelectAllText: editor->SelectAll(); break;
    default: break;
  }
}

void ConsoleElementMenuHost::UptimeReset(int32_t targetId) { CTargets::UptimeReset(targetId); }

void ConsoleElementMenuHost::ProgramStarted(pid_t pid) {
  // The program runs on its own; only its exit status is collected.
  // wait-ok: the console's window and tool threads, never an aquirer's
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

void ShowElementContextMenu(elements::ElementOps &ops, int32_t element, int32_t, int32_t, QWidget *owner,
                            int gotoFlag, int selectionFlag, config::ConsoleModel &model) {
  if (element < 0 || shownCanvas(model) == nullptr) return;
  const ElementMenuHooks &hooks = elementMenuHooks();
  if (hooks.ScheduleSelectionMenu && hooks.ScheduleSelectionMenu(element) && selectionFlag != 0) return;

  const elements::ElementMenuContext context = CurrentElementMenuContext(ops, gotoFlag == 1);
  std::vector<QIcon> icons;
  for (const ShortcutEntry &s : shortcutList().Entries()) icons.push_back(s.Icon);
  QMenu *menu = BuildElementContextMenu(elements::ElementMenuEntries(model, element, context), icons, owner);
  QAction *chosen = menu->exec(QCursor::pos());
  const int32_t command = chosen != nullptr ? chosen->data().toInt() : 0;
  delete menu;
  if (command == 0) return;
  ConsoleElementMenuHost host(model, owner);
  elements::RunElementMenuCommand(model, ops, host, element, command, context.Shortcuts);
}

}  // namespace console
