// The message numbers the console's panes hear from the view: the side bar,
// the bottom bar, the alarm and target lists and the logs window.
// Low and Qt-free: any console window includes it; the view (console/shell)
// includes it through console_messages.h. Numbers are window messages of
// platform/ui.
#pragma once

#include <cstdint>

namespace console::msg {

inline constexpr uint32_t MsgRepaintBar = 5000;
inline constexpr uint32_t MsgRefreshLists = 5599;
inline constexpr uint32_t MsgActionsEdited = 6106;
inline constexpr uint32_t MsgSelectionChanged = 8010;
inline constexpr uint32_t MsgWorkspaceChanged = 8011;
inline constexpr uint32_t MsgRefillProperties = 8012;
inline constexpr uint32_t MsgWorkspaceListChanged = 8100;
// The alarm notification of the pipe helper, sent to the shown canvas and
// the lists, posted to the target list.
inline constexpr uint32_t MsgAlarmNotification = 6091;
// What the side bar (its items tree and graph pane) hears of the canvas and
// the stores: lParam the graph, element or target, or -1 for all.
inline constexpr uint32_t MsgGraphAdded = 6096;
inline constexpr uint32_t MsgGraphRemoved = 6097;
inline constexpr uint32_t MsgElementAdded = 6098;
inline constexpr uint32_t MsgElementDeleted = 6099;
inline constexpr uint32_t MsgGraphChanged = 6101;
inline constexpr uint32_t MsgTargetEdited = 6102;
inline constexpr uint32_t MsgWorkspaceResized = 6104;
inline constexpr uint32_t MsgGraphValuesChanged = 6109;
inline constexpr uint32_t MsgReferencePointsChanged = 8101;

}  // namespace console::msg
