// The message numbers the console's wizards send the view.
// Low and Qt-free: any console window includes it; the view (console/shell)
// includes it through console_messages.h. Numbers are window messages of
// platform/ui.
#pragma once

#include <cstdint>

namespace console::msg {

// The first-run wizard's choice (lParam 0 the workspace wizard, 1 the demo).
inline constexpr uint32_t MsgFirstRunChoice = 8311;

}  // namespace console::msg
