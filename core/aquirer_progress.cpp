// The aquirer app's progress: the mark of each completed round, the process
// ids of the apps, and the judgement every watch makes of them.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "core/app_state.h"
#include "core/map_state.h"
#include "core/pipes.h"
#include "core/shared_app_table.h"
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

}  // namespace

uint32_t StallMinMs() { return fromEnvironment("KELTRANE_STALL_MS", kStallMinMs); }
uint32_t StallKillMs() { return fromEnvironment("KELTRANE_STALL_KILL_MS", kStallKillMs); }

void NoteRoundDone() {
  AquirerProgress *p = GetAquirerProgress();
  if (p == nullptr || !HoldsAquirerRole()) return;
  store(p->LastRoundTick, static_cast<int64_t>(platform::clock::tickCount64()));
  store(p->LastRoundWall, platform::clock::wallTime());
  store(p->RoundPid, ownPid());
}

void NoteRoleTaken(int slot) {
  AquirerProgress *p = GetAquirerProgress();
  if (p == nullptr || slot < 0 || slot >= kMaxApps) return;
  store(p->LastRoundTick, static_cast<int64_t>(platform::clock::tickCount64()));
  store(p->LastRoundWall, platform::clock::wallTime());
  store(p->RoundPid, load(p->AppPid[slot]));
}

void NoteAppPid(int slot, int32_t pid) {
  AquirerProgress *p = GetAquirerProgress();
  if (p == nullptr || slot < 0 || slot >= kMaxApps) return;
  store(p->AppPid[slot], pid);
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
  // A round or take-over of another process says nothing of this holder.
  if (c.pid == 0 || load(p->RoundPid) != c.pid) return c;
  c.judged = true;
  c.lastRoundWall = load(p->LastRoundWall);
  c.silentMs = static_cast<int64_t>(platform::clock::tickCount64()) - load(p->LastRoundTick);
  // The fastest running aquirer: the shortest of its period and its usual
  // round time (an aquirer whose rounds take longer than its period is due
  // once a round ends).
  int64_t fastest = 0;
  {
    const MapsHeld held;
    const int n = held.threadCount();
    for (int i = 0; i < n; ++i) {
      const ThreadMapSlot *th = held.threadSlot(i);
      if (th == nullptr || th->AquirerId == -1 || th->ThreadHandle == kThreadNotRunning || th->Word28 <= 0) continue;
      const int64_t due = std::max<int64_t>(th->Word28, th->AvgRoundTime);
      if (fastest == 0 || due < fastest) fastest = due;
    }
  }
  // Nothing runs that must come round: nothing to miss.
  if (fastest == 0) return c;
  c.limitMs = std::max<int64_t>(2 * fastest, StallMinMs());
  c.stalled = c.silentMs > c.limitMs;
  return c;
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
  return "Polling stalled: the aquirer app, " + AppKindName(kind) + " (pid " + std::to_string(pid) +
         "), has completed no round since " + platform::clock::timeText(lastRound) + " " +
         platform::clock::shortDate(lastRound);
}

void SetPollingHealth(PollingHealth health) { g_health.store(static_cast<int>(health)); }
PollingHealth GetPollingHealth() { return static_cast<PollingHealth>(g_health.load()); }

}  // namespace ktcore
