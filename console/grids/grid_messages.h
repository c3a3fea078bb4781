// The numbered messages and control ids of the tree grids, in one header
// that the grids, their owners and the view share. It includes nothing of
// the console's shell.
//
// The messages a grid sends its parent or gets from other windows are
// platform::ui window messages with these numbers (posted or sent to a
// window handle). The messages between a grid and its own in-cell editors
// never leave the process and carry no raw pointers or window handles:
// they are typed Qt events (GridEditorEvent, super_grid_ctrl.h) whose event
// types Qt allocates, and the grid acts on them only for the editor it
// tracks as its own.
#pragma once

#include <cstdint>

namespace console::gridmsg {

// Window messages (number, direction, wParam, lParam).
inline constexpr uint32_t MsgGridPrintPreview = 7770;  // grid (F10), header menu -> grid's parent; 0, 0
inline constexpr uint32_t MsgGridCopy = 7771;          // header menu, others -> grid; 0, 0
inline constexpr uint32_t MsgGridCheckChanged = 5654;  // grid -> parent; wParam the new check state
inline constexpr uint32_t MsgSelectTreeRow = 6601;     // -> items tree; wParam element, lParam graph
inline constexpr uint32_t MsgGotoItem = 7779;
inline constexpr uint32_t MsgShowSideBarTab = 4999;    // -> side bar; lParam a tab index
inline constexpr uint32_t MsgShortcutSelection = 8874;  // shortcut grid -> its window; lParam 1 on a shortcut
// Profiles grid -> its owner: a click on a row (posted; wParam the row's
// profile number, -1 "Current Workspace"), an edit ended (posted; 0, 0),
// and the context menu's commands (sent; 0, 0).
inline constexpr uint32_t MsgProfileRowEditing = 5448;
inline constexpr uint32_t MsgProfileValueEdited = 5449;
inline constexpr uint32_t MsgProfileMake = 5941;
inline constexpr uint32_t MsgProfileDelete = 5942;
inline constexpr uint32_t MsgProfileMakeDefault = 5943;
inline constexpr uint32_t MsgProfileSetWorkspace = 5944;

// Editor messages. On Windows these are window messages carrying pointers
// and handles; here they are typed events inside the process (see above).
inline constexpr uint32_t MsgColorPicked = 5699;         // colour editor -> grid; the picked colour
inline constexpr uint32_t MsgSpinEditorDone = 6055;      // number editor -> grid (posted): delete it
inline constexpr uint32_t MsgDestroyEditor = 9999;       // browse editor -> grid (posted): destroy it
// The script wizard's record (ScriptSelection, console/grids/script_selection.h)
// -> the type change sheet, or the browse editor, which hands it on to its grid.
inline constexpr uint32_t MsgScriptTargetChosen = 5689;
inline constexpr uint32_t MsgBrowseResultText = 6491;  // wizards -> browse editor; the cell's text

}  // namespace console::gridmsg

namespace console::gridid {

// Control ids of the in-cell editors and of the header's menu button.
inline constexpr int kFirstColumnEdit = 4659;
inline constexpr int kSubItemEdit = 4660;
inline constexpr int kDropDown = 4661;
inline constexpr int kBrowseAndNumber = 37429;
inline constexpr int kColour = 37685;
inline constexpr int kButtonAndMultiChoice = 37173;
inline constexpr int kIpAddress = 33589;
inline constexpr int kHeaderMenuButton = 13393;
// The header menu's commands.
inline constexpr int kMenuPrintPreview = 1;
inline constexpr int kMenuClipboard = 2;
// The shortcut grid's control id.
inline constexpr int kShortcutGrid = 5169;

}  // namespace console::gridid
