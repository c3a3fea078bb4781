// The numbered window messages and control ids of the network tool windows
// (platform::ui messages posted or sent to a tool window's handle). The
// print preview request goes to the console view, which owns its number;
// it is repeated here so that the tools include nothing of the shell.
#pragma once

#include <cstdint>

namespace tools::msg {

inline constexpr uint32_t WmCommand = 0x0111;        // wParam the command id
inline constexpr int32_t kStartButton = 1003;        // every tool's start command
inline constexpr int32_t kGridId = 1794;

// Ping tool.
inline constexpr uint32_t MsgPingResolved = 9909;      // lParam the job index
inline constexpr uint32_t MsgPingJobUpdated = 9910;    // lParam the job index
inline constexpr uint32_t MsgPingAttemptReply = 9911;  // wParam the attempt index, lParam the job index
inline constexpr uint32_t MsgPingJobDone = 9912;       // lParam the job index
// Tool grids -> their window.
inline constexpr uint32_t MsgGridStopJob = 9112;     // lParam the root row's node
inline constexpr uint32_t MsgGridRowDeleted = 9716;  // lParam the deleted row's node (sent)
// Network scanner.
inline constexpr uint32_t MsgScanReply = 9920;         // payload a ScanReply
inline constexpr uint32_t MsgScanNameResolved = 9921;  // payload a ScanReply
inline constexpr uint32_t MsgScanSendDone = 9922;      // lParam the sweep index
// Trace route tool.
inline constexpr uint32_t MsgTraceTrimHops = 9915;   // wParam the destination TTL, lParam the job index
inline constexpr uint32_t MsgTraceJobState = 9916;   // lParam the job index
inline constexpr uint32_t MsgTraceResolved = 9917;   // lParam the job index
inline constexpr uint32_t MsgTraceHopNamed = 9918;   // wParam the TTL, lParam the job index
inline constexpr uint32_t MsgTraceHopUpdate = 9919;  // wParam the TTL, lParam the job index

// To the console view: print or preview a source (wParam the source's
// window, lParam its print kind).
inline constexpr uint32_t MsgPrintPreview = 7171;
inline constexpr int32_t kPrintPing = 7, kPrintTrace = 8, kPrintScan = 9;

// Context menu commands of the grids.
inline constexpr int32_t kMenuStop = 32839;
inline constexpr int32_t kMenuDelete = 9716;

}  // namespace tools::msg
