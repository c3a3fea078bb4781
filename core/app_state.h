// Per-process state of the core library behind CTargets: this app's slot,
// folders and user name, its named mutexes and the library's locks.
//
// Internal to the library. Fields change only under the app lock unless
// noted; the folders and user name are written by InitHomePath/LoadUserName.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/pipes.h"
#include "core/shared_app_table.h"
#include "core/summary_file.h"
#include "platform/sync.h"

// The library's process-wide state is constant-initialised, so it exists
// before any static constructor of a program runs. Clang before 15 cannot
// constant-evaluate libstdc++'s std::string (the sanitizer build of the fuzz
// targets): there it is initialised before main like any other global.
#if defined(__clang__) && __clang_major__ < 15
#define KT_CONSTINIT
#else
#define KT_CONSTINIT constinit
#endif

namespace ktcore {

// A process-wide object of the library that the exit handlers never
// destroy: detached threads (pipe instances, aquirers, notifications) still
// use it while the process runs them, and a destroyed one would hand them
// freed memory and unmapped maps. Its memory, mappings, descriptors and locks
// go with the process. Initialised as the object itself would be (constant
// where the object is).
template <typename T>
union KeptForExit {
  T value;
  constexpr KeptForExit() : value() {}
  ~KeptForExit() {}
  KeptForExit(const KeptForExit &) = delete;
  KeptForExit &operator=(const KeptForExit &) = delete;
};

class BarrierHold;

// The map lock. Nearly every hold is a few loads and stores (a ring push or
// pull, a slot look-up, an aquirer's round of results), so it is a spin
// lock: taking it is one atomic exchange and releasing it one atomic store
// and one load, inlined, where a std::mutex costs two atomic
// read-modify-writes and two library calls. A waiter spins a little, yields
// its processor a few times, then sleeps on the lock word
// (platform::sync::waitOnAddress) until a release wakes it, so a holder that
// maps a ring (a system call under the lock) or was preempted leaves its
// waiters idle, and a release with nobody asleep makes no system call.
//
// Why no wake-up is lost: a waiter counts itself in sleepers_ and then tries
// the lock again before it sleeps; a release stores the free lock and then
// reads the count, both sequentially consistent. So either the release sees
// the count and wakes a sleeper, or the waiter's try sees the lock free, and
// the wait itself returns at once when the word is no longer "held". The
// release's fence costs a few nanoseconds on a line the holder already has;
// a barrier on every thread of the process in each waiter instead (one
// system call that interrupts every processor running the process, and that
// the kernel runs one at a time) cost the service a sixth of its CPU with a
// thousand polling threads.
//
// Not re-entrant, not fair; per process (the rings' cross-process order
// rests on the atomic RingHead, not on this lock).
class MapLock {
 public:
  void lock() {
    if (held_.exchange(1, std::memory_order_acquire) == 0) return;
    lockContended();
  }
  bool try_lock() {
    return held_.load(std::memory_order_relaxed) == 0 && held_.exchange(1, std::memory_order_acquire) == 0;
  }
  void unlock() {
    held_.store(0, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) != 0) wakeSleeper();
  }
  // How many times a waiter went to sleep on this lock (for tests and
  // benchmarks: a figure that shows the sleeping path ran).
  uint64_t sleeps() const { return sleeps_.load(std::memory_order_relaxed); }

 private:
  void lockContended();
  void wakeSleeper();
  std::atomic<uint32_t> held_{0};      // 1 while held: the word sleepers wait on
  std::atomic<uint32_t> sleepers_{0};  // waiters that are past spinning
  std::atomic<uint64_t> sleeps_{0};
};

struct ProcessState {
  // This process's slot (0..7; 0 before it joins).
  int AppIndex = 0;
  // Set by CleanAppList when it found the aquirer app dead.
  bool RecoveryReq = false;

  // Liveness mutex "KeltraneClient%s%x" of this app, owned while it lives.
  platform::sync::NamedMutex liveness;
  // Held from Startup until StartupComplete returns, so another app's
  // CleanAppList does not take a joining app (alive, pipe not yet opened by
  // the aquirer app) for one whose pipe died.
  platform::sync::NamedMutex joining;
  // The start-up barrier "KeltraneStartupMux%s", opened once per process.
  platform::sync::NamedMutex barrier;
  // How many BarrierHold objects of this process hold the barrier now.
  int barrierHolds = 0;

  std::string dataFolder;     // platform::paths::dataFolder()
  std::string homePath;       // HomePath, ends in '/'
  std::string userName;       // at most 256 characters
  std::string graphStorage;   // dataFolder + "/GraphStorage"

  // This process's views of the shared maps and its history list; set by
  // the map and history parts of the library, cleared when a new system
  // starts.
  void *globalMapView = nullptr;
  void *threadMapView = nullptr;
  void *historyList = nullptr;

  // The per-process locks. Where they nest, the code takes them in this
  // order, outermost first:
  //   appLock                       (the app table's changes: Startup, CleanAppList, Shutdown)
  //   ThreadSlotLock()              (aquirer_threads.cpp: finding and marking a thread slot)
  //   SlotAssignmentLock()          (aquirer_threads.cpp: finding and marking targets' global slots)
  //   the passive server's threadSetupLock, then its TargetInfoLock()   (passive_store.cpp)
  //   mapLock                       (innermost: taken through MapsHeld; nothing else is
  //                                  taken while it is held)
  // clientPipeLock, scriptHostLock and the summary files' lock are leaves:
  // no other lock is taken while one of them is held.
  std::recursive_mutex appLock;
  MapLock mapLock;
  std::mutex clientPipeLock;
  std::mutex scriptHostLock;
  bool locksReady = false;
  bool loggerReady = false;
};

// This process's state: constant-initialised, so it exists before any
// static constructor of a program runs.
extern KeptForExit<ProcessState> g_processState;
inline ProcessState &state() { return g_processState.value; }

// The shared table; aborts the calling operation's work when it is missing
// (the caller logs and fails).
SharedAppTable *table();

// Name of the start-up barrier and of an app's liveness mutex.
std::string barrierName();
std::string livenessName(int32_t hWnd);
// "KeltraneJoining%s%x": held by an app from Startup until StartupComplete.
std::string joiningName(int32_t hWnd);


// Holds the start-up barrier for the life of the object, so no other process
// changes the app table at the same time. Take the app lock first. Waits up
// to 60 s (platform::clock); after that the work goes on without it, as the
// barrier wait of StartStopWait does. Nested holds in one process are free.
class BarrierHold {
 public:
  BarrierHold();
  ~BarrierHold();
  BarrierHold(const BarrierHold &) = delete;
  BarrierHold &operator=(const BarrierHold &) = delete;
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// Opens the barrier handle when this process has none. Under the app lock.
bool openBarrier();

// InitHomePath and LoadUserName of the Part: 0, or 1 when the registry key
// App cannot be opened.
int InitHomePath();
void LoadUserName();

}  // namespace ktcore

// Calls the app table and the pipes make into the passive-agent server and
// the maps (core/passive_*.cpp, core/maps.cpp).
namespace ktcore::hooks {
// Resets this process's passive-agent server state to its defaults.
void resetPassiveState();
// The four summary state blocks of global slot `seq`, null without a map.
SummaryState *globalSlotSummaryState(int seq);
// The passive-agent server: its data socket, its stop event, the connected
// agents and the lists that the last app frees.
void closePassiveDataSocket();
void signalPassiveStop();
void closePassiveStopEvent();
void freePassiveLists();
std::vector<RemoteClientEntry> passiveClientList();
}  // namespace ktcore::hooks
