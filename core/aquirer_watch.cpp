#include "core/aquirer_watch.h"

#include <atomic>
#include <chrono>

#include "core/app_state.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "platform/clock.h"

namespace ktcore {

AquirerWatch::~AquirerWatch() { stop(); }

void AquirerWatch::start(int32_t window, uint8_t kind, uint32_t periodMs, Events events) {
  stop();
  window_ = window;
  kind_ = kind;
  periodMs_ = periodMs == 0 ? 1 : periodMs;
  events_ = std::move(events);
  outage_ = false;
  ended_ = {};
  last_ = AquirerAppInfo();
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
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait_for(lock, std::chrono::milliseconds(periodMs_), [this] { return stop_ || woken_; });
      if (stop_) return;
      woken_ = false;
    }
    checkOnce();
  }
}

void AquirerWatch::checkOnce() {
  const AppInfo holder = AquirerAppInfo();
  if (holder.valid() && AppAlive(holder)) {
    const bool self = holder.slot == state().AppIndex && CTargets::GetAppID(window_) == holder.slot;
    if (outage_) {
      outage_ = false;
      if (events_.resumed) events_.resumed(holder, self, ended_, true);
    } else if (last_.valid() && last_.window != holder.window) {
      if (events_.resumed) events_.resumed(holder, self, last_, false);
    }
    last_ = holder;
    return;
  }
  // The holder looks gone, or the role is free. Outside a hand-over (whose
  // leaving app has already let go of its liveness) nothing polls from now
  // on: the owner hears it before the take-over, which takes a while. The
  // full check waits for a hand-over in progress (it holds the barrier)
  // before it decides.
  SharedAppTable *t = table();
  const bool handingOver = t != nullptr && std::atomic_ref<uint8_t>(t->IsShuttingDown).load() != 0;
  auto raiseLost = [this](const AppInfo &ended) {
    if (outage_) return;
    outage_ = true;
    ended_ = ended.valid() ? ended : last_;
    if (events_.lost) events_.lost(ended_, platform::clock::wallTime());
  };
  if (!handingOver) raiseLost(holder);
  AquirerCheck found;
  const bool took = CheckAquirerApp(window_, kind_, &found);
  if (found.lost) raiseLost(found.ended);
  if (took && events_.tookOver) events_.tookOver();
  const AppInfo now = AquirerAppInfo();
  if (now.valid() && AppAlive(now)) {
    const bool self = now.slot == state().AppIndex && CTargets::GetAppID(window_) == now.slot;
    if (outage_) {
      outage_ = false;
      if (events_.resumed) events_.resumed(now, self, ended_, true);
    } else if (last_.valid() && last_.window != now.window) {
      if (events_.resumed) events_.resumed(now, self, last_, false);
    }
    last_ = now;
  }
}

}  // namespace ktcore
