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

#include "core/all_sample_value.h"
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

  // --- Calls into later parts of the library (see core/pending_calls.cpp) --

  // Server pipe of the aquirer app. 0 when its thread has its first pipe.
  static int StartupServerPipe();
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
  // Opens the aquirer app's client pipe to the app of `hWnd` and sets the
  // slot's AppPipe. 0 or 1.
  static int OpenClientPipe(int32_t hWnd);
  // Starts the passive-agent server. 0 when it ran, 1 when it already runs
  // and `restart` is false.
  static int StartupPassive(bool restart);
  // Stores the graph type words of this process.
  static void LoadTypes();

  // --- Script tests (core/script_host.cpp) --------------------------------

  // Primes the check script `file` in `language` with the arguments host,
  // "2000" and four empty texts and a 2000 ms time-out, runs "TargetFunction"
  // once and on success copies value slot 0 into `value`. 0 success, 1
  // failure; the result or error text (1024 characters) goes to `text`.
  // Blocks for the run; call from a thread that may wait.
  static int TestScriptPass(char *file, char *language, char *text, char *host, AllSampleValueStruct &value);
  // Primes `file` with six empty arguments and a 2000 ms time-out (its global
  // code runs, "TargetFunction" is not called) and releases it. The result of
  // the priming (0 or 1); its error text goes to `text`.
  static int TestScriptBasic(char *file, char *language, char *text);

  // --- Logging ------------------------------------------------------------

  // Logs one line of the calling program: source 3 "Client", the text
  // prefixed by this process's slot ("%i %s"). Never fails visibly.
  static void ClientLog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
  // The process's logging client.
  static LoggerV2 m_Log;
};
