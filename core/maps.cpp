// The global and thread maps: opening, sizing, destroying, the look-ups
// between ids and sequence ids, and the state queries.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/aquirer_data.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/target_identity.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/shm.h"
#include "platform/sync.h"

namespace {

constexpr const char *kCurrentKey = "SOFTWARE\\Keltrane\\Current\\";
constexpr const char *kNotRunning = "Aquirer Not Running";
constexpr int kDestroyTries = 10;
constexpr uint32_t kDestroySleepMs = 500;
// Target ids up to this get a look-up hint (the store's own limit).
constexpr int32_t kMaxHintedTargetId = 0xFFFFF;

template <typename... Args>
void logLine(int level, const char *format, Args... args) {
  CTargets::m_Log.Log(level, LogSourceAquirer, format, args...);
}

// This process's mappings; state().globalMapView / threadMapView mirror
// their data while mapped (the app table forgets them by clearing those).
struct MapViews {
  platform::shm::SharedMap global;
  platform::shm::SharedMap thread;
  // Usable slots of each: MaxGlobalSize / MaxAvailThreads as they stood
  // when the map was opened (they change only with a new map), bounded by
  // the bytes really mapped.
  int globalSlots = 0;
  int threadSlots = 0;
  // MapId the global map was opened for; the rings of its slots carry it.
  int32_t globalMapId = 0;
  // TargetIDtoSeq's index: by target id the lowest slot whose TargetId is
  // that target, and from each slot the next higher one with the same id
  // (-1 ends a chain; a target normally has one slot, a stale copy left by
  // an aquirer that lost its thread slot makes two). Built by one pass over
  // the map; valid while the map's target stamp is the one it was built or
  // last updated at. Every use still checks the slot, so a stale entry is
  // never returned: only a miss against a stale index builds it again.
  bool targetIndexBuilt = false;
  uint32_t targetIndexStamp = 0;
  std::vector<int32_t> firstByTarget;  // by target id
  std::vector<int32_t> nextSameTarget;  // by slot
  // takeTargetSeq's index, built by one pass over the map: by FreedTargetId
  // the lowest slot holding it, and the first slot that may never have been
  // used. Valid while the map's assignment stamp is the one it was built or
  // last updated at (see map_slots.h).
  bool indexBuilt = false;
  uint32_t indexStamp = 0;
  std::vector<int32_t> keptByTarget;  // by target id: slot, or -1
  int firstUnused = 0;
};

int usableSlots(int32_t configured, const platform::shm::SharedMap &map, size_t slotSize) {
  return std::clamp(configured, 0, static_cast<int>(map.size() / slotSize));
}

// Constant-initialised: the slot look-ups under the map lock reach it
// without a guard check. Never destroyed: aquirer threads may still read
// the maps while the process runs its exit handlers.
KT_CONSTINIT ktcore::KeptForExit<MapViews> g_views;

MapViews &views() { return g_views.value; }

std::atomic<CTargets::MessageBoxHandler> g_messageBox{nullptr};

int32_t load(const int32_t &field) { return std::atomic_ref<int32_t>(const_cast<int32_t &>(field)).load(); }

bool countersBalanced(SharedAppTable *t) {
  return load(t->PostsSent) == load(t->PostsRec) && load(t->PipesSent) == load(t->PipesRec);
}

// The registry's aquirer count ("NumberThreads"); 0 when missing.
uint32_t readThreadCount() {
  platform::registry::Key key;
  if (platform::registry::openKey(platform::registry::Hive::User, kCurrentKey, key) !=
      platform::registry::Status::Success)
    return 0;
  uint32_t n = 0;
  key.readDword("NumberThreads", n);
  return n;
}

// Slot count of a map for `configured` items, or -1 when it cannot be
// represented (a map that large would fail to be created on Windows too).
int slotCount(uint64_t configured, size_t slotSize) {
  uint64_t slots = configured + kMapSpareSlots;
  if (slots > static_cast<uint64_t>(INT32_MAX) / slotSize) return -1;
  return static_cast<int>(slots);
}

// A slot passes the look-up tests of TargetIDtoSeq.
bool heldByThisApp(const GlobalMapSlot &g, int seq, int32_t targetId) {
  if (g.TargetId != targetId || g.AquirerId == -1) return false;
  ThreadMapSlot *th = ktcore::maps::threadSlot(g.AquirerSeqId);
  if (th == nullptr || th->ThreadHandle == 0) return false;
  // A slot an aquirer left without freeing it (its thread slot since taken by
  // another aquirer) is not the target's: the one its aquirer now fills is.
  if (th->AquirerId != g.AquirerId) return false;
  uint8_t users = std::atomic_ref<uint8_t>(const_cast<uint8_t &>(g.MapUsers)).load();
  if ((users & (1u << ktcore::state().AppIndex)) == 0) return false;
  return ktcore::maps::ringMapped(seq);
}

}  // namespace

namespace ktcore::maps {

int globalCount() {
  ProcessState &s = state();
  if (s.globalMapView == nullptr || views().global.data() != s.globalMapView) return 0;
  return views().globalSlots;
}

GlobalMapSlot *globalSlot(int seq) {
  if (seq < 0 || seq >= globalCount()) return nullptr;
  return static_cast<GlobalMapSlot *>(state().globalMapView) + seq;
}

int threadCount() {
  ProcessState &s = state();
  if (s.threadMapView == nullptr || views().thread.data() != s.threadMapView) return 0;
  return views().threadSlots;
}

ThreadMapSlot *threadSlot(int seq) {
  if (seq < 0 || seq >= threadCount()) return nullptr;
  return static_cast<ThreadMapSlot *>(state().threadMapView) + seq;
}

int32_t globalMapId() { return views().globalMapId; }

int32_t globalSlotTargetId(int seq) {
  GlobalMapSlot *g = globalSlot(seq);
  return g == nullptr ? -1 : g->TargetId;
}

namespace {

// Slot 1's Unused1044: the target stamp. nullptr when the map has no slot 1
// (then look-ups do not trust an index).
GlobalMapSlot *targetStampSlot() { return globalSlot(1); }

uint32_t targetStamp() {
  GlobalMapSlot *s = targetStampSlot();
  return s == nullptr ? 0 : std::atomic_ref<uint32_t>(s->Unused1044).load(std::memory_order_acquire);
}

bool indexedTargetId(int32_t targetId) { return targetId >= 0 && targetId <= kMaxHintedTargetId; }

void chainSlot(int seq, int32_t targetId) {
  MapViews &v = views();
  if (!indexedTargetId(targetId) || seq < 0 || static_cast<size_t>(seq) >= v.nextSameTarget.size()) return;
  if (v.firstByTarget.size() <= static_cast<size_t>(targetId))
    v.firstByTarget.resize(static_cast<size_t>(targetId) + 1, -1);
  int32_t *link = &v.firstByTarget[static_cast<size_t>(targetId)];
  while (*link != -1 && *link < seq) link = &v.nextSameTarget[static_cast<size_t>(*link)];
  v.nextSameTarget[static_cast<size_t>(seq)] = *link;
  *link = seq;
}

void unchainSlot(int seq, int32_t targetId) {
  MapViews &v = views();
  if (!indexedTargetId(targetId) || static_cast<size_t>(targetId) >= v.firstByTarget.size()) return;
  for (int32_t *link = &v.firstByTarget[static_cast<size_t>(targetId)]; *link != -1;
       link = &v.nextSameTarget[static_cast<size_t>(*link)]) {
    if (*link != seq) continue;
    *link = v.nextSameTarget[static_cast<size_t>(seq)];
    v.nextSameTarget[static_cast<size_t>(seq)] = -1;
    return;
  }
}

// One pass over the map. The stamp is read first: a change made during the
// pass moves it again, so the next miss passes again.
void buildTargetIndex() {
  MapViews &v = views();
  const uint32_t stamp = targetStamp();
  const int n = globalCount();
  v.firstByTarget.assign(v.firstByTarget.size(), -1);
  v.nextSameTarget.assign(static_cast<size_t>(n), -1);
  for (int i = n - 1; i >= 0; --i) {  // downwards: each chain runs from its lowest slot up
    const int32_t id = load(globalSlot(i)->TargetId);
    if (!indexedTargetId(id)) continue;
    if (v.firstByTarget.size() <= static_cast<size_t>(id)) v.firstByTarget.resize(static_cast<size_t>(id) + 1, -1);
    v.nextSameTarget[static_cast<size_t>(i)] = v.firstByTarget[static_cast<size_t>(id)];
    v.firstByTarget[static_cast<size_t>(id)] = i;
  }
  v.targetIndexBuilt = true;
  v.targetIndexStamp = stamp;
}

// Many slots' targets changed at once: this process's index goes, and other
// processes see the stamp move.
void targetsChangedInBulk() {
  if (GlobalMapSlot *s = targetStampSlot()) std::atomic_ref<uint32_t>(s->Unused1044).fetch_add(1, std::memory_order_acq_rel);
  views().targetIndexBuilt = false;
}

}  // namespace

void setSlotTarget(int seq, int32_t targetId) {
  GlobalMapSlot *g = globalSlot(seq);
  if (g == nullptr) return;
  const int32_t old = load(g->TargetId);
  if (old == targetId) return;
  std::atomic_ref<int32_t>(g->TargetId).store(targetId, std::memory_order_relaxed);
  MapViews &v = views();
  GlobalMapSlot *stampSlot = targetStampSlot();
  if (stampSlot == nullptr) return;
  const uint32_t before = std::atomic_ref<uint32_t>(stampSlot->Unused1044).fetch_add(1, std::memory_order_acq_rel);
  // Another process's change in between leaves the index to be built again.
  if (v.targetIndexBuilt && before == v.targetIndexStamp) {
    v.targetIndexStamp = before + 1;
    unchainSlot(seq, old);
    chainSlot(seq, targetId);
  } else {
    v.targetIndexBuilt = false;
  }
}

namespace {

// The lowest slot holding `targetId` that `passes`, through the target
// index where it can be trusted, else by a pass over the map.
template <typename Passes>
int slotOfTarget(int32_t targetId, Passes passes, bool &mayRebuild) {
  if (targetId < 0) return -1;  // a free slot is no target's
  const int n = globalCount();
  if (!indexedTargetId(targetId) || targetStampSlot() == nullptr) {
    for (int i = 0; i < n; ++i)
      if (passes(i)) return i;
    return -1;
  }
  MapViews &v = views();
  for (;;) {
    if (v.targetIndexBuilt && static_cast<size_t>(targetId) < v.firstByTarget.size())
      for (int i = v.firstByTarget[static_cast<size_t>(targetId)]; i != -1 && i < n;
           i = v.nextSameTarget[static_cast<size_t>(i)])
        if (passes(i)) return i;
    if (v.targetIndexBuilt && targetStamp() == v.targetIndexStamp) return -1;
    if (!mayRebuild) return -1;
    mayRebuild = false;
    buildTargetIndex();
  }
}

}  // namespace

int heldSlotOf(int32_t targetId, bool (*alsoPasses)(const GlobalMapSlot &), bool &mayRebuild, bool ringHere) {
  auto passes = [&](int i) {
    const GlobalMapSlot &g = *globalSlot(i);
    if (ringHere) return g.TargetId == targetId && historyEntryTarget(i) == targetId && ringMapped(i);
    return heldByThisApp(g, i, targetId) && (alsoPasses == nullptr || alsoPasses(g));
  };
  return slotOfTarget(targetId, passes, mayRebuild);
}

void freeAllGlobalSlots() {
  int n = globalCount();
  for (int i = 0; i < n; ++i) {
    globalSlot(i)->TargetId = -1;
    globalSlot(i)->FreedTargetId = -1;
  }
  views().indexBuilt = false;
  targetsChangedInBulk();
}

void releaseAllGlobalSlots() {
  int n = globalCount();
  for (int i = 0; i < n; ++i) {
    GlobalMapSlot *g = globalSlot(i);
    if (g->TargetId == -1) continue;
    setFreedTarget(i, g->TargetId);
    g->TargetId = -1;
    g->AquirerId = -1;
    std::atomic_ref<uint8_t>(g->MapUsers).store(0);
  }
  targetsChangedInBulk();
}

namespace {

uint32_t assignmentStamp() {
  GlobalMapSlot *first = globalSlot(0);
  return first == nullptr ? 0 : std::atomic_ref<uint32_t>(first->Unused1044).load();
}

void indexKept(int32_t targetId, int seq) {
  if (targetId < 0 || targetId > kMaxHintedTargetId) return;  // beyond: the pass finds it
  std::vector<int32_t> &kept = views().keptByTarget;
  if (kept.size() <= static_cast<size_t>(targetId)) kept.resize(static_cast<size_t>(targetId) + 1, -1);
  kept[static_cast<size_t>(targetId)] = seq;
}

// The index, built again when another process assigned slots since.
void ensureSlotIndex() {
  MapViews &v = views();
  const uint32_t stamp = assignmentStamp();
  if (v.indexBuilt && v.indexStamp == stamp) return;
  v.keptByTarget.assign(v.keptByTarget.size(), -1);
  v.firstUnused = 0;
  const int n = globalCount();
  for (int i = n - 1; i >= 0; --i) {  // downwards: the lowest slot of a target stays
    const int32_t freed = globalSlot(i)->FreedTargetId;
    if (freed != -1) indexKept(freed, i);
  }
  v.indexBuilt = true;
  v.indexStamp = stamp;
}

// The slot takeTargetSeq's pass would give, found through the index: the
// kept slot named for the target, else the next slot never used. -1 when
// the index finds neither (the pass then looks for any free slot).
int indexedSlot(int32_t targetId, bool &kept) {
  MapViews &v = views();
  const int n = globalCount();
  kept = false;
  if (targetId >= 0 && static_cast<size_t>(targetId) < v.keptByTarget.size()) {
    const int i = v.keptByTarget[static_cast<size_t>(targetId)];
    GlobalMapSlot *g = globalSlot(i);
    const int32_t entry = historyEntryTarget(i);
    if (g != nullptr && g->TargetId == -1 && g->FreedTargetId == targetId && (entry == -1 || entry == targetId)) {
      kept = true;
      return i;
    }
  }
  // A slot once taken keeps a FreedTargetId until a new map: the cursor
  // never has to look back.
  for (; v.firstUnused < n; ++v.firstUnused) {
    const int i = v.firstUnused;
    GlobalMapSlot *g = globalSlot(i);
    if (g->TargetId != -1 || g->FreedTargetId != -1) continue;
    if (std::atomic_ref<uint8_t>(g->MapUsers).load() != 0 || ringMapped(i) || historyEntryTarget(i) != -1) continue;
    return i;
  }
  return -1;
}

}  // namespace

int keptSlotOf(int32_t targetId) {
  if (targetId < 0) return -1;
  auto keeps = [targetId](int i) {
    const GlobalMapSlot *g = globalSlot(i);
    return g != nullptr && g->TargetId == -1 && g->FreedTargetId == targetId;
  };
  ensureSlotIndex();
  const std::vector<int32_t> &kept = views().keptByTarget;
  if (static_cast<size_t>(targetId) < kept.size() && keeps(kept[static_cast<size_t>(targetId)]))
    return kept[static_cast<size_t>(targetId)];
  if (targetId <= kMaxHintedTargetId) return -1;  // the index holds every such slot
  const int n = globalCount();
  for (int i = 0; i < n; ++i)
    if (keeps(i)) return i;
  return -1;
}

void setFreedTarget(int seq, int32_t targetId) {
  GlobalMapSlot *g = globalSlot(seq);
  if (g == nullptr || g->FreedTargetId == targetId) return;
  g->FreedTargetId = targetId;
  MapViews &v = views();
  const uint32_t before = std::atomic_ref<uint32_t>(globalSlot(0)->Unused1044).fetch_add(1);
  // Another process's change in between leaves the index to be built again.
  if (v.indexBuilt && before == v.indexStamp) {
    v.indexStamp = before + 1;
    indexKept(targetId, seq);
  } else {
    v.indexBuilt = false;
  }
}

namespace {

// The slot of `targetId` whose aquirer has ended while another app still
// maps its ring: that app lets the slot go only once it reads the ring's
// close, so a restart of the aquirer (or a stop and a start) comes before
// that, whatever the app's speed. Nothing of this process maps the ring, and
// the thread slot the target ran in runs its aquirer no more (or is
// `takerThread`, the thread taking it back). -1 when there is none, or when
// its ring is of another length.
int slotLeftToViewers(int32_t targetId, int ringSize, int takerThread) {
  const uint8_t own = static_cast<uint8_t>(1u << (state().AppIndex & 7));
  bool mayRebuild = true;
  auto passes = [&](int i) {
    const GlobalMapSlot &g = *globalSlot(i);
    if (load(g.TargetId) != targetId || load(g.RingSize) != ringSize) return false;
    const uint8_t users = std::atomic_ref<uint8_t>(const_cast<uint8_t &>(g.MapUsers)).load();
    if (users == 0 || (users & own) != 0 || ringMapped(i) || historyEntryTarget(i) != -1) return false;
    if (g.AquirerSeqId == takerThread) return true;
    const ThreadMapSlot *th = threadSlot(g.AquirerSeqId);
    return th == nullptr || th->AquirerId != g.AquirerId || th->ThreadHandle == kThreadNotRunning;
  };
  return slotOfTarget(targetId, passes, mayRebuild);
}

}  // namespace

int takeTargetSeq(int32_t targetId, int ringSize, std::vector<int> *unlinkLater, int takerThread, bool *takenBack) {
  if (takenBack != nullptr) *takenBack = false;
  if (!hasHistoryList()) return -1;
  if (takerThread != -1) {
    const int seq = slotLeftToViewers(targetId, ringSize, takerThread);
    if (seq != -1) {
      // This app's bit at once: the other app's late release leaves the
      // slot held, not free under the thread that took it back.
      std::atomic_ref<uint8_t>(globalSlot(seq)->MapUsers).fetch_or(static_cast<uint8_t>(1u << (state().AppIndex & 7)));
      setFreedTarget(seq, targetId);
      if (takenBack != nullptr) *takenBack = true;
      return seq;
    }
  }
  int kept = -1, unused = -1, other = -1;
  int n = globalCount();
  ensureSlotIndex();
  {
    bool isKept = false;
    const int i = indexedSlot(targetId, isKept);
    if (isKept)
      kept = i;
    else
      unused = i;
    if (i != -1) n = 0;  // found: no pass
  }
  for (int i = 0; i < n && kept == -1; ++i) {
    GlobalMapSlot *g = globalSlot(i);
    if (g->TargetId != -1) continue;
    const int32_t entry = historyEntryTarget(i);
    if (targetId != -1 && g->FreedTargetId == targetId && (entry == -1 || entry == targetId)) {
      kept = i;
      break;
    }
    if (std::atomic_ref<uint8_t>(g->MapUsers).load() != 0 || ringMapped(i) || entry != -1) continue;
    if (g->FreedTargetId == -1) {
      if (unused == -1) unused = i;
    } else if (other == -1) {
      other = i;
    }
  }
  const int seq = kept != -1 ? kept : unused != -1 ? unused : other;
  if (seq == -1) return -1;
  GlobalMapSlot *g = globalSlot(seq);
  // A ring kept for another target, or of a length this target no longer
  // has, is not this target's history: the target starts a new ring.
  // A caller taking many slots in one hold unlinks their rings together
  // before it lets the lock go.
  if (seq != kept || (!ringMapped(seq) && g->RingSize != ringSize)) {
    if (unlinkLater != nullptr)
      unlinkLater->push_back(seq);
    else
      unlinkHistoryRing(seq);
    // A new ring: the target claims it as its own (ClaimTargetHistories).
    SetSlotStamp(*g, kFreshRingStamp);
  }
  setFreedTarget(seq, targetId);
  return seq;
}

std::string globalMapName(int32_t mapId) { return "KtrSharedGlobal-" + std::to_string(mapId); }
std::string threadMapName(int32_t mapId) { return "KtrSharedThread-" + std::to_string(mapId); }
std::string historyRingName(int seq, int32_t mapId) {
  return "KtrTargetHistory" + std::to_string(seq) + "-" + std::to_string(mapId);
}
std::string historyPoolName(int32_t mapId) { return "KtrTargetHistory-" + std::to_string(mapId); }

}  // namespace ktcore::maps

namespace ktcore {

int TakeTargetSeq(int32_t targetId) {
  const int size = ReadTargetHistorySize(targetId);
  const MapsHeld held;
  return held.takeTargetSeq(targetId, size);
}

MessageBoxFunction MessageBoxHandlerOrNull() { return g_messageBox.load(); }

void ShowMessageBox(const char *text, const char *title) {
  CTargets::MessageBoxHandler h = g_messageBox.load();
  if (h != nullptr)
    h(text, title);
  else
    logLine(LogError, "%s: %s", title, text);
}

}  // namespace ktcore

using ktcore::state;
namespace maps = ktcore::maps;

void CTargets::SetMessageBoxHandler(MessageBoxHandler handler) { g_messageBox.store(handler); }

int CTargets::RegTargetCountV2() {
  using platform::registry::Status;
  SharedAppTable *t = ktcore::table();
  platform::registry::Key key;
  uint64_t total = 0;
  if (platform::registry::openKey(platform::registry::Hive::User, kCurrentKey, key) == Status::Success) {
    uint32_t threads = 0;
    key.readDword("NumberThreads", threads);
    if (threads > 0) {
      std::vector<int32_t> ids(threads);
      uint32_t want = threads * 4u;
      uint32_t size = want;
      Status st = threads > UINT32_MAX / 4u ? Status::MoreData : key.queryValue("ThreadIDs", nullptr, ids.data(), &size);
      if (st == Status::Success && size != want) st = Status::NotFound;  // a shorter list is not the list
      if (st != Status::Success) {
        ktcore::ShowMessageBox(platform::registry::toString(st), "Error");
      } else {
        for (int32_t id : ids) {
          uint32_t n = 0;
          key.readDword("Thread" + std::to_string(id) + "NumTargets", n);
          total += n;
        }
      }
    }
  }
  int count = static_cast<int>(std::min<uint64_t>(total, INT32_MAX - kMapSpareSlots));
  if (t != nullptr) t->NoTargets = count;
  return count;
}

void CTargets::GlobalMapOpen() {
  ktcore::ProcessState &s = state();
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return;
  int32_t mapId = t->MapId;
  std::string name = maps::globalMapName(mapId);
  int slots = slotCount(static_cast<uint64_t>(RegTargetCountV2()), sizeof(GlobalMapSlot));
  logLine(LogDebug, "GlobalMapOpen: Opening Global Map for %s", name.c_str());
  if (slots < 0) return;
  platform::shm::SharedMap map =
      platform::shm::SharedMap::createOrOpen(name, static_cast<size_t>(slots) * sizeof(GlobalMapSlot));
  if (!map.valid()) return;

  bool existed = map.existed();
  // A new map's slots are all written below (each set free): its pages come
  // in together, before the map lock, not in one fault per page under it (a
  // hundred thousand slots took half a second that way). A joining app's
  // start reads every slot and marks each used one as mapped by it: the same.
  // Up to four threads share a large map's pages.
  constexpr size_t kBytesPerThread = 32u << 20;
  platform::shm::prefaultWritable(map.data(), map.size(),
                                  static_cast<unsigned>(platform::sync::sharingThreads(map.size(), kBytesPerThread, 4)));
  int maxGlobal;
  {
    const ktcore::MapsHeld held;
    held.excludeRingUsers();
    views().global = std::move(map);
    s.globalMapView = views().global.data();
    if (!existed) t->MaxGlobalSize = slots;
    views().globalSlots = usableSlots(t->MaxGlobalSize, views().global, sizeof(GlobalMapSlot));
    views().globalMapId = mapId;
    views().indexBuilt = false;
    views().targetIndexBuilt = false;
    if (!existed) {
      // A new map reads as zero; every slot starts free. The layout stamp
      // comes last: a map whose creator died before it lacks the stamp and
      // is never kept for a later run.
      held.freeAllGlobalSlots();
      if (GlobalMapSlot *stamp = held.globalSlot(2))
        std::atomic_ref<uint32_t>(stamp->Unused1044).store(kMapsLayoutStamp, std::memory_order_release);
    }
    maxGlobal = t->MaxGlobalSize;
  }
  if (existed) {
    // The only app finds the map of an earlier run that CleanAppList kept,
    // with the rings of its targets.
    logLine(LogDebug, "GlobalMapOpen: NOT First time for %s Global Map, size %i", name.c_str(), maxGlobal);
  } else {
    logLine(LogDebug, "GlobalMapOpen: First time for %s Global Map, size %i", name.c_str(), maxGlobal);
  }
}

void CTargets::ThreadMapOpen() {
  ktcore::ProcessState &s = state();
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return;
  std::string name = maps::threadMapName(t->MapId);
  int slots = slotCount(readThreadCount(), sizeof(ThreadMapSlot));
  logLine(LogDebug, "ThreadMapOpen: Opening Thread Map for %s", name.c_str());
  if (slots < 0) return;
  platform::shm::SharedMap map =
      platform::shm::SharedMap::createOrOpen(name, static_cast<size_t>(slots) * sizeof(ThreadMapSlot));
  if (!map.valid()) return;

  bool existed = map.existed();
  {
    const ktcore::MapsHeld held;
    views().thread = std::move(map);
    s.threadMapView = views().thread.data();
    if (!existed) t->MaxAvailThreads = slots;
    views().threadSlots = usableSlots(t->MaxAvailThreads, views().thread, sizeof(ThreadMapSlot));
    if (!existed) {
      for (int i = 0; i < slots; ++i) held.threadSlot(i)->AquirerId = -1;
    }
  }
  if (existed && IsAppAquirer() && GetDllCount() == 1)
    logLine(LogError, "ThreadMapOpen problem, only one app but ThreadMap already open?");
}

void CTargets::InitThreadArray() {
  {
    const ktcore::MapsHeld held;
    int n = held.threadCount();
    if (n == 0) return;
    for (int i = 0; i < n; ++i) {
      ThreadMapSlot *th = held.threadSlot(i);
      th->StopEvent = 0;
      th->AbandonEvent = 0;
      th->WakeEvent = 0;
      th->Word16 = 0;
      th->Signal = 0;
      th->ThreadHandle = 0;
    }
  }
  logLine(LogDebug, "InitAquirerArray, init complete");
}

void CTargets::MapsClose() {
  ktcore::ProcessState &s = state();
  const ktcore::MapsHeld held;
  views().thread.close();
  views().threadSlots = 0;
  s.threadMapView = nullptr;
}

void CTargets::DestroyAllMaps() {
  ktcore::ProcessState &s = state();
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return;
  // wait-ok: the maps' end, after every aquirer ended
  for (int i = 0; i < kDestroyTries && !countersBalanced(t); ++i) platform::clock::sleepMs(kDestroySleepMs);
  if (!countersBalanced(t)) {
    logLine(LogError, "Destroy Maps, Messages out of sync, PostsSent %i, PostsRec %i, PipesSent %i, PipesRec %i",
            load(t->PostsSent), load(t->PostsRec), load(t->PipesSent), load(t->PipesRec));
    std::atomic_ref<int32_t>(t->PostsSent).store(0);
    std::atomic_ref<int32_t>(t->PostsRec).store(0);
    std::atomic_ref<int32_t>(t->PipesSent).store(0);
    std::atomic_ref<int32_t>(t->PipesRec).store(0);
  }
  // Windows drops a mapping with its last handle. Here the last app removes
  // the thread map only: the global map and the history rings stay while
  // the machine runs, so the next app's CleanAppList finds every target's
  // ring again (maps::keepMapsOfEarlierRun) or sweeps them when they no
  // longer fit.
  bool lastApp = GetDllCount() <= 1;
  {
    const ktcore::MapsHeld held;
    held.excludeRingUsers();
    if (lastApp && views().thread.valid()) platform::shm::SharedMap::unlink(views().thread.name());
    for (platform::shm::SharedMap *m : {&views().global, &views().thread}) m->close();
    views().globalSlots = 0;
    views().threadSlots = 0;
    views().indexBuilt = false;
    views().keptByTarget = {};
    views().targetIndexBuilt = false;
    views().firstByTarget = {};
    views().nextSameTarget = {};
    s.globalMapView = nullptr;
    s.threadMapView = nullptr;
    maps::closeRingPool();
    t->NoTargets = 0;
    t->NoThreads = 0;
  }
  t->MapsNew = 1;
}

int CTargets::FindNextTargetSeqID() {
  const ktcore::MapsHeld held;
  if (!held.hasHistoryList()) return -1;
  int n = held.globalCount();
  for (int i = 0; i < n; ++i) {
    GlobalMapSlot *g = held.globalSlot(i);
    if (g->TargetId != -1 || std::atomic_ref<uint8_t>(g->MapUsers).load() != 0) continue;
    if (held.ringMapped(i) || held.historyEntryTarget(i) != -1) continue;
    return i;
  }
  return -1;
}

int CTargets::FindNextThreadSeqID() {
  const ktcore::MapsHeld held;
  return ktcore::maps::freeThreadSeqLocked();
}

int ktcore::maps::freeThreadSeqLocked() {
  if (globalCount() == 0) return -1;
  int n = threadCount();
  for (int i = 0; i < n; ++i) {
    ThreadMapSlot *th = threadSlot(i);
    if (th->ThreadHandle == 0 && th->Signal == 0) return i;
  }
  return -1;
}

int CTargets::TargetIDtoSeq(int32_t targetId) {
  const ktcore::MapsHeld held;
  if (!held.hasHistoryList()) return -1;
  bool mayRebuild = true;
  return maps::heldSlotOf(targetId, nullptr, mayRebuild);
}

void CTargets::TargetIDstoSeqs(std::span<const int32_t> targetIds, std::span<int32_t> seqIds) {
  constexpr size_t kPart = 512;
  const size_t count = std::min(targetIds.size(), seqIds.size());
  for (size_t from = 0; from < count; from += kPart) {
    const size_t to = std::min(count, from + kPart);
    const ktcore::MapsHeld held;
    const bool listed = held.hasHistoryList();
    bool mayRebuild = true;
    for (size_t k = from; k < to; ++k) seqIds[k] = listed ? maps::heldSlotOf(targetIds[k], nullptr, mayRebuild) : -1;
  }
}

int CTargets::TargetIDtoSeq(int count, const int32_t *targetIds, int32_t *seqIds) {
  const ktcore::MapsHeld held;
  if (targetIds == nullptr || seqIds == nullptr || !held.hasHistoryList() || held.globalCount() == 0 ||
      held.threadCount() == 0)
    return 0;
  // One pass over the map at most for the whole list: the answers stand as
  // of that pass.
  bool mayRebuild = true;
  auto signalled = [](const GlobalMapSlot &g) { return maps::threadSlot(g.AquirerSeqId)->Signal != 0; };
  int found = 0;
  for (int k = 0; k < count; ++k) {
    seqIds[k] = maps::heldSlotOf(targetIds[k], signalled, mayRebuild);
    if (seqIds[k] != -1) ++found;
  }
  return found;
}

int CTargets::GraphSeqIDs(int count, const int32_t *targetIds, int32_t *seqIds) {
  if (targetIds == nullptr || seqIds == nullptr) return 0;
  // Targets whose slot keeps their ring while their aquirer is stopped:
  // their rings are mapped only once the store says the ring is theirs.
  std::vector<std::pair<int, int>> keptRings;
  int found = 0;
  {
    const ktcore::MapsHeld held;
    if (!held.hasHistoryList() || held.globalCount() == 0) return 0;
    bool mayRebuild = true;
    auto signalled = [](const GlobalMapSlot &g) { return maps::threadSlot(g.AquirerSeqId)->Signal != 0; };
    for (int k = 0; k < count; ++k) {
      seqIds[k] = held.threadCount() == 0 ? -1 : maps::heldSlotOf(targetIds[k], signalled, mayRebuild);
      // Its aquirer stopped without giving the slot up yet: the ring this
      // process maps still holds its history.
      if (seqIds[k] == -1) seqIds[k] = maps::heldSlotOf(targetIds[k], nullptr, mayRebuild, true);
      // Its aquirer stopped (a remote agent that went away) and the slot keeps
      // its ring for when it runs again: the graph reads that ring, when it
      // is this target's (another target of the same id made it otherwise).
      if (seqIds[k] == -1) {
        const int kept = maps::keptSlotOf(targetIds[k]);
        if (kept != -1) keptRings.emplace_back(k, kept);
      }
      if (seqIds[k] != -1) ++found;
    }
  }
  if (keptRings.empty()) return found;
  std::vector<uint64_t> stamps;
  {
    platform::registry::Key current;
    if (!ktcore::OpenCurrentSettings(current)) return found;
    for (const auto &[k, kept] : keptRings) stamps.push_back(ktcore::ReadTargetStamp(current, targetIds[k]));
  }
  const ktcore::MapsHeld held;
  for (size_t i = 0; i < keptRings.size(); ++i) {
    const auto [k, kept] = keptRings[i];
    const GlobalMapSlot *g = held.globalSlot(kept);
    // A ring no target claimed yet holds no samples of another target.
    if (g == nullptr || (ktcore::SlotStamp(*g) != stamps[i] && ktcore::SlotStamp(*g) != ktcore::kFreshRingStamp))
      continue;
    seqIds[k] = maps::mapKeptRing(kept, targetIds[k]);
    if (seqIds[k] != -1) ++found;
  }
  return found;
}

bool CTargets::VerifyGraphSeqIDs(int count, const int32_t *targetIds, const int32_t *seqIds) {
  if (targetIds == nullptr || seqIds == nullptr || count < 0) return false;
  std::vector<int32_t> now(static_cast<size_t>(count), -1);
  GraphSeqIDs(count, targetIds, now.data());
  return std::equal(now.begin(), now.end(), seqIds);
}

void CTargets::SeqToTargetID(int count, int32_t *targetIds, const int32_t *seqIds) {
  if (targetIds == nullptr || seqIds == nullptr) return;
  const ktcore::MapsHeld held;
  for (int k = 0; k < count; ++k) targetIds[k] = held.globalSlotTargetId(seqIds[k]);
}

int CTargets::SeqToThreadID(int threadSeq) {
  const ktcore::MapsHeld held;
  ThreadMapSlot *th = held.threadSlot(threadSeq);
  return th == nullptr ? -1 : th->AquirerId;
}

namespace {
// ThreadIDToSeq under the map lock.
int threadSeqOf(int32_t aquirerId) {
  int n = maps::threadCount();
  for (int i = 0; i < n; ++i) {
    if (maps::threadSlot(i)->AquirerId == aquirerId) return i;
  }
  return -1;
}
}  // namespace

int CTargets::ThreadIDToSeq(int32_t aquirerId) {
  const ktcore::MapsHeld held;
  return threadSeqOf(aquirerId);
}

bool CTargets::VerifySeqIDs(int count, const int32_t *targetIds, const int32_t *seqIds) {
  if (targetIds == nullptr || seqIds == nullptr) return false;
  const ktcore::MapsHeld held;
  for (int k = 0; k < count; ++k) {
    GlobalMapSlot *g = held.globalSlot(seqIds[k]);
    if (g == nullptr || !held.hasHistoryList() || held.threadCount() == 0) return false;
    if (g->TargetId == -1 || g->TargetId != targetIds[k]) return false;
    int32_t listed = held.historyEntryTarget(seqIds[k]);
    if (listed != -1 && listed != targetIds[k]) return false;
    ThreadMapSlot *th = held.threadSlot(g->AquirerSeqId);
    if (th == nullptr || th->ThreadHandle == 0) return false;
  }
  return true;
}

bool CTargets::VerifySeqID(int32_t, int) { return true; }

int CTargets::GetTargetUptime(int seqId, uint32_t uptime[3]) {
  const ktcore::MapsHeld held;
  GlobalMapSlot *g = held.globalSlot(seqId);
  if (g == nullptr || uptime == nullptr) return 1;
  for (int i = 0; i < 3; ++i) uptime[i] = g->Uptime[i];
  return 0;
}

void CTargets::GetTargetInfoStr(int seqId, const char *&text) {
  const ktcore::MapsHeld held;
  GlobalMapSlot *g = held.globalSlot(seqId);
  text = (g == nullptr || g->TargetId == -1) ? kNotRunning : g->InfoText;
}

void CTargets::DeleteTargetInfoStr(const char *) {}

void CTargets::GetTargetAlarmInfo(int seqId, uint32_t &alarmCount, int64_t &lastRoundTime) {
  const ktcore::MapsHeld held;
  GlobalMapSlot *g = held.globalSlot(seqId);
  alarmCount = g == nullptr ? 0 : g->AlarmCount;
  lastRoundTime = g == nullptr ? 0 : g->LastRoundTime;
}

int CTargets::GetMaxAvailThreads() {
  SharedAppTable *t = ktcore::table();
  return t == nullptr ? 0 : t->MaxAvailThreads;
}

int CTargets::GetNoThreads() {
  SharedAppTable *t = ktcore::table();
  return t == nullptr ? 0 : t->NoThreads;
}

int CTargets::GetNoTargets() {
  SharedAppTable *t = ktcore::table();
  return t == nullptr ? 0 : t->NoTargets;
}

void CTargets::GetMax(int &targets, int &threads) {
  targets = GetNoTargets();
  threads = GetNoThreads();
}

bool CTargets::IsThreadActive(int threadSeq) {
  const ktcore::MapsHeld held;
  ThreadMapSlot *th = held.threadSlot(threadSeq);
  return th != nullptr && th->ThreadHandle != kThreadNotRunning && th->ThreadHandle != kThreadStartRequested;
}

int CTargets::GetThreadState(int32_t aquirerId, int32_t &word16, uint32_t &mode) {
  mode = 2;
  word16 = 0;
  const ktcore::MapsHeld held;
  ThreadMapSlot *th = held.threadSlot(threadSeqOf(aquirerId));
  if (th == nullptr) return 4;
  mode = static_cast<uint32_t>(th->Mode);
  word16 = th->Word16;
  if (th->ThreadHandle == kThreadNotRunning) return 4;
  // The thread map of an aquirer app that stands still or is gone still
  // says its threads run: this app's watch knows better.
  if (th->Signal == kSignalRun || th->Signal == kSignalCheckNow) {
    switch (ktcore::GetPollingHealth()) {
      case ktcore::PollingHealth::stalled: return 6;
      case ktcore::PollingHealth::lost: return 4;
      case ktcore::PollingHealth::ok: break;
    }
  }
  switch (th->Signal) {
    case kSignalRun: return 1;
    case kSignalStop: return 2;
    case kSignalReload: return 3;
    case kSignalCheckNow: return 5;
    default: return 0;
  }
}

bool CTargets::DirtyThreadTest(int32_t aquirerId) {
  const ktcore::MapsHeld held;
  int seq = threadSeqOf(aquirerId);
  if (seq == -1) return false;
  ThreadMapSlot *th = held.threadSlot(seq);
  return th == nullptr || th->ThreadHandle != 0;
}

bool CTargets::DirtyTargetTest(int32_t targetId) {
  int seq = TargetIDtoSeq(targetId);
  if (seq == -1) return false;
  int32_t aquirerId;
  {
    const ktcore::MapsHeld held;
    GlobalMapSlot *g = held.globalSlot(seq);
    if (g == nullptr || g->AquirerId == -1) return false;
    aquirerId = g->AquirerId;
  }
  return DirtyThreadTest(aquirerId);
}

void CTargets::LoadTypes() {}  // the type words are read by nothing here

namespace ktcore::hooks {

// Callers hold the map lock while they use the blocks.
SummaryState *globalSlotSummaryState(int seq) {
  GlobalMapSlot *slot = ktcore::maps::globalSlot(seq);
  return slot ? slot->SummaryState : nullptr;
}

}  // namespace ktcore::hooks
