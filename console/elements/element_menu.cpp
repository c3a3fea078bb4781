#include "console/elements/element_menu.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include "console/config/aquirer_lists.h"
#include "platform/registry_edits.h"
#include "console/config/front_end_actions.h"
#include "console/config/graph_store.h"
#include "console/config/store_services.h"
#include "platform/process.h"

namespace elements {

namespace {

using config::ElementSlot;

const ElementSlot *usedSlot(const config::ConsoleModel &model, int32_t index) {
  if (index < 0 || index >= model.Elements.UsedBound()) return nullptr;
  const ElementSlot *s = model.Elements.Slot(index);
  return s == nullptr || s->IsFree() ? nullptr : s;
}

bool hasAddress(const ElementSlot &s) { return !s.IP.empty() || !s.FQDN.empty(); }

// The host the wizards take: the address, else the name.
std::string hostOf(const ElementSlot &s) { return !s.IP.empty() ? s.IP : s.FQDN; }

// The device's attached targets that the target table holds.
std::vector<config::TargetRecord *> attachedRecords(config::ConsoleModel &model, const ElementSlot &s) {
  std::vector<config::TargetRecord *> out;
  if (!s.Runtime) return out;
  for (int32_t id : s.Runtime->TargetIds) {
    int32_t i = -1;
    if (config::TargetIdToIndex(model.Targets, id, i)) out.push_back(&model.Targets.Records[static_cast<size_t>(i)]);
  }
  return out;
}

struct ActionCounts {
  int32_t Targets = 0;  // attached targets
  int32_t Entries = 0;  // action entries over the found ones
  int32_t Enabled = 0;  // of those, enabled
};

ActionCounts actionCounts(const config::ConsoleModel &model, const ElementSlot &s) {
  ActionCounts c;
  if (!s.Runtime) return c;
  c.Targets = static_cast<int32_t>(s.Runtime->TargetIds.size());
  for (int32_t id : s.Runtime->TargetIds) {
    int32_t i = -1;
    if (!config::TargetIdToIndex(model.Targets, id, i)) continue;
    for (const config::TargetNotificationEntry &e : model.Targets.Records[static_cast<size_t>(i)].Actions) {
      ++c.Entries;
      if (e.Enabled == 1) ++c.Enabled;
    }
  }
  return c;
}

void addUnique(std::vector<int32_t> &ids, int32_t id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

void signalElement(int32_t index) {
  if (config::AquirerSignals *signals = config::storeServices().Signals) {
    config::ItemDirtyChange change;
    change.ElementIndex = index;
    signals->SignalItemDirty(change);
  }
}

class MenuBuilder {
 public:
  explicit MenuBuilder(bool editAllowed) : edit_(editAllowed) {}
  ElementMenuEntry &add(const char *text, int32_t command, bool enabled = true) {
    entries_.push_back({text, command, enabled, false, false, -1});
    return entries_.back();
  }
  // Entries marked E: grayed while the user may not edit.
  ElementMenuEntry &addE(const char *text, int32_t command, bool enabled = true) {
    return add(text, command, enabled && edit_);
  }
  void checkable(ElementMenuEntry &e, bool checked) {
    e.Checkable = true;
    e.Checked = checked;
  }
  void separator() { entries_.push_back({}); }
  std::vector<ElementMenuEntry> take() { return std::move(entries_); }

 private:
  bool edit_;
  std::vector<ElementMenuEntry> entries_;
};

void deviceEntries(MenuBuilder &m, const config::ConsoleModel &model, const ElementSlot &s,
                   const ElementMenuContext &c) {
  const bool address = hasAddress(s);
  if (c.Shortcuts.empty()) {
    m.add("<No Shortcuts Found>", kCmdShortcutFirst, false);
  } else {
    for (size_t i = 0; i < c.Shortcuts.size() && kCmdShortcutFirst + int32_t(i) <= kCmdShortcutLast; ++i) {
      ElementMenuEntry &e = m.add("", kCmdShortcutFirst + static_cast<int32_t>(i), address);
      e.Text = c.Shortcuts[i].Name;
      e.Shortcut = static_cast<int32_t>(i);
    }
  }
  m.separator();
  const bool tracker = static_cast<bool>(s.Tracker);
  m.addE("Add Tracker", kCmdAddTracker, address && !tracker);
  m.addE("Edit Tracker", kCmdEditTracker, address && tracker);
  m.addE("Delete Tracker", kCmdDeleteTracker, address && tracker);
  m.separator();
  const bool alarms = s.Runtime && !s.Runtime->TargetIds.empty();
  const ActionCounts n = actionCounts(model, s);
  m.addE("Add Alarm", kCmdAddAlarm, address);
  m.addE("Add Energizer", kCmdAddEnergizer, address);
  m.add("Check All Alarms Now", kCmdCheckAllAlarms, alarms);
  m.addE("Enable All Actions", kCmdEnableAllActions, n.Entries != 0 && n.Enabled != n.Targets);
  m.addE("Disable All Actions", kCmdDisableAllActions, n.Entries != 0 && n.Enabled == n.Targets);
  m.addE("Reset State Counters", kCmdResetStateCounters, alarms);
  m.separator();
  m.add("Ping", kCmdPing, address);
  m.add("Trace Route", kCmdTraceRoute, address);
  m.add("SNMP Browse", kCmdSnmpBrowse, address);
  m.separator();
}

void textEntries(MenuBuilder &m, const ElementSlot &s, const ElementMenuContext &c) {
  const bool selection = c.TextEditorOpen && c.TextSelectionStart != c.TextSelectionEnd;
  m.add("&Copy Text", kCmdCopyText, selection);
  m.addE("Cut Text", kCmdCutText, selection);
  m.addE("Paste Text", kCmdPasteText, c.ClipboardHasText && c.TextEditorOpen);
  m.add("Select All Text", kCmdSelectAllText, c.TextEditorOpen);
  m.separator();
  const int align = s.SubType & 3;
  m.checkable(m.addE("Align Left", kCmdAlignLeft), align == 1);
  m.checkable(m.addE("Align Right", kCmdAlignRight), align == 2);
  m.checkable(m.addE("Align Center", kCmdAlignCenter), align == 0);
  m.checkable(m.addE("Border", kCmdBorder), (s.SubType & 4) != 0);
  m.separator();
}

// Whether the element's kind offers the command.
bool offers(const config::ConsoleModel &model, int32_t index, int32_t command,
            const std::vector<MenuShortcut> &shortcuts) {
  ElementMenuContext c;
  c.GotoFlag = true;
  c.Shortcuts = shortcuts;
  for (const ElementMenuEntry &e : ElementMenuEntries(model, index, c)) {
    if (e.Command == command) return true;
  }
  return false;
}

void setAllActions(config::ConsoleModel &model, ElementMenuHost &host, const ElementSlot &s, uint8_t enabled) {
  std::vector<int32_t> aquirers;
  for (config::TargetRecord *r : attachedRecords(model, s)) {
    // Only targets with an entry to change are written.
    if (config::CountTargetActions(*r, enabled != 0 ? 0 : 1) == 0) continue;
    config::SetTargetActionsEnabled(*r, enabled);
    const int32_t id = r->TargetId;
    config::WriteTargetRecord(id, *r);
    host.TargetListChanged(id);
    addUnique(aquirers, r->AquirerId);
  }
  if (config::AquirerSignals *signals = config::storeServices().Signals) {
    for (int32_t a : aquirers) signals->SignalThreadReload(a);
  }
}

void setTextStyle(config::ConsoleModel &model, ElementOps &ops, int32_t index, ElementSlot &s, uint8_t subType) {
  s.SubType = subType;
  ops.InvalidateElement(index, model.Workspaces.ShownCanvasWindow);
  config::SaveElementByIndex(model.Elements, index);
  signalElement(index);
}

}  // namespace

std::vector<ElementMenuEntry> ElementMenuEntries(const config::ConsoleModel &model, int32_t index,
                                                 const ElementMenuContext &context) {
  const ElementSlot *s = usedSlot(model, index);
  if (s == nullptr) return {};
  MenuBuilder m(context.EditAllowed);
  m.addE("Toggle Select", kCmdToggleSelect);
  if (context.GotoFlag) m.add("Goto", kCmdGoto);
  m.separator();
  switch (s->Type) {
    case config::kElementLine:
      if (!s->IP.empty() && !s->Mask.empty()) {
        m.add("Scan Network", kCmdScanNetwork);
        m.separator();
      }
      break;
    case config::kElementDevice: deviceEntries(m, model, *s, context); break;
    case config::kElementText: textEntries(m, *s, context); break;
    default: break;
  }
  m.addE("Delete", kCmdDelete);
  m.add("Properties", kCmdProperties);
  return m.take();
}

void RunElementMenuCommand(config::ConsoleModel &model, ElementOps &ops, ElementMenuHost &host, int32_t index,
                           int32_t command, const std::vector<MenuShortcut> &shortcuts) {
  const ElementSlot *found = usedSlot(model, index);
  if (found == nullptr || !offers(model, index, command, shortcuts)) return;
  ElementSlot &s = *model.Elements.Slot(index);
  const bool canvas = model.Workspaces.ShownCanvasWindow != 0;
  config::AquirerSignals *signals = config::storeServices().Signals;

  if (command >= kCmdShortcutFirst && command <= kCmdShortcutLast) {
    const size_t i = static_cast<size_t>(command - kCmdShortcutFirst);
    // A program that cannot be started shows nothing.
    if (i >= shortcuts.size()) return;
    if (const pid_t pid = LaunchShortcut(shortcuts[i], s.IP, s.FQDN); pid > 0) host.ProgramStarted(pid);
    return;
  }
  switch (command) {
    case kCmdToggleSelect:
      ops.SelectElement(index);
      host.PostSelectItem(index);
      break;
    case kCmdGoto: host.ScrollToItem(index); break;
    case kCmdProperties:
      host.ScrollToItem(index);
      host.ShowProperties();
      break;
    case kCmdScanNetwork: host.OpenToolForElement(kToolNetworkScan, index); break;
    case kCmdPing: host.OpenToolForElement(kToolPing, index); break;
    case kCmdTraceRoute: host.OpenToolForElement(kToolTraceRoute, index); break;
    case kCmdSnmpBrowse: host.OpenToolForElement(kToolSnmpBrowser, index); break;
    case kCmdAddTracker:
    case kCmdEditTracker:
      if (canvas) host.RunTrackerWizard(hostOf(s), model.Workspaces.ShownNumber, index);
      break;
    case kCmdDeleteTracker:
      if (!s.Tracker || !host.Confirm("", kDeleteTrackerText)) break;
      if (platform::registry::RunPersonsEdit("The deletion of the tracker", [&] {
            config::RemoveTargetFromThread(model.Targets, s.Tracker->TrackerTargetId, false);
          }))
        s.Tracker.reset();
      break;
    case kCmdAddAlarm:
      if (canvas) host.RunAddAlarmWizard(hostOf(s), model.Workspaces.ShownNumber);
      break;
    case kCmdAddEnergizer:
      host.RunAddEnergizerWizard(hostOf(s));
      break;
    case kCmdCheckAllAlarms: {
      std::vector<int32_t> aquirers;
      for (const config::TargetRecord *r : attachedRecords(model, s)) addUnique(aquirers, r->AquirerId);
      if (signals != nullptr) {
        for (int32_t a : aquirers) signals->SignalImmediateCheck(a);
      }
      break;
    }
    case kCmdEnableAllActions:
      platform::registry::RunPersonsEdit("The change of the actions", [&] { setAllActions(model, host, s, 1); });
      break;
    case kCmdDisableAllActions:
      platform::registry::RunPersonsEdit("The change of the actions", [&] { setAllActions(model, host, s, 0); });
      break;
    case kCmdResetStateCounters: {
      if (!host.Confirm(kMsgBoxUptimeCounters, kResetCountersText)) break;
      const std::vector<int32_t> ids = s.Runtime ? s.Runtime->TargetIds : std::vector<int32_t>{};
      for (int32_t id : ids) host.UptimeReset(id);
      break;
    }
    case kCmdCopyText:
    case kCmdCutText:
    case kCmdPasteText:
    case kCmdSelectAllText: {
      int32_t start = 0, end = 0;
      if (ops.GetTextEditorSelection(start, end) == 0) host.TextEditorCommand(command);
      break;
    }
    case kCmdAlignLeft:
    case kCmdAlignRight:
    case kCmdAlignCenter: {
      const uint8_t align = command == kCmdAlignLeft ? 1 : command == kCmdAlignRight ? 2 : 0;
      platform::registry::RunPersonsEdit("The change of the text",
                             [&] { setTextStyle(model, ops, index, s, uint8_t((s.SubType & ~3) | align)); });
      break;
    }
    case kCmdBorder:
      if (canvas) host.PostFocusElement(index);
      platform::registry::RunPersonsEdit("The change of the text", [&] { setTextStyle(model, ops, index, s, uint8_t(s.SubType ^ 4)); });
      break;
    case kCmdDelete:
      if (!host.Confirm(kMsgBoxDelItems, kDeleteItemsText)) break;
      ops.CloseTextEditor();
      platform::registry::RunPersonsEdit("The deletion", [&] { ops.DeleteElement(index, 1, 1, 1, 1); });
      host.InvalidateCanvas();
      break;
    default: break;
  }
}

// --- program shortcuts -------------------------------------------------------

bool IsSafeSubstitution(std::string_view text) {
  // A leading "-" would reach the program as an option of its own.
  if (text.starts_with('-')) return false;
  for (unsigned char ch : text) {
    if (ch <= 0x20 || ch == 0x7F) return false;
  }
  return true;
}

ShortcutArgvResult BuildShortcutArgv(std::string_view program, std::string_view arguments, std::string_view ip,
                                     std::string_view fqdn, std::vector<std::string> &argv) {
  argv.clear();
  if (program.empty()) return ShortcutArgvResult::NoProgram;
  // Split first: whatever the substituted texts hold stays inside its argument.
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char ch : arguments) {
    if (quote != 0) {
      if (ch == quote)
        quote = 0;
      else
        word += ch;
    } else if (ch == '"' || ch == '\'') {
      quote = ch;
      inWord = true;
    } else if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += ch;
      inWord = true;
    }
  }
  if (quote != 0) return ShortcutArgvResult::Unbalanced;
  if (inWord) words.push_back(std::move(word));

  argv.emplace_back(program);
  for (const std::string &w : words) {
    std::string out;
    bool substituted = false;
    for (size_t i = 0; i < w.size();) {
      std::string_view rest(w.data() + i, w.size() - i);
      std::string_view with;
      size_t skip = 0;
      if (rest.starts_with("<IP>")) {
        with = ip;
        skip = 4;
      } else if (rest.starts_with("<FQDN>")) {
        with = fqdn;
        skip = 6;
      }
      if (skip == 0) {
        out += w[i++];
        continue;
      }
      if (!IsSafeSubstitution(with)) {
        argv.clear();
        return ShortcutArgvResult::UnsafeAddress;
      }
      out.append(with);
      substituted = true;
      i += skip;
    }
    if (out.empty() && substituted) continue;
    argv.push_back(std::move(out));
  }
  return ShortcutArgvResult::Ok;
}

namespace {

// A program named without a folder is looked up in PATH, as a shell would.
std::string resolveProgram(const std::string &program) {
  if (program.find('/') != std::string::npos) return program;
  const char *path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    const std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return program;
}

}  // namespace

pid_t LaunchShortcut(const MenuShortcut &shortcut, std::string_view ip, std::string_view fqdn) {
  std::vector<std::string> argv;
  if (BuildShortcutArgv(shortcut.Program, shortcut.Arguments, ip, fqdn, argv) != ShortcutArgvResult::Ok) return -1;
  const std::string program = resolveProgram(argv.front());
  return platform::process::startDetached(program, std::vector<std::string>(argv.begin() + 1, argv.end()));
}

}  // namespace elements
