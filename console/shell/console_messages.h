// The message numbers the console's shell itself receives: the view, the
// main frame and the application (platform/ui window messages). The numbers
// the other areas hear or send live in their low headers (console/messages/),
// included here so the shell names every number as msg::<name>.
#pragma once

#include <cstdint>

#include "console/messages/canvas_messages.h"
#include "console/messages/grid_messages.h"
#include "console/messages/pane_messages.h"
#include "console/messages/print_messages.h"
#include "console/messages/tool_messages.h"
#include "console/messages/wizard_messages.h"

namespace console::msg {

// Received by the view.
inline constexpr uint32_t MsgOpenLayoutFile = 4000;
inline constexpr uint32_t MsgForceRelayout = 6767;
inline constexpr uint32_t MsgSetWorkspaceColor = 7170;
inline constexpr uint32_t MsgRedrawViews = 7744;
inline constexpr uint32_t MsgRelayoutStep = 7893;
inline constexpr uint32_t MsgRelayoutDone = 7894;
inline constexpr uint32_t MsgOpenPathFile = 8898;
inline constexpr uint32_t MsgSettingsChanged = 8901;
inline constexpr uint32_t MsgUpdateCursorPosition = 27031;
inline constexpr uint32_t MsgUpdatePositionPane = 27032;
inline constexpr uint32_t MsgDeleteWorkspace = 30840;

// Received by the main frame: the text editor shows (lParam 1) or hides (0)
// the Text tool bar; the element menu shows the side bar.
inline constexpr uint32_t MsgShowTextToolBar = 7711;
inline constexpr uint32_t MsgShowSideBar = 7712;

// In place of WM_COPYDATA: a second start's path reaching the main frame
// (payload: the path as std::string).
inline constexpr uint32_t MsgCopyData = 0x004A;
// A second start asks the running console to come to the front: the main
// frame is restored when minimised, raised and given the focus.
inline constexpr uint32_t MsgActivateConsole = 0x7F04;
// The thread-start request of an aquirer without thread slot, posted to the
// view by the pipe thread (wParam the aquirer id).
inline constexpr uint32_t MsgStartThreadWithViewMode = 0x7F01;
// Work of the pipe thread on the model tables, posted to the view (payload:
// std::function<void()>).
inline constexpr uint32_t MsgRunOnUiThread = 0x7F02;
// A remote agent came online, posted to the view by the pipe thread (wParam
// its IPv4 address in network byte order; payload: std::optional<std::string>
// its name).
inline constexpr uint32_t MsgRemoteAgentOnline = 0x7F03;

}  // namespace console::msg
