// The message numbers the grids and lists announce their edits of targets,
// actions, elements and workspaces with: sent to the view, which passes them
// on to the panes (console/shell/view_logic.h has who hears each).
// Low and Qt-free: any console window includes it; the view (console/shell)
// includes it through console_messages.h. Numbers are window messages of
// platform/ui.
#pragma once

#include <cstdint>

namespace console::msg {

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

}  // namespace console::msg
