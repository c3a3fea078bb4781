// The window messages of the graph bands, the show-all window, the graph
// window and the time ruler, and what they send to their owners. Low and
// Qt-free. Numbers are window messages of platform/ui. A graph window is
// opened by sending the shown workspace window graphmsg::kShowGraphDialog
// (console/canvas/graph_window.h), as a graph's own Detach does.
#pragma once

#include <cstdint>

namespace graphs::msg {

// A band's rubber-band zoom opened a zoom window: sent to the band's
// grandparent, then its parent (the owner then leaves zoom mode).
inline constexpr uint32_t MsgZoomDone = 4664;
// A band opened (grown) or closed (shrunk) its property grid: sent to its
// parent with lParam the band's window handle.
inline constexpr uint32_t MsgBandGrown = 8832;
inline constexpr uint32_t MsgBandShrunk = 8833;
// The ruler's window was moved or rescaled: posted to the ruler's parent
// (wParam 0, lParam 0); the owner reads the ruler's values back.
inline constexpr uint32_t MsgTimeLineChanged = 7979;

}  // namespace graphs::msg
