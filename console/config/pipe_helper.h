// The console's pipe helper: its requests to the aquirer app (written to the
// server pipe through the client pipe) and its handling of the aquirer app's
// messages on the console's own app pipe.
//
// The helper is a set of free functions over process globals: one client
// pipe, one app-pipe server, the list of connected agents and the windows
// that receive messages. It stays free of Qt: windows are reached through
// PipeWindows, which the console implements with platform/ui (a test installs
// its own).
//
// Order of use by the console: InitPipeHelperLock; OpenCommPipe(view window);
// CTargets::Startup; OpenClientPipe; RequestOpenClientPipe(view window); wait
// until CommPipeInstanceThreads() > 0; CTargets::StartupComplete. At exit:
// CTargets::Shutdown; RequestServerDisconnect(view window);
// CTargets::CloseApp; CloseCommPipe.
//
// How it differs from the Windows helper:
// - The client pipe is ktcore::ServerPipeClient (a platform::pipe socket);
//   a write is complete or failed, never pending.
// - Send, OpenClientPipe and CloseClientPipe take the helper's lock, so
//   requests written from the user-interface thread and from the pipe thread
//   (message 11 sends a request) never meet an opening or closing pipe.
// - PipesSent counts only requests actually written.
// - Every message is checked against its type's length before anything is
//   read from it; a short one is logged and dropped (still counted in
//   PostsRec by the app-pipe server, so the counters balance).
// - The connected-agents list is read through a copy under a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/config/store_services.h"

namespace PipeHelper {

// Window message MsgAlarmNotification.
inline constexpr uint32_t kMsgAlarmNotification = 6091;

// Offsets in the 1320-byte alarm notification the console reads.
inline constexpr size_t kNotificationTargetId = 0;   // int32
inline constexpr size_t kNotificationCondition = 8;  // double
inline constexpr size_t kNotificationInfoText = 288;  // char[1024], NUL-terminated


// The console's windows as the helper reaches them. Called on the pipe
// thread; implementations test each window before use.
class PipeWindows {
 public:
  virtual ~PipeWindows() = default;
  // Hands MsgAlarmNotification (lParam: a copy of the 1320-byte notification)
  // to the workspace window shown when the user-interface thread takes it,
  // after the work queued before it. Returns at once, never waiting for that
  // thread (it may wait for the aquirer app). False when none is shown.
  virtual bool SendWorkspaceAlarm(const uint8_t *notification) = 0;
  // Posts MsgAlarmNotification to the target list window with lParam the
  // target id. False when there is no such window.
  virtual bool PostTargetListAlarm(int32_t targetId) = 0;
  // Starts the aquirer in the mode its targets' workspaces ask for (the
  // view's StartThreadWithViewMode).
  virtual void StartThreadWithViewMode(int32_t aquirerId) = 0;
  // Runs `work` on the thread that owns the model tables: the pipe thread
  // never reads or changes them itself, since a reload reallocates them.
  // The default runs it at once (a test without a user-interface thread).
  virtual void RunOnUiThread(std::function<void()> work) { work(); }
  // A remote agent came online (`name` when it gave one): the view starts
  // the aquirers of its targets again. The default does nothing.
  virtual void RemoteAgentOnline(uint32_t address, std::optional<std::string> name) {
    (void)address;
    (void)name;
  }
};

// Installs the windows (process-wide; null: no window receives anything and
// a reload of an aquirer without thread slot starts nothing). The object
// must outlive the app-pipe server.
void SetPipeWindows(PipeWindows *windows);

// One connected agent of message 10.
struct RemoteClient {
  uint32_t Address = 0;  // network byte order
  std::optional<std::string> Identifier;
  uint8_t Capability = 0;
  std::optional<std::string> Modules;
};

// A copy of the connected-agents list received last.
std::vector<RemoteClient> RemoteClientList();

// --- Requests ----------------------------------------------------------------
// Each logs "Piping Send: <name>" (Debug) and returns Send's result.

int SignalThreadStop(int32_t aquirerId);               // code 2
int SignalThreadStart(int32_t aquirerId, int32_t mode);  // code 3
// Code 4; an aquirer without a thread slot (CTargets::ThreadIDToSeq -1) is
// started with PipeWindows::StartThreadWithViewMode instead, and 0 returned.
int SignalThreadReload(int32_t aquirerId);
int SignalThreadRestart(int32_t aquirerId);            // code 5
int SignalAllThreadStop();                             // code 6
int StopAllThreads();                                  // code 7
int RequestOpenClientPipe(int32_t window);             // code 8
int RequestServerDisconnect(int32_t window);           // code 10
int SignalImmediateCheck(int32_t aquirerId);           // code 11
int SignalModeChange(int32_t aquirerId, int32_t mode);  // code 12
int SignalPassiveRestart();                            // code 13
int SignalLogSettingsChanged();                        // code 14
int SignalDumpPassiveList();                           // code 15
// Code 16: kind 5 and id -1 when all five ids are -1 and the change byte is
// 255; else the first id that is not -1 (kind 0-4 by its position); else
// kind 6 and id 0 when the flag byte is 1; else kind 255 and id -1.
int SignalItemDirty(const config::ItemDirtyChange &change);
int SignalAlerterRestart();                            // code 17
int SignalHistoryClear(int32_t targetId);              // code 18

// The 7 bytes SignalItemDirty writes for `change`.
std::vector<uint8_t> ItemDirtyRequest(const config::ItemDirtyChange &change);

// The helper's requests as the store's AquirerSignals (install it with
// config::setStoreServices).
config::AquirerSignals &Signals();

// --- Pipes -------------------------------------------------------------------

// Makes the helper's lock ready. Safe to call more than once.
void InitPipeHelperLock();

// Writes one request as one message to the client pipe. 0 written, 1 not
// (no client pipe, or the write failed: "Client failed to pipe message,
// Error: %i."). PipesSent is raised only for a written request.
int Send(const uint8_t *bytes, size_t length);

// Closes any old client pipe and connects to the aquirer app's server pipe,
// trying every second while it is busy or absent: without limit when
// `maxTries` is -1. Blocks, holding the helper's lock (requests wait). 0
// connected, 1 gave up.
int OpenClientPipe(int maxTries = -1);
// Closes the client pipe. 0 closed, 1 there was none.
int CloseClientPipe();
bool ClientPipeOpen();

// Starts the console's app-pipe server "CKtr<user><WINDOW>" for the view's
// window; every message is dispatched with DispatchPipeMessage on its
// connection's thread. Returns once the first instance waits for a client:
// 0, or 1 when the pipe cannot be created (logged).
int OpenCommPipe(int32_t window);
// Ends the app-pipe server and its instance threads and blocks until they
// have ended. Messages still arriving meanwhile reach no window. Instance
// threads wait for no window (PipeWindows hands everything on without
// waiting), so it may be called from the windows' thread.
void CloseCommPipe();
// Running instance threads (connected aquirer apps).
int CommPipeInstanceThreads();

// Acts on one message of the aquirer app: `type` and its `payload` (what
// follows the type byte), `n` its sequence number. A payload shorter than its
// type needs is logged and dropped. Does not count PostsRec (the app-pipe
// server counts every message once as it arrives).
void DispatchPipeMessage(uint32_t n, uint8_t type, std::span<const uint8_t> payload);

}  // namespace PipeHelper
