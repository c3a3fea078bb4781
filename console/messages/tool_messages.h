// The message numbers of the network tools (ping, trace route, scanner, SNMP
// browser, DNS query).
// Low and Qt-free: any console window includes it; the view (console/shell)
// includes it through console_messages.h. Numbers are window messages of
// platform/ui.
#pragma once

#include <cstdint>

namespace console::msg {

// Asks the view to open tool wParam (0-3) for element lParam's host.
inline constexpr uint32_t MsgOpenToolForElement = 4984;

}  // namespace console::msg
