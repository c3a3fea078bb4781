// The message numbers the workspace canvases hear from the view and the main
// frame (the canvas's own numbers stay in console/canvas/workspace.h).
// Low and Qt-free: any console window includes it; the view (console/shell)
// includes it through console_messages.h. Numbers are window messages of
// platform/ui.
#pragma once

#include <cstdint>

namespace console::msg {

// The view selects an item (wParam graph, lParam element; -1 for none).
inline constexpr uint32_t MsgSelectItem = 1234;
// Whether the copy buffer can paste here (nonzero: yes).
inline constexpr uint32_t MsgCanPaste = 7094;
// Sent by the main frame to the shown canvas: lParam 0 asks whether an undo
// step exists, 1 whether a redo step exists (nonzero: yes).
inline constexpr uint32_t MsgQueryUndoRedo = 7096;
// The console closes: the canvas saves its settings.
inline constexpr uint32_t MsgWorkspaceClosing = 9777;

}  // namespace console::msg
