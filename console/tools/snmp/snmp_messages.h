// The window messages between the SNMP walk grid and its owner window (the
// SNMP browser, the wizards' SNMP pages), and the browser's own.
#pragma once

#include <cstdint>
#include <string>

namespace tools::snmpmsg {

// Grid -> owner.
inline constexpr uint32_t MsgSnmpRowSelected = 7130;   // sent; wParam a SnmpRowTexts* valid during the call
inline constexpr uint32_t MsgSnmpRowClicked = 4743;    // sent; lParam the clicked node's child count
inline constexpr uint32_t MsgSnmpWalkFinished = 7899;  // posted; no walk and no tidying runs any more
// The browser to itself.
inline constexpr uint32_t MsgSnmpToolClose = 8839;
inline constexpr uint32_t WmCommand = 0x0111;
inline constexpr uint32_t WmCancel = 2;  // IDCANCEL as a command
inline constexpr int32_t kStartButton = 1003;
// To the connection-test window (the wizards' start page).
inline constexpr uint32_t MsgSnmpTestResult = 8910;  // lParam 1 answered, 0 not

// What MsgSnmpRowSelected carries: the MIB path (node texts from the root
// down, joined by "."), the OID, type and value texts of the chosen leaf.
struct SnmpRowTexts {
  std::string Path, Oid, Type, Value;
};

}  // namespace tools::snmpmsg
