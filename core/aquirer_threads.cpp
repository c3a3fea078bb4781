// Aquirer threads: the thread-map slot life cycle, the control operations of
// the request pipe, the wait between rounds and the common thread skeleton.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/resource.h>

#include "core/alarm.h"
#include "core/app_state.h"
#include "core/aquirer_thread.h"
#include "core/aquirer_why.h"
#include "core/map_state.h"
#include "core/summary_file.h"
#include "core/target_identity.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/text.h"

namespace {

using ktcore::state;
namespace maps = ktcore::maps;

constexpr uint32_t kModeActive = 0;
constexpr uint32_t kModeFiveMinutes = 1;
constexpr uint32_t kModeOff = 2;
constexpr uint32_t kModeUnset = 5;  // a thread's current mode before its first wait
constexpr uint32_t kFiveMinutesMs = 300000;
constexpr uint32_t kMinWaitMs = 200;
// How long a stop of all aquirers waits for their ends without one of them
// ending; given afresh while they end.
constexpr uint64_t kStopAllWaitMs = 10500;
// A restart (or a start of an aquirer that still stops) waits as long as a
// stop of all aquirers for the old thread to end, then frees its slots.
constexpr uint64_t kRestartWaitMs = 10500;
// A slot freed by another program tells this one nothing: looked at again
// after this long at the latest.
constexpr uint64_t kEndLookMs = 1000;

// What CTargets::Sleeper answers: the end reason of an aquirer thread's round
// loop when not kSleepNextRound.
constexpr int kSleepNextRound = 0;
constexpr int kSleepStopEvent = 1;
constexpr int kSleepAbandoned = 2;  // the abandon event, or the thread map is gone
constexpr int kSleepModeOff = 3;

// Descriptors an aquirer thread holds (its event and its socket), and those
// the process keeps for everything else.
constexpr rlim_t kDescriptorsPerAquirer = 2;
constexpr rlim_t kDescriptorReserve = 128;

// The signals of CTargets::TargetSignalHelper.
constexpr int32_t kTargetSignalReload = 1;
constexpr int32_t kTargetSignalRestart = 2;
constexpr int32_t kTargetSignalStop = 3;
constexpr int32_t kTargetSignalStart = 4;
constexpr int32_t kTargetSignalImmediateCheck = 5;

// The state CTargets::PipeGraphStartStop announces for a graph-only target.
constexpr int32_t kGraphStarted = 1;
constexpr int32_t kGraphStopped = 2;

template <typename... Args>
void logLine(int level, const char *format, Args... args) {
  CTargets::m_Log.Log(level, LogSourceAquirer, format, args...);
}

// The reasons an aquirer's wait ends, bits of SlotObjects::reasons.
constexpr unsigned kReasonStop = 1;
constexpr unsigned kReasonAbandon = 2;
constexpr unsigned kReasonWake = 4;

// This process's objects behind a thread slot's markers. The slot's stop,
// abandon and wake markers all name one stop token, with the reasons it was
// rung for beside it: one descriptor an aquirer instead of three. The token
// is the thread's stop (RunAquirerThread installs it), which every blocking
// wait of the thread takes: a stop or an abandon ends the wait between
// rounds and any request, echo or script host call the thread waits in; a
// wake (a knock) ends only the wait between rounds and is taken by it; a
// change (a person's Reload or edit) ends the round's waits too, so the
// thread takes it at once instead of after the request it waits in.
struct SlotObjects {
  std::shared_ptr<platform::sync::StopToken> stop = platform::sync::StopToken::create();
  std::atomic<unsigned> reasons{0};
  std::function<void()> scriptStop;
  // Who frees the slots: the thread at its end (kSlotsEnding), or a stop
  // that gave up waiting for it and freed them for the next start
  // (kSlotsHandedOver, handOver); whichever comes first.
  std::atomic<int> slots{0};
  // The kernel's id of the thread that runs in the slot (0 before it runs),
  // so a stop that gives up on it can say where it waits.
  std::atomic<pid_t> tid{0};
};

constexpr int kSlotsHeld = 0;
constexpr int kSlotsEnding = 1;
constexpr int kSlotsHandedOver = 2;

// The calling aquirer thread's own slot objects (RunAquirerThread): the slot
// it ran in may belong to another thread once it was handed over.
thread_local std::shared_ptr<SlotObjects> t_ownSlot;

bool ownSlotHandedOver() { return t_ownSlot && t_ownSlot->slots.load() == kSlotsHandedOver; }

// Under the map lock. Never destroyed: pipe instance threads set aquirers up
// and aquirer threads end on their own while the process runs its exit
// handlers, and a map destroyed under them would hand out freed nodes.
// Hashed: every aquirer looks its slot up here once a round, under the lock.
std::unordered_map<int, std::shared_ptr<SlotObjects>> &sideTable() {
  static auto *t = new std::unordered_map<int, std::shared_ptr<SlotObjects>>;
  return *t;
}

// Markers for the slot's handle fields: never 0, -1 or -2.
int32_t nextMarker() {
  static std::atomic<int32_t> next{0x100};
  int32_t m = next.fetch_add(1);
  if (m <= 0) {
    next.store(0x100);
    m = next.fetch_add(1);
  }
  return m;
}

std::shared_ptr<SlotObjects> objectsOf(int seq) {
  auto &t = sideTable();
  auto it = t.find(seq);
  return it == t.end() ? nullptr : it->second;
}

SharedAppTable *table() { return ktcore::table(); }

int32_t load32(const int32_t &f) { return std::atomic_ref<int32_t>(const_cast<int32_t &>(f)).load(); }

bool threadMapExists() {
  const ktcore::MapsHeld held;
  return held.threadCount() > 0;
}

bool globalMapExists() {
  const ktcore::MapsHeld held;
  return held.globalCount() > 0;
}

void refreshNoThreads() {
  int n = ktcore::ReadThreadCount();
  if (SharedAppTable *t = table()) t->NoThreads = n;
}

// Asks the script a script aquirer runs to stop. Under the map lock.
void AbortScriptRun(int seq) {
  if (auto o = objectsOf(seq); o && o->scriptStop) o->scriptStop();
}

enum class EndEvent { stop, abandon, wake, change };

void setEvent(int seq, EndEvent which) {
  std::shared_ptr<SlotObjects> o;
  {
    const ktcore::MapsHeld held;
    o = objectsOf(seq);
  }
  if (!o) return;
  switch (which) {
    case EndEvent::stop: o->reasons.fetch_or(kReasonStop); break;
    case EndEvent::abandon: o->reasons.fetch_or(kReasonAbandon); break;
    case EndEvent::wake: o->reasons.fetch_or(kReasonWake); break;
    case EndEvent::change: o->reasons.fetch_or(kReasonWake); break;
  }
  if (!o->stop) return;  // no descriptor to be had: the thread looks at the reasons between rounds
  if (which == EndEvent::wake)
    o->stop->knock();
  else if (which == EndEvent::change)
    o->stop->change();
  else
    o->stop->request();
}

// Signal 0 and the script's stop flag, then the event: the common "stop" of
// every control operation.
void sendStop(int seq, EndEvent which) {
  {
    const ktcore::MapsHeld held;
    ThreadMapSlot *th = held.threadSlot(seq);
    if (th == nullptr) return;
    th->Signal = kSignalStop;
    AbortScriptRun(seq);
  }
  setEvent(seq, which);
}

// The ends of this program's aquirer threads (a slot freed), which the waits
// for them (a stop of all, a restart) wake on: each end is seen the moment it
// comes, and a wait that sees none for its whole time ends at its deadline.
struct ThreadEnds {
  std::mutex mu;
  std::condition_variable ended;
  uint64_t count = 0;
};

ThreadEnds &threadEnds() {
  static auto *e = new ThreadEnds;  // aquirer threads end while exit handlers run
  return *e;
}

void noteThreadEnd() {
  ThreadEnds &e = threadEnds();
  {
    const std::lock_guard<std::mutex> lock(e.mu);
    ++e.count;
  }
  e.ended.notify_all();
}

uint64_t threadEndsSeen() {
  ThreadEnds &e = threadEnds();
  const std::lock_guard<std::mutex> lock(e.mu);
  return e.count;
}

// Waits until a thread ends after `seen` ends, or kEndLookMs, or the
// `deadline` (platform::clock ms, tickCount64): false once the deadline
// passed. Under a test clock the wait is the clock's sleep, which steps it.
bool waitThreadEnd(uint64_t seen, uint64_t deadline) {
  const uint64_t now = platform::clock::tickCount64();
  if (now >= deadline) return false;
  const uint64_t slice = std::min<uint64_t>(deadline - now, kEndLookMs);
  if (!platform::clock::g_systemClockInstalled.load()) {
    // wait-ok: a test clock's step, on the stopping caller's thread
    platform::clock::sleepMs(static_cast<uint32_t>(slice));
  } else {
    ThreadEnds &e = threadEnds();
    std::unique_lock<std::mutex> lock(e.mu);
    // wait-ok: the stopping caller (a stop of all, a restart), never an aquirer's thread
    e.ended.wait_for(lock, std::chrono::milliseconds(slice), [&] { return e.count != seen; });
  }
  return platform::clock::tickCount64() < deadline;
}

// Frees thread slot `seq`: events closed, no aquirer, no thread, no signal.
// Under the map lock.
void releaseSlotLocked(int seq) {
  ThreadMapSlot *th = maps::threadSlot(seq);
  sideTable().erase(seq);
  if (th == nullptr) return;
  th->StopEvent = th->AbandonEvent = th->WakeEvent = 0;
  th->ScriptContext = 0;
  th->AquirerId = -1;
  th->ThreadHandle = kThreadNotRunning;
  // A slot is free only with Signal 0 too; a thread that ended for another
  // reason than a stop (mode 2, a new aquirer app) still has 1 there.
  th->Signal = kSignalStop;
  noteThreadEnd();
}

// The lowest thread slot of a running (or starting) aquirer, or -1. Under
// the map lock.
int runningSlotLocked(int32_t aquirerId) {
  int n = maps::threadCount();
  for (int i = 0; i < n; ++i) {
    ThreadMapSlot *th = maps::threadSlot(i);
    if (th->ThreadHandle != kThreadNotRunning && th->AquirerId == aquirerId) return i;
  }
  return -1;
}

int threadSeqLocked(int32_t aquirerId) {
  int n = maps::threadCount();
  for (int i = 0; i < n; ++i)
    if (maps::threadSlot(i)->AquirerId == aquirerId) return i;
  return -1;
}

// Gives every global slot this set-up took back (a start that could not
// finish). Outside the map lock.
void dropTargets(int thSeq, int32_t aquirerId);

// A thread that did not end within a stop's bound (it waits in a call no
// stop reaches) gives up its slots: its targets' global slots and its thread
// slot are freed as at its end, so the next start of the aquirer (in this
// program or the one that polls next) starts it anew instead of finding it
// still running. The thread, once it ends, touches nothing of the maps. The
// aquirer's id, or -1 when the slot ran none (or another aquirer than
// `expected`, when that is not -1) or its thread ends by itself.
int32_t handOver(int seq, int32_t expected = -1) {
  int32_t aquirerId = -1;
  pid_t tid = 0;
  {
    const ktcore::MapsHeld held;
    ThreadMapSlot *th = held.threadSlot(seq);
    if (th == nullptr || th->ThreadHandle == kThreadNotRunning || th->ThreadHandle == kThreadPassive) return -1;
    if (expected != -1 && th->AquirerId != expected) return -1;
    std::shared_ptr<SlotObjects> o = objectsOf(seq);
    int owner = kSlotsHeld;
    if (o && !o->slots.compare_exchange_strong(owner, kSlotsHandedOver)) return -1;
    aquirerId = th->AquirerId;
    if (o) {
      o->reasons.fetch_or(kReasonStop);
      if (o->stop) o->stop->request();
      tid = o->tid.load();
    }
  }
  // Every wait of an aquirer ends at its stop: one that did not is named,
  // so that the wait that missed the stop can be found.
  const std::string where = platform::process::threadWaitText(tid);
  if (!where.empty())
    logLine(LogWarning, "Aquirer %i (AquirerSeqID %i) did not end at its stop: its thread is in %s.", aquirerId, seq,
            where.c_str());
  if (aquirerId != -1) dropTargets(seq, aquirerId);
  const ktcore::MapsHeld held;
  releaseSlotLocked(seq);
  return aquirerId;
}

// A start of an aquirer whose thread still stops: it starts once the old
// thread has ended, or once its slots are freed (RestartThreadThread), so a
// start is never refused because the aquirer still shows "Stopping".
void startWhenEnded(int32_t aquirerId, int oldSeq, uint32_t mode) {
  logLine(LogInfo, "Aquirer %i still stops: it starts again once its thread has ended.", aquirerId);
  auto *request = new ktcore::RestartRequest{aquirerId, oldSeq, mode};
  try {
    std::thread([request] { CTargets::RestartThreadThread(request); }).detach();
  } catch (const std::system_error &) {
    delete request;
  }
}

// The slot of the aquirer's thread when it still stops (its stop signal is
// set), else -1.
int stoppingSlot(int32_t aquirerId) {
  const ktcore::MapsHeld held;
  const int seq = runningSlotLocked(aquirerId);
  if (seq == -1) return -1;
  const ThreadMapSlot *th = held.threadSlot(seq);
  return th->Signal == kSignalStop && th->ThreadHandle != kThreadPassive ? seq : -1;
}

std::atomic<ktcore::AquirerKindFactory> g_override[3];

// How the starters name a target's slot in their Debug line.
enum class SetUpBy { startAll, start, restart };

struct SetUp {
  int32_t aquirerId;
  uint32_t mode;
  std::vector<int32_t> targetIds;
  SetUpBy by;
  // The launched thread reads the targets and the kind itself (a start
  // request): the starter only takes the thread slot.
  bool readOwn = false;
};

// Gives every global slot this set-up took back (a start that could not
// finish). Outside the map lock.
void dropTargets(int thSeq, int32_t aquirerId) {
  std::vector<int32_t> seqs;
  {
    const ktcore::MapsHeld held;
    int n = held.globalCount();
    for (int i = 0; i < n; ++i) {
      GlobalMapSlot *g = held.globalSlot(i);
      if (g->TargetId != -1 && g->AquirerId == aquirerId && g->AquirerSeqId == thSeq) seqs.push_back(i);
    }
  }
  CTargets::CleanupThreadData(thSeq, static_cast<int>(seqs.size()), seqs.data());
}

// The start of an aquirer in two steps. The starter (a pipe request, the
// start of all aquirers, a restart) takes a free thread slot (ThreadHandle -1
// while set up) and launches the thread; the new thread then takes a free
// global slot per target and maps the targets' rings before it runs. Many
// aquirers thus get their targets' slots side by side instead of one after
// the other on the thread that reads the requests; a second start of the same
// aquirer meanwhile finds its thread slot taken.

void setUpThreadSlot(const ktcore::MapsHeld &held, int th, const SetUp &s, const std::shared_ptr<SlotObjects> &objects);

// What a start found under its hold of the map lock (takeThreadSlotLocked).
struct SlotTaken {
  int th = -1;       // the slot set up for the new thread
  int running = -1;  // the slot of the aquirer's running thread
};

// The slot of a new aquirer, set up and with the handle its thread will
// look itself up by (launch creates the thread right after). Under the
// thread-slot lock and the map lock.
SlotTaken takeThreadSlotLocked(const ktcore::MapsHeld &held, const SetUp &s,
                               const std::shared_ptr<SlotObjects> &objects) {
  SlotTaken taken;
  taken.running = runningSlotLocked(s.aquirerId);
  if (taken.running != -1) return taken;
  taken.th = ktcore::maps::freeThreadSeqLocked();
  if (taken.th == -1) return taken;
  setUpThreadSlot(held, taken.th, s, objects);
  held.threadSlot(taken.th)->ThreadHandle = nextMarker();
  return taken;
}

// The lines of a slot taken by takeThreadSlotLocked, logged after the hold;
// its slot, or -1 when the aquirer already runs or no slot was free (logged).
// With `full` given, a map without a free slot sets it instead of logging.
int takenThreadSlot(const SetUp &s, SlotTaken taken, bool *full = nullptr) {
  const int th = taken.th, running = taken.running;
  if (running != -1) {
    logLine(LogDebug, "Aquirer %i already runs (AquirerSeqID %i), not started again", s.aquirerId, running);
    return -1;
  }
  if (th == -1) {
    if (full != nullptr)
      *full = true;
    else
      logLine(LogError, "Aquirer %i not started: no free AquirerSeqID", s.aquirerId);
    return -1;
  }
  switch (s.by) {
    case SetUpBy::start:
      // A thread that reads its own targets says it once it has them.
      if (!s.readOwn) logLine(LogDebug, "SignalThreadStart: Aquirer %i assigned AquirerSeqID %i", s.aquirerId, th);
      break;
    case SetUpBy::restart: logLine(LogDebug, "RestartAquirerThread: Aquirer %i assigned AquirerSeqID %i", s.aquirerId, th); break;
    case SetUpBy::startAll: break;
  }
  return th;
}

// The thread slot of a new aquirer, under the thread-slot lock (see
// takenThreadSlot). One hold of the map lock for the check, the free slot,
// its set-up and its handle: the thread reading start requests otherwise
// queues on the lock behind a thousand starting aquirers at each step.
int takeThreadSlot(const SetUp &s, bool *full = nullptr) {
  auto objects = std::make_shared<SlotObjects>();
  SlotTaken taken;
  {
    const ktcore::MapsHeld held;
    taken = takeThreadSlotLocked(held, s, objects);
  }
  return takenThreadSlot(s, taken, full);
}

// Marks thread slot `th` as set up for `s`. Under the map lock.
void setUpThreadSlot(const ktcore::MapsHeld &held, int th, const SetUp &s, const std::shared_ptr<SlotObjects> &objects) {
  ThreadMapSlot *t = held.threadSlot(th);
  sideTable()[th] = objects;
  t->ThreadHandle = kThreadStartRequested;
  t->Signal = kSignalRun;
  t->AvgRoundTime = 0;
  t->Word28 = 0;
  t->AquirerId = s.aquirerId;
  t->ScriptContext = 0;
  t->AgentSocket = 0;
  t->Mode = static_cast<int32_t>(s.mode);
  t->StopEvent = nextMarker();
  t->AbandonEvent = nextMarker();
  t->WakeEvent = nextMarker();
}

// What a target's slot starts with, read from the store before the
// slot-assignment lock is taken.
struct TargetStart {
  int32_t targetId;
  int historySize;
  uint32_t uptime[3];
  int seq;
};

// On the new thread: a free global slot per target of thread slot `th`,
// marked for the aquirer, then the targets' rings. False (logged, the slots
// given back, the thread slot freed) when a target found no free slot.
bool takeTargetSlots(const SetUp &s, int th) {
  std::vector<TargetStart> targets;
  targets.reserve(s.targetIds.size());
  const platform::registry::ReadSnapshot read(platform::registry::Hive::User);
  platform::registry::Key current;
  const bool haveKey = ktcore::OpenCurrentSettings(current);
  for (int32_t targetId : s.targetIds) {
    TargetStart t{targetId, haveKey ? ktcore::ReadTargetHistorySize(current, targetId) : kDefaultHistorySize,
                  {0, 0, 0}, -1};
    if (haveKey) ktcore::ReadTargetUptime(current, targetId, t.uptime);
    targets.push_back(t);
  }
  const char *info = s.by == SetUpBy::restart ? "Restart" : "Starting";
  // All of the aquirer's slots in one hold of the map lock (a thousand
  // aquirers starting at once would otherwise queue on it once per target);
  // their lines are logged after it.
  int32_t missing = -1;
  {
    std::lock_guard<std::recursive_mutex> slots(ktcore::SlotAssignmentLock());
    const ktcore::MapsHeld held;
    // Old rings the taken slots drop, unlinked together before the hold ends.
    std::vector<int> unlinkLater;
    for (TargetStart &t : targets) {
      bool takenBack = false;
      const int g = held.takeTargetSeq(t.targetId, t.historySize, &unlinkLater, th, &takenBack);
      if (g == -1) {
        missing = t.targetId;
        break;
      }
      GlobalMapSlot *slot = held.globalSlot(g);
      if (slot == nullptr) continue;
      t.seq = g;
      held.setSlotTarget(g, t.targetId);
      slot->AquirerId = s.aquirerId;
      slot->AquirerSeqId = th;
      std::memset(slot->InfoText, 0, sizeof slot->InfoText);
      std::strcpy(slot->InfoText, info);
      slot->LastRoundTime = 0;
      slot->LastAlarmTime = 0;
      // This app's bit within the hold that takes the slot, not when the
      // ring maps after it: another app leaving meanwhile (a console that
      // closes and unmaps everything, a late close of the ring's last run)
      // would otherwise find the slot without a user and free it under the
      // starting thread, which then finds none of its targets. A slot taken
      // back from the apps that still map its ring keeps their bits: each
      // clears its own as it reads the ring's close.
      const auto own = static_cast<uint8_t>(1u << (state().AppIndex & 7));
      if (s.by == SetUpBy::start && !takenBack)
        std::atomic_ref<uint8_t>(slot->MapUsers).store(own);
      else
        std::atomic_ref<uint8_t>(slot->MapUsers).fetch_or(own);
      std::memcpy(slot->Uptime, t.uptime, sizeof t.uptime);
    }
    ktcore::maps::unlinkHistoryRings(unlinkLater);
  }
  for (const TargetStart &t : targets) {
    if (t.seq == -1) continue;
    switch (s.by) {
      case SetUpBy::start:
        logLine(LogDebug, "RestartAquirerThread: TargetID {%i} assigned AquirerSeqID %i for Aquirer %i (AquirerSeqID %i)",
                t.targetId, t.seq, s.aquirerId, th);
        break;
      case SetUpBy::restart:
        logLine(LogDebug, "RestartAquirerThread: TargetID {%i} assigned seq %i for Aquirer %i", t.targetId, t.seq,
                s.aquirerId);
        break;
      case SetUpBy::startAll: break;
    }
  }
  if (missing != -1) {
    if (s.by == SetUpBy::restart && !globalMapExists())
      logLine(LogError, "RestartAquirerThread: Aquirer %i bailing, Global is NULL", s.aquirerId);
    else
      logLine(LogError, "Aquirer %i not started: no free TargetSeqID for TargetID {%i}", s.aquirerId, missing);
    dropTargets(th, s.aquirerId);
    const ktcore::MapsHeld held;
    releaseSlotLocked(th);
    return false;
  }
  // The slots are taken (their TargetId says so): the rings are mapped and
  // announced after that hold, while other aquirers take theirs. Their pages
  // are brought in after the start's first rounds (runRounds), not here:
  // a thousand threads bringing them in at once slowed the whole start.
  std::vector<ktcore::RingStart> rings;
  rings.reserve(targets.size());
  for (const TargetStart &t : targets)
    if (t.seq != -1) rings.push_back(ktcore::RingStart{t.seq, t.historySize, t.targetId});
  ktcore::AddTargetsToHistoryList(rings);
  for (const ktcore::RingStart &r : rings) CTargets::PipeOpenHistoryMaps(r.seqId);
  return true;
}

int runProcedure(uint8_t kind, int32_t aquirerId) {
  void *arg = reinterpret_cast<void *>(static_cast<intptr_t>(aquirerId));
  switch (kind) {
    case ktcore::kSourcePerf: return CTargets::ThreadProcPerf(arg);
    case ktcore::kSourceSnmp: return CTargets::ThreadProcSNMP(arg);
    default: return CTargets::ThreadProcScript(arg);
  }
}

// Launched aquirer threads that have not ended their first round yet: the
// rings' pages are brought in once none is left (see runRounds). Each thread
// counts itself off after its first round, or when it ends without one.
std::atomic<int> g_firstRoundsDue{0};
thread_local bool t_firstRoundDue = false;

void firstRoundOver() {
  if (!t_firstRoundDue) return;
  t_firstRoundDue = false;
  g_firstRoundsDue.fetch_sub(1, std::memory_order_release);
}

// Launched aquirer threads that have not taken their targets' slots yet.
struct Starting {
  std::mutex mu;
  std::condition_variable done;
  int count = 0;
};
Starting &starting() {
  static auto *s = new Starting;  // never freed: threads end on their own at exit
  return *s;
}

void startingDone() {
  Starting &s = starting();
  std::lock_guard<std::mutex> lock(s.mu);
  if (--s.count == 0) s.done.notify_all();
}

std::function<void(int32_t)> &beforeStartRead() {
  static auto *hook = new std::function<void(int32_t)>;
  return *hook;
}

// The first target's source type (0 when its record cannot be read).
uint8_t aquirerKind(const std::vector<int32_t> &ids) {
  uint8_t kind = 0;
  if (!ids.empty()) ktcore::ReadTargetSourceType(ids[0], kind);
  return kind;
}

// Aquirers whose start found them removed from the store: the console
// started one and removed it at once (the undo of a graph just inserted),
// and the start read the store after the removal. Its stop, sent before the
// removal, finds no thread: nothing ran, so nothing is to be stopped. A
// later start of the id (reused) takes it out.
struct RemovedBeforeStart {
  std::mutex mu;
  std::set<int32_t> ids;
};
RemovedBeforeStart &removedBeforeStart() {
  static auto *r = new RemovedBeforeStart;  // never freed: threads end on their own at exit
  return *r;
}
void noteRemovedBeforeStart(int32_t aquirerId, bool removed) {
  RemovedBeforeStart &r = removedBeforeStart();
  const std::lock_guard<std::mutex> lock(r.mu);
  if (removed)
    r.ids.insert(aquirerId);
  else
    r.ids.erase(aquirerId);
}
bool takeRemovedBeforeStart(int32_t aquirerId) {
  RemovedBeforeStart &r = removedBeforeStart();
  const std::lock_guard<std::mutex> lock(r.mu);
  return r.ids.erase(aquirerId) != 0;
}

// A start request's reads, in one read transaction: the aquirer's targets
// and its kind. False when it has no targets; `removed` then says whether
// the aquirer list no longer names it at all.
bool readStartTargets(int32_t aquirerId, std::vector<int32_t> &ids, uint8_t &kind, bool *removed = nullptr) {
  const platform::registry::ReadSnapshot read(platform::registry::Hive::User);
  const int count = ktcore::ReadThreadTargetCount(aquirerId);
  if (count == 0 || ktcore::ReadThreadTargetIds(aquirerId, count, ids) != 0) {
    if (removed != nullptr) {
      // No aquirer listed at all (its removal emptied the list) or a list
      // without it.
      std::vector<int32_t> aquirers;
      const int listed = ktcore::ReadThreadCount();
      *removed = count == 0 && (listed == 0 || (ktcore::ReadThreadIds(listed, aquirers) == 0 &&
                                                std::find(aquirers.begin(), aquirers.end(), aquirerId) ==
                                                    aquirers.end()));
    }
    return false;
  }
  kind = aquirerKind(ids);
  return true;
}

// A start that takes no thread slot: an aquirer without targets (logged) or
// a passive one (started as such).
void startWithoutSlot(int32_t aquirerId, uint32_t mode, bool found) {
  if (!found)
    logLine(LogError, "SignalAquirerStart, Request to start Aquirer failed, no targets found, Aquirer %i", aquirerId);
  else
    CTargets::PassiveUDPStartThread(aquirerId, mode);
}

// The reads of a start request, on the launched thread: the aquirer's
// targets and its kind. A thousand aquirers starting at once read side by
// side (each thread has its own store connection) instead of one after the
// other on the thread that reads the requests. True when the thread goes on
// to take its targets' slots; otherwise the thread slot is free again: the
// aquirer has no targets (logged as the starter logged it), or it is a
// passive one, which is started as such.
bool readOwnStart(int th, SetUp &s, uint8_t &kind) {
  if (beforeStartRead()) beforeStartRead()(s.aquirerId);
  bool removed = false;
  const bool found = readStartTargets(s.aquirerId, s.targetIds, kind, &removed);
  noteRemovedBeforeStart(s.aquirerId, removed);
  if (!found || kind >= ktcore::kSourceRemote) {
    {
      const ktcore::MapsHeld held;
      releaseSlotLocked(th);
    }
    if (removed)
      logLine(LogDebug, "SignalAquirerStart, Aquirer %i was removed before it started: not started", s.aquirerId);
    else
      startWithoutSlot(s.aquirerId, s.mode, found);
    return false;
  }
  logLine(LogDebug, "SignalThreadStart: Aquirer %i assigned AquirerSeqID %i", s.aquirerId, th);
  return true;
}

// Creates the thread of a thread slot set up for `s`: it takes its targets'
// slots (takeTargetSlots), then runs its kind's procedure. True when it runs;
// otherwise the slot keeps ThreadHandle 0 and `error` the system's error
// number.
bool launch(int th, const SetUp &s, uint8_t kind, int &error) {
  error = 0;
  // The thread looks itself up by its slot's handle, set when the slot was
  // taken.
  {
    std::lock_guard<std::mutex> lock(starting().mu);
    ++starting().count;
  }
  try {
    // Counted before the thread runs, so that no thread of the same start
    // sees none due while this one has not begun.
    g_firstRoundsDue.fetch_add(1, std::memory_order_relaxed);
    // The summary files a start leaves to be made wait for its first rounds
    // (their records wait with them): the first values come first.
    static const bool deferred = [] {
      summary::deferFileMakingWhile([] { return g_firstRoundsDue.load(std::memory_order_relaxed) > 0; });
      return true;
    }();
    (void)deferred;
    std::thread([kind, th, s = SetUp(s)]() mutable {
      t_firstRoundDue = true;
      const struct Counted {
        ~Counted() { firstRoundOver(); }
      } counted;
      const bool ready = (!s.readOwn || readOwnStart(th, s, kind)) && takeTargetSlots(s, th);
      startingDone();
      if (ready) runProcedure(kind, s.aquirerId);
    }).detach();
    return true;
  } catch (const std::system_error &e) {
    startingDone();
    g_firstRoundsDue.fetch_sub(1, std::memory_order_relaxed);
    error = e.code().value();
    const ktcore::MapsHeld held;
    if (ThreadMapSlot *t = held.threadSlot(th)) t->ThreadHandle = kThreadNotRunning;
    return false;
  }
}

// A thread that cannot run its kind: logs, frees its slots and ends.
int notBuilt(const char *what, int32_t aquirerId) {
  logLine(LogError, "%s, Aquirer %i: this kind of aquirer is not available in this build", what, aquirerId);
  int seq = CTargets::ThreadIDToSeq(aquirerId);
  if (seq == -1) return 1;
  dropTargets(seq, aquirerId);
  const ktcore::MapsHeld held;
  releaseSlotLocked(seq);
  return 1;
}

int runKind(uint8_t sourceType, const char *what, const ktcore::AquirerTexts &texts, void *arg,
            std::unique_ptr<ktcore::AquirerKind> (*make)()) {
  int32_t id = static_cast<int32_t>(reinterpret_cast<intptr_t>(arg));
  ktcore::AquirerKindFactory f = g_override[sourceType].load();
  std::unique_ptr<ktcore::AquirerKind> kind = f != nullptr ? f() : make();
  if (!kind) return notBuilt(what, id);
  return ktcore::RunAquirerThread(id, texts, *kind);
}

const ktcore::AquirerTexts kSnmpTexts = {
    "AquirerProcSNMP, Starting SNMP for Aquirer %i",
    "AquirerProcSNMP, Aquirer %i could not locate SequenceID, bailing",
    "AquirerProcSNMP, Aquirer %i has zero Targets, bailing",
    "AquirerProcSNMP, No Targets found for Aquirer %i, aquirer existing",
    "AquirerProcSNMP, Unable to locate sequences for Aquirer %i, found %i, expecting %i, Aquirer exiting.",
    "AquirerProcSNMP, Reloading SNMP for Aquirer %i",
    "AquirerProcSNMP, SNMP Aquirer stopping, CurrentStopID or AppID different, Aquirer %i, ThreadStartStopID %i, "
    "CurrentStopID %i, AquirerApp %i,AppID %i",
    "AquirerProcSNMP, SNMP Aquirer stopping, received stop request, Aquirer %i",
    "AquirerProcSNMP, SNMP Aquirer stopping, bad Thread or Global, Aquirer %i",
    "AquirerProcSNMP, Exiting SNMP for Aquirer %i",
};

// The performance-counter aquirer has one text for missing sequence ids.
const ktcore::AquirerTexts kPerfTexts = {
    "Starting PerfMon for Aquirer %i",
    "AquirerProcPref, Aquirer %i could not locate SequenceID",
    "AquirerProcPref, Aquirer %i target count is zero, bailing.",
    "AquirerProcPref, Unable to locate sequences for Aquirer %i, Aquirer exiting.",
    "AquirerProcPref, Unable to locate sequences for Aquirer %i, Aquirer exiting.",
    "AquirerProcPref, Reloading PerfMon for Aquirer %i",
    "AquirerProcPref, PerfMon Aquirer stopping, CurrentStopID or AppID different, Aquirer %i, ThreadStartStopID %i, "
    "CurrentStopID %i, AquirerApp %i,AppID %i",
    "AquirerProcPref, PerfMon Aquirer stopping, received stop request, Aquirer %i",
    "AquirerProcPref, PerfMon Aquirer stopping, bad Thread or Global, Aquirer %i",
    "AquirerProcPref, Exiting PerfMon for Aquirer %i",
};

// The script aquirer's own texts.
const ktcore::AquirerTexts kScriptTexts = {
    "AquirerProcScript, Starting Script for Aquirer %i",
    "AquirerProcScript, Aquirer %i could not locate SequenceID, bailing",
    "AquirerProcScript, Aquirer %i target count is zero, bailing",
    "Unable to locate sequences for Aquirer %i, Aquirer exiting.",
    "Unable to locate sequences for Aquirer %i, Aquirer exiting.",
    "AquirerProcScript, Reloading Script for Aquirer %i",
    "Script Aquirer stopping, CurrentStopID or AppID different, Aquirer %i, ThreadStartStopID %i, CurrentStopID %i, "
    "AquirerApp %i,AppID %i",
    "AquirerProcScript stopping, received stop request, Aquirer %i",
    "AquirerProcScript stopping, bad Thread or Global, Aquirer %i",
    "Exiting Scripting for Aquirer %i",
    "AquirerProcScript bailing, Aquirer info is NULL, Aquirer %i (AquirerSeqID %i)",
};

SampleValueStruct conditionSample(int64_t code) {
  SampleValueStruct s{};
  uint64_t v = static_cast<uint64_t>(code);
  std::memcpy(s.Value, &v, 8);
  s.Kind = kSampleKindUInt64;
  return s;
}

}  // namespace

// --- Kind helpers -------------------------------------------------------------

namespace ktcore {

std::recursive_mutex &ThreadSlotLock() {
  static std::recursive_mutex m;
  return m;
}

std::recursive_mutex &SlotAssignmentLock() {
  static std::recursive_mutex m;
  return m;
}

void WaitForStartingAquirers() {
  Starting &s = starting();
  std::unique_lock<std::mutex> lock(s.mu);
  s.done.wait(lock, [&s] { return s.count == 0; });  // wait-ok: the starter's thread, for starts of moments
}

void OverrideAquirerKind(uint8_t sourceType, AquirerKindFactory factory) {
  if (sourceType < 3) g_override[sourceType].store(factory);
}

void SetBeforeStartReadForTesting(std::function<void(int32_t)> hook) { beforeStartRead() = std::move(hook); }

void SetScriptContext(int32_t aquirerSeq, std::function<void()> stop) {
  const ktcore::MapsHeld held;
  ThreadMapSlot *th = held.threadSlot(aquirerSeq);
  auto o = objectsOf(aquirerSeq);
  if (th == nullptr || !o) return;
  th->ScriptContext = stop ? nextMarker() : 0;
  o->scriptStop = std::move(stop);
}

bool SlotHandedOver() { return ownSlotHandedOver(); }

bool RoundStopped() {
  const std::shared_ptr<platform::sync::StopToken> &stop = platform::sync::threadStop();
  return stop && stop->interrupted();
}

void SetTargetInfoText(int32_t seqId, const char *text) {
  // A thread whose slots were handed over writes nothing: they may be
  // another thread's now.
  if (SlotHandedOver()) return;
  const ktcore::MapsHeld held;
  GlobalMapSlot *g = held.globalSlot(seqId);
  if (g == nullptr) return;
  platform::text::copyCutUtf8(g->InfoText, sizeof g->InfoText, text == nullptr ? "" : text);
}

namespace {

// Copies `text` into the slot's InfoText as snprintf("%s") would: at most
// the field less one byte, then the terminating zero.
void putInfoText(GlobalMapSlot &g, const char *text, size_t length) {
  const size_t n = std::min(length, sizeof g.InfoText - 1);
  std::memcpy(g.InfoText, text, n);
  g.InfoText[n] = '\0';
}

}  // namespace

void SetTargetInfoTexts(std::span<const int32_t> seqIds, const char *text) {
  if (SlotHandedOver()) return;
  const size_t length = strnlen(text, sizeof(GlobalMapSlot::InfoText));
  const ktcore::MapsHeld held;
  for (int32_t seq : seqIds)
    if (GlobalMapSlot *g = held.globalSlot(seq)) putInfoText(*g, text, length);
}

void StoreRound(std::span<const RoundValue> values) {
  // A process that was stopped mid-round while another took over stores
  // nothing: the new aquirer app's samples are the only ones.
  // Nor does a thread whose slots were handed over while it waited.
  if (values.empty() || !ktcore::HoldsAquirerRole() || SlotHandedOver()) return;
  // What falls due for the summary files, written once the lock is gone:
  // thread-local so that a round allocates nothing once the thread ran one.
  struct Due {
    summary::SummaryTarget target;
    summary::PendingPush pending;
  };
  thread_local std::vector<Due> due;
  due.clear();
  const int64_t now = platform::clock::wallTime();
  const uint32_t tick = platform::clock::coarseTickCount();
  for (const RoundValue &v : values)
    if (v.store) maps::touchNextItem(v.seqId);
  {
    const ktcore::MapsHeld held;
    for (const RoundValue &v : values) {
      GlobalMapSlot *g = held.globalSlot(v.seqId);
      if (g == nullptr) continue;
      if (v.haveText) putInfoText(*g, v.text, strnlen(v.text, sizeof v.text));
      if (!v.store) continue;
      maps::pushValueLocked(v.sample, v.seqId, tick);
      summary::SummaryTarget target{g->TargetId, std::span<SummaryState, 4>(g->SummaryState),
                                    summary::LockRef(state().mapLock)};
      summary::PendingPush pending;
      summary::accumulateLocked(target, v.sample, summary::kPushPlain, v.rate, v.consolidation, now, pending);
      if (std::any_of(std::begin(pending.due), std::end(pending.due), [](bool d) { return d; }) ||
          std::any_of(std::begin(pending.moved), std::end(pending.moved), [](bool m) { return m; }))
        due.push_back(Due{target, pending});
    }
  }
  for (const Due &d : due) summary::finishPush(d.target, d.pending);
}

void DeliverSample(AquirerTargets &t, size_t i, const SampleValueStruct &sample, const char *info, bool firstRound) {
  if (!ktcore::HoldsAquirerRole() || SlotHandedOver()) return;
  if (t.AlarmFlags[i] == 1) {
    CTargets::HandleAlarm(firstRound, t.Names[i], t.SeqIds[i], sample, t.Host.c_str(), t.WarningValues[i],
                          t.CriticalValues[i], t.Operators[i], info, t.HostChecks[i] != 0, t.ActionLists[i],
                          t.Workspaces[i], t.RateFlags[i] != 0, t.Consolidations[i], t.Masks[i], kConditionEvaluate);
  } else if (!firstRound) {
    CTargets::HandleGauge(t.SeqIds[i], sample, t.RateFlags[i] != 0, t.Consolidations[i]);
  }
}

void DeliverFailure(AquirerTargets &t, size_t i, const char *info, bool firstRound) {
  if (!ktcore::HoldsAquirerRole() || SlotHandedOver()) return;
  CTargets::HandleFailure(firstRound, t.Names[i], t.SeqIds[i], t.Host.c_str(), t.AlarmFlags[i], t.WarningValues[i],
                          t.CriticalValues[i], t.Operators[i], info, t.HostChecks[i] != 0, t.ActionLists[i],
                          t.Workspaces[i], t.RateFlags[i] != 0, t.Consolidations[i], t.Masks[i]);
}

}  // namespace ktcore

// --- Thread procedures --------------------------------------------------------

int CTargets::ThreadProcPerf(void *aquirerId) {
  return runKind(0, "AquirerProcPerf", kPerfTexts, aquirerId, ktcore::MakePerfAquirer);
}

int CTargets::ThreadProcSNMP(void *aquirerId) {
  return runKind(1, "AquirerProcSNMP", kSnmpTexts, aquirerId, ktcore::MakeSnmpAquirer);
}

int CTargets::ThreadProcScript(void *aquirerId) {
  return runKind(2, "AquirerProcScript", kScriptTexts, aquirerId, ktcore::MakeScriptAquirer);
}

// --- Control operations ----------------------------------------------------------

int CTargets::ThreadStartAll() {
  refreshNoThreads();
  int n = ktcore::ReadThreadCount();
  logLine(LogDebug, "AquirerStartAll attempting to start %i Aquirer.", n);
  if (n == 0) {
    logLine(LogDebug, "AquirerStartAll bailing, ThreadCount null.");
    return 0;
  }
  std::vector<int32_t> ids;
  if (ktcore::ReadThreadIds(n, ids) != 0) {
    logLine(LogError, "AquirerStartAll Failed to locate Aquirer in Reg. Nothing done.");
    return 0;
  }
  ids.resize(static_cast<size_t>(ktcore::AquirersTheLimitHolds(static_cast<int>(ids.size()), "AquirerStartAll")));
  for (int32_t id : ids) {
    int count = ktcore::ReadThreadTargetCount(id);
    if (count == 0) {
      logLine(LogError, "AquirerStartAll could not locate any Target for Aquirer %i, Skipping.", id);
      int seq;
      bool running = false;
      {
        const ktcore::MapsHeld held;
        seq = threadSeqLocked(id);
        if (seq != -1) running = held.threadSlot(seq)->ThreadHandle != kThreadNotRunning;
      }
      if (seq == -1) continue;
      logLine(LogDebug, "SignalAquirerStop, signal 0 sent to Aquirer %i, AquirerSeqID %i", id, seq);
      if (running) {
        // The thread frees its slot itself when it has ended.
        if (IsThreadPassive(id))
          PassiveUDPStopThread(id);
        else
          sendStop(seq, EndEvent::stop);
      } else {
        const ktcore::MapsHeld held;
        ThreadMapSlot *th = held.threadSlot(seq);
        th->Signal = kSignalStop;
        th->AvgRoundTime = 0;
        th->Word28 = 0;
        th->AquirerId = -1;
      }
      continue;
    }
    std::vector<int32_t> targets;
    if (ktcore::ReadThreadTargetIds(id, count, targets) != 0) {
      logLine(LogError, "AquirerStartAll Failed to locate TargetIDs for Aquirer %i, Skipping start.", id);
      continue;
    }
    uint8_t kind = aquirerKind(targets);
    if (kind == ktcore::kSourceRemote) {
      PassiveUDPRequestClientConnect(id);
      continue;
    }
    if (kind > ktcore::kSourceRemote) continue;
    if (ktcore::StoppedByPerson(id)) {
      logLine(LogInfo, "Aquirer %i stays stopped: it was stopped with \"Stop Aquirer\".", id);
      continue;
    }
    if (const int stopping = stoppingSlot(id); stopping != -1) {
      startWhenEnded(id, stopping, kModeActive);
      continue;
    }
    const SetUp setUp{id, kModeActive, std::move(targets), SetUpBy::startAll};
    int th;
    {
      std::lock_guard<std::recursive_mutex> slots(ktcore::ThreadSlotLock());
      th = takeThreadSlot(setUp);
    }
    if (th == -1) continue;
    int error = 0;
    if (!launch(th, setUp, kind, error) && error != 0)
      logLine(LogError, "AquirerStartAll failed to launch Aquirer %i, returned 0x%X, Error: 0x%X", id, 0u,
              static_cast<unsigned>(error));
  }
  return 0;
}

namespace {

// A start asked for, through the hold of the map lock that takes its slot
// (takeStartSlotLocked) to what is done after it (finishStart).
struct StartAsked {
  SetUp setUp{-1, 0, {}, SetUpBy::start, true};
  std::shared_ptr<SlotObjects> objects = std::make_shared<SlotObjects>();
  SlotTaken taken;
  bool noThreadMap = false;
  bool modeChanged = false;
  bool stopping = false;
};

// The running check and the new slot of one start, in a hold of the map
// lock (under the thread-slot lock).
void takeStartSlotLocked(const ktcore::MapsHeld &held, StartAsked &a) {
  if (held.threadCount() <= 0) {
    a.noThreadMap = true;
    return;
  }
  a.taken = takeThreadSlotLocked(held, a.setUp, a.objects);
  if (a.taken.running == -1) return;
  ThreadMapSlot *th = held.threadSlot(a.taken.running);
  a.stopping = th->Signal == kSignalStop && th->ThreadHandle != kThreadPassive;
  a.modeChanged = !a.stopping && static_cast<uint32_t>(th->Mode) != a.setUp.mode;
  if (a.modeChanged) th->Mode = static_cast<int32_t>(a.setUp.mode);
}

// What a start does after its hold: the thread launched, or the running
// aquirer told of its new mode, or the start left until it has stopped.
void finishStart(StartAsked &a) {
  const int32_t aquirerId = a.setUp.aquirerId;
  const uint32_t mode = a.setUp.mode;
  if (a.noThreadMap) return;
  if (const int seq = a.taken.running; seq != -1 && a.stopping) {
    startWhenEnded(aquirerId, seq, mode);
    return;
  }
  if (const int seq = a.taken.running; seq != -1) {
    if (a.modeChanged) {
      if (CTargets::IsThreadPassive(aquirerId)) {
        CTargets::PassiveUDPChangeMode(aquirerId, mode);
      } else {
        {
          const ktcore::MapsHeld held;
          held.threadSlot(seq)->Signal = kSignalReload;
        }
        setEvent(seq, EndEvent::wake);
      }
      logLine(LogWarning, "Request to start Aquirer %i ignored, mode has changed to %i.", aquirerId, mode);
    }
    return;
  }
  bool full = false;
  const int th = takenThreadSlot(a.setUp, a.taken, &full);
  if (full) {
    // No thread slot: read here, as a passive aquirer takes none of them.
    std::vector<int32_t> targets;
    uint8_t kind = 0;
    const bool found = readStartTargets(aquirerId, targets, kind);
    if (found && kind < ktcore::kSourceRemote)
      logLine(LogError, "Aquirer %i not started: no free AquirerSeqID", aquirerId);
    else
      startWithoutSlot(aquirerId, mode, found);
    return;
  }
  if (th == -1) return;
  int error = 0;
  if (!launch(th, a.setUp, 0, error))
    logLine(LogError, "SignalThreadStart: Aquirer %i failed to start, error %i.", aquirerId, error);
}

}  // namespace

int CTargets::SignalThreadStart(int32_t aquirerId, uint32_t mode) {
  const std::pair<int32_t, uint32_t> start{aquirerId, mode};
  return SignalThreadStarts(std::span(&start, 1));
}

int CTargets::SignalThreadStarts(std::span<const std::pair<int32_t, uint32_t>> starts) {
  refreshNoThreads();
  std::vector<StartAsked> asked;
  asked.reserve(starts.size());
  for (const auto &[aquirerId, mode] : starts) {
    // What a person set holds: a take-over or a plan's start does not undo it.
    if (ktcore::StoppedByPerson(aquirerId)) {
      logLine(LogInfo, "Aquirer %i stays stopped: it was stopped with \"Stop Aquirer\".", aquirerId);
      continue;
    }
    StartAsked a;
    a.setUp = SetUp{aquirerId, mode, {}, SetUpBy::start, true};
    asked.push_back(std::move(a));
  }
  // The slots first; each new thread reads its aquirer's targets and kind
  // (readOwnStart). The thread that reads the requests thus only takes slots
  // and creates threads: a thousand starts no longer wait on each other's
  // store reads. The running checks and the new slots of a run of starts
  // share a few holds of the map lock, which a thousand starting aquirers
  // contend for: one hold each made the thousand requests wait on it a
  // thousand times.
  constexpr size_t kStartsPerHold = 64;
  for (size_t from = 0; from < asked.size(); from += kStartsPerHold) {
    std::lock_guard<std::recursive_mutex> slots(ktcore::ThreadSlotLock());
    const ktcore::MapsHeld held;
    for (size_t k = from; k < std::min(asked.size(), from + kStartsPerHold); ++k) takeStartSlotLocked(held, asked[k]);
  }
  for (StartAsked &a : asked) finishStart(a);
  return 0;
}

int CTargets::SignalThreadStop(int32_t aquirerId) {
  if (!threadMapExists()) return 0;
  int seq = ThreadIDToSeq(aquirerId);
  if (seq == -1) {
    if (takeRemovedBeforeStart(aquirerId))
      logLine(LogDebug, "SignalAquirerStop, Aquirer %i was removed before it started: nothing to stop", aquirerId);
    else
      logLine(LogError, "SignalAquirerStop failed, could not locate ThreadSeqID for Thread %i", aquirerId);
    return 0;
  }
  if (IsThreadPassive(aquirerId)) {
    PassiveUDPStopThread(aquirerId);
    return 0;
  }
  int32_t signal;
  {
    const ktcore::MapsHeld held;
    signal = held.threadSlot(seq)->Signal;
  }
  if (signal == kSignalStop) return 0;
  logLine(LogDebug, "SignalAquirerStop, signal 0 sent to Aquirer %i, AquirerSeqID %i", aquirerId, seq);
  sendStop(seq, EndEvent::stop);
  return 0;
}

int CTargets::SignalAllThreadStop() {
  // Every slot: starters take the lowest free slot anywhere in the map, so
  // a running aquirer can sit above NoThreads.
  std::vector<std::pair<int, int32_t>> running;
  {
    const ktcore::MapsHeld held;
    int n = held.threadCount();
    for (int i = 0; i < n; ++i) {
      ThreadMapSlot *th = held.threadSlot(i);
      if (th->ThreadHandle != kThreadNotRunning && th->AquirerId != -1) running.emplace_back(i, th->AquirerId);
    }
  }
  for (auto [seq, id] : running) {
    if (IsThreadPassive(id)) {
      PassiveUDPStopThread(id);
      continue;
    }
    logLine(LogDebug, "SignalAllAquirerStop, signal 0 sent to Aquirer %i (AquirerSeqID %i)", id, seq);
    sendStop(seq, EndEvent::stop);
  }
  return 0;
}

int CTargets::StopAllThreads(int abandon) {
  SharedAppTable *t = table();
  std::vector<std::pair<int, int32_t>> running;
  int c = 0, r = 0, slots;
  {
    const ktcore::MapsHeld held;
    slots = held.threadCount();
    if (slots == 0) return 0;
    for (int i = 0; i < slots; ++i) {
      ThreadMapSlot *th = held.threadSlot(i);
      if (th->ThreadHandle == kThreadNotRunning) continue;
      ++c;
      if (th->Signal != kSignalStop) ++r;
      if (th->AquirerId != -1) running.emplace_back(i, th->AquirerId);
    }
  }
  logLine(LogDebug, "Attempting to stop %i Aquirer, %i running.", c, r);
  for (auto [seq, id] : running) {
    if (IsThreadPassive(id)) {
      PassiveUDPStopThread(id);
      continue;
    }
    logLine(LogDebug, "StopAllThreads, Signal 0 sent to Aquirer %i (AquirerSeqID %i)", id, seq);
    sendStop(seq, abandon != 0 ? EndEvent::abandon : EndEvent::stop);
  }

  auto isLive = [](const ThreadMapSlot *th) {
    if (th == nullptr) return false;
    int32_t h = th->ThreadHandle;
    return h != kThreadNotRunning && h != kThreadStartRequested && h != kThreadPassive;
  };
  auto live = [&](int seq) {
    const ktcore::MapsHeld held;
    return isLive(held.threadSlot(seq));
  };
  auto countLive = [&] {
    const ktcore::MapsHeld held;
    int n = 0;
    for (int seq = 0; seq < slots; ++seq)
      if (isLive(held.threadSlot(seq))) ++n;
    return n;
  };
  // The wait wakes at each thread's end (threadEnds) and looks the slots
  // over then; one deadline for all of them, given afresh whenever aquirers
  // ended while it ran: a thousand aquirers each writing its targets' last
  // states end one after another for longer than one budget, and the caller
  // takes the maps away next, under any aquirer still writing to them (it
  // would fault on them). Only aquirers that stopped ending are left behind.
  //
  // An aquirer that starts while this waits (a restart that was waiting for
  // its old thread to end, a start asked for just before) was not in the
  // list above: it is told to stop as soon as it is seen live, and the slots
  // are looked over again until none is live, so the wait never spends its
  // budget on a thread that nobody asked to stop.
  std::vector<char> told(static_cast<size_t>(slots), 0);
  for (auto [seq, id] : running) told[static_cast<size_t>(seq)] = 1;
  auto tellLate = [&](int seq) {
    if (told[static_cast<size_t>(seq)]) return;
    told[static_cast<size_t>(seq)] = 1;
    int32_t id;
    {
      const ktcore::MapsHeld held;
      id = held.threadSlot(seq)->AquirerId;
    }
    if (id == -1) return;
    logLine(LogDebug, "StopAllThreads, Signal 0 sent to Aquirer %i (AquirerSeqID %i), started meanwhile", id, seq);
    sendStop(seq, abandon != 0 ? EndEvent::abandon : EndEvent::stop);
  };
  // The deadline is given afresh when fewer aquirers are live at it than at
  // the one before.
  uint64_t deadline = platform::clock::tickCount64() + kStopAllWaitMs;
  int liveAtBudget = countLive();
  bool stuck = false;
  for (;;) {
    const uint64_t seen = threadEndsSeen();
    bool anyLive = false;
    for (int seq = 0; seq < slots; ++seq) {
      if (live(seq)) {
        tellLate(seq);
        anyLive = true;
      } else {
        // Ended (or never live): a thread started in it later is told anew.
        told[static_cast<size_t>(seq)] = 0;
      }
    }
    if (!anyLive) break;
    if (waitThreadEnd(seen, deadline)) continue;
    const int now = countLive();
    if (now >= liveAtBudget) {
      stuck = now > 0;
      break;
    }
    liveAtBudget = now;
    deadline = platform::clock::tickCount64() + kStopAllWaitMs;
  }
  if (stuck) {
    int still = countLive();
    if (still > 0)
      logLine(LogError, "StopAllAquirers failed to stop all Aquirers, still %i of %i running", still,
              t == nullptr ? 0 : t->NoThreads);
    // Their slots go to the next start (here or in the program that polls
    // next): an aquirer whose thread ends late is started again, never kept
    // as running by a thread that will not poll again.
    for (int seq = 0; seq < slots; ++seq) {
      if (!live(seq)) continue;
      const int32_t id = handOver(seq);
      if (id != -1)
        logLine(LogWarning, "StopAllAquirers: Aquirer %i (AquirerSeqID %i) did not end; its slots are freed for its next start.",
                id, seq);
    }
  }
  // Records pushed while their files were still to be made (a stop right
  // after a start: every alarm target's "Starting" and "Stopped") go in as
  // the files are made: made before the caller goes on, which may end the
  // process.
  summary::waitForLoadedFiles();
  if (t != nullptr) std::atomic_ref<int32_t>(t->StopAllCount).fetch_add(1);
  return 0;
}

int CTargets::SignalThreadReload(int32_t aquirerId) {
  if (IsThreadPassive(aquirerId)) {
    PassiveUDPReloadThread(aquirerId);
    return 0;
  }
  int seq = ThreadIDToSeq(aquirerId);
  if (seq == -1) {
    logLine(LogError, "SignalAquirerReload failed, could not locate ThreadSeqID for Thread %i", aquirerId);
    return 0;
  }
  {
    const ktcore::MapsHeld held;
    held.threadSlot(seq)->Signal = kSignalReload;
  }
  setEvent(seq, EndEvent::change);
  return 0;
}

int CTargets::SignalThreadImmediateCheck(int32_t aquirerId) {
  if (!threadMapExists()) return 0;
  if (IsThreadPassive(aquirerId)) {
    PassiveUDPImmediateCheckThread(aquirerId);
    return 0;
  }
  int seq = ThreadIDToSeq(aquirerId);
  if (seq < 0) {
    logLine(LogError, "SignalAquirerImmediateCheck failed, could not locate ThreadSeqID for Thread %i", aquirerId);
    return 0;
  }
  {
    const ktcore::MapsHeld held;
    held.threadSlot(seq)->Signal = kSignalCheckNow;
  }
  setEvent(seq, EndEvent::wake);
  return 0;
}

int CTargets::SignalThreadModeChange(int32_t aquirerId, uint32_t mode) {
  if (!threadMapExists()) return 0;
  if (IsThreadPassive(aquirerId)) {
    PassiveUDPChangeMode(aquirerId, mode);
    return 0;
  }
  int seq = ThreadIDToSeq(aquirerId);
  if (seq == -1) {
    if (mode == kModeOff)
      logLine(LogError, "SignalAquirerModeChange cound not find Aquirer %i", aquirerId);
    else
      SignalThreadStart(aquirerId, mode);
    return 0;
  }
  bool active;
  {
    const ktcore::MapsHeld held;
    ThreadMapSlot *th = held.threadSlot(seq);
    th->Mode = static_cast<int32_t>(mode);
    active = th->ThreadHandle != kThreadNotRunning && th->Signal != kSignalStop;
  }
  if (!active) return 0;
  if (mode == kModeOff) {
    logLine(LogDebug, "SignalAquirerModeChange, signal 0 sent to Aquirer %i (AquirerSeqID %i)", aquirerId, seq);
    sendStop(seq, EndEvent::stop);
  } else if (mode == kModeActive || mode == kModeFiveMinutes) {
    setEvent(seq, EndEvent::wake);
  }
  return 0;
}

int CTargets::SignalThreadRestart(int32_t aquirerId) {
  refreshNoThreads();
  logLine(LogInfo, "Restarting Aquirer %i", aquirerId);
  int seq = ThreadIDToSeq(aquirerId);
  if (seq == -1) {
    logLine(LogError, "Could not locate Aquirer to restart, Aquirer %i", aquirerId);
    return 0;
  }
  auto *request = new ktcore::RestartRequest{aquirerId, seq, 0};
  {
    const ktcore::MapsHeld held;
    if (ThreadMapSlot *th = held.threadSlot(seq)) request->Mode = static_cast<uint32_t>(th->Mode);
  }
  if (threadMapExists()) {
    logLine(LogDebug, "SignalAquirerRestart, Signal 0 sent to Aquirer %i (AquirerSeqID %i)", aquirerId, seq);
    sendStop(seq, EndEvent::stop);
  }
  try {
    std::thread([request] { RestartThreadThread(request); }).detach();
  } catch (const std::system_error &) {
    delete request;
  }
  return 0;
}

int CTargets::RestartThreadThread(void *arg) {
  std::unique_ptr<ktcore::RestartRequest> request(static_cast<ktcore::RestartRequest *>(arg));
  int32_t id = request->AquirerId;
  if (!threadMapExists()) return 1;
  logLine(LogDebug, "RestartAquirerThread: signal 0 sent to Aquirer %i", id);
  int count = ktcore::ReadThreadTargetCount(id);
  std::vector<int32_t> targets;
  if (count <= 0 || ktcore::ReadThreadTargetIds(id, count, targets) != 0) {
    logLine(LogError, "RestartAquirerThread: no targets found, Aquirer %i", id);
    return 1;
  }
  uint8_t kind = aquirerKind(targets);
  if (IsThreadPassive(id)) PassiveUDPStopThread(id);

  // The old thread's slot, while it still holds this aquirer (another
  // aquirer may take the slot once it is free).
  auto oldHandle = [&](bool &mapGone) {
    const ktcore::MapsHeld held;
    ThreadMapSlot *th = held.threadSlot(request->OldSlot);
    mapGone = held.threadCount() == 0;
    return th == nullptr || th->AquirerId != id ? kThreadNotRunning : th->ThreadHandle;
  };
  bool mapGone = false;
  const uint64_t deadline = platform::clock::tickCount64() + kRestartWaitMs;
  for (uint64_t seen = threadEndsSeen(); oldHandle(mapGone) != kThreadNotRunning; seen = threadEndsSeen()) {
    if (mapGone) return 0;
    if (!waitThreadEnd(seen, deadline) && oldHandle(mapGone) != kThreadNotRunning) {
      if (mapGone) return 0;
      // A thread that waits where no stop reaches keeps nothing: its slots
      // go to the new start.
      if (handOver(request->OldSlot, id) != -1)
        logLine(LogWarning,
                "RestartAquirerThread: Aquirer %i did not end within %i ms of its stop; its slots are freed for the "
                "new start.",
                id, static_cast<int>(kRestartWaitMs));
      break;
    }
  }
  if (!threadMapExists()) {
    logLine(LogError, "RestartAquirerThread: Aquirer %i bailing, Thread is NULL", id);
    return 0;
  }
  if (!globalMapExists()) {
    logLine(LogError, "RestartAquirerThread: bailing, Thread or Global data missing, ThreadID: %i", id);
    return 0;
  }
  if (kind == ktcore::kSourceRemote) {
    PassiveUDPStartThread(id, request->Mode);
    return 0;
  }
  if (kind > ktcore::kSourceRemote) {
    logLine(LogError, "RestartAquirerThread: failed, unknown type, Aquirer %i", id);
    return 0;
  }
  // The role may have gone while the old thread ended (this app left, or
  // handed the role over): the aquirer runs in the aquirer app only.
  if (!CTargets::IsAppAquirer()) {
    logLine(LogInfo, "RestartAquirerThread: Aquirer %i not started again: this app no longer runs the aquirers", id);
    return 0;
  }
  const SetUp setUp{id, request->Mode, std::move(targets), SetUpBy::restart};
  int th;
  {
    std::lock_guard<std::recursive_mutex> slots(ktcore::ThreadSlotLock());
    th = takeThreadSlot(setUp);
  }
  if (th == -1) return 0;
  int error = 0;
  if (!launch(th, setUp, kind, error))
    logLine(LogError, "RestartAquirerThread: Aquirer %i failed to start, error %i.", id, error);
  else
    logLine(LogDebug, "RestartAquirerThread: Aquirer %i restarted.", id);
  return 0;
}

int CTargets::TargetSignalHelper(int32_t targetId, int32_t signal) {
  ktcore::WaitForStartingAquirers();
  int32_t aquirerId = -1;
  {
    const ktcore::MapsHeld held;
    int n = held.globalCount();
    for (int i = 0; i < n; ++i) {
      GlobalMapSlot *g = held.globalSlot(i);
      if (g->TargetId == targetId) {
        aquirerId = g->AquirerId;
        break;
      }
    }
  }
  if (aquirerId == -1) return 0;
  switch (signal) {
    case kTargetSignalReload: SignalThreadReload(aquirerId); break;
    case kTargetSignalRestart: SignalThreadRestart(aquirerId); break;
    case kTargetSignalStop: SignalThreadStop(aquirerId); break;
    case kTargetSignalStart: SignalThreadStart(aquirerId, 0); break;
    case kTargetSignalImmediateCheck: SignalThreadImmediateCheck(aquirerId); break;
    default:
      logLine(LogError, "Unknown signal recevied by SignalHelper, Aquirer %i SignalID:%i", aquirerId, signal);
  }
  return 0;
}

// --- The wait between rounds ------------------------------------------------------

namespace {

// The time the aquirer takes between its rounds (the thread slot's Word28).
void notePeriod(int32_t aquirerSeq, uint32_t period) {
  const ktcore::MapsHeld held;
  if (ThreadMapSlot *th = held.threadSlot(aquirerSeq))
    th->Word28 = static_cast<int32_t>(std::min<uint32_t>(period, INT32_MAX));
}

}  // namespace

int CTargets::Sleeper(uint32_t &currentMode, int32_t aquirerSeq, uint32_t refreshRate, uint32_t &period,
                      uint32_t &roundStartTick, int64_t summaryTime) {
  std::shared_ptr<SlotObjects> objects;
  uint32_t mode;
  int32_t aquirerId;
  {
    const ktcore::MapsHeld held;
    ThreadMapSlot *th = held.threadSlot(aquirerSeq);
    if (th == nullptr) return kSleepAbandoned;
    mode = static_cast<uint32_t>(th->Mode);
    aquirerId = th->AquirerId;
    objects = objectsOf(aquirerSeq);
  }
  if (!objects) return kSleepAbandoned;
  // A thread whose slot was handed over (another thread may run in it now)
  // ends.
  if (t_ownSlot && objects != t_ownSlot) return kSleepAbandoned;

  bool fixed = false;
  uint32_t wait = 0;
  if (mode != currentMode) {
    switch (mode) {
      case kModeActive:
        period = refreshRate;
        wait = 0;
        fixed = true;
        break;
      case kModeFiveMinutes: {
        period = kFiveMinutesMs;
        // The next level-1 summary boundary: rounds then fall into the
        // five-minute intervals the summary files keep.
        int64_t untilBoundary =
            summaryTime > 0 ? (summaryTime + kFiveMinutesMs / 1000 - platform::clock::wallTime()) * 1000 : kFiveMinutesMs;
        wait = static_cast<uint32_t>(std::clamp<int64_t>(untilBoundary, 0, kFiveMinutesMs));
        fixed = true;
        break;
      }
      case kModeOff:
        period = 0;
        notePeriod(aquirerSeq, 0);
        logLine(LogDebug, "Aquirer %i changing mode, OldMode %i, NewMode %i, RefreshRate: %i", aquirerId, currentMode,
                mode, period);
        currentMode = mode;
        return kSleepModeOff;
      default: break;
    }
    logLine(LogDebug, "Aquirer %i changing mode, OldMode %i, NewMode %i, RefreshRate: %i", aquirerId, currentMode, mode,
            period);
    notePeriod(aquirerSeq, period);
  }
  currentMode = mode;
  uint32_t now = platform::clock::tickCount();
  if (!fixed) {
    int32_t left = roundStartTick != 0 ? static_cast<int32_t>(period + roundStartTick - now) : static_cast<int32_t>(period);
    wait = left < static_cast<int32_t>(kMinWaitMs) ? kMinWaitMs : static_cast<uint32_t>(left);
  }
  if (roundStartTick == 0) roundStartTick = now;

  const int waitMs = static_cast<int>(std::min<uint32_t>(wait, INT32_MAX));
  using Woken = platform::sync::StopToken::Woken;
  Woken woken = Woken::timedOut;
  if (objects->stop) {
    woken = objects->stop->waitKnock(waitMs);
  } else {
    // Without a token: short sleeps, looking at the reasons between them.
    const uint64_t end = platform::clock::tickCount64() + static_cast<uint64_t>(waitMs);
    for (uint64_t now = platform::clock::tickCount64(); objects->reasons.load() == 0 && now < end;
         now = platform::clock::tickCount64())
      // wait-ok: a thread without a token (none could be made) looks at its reasons every step
      platform::clock::sleepMs(static_cast<uint32_t>(std::min<uint64_t>(kMinWaitMs, end - now)));
    if (objects->reasons.load() != 0) woken = Woken::knocked;
  }
  if (woken != Woken::timedOut) {
    const unsigned reasons = objects->reasons.load();
    if (reasons & kReasonStop) return kSleepStopEvent;
    if (reasons & kReasonAbandon) return kSleepAbandoned;
    // A wake: taken here (the token's knock went with the wait).
    objects->reasons.fetch_and(~kReasonWake);
  }
  if (!threadMapExists()) return kSleepAbandoned;
  roundStartTick = platform::clock::tickCount();
  return kSleepNextRound;
}

// --- The thread skeleton -------------------------------------------------------------

namespace ktcore {

int AquirersTheLimitHolds(int wanted, const char *who) {
  // More aquirers than descriptors would fail one by one wherever a
  // descriptor is next needed (a socket, a store connection, a log line).
  struct rlimit files {};
  if (wanted <= 0 || ::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return wanted;
  const rlim_t fit =
      files.rlim_cur > kDescriptorReserve ? (files.rlim_cur - kDescriptorReserve) / kDescriptorsPerAquirer : 0;
  if (static_cast<rlim_t>(wanted) <= fit) return wanted;
  const unsigned long need = static_cast<unsigned long>(wanted) * kDescriptorsPerAquirer + kDescriptorReserve;
  logLine(LogError,
          "%s: the open-file limit of %lu holds %lu of the %i aquirers; only %lu are started. A limit of %lu runs them "
          "all.",
          who, static_cast<unsigned long>(files.rlim_cur), static_cast<unsigned long>(fit), wanted,
          static_cast<unsigned long>(fit), need);
  return static_cast<int>(fit);
}

namespace {

// The thread's copy of its target ids, sequence ids and settings.
void loadTargets(AquirerTargets &t, int32_t aquirerId, AquirerKind &kind) {
  t.AquirerId = aquirerId;
  LoadTargetSettings(t);
  LoadTargetActionLists(t.TargetIds, t.ActionLists, &t.ActionCounts);
  kind.load(t);
  std::vector<int32_t>().swap(t.ActionCounts);
  std::vector<std::string>().swap(t.ObjectIds);
  std::string().swap(t.Community);
  for (ActionStoreStruct &list : t.ActionLists)
    for (TargetActionStruct &a : list.Actions) a.LastRun = 0;
}

void registerHostChecks(AquirerTargets &t, bool on) {
  for (size_t i = 0; i < t.count(); ++i) {
    if (t.AlarmFlags[i] != 1 || t.HostChecks[i] != 1) continue;
    if (on)
      RegisterHostCheck(t.SeqIds[i], t.Workspaces[i], t.Host);
    else
      UnregisterHostCheck(t.SeqIds[i], t.Workspaces[i]);
  }
}

int64_t summaryStart(int32_t seq) {
  const ktcore::MapsHeld held;
  GlobalMapSlot *g = held.globalSlot(seq);
  return g == nullptr ? 0 : g->SummaryState[0].IntervalStart;
}

int readSignal(int seq) {
  const ktcore::MapsHeld held;
  ThreadMapSlot *th = held.threadSlot(seq);
  if (th == nullptr) return kSignalStop;
  if (th->Signal == kSignalCheckNow) th->Signal = kSignalRun;
  return th->Signal;
}

bool stillOurs(int32_t startStopId) {
  SharedAppTable *t = table();
  return t != nullptr && load32(t->StopAllCount) == startStopId && load32(t->AquirerApp) == state().AppIndex;
}

// True when "ThreadIDs" lists the aquirer, or cannot be read (then it is
// taken as listed).
bool aquirerListed(int32_t aquirerId) {
  std::vector<int32_t> ids;
  if (ReadThreadIds(ReadThreadCount(), ids) != 0) return true;
  return std::find(ids.begin(), ids.end(), aquirerId) != ids.end();
}

// Reads the thread's target ids and finds their global slots; false (logged)
// when it has none or some are missing.
bool findTargets(int32_t aquirerId, const AquirerTexts &texts, AquirerTargets &t) {
  std::string failure;
  int count = ReadThreadTargetCount(aquirerId, &failure);
  if (count == 0) {
    // A store that cannot be opened (out of descriptors, a damaged file)
    // is said as such, from the read that failed, not as an aquirer
    // without targets.
    if (!failure.empty()) {
      logLine(LogError, "Aquirer %i cannot read its targets, the store cannot be opened: %s", aquirerId,
              failure.c_str());
    } else if (!aquirerListed(aquirerId)) {
      // Its last target left before the thread read the list (a graph
      // undone or deleted at once after it was made): the stop that follows
      // finds nothing left to do. Nothing failed.
      logLine(LogDebug, "Aquirer %i was removed before it started, ending.", aquirerId);
      noteRemovedBeforeStart(aquirerId, true);
    } else {
      logLine(LogError, texts.noTargets, aquirerId);
    }
    return false;
  }
  // A list that does not hold `count` ids (a garbled count) finds none.
  if (ReadThreadTargetIds(aquirerId, count, t.TargetIds) != 0) {
    logLine(LogError, texts.noneFound, aquirerId);
    return false;
  }
  t.SeqIds.assign(t.TargetIds.size(), -1);
  int found = CTargets::TargetIDtoSeq(count, t.TargetIds.data(), t.SeqIds.data());
  if (found != count) {
    if (found == 0)
      logLine(LogError, texts.noneFound, aquirerId);
    else
      logLine(LogError, texts.notAllFound, aquirerId, found, count);
    return false;
  }
  return true;
}

// Alarm targets go to "Starting" (history, live value, the apps) and get
// their host checks; graph-only targets announce their graph's start.
void announceStart(const AquirerTargets &t, const char *info) {
  const SampleValueStruct starting = conditionSample(kConditionStarting);
  const SampleValueStruct stopped = conditionSample(kConditionStopped);
  // The alarm summaries' "Starting" first, all together (each target's
  // record before its ring's, as one by one).
  std::vector<int32_t> alarms;
  for (size_t i = 0; i < t.count(); ++i)
    if (t.AlarmFlags[i] == 1) alarms.push_back(t.SeqIds[i]);
  PushAlarmRecords(alarms, std::vector<SampleValueStruct>(alarms.size(), starting));
  // This thread pushes into its rings from now on: taken for them all at
  // once, not at each ring's first push.
  maps::takeRingPushes(t.SeqIds);
  StatusAnnouncements changes;
  for (size_t i = 0; i < t.count(); ++i) {
    if (t.AlarmFlags[i] == 1) {
      CTargets::PushValueV2(starting, t.SeqIds[i]);
      changes.add(t.Names[i], t.SeqIds[i], starting, stopped, t.Host.c_str(), info, t.Workspaces[i]);
      if (t.HostChecks[i] == 1) RegisterHostCheck(t.SeqIds[i], t.Workspaces[i], t.Host);
    } else {
      CTargets::PipeGraphStartStop(t.TargetIds[i], kGraphStarted);
    }
  }
  changes.send();
}

// Targets that a reload finds gone from the aquirer's list (deleted, moved to
// another aquirer, or a list read while it was rewritten) leave their slots
// as at the thread's end: the thread's exit cleans only the targets it holds
// then, so a slot dropped here would otherwise keep its target, ring and
// every app's map until the system ends, and the target would get a second
// slot when it runs again. A slot another aquirer took meanwhile is not ours.
void releaseDroppedTargets(int32_t aquirerId, int seq, const AquirerTargets &before, const AquirerTargets &after) {
  std::vector<int32_t> dropped;
  {
    const ktcore::MapsHeld held;
    for (int32_t s : before.SeqIds) {
      if (s < 0 || std::find(after.SeqIds.begin(), after.SeqIds.end(), s) != after.SeqIds.end()) continue;
      const GlobalMapSlot *g = held.globalSlot(s);
      if (g != nullptr && g->TargetId != -1 && g->AquirerId == aquirerId && g->AquirerSeqId == seq)
        dropped.push_back(s);
    }
  }
  if (!dropped.empty()) CTargets::CleanupThreadData(seq, static_cast<int>(dropped.size()), dropped.data());
}

// The reload signal: the kind closes, the targets are read again (missing
// ones keep sequence id -1) and the kind opens on them. A stop, another
// reload or a check asked for meanwhile stands, and a kind whose source does
// not open again stops the aquirer itself.
void reloadTargets(int32_t aquirerId, int seq, AquirerTargets &t, AquirerKind &kind, char *info) {
  {
    // Taken at once: a reload asked for while this one reads the targets
    // (an edit stored just after the one that asked for this reload) is
    // seen at the next round and done then, not lost.
    const ktcore::MapsHeld held;
    ThreadMapSlot *th = held.threadSlot(seq);
    if (th != nullptr && th->Signal == kSignalReload) th->Signal = kSignalRun;
  }
  registerHostChecks(t, false);
  kind.close(t);
  AquirerTargets fresh;
  int n = ReadThreadTargetCount(aquirerId);
  if (n > 0) ReadThreadTargetIds(aquirerId, n, fresh.TargetIds);
  fresh.SeqIds.assign(fresh.TargetIds.size(), -1);
  CTargets::TargetIDtoSeq(static_cast<int>(fresh.TargetIds.size()), fresh.TargetIds.data(), fresh.SeqIds.data());
  releaseDroppedTargets(aquirerId, seq, t, fresh);
  t = std::move(fresh);
  loadTargets(t, aquirerId, kind);
  // A target of the same id may now be another one (a layout opened).
  ktcore::ClaimTargetHistories(t.SeqIds);
  registerHostChecks(t, true);
  kind.open(t, info);
  CTargets::RRDLoadV2(static_cast<int>(t.count()), t.SeqIds.data(), t.AlarmFlags.data());
}

void stampRoundTime(const AquirerTargets &t) {
  int64_t now = platform::clock::wallTime();
  const ktcore::MapsHeld held;
  for (int32_t s : t.SeqIds)
    if (GlobalMapSlot *g = held.globalSlot(s)) g->LastRoundTime = now;
}

// The slot's round time: a running average, four parts old to one part new.
void averageRoundTime(int seq, uint32_t roundStart) {
  const ktcore::MapsHeld held;
  if (ThreadMapSlot *th = held.threadSlot(seq)) {
    uint32_t took = platform::clock::tickCount() - roundStart;
    th->AvgRoundTime = static_cast<int32_t>(took / 5 + (static_cast<uint32_t>(th->AvgRoundTime) * 4) / 5);
  }
}

// Rounds until the stop signal, a lost role or a sleeper end; the sleeper's
// end reason (kSleepNextRound when the loop ended otherwise).
int runRounds(int32_t aquirerId, const AquirerTexts &texts, int seq, int32_t startStopId, AquirerTargets &t,
              AquirerKind &kind, char *info) {
  bool first = true;
  // The rings' pages are brought in (see maps::bringRingsIn) after a round
  // once no aquirer of this process has its first round still to end: a
  // start's first values are not held up by it. Again after a reload.
  bool ringsDue = true;
  uint32_t currentMode = kModeUnset, period = 0;
  uint32_t roundStart = platform::clock::tickCount();
  const std::shared_ptr<platform::sync::StopToken> &token = platform::sync::threadStop();
  for (;;) {
    // A change asked for before the signal is read is taken with it: the
    // round's waits are the round's own again.
    if (token) token->takeChange();
    int signal = readSignal(seq);
    if (signal == kSignalStop || ownSlotHandedOver()) break;
    if (signal == kSignalReload) {
      logLine(LogInfo, texts.reload, aquirerId);
      reloadTargets(aquirerId, seq, t, kind, info);
      currentMode = kModeUnset;
      ringsDue = true;
    }
    // A process stopped between rounds (SIGSTOP, a stopped VM) while
    // another took its role over finds it here and polls no more.
    if (!stillOurs(startStopId) || !ktcore::HoldsAquirerRole()) break;
    stampRoundTime(t);
    ktcore::NoteRoundBegin(seq, aquirerId, kind.roundBudgetMs(t) + ktcore::kRoundMarginMs);
    kind.sample(t, info, first);
    ktcore::NoteRoundEnd(seq);
    if (!stillOurs(startStopId)) break;
    averageRoundTime(seq, roundStart);
    firstRoundOver();
    // Outside the round's time: the wait for the next round absorbs it.
    if (ringsDue && g_firstRoundsDue.load(std::memory_order_acquire) == 0) {
      maps::bringRingsIn(t.SeqIds);
      ringsDue = false;
    }
    // The thread holds no store connection while it waits for its next round.
    platform::registry::releaseThreadConnections();
    int r = CTargets::Sleeper(currentMode, seq, t.RefreshRate, period, roundStart,
                              t.count() > 0 ? summaryStart(t.SeqIds[0]) : 0);
    if (r != kSleepNextRound) return r;
    first = false;
  }
  return kSleepNextRound;
}

void logEnd(int32_t aquirerId, const AquirerTexts &texts, int seq, int32_t startStopId, SharedAppTable *table) {
  if (!stillOurs(startStopId)) {
    logLine(LogError, texts.endStopId, aquirerId, startStopId, table == nullptr ? 0 : load32(table->StopAllCount),
            table == nullptr ? -1 : load32(table->AquirerApp), state().AppIndex);
  }
  bool stopSignal, badMaps;
  {
    const ktcore::MapsHeld held;
    ThreadMapSlot *th = held.threadSlot(seq);
    stopSignal = th != nullptr && th->Signal == kSignalStop;
    badMaps = th == nullptr || held.globalCount() == 0;
  }
  if (stopSignal) logLine(LogDebug, texts.endStopRequest, aquirerId);
  if (badMaps) logLine(LogError, texts.endBadMaps, aquirerId);
}

// Alarm targets write their uptime back and go to "Stopped"; graph-only
// targets announce their graph's stop. When the maps were abandoned only the
// host checks are dropped: nothing is left to write to.
void announceStop(const AquirerTargets &t, const char *info, bool abandoned) {
  if (!abandoned) {
    std::vector<ktcore::TargetUptime> uptimes;
    for (size_t i = 0; i < t.count(); ++i) {
      ktcore::TargetUptime u{t.TargetIds[i], {0, 0, 0}};
      if (t.AlarmFlags[i] == 1 && CTargets::GetTargetUptime(t.SeqIds[i], u.uptime) == 0) uptimes.push_back(u);
    }
    ktcore::WriteTargetUptimes(uptimes);
    // The rows of every app show why the aquirer does not poll in place of
    // the targets' own text (a person's "Stop Aquirer"): the "Stopped" line
    // and notification say that text too, not the last round's.
    std::string why;
    if (ktcore::WhyNotPolling(t.AquirerId, &why) != ktcore::WhyKind::None) ktcore::SetTargetInfoTexts(t.SeqIds, why.c_str());
  }
  for (size_t i = 0; i < t.count(); ++i) {
    if (t.AlarmFlags[i] == 1) {
      if (!abandoned) {
        SampleValueStruct last;
        uint32_t stamp;
        CTargets::PullValueV2(last, stamp, t.SeqIds[i], 0);
        SampleValueStruct stopped = conditionSample(kConditionStopped);
        CTargets::RRDPushValue(t.SeqIds[i], stopped, 1, t.RateFlags[i] != 0, t.Consolidations[i]);
        CTargets::PushValueV2(stopped, t.SeqIds[i]);
        CTargets::PipeTargetStatus(t.Names[i], t.SeqIds[i], stopped, last, t.Host.c_str(), info, t.Workspaces[i]);
      }
      if (t.HostChecks[i] == 1) UnregisterHostCheck(t.SeqIds[i], t.Workspaces[i]);
    } else if (!abandoned) {
      CTargets::PipeGraphStartStop(t.TargetIds[i], kGraphStopped);
    }
  }
}

}  // namespace

int RunAquirerThread(int32_t aquirerId, const AquirerTexts &texts, AquirerKind &kind) {
  SharedAppTable *table = ktcore::table();
  logLine(LogInfo, texts.start, aquirerId);
  // A round said stuck in a program that since ended is over.
  ktcore::ClearWhyNotPolling(aquirerId, ktcore::WhyKind::Stuck);
  int32_t startStopId = table == nullptr ? 0 : load32(table->StopAllCount);

  int seq = CTargets::ThreadIDToSeq(aquirerId);
  if (seq == -1) {
    logLine(LogError, texts.noSlot, aquirerId);
    return 1;
  }
  // The slot's token is this thread's stop for its whole life: every wait
  // of the platform layer on it (the kind's requests, echoes, script host
  // calls) ends within moments of a stop, as the wait between rounds does.
  {
    const ktcore::MapsHeld held;
    t_ownSlot = objectsOf(seq);
  }
  if (t_ownSlot) t_ownSlot->tid.store(platform::process::currentThreadId());
  const struct ForgetOwnSlot {
    ~ForgetOwnSlot() { t_ownSlot.reset(); }
  } forgetOwnSlot;
  const platform::sync::ThreadStopScope stopScope(t_ownSlot ? t_ownSlot->stop : nullptr);
  AquirerTargets t;
  std::optional<platform::registry::ReadSnapshot> read(std::in_place, platform::registry::Hive::User);
  if (!findTargets(aquirerId, texts, t)) {
    read.reset();
    platform::registry::releaseThreadConnections();
    dropTargets(seq, aquirerId);
    const ktcore::MapsHeld held;
    releaseSlotLocked(seq);
    return 1;
  }

  char info[kInfoTextSize] = "Pending";
  loadTargets(t, aquirerId, kind);
  // The history each slot holds is checked to be its target's own before
  // any of it is taken up (a ring kept for a reused id starts fresh).
  ktcore::ClaimTargetHistories(t.SeqIds);
  read.reset();
  // Read: the store connection goes before the first round, which may wait
  // on its peers for long (two hundred aquirers starting at once under load
  // would otherwise hold two hundred connections through their first round).
  platform::registry::releaseThreadConnections();
  kind.open(t, info);
  CTargets::RRDLoadV2(static_cast<int>(t.count()), t.SeqIds.data(), t.AlarmFlags.data());
  // A start that cannot poll (its script cannot be primed: the kind stopped
  // the thread) announces no "Starting": each retry of it says one line, its
  // targets' "Stopped" with why.
  if (readSignal(seq) != kSignalStop) announceStart(t, info);

  int endReason;
  if (texts.mapsGone != nullptr && !threadMapExists()) {
    logLine(LogError, texts.mapsGone, aquirerId, seq);
    endReason = kSleepAbandoned;
  } else {
    endReason = runRounds(aquirerId, texts, seq, startStopId, t, kind, info);
  }

  logEnd(aquirerId, texts, seq, startStopId, table);
  // A round that overran ends with the thread: it is stuck no more.
  ktcore::ClearWhyNotPolling(aquirerId, ktcore::WhyKind::Stuck);
  // Its slots are its own to free unless a stop that gave up waiting for it
  // freed them already (handOver): then another thread may hold them.
  int held = kSlotsHeld;
  if (t_ownSlot && !t_ownSlot->slots.compare_exchange_strong(held, kSlotsEnding)) {
    logLine(LogWarning, "Aquirer %i ends after its stop gave up waiting for it: its slots went to its next start.",
            aquirerId);
    kind.close(t);
    return 0;
  }
  if (!ktcore::HoldsAquirerRole()) {
    // The role went to another process while this one stood still: the
    // slots, rings and targets are the new aquirer app's now. Nothing is
    // written or freed.
    logLine(LogError, "Aquirer %i ends: another program took over the aquirer role while this one stood still.",
            aquirerId);
    kind.close(t);
    return 0;
  }
  announceStop(t, info, endReason == kSleepAbandoned);
  kind.close(t);
  CTargets::CleanupThreadData(seq, static_cast<int>(t.count()), t.SeqIds.data());
  logLine(LogInfo, texts.exit, aquirerId);
  {
    const ktcore::MapsHeld held;
    releaseSlotLocked(seq);
  }
  return 0;
}

}  // namespace ktcore
