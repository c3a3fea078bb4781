// The element context menu without its widgets: which entries an element
// gets, which of them are grayed or checked, and what each command does.
// The console's menu (console/shell/element_context_menu.h) builds its
// QMenu from ElementMenuEntries and hands the chosen command to
// RunElementMenuCommand.
//
// Program shortcuts: a shortcut's argument text is split into arguments
// first and "<IP>" and "<FQDN>" are replaced inside each argument, so an
// element's address can never add arguments; the program is started
// directly, without a shell. An address or name that holds white space or
// control characters is refused (nothing is started).
//
// Everything runs on the console's user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "console/config/console_model.h"
#include "console/elements/element_ops.h"

namespace elements {

// The menu's commands.
enum ElementMenuCommand : int32_t {
  kCmdToggleSelect = 32887,
  kCmdGoto = 901,
  kCmdScanNetwork = 4987,
  kCmdShortcutFirst = 9390,  // + the shortcut's position
  kCmdAddTracker = 5989,
  kCmdEditTracker = 5990,
  kCmdDeleteTracker = 5991,
  kCmdAddAlarm = 4989,
  kCmdAddEnergizer = 34131,  // the add-energizer wizard for the device's address
  kCmdCheckAllAlarms = 4981,
  kCmdEnableAllActions = 4982,
  kCmdDisableAllActions = 4983,
  kCmdResetStateCounters = 4988,
  kCmdPing = 4984,
  kCmdTraceRoute = 4985,
  kCmdSnmpBrowse = 4986,
  kCmdCopyText = 32884,
  kCmdCutText = 32885,
  kCmdPasteText = 32886,
  kCmdSelectAllText = 4993,
  kCmdAlignLeft = 4995,
  kCmdAlignRight = 4996,
  kCmdAlignCenter = 4997,
  kCmdBorder = 5000,
  kCmdDelete = 32888,
  kCmdProperties = 905,
};
// The highest shortcut command: shortcuts past it get no entry.
inline constexpr int32_t kCmdShortcutLast = 32767 - 1024;

// The tools MsgOpenToolForElement opens (its wParam).
enum ElementTool : int32_t { kToolPing = 0, kToolTraceRoute = 1, kToolSnmpBrowser = 2, kToolNetworkScan = 3 };

// Do-not-ask settings of the menu's confirmations.
inline constexpr const char *kMsgBoxUptimeCounters = "MsgBoxUptimeCounters";
inline constexpr const char *kMsgBoxDelItems = "MsgBoxDelItems";

// One program shortcut as the menu uses it.
struct MenuShortcut {
  std::string Name;
  std::string Program;
  std::string Arguments;
};

// What the menu needs to know beyond the model.
struct ElementMenuContext {
  bool GotoFlag = false;     // the side bar's menu: adds "Goto"
  bool EditAllowed = true;   // the logged-on user may edit
  std::vector<MenuShortcut> Shortcuts;
  bool TextEditorOpen = false;
  int32_t TextSelectionStart = 0, TextSelectionEnd = 0;
  bool ClipboardHasText = false;
};

// One entry; Command 0 is a separator.
struct ElementMenuEntry {
  std::string Text;
  int32_t Command = 0;
  bool Enabled = true;
  bool Checkable = false;
  bool Checked = false;
  int32_t Shortcut = -1;  // the shortcut's position, for its icon
  bool IsSeparator() const { return Command == 0; }
  bool operator==(const ElementMenuEntry &) const = default;
};

// The entries of element `index`'s menu, in order; empty for an index that
// names no element.
std::vector<ElementMenuEntry> ElementMenuEntries(const config::ConsoleModel &model, int32_t index,
                                                 const ElementMenuContext &context);

// What the commands need of the console's windows and of the core library.
// Every call comes on the user-interface thread; methods that reach a window
// skip it when it does not exist.
class ElementMenuHost {
 public:
  virtual ~ElementMenuHost() = default;
  // The shown canvas: MsgSelectItem posted (wParam -1, the element),
  // MsgScrollToItem sent (the element, -1), MsgFocusElement posted (the
  // element, 0), and the whole window invalidated without erasing.
  virtual void PostSelectItem(int32_t element) = 0;
  virtual void ScrollToItem(int32_t element) = 0;
  virtual void PostFocusElement(int32_t element) = 0;
  virtual void InvalidateCanvas() = 0;
  // The main frame shows the side bar, which shows its properties page.
  virtual void ShowProperties() = 0;
  // The view: MsgOpenToolForElement sent, MsgTargetListChanged posted.
  virtual void OpenToolForElement(int32_t tool, int32_t element) = 0;
  virtual void TargetListChanged(int32_t targetId) = 0;
  // The tracker wizard ("Add Target!") and the add-alarm wizard, modal.
  virtual void RunTrackerWizard(const std::string &host, int32_t workspace, int32_t element) = 0;
  virtual void RunAddAlarmWizard(const std::string &host, int32_t workspace) = 0;
  // The add-energizer wizard ("Add Energizer") for a controller's address.
  virtual void RunAddEnergizerWizard(const std::string &) {}
  // An OK/Cancel box with the exclamation icon titled "Warning": true for OK.
  // With a do-not-ask name the box carries the do-not-show-again check box
  // and is skipped (answering OK) once that setting is 1.
  virtual bool Confirm(const std::string &doNotAskName, const std::string &text) = 0;
  // The open text editor's copy, cut, paste or select-all (the command).
  virtual void TextEditorCommand(int32_t command) = 0;
  // Clears the target's uptime counters (the core library).
  virtual void UptimeReset(int32_t targetId) = 0;
  // A shortcut's program was started (the console reaps it when it ends;
  // it never waits for it).
  virtual void ProgramStarted(pid_t pid) = 0;
};

// Carries out `command` for element `index` (after the menu closed). An
// index that names no element, or a command its kind does not offer, does
// nothing.
void RunElementMenuCommand(config::ConsoleModel &model, ElementOps &ops, ElementMenuHost &host, int32_t index,
                           int32_t command, const std::vector<MenuShortcut> &shortcuts);

// The confirmation texts.
inline constexpr const char *kDeleteTrackerText = "The Tracker Target is about to be deleted.";
inline constexpr const char *kResetCountersText = "All uptime counters for this host will be cleared, OK to confirm.";
inline constexpr const char *kDeleteItemsText = "Element item/s are about to be deleted,<br>press OK to confirm.";

// --- program shortcuts -------------------------------------------------------
enum class ShortcutArgvResult {
  Ok,
  NoProgram,      // the shortcut names no program
  UnsafeAddress,  // a substituted address or name holds white space or control characters
  Unbalanced,     // a quote of the argument text is not closed
};
// The argument vector of a shortcut (program first). The argument text is
// split at blanks, tabs and line ends outside quotes ("..." or '...', the
// quotes removed); then every "<IP>" in an argument becomes `ip` and every
// "<FQDN>" `fqdn`. An argument that held only placeholders that all
// replaced by nothing is left out.
ShortcutArgvResult BuildShortcutArgv(std::string_view program, std::string_view arguments, std::string_view ip,
                                     std::string_view fqdn, std::vector<std::string> &argv);
// True when the text may stand in an argument: it does not begin with "-"
// (the program would take it as an option of its own) and holds no byte up
// to 0x20 (blanks, tabs, line ends and the other control characters) and no
// DEL (0x7F). Other bytes, UTF-8 included, pass; so does an empty text.
bool IsSafeSubstitution(std::string_view text);
// Starts the shortcut for an element with BuildShortcutArgv's argument
// vector: the program (a bare name is looked up in PATH) runs detached, in
// its own session, without a shell. Its pid, or -1 when nothing was started.
pid_t LaunchShortcut(const MenuShortcut &shortcut, std::string_view ip, std::string_view fqdn);

}  // namespace elements
