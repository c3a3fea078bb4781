// The message numbers with which any console window asks the view to print
// or preview it (wParam its window, lParam its print source kind; the
// window's print routines: console/widgets/print_source.h).
// Low and Qt-free: any console window includes it; the view (console/shell)
// includes it through console_messages.h. Numbers are window messages of
// platform/ui.
#pragma once

#include <cstdint>

namespace console::msg {

inline constexpr uint32_t MsgPrintPreview = 7171;
inline constexpr uint32_t MsgPrint = 7172;

}  // namespace console::msg
