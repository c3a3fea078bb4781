#include "platform/clock.h"

#include <cstdio>
#include <dlfcn.h>
#include <thread>
#include <time.h>

namespace platform::clock {
namespace {

SystemClock g_system;
std::atomic<Clock *> g_clock{&g_system};

struct tm localParts(int64_t s) {
  time_t t = static_cast<time_t>(s);
  struct tm parts {};
  localtime_r(&t, &parts);
  return parts;
}

}  // namespace

uint32_t SystemClock::tickMs() { return static_cast<uint32_t>(tickMs64()); }

uint64_t SystemClock::tickMs64() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

int64_t SystemClock::wallSeconds() { return static_cast<int64_t>(::time(nullptr)); }

// wait-ok: the clock's own sleep, which the wait primitives call
void SystemClock::sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void TestClock::sleepMs(uint32_t ms) {
  advanceMs(ms);
  std::this_thread::yield();
}

std::atomic<bool> g_systemClockInstalled{true};

namespace {

// The vDSO's clock_gettime, or nullptr. The C library lists the vDSO among
// the loaded objects under the kernel's name for it.
ClockRead vdsoClockRead() {
  void *vdso = dlopen("linux-vdso.so.1", RTLD_NOW | RTLD_NOLOAD);  // walk-ok: the kernel's, mapped already: no file
  if (vdso == nullptr) return nullptr;
  auto *read = reinterpret_cast<ClockRead>(dlsym(vdso, "__vdso_clock_gettime"));
  dlclose(vdso);
  if (read == nullptr) return nullptr;
  // Used only where it answers the coarse clock as the C library does.
  struct timespec ts {};
  if (read(CLOCK_MONOTONIC_COARSE, &ts) != 0) return nullptr;
  return read;
}

}  // namespace

// Starts as the C library's call, so a coarse read from another library's
// start-up code before this one's is still answered.
std::atomic<ClockRead> g_coarseClockRead{&::clock_gettime};
[[maybe_unused]] const bool g_coarseClockReadFound = [] {
  if (ClockRead read = vdsoClockRead()) g_coarseClockRead.store(read, std::memory_order_relaxed);
  return true;
}();

void install(Clock *clock) {
  g_clock.store(clock ? clock : &g_system);
  g_systemClockInstalled.store(clock == nullptr || clock == &g_system);
}

uint32_t tickCount() { return g_clock.load()->tickMs(); }

uint32_t installedCoarseTickCount() {
  Clock *c = g_clock.load(std::memory_order_acquire);
  if (c != &g_system) return c->tickMs();
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}
uint64_t tickCount64() { return g_clock.load()->tickMs64(); }
int64_t wallTime() { return g_clock.load()->wallSeconds(); }
void sleepMs(uint32_t ms) { g_clock.load()->sleepMs(ms); }

std::string timeText(int64_t wallSeconds) {
  struct tm p = localParts(wallSeconds);
  int hour12 = p.tm_hour % 12;
  if (hour12 == 0) hour12 = 12;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", hour12, p.tm_min, p.tm_sec, p.tm_hour < 12 ? "AM" : "PM");
  return buf;
}

std::string shortDate(int64_t wallSeconds) {
  struct tm p = localParts(wallSeconds);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.tm_mon + 1, p.tm_mday, p.tm_year + 1900);
  return buf;
}

}  // namespace platform::clock
