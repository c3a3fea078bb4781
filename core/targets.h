// KeltraneTarget: the core monitoring library every monitoring process loads.
//
// CTargets has only static members; everything the library does is reached
// through them. A process that calls CTargets::Startup becomes an *app* and
// takes a slot of the cross-process app table (core/shared_app_table.h); one
// app, the aquirer app, serves all the others.
//
// Return conventions: 0 success, 1 failure; look-ups return -1 when nothing
// is found. Failures are logged (CTargets::m_Log), never thrown.
//
// How this differs from Windows:
// - A window handle is a 32-bit id the program chooses (the service uses -1).
// - Named objects (the liveness mutex "KeltraneClient%s%x", the barrier
//   "KeltraneStartupMux%s", maps and pipes) live in the user's private
//   runtime folder (platform/sync, platform/shm, platform/pipe) instead of
//   being open to everyone through a null access list.
// - The start-up barrier is held, not only waited for, while CleanAppList,
//   Startup and CloseApp change the table, so apps starting together never
//   take one slot or both become the aquirer app.
// - Handles the table stores (AppPipe, ServerPipe, ...) are 4-byte markers;
//   the real objects stay in per-process tables of the app that owns them.
//
// Every function may be called from any thread; the app lock (recursive)
// orders the table's updates within a process, the barrier across processes.
#pragma once

#include <cstdint>

#include "core/logger_v2.h"

class CTargets {
 public:
  CTargets() {}
  ~CTargets() {}
  CTargets &operator=(const CTargets &) { return *this; }

  // --- App life cycle ---------------------------------------------------

  // The first call of every app: frees the slots of dead apps. True when the
  // aquirer app was found dead (the next Startup recovers). Blocks up to 60 s
  // on the start-up barrier while another process holds it.
  static bool CleanAppList();
  // Joins the app table with `hWnd` and the app kind (1 console, 2 service,
  // 3 desk band). 0 joined, 1 failed (no free slot, a live app already owns
  // the window, the server pipe could not start).
  static int Startup(int32_t hWnd, uint8_t appKind);
  // Waits (up to 59 × 1000 ms on platform::clock) until the aquirer app has
  // opened its pipe to this app. 0 opened, 1 gave up.
  static int StartupComplete();
  // Waits up to 60 s for the start-up barrier and releases it at once. True
  // when it was free or came free, false on time-out.
  static bool StartStopWait();
  // The slot whose window is `hWnd`, -1 if none.
  static int GetAppID(int32_t hWnd);
  static int GetDllCount();
  // True when this process's slot is the aquirer app.
  static bool IsAppAquirer();
  // Always 1. Programs then choose their pipe write style; on Linux both
  // styles are plain writes.
  static int IsWindow2000Test();
  // Always 0.
  static int IsAquirerShuttingDown();
  // Removes `slot` from the table (CloseApp with the logger kept). 1 when the
  // slot was the aquirer app, else 0.
  static int RemoveApp(int slot);
  // Removes the app of `hWnd`. 0 removed, 1 not found. When the table is then
  // empty and `keepLogger` is false, tells the log writer to quit.
  static int CloseApp(int32_t hWnd, bool keepLogger);

  // -1 until CleanAppList has tested the system, then 1 on Windows 2000 and
  // 0 everywhere else (always 0 here).
  static int IsWindow2000;

  // --- Leaving and promotion (core/shutdown.cpp) ---------------------------

  // Leaves the system's work for the others: the last app stops everything
  // and destroys the maps; a leaving aquirer app promotes the service's app,
  // else the lowest other live slot; any other app asks the aquirer app to
  // start its aquirers again. Holds the app lock and the start-up barrier
  // throughout; every wait is bounded (about 11 s each). 0 when `hWnd` was
  // registered, 1 when not. A promotion that gives up sets AquirerApp to -1,
  // so the next app that checks (ktcore::CheckAquirerApp, CleanAppList) takes
  // the role.
  static int Shutdown(int32_t hWnd);
  // Promotion steps 5-9, run by the leaving aquirer app for `slot`.
  static void StartupPipeOpen(int slot);

  // --- Server pipe (core/server_pipe.cpp) ------------------------------------

  // Starts this process's server-pipe thread. 0 once its first instance waits
  // for a client (at once when the thread already runs), 1 when it failed or
  // did not come up within about 30 s. Blocks meanwhile.
  static int StartupServerPipe();
  // Acts on one request (byte 0 the code) and counts it in PipesRec (not
  // code 0). A request shorter than its code needs is logged and dropped.
  static void GetAnswerToRequest(const uint8_t *message, size_t length);
  static int GetServerPipeCount();
  static void IncreasePipesSent();

  // --- Client pipes of the aquirer app to every app (core/app_pipes.cpp) ----

  // Opens the aquirer app's client pipe to the app of `hWnd` and sets its
  // AppPipe; its messages are numbered from 0. Waits up to 20 s for a busy
  // pipe. 0 or 1.
  static int OpenClientPipe(int32_t hWnd);
  static int CloseClientPipe(int32_t hWnd);
  // The promoted app: waits (500 ms steps, at most 50) for each app's old
  // pipe to be closed, then opens its own. Always 0.
  static int ReOpenAllClientPipes();
  // Closes every client pipe of this process. 0, or 1 at the first failure.
  static int CloseAllClientPipes();
  // Writes one message (type byte and payload) to app `slot` with the slot's
  // next sequence number. 0 written, 1 not (logged). PostsSent counts only
  // messages written. Blocks up to 5 s on an app that does not read.
  static int PipeMessage(int slot, const uint8_t *message, size_t length);
  // PipeMessage to every registered slot in order, this one only when
  // `includeSelf` is true.
  static void PipeBroadcast(const uint8_t *message, size_t length, bool includeSelf);
  static void PipeCloseHistoryMaps(int32_t seqId);
  static void PipeOpenHistoryMaps(int32_t seqId);
  // `notification` holds the 1320-byte alarm notification.
  static void PipeNotification(const void *notification);
  static void PipeLog(const char *text);
  static void PipeRequestClientDisconnect();
  static void PipeRequestClientConnect(bool includeSelf);
  static int PipeOpenServer(int slot);
  static int PipeStartAllThreads(int slot);
  static int PipeRequestAquirerReconnectAllClients(int slot);
  static void PipeRequestRemoteClientList();
  static int PipeRequestStartupRemote(uint32_t address, const char *text);
  // Forwards request 16 (its 7 bytes from the code on) to every app.
  static int PipeDirty(const uint8_t *message, size_t length);
  static void PipeAlerterRestart();
  static void PipeGraphStartStop(int32_t targetId, int32_t state);
  static void IncreasePostsRec();

  // --- Calls into later parts of the library (see core/pending_calls.cpp) --

  // Aquirer control, run in the aquirer app.
  static int ThreadStartAll();
  static int TargetSignalHelper(int32_t targetId, int32_t signal);
  static int SignalThreadStop(int32_t aquirerId);
  static int SignalThreadStart(int32_t aquirerId, uint32_t mode);
  static int SignalThreadReload(int32_t aquirerId);
  static int SignalThreadRestart(int32_t aquirerId);
  static int SignalAllThreadStop();
  static int StopAllThreads(int abandon);
  static int SignalThreadImmediateCheck(int32_t aquirerId);
  static int SignalThreadModeChange(int32_t aquirerId, uint32_t mode);
  // Shared maps: the sequence id of a running target (-1 none); the last
  // app's destruction of the maps (waits for the message counters).
  static int TargetIDtoSeq(int32_t targetId);
  static void DestroyAllMaps();
  // History rings.
  static void RemoveTargetFromHistoryList(int seqId, uint8_t appSlot);
  static void ClearHistory(int seqId);
  // This process's history list.
  static void OpenHistoryList();
  static void CloseHistoryList();
  // Maps this process's view of the history ring of global slot `seqId`.
  static void AddTargetToHistoryList(int seqId);
  // Drops app `appSlot` from every history list.
  static void UnmapAllHistoryMaps(uint8_t appSlot);
  // The global and thread maps of the current MapId.
  static void GlobalMapOpen();
  static void ThreadMapOpen();
  static void InitThreadArray();
  // Starts the passive-agent server. 0 when it ran, 1 when it already runs
  // and `restart` is false.
  static int StartupPassive(bool restart);
  // Stores the graph type words of this process.
  static void LoadTypes();

  // --- Logging ------------------------------------------------------------

  // Logs one line of the calling program: source 3 "Client", the text
  // prefixed by this process's slot ("%i %s"). Never fails visibly.
  static void ClientLog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
  // The process's logging client.
  static LoggerV2 m_Log;
};

// Frees the aquirer threads' host-name cache of this process.
void FreeHostCache();
