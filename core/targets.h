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
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/all_sample_value.h"
#include "core/aquirer_data.h"
#include "core/logger_v2.h"
#include "core/sample_value.h"

namespace summary {
class SummaryFile;
}
namespace platform::snmp {
class Session;
}
namespace platform::perf {
class Query;
}
struct AgentStruct;
struct SnmpVarBindList;
struct SnmpRoundTarget;
struct SnmpAlarmCalls;
namespace platform::sync {
class Event;
}
namespace ktcore::passive {
struct TargetStoreStruct;
}
struct NotificationStruct;

class CTargets {
 public:
  CTargets() {}
  ~CTargets() {}
  CTargets &operator=(const CTargets &) { return *this; }

  // --- App life cycle ---------------------------------------------------

  // The first call of every app: frees the slots of dead apps; when no app
  // lives, takes up the global map and rings of the last run if they fit,
  // else removes them and starts a new MapId. True when the aquirer app was
  // found dead (the next Startup recovers). Blocks up to 60 s on the
  // start-up barrier while another process holds it.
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
  // Acts on a run of start requests (code 3, aquirer id and mode each) read
  // one after the other, as GetAnswerToRequest does on each, and counts
  // every one in PipesRec.
  static void GetStartRequests(std::span<const std::pair<int32_t, uint32_t>> starts);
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

  // --- Aquirer threads (core/aquirer_threads.cpp) --------------------------
  //
  // Run in the aquirer app. An aquirer is one polling thread over the targets
  // of "Thread%iTargetIDs"; its thread-map slot's index is its sequence id.
  // The control operations return 0 (the Part's functions return nothing);
  // they log every failure with source "Aquirer" and never block longer than
  // their bounded waits (StopAllThreads about 10.5 s once aquirers stop
  // ending).
  //
  // How it differs from Windows: the slot's StopEvent, AbandonEvent,
  // WakeEvent and ThreadHandle hold markers; the eventfd events and the
  // threads live in this process's side table. Threads are detached and free
  // their slot themselves when they end.

  // Starts every aquirer of the registry list that does not already run,
  // each in a free thread slot (taken under the thread-slot lock) and free
  // global slots (under the slot-assignment lock); an aquirer without
  // targets is stopped and its slot freed (AquirerId -1).
  static int ThreadStartAll();
  // Applies signal 1 reload, 2 restart, 3 stop, 4 start, 5 immediate check to
  // the aquirer that owns `targetId`.
  static int TargetSignalHelper(int32_t targetId, int32_t signal);
  static int SignalThreadStop(int32_t aquirerId);
  // Starts the aquirer in `mode` (0 active, 1 five-minute, 2 off), or changes
  // the mode of a running one (a reload).
  static int SignalThreadStart(int32_t aquirerId, uint32_t mode);
  // Starts of aquirers asked for one after the other (aquirer id, mode),
  // each as SignalThreadStart does it, in their order; their thread slots are
  // taken in a few holds of the map lock instead of one hold each.
  static int SignalThreadStarts(std::span<const std::pair<int32_t, uint32_t>> starts);
  static int SignalThreadReload(int32_t aquirerId);
  // Stops the aquirer and starts it again from a restart thread that waits
  // (up to 301 x 1000 ms on platform::clock) for the old thread to end.
  static int SignalThreadRestart(int32_t aquirerId);
  // Asks every running aquirer to end; does not wait.
  static int SignalAllThreadStop();
  // Asks every aquirer thread of all MaxAvailThreads slots to end (the
  // abandon event when `abandon` is not 0: conditions stay, nothing is
  // written) and waits up to 21 x 500 ms (platform::clock) for them, that
  // wait given afresh while aquirers still end in it; then raises
  // StopAllCount.
  static int StopAllThreads(int abandon);
  static int SignalThreadImmediateCheck(int32_t aquirerId);
  static int SignalThreadModeChange(int32_t aquirerId, uint32_t mode);
  // Thread procedure of one restart; takes ownership of `request`
  // (a ktcore::RestartRequest). 0, or 1 when the thread map is gone.
  static int RestartThreadThread(void *request);
  // The wait between two rounds: 0 next round, 1 stop event, 2 abandon event
  // or thread map gone, 3 mode 2. `currentMode` starts at 5; ticks are the
  // 32-bit tick of platform::clock; `summaryTime` is the first target's
  // level-1 interval start (seconds). Blocks up to the period (real time).
  static int Sleeper(uint32_t &currentMode, int32_t aquirerSeq, uint32_t refreshRate, uint32_t &period,
                     uint32_t &roundStartTick, int64_t summaryTime);
  // Clears each target's history, drops this app from its ring users (freeing
  // the slot when no app remains) and asks every app to close its view.
  static void CleanupThreadData(int32_t aquirerSeq, int count, const int32_t *seqIds);
  // The thread procedures by source type; each takes the aquirer id (an
  // intptr_t in the pointer) and returns 0 after a normal end, 1 when it
  // bailed out.
  static int ThreadProcPerf(void *aquirerId);
  static int ThreadProcSNMP(void *aquirerId);
  static int ThreadProcScript(void *aquirerId);

  // --- Alarm evaluation (core/alarm.cpp) --------------------------------------
  //
  // Run on aquirer threads. Slot fields are touched under the map lock, never
  // held across pushes, broadcasts or action starts. Durations use the
  // 64-bit tick (platform::clock::tickCount64).

  // 0 OK, 1 Critical, 2 Warning: a no-value sample is Warning; a non-zero
  // mask compares (value as int32) & mask; the operator '!', '<', '=', '>'
  // tests critical first, then warning; any other operator is OK.
  static int AlarmState(const SampleValueStruct &value, const SampleValueStruct &warning,
                        const SampleValueStruct &critical, uint8_t op, int32_t mask);
  // Evaluates one sample of an alarm target (`condition` -2) or takes
  // `condition` as it is; keeps the condition history, uptime and AlarmCount,
  // announces a change (PipeTargetStatus) and starts the back-end actions due.
  static void HandleAlarm(bool first, const std::string &name, int32_t seqId, const SampleValueStruct &value,
                          const char *host, const SampleValueStruct &warning, const SampleValueStruct &critical,
                          uint8_t op, const char *info, bool hostTest, ktcore::ActionStoreStruct &actions,
                          uint32_t workspace, bool rate, uint8_t consolidation, int32_t mask, int condition);
  // A failed sampling round: an alarm target (role 1) becomes "Unknown" (5).
  static void HandleFailure(bool first, const std::string &name, int32_t seqId, const char *host, uint8_t role,
                            const SampleValueStruct &warning, const SampleValueStruct &critical, uint8_t op,
                            const char *info, bool hostTest, ktcore::ActionStoreStruct &actions, uint32_t workspace,
                            bool rate, uint8_t consolidation, int32_t mask);
  // Logs the condition change (source "Alarm") and broadcasts the 1320-byte
  // AlarmNotificationStruct to every app, this one included. 0 announced,
  // 1 without a global map.
  static int PipeTargetStatus(const std::string &name, int32_t seqId, const SampleValueStruct &newCondition,
                              const SampleValueStruct &oldCondition, const char *host, const char *info,
                              uint32_t workspace);
  // The word of a condition sample (a double truncated, the integer; neither
  // kind bit: "OK").
  static std::string AlarmCondToText(const SampleValueStruct &condition);
  // --- Back-end actions (core/notifications.cpp) -----------------------------

  // Copies what one run of `action` needs into a NotificationStruct (the
  // target's TargetId, InfoText and AlarmCount under the map lock), logs
  // "Starting Notification Script ..." and runs StartNotification on a new
  // detached thread. Never blocks on the run.
  static void ActionStartThread(const std::string &name, int32_t seqId, const SampleValueStruct &condition,
                                const SampleValueStruct &before, const char *host, const char *info, bool hostTest,
                                const ktcore::TargetActionStruct &action, uint32_t workspace, bool hostChanged);
  // The thread of one action run; owns and frees `notification`. Waits for
  // the host test when asked (1 s steps through platform::clock, at most
  // 360 s), then runs "DoAction" here or hands the run to the remote agent
  // (PassiveUDPStartAction). 0, or 1 when the global map vanished during
  // the host wait.
  static int StartNotification(void *notification);
  // The console's test of an action: the same run without a thread and
  // without the host wait. A local place returns RunActionScript's result
  // (the result or error text in `text`, 1024 characters); a remote one
  // PassiveUDPStartAction's (0 sent, 1 failed).
  static int TestNotification(const char *file, const char *language, const char *title, int32_t targetId,
                              const char *host, int condition, int previousCondition, char *text, const char *extras,
                              uint32_t count, const char *onHost, uint32_t actionId, int32_t workspace, bool hostTest,
                              int32_t hostState, bool hostChanged);

  // --- Script aquirer round (core/script_aquirer.cpp) -------------------------

  // Shares out one round of a script aquirer. After a good run each target
  // whose script output (0-9) names a slot gets that slot's value, its
  // InfoText "%s <value>" or "%s <UNDEF>" with the run's text, and goes to
  // HandleAlarm or HandleGauge; after a failed run every target goes to
  // HandleFailure and its InfoText becomes the error text. `scriptOutputs`
  // and the targets' arrays have one entry per target; `results` has ten.
  // 0 after a good run, 1 after a failed run or without a global map.
  static int DoScriptingV2(ktcore::AquirerTargets &targets, const std::vector<int32_t> &scriptOutputs,
                           bool firstRound, const AllSampleValueStruct *results, const char *text, int runFailed);

  // Stores the graph type words of this process (nothing reads them here).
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
  // --- Shared maps and sequence ids (core/maps.cpp) ------------------------
  //
  // The global map "KtrSharedGlobal-<MapId>" holds one GlobalMapSlot per
  // target, the thread map "KtrSharedThread-<MapId>" one ThreadMapSlot per
  // aquirer (core/map_slots.h); a slot's index is its sequence id, -1 none.
  // Both are platform::shm maps in the user's private runtime folder. Only
  // the process that creates a map sizes it; the others map the size it gave.
  // Every slot access holds this process's map lock. Absent maps never fail
  // a query: look-ups answer -1 or 0, texts "Aquirer Not Running". A sequence
  // id outside the map (a -1 from a free-slot search included) is never used
  // as an index: it reads as a free slot and writes nothing.

  // Creates or opens the global map of the current MapId with
  // (RegTargetCountV2() + 1000) slots; the creator sets MaxGlobalSize, marks
  // every slot free and then stamps the layout (map_slots.h). Leaves the
  // process without a view on failure.
  static void GlobalMapOpen();
  // The same for the thread map with ("NumberThreads" + 1000) slots and
  // MaxAvailThreads.
  static void ThreadMapOpen();
  // Clears the events, the word at 16, Signal and ThreadHandle of every
  // thread slot.
  static void InitThreadArray();
  // Unmaps this process's thread-map view.
  static void MapsClose();
  // Waits (10 x 500 ms on platform::clock) for PostsSent/PostsRec and
  // PipesSent/PipesRec to balance, resetting all four when they do not; then
  // unmaps both maps, sets NoTargets and NoThreads to 0 and MapsNew to 1.
  // When no other app is registered the thread map's name is removed too, so
  // the next ThreadMapOpen creates it anew (as Windows drops a mapping with
  // its last handle); the global map stays with the rings for the next run
  // (see the history rings below).
  static void DestroyAllMaps();
  // The number of targets configured in the registry (the "Thread%iNumTargets"
  // of every aquirer in "ThreadIDs"); also stored in NoTargets. When the
  // aquirer list cannot be read a message box "Error" says why and 0 is
  // counted.
  static int RegTargetCountV2();
  // Where the library's message boxes go (text, title). The console installs
  // one; without it the text is logged as an Error. Set it before threads run.
  using MessageBoxHandler = void (*)(const char *text, const char *title);
  static void SetMessageBoxHandler(MessageBoxHandler handler);

  // Lowest free global slot (target id -1, no map users, not held in this
  // process's history list), or -1: none free, no global map or no history
  // list. Callers must test for -1 before using the result.
  static int FindNextTargetSeqID();
  // Lowest thread slot whose ThreadHandle and Signal are 0, or -1: none
  // free, or no global or thread map.
  static int FindNextThreadSeqID();
  // The slot of a running target that this app has mapped, or -1.
  static int TargetIDtoSeq(int32_t targetId);
  // For each id: its slot as above whose aquirer is also signalled (Signal
  // not 0), else -1. The number found; 0 and nothing written without the
  // history list or either map.
  static int TargetIDtoSeq(int count, const int32_t *targetIds, int32_t *seqIds);
  // TargetIDtoSeq(int32_t) of each id, in parts of a few hundred, each part
  // in one hold of the map lock, the target index built again at most once
  // a part (a pass over a hundred thousand targets while aquirers start
  // would otherwise take the lock, and rebuild the index, once a target).
  static void TargetIDstoSeqs(std::span<const int32_t> targetIds, std::span<int32_t> seqIds);
  // TargetIDtoSeq for the graphs: a target whose aquirer stopped (a remote
  // agent that went away) gives the slot that still holds its ring, mapped
  // here for reading when this process no longer maps it, so its history is
  // drawn with the gap growing. The number found.
  static int GraphSeqIDs(int count, const int32_t *targetIds, int32_t *seqIds);
  // True when GraphSeqIDs gives `seqIds` now.
  static bool VerifyGraphSeqIDs(int count, const int32_t *targetIds, const int32_t *seqIds);
  // Each output id is the TargetId of its slot, -1 outside the map.
  static void SeqToTargetID(int count, int32_t *targetIds, const int32_t *seqIds);
  // AquirerId of thread slot `threadSeq`, -1 outside the map or without one.
  static int SeqToThreadID(int threadSeq);
  // Lowest thread slot of the aquirer, -1 when none.
  static int ThreadIDToSeq(int32_t aquirerId);
  // True when every pair names a slot that holds that target, is held by
  // this process's history list for it, and whose aquirer runs.
  static bool VerifySeqIDs(int count, const int32_t *targetIds, const int32_t *seqIds);
  // Always true.
  static bool VerifySeqID(int32_t targetId, int seqId);

  // State queries.
  // Copies the three Uptime words. 0, or 1 for a slot outside the map.
  static int GetTargetUptime(int seqId, uint32_t uptime[3]);
  // Points `text` at the slot's InfoText itself (not copied), or at
  // "Aquirer Not Running" for -1, a free slot or no map.
  static void GetTargetInfoStr(int seqId, const char *&text);
  // Does nothing: GetTargetInfoStr copies nothing.
  static void DeleteTargetInfoStr(const char *text);
  // Points `text` at the row text of a target whose history ring this
  // process could not map (the kernel's limit of mappings or memory), while
  // its slot still holds the target; null otherwise. Takes the map lock.
  static void GetRingFailureStr(int32_t targetId, const char *&text);
  // AlarmCount and LastRoundTime; zeros outside the map.
  static void GetTargetAlarmInfo(int seqId, uint32_t &alarmCount, int64_t &lastRoundTime);
  static int GetMaxAvailThreads();
  static int GetNoThreads();
  static int GetNoTargets();
  static void GetMax(int &targets, int &threads);
  // True when thread slot `threadSeq` has a ThreadHandle other than 0 and -1.
  static bool IsThreadActive(int threadSeq);
  // 4 no slot or not running, 1 running, 2 stop, 3 reload, 5 immediate
  // check signalled, 0 any other Signal; a running thread (1 or 5) is 6
  // while this app's watch finds the aquirer app stalled, and 4 while it
  // finds it gone (ktcore::GetPollingHealth). `word16` = the slot's word at 16
  // (0 without a slot), `mode` = its Mode (2 without a slot).
  static int GetThreadState(int32_t aquirerId, int32_t &word16, uint32_t &mode);
  // True when a change to the aquirer needs a reload (its thread runs).
  static bool DirtyThreadTest(int32_t aquirerId);
  static bool DirtyTargetTest(int32_t targetId);

  // --- History rings (core/history.cpp) -------------------------------------
  //
  // Every loaded target has a ring of HistoryItems, the shared map
  // "KtrTargetHistory<seq>-<MapId>", RingSize items long, written only by
  // the aquirer app at the slot's RingHead. Each process keeps a history
  // list with its view of every ring it mapped; MapUsers in the slot has a
  // bit per app holding the ring. When the last holder leaves, the slot is
  // freed and keeps the ring for its target (FreedTargetId). The rings and
  // the global map outlive the apps while the machine runs (the runtime
  // folder is memory): when every app has ended, in order or killed, the
  // next run takes them up again if they fit it (CleanAppList,
  // maps::keepMapsOfEarlierRun), else it removes them all and starts a new
  // MapId, so a map of another layout is never taken for its own.

  // This process's history list of RegTargetCountV2() + 1000 entries (it
  // grows when a slot beyond that is mapped later).
  static void OpenHistoryList();
  static void CloseHistoryList();
  // Marks this app as a user of slot `seqId`'s ring and maps it, creating the
  // ring when it does not exist (its length from the target's record).
  static void AddTargetToHistoryList(int seqId);
  // Clears app `appSlot`'s bit (0: this process's own slot), frees the slot
  // and removes the ring's name when no bit remains, and unmaps this
  // process's view of the ring.
  static void RemoveTargetFromHistoryList(int seqId, uint8_t appSlot);
  // Maps the ring of `seqId` for `targetId` with `size` items; the creator
  // zeroes it and sets RingHead 0 and RingSize.
  static void GlobalHistoryMapOpen(int seqId, int32_t targetId, int size);
  // RemoveTargetFromHistoryList(slot, appSlot) for every used slot.
  static void UnmapAllHistoryMaps(uint8_t appSlot);
  // Writes the sample and the tick at RingHead and moves the head on.
  // 0 pushed, 1 no sequence id, list or map, 2 ring not mapped here.
  static int PushValueV2(const SampleValueStruct &sample, int seqId);
  // The item `stepsBack` before the newest: 0 found; 1 not found, with the
  // sample cleared to kind 0x02 and the tick 0.
  static int PullValueV2(SampleValueStruct &sample, uint32_t &tick, int seqId, int stepsBack);
  // Zeroes the ring; RingHead stays.
  static void ClearHistory(int seqId);

  // --- Summary files (core/summary_targets.cpp) ------------------------------
  //
  // The per-target summary files of core/summary_file.h, reached by sequence
  // id: the slot's four SummaryState blocks are the engine's state. Without
  // a global map, or for a slot outside it, pushes do nothing (false).

  // Pushes to the ring (PushValueV2), then to summary levels 1-4.
  static void HandleGauge(int seqId, const SampleValueStruct &sample, bool rate, uint8_t mode);
  // Packs the pair (kind 0x20), pushes it to the ring and to levels 1-4.
  static void HandleCoord(int seqId, double first, double second);
  // kind 0 plain sample, 1 alarm summary, 2 coordinate pair.
  static bool RRDPushValue(int seqId, const SampleValueStruct &sample, uint8_t kind, bool rate, uint8_t mode);
  // Writes one record of level 1-4 or 255 (alarm summary).
  static bool RRDDoPush(int seqId, const SampleValueStruct &sample, uint8_t level);
  // Creates the level's file anew and resets its block.
  static void RRDCreate(uint8_t level, int seqId);
  // Loads the level's block of each target from its file (or creates the
  // file), for i below `count` while seqIds[i] is not -1; alarm targets
  // (alarmFlags[i] == 1) only for 255, the others only for 1-4.
  static void RRDLoadTypeV2(int count, const int32_t *seqIds, const uint8_t *alarmFlags, uint8_t level);
  // RRDLoadTypeV2 for levels 1, 2, 3, 4 and 255.
  static void RRDLoadV2(int count, const int32_t *seqIds, const uint8_t *alarmFlags);
  // Opens the level's file of the target for reading and reads its head;
  // nullptr when it is missing or not trusted. `sample` is not used. Close
  // with RRDClose.
  static summary::SummaryFile *RRDOpen(int32_t targetId, uint8_t level, SampleValueStruct &sample, int32_t &head);
  // The record `stepsBack` before the newest: counted from the slot's live
  // next index when this process maps the ring of `seqId`, else from `head`.
  // 0 found (time = low 32 bits of the record's time); 1 not found (kind 0).
  static int RRDPullValue(summary::SummaryFile *file, uint8_t level, SampleValueStruct &sample, uint32_t &time,
                          int seqId, int stepsBack, int32_t head);
  // Closes `file` (nullptr allowed). True.
  static bool RRDClose(summary::SummaryFile *file);
  // Deletes the target's five summary files.
  static void RRDClearTarget(int32_t targetId);

  // --- SNMP aquirer round (core/snmp_aquirer.cpp, types in core/snmp_aquirer.h)

  // One round of an SNMP aquirer: one GET of all the agent's bindings. After
  // a good request each target's InfoText is "Result :%I64i", "Result :%g" or
  // "Result :<UNDEF>" by its value kind, an alarm target's sample goes to
  // calls.handleAlarm and a graph target's to HandleGauge (not in the first
  // round). After a failed one every target goes to calls.handleFailure and
  // its InfoText shows the request's error text. `targets` has agent.count
  // entries. 0 after a good round, 1 after a failed round or without a
  // global map. Runs on the aquirer's thread; blocks for the request.
  static int DoSNMPV2(const AgentStruct &agent, const SnmpRoundTarget *targets, bool firstRound,
                      platform::snmp::Session &session, SnmpVarBindList &bindings, const SnmpAlarmCalls &calls);

  // --- Performance-counter aquirer round (core/perf_aquirer.cpp) --------------

  // One round of a performance-counter aquirer: one collection of every
  // counter of `query` (`handles` by list position). After a good collection
  // each target's InfoText is "Result :%I64i", "Result :%g" or "Result :UNDEF"
  // by its value kind; an alarm target's sample is evaluated and a graph
  // target's stored, from the first round on. After a failed one every target
  // goes to HandleFailure with `info` (the thread's info text, which then
  // holds the status text) and shows it as its InfoText. 0 after a good
  // round; 1 after a failed one, without a global map or without targets.
  // Runs on the aquirer's thread.
  static int DoPerfMonV2(ktcore::AquirerTargets &targets, platform::perf::Query &query,
                         const std::vector<int32_t> &handles, char *info, bool firstRound);

  // --- Passive-agent server (core/passive_*.cpp) ------------------------------
  //
  // Remote agents connect to two TCP listeners of the aquirer app: a data
  // connection to "PassiveTCP" (default 1234) and a command connection to
  // the next port; see core/passive.h for how this differs from Windows.
  // Only the aquirer app runs them. Threads: the listeners and one receiver
  // per data connection run detached; every function here may be called
  // from any thread. Store ids are indexes of the passive store.

  // Starts the server: with `restart`, stops the running one first (bounded
  // wait, 21 x 500 ms). Reads the passive settings; starts nothing unless
  // "PassiveEnabled" is 1 and the shared secret is not empty (then an Error
  // says why). 0 when it ran, 1 when it already runs and `restart` is false.
  static int StartupPassive(bool restart);
  // Does nothing (trace texts of the pipe code). Always 0.
  static int DebugToFile(const char *text, ...);
  // Clears the target's uptime in its slot (when it has one) and in the
  // registry. Always 0.
  static int UptimeReset(int32_t targetId);

  // The listeners' thread procedures: 0 when they ended, 1 when listen failed.
  static int PassivePortOpen();
  static int PassiveUDPOpen();
  // Waits 5000 ms (platform::clock), then closes the socket. 0.
  static int PassivePortRecvBad(int socket);
  // The access rule (masked compare); address in network byte order.
  static bool TestAccess(uint32_t address);
  static uint32_t ReverseDWORD(uint32_t value);
  static int AccessListFree();

  // Client list (agents that authenticated). Add: 0 added; 1 refused while
  // the address is still held by an older connection (that one is told to
  // end and 3000 ms pass first).
  static int PassiveAddClientIP(uint32_t address, int dataSocket, const char *addressText,
                                const std::shared_ptr<platform::sync::Event> &closeEvent);
  // kind 1 identifier, 2 capability, 3 module list; 1 and 3 drop the last
  // two characters of `text`. 1 when text is null or the address is absent.
  static int PassiveAddClientHostInfo(uint32_t address, const char *text, int kind);
  static int PassiveDelClientIP(int dataSocket);
  // Index of the first entry whose identifier equals `identifier` (ignoring
  // case) or whose address is `addressText`; -1 when none.
  static int PassiveFindClient(const char *addressText, const char *identifier);
  static int PassiveFreeClientInfo();
  // A dotted address unchanged, else the first address of the name. 0, or 1
  // when it does not resolve (logged).
  static int HostResolver(const char *host, std::string &out);

  // Readers of the monitoring definition and of script files.
  static int ReadAquirerHost(int32_t aquirerId, std::string &out);   // "" when none
  static int ReadAquirerAgent(int32_t aquirerId, std::string &out);  // "" when none
  static int ReadTargetScriptName(int32_t targetId, std::string &out);  // 0 or the registry status
  static int ReadTargetScriptLanguage(int32_t targetId, std::string &out);
  // The six arguments as "\"a\"^,\"b\"^,...": 0, or 1 when the record is unreadable.
  static int ReadTargetScriptArgs(int32_t targetId, std::string &out, const std::string &host, int32_t timeout);
  static int ReadActionFile(int32_t actionId, std::string &out);
  static int ReadActionLanguage(int32_t actionId, std::string &out);
  static int FillInArgs(std::string args[6], const std::string &host, int32_t timeout);
  // Characters of the file read in text mode, plus one; 0 when the path is
  // empty or the file cannot be opened.
  static int CountFileChars(const std::string &path);
  // The file's text-mode content and one LF: 0, 1 empty path, 2 unreadable.
  // Files holding a NUL are refused as unreadable.
  static int ReadTextFile(const std::string &path, std::string &text, int &length);

  // Protocol: the receiver of one data connection (thread procedure; takes
  // the socket and closes it at the end).
  static int PassivePortRecv(int dataSocket, uint32_t address);
  // Command senders: 0 sent, 1 failed (logged) or no such store.
  static int PassiveUDPSend(const char *line, const char *agent);
  static int PassiveUDPClose(const char *agent);
  static int PassiveUDPLinger(bool on, const char *agent);
  static int PassiveUDPStopThread(int32_t aquirerId);
  static int PassiveUDPImmediateCheckThread(int32_t aquirerId);
  static int PassiveUDPReloadThread(int32_t aquirerId);
  static int PassiveUDPRestartThread(int32_t aquirerId);
  static int PassiveUDPChangeMode(int32_t aquirerId, uint32_t mode);
  static int PassiveUDPStartThread(int32_t aquirerId, uint32_t mode);
  static int PassiveUDPStartAction(uint32_t actionId, const char *onHost, const NotificationStruct &notification,
                                   int32_t hostState);
  static int PassiveUDPRequestClientConnect(int32_t aquirerId);

  // The passive store of remote aquirers.
  static bool IsThreadPassive(int32_t aquirerId);
  static int PassiveZeroThreadCont(int32_t aquirerId);
  static int PassiveThreadSetupData(int32_t aquirerId, int32_t targetCount, int32_t agentSocket, uint32_t mode);
  static int PassiveFindCreateStore(int32_t aquirerId, int32_t aquirerSeqId);
  static int PassiveAddThreadToStore(int32_t aquirerId, const char *addressText, const char *identifier,
                                     int32_t agentSocket, uint32_t mode);
  static int PassiveUpdateTargetInfo(int storeId, int32_t aquirerId, int32_t aquirerSeqId);
  static int PassiveSetTargetInfo(int storeId, int targetIndex, int32_t targetId, int32_t aquirerId,
                                  int32_t aquirerSeqId);
  static int PassiveStoreFree();
  // Evaluates one feed for every target: 0, or 1 without a global map or
  // with `failureMode` not 0.
  static int DoRemote(int count, ktcore::passive::TargetStoreStruct *targets, const std::string &host,
                      bool startPending, const AllSampleValueStruct values[10], const std::string &message,
                      int failureMode);

  // --- Logging ------------------------------------------------------------

  // Logs one line of the calling program: source 3 "Client", the text
  // prefixed by this process's slot ("%i %s"). Never fails visibly.
  static void ClientLog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
  // The process's logging client.
  static LoggerV2 m_Log;
};

// Frees the aquirer threads' host-name cache of this process.
void FreeHostCache();
