// The cross-process table of apps.
//
// On Windows this table lives in a data section of the core library that
// every process loading the library shares. Here it is a shared map of the
// user's runtime folder, "KtrSharedAppTable", created by the first process
// that loads the library with all bytes zero except MapsNew = 1 and
// AquirerApp = -1. Its layout is fixed (193 bytes, packed, little-endian).
// Fields are read and written without a cross-process lock, as on Windows;
// the message counters and DllCount are changed through std::atomic_ref.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kMaxApps = 8;

// The bits of SharedAppTable::ListenBlocked.
inline constexpr uint8_t kListenBlockedPassiveData = 1;     // the passive data port ("PassiveTCP")
inline constexpr uint8_t kListenBlockedPassiveCommand = 2;  // the passive command port ("PassiveTCP" + 1)
inline constexpr uint8_t kListenBlockedAlerter = 4;         // the alerter server's port

#pragma pack(push, 1)
struct SharedAppTable {
  uint8_t DebugLogging;
  uint8_t LoggerReconnected;
  // Listeners of the aquirer app whose port another program holds, one bit
  // each (kListenBlocked...): set while the listener waits to try again,
  // cleared when it listens; the console shows a notice while any is set.
  uint8_t ListenBlocked;
  uint8_t Unused3;
  uint32_t LoggerStartTime;
  int32_t MapId;
  uint8_t StopServerPipe;
  uint8_t DataListenerRunning;
  uint8_t CommandListenerRunning;
  uint8_t IsShuttingDown;
  int32_t ServerPipeStopEvent;
  int32_t ServerPipeCount;
  int32_t NoTargets;
  int32_t NoThreads;
  int32_t MapsNew;
  int32_t DllCount;
  int32_t AquirerApp;
  int32_t AppWindow[kMaxApps];
  int32_t AppPipe[kMaxApps];
  int32_t AppMessageSeq[kMaxApps];
  uint8_t AppType[kMaxApps];
  int32_t MaxGlobalSize;
  int32_t MaxAvailThreads;
  int32_t ServerPipe;
  int32_t PostsSent;
  int32_t PostsRec;
  int32_t PipesSent;
  int32_t PipesRec;
  int32_t StopAllCount;
  int32_t DataSocket;
  int32_t CommandSocket;
  int32_t ReceiverCount;
  uint8_t IsStartingUp;
};
#pragma pack(pop)

static_assert(sizeof(SharedAppTable) == 193);
static_assert(offsetof(SharedAppTable, ListenBlocked) == 2);
static_assert(offsetof(SharedAppTable, LoggerStartTime) == 4);
static_assert(offsetof(SharedAppTable, MapId) == 8);
static_assert(offsetof(SharedAppTable, StopServerPipe) == 12);
static_assert(offsetof(SharedAppTable, IsShuttingDown) == 15);
static_assert(offsetof(SharedAppTable, ServerPipeStopEvent) == 16);
static_assert(offsetof(SharedAppTable, AquirerApp) == 40);
static_assert(offsetof(SharedAppTable, AppWindow) == 44);
static_assert(offsetof(SharedAppTable, AppPipe) == 76);
static_assert(offsetof(SharedAppTable, AppMessageSeq) == 108);
static_assert(offsetof(SharedAppTable, AppType) == 140);
static_assert(offsetof(SharedAppTable, MaxGlobalSize) == 148);
static_assert(offsetof(SharedAppTable, PostsSent) == 160);
static_assert(offsetof(SharedAppTable, StopAllCount) == 176);
static_assert(offsetof(SharedAppTable, ReceiverCount) == 188);
static_assert(offsetof(SharedAppTable, IsStartingUp) == 192);

// The table of this user's system, mapped on first use (creating it when no
// process has). Never null after a successful first call; returns null only
// when the runtime folder cannot be used, which is logged to stderr.
// Thread-safe.
SharedAppTable *GetSharedAppTable();

// Progress of the aquirer app, beside the table in its own shared map
// "KtrAquirerProgress" (the table's layout stays as Windows has it). Every
// joined app reads it to tell an aquirer app that lives from one whose
// process is there but hung (stopped, deadlocked). Fields are read and
// written through std::atomic_ref.
inline constexpr int kAgentsLeftInOrder = 16;
struct AquirerProgress {
  // Monotonic millisecond tick (CLOCK_MONOTONIC, the same in every process)
  // and wall-clock seconds of the aquirer app's last heartbeat (its
  // heartbeat thread ticks every second whatever its aquirers wait for), or
  // of the moment the role changed hands.
  int64_t HeartbeatTick;
  int64_t HeartbeatWall;
  // The process whose heartbeat (or take-over) set them.
  int32_t HeartbeatPid;
  // The process id of each slot's app, 0 for a free slot; written as an app
  // joins and leaves the table.
  int32_t AppPid[kMaxApps];
  int32_t Unused;
  // The aquirers a person stopped ("Stop Aquirer"), one bit per aquirer id
  // below kPersonStopIds: a take-over starts them not. Cleared by the
  // person's start and when the last app of a run is gone.
  uint64_t PersonStopped[1024];
  // Wall-clock seconds at which the service last left the table in order
  // (0 before): the consoles say that time, not when they noticed.
  int64_t ServiceLeftWall;
  // The remote agents (IPv4 addresses, network byte order; 0 a free entry)
  // that said they leave in order as their connection ended, until they log
  // on again: the consoles say their leave at Info, not as an outage.
  uint32_t AgentLeftInOrder[kAgentsLeftInOrder];
};
inline constexpr int32_t kPersonStopIds = 1024 * 64;
static_assert(sizeof(AquirerProgress) == 56 + 8192 + 8 + 4 * kAgentsLeftInOrder);

// The progress map of this user's system, mapped on first use with the
// table (null when the table cannot be mapped). Thread-safe.
AquirerProgress *GetAquirerProgress();

// Forgets this process's view so the next GetSharedAppTable() maps the table
// of the current KELTRANE_ROOT again (tests switch roots inside a process).
void ResetSharedAppTableForTesting();
