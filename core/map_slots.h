// The records of the shared maps: one GlobalMapSlot per loaded target in the
// global map, one ThreadMapSlot per aquirer in the thread map, and the
// HistoryItem of every target's history ring.
//
// Processes of different builds map these at once, so the layouts are binding
// (little-endian, every offset below checked at compile time). A slot's index
// in its map is its *sequence id*; -1 means none.
//
// How it differs from Windows: the fields that hold an event, a thread or a
// socket handle there (StopEvent, AbandonEvent, WakeEvent, ThreadHandle,
// ScriptContext, AgentSocket) hold 4-byte markers here; the real objects stay
// in per-process tables of the aquirer app. ThreadHandle keeps its markers 0
// (not running), -1 (start requested) and -2 (passive aquirer).
//
// A global slot that its target leaves (its aquirer stopped, the aquirer app
// handed over or died) keeps that target's ring and summary state and names
// the target in FreedTargetId, so the target gets the same slot, ring and
// history back when it runs again; another target takes such a slot only
// when no never-used one is free, and then gets a new ring.
//
// Every change of a slot's FreedTargetId adds one to Unused1044 of slot 0,
// the slot assignment stamp: a process that indexes the slots by
// FreedTargetId builds its index again when the stamp moved under it.
//
// Every change of a slot's TargetId adds one to Unused1044 of slot 1, the
// target stamp: a process that indexes the slots by TargetId (the look-ups
// of a target's slot) builds its index again when the stamp moved under it.
//
// Unused1044 of slot 2 holds kMapsLayoutStamp once a new global map's slots
// are all set free: a map kept from an earlier run (see
// maps::keepMapsOfEarlierRun) is taken up again only when it carries the
// stamp of this build's layouts.
//
// SummaryState[0].Unused12 (low half) and Unused52 (high half) of every slot
// hold the identity stamp of the target its ring was made for, or
// kFreshRingStamp for a ring no target has claimed yet
// (core/target_identity.h): a target takes up only a ring of its own.
//
// Between processes the slots are read and written without a lock, each field
// by its single writer; fields that several processes change (MapUsers) or
// that a reader polls while the writer moves it (RingHead) go through
// std::atomic_ref.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/sample_value.h"
#include "core/summary_file.h"

// Spare slots beyond the configured counts in both maps.
inline constexpr int kMapSpareSlots = 1000;
// Ring length when a target's record gives none or one above kMaxHistorySize.
inline constexpr int kDefaultHistorySize = 360;
inline constexpr int kMaxHistorySize = 8096;

// The layouts of this file, as slot 2 of a global map records them. Change
// the version whenever a layout here changes: maps and rings kept from a
// run of another layout are then made afresh.
inline constexpr uint32_t kMapsLayoutVersion = 1;
inline constexpr uint32_t kMapsLayoutStamp = 0x4B4C0000u | (kMapsLayoutVersion << 12) | 1312u;

// One target of the global map (1312 bytes).
struct GlobalMapSlot {
  int32_t TargetId;                  //    0: -1 = free slot
  int32_t AquirerId;                 //    4: -1 none
  int32_t AquirerSeqId;              //    8: thread-map slot of the aquirer
  int32_t RingHead;                  //   12: next history item to write
  int32_t RingSize;                  //   16: items in the history ring
  char InfoText[1024];               //   20: status text of the last result, NUL-terminated
  uint32_t Unused1044;               // 1044: slots 0, 1 and 2: the assignment, target and layout stamps (above)
  ::SummaryState SummaryState[4];    // 1048: summary levels 1-4 (alarm summary: level 1)
  uint32_t AlarmCount;               // 1272: samples in the current non-OK condition
  int32_t FreedTargetId;             // 1276: while free, the target whose ring the slot keeps; -1 none
  int64_t LastRoundTime;             // 1280: seconds since 1970
  uint8_t MapUsers;                  // 1288: bit n while app slot n maps the ring
  uint8_t Unused1289[3];             // 1289
  uint32_t Uptime[3];                // 1292: seconds in OK, Critical, Warning
  uint32_t LastAlarmTime;            // 1304: tick / 1000 of the last alarm evaluation
  int32_t HostCheckValue;            // 1308
};
static_assert(sizeof(GlobalMapSlot) == 1312);
static_assert(offsetof(GlobalMapSlot, TargetId) == 0);
static_assert(offsetof(GlobalMapSlot, AquirerId) == 4);
static_assert(offsetof(GlobalMapSlot, AquirerSeqId) == 8);
static_assert(offsetof(GlobalMapSlot, RingHead) == 12);
static_assert(offsetof(GlobalMapSlot, RingSize) == 16);
static_assert(offsetof(GlobalMapSlot, InfoText) == 20);
static_assert(offsetof(GlobalMapSlot, Unused1044) == 1044);
static_assert(offsetof(GlobalMapSlot, SummaryState) == 1048);
static_assert(offsetof(GlobalMapSlot, AlarmCount) == 1272);
static_assert(offsetof(GlobalMapSlot, FreedTargetId) == 1276);
static_assert(offsetof(GlobalMapSlot, LastRoundTime) == 1280);
static_assert(offsetof(GlobalMapSlot, MapUsers) == 1288);
static_assert(offsetof(GlobalMapSlot, Unused1289) == 1289);
static_assert(offsetof(GlobalMapSlot, Uptime) == 1292);
static_assert(offsetof(GlobalMapSlot, LastAlarmTime) == 1304);
static_assert(offsetof(GlobalMapSlot, HostCheckValue) == 1308);
static_assert(std::is_trivially_copyable_v<GlobalMapSlot>);
static_assert(std::is_standard_layout_v<GlobalMapSlot>);

// Thread-map Signal values.
inline constexpr int32_t kSignalStop = 0;
inline constexpr int32_t kSignalRun = 1;
inline constexpr int32_t kSignalReload = 2;
inline constexpr int32_t kSignalCheckNow = 3;
// ThreadHandle markers.
inline constexpr int32_t kThreadNotRunning = 0;
inline constexpr int32_t kThreadStartRequested = -1;
inline constexpr int32_t kThreadPassive = -2;

// One aquirer of the thread map (48 bytes).
struct ThreadMapSlot {
  int32_t StopEvent;      //  0: marker of the stop event
  int32_t AbandonEvent;   //  4: marker of the abandon event
  int32_t WakeEvent;      //  8: marker of the wake event
  int32_t AquirerId;      // 12: -1 = free slot
  int32_t Word16;         // 16: always 0; GetThreadState's first result
  int32_t Signal;         // 20: 0 stop, 1 run, 2 reload, 3 immediate check
  int32_t ThreadHandle;   // 24: 0, -1 start requested, -2 passive, else the thread's marker
  int32_t Word28;         // 28: cleared when an aquirer starts
  int32_t AvgRoundTime;   // 32: ms
  int32_t ScriptContext;  // 36: marker of the running script
  int32_t AgentSocket;    // 40: passive aquirer's data socket marker
  int32_t Mode;           // 44: 0-2; 2 when unknown
};
static_assert(sizeof(ThreadMapSlot) == 48);
static_assert(offsetof(ThreadMapSlot, StopEvent) == 0);
static_assert(offsetof(ThreadMapSlot, AbandonEvent) == 4);
static_assert(offsetof(ThreadMapSlot, WakeEvent) == 8);
static_assert(offsetof(ThreadMapSlot, AquirerId) == 12);
static_assert(offsetof(ThreadMapSlot, Word16) == 16);
static_assert(offsetof(ThreadMapSlot, Signal) == 20);
static_assert(offsetof(ThreadMapSlot, ThreadHandle) == 24);
static_assert(offsetof(ThreadMapSlot, Word28) == 28);
static_assert(offsetof(ThreadMapSlot, AvgRoundTime) == 32);
static_assert(offsetof(ThreadMapSlot, ScriptContext) == 36);
static_assert(offsetof(ThreadMapSlot, AgentSocket) == 40);
static_assert(offsetof(ThreadMapSlot, Mode) == 44);
static_assert(std::is_trivially_copyable_v<ThreadMapSlot>);

// One sample of a history ring (24 bytes). A zeroed item is a sample of
// kind 0 (empty) with tick 0.
struct HistoryItem {
  SampleValueStruct Sample;  //  0
  uint32_t Tick;             // 16: millisecond tick when pushed
  uint32_t Unused20;         // 20: zero
};
static_assert(sizeof(HistoryItem) == 24);
static_assert(offsetof(HistoryItem, Sample) == 0);
static_assert(offsetof(HistoryItem, Tick) == 16);
static_assert(offsetof(HistoryItem, Unused20) == 20);
static_assert(std::is_trivially_copyable_v<HistoryItem>);
