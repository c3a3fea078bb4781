// The common skeleton of an aquirer thread and what a kind of aquirer (SNMP,
// performance counters, scripts) fills in. Internal to the library.
//
// RunAquirerThread runs the whole life of one aquirer thread: it finds the
// thread slot, loads the targets (core/aquirer_data.h), announces them,
// calls the kind once per round, waits between rounds (CTargets::Sleeper),
// reloads on request and, at its end, announces the targets stopped, writes
// the uptime counters back and frees its slots. A kind supplies only its own
// steps: its per-target data, opening and closing its data source, and one
// round.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/aquirer_data.h"
#include "core/sample_value.h"

namespace ktcore {

// Size of an aquirer thread's info-text buffer.
inline constexpr int kInfoTextSize = 1024;

// The log texts of one kind (all source "Aquirer"). Each takes the aquirer
// id; notAllFound also the number found and expected; endStopId also the
// start-stop id, the current StopAllCount, AquirerApp and AppIndex.
struct AquirerTexts {
  const char *start;           // Info
  const char *noSlot;          // Error
  const char *noTargets;       // Error
  const char *noneFound;       // Error: none of the targets has a global slot
  const char *notAllFound;     // Error
  const char *reload;          // Info
  const char *endStopId;       // Error
  const char *endStopRequest;  // Debug
  const char *endBadMaps;      // Error
  const char *exit;            // Info
  // Error, with the aquirer id and its thread-map slot: the thread map went
  // while the targets were announced. Kinds without it go on to their
  // rounds, which end at once.
  const char *mapsGone = nullptr;
};

// The steps of one kind of aquirer. Called on the aquirer's own thread only.
class AquirerKind {
 public:
  virtual ~AquirerKind() = default;
  // Reads the kind's own per-target data (at the start and every reload,
  // after LoadTargetSettings and the action lists).
  virtual void load(AquirerTargets &targets) = 0;
  // Opens the data source; an error text goes into `info` (kInfoTextSize).
  virtual void open(AquirerTargets &targets, char *info) = 0;
  // One round: samples every target and hands each result on
  // (DeliverSample / DeliverFailure, SetTargetInfoText).
  virtual void sample(AquirerTargets &targets, char *info, bool firstRound) = 0;
  // Closes the data source (reload and end).
  virtual void close(AquirerTargets &targets) = 0;
  // The longest one round may wait on its source: its requests' time-out
  // times their tries, a script's time-out. The target's time-out unless
  // the kind says otherwise.
  virtual uint32_t roundBudgetMs(const AquirerTargets &targets) const {
    return targets.Timeout > 0 ? static_cast<uint32_t>(targets.Timeout) : 0;
  }
};

// Runs the thread of aquirer `aquirerId`. 0 after a normal end, 1 when it
// bailed out (no slot, no targets, targets without global slots).
int RunAquirerThread(int32_t aquirerId, const AquirerTexts &texts, AquirerKind &kind);

// Helpers for a kind's round.
// Writes the target's InfoText (cut at 1023 characters) under the map lock.
void SetTargetInfoText(int32_t seqId, const char *text);
// Hands one sample of target `i` on: an alarm target is evaluated
// (CTargets::HandleAlarm), a graph target's sample is stored
// (CTargets::HandleGauge) except in the first round.
void DeliverSample(AquirerTargets &targets, size_t i, const SampleValueStruct &sample, const char *info,
                   bool firstRound);
// One graph target's result of a round, for StoreRound.
struct RoundValue {
  int32_t seqId = -1;
  SampleValueStruct sample{};
  bool store = false;      // into the ring and the summaries (not in the first round)
  bool rate = false;       // counter target
  uint8_t consolidation = 0;
  bool haveText = false;   // `text` goes into the target's InfoText
  char text[40] = {0};     // "Result :<value>" (at most 28 characters)
};
// Stores the results of a round's graph targets under one hold of the map
// lock instead of several per target: each target's InfoText and, where
// `store` is set, what CTargets::HandleGauge stores (the ring item, then the
// summaries' accumulators). The summary records that fell due are written
// after the hold. The ring items of one round carry one tick.
void StoreRound(std::span<const RoundValue> values);
// The same InfoText for every one of `seqIds`, under one hold of the map lock.
void SetTargetInfoTexts(std::span<const int32_t> seqIds, const char *text);
// One alarm target's result of a round, for DeliverAlarmRound.
struct AlarmRoundValue {
  size_t index = 0;          // the target's place in the aquirer's arrays
  SampleValueStruct sample{};
  bool failed = false;       // the request failed: as DeliverFailure (condition "Unknown")
  bool haveText = false;     // `text` goes into the target's InfoText first
  char text[40] = {0};       // "Result :<value>"
};
// DeliverSample (alarm targets) and DeliverFailure for one round of an
// aquirer's targets together: each as CTargets::HandleAlarm evaluates it,
// but the round's slot bookkeeping (InfoText, uptime, host check value,
// alarm count) is written in one hold of the map lock for the round instead
// of three holds a target, and the host check is looked up once per
// workspace. A target whose condition changed (every target in the first
// round) is pushed and announced as HandleAlarm does it. A failed value of a
// graph target is skipped, as HandleFailure skips it.
void DeliverAlarmRound(AquirerTargets &targets, std::span<const AlarmRoundValue> values, const char *info,
                       bool firstRound);
// Status changes announced together (an aquirer's start, a round's changed
// targets): each as CTargets::PipeTargetStatus announces one, the same log
// line and notification in the same order, but the notifications are built
// in one hold of the map lock, the lines written with one hold of the
// logger's lock and the notifications sent to each app in one write (a
// thousand aquirers announcing a hundred targets each at once otherwise
// queue on those locks once a target). Call send() after the targets'
// condition pushes and before anything the notification must not yet show
// (the alarm count).
class StatusAnnouncements {
 public:
  // The strings are read at send().
  void add(const std::string &name, int32_t seqId, const SampleValueStruct &newCondition,
           const SampleValueStruct &oldCondition, const char *host, const char *info, uint32_t workspace);
  void send();

 private:
  struct Change {
    const std::string *name;
    int32_t seq;
    SampleValueStruct newCondition;
    SampleValueStruct oldCondition;
    const char *host;
    const char *info;
    uint32_t workspace;
  };
  std::vector<Change> changes_;
};
// The alarm summary records of many targets at once, sample i for global
// slot i (CTargets::RRDPushValue of kind 1 each, with one hold of the map
// lock and two of the file lock for them all); slots that hold no target are
// passed over.
void PushAlarmRecords(std::span<const int32_t> seqIds, std::span<const SampleValueStruct> samples);
// A failed round for target `i` (CTargets::HandleFailure).
void DeliverFailure(AquirerTargets &targets, size_t i, const char *info, bool firstRound);

// The kinds' own steps (core/perf_aquirer.cpp, snmp_aquirer.cpp,
// script_aquirer.cpp).
std::unique_ptr<AquirerKind> MakePerfAquirer();
std::unique_ptr<AquirerKind> MakeSnmpAquirer();
std::unique_ptr<AquirerKind> MakeScriptAquirer();

// For tests: the thread procedure of source type 0-2 runs the kind `factory`
// makes instead of the built one; nullptr restores it. Set it before any
// aquirer starts.
using AquirerKindFactory = std::unique_ptr<AquirerKind> (*)();
void OverrideAquirerKind(uint8_t sourceType, AquirerKindFactory factory);
// For tests: called with the aquirer's id on the thread a start request
// launched, before it reads the aquirer's targets; an empty function for
// none. Set it while no aquirer starts.
void SetBeforeStartReadForTesting(std::function<void(int32_t)> hook);

// How many of `wanted` aquirers the process's open-file limit holds: each
// aquirer thread holds two descriptors (its event and its socket) beside a
// reserve of 128 for the rest of the process. When that is fewer than
// `wanted`, logs one Error line, "<who>: the open-file limit of L holds F of
// the W aquirers; only F are started. A limit of N runs them all.", and
// returns F; the caller starts only that many.
int AquirersTheLimitHolds(int wanted, const char *who);

// The re-entrant lock under which starters (and the passive store) find and
// mark a free thread-map slot. Taken before SlotAssignmentLock and the map
// lock. The thread that reads start requests takes only this one and the map
// lock: it never waits behind the aquirers that take their targets' slots.
std::recursive_mutex &ThreadSlotLock();
// The re-entrant lock under which starting aquirers (and the passive store,
// and a claim that moves rings between slots) find and mark free global-map
// slots for their targets. Taken before the map lock.
std::recursive_mutex &SlotAssignmentLock();
// Blocks until every aquirer thread launched so far has taken its targets'
// slots (or given up), so that a request read after a start sees the
// started aquirer's targets as it did when the starter took them itself.
// Not for an aquirer thread: it would wait on its peers.
void WaitForStartingAquirers();

// True on an aquirer thread whose stop was asked for: a round cut short by
// it (a request or a script host call ended early) delivers nothing.
bool RoundStopped();
// True on an aquirer thread whose slots a stop freed for the next start
// after it gave up waiting for the thread: the delivery helpers below then
// write nothing (the slots may be another thread's).
bool SlotHandedOver();

// The running script of a script aquirer: `stop` asks it to end (any
// thread); nullptr clears it. Sets the slot's ScriptContext marker.
void SetScriptContext(int32_t aquirerSeq, std::function<void()> stop);

// A restart: allocated by CTargets::SignalThreadRestart, freed by the
// restart thread.
struct RestartRequest {
  int32_t AquirerId;
  int32_t OldSlot;
  uint32_t Mode;
};

}  // namespace ktcore
