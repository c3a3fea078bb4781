// Named mutexes, events and waits on several of them.
//
// Named mutexes stand in for the Windows kernel mutexes that order processes
// of one user (an app's liveness mutex, the start-up barrier, the log
// writer's single-instance mutex). Each is an exclusive flock() on a lock
// file "<runtime>/lock/<name>" (file mode 0600 in the user's 0700 runtime
// folder, so the objects are private to the user where Windows gives them a
// null access list). Events stand in for Windows events inside one process:
// an eventfd, so a thread can poll a socket and a stop event together.
//
// How a named mutex differs from a Windows mutex:
// - "Exists" means that someone holds it. Windows reports a mutex as existing
//   while any handle to it is open, held or not; here a mutex that is open
//   but not held reads as absent. The system only probes mutexes that their
//   owner creates owned, so the answer is the same there.
// - A dead owner's lock is dropped by the kernel, so the next waiter simply
//   acquires it. Windows' "abandoned" wait result cannot be told apart: it
//   reads as acquired.
// - Closing a handle (or the process ending) releases the mutex at once.
//   Windows keeps a closed mutex owned until the owning thread ends.
// - Ownership belongs to the handle, not to a thread. Per-process rule: every
//   create() opens its own open file description, so two handles of one name
//   in one process exclude each other exactly as two processes would. A probe
//   from this process of a mutex this process holds through another handle
//   therefore reports that it exists (CleanAppList probes its own liveness
//   mutex among the others). Waiting again through the owning handle nests
//   like a Windows owner thread's repeated wait: the mutex is free after as
//   many release() calls as successful waits.
// - Timed waits poll (a non-blocking flock, then a short sleep of at most
//   10 ms); their time-out runs on platform::clock, so a TestClock steps it.
// - Lock files are never deleted: removing one while another process opens
//   it would let two processes hold "the same" mutex on different files.
// - Descriptors are close-on-exec; a child started by fork() and exec() does
//   not inherit a lock.
//
// How an event differs from a Windows event: it has no name and lives in one
// process. Its time-outs are kernel waits in real time (a TestClock does not
// step them).
//
// Handles are move-only. A NamedMutex handle is used by one thread at a
// time (the caller's own lock guards it). An event's set(), reset(), wait()
// and take() may be called from any threads at once; moving or destroying it
// may not.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

struct pollfd;

namespace platform::sync {

// Errors of this facility, with a short text (toString); the errno of the
// failing call is kept beside it. No caller shows a Windows number for
// them, so there is no number().
enum class Error : uint32_t {
  None,
  BadName,     // empty, "." or "..", longer than 200 bytes, or holds '/' or NUL
  NoFolder,    // the runtime lock folder cannot be created
  OpenFailed,  // the lock file cannot be opened or created
  LockFailed,  // flock() failed for another reason than a held lock
  NotOwner,    // release() of a mutex this handle does not hold
  EventFailed, // eventfd() or its read or write failed
  WaitFailed,  // poll() failed, or a wait was given a bad item
};
const char *toString(Error e);

// Result of a wait. For a mutex, acquired = the handle now owns it (also
// after the previous owner died). For an event or a descriptor, acquired =
// it was set (an auto-reset event has been reset by the wait) or is ready.
enum class WaitResult { acquired, timedOut, failed };
const char *toString(WaitResult r);

// Time-out value for waits without a limit (Windows' INFINITE).
inline constexpr int kInfinite = -1;

class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex();
  NamedMutex(NamedMutex &&other) noexcept;
  NamedMutex &operator=(NamedMutex &&other) noexcept;
  NamedMutex(const NamedMutex &) = delete;
  NamedMutex &operator=(const NamedMutex &) = delete;

  // Opens the mutex `name`, creating its lock file when needed. With
  // `initialOwner` the handle takes the mutex when nobody holds it; when
  // someone (another process or another handle of this one) holds it,
  // existed() is true and the handle does not own it, as on Windows. Without
  // `initialOwner` the mutex is only probed. Never blocks. On failure the
  // handle is invalid and error() says why.
  static NamedMutex create(std::string_view name, bool initialOwner);

  bool valid() const { return fd_ >= 0; }
  // True when someone held the mutex at create() (Windows' "already exists").
  bool existed() const { return existed_; }
  // True while this handle holds the mutex.
  bool owned() const { return depth_ > 0; }
  const std::string &name() const { return name_; }
  Error error() const { return error_; }
  int sysError() const { return errno_; }

  // Takes the mutex without waiting: acquired, timedOut (someone else holds
  // it) or failed.
  WaitResult tryLock();
  // Waits up to `timeoutMs` (kInfinite: no limit) for the mutex. Blocks the
  // calling thread; acquired, timedOut or failed (invalid handle, I/O error).
  WaitResult wait(int timeoutMs);
  // Gives up one level of ownership; the mutex is free after the last one.
  // False (error notOwner) when this handle does not hold it.
  bool release();
  // Releases the mutex if held and closes the handle. Idempotent.
  void close();

 private:
  static bool validName(std::string_view name);
  WaitResult lockOnce();
  void unlockFile();

  int fd_ = -1;
  unsigned depth_ = 0;
  bool existed_ = false;
  std::string name_;
  Error error_ = Error::None;
  int errno_ = 0;
};

class Event {
 public:
  enum class Reset { manual, automatic };

  Event() = default;
  ~Event();
  Event(Event &&other) noexcept;
  Event &operator=(Event &&other) noexcept;
  Event(const Event &) = delete;
  Event &operator=(const Event &) = delete;

  // A manual-reset event stays set until reset(); an auto-reset event is
  // reset by the one wait it releases. Invalid on failure (error() says why).
  static Event create(Reset kind, bool initiallySet = false);

  bool valid() const { return fd_ >= 0; }
  bool manualReset() const { return kind_ == Reset::manual; }
  Error error() const { return error_; }
  int sysError() const { return errno_; }

  // Sets the event; any thread may call it. Setting a set event changes
  // nothing. False on failure.
  bool set();
  // Clears the event. False on failure.
  bool reset();
  // Waits up to `timeoutMs` (kInfinite: no limit) for the event: acquired,
  // timedOut or failed. Blocks the calling thread.
  WaitResult wait(int timeoutMs);
  // Readable while the event is set: for poll() loops of the caller's own.
  // After such a poll reports it readable, call take() before acting on it:
  // another waiter may have taken an auto-reset event in between.
  int fd() const { return fd_; }
  // Without blocking: true when the event is set; an auto-reset event is then
  // reset by this call, so exactly one taker sees true per set().
  bool take();

 private:
  int fd_ = -1;
  Reset kind_ = Reset::manual;
  Error error_ = Error::None;
  int errno_ = 0;
};

// One thing for waitAny() to wait on: an event, or a descriptor (a socket, a
// pipe) to become readable or writable. A descriptor that reports an error or
// a hang-up counts as ready, so the caller's next read sees the failure.
class Waitable {
 public:
  Waitable(Event &event) : event_(&event) {}  // implicit, so {stop, wake} lists read naturally
  static Waitable readable(int fd) { return Waitable(fd, false); }
  static Waitable writable(int fd) { return Waitable(fd, true); }

  Event *event() const { return event_; }
  int fd() const { return event_ ? event_->fd() : fd_; }
  bool forWriting() const { return write_; }

 private:
  Waitable(int fd, bool write) : fd_(fd), write_(write) {}
  Event *event_ = nullptr;
  int fd_ = -1;
  bool write_ = false;
};

struct WaitAnyResult {
  WaitResult result = WaitResult::failed;
  int index = -1;  // with acquired: the item that is ready (lowest index first)
};

// The most items waitAny takes.
inline constexpr size_t kMaxWaitItems = 64;

// Waits up to `timeoutMs` (kInfinite: no limit) until one of `items` is
// ready, like WaitForMultipleObjects without wait-all: when several are
// ready the lowest index wins, and only that item is taken (an auto-reset
// event among the others keeps its state). At most 64 items; an empty list,
// more items or an invalid event or descriptor fail. Blocks the calling
// thread.
WaitAnyResult waitAny(std::span<const Waitable> items, int timeoutMs);

// --- The stop of a thread ---------------------------------------------------
//
// One stop a thread owns and every blocking wait of the platform layer on that
// thread takes: SNMP requests, ICMP echoes, name-server queries, connections
// and sends to a peer, a script host object's sleep or wait for a program.
// A stop asked for from any thread ends whichever of them the thread is in
// within moments, so a thread told to stop never first waits out a time-out
// of minutes. The owner installs it for the thread's life (ThreadStopScope);
// the waits find it themselves (pollOrStop, sleepOrStop), so no new kind of
// wait has to be handed it. Windows has no such thing: there a thread's
// blocking calls are waited out, or the thread is killed.
//
// The token is one descriptor (an eventfd) that the waits poll beside their
// own: readable for good once the stop is asked for. A knock (knock()) rings
// it without a stop, for the owner's own wait between its jobs (waitKnock);
// another wait that hears a knock leaves it for waitKnock and waits on. A
// change (change(): a person changed what the thread works on) ends every
// wait as a stop does, but only until the owner takes it (takeChange, or
// waitKnock, which returns it as a knock): the thread goes on with the change
// instead of waiting out the job it was in.
class StopToken {
 public:
  // Null when no descriptor could be made.
  static std::shared_ptr<StopToken> create();
  ~StopToken();
  StopToken(const StopToken &) = delete;
  StopToken &operator=(const StopToken &) = delete;

  // Any thread: asks the owner to stop, for good.
  void request();
  bool requested() const { return (state_.load() & kStopped) != 0; }
  // Any thread: wakes the owner's waitKnock without a stop.
  void knock();
  // Any thread: ends the owner's waits until it takes the change.
  void change();
  bool changed() const { return (state_.load() & kChanged) != 0; }
  // The owner: true when a change was pending; it no longer ends waits.
  bool takeChange();
  // A stop or a pending change: the thread's waits end at once.
  bool interrupted() const { return (state_.load() & (kStopped | kChanged)) != 0; }
  enum class Woken { timedOut, knocked, stopped };
  // The owner's wait for a stop or a knock, up to `timeoutMs` (kInfinite: no
  // limit). A knock is taken by the wait that returns it.
  Woken waitKnock(int timeoutMs);
  // Readable while the stop is asked for (and for a moment after a knock).
  int fd() const { return fd_; }
  // Empties the descriptor after a knock; a stop keeps it readable.
  void drainKnock();

 private:
  StopToken() = default;
  static constexpr unsigned kStopped = 1;
  static constexpr unsigned kKnocked = 2;
  static constexpr unsigned kChanged = 4;
  void ring();
  // A change or a knock, taken.
  bool takenKnock();
  int fd_ = -1;
  std::atomic<unsigned> state_{0};
};

// Makes `token` the calling thread's stop for the scope's life (the one
// before comes back after it).
class ThreadStopScope {
 public:
  explicit ThreadStopScope(std::shared_ptr<StopToken> token);
  ~ThreadStopScope();
  ThreadStopScope(const ThreadStopScope &) = delete;
  ThreadStopScope &operator=(const ThreadStopScope &) = delete;

 private:
  std::shared_ptr<StopToken> before_;
};
// The calling thread's stop; null when it has none.
const std::shared_ptr<StopToken> &threadStop();

// For the scope's life the calling thread's waits do not end at its stop,
// change or budget: for writes that must be whole however the thread ends (a
// log line), each bounded by a time-out of its own.
class StopAside {
 public:
  StopAside();
  ~StopAside();
  StopAside(const StopAside &) = delete;
  StopAside &operator=(const StopAside &) = delete;

 private:
  std::shared_ptr<StopToken> stop_;
  int64_t budgetEnd_;
};

// A budget of the calling thread's waits for the scope's life: once `ms`
// passed, every wait of the thread ends as at a stop (a script's time-out
// ends its host calls so). A budget inside another ends no later than it.
// `ms` <= 0: no budget of its own. The budget counts the time the process
// ran (runningMs): a process stopped meanwhile (SIGSTOP) does not spend it.
class WaitBudget {
 public:
  explicit WaitBudget(int ms);
  ~WaitBudget();
  WaitBudget(const WaitBudget &) = delete;
  WaitBudget &operator=(const WaitBudget &) = delete;
  // True once the calling thread's budget ran out.
  static bool spent();

 private:
  int64_t before_;
};

// Milliseconds of a clock that runs while the process runs: the steady
// clock less the time the process stood stopped (SIGSTOP), seen as gaps of
// more than a second between the ticks of a thread of its own.
int64_t runningMs();

// True when the calling thread's stop is asked for, a change is pending or
// its budget ran out: its waits end at once.
bool stopped();
// True when the calling thread has a stop or a wait budget: its waits may end
// early (a wait that cannot take them itself runs where they reach it).
bool stoppable();
// poll() that also ends at the calling thread's stop or the end of its
// budget: then -1 with errno ECANCELED. Otherwise as poll(): the number of
// `fds` ready, 0 after `timeoutMs` (kInfinite: no limit), -1 with errno
// (EINTR included) on failure. Without a stop or budget it is poll().
int pollOrStop(struct pollfd *fds, size_t count, int timeoutMs);
// Sleeps `ms`, less once the calling thread's stop is asked for or its
// budget runs out: true then. Under a test clock (platform::clock) the sleep
// is the clock's, and the stop is looked at after it.
bool sleepOrStop(uint32_t ms);
// How often a condition wait looks at the calling thread's stop: a condition
// variable has no descriptor to poll beside the stop's.
inline constexpr int kStopLookMs = 50;
// cv.wait(lock, done) that also ends at the calling thread's stop, change or
// budget's end (false then; true once done() holds). Up to `timeoutMs`
// (kInfinite: no limit): false after it with done() still false. Without a
// stop or budget it is the plain wait.
template <typename Done>
bool waitOrStop(std::condition_variable &cv, std::unique_lock<std::mutex> &lock, Done done,
                int timeoutMs = kInfinite) {
  const bool limited = timeoutMs >= 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
  const bool looks = stoppable();
  while (!done()) {
    if (looks && stopped()) return false;
    auto until = limited ? end : std::chrono::steady_clock::time_point::max();
    if (looks) until = std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopLookMs));
    if (until == std::chrono::steady_clock::time_point::max())
      cv.wait(lock);  // wait-ok: the thread has no stop and asked for no limit
    else if (cv.wait_until(lock, until) == std::cv_status::timeout && limited &&  // wait-ok: the primitive itself
             std::chrono::steady_clock::now() >= end)
      return done();
  }
  return true;
}

// Waits on a word of memory, for locks of this process whose waiters block
// instead of polling (futex(2); Windows has WaitOnAddress and
// WakeByAddressSingle for the same job). waitOnAddress blocks while `word`
// holds `expected`, until a wakeOnAddress, the time-out (kInfinite: none) or
// a spurious wake; the caller checks the word again in every case. It returns
// at once when the word no longer holds `expected`.
void waitOnAddress(const std::atomic<uint32_t> &word, uint32_t expected, int timeoutMs);
// Wakes up to `count` threads waiting on `word`.
void wakeOnAddress(const std::atomic<uint32_t> &word, int count);

// A memory barrier on every running thread of this process
// (membarrier(2), private expedited; Windows' FlushProcessWriteBuffers): after
// it returns, every store another thread made before the call is visible to
// the caller and every store of the caller to them. It lets a hot path of
// many threads stay plain stores and loads, with the full fence paid by the
// rare thread that must see them all (excluding the rings' lock-free users).
// False when the kernel does not offer it; the caller must then not rely on
// it. The first call registers the process (one system call); every call
// costs a few microseconds, interrupts the processors that run this process's
// threads and is run by the kernel one at a time: never on a path that many
// threads take often.
bool processWideBarrier();

// One step of a short wait for another thread (the processor's pause hint).
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// How many threads share out `count` items: one a `perThread` items, at most
// `most` and the machine's processors, at least one.
size_t sharingThreads(size_t count, size_t perThread, size_t most);
// Runs work(from, to) on `threads` consecutive shares of [0, count), the
// calling thread taking the first; a share whose thread cannot be started is
// done by the calling thread after its own. Returns once every share is
// done. Large passes of a start (pages brought in, rows read) use it: a
// page's first touch costs microseconds under a hypervisor.
void shareOut(size_t count, size_t threads, const std::function<void(size_t from, size_t to)> &work);

}  // namespace platform::sync
