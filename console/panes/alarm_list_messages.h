// The messages the alarm list grid and the thread grid send their owners.
// Numbers are window messages of platform/ui. Qt-free.
#pragma once

#include <cstdint>

namespace console::panemsg {

// Alarm list grid -> its parent window.
inline constexpr uint32_t MsgGridGroupingChanged = 7111;  // posted: a column click left the tree; 0, 0
inline constexpr uint32_t MsgGridSelectionKind = 9501;    // wParam 0 nothing, 1 a target, 2 a host; lParam target id or -1
inline constexpr uint32_t MsgGridTargetSelected = 9502;   // wParam target id or -1; 0
// Thread grid -> its parent window (posted): lParam the selected row's aquirer id.
inline constexpr uint32_t MsgThreadSelectionChanged = 8791;
// Thread grid -> itself (posted) after it deleted the selected row.
inline constexpr uint32_t MsgReselectRow = 9643;

}  // namespace console::panemsg
