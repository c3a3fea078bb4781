#include "core/aquirer_watch.h"

#include <atomic>
#include <chrono>

#include "core/app_state.h"
#include "core/logger_v2.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace ktcore {

AquirerWatch::~AquirerWatch() { stop(); }

void AquirerWatch::setUp(int32_t window, uint8_t kind, Events events) {
  // The judging thread ends first; a stall it saw goes on being timed.
  const bool carry = judging_;
  stop();
  judging_ = false;
  window_ = window;
  kind_ = kind;
  events_ = std::move(events);
  outage_ = false;
  ended_ = {};
  if (!carry) stalledPid_ = 0;
  last_ = AquirerAppInfo();
  lastPid_ = last_.valid() ? AppPid(last_.slot) : 0;
}

void AquirerWatch::start(int32_t window, uint8_t kind, uint32_t periodMs, Events events) {
  setUp(window, kind, std::move(events));
  periodMs_ = periodMs == 0 ? 1 : periodMs;
  startThread();
}

void AquirerWatch::startJudging(int32_t window, uint8_t kind, Events events) {
  setUp(window, kind, std::move(events));
  stalledPid_ = 0;
  judging_ = true;
  periodMs_ = HeartbeatMs();
  startThread();
}

void AquirerWatch::startThread() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = false;
    woken_ = false;
  }
  thread_ = std::thread([this] { run(); });
}

void AquirerWatch::wake() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    woken_ = true;
  }
  cv_.notify_all();
}

void AquirerWatch::stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  // wait-ok: the watch of the aquirer app, on its own thread
  if (thread_.joinable()) thread_.join();
}

void AquirerWatch::run() {
  // A judging thread judges at once: the program may have started beside
  // an aquirer app that hangs already.
  if (judging_) judgeOnce();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      // wait-ok: the watch of the aquirer app, on its own thread
      cv_.wait_for(lock, std::chrono::milliseconds(periodMs_), [this] { return stop_ || woken_; });
      if (stop_) return;
      woken_ = false;
    }
    if (judging_) judgeOnce();
    else checkOnce();
  }
}

namespace {

template <typename... Args>
void logLine(int level, const char *format, Args... args) {
  CTargets::m_Log.Log(level, LogSourceAquirer, format, args...);
}

}  // namespace

void AquirerWatch::clearStall(const AppInfo &holder) {
  if (stalledPid_ == 0) return;
  const int32_t pid = stalledPid_;
  stalledPid_ = 0;
  SetPollingHealth(outage_ ? PollingHealth::lost : PollingHealth::ok);
  // A holder gone meanwhile did not answer: its end is the outage's line.
  if (!holder.valid()) return;
  if (events_.progressed)
    events_.progressed(holder);
  else
    logLine(LogInfo, "%s", PollingAnswersAgainLine(holder.kind, pid, platform::clock::wallTime()).c_str());
}

void AquirerWatch::noteHolder(const AppInfo &holder, bool self) {
  const int32_t pid = AppPid(holder.slot);
  if (outage_) {
    outage_ = false;
    if (stalledPid_ == 0) SetPollingHealth(PollingHealth::ok);
    if (events_.resumed)
      events_.resumed(holder, self, ended_, true);
    else
      logLine(LogInfo, "%s", PollingResumedLine(holder.kind, pid, self, platform::clock::wallTime()).c_str());
  } else if (last_.valid() && last_.window != holder.window) {
    if (events_.resumed)
      events_.resumed(holder, self, last_, false);
    else
      logLine(LogInfo, "%s", PollingHandedOverLine(holder.kind, pid, self, last_.kind).c_str());
  }
  last_ = holder;
  if (pid != 0) lastPid_ = pid;
}

bool AquirerWatch::checkProgress(const AppInfo &holder) {
  const ProgressCheck c = JudgeProgress(holder);
  if (!c.stalled) {
    clearStall(holder);
    return false;
  }
  const uint64_t now = platform::clock::tickCount64();
  if (stalledPid_ != c.pid) {
    stalledPid_ = c.pid;
    stalledSeen_ = now;
    SetPollingHealth(PollingHealth::stalled);
    if (events_.stalled)
      events_.stalled(holder, c.pid, c.lastBeatWall);
    else
      logLine(LogError, "%s", PollingStalledLine(holder.kind, c.pid, c.lastBeatWall).c_str());
    return false;
  }
  if (now - stalledSeen_ < StallKillMs()) return false;
  logLine(LogError, "AquirerWatch: ending the aquirer app, %s (pid %i): it has not answered for %lld s.",
          AppKindName(holder.kind).c_str(), c.pid, static_cast<long long>(c.silentMs / 1000));
  if (!platform::process::killNow(c.pid))
    logLine(LogError, "AquirerWatch: could not end pid %i; the aquirer app is taken for ended.", c.pid);
  // Its liveness mutex goes with the process; a take-over before that
  // would find it alive.
  // wait-ok: the watch of the aquirer app, on its own thread
  for (int i = 0; i < 100 && AppAlive(holder); ++i) platform::clock::sleepMs(50);
  stalledPid_ = 0;
  return true;
}

void AquirerWatch::judgeOnce() {
  const AppInfo holder = AquirerAppInfo();
  SharedAppTable *t = table();
  const bool handingOver = t != nullptr && std::atomic_ref<uint8_t>(t->IsShuttingDown).load() != 0;
  const bool self = AppPid(holder.slot) == static_cast<int32_t>(platform::process::currentId());
  if (!holder.valid() || handingOver || self || !AppAlive(holder)) return;
  checkProgress(holder);
}

void AquirerWatch::checkOnce() {
  RemoveEndedApps(window_);
  const AppInfo holder = AquirerAppInfo();
  SharedAppTable *t = table();
  bool ended = false;
  if (holder.valid() && AppAlive(holder)) {
    const bool self = holder.slot == state().AppIndex && CTargets::GetAppID(window_) == holder.slot;
    const bool handingOver = t != nullptr && std::atomic_ref<uint8_t>(t->IsShuttingDown).load() != 0;
    if (self || handingOver) clearStall(holder);
    else ended = checkProgress(holder);
    if (!ended) {
      noteHolder(holder, self);
      return;
    }
  } else {
    clearStall(AppInfo{});
  }
  // The holder looks gone (or was ended here), or the role is free. Outside
  // a hand-over (whose leaving app has already let go of its liveness)
  // nothing polls from now on: the owner hears it before the take-over,
  // which takes a while. The full check waits for a hand-over in progress
  // (it holds the barrier) before it decides.
  const bool handingOver = t != nullptr && std::atomic_ref<uint8_t>(t->IsShuttingDown).load() != 0;
  auto raiseLost = [this](const AppInfo &gone) {
    if (outage_) return;
    outage_ = true;
    notTakenOverSaid_ = false;
    SetPollingHealth(PollingHealth::lost);
    ended_ = gone.valid() ? gone : last_;
    // Its slot may be cleaned up already: the pid seen at the last check.
    endedPid_ = gone.valid() ? AppPid(gone.slot) : 0;
    if (endedPid_ == 0 && ended_.window == last_.window) endedPid_ = lastPid_;
    outageSince_ = platform::clock::wallTime();
    if (events_.lost)
      events_.lost(ended_, outageSince_);
    else
      logLine(LogInfo, "%s", PollingEndedLine(ended_.kind, endedPid_, outageSince_).c_str());
  };
  if (!handingOver || ended) raiseLost(holder);
  AquirerCheck found;
  const bool took = CheckAquirerApp(window_, kind_, &found);
  if (found.lost) raiseLost(found.ended);
  if (took && events_.tookOver) events_.tookOver();
  const AppInfo now = AquirerAppInfo();
  if (now.valid() && AppAlive(now)) {
    const bool self = now.slot == state().AppIndex && CTargets::GetAppID(window_) == now.slot;
    noteHolder(now, self);
  } else if (outage_ && !notTakenOverSaid_) {
    // Nothing took the role over, this app included: a failure, said once
    // an outage; the next checks try again.
    notTakenOverSaid_ = true;
    logLine(LogError, "%s", PollingNotTakenOverLine(ended_.kind, endedPid_, outageSince_).c_str());
  }
}

}  // namespace ktcore
