// This process's views of the shared maps and its history list, for the
// parts of the library that read and write slots (aquirers, pipes, summary
// files). Internal to the library.
//
// Every function here expects the caller to hold the map lock
// (ktcore::state().mapLock) and never takes it itself, so it can be used
// inside a larger locked step. Pointers stay valid while the lock is held.
// Code outside this file's implementation takes the lock through MapsHeld,
// which hands out the slots only while it holds it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/shm.h"

namespace platform::registry {
class Key;
}

#include "core/app_state.h"
#include "core/map_slots.h"

namespace ktcore::maps {

// Number of usable global slots: MaxGlobalSize, bounded by what this
// process really mapped. 0 without a global map.
int globalCount();
// Global slot `seq`, or nullptr when it is outside 0..globalCount()-1 or
// there is no global map. A -1 from a free-slot search gives nullptr.
GlobalMapSlot *globalSlot(int seq);
// MapId of this process's global map (the rings of its slots carry it).
int32_t globalMapId();
// The same for the thread map (MaxAvailThreads).
int threadCount();
ThreadMapSlot *threadSlot(int seq);

// Target id of global slot `seq`, -1 when free, outside the map or without
// a map.
int32_t globalSlotTargetId(int seq);
// Marks every global slot free (target id -1) and holding no ring (a new
// global map).
void freeAllGlobalSlots();
// Marks every used global slot free, keeping its target in FreedTargetId so
// the target finds its ring again (the aquirer app that held them is gone).
// Clears every app's bit: the apps map the rings again as the targets start.
void releaseAllGlobalSlots();
// The global slot for `targetId`: the free slot that kept this target's ring,
// else a never-used free slot, else any free slot (whose old ring is then
// dropped so the target starts a new one, as when the kept ring's length is
// not `ringSize`). -1 when none is free or there is no history list. The
// first two come from an index of this process (one pass over the map when
// another process assigned slots since), not from a pass per target.
// With `takerThread` (the thread slot of the aquirer starting the target)
// first the slot the target still holds because another app maps its ring
// after its aquirer ended: taken back with its ring (`takenBack` set) and
// this app's bit.
int takeTargetSeq(int32_t targetId, int ringSize, std::vector<int> *unlinkLater = nullptr, int takerThread = -1,
                  bool *takenBack = nullptr);
// Sets slot `seq`'s TargetId (-1 frees it) and, when it changes, the map's
// target stamp, so other processes know their look-up index is out of date.
// Every write of a global slot's TargetId goes through here.
void setSlotTarget(int seq, int32_t targetId);
// The lowest global slot of `targetId` that this process holds (the tests of
// CTargets::TargetIDtoSeq) and that `alsoPasses` (when not null) accepts; -1
// when none. Found through an index of this process; a miss against an index
// older than the target stamp builds it again by one pass over the map, when
// `mayRebuild` (which it then clears: a caller looking up a list passes the
// map once at most).
// With `ringHere`, the slot passes instead when it still names the target
// and this process maps its ring for it, whether or not its aquirer runs.
int heldSlotOf(int32_t targetId, bool (*alsoPasses)(const GlobalMapSlot &), bool &mayRebuild, bool ringHere = false);
// The free slot that keeps `targetId`'s ring (FreedTargetId), -1 when none.
// Through the slot index of takeTargetSeq.
int keptSlotOf(int32_t targetId);
// Maps the existing ring of `seq`, a free slot that keeps it for `targetId`,
// for reading only (the graphs of a target whose aquirer stopped): the pulls
// read it as any ring, while the slot look-ups and assignments of this
// process see no ring there, and the target's own start maps it again as
// usual. `seq`, or -1 when the ring is gone or the slot is mapped for
// another use.
int mapKeptRing(int seq, int32_t targetId);
// Sets slot `seq`'s FreedTargetId and, when it changes, the map's slot
// assignment stamp, so other processes know their slot index is out of date.
void setFreedTarget(int seq, int32_t targetId);

// True when this process has a history list.
bool hasHistoryList();
// True when this process has the ring of global slot `seq` mapped.
bool ringMapped(int seq);
// Target id of this process's history-list entry `seq`; -1 when the entry
// holds none or lies beyond the list.
int32_t historyEntryTarget(int seq);

// CTargets::PushValueV2 with the lock held: stores `sample` stamped `tick`
// (platform::clock::coarseTickCount()) at the ring head of global slot
// `seqId` and moves the head on. 0; 1 without the slot or a history list; 2
// when this process has no view of the ring (a ring that could not be mapped
// then says so in the slot's InfoText).
int pushValueLocked(const SampleValueStruct &sample, int seqId, uint32_t tick);
// Reads the item the next push into global slot `seqId`'s ring writes,
// without the lock: a page of the ring not written before comes in now, not
// during a push that holds the lock (a round's first pushes fault in a page
// each, which held every other thread up at a start), and the item's cache
// line is loaded before the hold. Nothing when this process has no view.
void touchNextItem(int seqId);
// Makes the calling thread the one that pushes into the rings of `seqIds`
// without the lock, all in one hold of it (an aquirer at its start: its
// first push into each ring would otherwise take the lock once a target,
// a hundred thousand holds of it when every aquirer starts at once). Each
// ring's next item is read before the hold, as a push reads it.
void takeRingPushes(std::span<const int32_t> seqIds);
// Brings in every page of the rings of `seqIds` that this process can
// reach, writable, without the lock: a ring's later pushes then meet no page
// fault. Under a hypervisor that keeps its own page tables a fault costs tens
// of microseconds, and at a short refresh a ring's first hours fault in a new
// page every few pushes; brought in together the pages cost a fraction of
// that. An aquirer calls it once every aquirer of its start has ended its
// first round, not before, so that the first values of a start are not held
// up by it.
void bringRingsIn(std::span<const int32_t> seqIds);
// Reads the newest item of every ring this process maps, without the lock,
// on up to four threads, and drops it. A process's first read of a page of
// a ring costs microseconds under a hypervisor that keeps its own page
// tables, as much as a fault; a console that joins a hundred thousand
// targets reads each one's newest sample before it shows its workspaces.
// Its join's worker pays for those pages here, while the console's
// user-interface thread is still busy with the store and its windows.
void touchNewestItems();

// Ring pushes and pulls of this process run without the map lock
// (CTargets::PushValueV2, CTargets::PullValueV2): each thread marks itself
// inside one with a plain store that the lock's holder sees through a
// process-wide barrier, not with an atomic read-modify-write. A holder of the
// map lock that is about to change what they read without it (the global
// map's view and size, the history list's storage, a ring's view) calls
// excludeRingUsers() first: it returns once no thread is inside a push or
// pull, and until the hold ends every push and pull waits for the lock. Costs
// a barrier (a few microseconds) and one pass over this process's threads; a
// no-op when the kernel offers no barrier (then every push and pull takes the
// lock). Under the map lock.
void excludeRingUsers();
// Set by excludeRingUsers, cleared when the map lock's hold ends (MapsHeld).
inline KT_CONSTINIT std::atomic<uint32_t> ringUsersExcluded{0};
// The global map's slots as lock-free ring users read them: globalSlot(0)
// and globalCount() as they stood when the last exclusion ended. Every
// change of the global map's view excludes ring users, so these never name a
// view that went.
struct RingSlots {
  GlobalMapSlot *first = nullptr;
  int count = 0;
};
inline KT_CONSTINIT RingSlots ringSlots{};
// Ends an exclusion: ringSlots taken again, then the flag cleared.
void endRingExclusionSlow();
inline void endRingExclusion() {
  if (ringUsersExcluded.load(std::memory_order_relaxed) != 0) endRingExclusionSlow();
}

// Names of the shared objects of map id `mapId`.
std::string globalMapName(int32_t mapId);
std::string threadMapName(int32_t mapId);
std::string historyRingName(int seq, int32_t mapId);
// The slab pool that holds the rings of map id `mapId`: every process finds
// ring historyRingName(seq, mapId) in it by name.
std::string historyPoolName(int32_t mapId);

// This process's handle of the ring pool of the current global map (opened
// for globalCount() rings on first use); nullptr without a global map or
// when the pool cannot be opened (logged).
platform::shm::SlabPool *ringPool();
// Lets go of this process's pool handle (the global map goes); views of
// rings stay usable until their entries drop them.
void closeRingPool();
// CTargets::FindNextThreadSeqID under the map lock the caller holds.
int freeThreadSeqLocked();
// CleanAppList's step when no app lives: the global map and history rings
// of the table's MapId, left by apps that all ended (in order or killed),
// are taken up again when they fit this run: the map carries this build's
// layout stamp, is as large as the table says, and has room for the
// configured targets with half its spare slots. Then every slot is set
// free keeping its target (FreedTargetId), so each target finds its ring by
// name as it starts; the ring of a target no longer configured is removed
// with its slot's contents, and the ring of a target whose history size
// changed is removed (the target makes a new one). False when nothing fits:
// the caller then removes every map and starts a new MapId. Takes no map
// lock (no app maps anything yet); reads the registry.
bool keepMapsOfEarlierRun(SharedAppTable *t);
// Removes the ring of global slot `seq`; its bytes go to the next ring made.
bool unlinkHistoryRing(int seq);
// unlinkHistoryRing of every slot of `seqs`, with one hold of the pool's locks.
void unlinkHistoryRings(std::span<const int> seqs);
// Exchanges the history of global slots `a` and `b`: their rings' items,
// ring heads, summary states (the identity stamps with them) and alarm
// counts; who polls each slot stays. Both rings must exist and be of one
// length. False, nothing changed, otherwise. Under the map lock.
bool swapRings(int a, int b);

}  // namespace ktcore::maps

namespace ktcore {

// Holds this process's map lock for its own life and hands out the slots
// and counts of the maps, so every use of a slot stands inside a visible
// hold. Slot pointers must not outlive the guard. The map lock is the
// innermost lock of the library (see ProcessState): take no other lock
// while holding one.
class MapsHeld {
 public:
  MapsHeld() : lock_(state().mapLock) {}
  // Lock-free ring users wait for the lock again only while it is held.
  ~MapsHeld() { maps::endRingExclusion(); }
  MapsHeld(const MapsHeld &) = delete;
  MapsHeld &operator=(const MapsHeld &) = delete;

  int globalCount() const { return maps::globalCount(); }
  GlobalMapSlot *globalSlot(int seq) const { return maps::globalSlot(seq); }
  int32_t globalMapId() const { return maps::globalMapId(); }
  int threadCount() const { return maps::threadCount(); }
  ThreadMapSlot *threadSlot(int seq) const { return maps::threadSlot(seq); }
  int32_t globalSlotTargetId(int seq) const { return maps::globalSlotTargetId(seq); }
  void freeAllGlobalSlots() const { maps::freeAllGlobalSlots(); }
  void releaseAllGlobalSlots() const { maps::releaseAllGlobalSlots(); }
  int takeTargetSeq(int32_t targetId, int ringSize, std::vector<int> *unlinkLater = nullptr, int takerThread = -1,
                    bool *takenBack = nullptr) const {
    return maps::takeTargetSeq(targetId, ringSize, unlinkLater, takerThread, takenBack);
  }
  void setSlotTarget(int seq, int32_t targetId) const { maps::setSlotTarget(seq, targetId); }
  bool hasHistoryList() const { return maps::hasHistoryList(); }
  bool ringMapped(int seq) const { return maps::ringMapped(seq); }
  int32_t historyEntryTarget(int seq) const { return maps::historyEntryTarget(seq); }
  void excludeRingUsers() const { maps::excludeRingUsers(); }

 private:
  std::lock_guard<MapLock> lock_;
};

// The history size of target `targetId` from its stored record ("Target%i"
// under SOFTWARE\Keltrane\Current, int32 at offset 3160): 360 when the key or
// the record cannot be read, the record is too short to hold the field, or
// the number read as unsigned exceeds 8096. Reads the registry; takes no lock.
int ReadTargetHistorySize(int32_t targetId);
// The same through the current settings key, opened once by the caller.
int ReadTargetHistorySize(const platform::registry::Key &current, int32_t targetId);
// The global slot for target `targetId` (maps::takeTargetSeq with the
// target's history size), under the map lock it takes itself. Callers hold
// the slot-assignment lock until the slot's TargetId marks it taken.
int TakeTargetSeq(int32_t targetId);
// CTargets::AddTargetToHistoryList with the history size of the slot's target
// read already: the slot's target is marked as used by this app and its ring
// mapped (created with `historySize` items when it does not exist).
void AddTargetToHistoryList(int seqId, int historySize);
// AddTargetToHistoryList of many slots, with a few holds of the map lock and
// of the ring pool's for the whole list (the lines logged as each would). A
// size below 0, and one read for another target than the slot holds by then
// (`sizeOf`: the target `historySize` was read for, -1 whichever the slot
// holds), is the ring's own size where the slot's ring exists, else read
// from the slot's target's record. A slot that holds no target any more
// where `sizeOf` names one is passed over (a Debug line): its aquirer was
// stopped during its start; one unnamed is an Error.
struct RingStart {
  int seqId;
  int historySize;
  int32_t sizeOf = -1;
};
void AddTargetsToHistoryList(std::span<const RingStart> starts);
// The history sizes of many targets (ReadTargetHistorySize of each), read
// by up to four threads, each in one read transaction of the store: a
// joining app reads a hundred thousand of them.
std::vector<int> ReadTargetHistorySizes(std::span<const int32_t> targetIds);
// Shows a message box of the library through the handler the console set
// (CTargets::SetMessageBoxHandler), or logs the text as an Error.
void ShowMessageBox(const char *text, const char *title);
// The handler the console set, or null (for a caller that must not fall
// back on logging: the logging client itself).
using MessageBoxFunction = void (*)(const char *text, const char *title);
MessageBoxFunction MessageBoxHandlerOrNull();
}  // namespace ktcore
