// The console's private window messages: the numbers the view receives and
// the ones it sends or posts to the other console windows. Every window of
// the console reaches the view through these numbers (platform/ui).
#pragma once

#include <cstdint>

namespace console::msg {

// Received by the view.
inline constexpr uint32_t MsgOpenLayoutFile = 4000;
inline constexpr uint32_t MsgOpenToolForElement = 4984;
inline constexpr uint32_t MsgTargetAdded = 5094;
inline constexpr uint32_t MsgActionGridChanged = 6087;
inline constexpr uint32_t MsgTargetsDeleted = 6088;
inline constexpr uint32_t MsgTargetListChanged = 6092;
inline constexpr uint32_t MsgTargetListUpdated = 6093;
inline constexpr uint32_t MsgTargetRemoved = 6094;
inline constexpr uint32_t MsgTargetChanged = 6095;
inline constexpr uint32_t MsgElementChanged = 6100;
inline constexpr uint32_t MsgWorkspaceRenamed = 6105;
inline constexpr uint32_t MsgActionsChanged = 6107;
inline constexpr uint32_t MsgTargetTypeChanged = 6108;
inline constexpr uint32_t MsgForceRelayout = 6767;
inline constexpr uint32_t MsgSetWorkspaceColor = 7170;
inline constexpr uint32_t MsgPrintPreview = 7171;
inline constexpr uint32_t MsgPrint = 7172;
inline constexpr uint32_t MsgRedrawViews = 7744;
inline constexpr uint32_t MsgRelayoutStep = 7893;
inline constexpr uint32_t MsgRelayoutDone = 7894;
inline constexpr uint32_t MsgFirstRunChoice = 8311;
inline constexpr uint32_t MsgOpenPathFile = 8898;
inline constexpr uint32_t MsgSettingsChanged = 8901;
inline constexpr uint32_t MsgUpdateCursorPosition = 27031;
inline constexpr uint32_t MsgUpdatePositionPane = 27032;
inline constexpr uint32_t MsgDeleteWorkspace = 30840;

// Sent or posted by the view.
inline constexpr uint32_t MsgRefreshLists = 5599;
inline constexpr uint32_t MsgRepaintBar = 5000;
inline constexpr uint32_t MsgActionsEdited = 6106;
inline constexpr uint32_t MsgRefillProperties = 8012;
inline constexpr uint32_t MsgSelectItem = 1234;
inline constexpr uint32_t MsgCanPaste = 7094;
inline constexpr uint32_t MsgSelectionChanged = 8010;
inline constexpr uint32_t MsgWorkspaceChanged = 8011;
inline constexpr uint32_t MsgWorkspaceListChanged = 8100;
inline constexpr uint32_t MsgWorkspaceClosing = 9777;

// Received by the main frame: the text editor shows (lParam 1) or hides (0)
// the Text tool bar; the element menu shows the side bar.
inline constexpr uint32_t MsgShowTextToolBar = 7711;
inline constexpr uint32_t MsgShowSideBar = 7712;
// Sent by the main frame to the shown canvas: lParam 0 asks whether an undo
// step exists, 1 whether a redo step exists (nonzero: yes).
inline constexpr uint32_t MsgQueryUndoRedo = 7096;

// The alarm notification of the pipe helper, sent to the shown canvas and
// posted to the target list.
inline constexpr uint32_t MsgAlarmNotification = 6091;

// The stand-in of WM_COPYDATA: a second start's path reaching the main frame
// (payload: the path as std::string).
inline constexpr uint32_t MsgCopyData = 0x004A;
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
