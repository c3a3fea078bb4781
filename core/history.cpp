// History rings: the per-process history list, mapping and releasing the
// rings, and push, pull and clear.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <pthread.h>

#include "core/app_state.h"
#include "core/aquirer_data.h"
#include "core/map_state.h"
#include "core/target_identity.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/shm.h"
#include "platform/sync.h"

namespace {

// The place of the history size in the stored target record.
constexpr uint32_t kTargetHistorySizeOffset = 3160;

template <typename... Args>
void logLine(int level, const char *format, Args... args) {
  CTargets::m_Log.Log(level, LogSourceAquirer, format, args...);
}

struct RingUser;

// One entry per global slot: this process's view of that slot's ring.
// Pushes and pulls read `view`, `viewItems` and `pusher` without the map lock
// (atomically); everything else, and every write, is under the lock.
struct HistoryMapEntry {
  platform::shm::SlabMap map;
  HistoryItem *mappedView = nullptr;  // as mapped
  HistoryItem *view = nullptr;        // the working copy push, pull and clear use
  int32_t targetId = -1;
  // Items this process can reach in its view (set before the view is).
  int viewItems = 0;
  // The ring could not be mapped here: pushes say so on the target's row.
  bool unmapped = false;
  // Mapped for the graphs only, from a free slot that keeps the ring for
  // `targetId` (maps::mapKeptRing): the look-ups and slot assignments see no
  // ring here.
  bool keptOnly = false;
  // The thread that may push into the ring without the lock (see RingUser).
  RingUser *pusher = nullptr;
  int items() const { return std::atomic_ref<int>(const_cast<int &>(viewItems)).load(std::memory_order_relaxed); }
  HistoryItem *liveView() const {
    return std::atomic_ref<HistoryItem *>(const_cast<HistoryItem *&>(view)).load(std::memory_order_acquire);
  }
  void setView(HistoryItem *v, int n) {
    std::atomic_ref<int>(viewItems).store(n, std::memory_order_relaxed);
    std::atomic_ref<HistoryItem *>(view).store(v, std::memory_order_release);
  }
};

// A thread's mark that it is inside a push or pull that runs without the map
// lock. The thread sets `active` with a plain store and reads the exclusion
// flag after it; a holder of the lock sets the flag, runs a process-wide
// barrier (so either the thread sees the flag and turns to the lock, or the
// holder sees `active`) and waits until no mark is set. That keeps the
// common push and pull free of atomic read-modify-writes, which cost more
// than the copy itself, and leaves the full fence to the rare change of the
// maps. Records are never freed: a thread's record goes to the next thread
// when it ends.
struct alignas(64) RingUser {
  std::atomic<uint32_t> active{0};
  RingUser *next = nullptr;  // all records, under ringUsersLock()
  bool taken = true;         // a live thread owns it (under ringUsersLock())
};

std::mutex &ringUsersLock() {
  static auto *m = new std::mutex;
  return *m;
}
// Head of the record list; read by excludeRingUsers under ringUsersLock().
RingUser *g_ringUsers = nullptr;

// Initial-exec: read on every push and pull, where a call to find the
// thread's block would cost as much as the copy.
__attribute__((tls_model("initial-exec"))) thread_local RingUser *t_ringUser = nullptr;

// A forked child has only the thread that forked: the marks of the others
// would hold off every exclusion in it for ever. The record list's lock is
// held across the fork, so the child gets the list whole and the lock free.
void lockRingUsersForFork() { ringUsersLock().lock(); }
void unlockRingUsersAfterFork() { ringUsersLock().unlock(); }
void clearOtherRingUsers() {
  for (RingUser *r = g_ringUsers; r != nullptr; r = r->next) {
    if (r == t_ringUser) continue;
    r->active.store(0, std::memory_order_relaxed);
    r->taken = false;
  }
  ringUsersLock().unlock();
}

// True when the kernel offers the barrier; without it nobody runs a push or
// pull without the lock.
bool lockFreeRingUse() {
  static const bool available = [] {
    if (!platform::sync::processWideBarrier()) return false;
    pthread_atfork(lockRingUsersForFork, unlockRingUsersAfterFork, clearOtherRingUsers);
    return true;
  }();
  return available;
}

// Set once the thread gave its record back: a push or pull from a later
// exit handler of the thread takes the lock.
__attribute__((tls_model("initial-exec"))) thread_local bool t_ringUserGone = false;

// Gives the thread's record back when the thread ends.
struct RingUserRelease {
  RingUser *user = nullptr;
  ~RingUserRelease() {
    t_ringUserGone = true;
    t_ringUser = nullptr;
    if (user == nullptr) return;
    std::lock_guard lock(ringUsersLock());
    user->taken = false;
  }
};

thread_local RingUserRelease t_ringUserRelease;

// This thread's record (taken on first use), or nullptr when pushes and
// pulls always take the lock. Takes ringUsersLock(), which nests inside the
// map lock.
RingUser *registerRingUser() {
  if (t_ringUserGone || !lockFreeRingUse()) return nullptr;
  RingUser *u = nullptr;
  {
    std::lock_guard lock(ringUsersLock());
    for (RingUser *r = g_ringUsers; r != nullptr && u == nullptr; r = r->next)
      if (!r->taken) u = r;
    if (u != nullptr) {
      u->taken = true;
    } else {
      u = new RingUser;
      u->next = g_ringUsers;
      g_ringUsers = u;
    }
  }
  t_ringUserRelease.user = u;
  t_ringUser = u;
  return u;
}

inline RingUser *ringUser() {
  RingUser *u = t_ringUser;
  return u != nullptr ? u : registerRingUser();
}

// Waits until `u` is outside any push or pull.
void waitIdle(const RingUser &u) {
  for (unsigned tries = 0; u.active.load(std::memory_order_acquire) != 0; ++tries) {
    if (tries < 100) {
      platform::sync::cpuRelax();
    } else {
      // Preempted inside a push: let it run.
      std::this_thread::yield();
    }
  }
}

// Marks this thread inside a lock-free push or pull for the object's life;
// entered() is false when it must take the lock instead (no record, or a
// holder of the lock excludes lock-free users). Leave it before taking the
// map lock: a holder waits for the mark to clear.
class RingUse {
 public:
  // Registers the thread when it has no record yet.
  RingUse() : RingUse(ringUser()) {}
  // Only with a record the thread already has: the push and pull leave the
  // registration to their path that takes the lock, so their common path
  // calls nothing and saves no registers.
  struct RegisteredOnly {};
  explicit RingUse(RegisteredOnly) : RingUse(t_ringUser) {}
  ~RingUse() { leave(); }
  RingUse(const RingUse &) = delete;
  RingUse &operator=(const RingUse &) = delete;
  bool entered() const { return entered_; }
  RingUser *user() const { return user_; }
  void leave() {
    if (entered_) user_->active.store(0, std::memory_order_release);
    entered_ = false;
  }

 private:
  explicit RingUse(RingUser *user) : user_(user) {
    if (user_ == nullptr) return;
    user_->active.store(1, std::memory_order_relaxed);
    // Only the compiler is held back: the excluding holder's barrier orders
    // the store before the load on this processor.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (ktcore::maps::ringUsersExcluded.load(std::memory_order_acquire) != 0)
      user_->active.store(0, std::memory_order_release);
    else
      entered_ = true;
  }

  RingUser *user_;
  bool entered_ = false;
};

// Views of rings that this process let go of, kept mapped until no
// lock-free push or pull can still use them (the next exclusion). Under the
// map lock.
std::vector<platform::shm::SlabMap> &retiredViews() {
  static auto *v = new std::vector<platform::shm::SlabMap>;
  return *v;
}
// Retired views kept before an exclusion lets them go.
constexpr size_t kMaxRetiredViews = 256;

// The rings of one map id live in one slab pool ("KtrTargetHistory-<id>"),
// so a process holds a slab mapping per 64 MB of rings, not one mapping per
// target. Views keep their slab mapped after the pool moves to a new map id.
struct RingPool {
  platform::shm::SlabPool pool;
  int32_t mapId = 0;
};
KT_CONSTINIT ktcore::KeptForExit<RingPool> g_rings;

// Row text of a target whose ring this process could not map.
constexpr const char *kNoRingText = "No history: its ring cannot be mapped (vm.max_map_count or memory)";
// Set once an Error line told of a ring that could not be mapped; a ring
// mapped again clears it, so a lasting shortage gives one line, not one per
// target.
std::atomic<bool> g_unmappedReported{false};

// Targets whose ring this process could not map, with the slot they held
// then: the console's rows ask by target id (such a target has no slot here
// that TargetIDtoSeq would find). Under the map lock; never destroyed.
std::unordered_map<int32_t, int> &unmappedTargets() {
  static auto *targets = new std::unordered_map<int32_t, int>;
  return *targets;
}

// Constant-initialised: push and pull reach it without a guard check.
// Never destroyed: aquirer threads may still push while the process runs
// its exit handlers.
KT_CONSTINIT ktcore::KeptForExit<std::vector<HistoryMapEntry>> g_storage;

std::vector<HistoryMapEntry> &storage() { return g_storage.value; }

// The list while this process has one open (the app table forgets it by
// clearing state().historyList).
std::vector<HistoryMapEntry> *historyList() {
  void *p = ktcore::state().historyList;
  return p == &storage() ? &storage() : nullptr;
}

// Entry `seq` with a view, or nullptr. Under the map lock.
HistoryMapEntry *mappedEntry(int seq) {
  std::vector<HistoryMapEntry> *list = historyList();
  if (list == nullptr || seq < 0 || seq >= static_cast<int>(list->size())) return nullptr;
  HistoryMapEntry &e = (*list)[static_cast<size_t>(seq)];
  return e.view == nullptr ? nullptr : &e;
}

int32_t atomicLoad(const int32_t &field) { return std::atomic_ref<int32_t>(const_cast<int32_t &>(field)).load(); }

uint8_t mapUsers(GlobalMapSlot &g) { return std::atomic_ref<uint8_t>(g.MapUsers).load(); }

// Ring length the slot and this process's view agree on: never beyond the
// view, whatever RingSize says.
int ringLength(const GlobalMapSlot &g, const HistoryMapEntry &e) {
  return std::clamp(atomicLoad(g.RingSize), 0, e.items());
}

int ownSlot(uint8_t appSlot) { return appSlot == 0 ? ktcore::state().AppIndex : appSlot; }

// An Error line naming the limit the ring ran into; Debug lines after it
// until a ring maps again.
void reportUnmapped(int32_t targetId, int seqId, int size, platform::shm::Error error, int sysError) {
  using platform::shm::Error;
  const int level = g_unmappedReported.exchange(true) ? LogDebug : LogError;
  if (error == Error::MapFailed || error == Error::SizeFailed) {
    logLine(level,
            "GlobalHistoryMapOpen, the history ring of TargetID {%i}, TargetSeqID %i (%i items) cannot be mapped "
            "(error %i): this process has reached the kernel's limit of mappings (vm.max_map_count = %ld) or memory "
            "is short; the target keeps no history here",
            targetId, seqId, size, sysError, platform::shm::mappingLimit());
  } else {
    logLine(level,
            "GlobalHistoryMapOpen, the history ring of TargetID {%i}, TargetSeqID %i (%i items) cannot be mapped: %s "
            "(error %i); the target keeps no history here",
            targetId, seqId, size, platform::shm::toString(error), sysError);
  }
}

void releaseRingPushes(HistoryMapEntry &e);

// Adds kNoRingText to the target's row text once.
void noteUnmapped(GlobalMapSlot &g) {
  const size_t len = strnlen(g.InfoText, sizeof g.InfoText);
  if (std::strstr(g.InfoText, kNoRingText) != nullptr) return;
  std::snprintf(g.InfoText + len, sizeof g.InfoText - len, "%s%s", len > 0 ? " - " : "", kNoRingText);
}

}  // namespace

namespace ktcore::maps {

platform::shm::SlabPool *ringPool() {
  const int32_t mapId = globalMapId();
  if (globalCount() == 0) return nullptr;
  RingPool &r = g_rings.value;
  if (!r.pool.valid() || r.mapId != mapId) {
    r.pool.close();
    r.pool = platform::shm::SlabPool::open(historyPoolName(mapId), static_cast<uint32_t>(globalCount()));
    r.mapId = mapId;
    if (!r.pool.valid()) {
      logLine(LogError, "History rings: the ring index %s cannot be opened: %s (error %i)",
              historyPoolName(mapId).c_str(), platform::shm::toString(r.pool.error()), r.pool.sysError());
      return nullptr;
    }
  }
  return &r.pool;
}

void closeRingPool() {
  g_rings.value.pool.close();
  g_rings.value.pool = platform::shm::SlabPool();
}

bool unlinkHistoryRing(int seq) {
  platform::shm::SlabPool *pool = ringPool();
  return pool != nullptr && pool->unlink(historyRingName(seq, globalMapId()));
}

void unlinkHistoryRings(std::span<const int> seqs) {
  platform::shm::SlabPool *pool = ringPool();
  if (pool == nullptr || seqs.empty()) return;
  std::vector<std::string> names;
  names.reserve(seqs.size());
  for (int seq : seqs) names.push_back(historyRingName(seq, globalMapId()));
  const std::vector<std::string_view> views(names.begin(), names.end());
  pool->unlinkMany(views);
}

bool keepMapsOfEarlierRun(SharedAppTable *t) {
  if (t == nullptr) return false;
  const int32_t mapId = t->MapId;
  const int slots = t->MaxGlobalSize;
  platform::shm::SharedMap global = platform::shm::SharedMap::open(globalMapName(mapId));
  if (!global.valid()) {
    logLine(LogInfo,
            "CleanAppList: no history of an earlier run is left to take up (the machine was started again, or its "
            "programs kept none): graphs start a fresh history");
    return false;
  }
  if (slots < 3 || global.size() < static_cast<size_t>(slots) * sizeof(GlobalMapSlot)) {
    logLine(LogInfo,
            "CleanAppList: the history of the last run (map %s) is cut short and cannot be taken up: graphs start "
            "a fresh history",
            global.name().c_str());
    return false;
  }
  auto *slot = static_cast<GlobalMapSlot *>(global.data());
  if (std::atomic_ref<uint32_t>(slot[2].Unused1044).load(std::memory_order_acquire) != kMapsLayoutStamp) {
    logLine(LogInfo,
            "CleanAppList: the history of the last run (map %s) was kept by another release of the programs in "
            "another layout and cannot be taken up: graphs start a fresh history",
            global.name().c_str());
    return false;
  }
  // The configured targets: those on an aquirer's list (a removed target
  // may keep its record). Nothing counts as removed when a list cannot be
  // read.
  platform::registry::Key key;
  bool settings = OpenCurrentSettings(key);
  std::unordered_set<int32_t> configuredIds;
  std::vector<int32_t> aquirers;
  const int threads = ReadThreadCount();
  if (settings && threads > 0 && ReadThreadIds(threads, aquirers) != 0) settings = false;
  for (int32_t a : aquirers) {
    std::vector<int32_t> ids;
    const int n = ReadThreadTargetCount(a);
    if (n > 0 && ReadThreadTargetIds(a, n, ids) != 0) settings = false;
    configuredIds.insert(ids.begin(), ids.end());
  }
  const int configured = static_cast<int>(std::min<size_t>(configuredIds.size(), INT32_MAX));
  if (configured > slots - kMapSpareSlots / 2) {
    logLine(LogInfo,
            "CleanAppList: the history of the last run (map %s, %i slots) has no room for the %i targets now "
            "configured and cannot be taken up: graphs start a fresh history",
            global.name().c_str(), slots, configured);
    return false;
  }
  platform::shm::SlabPool pool = platform::shm::SlabPool::open(historyPoolName(mapId), static_cast<uint32_t>(slots));
  if (!pool.valid()) return false;
  std::vector<std::string> names;
  // Rings that go, by why: a removed target's; one of another target under
  // the same id (both stamped, the stamps differ); one whose target the
  // store keeps no stamp for, or one kept without a stamp, so that whose
  // it is cannot be told.
  int kept = 0, gone = 0, resized = 0, foreign = 0, unstampedTargets = 0, unstampedRings = 0;
  std::vector<uint8_t> record;
  for (int i = 0; i < slots; ++i) {
    GlobalMapSlot &g = slot[i];
    if (g.TargetId != -1) g.FreedTargetId = g.TargetId;
    g.TargetId = -1;
    g.AquirerId = -1;
    std::atomic_ref<uint8_t>(g.MapUsers).store(0);
    const int32_t target = g.FreedTargetId;
    if (target == -1) continue;
    const uint64_t ringStamp = SlotStamp(g);
    const bool removed =
        settings && (!configuredIds.contains(target) || !ReadTargetRecordBytes(key, target, record));
    const uint64_t targetStamp = settings && !removed ? ReadTargetStamp(key, target) : 0;
    const bool another = settings && !removed && ringStamp != kFreshRingStamp && ringStamp != targetStamp;
    if (another) {
      if (targetStamp == 0)
        ++unstampedTargets;
      else if (ringStamp == 0)
        ++unstampedRings;
      else
        ++foreign;
    }
    if (another || removed) {
      // The target was removed, or the ring was made for another target
      // of the same id: the ring and everything its slot kept go, and the
      // slot is as a never-used one (the map's stamps it may hold stay).
      names.push_back(historyRingName(i, mapId));
      const uint32_t stamp = g.Unused1044;
      std::memset(&g, 0, sizeof g);
      g.Unused1044 = stamp;
      g.TargetId = -1;
      g.FreedTargetId = -1;
      if (removed) ++gone;
    } else if (settings && g.RingSize != ReadTargetHistorySize(key, target)) {
      names.push_back(historyRingName(i, mapId));
      ++resized;
    } else {
      ++kept;
    }
  }
  const std::vector<std::string_view> doomed(names.begin(), names.end());
  pool.unlinkMany(doomed);
  // Every process builds its slot indexes afresh.
  for (int i : {0, 1}) std::atomic_ref<uint32_t>(slot[i].Unused1044).fetch_add(1);
  logLine(LogInfo,
          "CleanAppList: the history of the last run is kept (map id %i): %i targets keep their rings, %i rings of "
          "removed targets and %i of a changed history size were freed",
          mapId, kept, gone, resized);
  if (foreign > 0)
    logLine(LogInfo,
            "CleanAppList: %i rings of the last run were made for other targets under the same ids (another layout "
            "was opened): those targets start a fresh history",
            foreign);
  if (unstampedTargets > 0)
    logLine(LogInfo,
            "CleanAppList: %i rings of the last run belong to targets the store keeps no stamp for (a store of an "
            "earlier release), so whose they are cannot be told: those targets start a fresh history",
            unstampedTargets);
  if (unstampedRings > 0)
    logLine(LogInfo,
            "CleanAppList: %i rings of the last run carry no target stamp (they were kept for targets without one), "
            "so whose they are cannot be told: those targets start a fresh history",
            unstampedRings);
  return true;
}

bool hasHistoryList() { return historyList() != nullptr; }

void endRingExclusionSlow() {
  ringSlots = RingSlots{globalSlot(0), globalCount()};
  ringUsersExcluded.store(0, std::memory_order_release);
}

void excludeRingUsers() {
  if (lockFreeRingUse() && ringUsersExcluded.load(std::memory_order_relaxed) == 0) {
    ringUsersExcluded.store(1, std::memory_order_seq_cst);
    platform::sync::processWideBarrier();
    std::lock_guard lock(ringUsersLock());
    for (RingUser *r = g_ringUsers; r != nullptr; r = r->next) waitIdle(*r);
  }
  // Nobody can be inside a view let go of before.
  retiredViews().clear();
}

bool swapRings(int a, int b) {
  GlobalMapSlot *ga = globalSlot(a), *gb = globalSlot(b);
  platform::shm::SlabPool *pool = ringPool();
  if (ga == nullptr || gb == nullptr || a == b || pool == nullptr) return false;
  platform::shm::SlabMap ra = pool->open(historyRingName(a, globalMapId()));
  platform::shm::SlabMap rb = pool->open(historyRingName(b, globalMapId()));
  if (!ra.valid() || !rb.valid() || ra.size() != rb.size() || atomicLoad(ga->RingSize) != atomicLoad(gb->RingSize))
    return false;
  // No lock-free push or pull may meet half a ring of each.
  excludeRingUsers();
  std::swap_ranges(static_cast<uint8_t *>(ra.data()), static_cast<uint8_t *>(ra.data()) + ra.size(),
                   static_cast<uint8_t *>(rb.data()));
  const int32_t head = atomicLoad(ga->RingHead);
  std::atomic_ref<int32_t>(ga->RingHead).store(atomicLoad(gb->RingHead));
  std::atomic_ref<int32_t>(gb->RingHead).store(head);
  std::swap(ga->SummaryState, gb->SummaryState);
  std::swap(ga->AlarmCount, gb->AlarmCount);
  return true;
}

bool ringMapped(int seq) {
  const HistoryMapEntry *e = mappedEntry(seq);
  return e != nullptr && !e->keptOnly;
}

int32_t historyEntryTarget(int seq) {
  std::vector<HistoryMapEntry> *list = historyList();
  if (list == nullptr || seq < 0 || seq >= static_cast<int>(list->size())) return -1;
  const HistoryMapEntry &e = (*list)[static_cast<size_t>(seq)];
  return e.keptOnly ? -1 : e.targetId;
}

int mapKeptRing(int seq, int32_t targetId) {
  std::vector<HistoryMapEntry> *list = historyList();
  const GlobalMapSlot *g = globalSlot(seq);
  if (list == nullptr || g == nullptr || g->TargetId != -1 || g->FreedTargetId != targetId) return -1;
  if (seq >= static_cast<int>(list->size())) {
    excludeRingUsers();
    list->resize(static_cast<size_t>(seq) + 1);
  }
  HistoryMapEntry &e = (*list)[static_cast<size_t>(seq)];
  if (e.view != nullptr) return e.keptOnly && e.targetId == targetId ? seq : -1;
  platform::shm::SlabPool *pool = ringPool();
  if (pool == nullptr) return -1;
  platform::shm::SlabMap map = pool->open(historyRingName(seq, globalMapId()));
  if (!map.valid()) return -1;
  e.map = std::move(map);
  e.mappedView = static_cast<HistoryItem *>(e.map.data());
  e.targetId = targetId;
  e.keptOnly = true;
  e.setView(e.mappedView, static_cast<int>(e.map.size() / sizeof(HistoryItem)));
  return seq;
}

}  // namespace ktcore::maps

namespace ktcore {

int ReadTargetHistorySize(int32_t targetId) {
  platform::registry::Key key;
  if (!OpenCurrentSettings(key)) return kDefaultHistorySize;
  return ReadTargetHistorySize(key, targetId);
}

int ReadTargetHistorySize(const platform::registry::Key &key, int32_t targetId) {
  std::vector<uint8_t> record;
  uint32_t size = 0;
  if (!ReadTargetRecordBytes(key, targetId, record, &size) || size < kTargetHistorySizeOffset + 4)
    return kDefaultHistorySize;
  uint32_t n;
  std::memcpy(&n, record.data() + kTargetHistorySizeOffset, 4);
  return n > static_cast<uint32_t>(kMaxHistorySize) ? kDefaultHistorySize : static_cast<int>(n);
}

}  // namespace ktcore

using ktcore::state;
namespace maps = ktcore::maps;

void CTargets::OpenHistoryList() {
  if (historyList() != nullptr) {
    logLine(LogError, "OpenHistoryList, Rejecting attempt to open History list, list already open");
    return;
  }
  int entries = RegTargetCountV2() + kMapSpareSlots;
  {
    const ktcore::MapsHeld held;
    held.excludeRingUsers();
    // A list the app table forgot (a fresh start in this process) holds views
    // of the old system's rings: they go with it.
    storage().clear();
    storage().resize(static_cast<size_t>(entries));
    state().historyList = &storage();
  }
  logLine(LogDebug, "OpenHistoryList, prepared for %i targets", entries);
}

void CTargets::CloseHistoryList() {
  bool had;
  {
    const ktcore::MapsHeld held;
    had = historyList() != nullptr;
  }
  if (!had) {
    logLine(LogDebug, "CloseHistoryList, List does not exist to destroy");
    return;
  }
  logLine(LogDebug, "CloseHistoryList, preparing to destroy");
  {
    const ktcore::MapsHeld held;
    held.excludeRingUsers();
    storage().clear();
    storage().shrink_to_fit();
    state().historyList = nullptr;
  }
  logLine(LogDebug, "CloseHistoryList, List Destroyed");
}

void CTargets::AddTargetToHistoryList(int seqId) { ktcore::AddTargetToHistoryList(seqId, -1); }

namespace {

// One ring to open for this process (GlobalHistoryMapOpen) and what came of
// it, logged once the map lock is gone.
struct RingOpen {
  int seqId;
  int32_t targetId;
  int size;
  enum class Outcome { failed, sameTarget, otherTarget, unmapped, created, opened } outcome = Outcome::failed;
  int32_t heldTarget = -1;
  int32_t aquirerId = -1;
  // The target the slot was asked for (RingStart::sizeOf), -1 unnamed.
  int32_t asked = -1;
  platform::shm::Error mapError = platform::shm::Error::None;
  int mapErrno = 0;
};

// Maps the rings of `opens` into this process's history list, under the map
// lock. The pool is asked for every ring not mapped yet in one call, so a
// start of a hundred targets takes the pool's locks once.
void openRingsLocked(std::span<RingOpen> opens) {
  using Outcome = RingOpen::Outcome;
  std::vector<HistoryMapEntry> *list = historyList();
  std::vector<RingOpen *> wanted, already;
  wanted.reserve(opens.size());
  for (RingOpen &r : opens) {
    GlobalMapSlot *g = maps::globalSlot(r.seqId);
    if (list == nullptr || r.seqId == -1 || r.targetId == -1 || g == nullptr) {
      r.outcome = Outcome::failed;
      continue;
    }
    // The list was counted from the registry; a map created for more
    // targets can hand out slots beyond it.
    if (r.seqId >= static_cast<int>(list->size())) {
      maps::excludeRingUsers();
      list->resize(static_cast<size_t>(r.seqId) + 1);
    }
    // A ring mapped for the graphs only goes: the target's start maps it
    // as its own (the ring may be a new one by now).
    HistoryMapEntry &entry = (*list)[static_cast<size_t>(r.seqId)];
    if (entry.keptOnly) {
      entry.setView(nullptr, 0);
      retiredViews().push_back(std::move(entry.map));
      entry.map = platform::shm::SlabMap();
      entry.mappedView = nullptr;
      entry.targetId = -1;
      entry.keptOnly = false;
    }
    // A slot mapped here already asks the pool for nothing (the pass below
    // answers it, as it does a slot named twice in the list).
    if (entry.view == nullptr) wanted.push_back(&r);
    else already.push_back(&r);
  }
  auto answerMapped = [](RingOpen &r, const HistoryMapEntry &e) {
    r.heldTarget = e.targetId;
    r.aquirerId = maps::globalSlot(r.seqId)->AquirerId;
    r.outcome = e.targetId == r.targetId ? Outcome::sameTarget : Outcome::otherTarget;
  };
  for (RingOpen *r : already) answerMapped(*r, (*list)[static_cast<size_t>(r->seqId)]);
  if (wanted.empty()) return;
  platform::shm::SlabPool *pool = maps::ringPool();
  std::vector<std::string> names;
  std::vector<platform::shm::SlabPool::MapRequest> requests;
  std::vector<platform::shm::SlabMap> opened;
  if (pool != nullptr) {
    names.reserve(wanted.size());
    requests.reserve(wanted.size());
    for (const RingOpen *r : wanted) names.push_back(maps::historyRingName(r->seqId, maps::globalMapId()));
    for (size_t i = 0; i < wanted.size(); ++i)
      requests.push_back({names[i], wanted[i]->size > 0 ? static_cast<size_t>(wanted[i]->size) * sizeof(HistoryItem) : 0});
    opened = pool->createOrOpenMany(requests);
  }
  // A push or pull that still holds a view let go of before must not meet
  // the lengths of the views set below.
  if (!retiredViews().empty()) maps::excludeRingUsers();
  for (size_t i = 0; i < wanted.size(); ++i) {
    RingOpen &r = *wanted[i];
    GlobalMapSlot *g = maps::globalSlot(r.seqId);
    HistoryMapEntry &e = (*list)[static_cast<size_t>(r.seqId)];
    // Mapped by an earlier request of the same list.
    if (e.view != nullptr) {
      answerMapped(r, e);
      continue;
    }
    platform::shm::SlabMap map = pool != nullptr ? std::move(opened[i]) : platform::shm::SlabMap();
    if (!map.valid()) {
      r.outcome = Outcome::unmapped;
      r.mapError = pool == nullptr ? g_rings.value.pool.error() : map.error();
      r.mapErrno = map.sysError();
      e.unmapped = true;
      unmappedTargets()[r.targetId] = r.seqId;
      continue;
    }
    e.unmapped = false;
    unmappedTargets().erase(r.targetId);
    e.map = std::move(map);
    e.mappedView = static_cast<HistoryItem *>(e.map.data());
    e.targetId = r.targetId;
    if (e.map.existed()) {
      r.outcome = Outcome::opened;
    } else {
      // The pool hands out a new map as zeros.
      std::atomic_ref<int32_t>(g->RingHead).store(0);
      std::atomic_ref<int32_t>(g->RingSize).store(r.size);
      r.outcome = Outcome::created;
    }
    // Last: a lock-free push or pull that sees the view sees the rest.
    e.setView(e.mappedView, static_cast<int>(e.map.size() / sizeof(HistoryItem)));
  }
}

void logRingOpen(const RingOpen &r) {
  switch (r.outcome) {
    case RingOpen::Outcome::failed:
      logLine(LogError, "GlobalHistoryMapOpen failed, HistoryList does not exist");
      break;
    case RingOpen::Outcome::sameTarget:
      logLine(LogDebug, "GlobalHistoryMapOpen, skipping for TargetID {%i}, already constructed", r.targetId);
      break;
    case RingOpen::Outcome::otherTarget:
      logLine(LogError,
              "GlobalHistoryMapOpen failed, map already open for TargetID {%i}, Request from Aquirer %i, Target %i, "
              "TargetSeq %i",
              r.heldTarget, r.aquirerId, r.targetId, r.seqId);
      break;
    case RingOpen::Outcome::unmapped:
      reportUnmapped(r.targetId, r.seqId, r.size, r.mapError, r.mapErrno);
      break;
    case RingOpen::Outcome::created:
      g_unmappedReported.store(false);
      logLine(LogDebug, "GlobalHistoryMapOpen, first time map opened for TargetID {%i}, TargetSeqID %i", r.targetId,
              r.seqId);
      break;
    case RingOpen::Outcome::opened:
      g_unmappedReported.store(false);
      logLine(LogDebug, "GlobalHistoryMapOpen, (existing) map opened for TargetID {%i}, TargetSeqID %i", r.targetId,
              r.seqId);
      break;
  }
}

}  // namespace

namespace ktcore {

void AddTargetToHistoryList(int seqId, int historySize) {
  const RingStart one{seqId, historySize};
  AddTargetsToHistoryList(std::span(&one, 1));
}

std::vector<int> ReadTargetHistorySizes(std::span<const int32_t> targetIds) {
  constexpr size_t kPerReader = 8192;
  constexpr size_t kMaxReaders = 4;
  std::vector<int> sizes(targetIds.size(), kDefaultHistorySize);
  auto read = [&](size_t from, size_t to) {
    const platform::registry::ReadSnapshot snapshot(platform::registry::Hive::User);
    platform::registry::Key current;
    if (!OpenCurrentSettings(current)) return;
    for (size_t i = from; i < to; ++i) sizes[i] = ReadTargetHistorySize(current, targetIds[i]);
  };
  platform::sync::shareOut(targetIds.size(), platform::sync::sharingThreads(targetIds.size(), kPerReader, kMaxReaders),
                           read);
  return sizes;
}

void AddTargetsToHistoryList(std::span<const RingStart> starts) {
  for (const RingStart &s : starts)
    if (s.seqId == -1)
      logLine(LogError, "AddTargetToHistoryList, History map load request rejected, TargetSeqID is -1;");
  // The slots' targets, each marked as used by this app.
  std::vector<RingOpen> opens;
  opens.reserve(starts.size());
  {
    const ktcore::MapsHeld held;
    if (held.globalCount() == 0) return;
    for (const RingStart &s : starts) {
      if (s.seqId == -1) continue;
      GlobalMapSlot *g = held.globalSlot(s.seqId);
      const int32_t targetId = g == nullptr ? -1 : g->TargetId;
      if (g != nullptr && targetId >= 0)
        std::atomic_ref<uint8_t>(g->MapUsers).fetch_or(static_cast<uint8_t>(1u << state().AppIndex));
      const bool sizeFits = s.sizeOf == -1 || s.sizeOf == targetId;
      opens.push_back(RingOpen{s.seqId, targetId, sizeFits ? s.historySize : -1});
      opens.back().asked = s.sizeOf;
    }
  }
  // A size still unknown is the ring's own where the ring exists (a ring
  // found keeps the size it was made with), asked of the pool for the whole
  // list at once: a joining console maps a hundred thousand rings the
  // aquirer app made, and reading each target's record for its size was the
  // longest step of its join.
  auto unknown = [](const RingOpen &r) { return r.targetId >= 0 && r.size < 0; };
  if (std::any_of(opens.begin(), opens.end(), unknown)) {
    std::vector<RingOpen *> asked;
    std::vector<std::string> names;
    for (RingOpen &r : opens)
      if (unknown(r)) asked.push_back(&r);
    const ktcore::MapsHeld held;
    if (platform::shm::SlabPool *pool = maps::ringPool()) {
      names.reserve(asked.size());
      for (const RingOpen *r : asked) names.push_back(maps::historyRingName(r->seqId, maps::globalMapId()));
      std::vector<platform::shm::SlabPool::MapRequest> requests;
      requests.reserve(asked.size());
      for (const std::string &name : names) requests.push_back({name, 0});
      const std::vector<platform::shm::SlabMap> found = pool->openMany(requests);
      for (size_t i = 0; i < asked.size(); ++i)
        if (found[i].valid() && found[i].size() >= sizeof(HistoryItem))
          asked[i]->size = static_cast<int>(found[i].size() / sizeof(HistoryItem));
    }
  }
  // The sizes of rings still to be made from the store, in one read
  // transaction through one key.
  if (std::any_of(opens.begin(), opens.end(), unknown)) {
    const platform::registry::ReadSnapshot read(platform::registry::Hive::User);
    platform::registry::Key current;
    const bool opened = OpenCurrentSettings(current);
    for (RingOpen &r : opens)
      if (r.targetId >= 0 && r.size < 0)
        r.size = opened ? ktcore::ReadTargetHistorySize(current, r.targetId) : kDefaultHistorySize;
  }
  // The rings, in one hold of the lock (and of the pool's) for the list.
  std::vector<RingOpen> valid;
  valid.reserve(opens.size());
  for (const RingOpen &r : opens)
    if (r.targetId >= 0) valid.push_back(r);
  std::vector<int> users(valid.size(), 0);
  {
    const ktcore::MapsHeld held;
    openRingsLocked(valid);
    for (size_t i = 0; i < valid.size(); ++i) {
      GlobalMapSlot *g = held.globalSlot(valid[i].seqId);
      users[i] = g == nullptr ? 0 : mapUsers(*g);
    }
  }
  size_t at = 0;
  for (const RingOpen &r : opens) {
    if (r.targetId < 0) {
      // A target its aquirer took the slot for, gone from it since: the
      // aquirer was stopped during its start (a graph undone at once), and
      // its stop freed the slot. Nothing is missing.
      if (r.asked >= 0)
        logLine(LogDebug,
                "AddTargetToHistoryList, TargetID {%i} left TargetSeqID %i before its History Map was loaded (its "
                "aquirer was stopped meanwhile).",
                r.asked, r.seqId);
      else
        logLine(LogError, "AddTargetToHistoryList, History Map not loaded for invalid TargetID {%i}, TargetSeqID %i.",
                r.targetId, r.seqId);
      continue;
    }
    const RingOpen &done = valid[at];
    logRingOpen(done);
    logLine(LogDebug,
            "AddTargetToHistoryList, History Map loaded for TargetID {%i}, TargetSeqID %i, MapCount %i, HistorySize: %i.",
            done.targetId, done.seqId, users[at], done.size);
    ++at;
  }
}

}  // namespace ktcore

void CTargets::GlobalHistoryMapOpen(int seqId, int32_t targetId, int size) {
  RingOpen r{seqId, targetId, size};
  {
    const ktcore::MapsHeld held;
    openRingsLocked(std::span(&r, 1));
  }
  logRingOpen(r);
}

void CTargets::RemoveTargetFromHistoryList(int seqId, uint8_t appSlot) {
  int app = ownSlot(appSlot);
  bool hasList;
  {
    const ktcore::MapsHeld held;
    hasList = historyList() != nullptr;
  }
  if (seqId == -1) {
    logLine(LogError, "RemoveTargetFromHistoryList, Cannot remove history for TargetSeq -1, skipping.");
    return;
  }
  if (!hasList) {
    logLine(LogError, "RemoveTargetFromHistoryList, HistoryList does not exist.");
    return;
  }

  bool inMap = false, freed = false, destroyed = false;
  int32_t slotTarget = -1, slotAquirer = -1, entryTarget = -1;
  int remaining = 0;
  {
    const ktcore::MapsHeld held;
    HistoryMapEntry *e = mappedEntry(seqId);
    if (e != nullptr) {
      // Before the MapUsers bit below lets the slot and the ring's place go
      // to another target: no lock-free push may still write into them.
      e->setView(nullptr, 0);
      releaseRingPushes(*e);
    }
    if (GlobalMapSlot *g = held.globalSlot(seqId)) {
      inMap = true;
      slotTarget = g->TargetId;
      slotAquirer = g->AquirerId;
      uint8_t bit = app >= 0 && app < kMaxApps ? static_cast<uint8_t>(1u << app) : 0;
      remaining = std::atomic_ref<uint8_t>(g->MapUsers).fetch_and(static_cast<uint8_t>(~bit)) & ~bit;
      if (remaining == 0) {
        // The last holder is gone. The ring stays with the slot for this
        // target, so its history is there again when the target runs again
        // (another aquirer app, a restarted aquirer); another target that
        // takes the slot starts a new ring (maps::takeTargetSeq).
        if (g->TargetId != -1) maps::setFreedTarget(seqId, g->TargetId);
        maps::setSlotTarget(seqId, -1);
        freed = true;
      }
    }
    std::vector<HistoryMapEntry> *list = historyList();
    if (list != nullptr && seqId >= 0 && seqId < static_cast<int>(list->size()))
      (*list)[static_cast<size_t>(seqId)].unmapped = false;
    if (auto it = unmappedTargets().find(slotTarget); it != unmappedTargets().end() && it->second == seqId)
      unmappedTargets().erase(it);
    if (e != nullptr) {
      entryTarget = e->targetId;
      // A lock-free pull may still read the view: it stays mapped until the
      // next exclusion (one barrier for many targets leaving).
      retiredViews().push_back(std::move(e->map));
      e->map = platform::shm::SlabMap();
      if (retiredViews().size() >= kMaxRetiredViews) held.excludeRingUsers();
      e->mappedView = nullptr;
      e->targetId = -1;
      e->keptOnly = false;
      destroyed = true;
    }
  }
  if (inMap) {
    if (freed)
      logLine(LogDebug, "RemoveTargetFromHistoryList, TargetID {%i}, TargetSeq %i, free for re-use, AppID %i",
              slotTarget, seqId, state().AppIndex);
    else
      logLine(LogDebug,
              "RemoveTargetFromHistoryList, TargetID {%i}, TargetSeq %i, still has %i map, holding TargetSeq, AppID %i",
              slotTarget, seqId, remaining, state().AppIndex);
  }
  if (destroyed)
    logLine(LogDebug,
            "RemoveTargetFromHistoryList: History Map destroyed for Log Target TargetID {%i}, TargetSeqID %i, TargetID "
            "{%i}, Aquirer %i, App %i.",
            entryTarget, seqId, slotTarget, slotAquirer, state().AppIndex);
  else
    logLine(LogDebug,
            "RemoveTargetFromHistoryList: History Map already destroyed for TargetID {%i}, TargetSeq %i,  Aquirer %i, "
            "skipping.",
            slotTarget, seqId, slotAquirer);
}

void CTargets::UnmapAllHistoryMaps(uint8_t appSlot) {
  logLine(LogDebug, "UnmapAllHistoryMaps: Removing targets from history list");
  const int app = ownSlot(appSlot);
  const bool own = app == ktcore::state().AppIndex;
  const uint8_t bit = app >= 0 && app < kMaxApps ? static_cast<uint8_t>(1u << app) : 0;
  for (int seq = 0;; ++seq) {
    bool used;
    {
      // Only the slots the app holds (its bit, or this process's view of
      // the ring): a slot another app is taking this moment has no user
      // yet, and letting it go here would free it under that app.
      const ktcore::MapsHeld held;
      if (seq >= held.globalCount()) break;
      GlobalMapSlot *g = held.globalSlot(seq);
      used = g->TargetId != -1 &&
             ((std::atomic_ref<uint8_t>(g->MapUsers).load() & bit) != 0 || (own && mappedEntry(seq) != nullptr));
    }
    if (used) RemoveTargetFromHistoryList(seq, appSlot);
  }
}

namespace {

// This process's entry of global slot `seqId` when it has a view, without
// the map lock: inside a RingUse, or under the lock. Null when there is no
// slot, list or view (the locked path then tells which).
inline HistoryMapEntry *liveEntry(int seqId, GlobalMapSlot *&g, HistoryItem *&view) {
  const maps::RingSlots slots = maps::ringSlots;
  std::vector<HistoryMapEntry> *list = historyList();
  if (seqId < 0 || seqId >= slots.count || list == nullptr || static_cast<size_t>(seqId) >= list->size())
    return nullptr;
  g = slots.first + seqId;
  HistoryMapEntry &e = (*list)[static_cast<size_t>(seqId)];
  view = e.liveView();
  return view == nullptr ? nullptr : &e;
}

// The ring length for a view of `e`: never beyond the view.
inline int liveLength(const GlobalMapSlot &g, const HistoryMapEntry &e) {
  const int size = std::atomic_ref<int32_t>(const_cast<int32_t &>(g.RingSize)).load(std::memory_order_relaxed);
  const int items = e.items();
  return size < 0 ? 0 : size > items ? items : size;
}

inline void storeAtHead(GlobalMapSlot &g, HistoryItem *view, int size, const SampleValueStruct &sample, uint32_t tick) {
  int head = std::atomic_ref<int32_t>(g.RingHead).load(std::memory_order_relaxed);
  if (head < 0 || head >= size) head = 0;  // a head beyond the ring never writes past it
  HistoryItem &item = view[head];
  std::memcpy(&item.Sample, &sample, sizeof(SampleValueStruct));
  item.Tick = tick;
  item.Unused20 = 0;
  // Release: a reader that sees the new head sees the item written.
  std::atomic_ref<int32_t>(g.RingHead).store(head + 1 == size ? 0 : head + 1, std::memory_order_release);
}

// The push of the thread that owns the ring's pushes in this process,
// without the lock: -1 when it must take the lock (no view, another pusher,
// an exclusion).
inline int pushLockFree(const SampleValueStruct &sample, int seqId, uint32_t tick) {
  RingUse use{RingUse::RegisteredOnly{}};
  if (!use.entered()) return -1;
  GlobalMapSlot *g;
  HistoryItem *view;
  HistoryMapEntry *e = liveEntry(seqId, g, view);
  if (e == nullptr || std::atomic_ref<RingUser *>(e->pusher).load(std::memory_order_relaxed) != use.user()) return -1;
  const int size = liveLength(*g, *e);
  if (size == 0) return 2;
  storeAtHead(*g, view, size, sample, tick);
  return 0;
}

// Reads the first and last bytes of a ring's item (an item may straddle two
// pages), which brings its pages in: the one the next push writes (`back`
// 0; the first when the head is out of the ring) or the newest (`back` 1;
// the last then). Caller is inside a RingUse.
void touchItem(int seqId, int back) {
  GlobalMapSlot *g;
  HistoryItem *view;
  HistoryMapEntry *e = liveEntry(seqId, g, view);
  if (e == nullptr) return;
  const int size = liveLength(*g, *e);
  if (size == 0) return;
  int i = std::atomic_ref<int32_t>(g->RingHead).load(std::memory_order_relaxed) - back;
  if (i < 0 || i >= size) i = back == 0 ? 0 : size - 1;
  const auto *item = reinterpret_cast<const volatile unsigned char *>(view + i);
  (void)item[0];
  (void)item[sizeof(HistoryItem) - 1];
}

}  // namespace

void ktcore::maps::touchNextItem(int seqId) {
  RingUse use;
  if (use.entered()) touchItem(seqId, 0);
}

void ktcore::maps::bringRingsIn(std::span<const int32_t> seqIds) {
  for (int32_t seqId : seqIds) {
    // One ring inside each mark: a lock holder that excludes the marks waits
    // for one ring's pages at most.
    RingUse use;
    if (!use.entered()) return;
    GlobalMapSlot *g;
    HistoryItem *view;
    HistoryMapEntry *e = liveEntry(seqId, g, view);
    if (e == nullptr) continue;
    const int size = liveLength(*g, *e);
    if (size > 0) platform::shm::populateWritable(view, static_cast<size_t>(size) * sizeof(HistoryItem));
  }
}

void ktcore::maps::touchNewestItems() {
  constexpr int kSlotsPerThread = 8192;
  constexpr int kMaxThreads = 4;
  int slots;
  {
    const ktcore::MapsHeld held;
    slots = held.globalCount();
  }
  const size_t count = static_cast<size_t>(std::max(0, slots));
  platform::sync::shareOut(count, platform::sync::sharingThreads(count, kSlotsPerThread, kMaxThreads),
                           [](size_t from, size_t to) {
                             for (size_t seqId = from; seqId < to; ++seqId) {
                               // One ring inside each mark, as bringRingsIn.
                               RingUse use;
                               if (use.entered()) touchItem(static_cast<int>(seqId), 1);
                             }
                           });
}

namespace {

// Makes the calling thread the one that pushes into `e` without the lock:
// the thread that did so before either sees the change before it writes
// or is waited for. Under the map lock.
void takeRingPushes(HistoryMapEntry &e) {
  RingUser *me = ringUser();
  if (me == nullptr) return;
  RingUser *before = std::atomic_ref<RingUser *>(e.pusher).load(std::memory_order_relaxed);
  if (before == me) return;
  std::atomic_ref<RingUser *>(e.pusher).store(me, std::memory_order_seq_cst);
  if (before == nullptr) return;
  platform::sync::processWideBarrier();
  waitIdle(*before);
}

}  // namespace

void ktcore::maps::takeRingPushes(std::span<const int32_t> seqIds) {
  for (int32_t seqId : seqIds) touchNextItem(seqId);
  const ktcore::MapsHeld held;
  for (int32_t seqId : seqIds)
    if (globalSlot(seqId) != nullptr)
      if (HistoryMapEntry *e = mappedEntry(seqId)) takeRingPushes(*e);
}

namespace {

// No thread pushes into `e` without the lock from now on: a thread that
// did so either sees the change before it writes or is waited for. Under the
// map lock, before the ring or its slot may go to another target (another
// process may take the slot and cut a new ring from the same place once this
// process's MapUsers bit is clear). Costs a barrier only when another live
// thread pushed into the ring.
void releaseRingPushes(HistoryMapEntry &e) {
  RingUser *before = std::atomic_ref<RingUser *>(e.pusher).load(std::memory_order_relaxed);
  if (before == nullptr) return;
  std::atomic_ref<RingUser *>(e.pusher).store(nullptr, std::memory_order_seq_cst);
  if (before == t_ringUser) return;  // the calling thread is not inside a push
  {
    // A record no thread holds is inside no push; the thread that takes it
    // next takes it after this store.
    std::lock_guard lock(ringUsersLock());
    if (!before->taken) return;
  }
  platform::sync::processWideBarrier();
  waitIdle(*before);
}

// The pull of any thread without the lock: -1 when it must take the lock.
[[gnu::always_inline]] inline int pullLockFree(SampleValueStruct &sample, uint32_t &tick, int seqId, int stepsBack) {
  RingUse use{RingUse::RegisteredOnly{}};
  if (!use.entered()) return -1;
  GlobalMapSlot *g;
  HistoryItem *view;
  HistoryMapEntry *e = liveEntry(seqId, g, view);
  if (e == nullptr) return -1;
  const int64_t size = liveLength(*g, *e);
  int64_t index =
      static_cast<int64_t>(std::atomic_ref<int32_t>(g->RingHead).load(std::memory_order_acquire)) - stepsBack - 1;
  if (index < 0) index += size;
  if (index < 0 || index >= size) return 1;
  const HistoryItem &item = view[index];
  std::memcpy(&sample, &item.Sample, sizeof(SampleValueStruct));
  tick = item.Tick;
  // The target left while the item was read: its place may already hold
  // another target's ring (the view stays mapped, so the read itself was
  // safe). The lock then answers as it would after the leaving.
  std::atomic_thread_fence(std::memory_order_acquire);
  if (e->liveView() != view) return -1;
  return 0;
}

}  // namespace

namespace {

// The push that takes the lock. Out of line, so the lock-free path saves no
// registers for it.
[[gnu::noinline]] int pushTakingLock(const SampleValueStruct &sample, int seqId, uint32_t tick) {
  // The item's page comes in before the hold: a ring's first push (an alarm
  // target's "Starting" at its aquirer's start) would fault it in with every
  // other thread waiting on the lock.
  maps::touchNextItem(seqId);
  const ktcore::MapsHeld held;
  return maps::pushValueLocked(sample, seqId, tick);
}

}  // namespace

int CTargets::PushValueV2(const SampleValueStruct &sample, int seqId) {
  // Stamped before the lock: the clock read adds nothing to the hold that
  // other threads wait on.
  const uint32_t tick = platform::clock::coarseTickCount();
  if (const int rc = pushLockFree(sample, seqId, tick); rc >= 0) return rc;
  return pushTakingLock(sample, seqId, tick);
}

int ktcore::maps::pushValueLocked(const SampleValueStruct &sample, int seqId, uint32_t tick) {
  GlobalMapSlot *g = globalSlot(seqId);
  if (g == nullptr || historyList() == nullptr) return 1;
  HistoryMapEntry *e = mappedEntry(seqId);
  if (e == nullptr) {
    std::vector<HistoryMapEntry> &list = *historyList();
    if (seqId < static_cast<int>(list.size()) && list[static_cast<size_t>(seqId)].unmapped) noteUnmapped(*g);
    return 2;
  }
  int size = ringLength(*g, *e);
  if (size == 0) return 2;
  // Pushes into one ring of this process never overlap: this thread becomes
  // the one whose later pushes skip the lock.
  takeRingPushes(*e);
  storeAtHead(*g, e->view, size, sample, tick);
  return 0;
}

namespace {

// The pull that takes the lock, and the answer when there is no item. Out of
// line, so the lock-free path saves no registers for it.
[[gnu::noinline]] int pullTakingLock(SampleValueStruct &sample, uint32_t &tick, int seqId, int stepsBack, bool locked) {
  // A thread's first pull takes its record; later ones go without the lock.
  if (locked && t_ringUser == nullptr && ringUser() != nullptr) {
    const int rc = pullLockFree(sample, tick, seqId, stepsBack);
    if (rc == 0) return 0;
    locked = rc < 0;
  }
  if (locked) {
    const ktcore::MapsHeld held;
    GlobalMapSlot *g = held.globalSlot(seqId);
    HistoryMapEntry *e = g == nullptr ? nullptr : mappedEntry(seqId);
    if (e != nullptr) {
      int64_t size = ringLength(*g, *e);
      int64_t index =
          static_cast<int64_t>(std::atomic_ref<int32_t>(g->RingHead).load(std::memory_order_acquire)) - stepsBack - 1;
      if (index < 0) index += size;
      if (index >= 0 && index < size) {
        const HistoryItem &item = e->view[index];
        std::memcpy(&sample, &item.Sample, sizeof(SampleValueStruct));
        tick = item.Tick;
        return 0;
      }
    }
  }
  std::memset(&sample, 0, sizeof sample);
  sample.Kind = kSampleKindNoValue;
  tick = 0;
  return 1;
}

}  // namespace

int CTargets::PullValueV2(SampleValueStruct &sample, uint32_t &tick, int seqId, int stepsBack) {
  const int rc = pullLockFree(sample, tick, seqId, stepsBack);
  if (rc == 0) return 0;
  return pullTakingLock(sample, tick, seqId, stepsBack, rc < 0);
}

void CTargets::ClearHistory(int seqId) {
  const ktcore::MapsHeld held;
  GlobalMapSlot *g = held.globalSlot(seqId);
  HistoryMapEntry *e = g == nullptr ? nullptr : mappedEntry(seqId);
  if (e == nullptr) return;
  // A lock-free push must not land in the middle of the clearing.
  held.excludeRingUsers();
  std::memset(e->view, 0, static_cast<size_t>(ringLength(*g, *e)) * sizeof(HistoryItem));
}

void CTargets::GetRingFailureStr(int32_t targetId, const char *&text) {
  text = nullptr;
  const ktcore::MapsHeld held;
  auto it = unmappedTargets().find(targetId);
  if (it == unmappedTargets().end()) return;
  const GlobalMapSlot *g = held.globalSlot(it->second);
  // The slot went to another target meanwhile: not this target's failure.
  if (g != nullptr && g->TargetId == targetId) text = kNoRingText;
}
