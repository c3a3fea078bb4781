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
  if (thread_.joinable()) thread_.join();
}

void AquirerWatch::run() {
  // A judging thread judges at once: the program may have started beside
  // an aquirer app that hangs already.
  if (judging_) judgeOnce();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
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
  stalledPid_ = 0;
  SetPollingHealth(outage_ ? PollingHealth::lost : PollingHealth::ok);
  if (holder.valid() && events_.progressed) events_.progressed(holder);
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
      if (outage_) {
        outage_ = false;
        if (stalledPid_ == 0) SetPollingHealth(PollingHealth::ok);
        if (events_.resumed) events_.resumed(holder, self, ended_, true);
      } else if (last_.valid() && last_.window != holder.window) {
        if (events_.resumed) events_.resumed(holder, self, last_, false);
      }
      last_ = holder;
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
    SetPollingHealth(PollingHealth::lost);
    ended_ = gone.valid() ? gone : last_;
    if (events_.lost) events_.lost(ended_, platform::clock::wallTime());
  };
  if (!handingOver || ended) raiseLost(holder);
  AquirerCheck found;
  const bool took = CheckAquirerApp(window_, kind_, &found);
  if (found.lost) raiseLost(found.ended);
  if (took && events_.tookOver) events_.tookOver();
  const AppInfo now = AquirerAppInfo();
  if (now.valid() && AppAlive(now)) {
    const bool self = now.slot == state().AppIndex && CTargets::GetAppID(window_) == now.slot;
    if (outage_) {
      outage_ = false;
      SetPollingHealth(PollingHealth::ok);
      if (events_.resumed) events_.resumed(now, self, ended_, true);
    } else if (last_.valid() && last_.window != now.window) {
      if (events_.resumed) events_.resumed(now, self, last_, false);
    }
    last_ = now;
  }
}

}  // namespace ktcore
