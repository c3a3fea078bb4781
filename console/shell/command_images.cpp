#include "console/shell/command_images.h"

#include "console/elements/element_menu.h"
#include "images/images.h"

namespace console {

namespace {

struct Entry {
  int32_t Command;
  ImageSource Source;
};

// One line per command; the menu command and its tool bar twin name the
// same meaning.
constexpr Entry kCommands[] = {
    // File
    {57600, {"document-new", "", ""}},
    {32977, {"document-new", "", ""}},
    {57601, {"document-open", "", ""}},
    {32978, {"document-open", "", ""}},
    {57603, {"document-save", "", ""}},
    {32979, {"document-save", "", ""}},
    {57604, {"document-save-as", "", ""}},
    {57607, {"document-print", "", ""}},
    {32980, {"document-print", "", ""}},
    {57609, {"document-print-preview", "", ""}},
    {32981, {"document-print-preview", "", ""}},
    {57606, {"document-page-setup", "", "page-setup"}},
    {57665, {"application-exit", "system-log-out", "exit"}},
    // Workspace
    {32777, {"", "", "workspace-wizard"}},
    {32982, {"", "", "workspace-wizard"}},
    {32788, {"", "", "workspace-new"}},
    {32983, {"", "", "workspace-new"}},
    {32807, {"", "", "workspace-delete"}},
    {32984, {"", "", "workspace-delete"}},
    {32793, {"", "", "workspace-export"}},
    {32985, {"", "", "workspace-export"}},
    {32794, {"", "", "workspace-import"}},
    {32986, {"", "", "workspace-import"}},
    {32947, {"", "", "workspace-defaults"}},
    {32987, {"", "", "workspace-defaults"}},
    {32892, {"", "", "workspace-optimize"}},
    {32988, {"", "", "workspace-optimize"}},
    {32907, {"", "", "host-shortcuts"}},
    {34085, {"system-lock-screen", "", "lockdown"}},
    // Scale and zoom
    {34073, {"", "", "scale-width"}},
    {34074, {"", "", "scale-height"}},
    {34075, {"zoom-in", "", "zoom-in"}},
    {34110, {"zoom-out", "", "zoom-out"}},
    // Graph recording override
    {32961, {"", "", "rate-active"}},
    {32881, {"", "", "rate-active"}},
    {32962, {"", "", "rate-5min"}},
    {32882, {"", "", "rate-5min"}},
    {32963, {"", "", "rate-30min"}},
    {32883, {"", "", "rate-30min"}},
    {33013, {"", "", "rate-3h"}},
    {33011, {"", "", "rate-3h"}},
    {33014, {"", "", "rate-18h"}},
    {33012, {"", "", "rate-18h"}},
    // Edit
    {57643, {"edit-undo", "", ""}},
    {32789, {"edit-redo", "", ""}},
    {57635, {"edit-cut", "", ""}},
    {32885, {"edit-cut", "", ""}},
    {57634, {"edit-copy", "", ""}},
    {32884, {"edit-copy", "", ""}},
    {57637, {"edit-paste", "", ""}},
    {32886, {"edit-paste", "", ""}},
    {32953, {"edit-delete", "", ""}},
    {32888, {"edit-delete", "", ""}},
    {32889, {"", "", "select-toggle"}},
    {32887, {"", "", "select-toggle"}},
    {32890, {"edit-select-all", "", ""}},
    {32891, {"", "", "select-invert"}},
    {32952, {"", "", "snap-grid"}},
    {32914, {"", "", "snap-grid"}},
    // Insert
    {32955, {"", "", "line"}},
    {32861, {"", "", "line"}},
    {32956, {"", "", "device"}},
    {32864, {"", "", "device"}},
    {32957, {"", "", "text-insert"}},
    {32865, {"", "", "text-insert"}},
    {32958, {"", "", "cloud"}},
    {32866, {"", "", "cloud"}},
    {32959, {"", "", "graph"}},
    {32867, {"", "", "graph"}},
    {32785, {"", "", "alarm-add"}},
    {32875, {"", "", "alarm-add"}},
    // Alarms
    {32781, {"", "", "alarm-list"}},
    {32994, {"", "", "alarm-list"}},
    {32782, {"", "", "alarm"}},
    {32897, {"", "", "failure-actions"}},
    {32995, {"", "", "failure-actions"}},
    // Aquirer
    {32783, {"", "", "logs"}},
    {32989, {"", "", "logs"}},
    {32772, {"", "", "aquirer-targets"}},
    {32990, {"", "", "aquirer-targets"}},
    {32911, {"", "", "aquirer"}},
    {32944, {"", "", "remote-script"}},
    {32992, {"", "", "remote-script"}},
    {32945, {"", "", "log-settings"}},
    {32993, {"", "", "log-settings"}},
    {33026, {"", "", "alerter"}},
    // Tools
    {32862, {"", "", "ping"}},
    {32775, {"", "", "trace-route"}},
    {32776, {"", "", "network-scan"}},
    {32778, {"", "", "snmp-walk"}},
    {32906, {"", "", "dns"}},
    // View
    {32795, {"", "", "side-bar"}},
    {32879, {"", "", "side-bar"}},
    {32796, {"", "", "bottom-bar"}},
    {32880, {"", "", "bottom-bar"}},
    {32834, {"", "", "bar-placement"}},
    // Alignment
    {33017, {"", "", "align-top"}},
    {33016, {"", "", "align-bottom"}},
    {33015, {"", "", "align-left"}},
    {33018, {"", "", "align-right"}},
    {33019, {"", "", "align-width"}},
    {33020, {"", "", "align-height"}},
    {33022, {"", "", "align-size"}},
    {33023, {"", "", "align-horizontal-edges"}},
    {33025, {"", "", "align-vertical-edges"}},
    // Text
    {34062, {"format-text-bold", "", ""}},
    {34063, {"format-text-italic", "", ""}},
    {34065, {"format-text-underline", "", ""}},
    // Tracker
    {34114, {"", "", "tracker-recordings"}},
    {34113, {"", "", "tracker-hide"}},
    // Help
    {32951, {"help-browser", "help-contents", "about"}},
    {57664, {"help-about", "", "about"}},
};

QIcon imageOf(const ImageSource &s) {
  if (s.Theme.empty()) return images::Own(s.Own);
  return images::Themed({s.Theme, s.Fallback}, s.Own);
}

}  // namespace

ImageSource CommandImageSource(int32_t command) {
  for (const Entry &e : kCommands)
    if (e.Command == command) return e.Source;
  return {};
}

QIcon CommandImage(int32_t command) {
  for (const Entry &e : kCommands)
    if (e.Command == command) return imageOf(e.Source);
  return {};
}

QIcon ElementMenuImage(int32_t command) {
  using namespace elements;
  switch (command) {
    case kCmdToggleSelect: return imageOf({"", "", "select-toggle"});
    case kCmdGoto: return imageOf({"go-jump", "", "workspace"});
    case kCmdScanNetwork: return imageOf({"", "", "network-scan"});
    case kCmdAddTracker:
    case kCmdEditTracker:
    case kCmdDeleteTracker: return imageOf({"", "", "tracker"});
    case kCmdAddAlarm: return imageOf({"", "", "alarm-add"});
    case kCmdCheckAllAlarms: return imageOf({"view-refresh", "", "alarm"});
    case kCmdEnableAllActions: return imageOf({"", "", "actions-enable"});
    case kCmdDisableAllActions: return imageOf({"", "", "actions-disable"});
    case kCmdPing: return imageOf({"", "", "ping"});
    case kCmdTraceRoute: return imageOf({"", "", "trace-route"});
    case kCmdSnmpBrowse: return imageOf({"", "", "snmp-walk"});
    case kCmdCopyText: return imageOf({"edit-copy", "", ""});
    case kCmdCutText: return imageOf({"edit-cut", "", ""});
    case kCmdPasteText: return imageOf({"edit-paste", "", ""});
    case kCmdSelectAllText: return imageOf({"edit-select-all", "", ""});
    case kCmdAlignLeft: return imageOf({"format-justify-left", "", "align-left"});
    case kCmdAlignRight: return imageOf({"format-justify-right", "", "align-right"});
    case kCmdAlignCenter: return imageOf({"format-justify-center", "", "align-vertical-edges"});
    case kCmdDelete: return imageOf({"edit-delete", "", ""});
    case kCmdProperties: return imageOf({"document-properties", "", "page-setup"});
    default: return {};
  }
}

}  // namespace console
