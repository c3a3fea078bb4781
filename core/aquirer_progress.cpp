// The aquirer app's heartbeat and its aquirers' rounds, the process ids of
// the apps, and the judgement every watch makes of them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/aquirer_why.h"
#include "core/polling_advice.h"
#include "core/logger_v2.h"
#include "core/pipes.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace ktcore {

namespace {

template <typename T>
T load(T &field) {
  return std::atomic_ref<T>(field).load();
}
template <typename T>
void store(T &field, T value) {
  std::atomic_ref<T>(field).store(value);
}

uint32_t fromEnvironment(const char *name, uint32_t fallback) {
  const char *v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  const long ms = std::strtol(v, nullptr, 10);
  return ms > 0 ? static_cast<uint32_t>(ms) : fallback;
}

int32_t ownPid() {
  static const int32_t pid = static_cast<int32_t>(platform::process::currentId());
  return pid;
}

std::atomic<int> g_health{0};

template <typename... Args>
void logLine(int level, const char *format, Args... args) {
  CTargets::m_Log.Log(level, LogSourceAquirer, format, args...);
}

// One aquirer thread's round under way (began 0 between rounds).
struct RoundMark {
  int32_t aquirerId = -1;
  uint64_t began = 0;
  int64_t beganWall = 0;
  uint32_t budget = 0;
  // Of the time since `began`, how long the process stood still (see
  // noteStandstillLocked): not the round's to answer for.
  uint64_t stoodStill = 0;
  bool said = false;  // said stuck in this round
};

std::mutex g_marksLock;
std::vector<RoundMark> g_marks;  // by thread slot
// The heartbeat thread's last tick (monotonic ms; 0 before the first).
uint64_t g_lastTick = 0;

// How long the round of `m` has run by `now`: the monotonic time since it
// began less the time the process stood still meanwhile.
uint64_t ranMsLocked(const RoundMark &m, uint64_t now) {
  const uint64_t spent = now - m.began;
  return spent > m.stoodStill ? spent - m.stoodStill : 0;
}

// The monotonic clock goes on while the process is stopped (SIGSTOP, a
// frozen cgroup, a paused machine): a round would be charged that time
// and said stuck when it runs again. No clock of the process stops with
// it, but the heartbeat's own thread does: it ticks every HeartbeatMs(),
// and a gap between two of its ticks well beyond that is time the
// process did not run. That time is taken off every round under way
// (from its begin, for a round begun within the gap). A round that is
// blocked in a call while its process runs keeps the heartbeat ticking,
// so it is still charged in full and said stuck past its budget. A
// heartbeat late on a loaded machine takes a little off at most; a
// stuck round is then said that much later.
void noteStandstillLocked(uint64_t now) {
  const uint64_t last = g_lastTick;
  g_lastTick = now;
  if (last == 0 || now <= last) return;
  const uint64_t expected = HeartbeatMs() + kStandstillSlackMs;
  if (now - last <= expected) return;
  const uint64_t from = last + HeartbeatMs();
  for (RoundMark &m : g_marks)
    if (m.began != 0 && now > std::max(from, m.began)) m.stoodStill += now - std::max(from, m.began);
}

// True while this process is the aquirer app the table names.
bool isAquirerProcess(SharedAppTable *t, AquirerProgress *p) {
  const int aq = load(t->AquirerApp);
  return aq >= 0 && aq < kMaxApps && load(p->AppPid[aq]) == ownPid();
}

class Heartbeat {
 public:
  void start() {
    std::lock_guard<std::mutex> lock(mu_);
    if (thread_.joinable()) return;
    stop_ = false;
    {
      // A heartbeat that did not run took no measure of the time between.
      std::lock_guard<std::mutex> marks(g_marksLock);
      g_lastTick = 0;
    }
    thread_ = std::thread([this] { run(); });
  }
  void stop() {
    std::thread ending;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!thread_.joinable()) return;
      stop_ = true;
      ending = std::move(thread_);
    }
    cv_.notify_all();
    // wait-ok: the heartbeat's own thread, never an aquirer's
    ending.join();
  }

 private:
  void run() {
    for (;;) {
      HeartbeatOnce();
      std::unique_lock<std::mutex> lock(mu_);
      // wait-ok: the heartbeat's own thread, never an aquirer's
      cv_.wait_for(lock, std::chrono::milliseconds(HeartbeatMs()), [this] { return stop_; });
      if (stop_) return;
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

// Never destroyed: a process may end without closing its app, and a
// joinable thread's destructor would end it the hard way.
Heartbeat &heartbeat() {
  static Heartbeat *h = new Heartbeat;
  return *h;
}

}  // namespace

uint32_t StallMinMs() { return fromEnvironment("KELTRANE_STALL_MS", kStallMinMs); }
uint32_t StallKillMs() { return fromEnvironment("KELTRANE_STALL_KILL_MS", kStallKillMs); }
uint32_t HeartbeatMs() { return std::clamp<uint32_t>(StallMinMs() / 4, 100, 1000); }

void StartHeartbeat() { heartbeat().start(); }
void StopHeartbeat() { heartbeat().stop(); }

void NoteRoundBegin(int seq, int32_t aquirerId, uint32_t budgetMs) {
  if (seq < 0) return;
  std::lock_guard<std::mutex> lock(g_marksLock);
  if (static_cast<size_t>(seq) >= g_marks.size()) g_marks.resize(static_cast<size_t>(seq) + 1);
  RoundMark &m = g_marks[static_cast<size_t>(seq)];
  m.aquirerId = aquirerId;
  m.began = platform::clock::tickCount64();
  m.beganWall = platform::clock::wallTime();
  m.budget = budgetMs;
  m.stoodStill = 0;
  m.said = false;
}

void NoteRoundEnd(int seq) {
  RoundMark ended;
  uint64_t ran = 0;
  {
    std::lock_guard<std::mutex> lock(g_marksLock);
    if (seq < 0 || static_cast<size_t>(seq) >= g_marks.size()) return;
    RoundMark &m = g_marks[static_cast<size_t>(seq)];
    ended = m;
    if (m.began != 0) ran = ranMsLocked(m, platform::clock::tickCount64());
    m.began = 0;
    m.said = false;
  }
  if (ended.said && ended.began != 0) ClearWhyNotPolling(ended.aquirerId, WhyKind::Stuck);
  if (ended.said && ended.began != 0)
    logLine(LogInfo, "Aquirer %i ended its round that began at %s after %llu s; it polls on.", ended.aquirerId,
            platform::clock::timeText(ended.beganWall).c_str(), static_cast<unsigned long long>(ran / 1000));
}

std::vector<int32_t> StuckAquirers() {
  const uint64_t now = platform::clock::tickCount64();
  std::vector<int32_t> out;
  std::lock_guard<std::mutex> lock(g_marksLock);
  for (const RoundMark &m : g_marks)
    if (m.began != 0 && ranMsLocked(m, now) > m.budget) out.push_back(m.aquirerId);
  return out;
}

void HeartbeatOnce() {
  // The aquirers first: a round that overruns what it may take is said once,
  // as that aquirer's trouble. The process is not hung for it: a blocked
  // call ends at its own time-out, and the others poll on.
  struct Said {
    int32_t aquirerId;
    int64_t beganWall;
    uint32_t budget;
  };
  std::vector<Said> stuck;
  {
    const uint64_t now = platform::clock::tickCount64();
    std::lock_guard<std::mutex> lock(g_marksLock);
    noteStandstillLocked(now);
    for (RoundMark &m : g_marks) {
      if (m.began == 0 || m.said || ranMsLocked(m, now) <= m.budget) continue;
      m.said = true;
      stuck.push_back({m.aquirerId, m.beganWall, m.budget});
    }
  }
  for (const Said &s : stuck) {
    logLine(LogError,
            "Aquirer %i is stuck: its round began at %s and has taken longer than the %u s its time-outs allow; the "
            "other aquirers poll on.",
            s.aquirerId, platform::clock::timeText(s.beganWall).c_str(), s.budget / 1000);
    NoteWhyNotPolling(s.aquirerId, WhyKind::Stuck,
                      "Stuck: its round began at " + platform::clock::timeText(s.beganWall) +
                          " and has taken longer than the " + std::to_string(s.budget / 1000) +
                          " s its time-outs allow");
  }
  SharedAppTable *t = GetSharedAppTable();
  AquirerProgress *p = GetAquirerProgress();
  if (t == nullptr || p == nullptr || !isAquirerProcess(t, p)) return;
  store(p->HeartbeatTick, static_cast<int64_t>(platform::clock::tickCount64()));
  store(p->HeartbeatWall, platform::clock::wallTime());
  store(p->HeartbeatPid, ownPid());
}

void NoteRoleTaken(int slot) {
  AquirerProgress *p = GetAquirerProgress();
  if (p == nullptr || slot < 0 || slot >= kMaxApps) return;
  store(p->HeartbeatTick, static_cast<int64_t>(platform::clock::tickCount64()));
  store(p->HeartbeatWall, platform::clock::wallTime());
  store(p->HeartbeatPid, load(p->AppPid[slot]));
}

void NoteStoppedByPerson(int32_t aquirerId, bool stopped) {
  AquirerProgress *p = GetAquirerProgress();
  if (p == nullptr || aquirerId < 0 || aquirerId >= kPersonStopIds) return;
  const uint64_t bit = uint64_t{1} << (aquirerId % 64);
  std::atomic_ref<uint64_t> word(p->PersonStopped[aquirerId / 64]);
  if (stopped) word.fetch_or(bit);
  else word.fetch_and(~bit);
  // Every app's rows say so, until the person's Start.
  if (stopped) NoteWhyNotPolling(aquirerId, WhyKind::PersonStopped, "Stopped with \"Stop Aquirer\"");
  else ClearWhyNotPolling(aquirerId, WhyKind::PersonStopped);
}

bool StoppedByPerson(int32_t aquirerId) {
  AquirerProgress *p = GetAquirerProgress();
  if (p == nullptr || aquirerId < 0 || aquirerId >= kPersonStopIds) return false;
  return (std::atomic_ref<uint64_t>(p->PersonStopped[aquirerId / 64]).load() >> (aquirerId % 64)) & 1;
}

void ForgetStoppedByPerson() {
  AquirerProgress *p = GetAquirerProgress();
  if (p == nullptr) return;
  for (uint64_t &w : p->PersonStopped) std::atomic_ref<uint64_t>(w).store(0);
}

void NoteAppPid(int slot, int32_t pid) {
  AquirerProgress *p = GetAquirerProgress();
  if (p == nullptr || slot < 0 || slot >= kMaxApps) return;
  store(p->AppPid[slot], pid);
}

void NoteServiceLeft(int64_t wall) {
  if (AquirerProgress *p = GetAquirerProgress()) store(p->ServiceLeftWall, wall);
}

int64_t ServiceLeftAt() {
  AquirerProgress *p = GetAquirerProgress();
  return p == nullptr ? 0 : load(p->ServiceLeftWall);
}

void NoteAgentLeftInOrder(uint32_t address, bool left) {
  AquirerProgress *p = GetAquirerProgress();
  if (p == nullptr || address == 0) return;
  // One entry an agent: its own, else (when it left) a free one. With every
  // entry taken, a leave is not noted and is said as an agent gone.
  for (uint32_t &entry : p->AgentLeftInOrder) {
    uint32_t held = address;
    if (std::atomic_ref<uint32_t>(entry).compare_exchange_strong(held, left ? address : 0)) return;
  }
  if (!left) return;
  for (uint32_t &entry : p->AgentLeftInOrder) {
    uint32_t free = 0;
    if (std::atomic_ref<uint32_t>(entry).compare_exchange_strong(free, address)) return;
  }
}

bool AgentLeftInOrder(uint32_t address) {
  AquirerProgress *p = GetAquirerProgress();
  if (p == nullptr || address == 0) return false;
  for (uint32_t &entry : p->AgentLeftInOrder)
    if (std::atomic_ref<uint32_t>(entry).load() == address) return true;
  return false;
}

int32_t AppPid(int slot) {
  AquirerProgress *p = GetAquirerProgress();
  if (p == nullptr || slot < 0 || slot >= kMaxApps) return 0;
  return load(p->AppPid[slot]);
}

bool HoldsAquirerRole() {
  SharedAppTable *t = GetSharedAppTable();
  AquirerProgress *p = GetAquirerProgress();
  if (t == nullptr || p == nullptr) return true;
  const int aq = load(t->AquirerApp);
  if (aq < 0 || aq >= kMaxApps) return true;
  const int32_t pid = load(p->AppPid[aq]);
  return pid == 0 || pid == ownPid();
}

ProgressCheck JudgeProgress(const AppInfo &holder) {
  ProgressCheck c;
  AquirerProgress *p = GetAquirerProgress();
  if (p == nullptr || !holder.valid() || holder.slot >= kMaxApps) return c;
  c.pid = load(p->AppPid[holder.slot]);
  // A heartbeat or take-over of another process says nothing of this holder.
  if (c.pid == 0 || load(p->HeartbeatPid) != c.pid) return c;
  c.judged = true;
  c.lastBeatWall = load(p->HeartbeatWall);
  c.silentMs = static_cast<int64_t>(platform::clock::tickCount64()) - load(p->HeartbeatTick);
  c.limitMs = StallMinMs();
  c.stalled = c.silentMs > c.limitMs;
  return c;
}

std::string PollingStoppedAdvice() {
  const AppInfo holder = AquirerAppInfo();
  if (!holder.valid()) return "";
  const ProgressCheck c = JudgeProgress(holder);
  if (!c.stalled) return "";
  return "Nothing polls your devices meanwhile: the aquirer app, " + AppKindName(holder.kind) + " (pid " +
         std::to_string(c.pid) + "), has not answered since " + platform::clock::timeText(c.lastBeatWall) +
         ". End that process and start Keltrane again, or start the service (KeltraneService): it ends the hung "
         "program after a minute and polls.";
}

std::string AppKindName(uint8_t kind) {
  switch (kind) {
    case 1: return "the console (Keltrane)";
    case 2: return "the service (KeltraneService)";
    case 3: return "the desk band (Bandrow)";
    default: return "an unknown program";
  }
}

std::string PollingStalledLine(uint8_t kind, int32_t pid, int64_t lastRound) {
  return "Polling stalled since " + platform::clock::timeText(lastRound) + " " + platform::clock::shortDate(lastRound) +
         ": the aquirer app, " + AppKindName(kind) + " (pid " + std::to_string(pid) +
         "), does not answer; nothing polls.";
}

namespace {

std::string stamp(int64_t at) { return platform::clock::timeText(at) + " " + platform::clock::shortDate(at); }

// "<program> (pid <n>)", "this program, <program> (pid <n>),", the pid left
// out when unknown.
std::string appText(uint8_t kind, int32_t pid, bool self) {
  std::string text = AppKindName(kind);
  if (pid > 0) text += " (pid " + std::to_string(pid) + ")";
  return self ? "this program, " + text + "," : text;
}

}  // namespace

std::string PollingAnswersAgainLine(uint8_t kind, int32_t pid, int64_t at) {
  return "Polling resumed at " + stamp(at) + ": the aquirer app, " + appText(kind, pid, false) + ", answers again.";
}

std::string PollingEndedLine(uint8_t kind, int32_t pid, int64_t since) {
  if (kind == 0) return "Polling stopped at " + stamp(since) + ": the aquirer app ended.";
  return "Polling stopped at " + stamp(since) + ": the aquirer app, " + appText(kind, pid, false) + ", ended.";
}

std::string PollingResumedLine(uint8_t kind, int32_t pid, bool self, int64_t at) {
  return "Polling resumed at " + stamp(at) + ": " + appText(kind, pid, self) + " polls now.";
}

std::string PollingHandedOverLine(uint8_t kind, int32_t pid, bool self, uint8_t beforeKind) {
  // "this program, <program> (pid <n>)" ends its clause here: no comma
  // before the semicolon.
  std::string who = appText(kind, pid, self);
  if (!who.empty() && who.back() == ',') who.pop_back();
  return "The aquirer app is now " + who + "; " + AppKindName(beforeKind) + " handed it over in order.";
}

std::string PollingNotTakenOverLine(uint8_t kind, int32_t pid, int64_t since) {
  const std::string who = kind == 0 ? std::string("the aquirer app") : "the aquirer app, " + appText(kind, pid, false) + ",";
  return "Polling stopped at " + stamp(since) + ": " + who + " ended and no program took over; nothing polls.";
}

void SetPollingHealth(PollingHealth health) { g_health.store(static_cast<int>(health)); }
PollingHealth GetPollingHealth() { return static_cast<PollingHealth>(g_health.load()); }

}  // namespace ktcore
