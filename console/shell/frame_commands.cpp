#include "console/shell/frame_commands.h"

#include <algorithm>
#include <array>

namespace console::cmd {

namespace {

constexpr int32_t kOverrideButtons[] = {32881, 32882, 32883, 33011, 33012};
constexpr int32_t kEditButtons[] = {32884, 32885, 32886, 0, 32887, 32888, 0, 32914, 0, 57643, 32789};
constexpr int32_t kSidebarsButtons[] = {32879, 32880};
constexpr int32_t kInsertButtons[] = {32861, 32864, 32865, 32866, 0, 32867, 32875};
constexpr int32_t kToolsButtons[] = {32862, 32775, 32776, 32778, 32906};
constexpr int32_t kWorkspaceButtons[] = {32982, 32983, 32984, 0, 32985, 32986, 0, 32987, 32988};
constexpr int32_t kFileButtons[] = {32977, 32978, 32979, 0, 32980, 32981};
constexpr int32_t kAquirerButtons[] = {32989, 32990, 0, 32992, 32993, 33026};
constexpr int32_t kAlarmButtons[] = {32994, 32995};
constexpr int32_t kAlignmentButtons[] = {33017, 33016, 33015, 33018, 0, 33019, 33020, 33022, 0, 33023, 33025};
constexpr int32_t kTextButtons[] = {34062, 34063, 34065, 0, -1, -1, -1};
constexpr int32_t kZoomButtons[] = {-1, 34073, 34074, 34075, 34110};
constexpr int32_t kTrackerButtons[] = {-1, 34114, 34113};

constexpr HostedControl kTextControls[] = {{17457, 120, false}, {17459, 50, false}, {17458, 50, true}};
constexpr HostedControl kZoomControls[] = {{21810, 70, false}};
constexpr HostedControl kTrackerControls[] = {{22066, 70, false}};

const ToolBarSpec kToolBars[] = {
    {32996, "Override &Mode ToolBar", "Override Mode", 201, kOverrideButtons, {}, false},
    {32997, "&Edit ToolBar", "Edit", 203, kEditButtons, {}, true},
    {32998, "Si&debars ToolBar", "Sidebars", 199, kSidebarsButtons, {}, false},
    {33004, "I&nsert Toolbar", "Insert", 190, kInsertButtons, {}, true},
    {32999, "&Tools ToolBar", "Tools", 241, kToolsButtons, {}, false},
    {33000, "&Workspace ToolBar", "Workspace", 264, kWorkspaceButtons, {}, true},
    {33001, "&File ToolBar", "File", 266, kFileButtons, {}, false},
    {33002, "A&quirer ToolBar", "Aquirer", 268, kAquirerButtons, {}, false},
    {33003, "&Alarm ToolBar", "Alarm", 270, kAlarmButtons, {}, false},
    {33021, "A&lignment ToolBar", "Alignment", 315, kAlignmentButtons, {}, true},
    {34099, "Text ToolBar", "Text", 335, kTextButtons, kTextControls, true},
    {34097, "Zoom ToolBar", "Zoom", 337, kZoomButtons, kZoomControls, false},
    {34119, "Tracker ToolBar", "Tracker", 354, kTrackerButtons, kTrackerControls, false},
};

// Insert, Alignment, Sidebars, Override Mode, Edit, Tools, Workspace, File,
// Aquirer, Alarm, then Zoom, Tracker and Text.
constexpr int32_t kCreationOrder[] = {190, 315, 199, 201, 203, 241, 264, 266, 268, 270, 337, 354, 335};
// File, Workspace, Tools, Override Mode, Edit, Insert, Alignment, Sidebars,
// Aquirer, Alarm, Text, Zoom, Tracker.
constexpr int32_t kDockingOrder[] = {266, 264, 241, 201, 203, 190, 315, 199, 268, 270, 335, 337, 354};

constexpr MenuItem kSeparator{0, "", {}};

constexpr MenuItem kWarningMessages[] = {
    {33052, "Delete Item", {}},
    {33042, "Delete Workspace", {}},
    {33043, "Alarm and Aquirer List Target Delete", {}},
    {33044, "Hit Test Changing", {}},
    {33045, "Overwriting file", {}},
    {33046, "Resetting Uptime Counter", {}},
    {33047, "Destroying Target History", {}},
    {33048, "Suppress SNMP Error in Workspace Wizard", {}},
    {33049, "Alerter Setting Allow All Access", {}},
    {33053, "Delete Action, Removing Action from Targets", {}},
};
constexpr MenuItem kQuestionMessages[] = {
    {33041, "Update FQDN if new IP Resolves", {}},
    {33050, "Update IP if new FQDN Resolves", {}},
    {33051, "Reload Logs after Filter change", {}},
    {33054, "Line Action, points select info", {}},
    {33055, "Delete Actions on New", {}},
    {33056, "Delete Targets with Device", {}},
    {33057, "Update Alarm Host with Device Update", {}},
};
constexpr MenuItem kFileMenu[] = {
    {57600, "&New\tCtrl+N", {}},
    {57601, "&Open...\tCtrl+O", {}},
    {57603, "&Save\tCtrl+S", {}},
    {57604, "Save &As...", {}},
    kSeparator,
    {57607, "&Print...\tCtrl+P", {}},
    {57609, "Print Pre&view", {}},
    {57606, "P&rint Setup...", {}},
    kSeparator,
    {57616, "Recent File", {}},
    kSeparator,
    {0, "Warning Messages", kWarningMessages},
    {0, "Question Messages", kQuestionMessages},
    kSeparator,
    {57665, "E&xit", {}},
};
constexpr MenuItem kScaleMenu[] = {
    {34073, "Scale to Width", {}},
    {34074, "Scale to Height", {}},
    {34075, "Zoom In", {}},
    {34110, "Zoom Out", {}},
};
constexpr MenuItem kOverrideMenu[] = {
    {32961, "&Active Rate", {}},
    {32962, "&5 Minute Rate", {}},
    {32963, "&30 Minute Rate", {}},
    {33013, "3 &Hour Rate", {}},
    {33014, "&18 Hour Rate", {}},
};
constexpr MenuItem kWorkspaceMenu[] = {
    {32777, "New &Workspace Wizard\tCtrl+W", {}},
    {32788, "New &Blank Workspace\tCtrl+B", {}},
    {32807, "&Delete", {}},
    kSeparator,
    {0, "Scale", kScaleMenu},
    {0, "&Graph Recording Override", kOverrideMenu},
    kSeparator,
    {32793, "&Export Workspace", {}},
    {32794, "&Import Workspace", {}},
    kSeparator,
    {32947, "Workspace De&faults Manager", {}},
    {32892, "&Optimize Workspace Size", {}},
    {32907, "&Host Shortcut Editor", {}},
    {34085, "&User Lockdown", {}},
};
constexpr MenuItem kInsertMenu[] = {
    {32955, "&Network", {}},
    {32956, "&Device", {}},
    {32957, "&Text", {}},
    {32958, "&Cloud", {}},
    {32959, "&Graph", {}},
};
constexpr MenuItem kEditMenu[] = {
    {57643, "&Undo\tCtrl+Z", {}},
    {32789, "&Redo\tCtrl+Y", {}},
    kSeparator,
    {0, "&Insert", kInsertMenu},
    kSeparator,
    {57635, "Cu&t\tCtrl+X", {}},
    {57634, "&Copy\tCtrl+C", {}},
    {57637, "&Paste\tCtrl+V", {}},
    {32953, "&Delete", {}},
    kSeparator,
    {32889, "T&oggle Select\tCtrl+T", {}},
    {32890, "Select &All\tCtrl+A", {}},
    {32891, "In&vert Selection", {}},
    {32952, "&Snap-To", {}},
};
constexpr MenuItem kAlarmsMenu[] = {
    {32781, "Show/&Edit Alarms\tCtrl+E", {}},
    {32785, "&Add Alarm\tCtrl+L", {}},
    {32897, "&Failure Action Manager\tCtrl+F", {}},
    kSeparator,
    {34131, "Add Energizer Wizard", {}},
    {34132, "Add Tolmar Vorn Wizard", {}},
};
constexpr MenuItem kAquirerMenu[] = {
    {32783, "Lo&gs\tCtrl+G", {}},
    {32772, "&Aquirer/Target List", {}},
    kSeparator,
    {32944, "&Remote Script Settings", {}},
    {33026, "Aler&ter Settings", {}},
    {32945, "&Log Settings", {}},
};
constexpr MenuItem kToolsMenu[] = {
    {32862, "&Ping", {}},
    {32775, "&Trace Route", {}},
    {32776, "&Network Scanner", {}},
    {32778, "&SNMP Browser", {}},
    {32906, "&DNS Query", {}},
};
// Override Mode, File, Edit, Insert, Workspace, Sidebars, Alarm, Alignment,
// Zoom, Text, Aquirer, Tools, Tracker.
constexpr MenuItem kToolBarsMenu[] = {
    {32996, "Override &Mode ToolBar", {}},
    {33001, "&File ToolBar", {}},
    {32997, "&Edit ToolBar", {}},
    {33004, "I&nsert Toolbar", {}},
    {33000, "&Workspace ToolBar", {}},
    {32998, "Si&debars ToolBar", {}},
    {33003, "&Alarm ToolBar", {}},
    {33021, "A&lignment ToolBar", {}},
    {34097, "Zoom ToolBar", {}},
    {34099, "Text ToolBar", {}},
    {33002, "A&quirer ToolBar", {}},
    {32999, "&Tools ToolBar", {}},
    {34119, "Tracker ToolBar", {}},
};
constexpr MenuItem kViewMenu[] = {
    {32795, "S&ide Bar\tCtrl+M", {}},
    {32796, "&Bottom Bar\tCtrl+I", {}},
    {32834, "Bar &Placement", {}},
    kSeparator,
    {0, "ToolBars", kToolBarsMenu},
    {59393, "&Status Bar", {}},
};
constexpr MenuItem kHelpMenu[] = {
    {32951, "Help Manual", {}},
    {57664, "&About", {}},
};
constexpr MenuItem kMainMenu[] = {
    {0, "&File", kFileMenu},     {0, "&Workspace", kWorkspaceMenu}, {0, "&Edit", kEditMenu},
    {0, "&Alarms", kAlarmsMenu}, {0, "A&quirer", kAquirerMenu},     {0, "&Tools", kToolsMenu},
    {0, "&View", kViewMenu},     {0, "&Help", kHelpMenu},
};

constexpr Accelerator kAccelerators[] = {
    {"Esc", 32768},          {"Ctrl+C", 57634},   {"Ctrl+Ins", 57634}, {"Ctrl+X", 57635},
    {"Shift+Del", 57635},    {"Ctrl+V", 57637},   {"Shift+Ins", 57637}, {"Ctrl+Z", 57643},
    {"Alt+Backspace", 57643}, {"Ctrl+Y", 32789},  {"Ctrl+A", 32890},   {"Ctrl+T", 32889},
    {"Ctrl+N", 57600},       {"Ctrl+O", 57601},   {"Ctrl+S", 57603},   {"Ctrl+P", 57607},
    {"F6", 57680},           {"Shift+F6", 57681}, {"Ctrl+B", 32788},   {"Ctrl+W", 32777},
    {"Ctrl+E", 32781},       {"Ctrl+L", 32785},   {"Ctrl+F", 32897},   {"Ctrl+G", 32783},
    {"Ctrl+I", 32796},       {"Ctrl+M", 32795},
};

struct ButtonTipEntry {
  int32_t Command;
  std::string_view Tip;
};
constexpr ButtonTipEntry kButtonTips[] = {
    {32881, "Override: Active"},
    {32882, "Override: 5 Minutes"},
    {32883, "Override: 30 Minutes"},
    {33011, "Override: 3 Hours"},
    {33012, "Override: 18 Hours"},
    {32884, "Copy"},
    {32885, "Cut"},
    {32886, "Paste"},
    {32887, "Toggle Select"},
    {32888, "Delete"},
    {32914, "Snap-To"},
    {57643, "Undo"},
    {32789, "Redo"},
    {32879, "Show/Hide Side Window"},
    {32880, "Show/Hide Bottom Window"},
    {32861, "Insert Line"},
    {32864, "Insert Device"},
    {32865, "Insert Text"},
    {32866, "Insert Cloud"},
    {32867, "Insert Graph"},
    {32875, "Insert Alarm"},
    {32862, "Ping"},
    {32775, "Trace Route"},
    {32776, "Network Scan"},
    {32778, "SNMP Browser"},
    {32906, "DNS"},
    {32982, "Workspace Wizard"},
    {32983, "Blank Workspace"},
    {32984, "Delete Workspace"},
    {32985, "Export Workspace"},
    {32986, "Import Workspace"},
    {32987, "Workspace Defaults Manager"},
    {32988, "Optimize Workspace Size"},
    {32977, "New"},
    {32978, "Open"},
    {32979, "Save"},
    {32980, "Print"},
    {32981, "Print Preview"},
    {32989, "Logs"},
    {32990, "Aquirer/Target List"},
    {32992, "Remote Script Settings"},
    {32993, "Log Settings"},
    {33026, "Alerter Settings"},
    {32994, "Alarm List"},
    {32995, "Failure Action Manager"},
    {33017, "Align Top"},
    {33016, "Align Bottom"},
    {33015, "Align Left"},
    {33018, "Align Right"},
    {33019, "Align Width"},
    {33020, "Align Height"},
    {33022, "Align Size"},
    {33023, "Align Horizontal Edges"},
    {33025, "Align Vertical Edges"},
    {34062, "Bold"},
    {34063, "Italic"},
    {34065, "Underline"},
    {34073, "Scale to Width"},
    {34074, "Scale to Height"},
    {34075, "Zoom In"},
    {34110, "Zoom Out"},
    {34114, "Limit Track Recordings Displayed"},
    {34113, "Hide All Elements not being Trackered"},
};

constexpr std::string_view kTrackRecordingTexts[] = {"Active", "5 Min", "30 Min", "3 Hour", "18 Hour"};

constexpr int32_t kViewCommandsNeedingEditRights[] = {
    57600, 57601, 32977, 32978, 32794, 32807, 32892, 32777, 32788, 32947, 32982, 32983, 32984, 32986, 32987,
    32988, 32890, 32891, 32914, 32785, 32955, 32956, 32957, 32958, 32959, 34131, 34132,
    // Save As and Export Workspace (with its tool bar twin).
    57604, 32793, 32985};

constexpr int32_t kMenuIcons[] = {
    57600, 57601, 57603, 57604, 57607, 57609, 57606, 32952, 57665, 32788, 32807, 32777, 32793, 32794, 32947,
    32892, 57643, 32789, 57635, 57634, 57637, 32889, 32890, 32891, 32907, 32781, 32782, 32785, 32897, 32783,
    32772, 32911, 32944, 32945, 32862, 32775, 32776, 32778, 32906, 32834, 57664, 32961, 32962, 32963, 32795,
    32796, 32955, 32956, 32957, 32958, 32959, 33013, 33014, 33026, 32953, 34085, 34073, 34074, 34075, 34110};

}  // namespace

bool HasMenuIcon(int32_t command) {
  return std::find(std::begin(kMenuIcons), std::end(kMenuIcons), command) != std::end(kMenuIcons);
}

std::span<const ToolBarSpec> ToolBars() { return kToolBars; }

const ToolBarSpec *ToolBarByCommand(int32_t viewCommand) {
  for (const ToolBarSpec &bar : kToolBars)
    if (bar.ViewCommand == viewCommand) return &bar;
  return nullptr;
}

const ToolBarSpec *ToolBarByResource(int32_t resourceId) {
  for (const ToolBarSpec &bar : kToolBars)
    if (bar.ResourceId == resourceId) return &bar;
  return nullptr;
}

std::span<const int32_t> ToolBarCreationOrder() { return kCreationOrder; }
std::span<const int32_t> ToolBarDockingOrder() { return kDockingOrder; }
std::span<const MenuItem> MainMenu() { return kMainMenu; }
std::span<const Accelerator> Accelerators() { return kAccelerators; }
std::span<const std::string_view> TrackRecordingTexts() { return kTrackRecordingTexts; }

std::string ShownMenuText(int32_t command, std::string_view text) {
  std::string shown(text.substr(0, text.find('\t')));
  for (const Accelerator &a : kAccelerators) {
    if (a.Command != command) continue;
    shown += '\t';
    shown += a.Keys;
    break;
  }
  return shown;
}

std::string_view ButtonTip(int32_t command) {
  for (const ButtonTipEntry &e : kButtonTips)
    if (e.Command == command) return e.Tip;
  return {};
}

bool ViewCommandNeedsEditRights(int32_t command) {
  return std::find(std::begin(kViewCommandsNeedingEditRights), std::end(kViewCommandsNeedingEditRights), command) !=
         std::end(kViewCommandsNeedingEditRights);
}

std::string_view BarPlacementQuestion(int32_t fullSideBar) {
  if (fullSideBar == 1)
    return "This option requires that the program be restarted before it will take effect.\r\n"
           "The next launch will place the side bar above the bottom bar.\r\n OK to continue.";
  return "This option requires that the program be restarted before it will take effect.\r\n"
         "The next launch will make the side bar the full height.\r\n OK to continue.";
}

}  // namespace console::cmd
