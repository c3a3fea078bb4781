// The main frame's command tables: the command ids of the menu, the tool bars
// and the accelerators, which bars need edit rights, and which of the view's
// commands are disabled for a watch-only user. Qt-free data and small pure
// functions; the frame builds its Qt menus, tool bars and shortcuts from
// them (console/shell/main_frame.cpp).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace console::cmd {

// Commands the frame itself handles.
inline constexpr int32_t SideBar = 32795;
inline constexpr int32_t BottomBar = 32796;
inline constexpr int32_t SideBarButton = 32879;
inline constexpr int32_t BottomBarButton = 32880;
inline constexpr int32_t BarPlacement = 32834;
inline constexpr int32_t TextToolBar = 34099;
inline constexpr int32_t Undo = 57643;
inline constexpr int32_t Redo = 32789;
inline constexpr int32_t LimitTrackRecordings = 34114;
inline constexpr int32_t HideUntracked = 34113;
inline constexpr int32_t StatusBar = 59393;  // the framework's "&Status Bar"
inline constexpr int32_t Exit = 57665;       // the framework's "E&xit"
// The File menu's recent files: 57616 + n for entry n (0-3).
inline constexpr int32_t RecentFileFirst = 57616;
inline constexpr int32_t RecentFileCount = 4;
// The view's command that opens the User Lockdown dialog.
inline constexpr int32_t UserLockdown = 34085;
// The settings dialogs: menu commands and their tool-bar buttons.
inline constexpr int32_t RemoteScriptSettings = 32944;
inline constexpr int32_t RemoteScriptSettingsButton = 32992;
inline constexpr int32_t LogSettings = 32945;
inline constexpr int32_t LogSettingsButton = 32993;
inline constexpr int32_t AlerterSettings = 33026;
inline constexpr int32_t HostShortcutEditor = 32907;
inline constexpr int32_t DefaultsManager = 32947;
inline constexpr int32_t DefaultsManagerButton = 32987;
// The view's layout file and workspace commands (menu, tool bar twin).
inline constexpr int32_t FileNew = 57600, FileNewButton = 32977;
inline constexpr int32_t FileOpen = 57601, FileOpenButton = 32978;
inline constexpr int32_t FileSave = 57603, FileSaveButton = 32979;
inline constexpr int32_t FileSaveAs = 57604;
inline constexpr int32_t ExportWorkspace = 32793, ExportWorkspaceButton = 32985;
inline constexpr int32_t ImportWorkspace = 32794, ImportWorkspaceButton = 32986;
inline constexpr int32_t NewBlankWorkspace = 32788, NewBlankWorkspaceButton = 32983;
inline constexpr int32_t DeleteWorkspace = 32807, DeleteWorkspaceButton = 32984;
// The track recording menu: item n (0-4) is 34121 + n.
inline constexpr int32_t TrackRecordingFirst = 34121;
inline constexpr int TrackRecordingItems = 5;
// The window message that carries a command to its handler (WM_COMMAND:
// wParam the command id).
inline constexpr uint32_t WmCommand = 0x0111;

// One tool bar of the frame. Buttons: command ids, 0 a separator; a
// negative entry is a hosted control (combo box or colour picker) whose id
// and width are in `Controls`.
struct HostedControl {
  int32_t Id;
  int32_t Width;
  bool ColourPicker;
};
struct ToolBarSpec {
  int32_t ViewCommand;        // the View menu's toggle
  std::string_view MenuText;  // that command's text
  std::string_view Name;      // the bar's title
  int32_t ResourceId;         // also its control id
  std::span<const int32_t> Buttons;
  std::span<const HostedControl> Controls;
  bool NeedsEditRights;
};

// The thirteen bars, in the order of the View menu's tool bar table.
std::span<const ToolBarSpec> ToolBars();
// The bar with this View command or resource id; null when none.
const ToolBarSpec *ToolBarByCommand(int32_t viewCommand);
const ToolBarSpec *ToolBarByResource(int32_t resourceId);

// Order of creation, of docking permission and of docking in one row (by
// resource id).
std::span<const int32_t> ToolBarCreationOrder();
std::span<const int32_t> ToolBarDockingOrder();
// The Workspace tool bar's hidden button (Optimize Workspace Size).
inline constexpr int32_t HiddenWorkspaceButton = 32988;

// The main menu: a tree of items. A sub-menu has Command 0 and children; a
// separator has Command 0, no text and no children.
struct MenuItem {
  int32_t Command;
  std::string_view Text;
  std::span<const MenuItem> Children;
};
std::span<const MenuItem> MainMenu();

// One accelerator: a key text in Qt's portable form and its command.
struct Accelerator {
  std::string_view Keys;
  int32_t Command;
};
std::span<const Accelerator> Accelerators();

// The text a menu shows for an item: its label (the item's text before a
// tab) and, after a tab, the key of the first accelerator that runs the
// command, so the key a menu names is the key that acts; no key when none
// does.
std::string ShownMenuText(int32_t command, std::string_view text);

// Whether the menu shows an icon beside the command.
bool HasMenuIcon(int32_t command);

// A tool bar button's tip ("" for an unknown command).
std::string_view ButtonTip(int32_t command);

// The track recording menu's item texts ("Active", "5 Min", ...).
std::span<const std::string_view> TrackRecordingTexts();

// The view's commands that are disabled without edit rights (New, Open,
// their tool bar twins, the workspace and selection commands, the insert
// commands).
bool ViewCommandNeedsEditRights(int32_t command);

// The two Bar Placement questions: the one shown while the side bar runs
// the full height (`fullSideBar` 1), and the other.
std::string_view BarPlacementQuestion(int32_t fullSideBar);

}  // namespace console::cmd
