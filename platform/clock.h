// Time of the system: the 32-bit millisecond tick, the wall clock, fixed
// waits, and the date and time texts that logs and files carry.
//
// The tick stands in for the Windows multimedia timer: CLOCK_MONOTONIC in
// milliseconds truncated to 32 bits, so it is the same clock in every process
// of the machine and wraps after about 49.7 days, as the Windows timer does.
// Compare ticks by unsigned 32-bit difference. Durations that may run for
// hours (uptime, re-notification, time-outs) use tickCount64(), the same
// clock without the truncation, which never wraps.
//
// Every wait of the system (5 s, 59 s, 180 min, ...) goes through sleepMs()
// so a test can install a TestClock and step time instead of waiting. The
// installed clock is process-wide; install it before starting threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

namespace platform::clock {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t tickMs() = 0;
  // The same milliseconds, not truncated.
  virtual uint64_t tickMs64() = 0;
  // Seconds since 1970 (UTC).
  virtual int64_t wallSeconds() = 0;
  virtual void sleepMs(uint32_t ms) = 0;
};

// The real clock.
class SystemClock : public Clock {
 public:
  uint32_t tickMs() override;
  uint64_t tickMs64() override;
  int64_t wallSeconds() override;
  void sleepMs(uint32_t ms) override;
};

// A clock that moves only when told: sleepMs() advances it by the wait and
// returns at once (after yielding, so other threads can run).
class TestClock : public Clock {
 public:
  explicit TestClock(uint32_t tick = 1000, int64_t wall = 1796860800 /* 2026-12-10 00:00 UTC */)
      : tick_(tick), wallMs_(wall * 1000) {}
  uint32_t tickMs() override { return static_cast<uint32_t>(tick_.load()); }
  uint64_t tickMs64() override { return tick_.load(); }
  int64_t wallSeconds() override { return wallMs_.load() / 1000; }
  void sleepMs(uint32_t ms) override;
  void advanceMs(uint32_t ms) {
    tick_ += ms;
    wallMs_ += ms;
  }
  void setWallSeconds(int64_t s) { wallMs_ = s * 1000; }
  // Sets the 64-bit tick; the 32-bit tick is its low word.
  void setTick(uint64_t t) { tick_ = t; }

 private:
  std::atomic<uint64_t> tick_;
  std::atomic<int64_t> wallMs_;
};

// Installs `clock` for the whole process (nullptr restores the system clock).
// The caller keeps ownership and must keep it alive while installed.
void install(Clock *clock);

uint32_t tickCount();
uint64_t tickCount64();
// The same tick read from the kernel's coarse clock (CLOCK_MONOTONIC_COARSE:
// no hardware counter read, a few nanoseconds, updated every scheduler tick
// of 1-4 ms). It never runs ahead of tickCount(), so an age computed as
// tickCount() - coarseTickCount() is never negative. For stamps written per
// sample (history items); an installed TestClock answers it too. Inline: a
// ring push reads it each time, and the call into this library cost a
// third of the read.
// False while an installed clock (a TestClock) answers instead of the system's.
extern std::atomic<bool> g_systemClockInstalled;
uint32_t installedCoarseTickCount();
// The kernel's own clock_gettime in the process's vDSO, called directly (the
// C library's wrapper around it costs a third of the read); the C library's
// clock_gettime where the vDSO has none.
using ClockRead = int (*)(clockid_t, struct timespec *);
extern std::atomic<ClockRead> g_coarseClockRead;
inline uint32_t coarseTickCount() {
  if (!g_systemClockInstalled.load(std::memory_order_relaxed)) return installedCoarseTickCount();
  struct timespec ts;
  g_coarseClockRead.load(std::memory_order_relaxed)(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}
int64_t wallTime();
void sleepMs(uint32_t ms);

// Local-time texts, the same in every process whatever the locale:
// "3:46:45 PM" and "12/11/2026" (MM/DD/YYYY).
std::string timeText(int64_t wallSeconds);
std::string shortDate(int64_t wallSeconds);

}  // namespace platform::clock
