// The element context menu of the console: right-clicking an element on a
// canvas (or in the side bar's item list) opens it. Its entries and what
// each command does are the element logic's (console/elements/
// element_menu.h); this file makes the QMenu, runs it at the cursor and
// carries the commands to the console's windows.
//
// The tracker wizard and the canvas's selection menu belong to other windows
// of the console; they are reached through ElementMenuHooks, which those
// windows fill in (unset, the command does nothing and the element's own
// menu is always shown). The add-alarm wizard is the canvas operations'
// (view_canvas_ops.h).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QIcon>

#include "console/config/console_model.h"
#include "console/elements/element_menu.h"
#include "console/elements/element_ops.h"

class QMenu;
class QWidget;

namespace console {

struct ElementMenuHooks {
  // The tracker wizard, modal: caption, host, workspace number, element.
  std::function<void(const std::string &caption, const std::string &host, int32_t workspace, int32_t element)>
      TrackerWizard;
  // The shown canvas's answer whether the element is selected (it then
  // schedules the selection menu itself).
  std::function<bool(int32_t element)> ScheduleSelectionMenu;
};
// The console's hooks (process-wide).
ElementMenuHooks &elementMenuHooks();

// The popup for the entries: each QAction carries its command as data, is
// enabled, checkable and checked as its entry says; shortcut entries get
// their icon (`shortcutIcons` by position) at 16 x 16. The caller runs and
// deletes the menu.
QMenu *BuildElementContextMenu(const std::vector<elements::ElementMenuEntry> &entries,
                               const std::vector<QIcon> &shortcutIcons, QWidget *parent);

// The console's state the entries depend on: the goto flag, the log-on's
// edit right, the shortcut list, the open text editor and the clipboard.
elements::ElementMenuContext CurrentElementMenuContext(elements::ElementOps &ops, bool gotoFlag);

// The console's windows as the commands reach them.
class ConsoleElementMenuHost : public elements::ElementMenuHost {
 public:
  ConsoleElementMenuHost(config::ConsoleModel &model, QWidget *owner) : model_(model), owner_(owner) {}
  void PostSelectItem(int32_t element) override;
  void ScrollToItem(int32_t element) override;
  void PostFocusElement(int32_t element) override;
  void InvalidateCanvas() override;
  void ShowProperties() override;
  void OpenToolForElement(int32_t tool, int32_t element) override;
  void TargetListChanged(int32_t targetId) override;
  void RunTrackerWizard(const std::string &host, int32_t workspace, int32_t element) override;
  void RunAddAlarmWizard(const std::string &host, int32_t workspace) override;
  void RunAddEnergizerWizard(const std::string &address) override;
  bool Confirm(const std::string &doNotAskName, const std::string &text) override;
  void TextEditorCommand(int32_t command) override;
  void UptimeReset(int32_t targetId) override;
  void ProgramStarted(pid_t pid) override;

 private:
  config::ConsoleModel &model_;
  QWidget *owner_;
};

// Opens the menu of element `element` at the cursor (the screen point is not
// used for the position) and carries out the chosen command. Nothing when
// the index is negative or no canvas is shown; with `selectionFlag` set and
// the element selected, the canvas's selection menu is shown instead.
void ShowElementContextMenu(elements::ElementOps &ops, int32_t element, int32_t screenX, int32_t screenY,
                            QWidget *owner, int gotoFlag, int selectionFlag,
                            config::ConsoleModel &model = config::Model());

}  // namespace console
