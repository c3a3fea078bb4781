#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <fcntl.h>
#include <linux/futex.h>
#include <linux/membarrier.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <span>
#include <climits>
#include <system_error>
#include <thread>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/held_folder.h"
#include "platform/paths.h"
#include "platform/sync.h"

namespace platform::sync {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Milliseconds left until `end` for poll(): -1 without a limit, never below 0.
int msLeft(bool limited, SteadyClock::time_point end) {
  if (!limited) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count();
  if (left <= 0) return 0;
  // Round up so a wait never ends a fraction of a millisecond early.
  return static_cast<int>(left) + 1;
}

}  // namespace

// ---------------------------------------------------------------- NamedMutex

NamedMutex NamedMutex::create(std::string_view name, bool initialOwner) {
  NamedMutex m;
  m.name_ = std::string(name);
  if (!validName(name)) {
    m.error_ = Error::BadName;
    return m;
  }
  std::string folder = paths::runtimeFolder("lock");
  if (folder.empty()) {
    m.error_ = Error::NoFolder;
    m.errno_ = errno;
    return m;
  }
  std::string path = paths::join(folder, name);
  std::string why;
  int fd = held::openKeptFile(path, O_RDWR | O_CREAT | O_NOCTTY, 0600, why);
  if (fd < 0) {
    m.error_ = Error::OpenFailed;
    m.errno_ = errno;
    return m;
  }
  // A probe without ownership takes a shared lock for a moment, so two
  // probes at once do not see each other as the owner.
  int op = initialOwner ? LOCK_EX : LOCK_SH;
  if (flock(fd, op | LOCK_NB) == 0) {
    if (initialOwner) {
      m.depth_ = 1;
    } else {
      flock(fd, LOCK_UN);
    }
  } else if (errno == EWOULDBLOCK) {
    m.existed_ = true;
  } else {
    m.error_ = Error::LockFailed;
    m.errno_ = errno;
    ::close(fd);
    return m;
  }
  m.fd_ = fd;
  return m;
}

NamedMutex::~NamedMutex() { close(); }

NamedMutex::NamedMutex(NamedMutex &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      depth_(std::exchange(other.depth_, 0)),
      existed_(other.existed_),
      name_(std::move(other.name_)),
      error_(other.error_),
      errno_(other.errno_) {}

NamedMutex &NamedMutex::operator=(NamedMutex &&other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    depth_ = std::exchange(other.depth_, 0);
    existed_ = other.existed_;
    name_ = std::move(other.name_);
    error_ = other.error_;
    errno_ = other.errno_;
  }
  return *this;
}

WaitResult NamedMutex::lockOnce() {
  if (!valid()) return WaitResult::failed;
  if (depth_ > 0) {
    ++depth_;
    return WaitResult::acquired;
  }
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    depth_ = 1;
    return WaitResult::acquired;
  }
  if (errno == EWOULDBLOCK || errno == EINTR) return WaitResult::timedOut;
  error_ = Error::LockFailed;
  errno_ = errno;
  return WaitResult::failed;
}

void NamedMutex::unlockFile() {
  if (fd_ >= 0) flock(fd_, LOCK_UN);
}

void NamedMutex::close() {
  // Closing the only descriptor of this open file description drops the lock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  depth_ = 0;
}

// --------------------------------------------------------------------- Event

Event Event::create(Reset kind, bool initiallySet) {
  Event e;
  e.kind_ = kind;
  e.fd_ = eventfd(initiallySet ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (e.fd_ < 0) {
    e.error_ = Error::EventFailed;
    e.errno_ = errno;
  }
  return e;
}

Event::~Event() {
  if (fd_ >= 0) ::close(fd_);
}

Event::Event(Event &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), kind_(other.kind_), error_(other.error_), errno_(other.errno_) {}

Event &Event::operator=(Event &&other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    kind_ = other.kind_;
    error_ = other.error_;
    errno_ = other.errno_;
  }
  return *this;
}

bool Event::set() {
  if (fd_ < 0) return false;
  uint64_t one = 1;
  if (::write(fd_, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) return true;
  // EAGAIN: the counter is at its limit, so the event is set anyway.
  if (errno == EAGAIN) return true;
  error_ = Error::EventFailed;
  errno_ = errno;
  return false;
}

bool Event::reset() {
  if (fd_ < 0) return false;
  uint64_t v;
  if (::read(fd_, &v, sizeof v) == static_cast<ssize_t>(sizeof v) || errno == EAGAIN) return true;
  error_ = Error::EventFailed;
  errno_ = errno;
  return false;
}

bool Event::take() {
  if (fd_ < 0) return false;
  if (kind_ == Reset::automatic) {
    // Reading empties the counter: of several takers exactly one succeeds,
    // and any number of set() calls before it count as one.
    uint64_t v;
    return ::read(fd_, &v, sizeof v) == static_cast<ssize_t>(sizeof v);
  }
  struct pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

WaitResult Event::wait(int timeoutMs) {
  if (fd_ < 0) return WaitResult::failed;
  Waitable self(*this);
  return waitAny(std::span<const Waitable>(&self, 1), timeoutMs).result;
}

// ------------------------------------------------------------------- waitAny

WaitAnyResult waitAny(std::span<const Waitable> items, int timeoutMs) {
  WaitAnyResult out;
  if (items.empty() || items.size() > kMaxWaitItems) return out;
  // On the stack: every aquirer round waits here once.
  std::array<struct pollfd, kMaxWaitItems> all{};
  const std::span<struct pollfd> fds(all.data(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].fd() < 0) return out;
    fds[i].fd = items[i].fd();
    fds[i].events = items[i].forWriting() ? POLLOUT : POLLIN;
  }
  const bool limited = timeoutMs >= 0;
  const auto end = SteadyClock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
  for (;;) {
    for (auto &p : fds) p.revents = 0;
    // wait-ok: the wait primitive itself
    int n = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), msLeft(limited, end));
    if (n < 0) {
      if (errno == EINTR) continue;
      return out;
    }
    if (n == 0) {
      if (limited && SteadyClock::now() >= end) {
        out.result = WaitResult::timedOut;
        return out;
      }
      continue;
    }
    for (size_t i = 0; i < items.size(); ++i) {
      short ready = fds[i].revents;
      if (ready & POLLNVAL) return out;
      if (!(ready & (fds[i].events | POLLERR | POLLHUP))) continue;
      // Another waiter may have taken an auto-reset event since poll() saw
      // it set: then look at the next item, or wait again.
      if (items[i].event() && !items[i].event()->take()) continue;
      out.result = WaitResult::acquired;
      out.index = static_cast<int>(i);
      return out;
    }
  }
}

// -------------------------------------------------------- a thread's stop

namespace {

thread_local std::shared_ptr<StopToken> t_stop;
// The end of the calling thread's wait budget on the running clock, in ns;
// 0 for none.
thread_local int64_t t_budgetEnd = 0;

int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

// The process's running time: the steady clock less the time the process
// stood stopped (SIGSTOP, a suspended machine), which the steady clock counts
// on. A ticker thread of its own sees each stop as a gap between its ticks;
// a stop its ticker has not seen yet (the reader woke first after it) is the
// time since its last tick beyond a tick and a slack. A child made by fork()
// starts a ticker of its own at its first read.
class RunClock {
 public:
  static RunClock &get() {
    static auto *c = new RunClock;  // read while exit handlers run
    return *c;
  }
  int64_t nowNs() {
    if (pid_.load() != ::getpid()) start();
    for (;;) {
      const uint64_t before = seq_.load(std::memory_order_acquire);
      const int64_t stopped = stoppedNs_.load(std::memory_order_relaxed);
      const int64_t last = lastTick_.load(std::memory_order_relaxed);
      const int64_t now = steadyNowNs();
      std::atomic_thread_fence(std::memory_order_acquire);
      if ((before & 1) != 0 || seq_.load(std::memory_order_relaxed) != before) continue;
      const int64_t unseen = now - last - kTickNs;
      return now - stopped - (unseen > kSlackNs ? unseen : 0);
    }
  }

 private:
  static constexpr int64_t kTickNs = 100'000'000;
  // A tick later than this is a stop, not a busy machine's late wake.
  static constexpr int64_t kSlackNs = 1'000'000'000;
  RunClock() { start(); }
  void start() {
    const std::lock_guard<std::mutex> lock(startMu_);
    if (pid_.load() == ::getpid()) return;
    seq_.store(0);
    stoppedNs_.store(0);
    lastTick_.store(steadyNowNs());
    try {
      std::thread([this] {
        for (;;) {
          // wait-ok: the running clock's own ticker, never an aquirer's thread
          std::this_thread::sleep_for(std::chrono::nanoseconds(kTickNs));
          const int64_t now = steadyNowNs();
          const int64_t gap = now - lastTick_.load(std::memory_order_relaxed) - kTickNs;
          seq_.fetch_add(1, std::memory_order_acq_rel);
          if (gap > kSlackNs) stoppedNs_.fetch_add(gap, std::memory_order_relaxed);
          lastTick_.store(now, std::memory_order_relaxed);
          seq_.fetch_add(1, std::memory_order_release);
        }
      }).detach();
    } catch (const std::system_error &) {
      // No ticker: plain steady time (no tick is ever late).
      lastTick_.store(INT64_MAX / 2);
    }
    pid_.store(::getpid());
  }
  std::mutex startMu_;
  std::atomic<pid_t> pid_{0};
  std::atomic<uint64_t> seq_{0};
  std::atomic<int64_t> lastTick_{0};
  std::atomic<int64_t> stoppedNs_{0};
};

// The ms left of the calling thread's budget, rounded up: -1 without one,
// 0 when spent.
int64_t budgetLeft() {
  if (t_budgetEnd == 0) return -1;
  const int64_t left = t_budgetEnd - RunClock::get().nowNs();
  return left <= 0 ? 0 : (left + 999999) / 1000000;
}

}  // namespace

std::shared_ptr<StopToken> StopToken::create() {
  std::shared_ptr<StopToken> t(new StopToken);
  t->fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (t->fd_ < 0) return nullptr;
  return t;
}

StopToken::~StopToken() {
  if (fd_ >= 0) ::close(fd_);
}

void StopToken::ring() {
  uint64_t one = 1;
  // EAGAIN: the counter is full, so the descriptor is readable anyway.
  (void)!::write(fd_, &one, sizeof one);
}

void StopToken::request() {
  state_.fetch_or(kStopped);
  ring();
}

void StopToken::knock() {
  state_.fetch_or(kKnocked);
  ring();
}

void StopToken::change() {
  state_.fetch_or(kChanged);
  ring();
}

bool StopToken::takeChange() {
  const bool was = (state_.fetch_and(~kChanged) & kChanged) != 0;
  if (was) drainKnock();
  return was;
}

void StopToken::drainKnock() {
  if (interrupted()) return;
  uint64_t v;
  (void)!::read(fd_, &v, sizeof v);
  // A stop or change that rang between the look and the read keeps its
  // descriptor readable.
  if (interrupted()) ring();
}

bool StopToken::takenKnock() {
  const bool changed = takeChange();
  const bool knocked = (state_.fetch_and(~kKnocked) & kKnocked) != 0;
  return changed || knocked;
}

StopToken::Woken StopToken::waitKnock(int timeoutMs) {
  const bool limited = timeoutMs >= 0;
  const auto end = SteadyClock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
  for (;;) {
    if (requested()) return Woken::stopped;
    if (takenKnock()) return Woken::knocked;
    struct pollfd p{fd_, POLLIN, 0};
    // wait-ok: the wait primitive itself
    const int n = ::poll(&p, 1, msLeft(limited, end));
    if (n < 0 && errno != EINTR) return Woken::timedOut;
    if (n > 0) {
      drainKnock();
      continue;
    }
    if (n == 0 && limited && SteadyClock::now() >= end) {
      if (requested()) return Woken::stopped;
      if (takenKnock()) return Woken::knocked;
      return Woken::timedOut;
    }
  }
}

ThreadStopScope::ThreadStopScope(std::shared_ptr<StopToken> token) : before_(std::move(t_stop)) {
  t_stop = std::move(token);
}

ThreadStopScope::~ThreadStopScope() { t_stop = std::move(before_); }

const std::shared_ptr<StopToken> &threadStop() { return t_stop; }

StopAside::StopAside() : stop_(std::move(t_stop)), budgetEnd_(t_budgetEnd) { t_budgetEnd = 0; }

StopAside::~StopAside() {
  t_stop = std::move(stop_);
  t_budgetEnd = budgetEnd_;
}

WaitBudget::WaitBudget(int ms) : before_(t_budgetEnd) {
  if (ms <= 0) return;
  const int64_t end = RunClock::get().nowNs() + static_cast<int64_t>(ms) * 1000000;
  if (t_budgetEnd == 0 || end < t_budgetEnd) t_budgetEnd = end;
}

WaitBudget::~WaitBudget() { t_budgetEnd = before_; }

bool WaitBudget::spent() { return budgetLeft() == 0; }

int64_t runningMs() { return RunClock::get().nowNs() / 1000000; }

bool stopped() { return (t_stop && t_stop->interrupted()) || WaitBudget::spent(); }

bool stoppable() { return t_stop != nullptr || t_budgetEnd != 0; }

int pollOrStop(struct pollfd *fds, size_t count, int timeoutMs) {
  StopToken *stop = t_stop.get();
  // wait-ok: the wait primitive itself
  if (stop == nullptr && t_budgetEnd == 0) return ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
  // The caller's items and the stop after them, on the stack for the usual
  // one or two.
  std::array<struct pollfd, 8> few{};
  std::vector<struct pollfd> many;
  struct pollfd *all = few.data();
  if (count + 1 > few.size()) {
    many.resize(count + 1);
    all = many.data();
  }
  const bool limited = timeoutMs >= 0;
  const auto end = SteadyClock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
  for (;;) {
    if (stopped()) {
      errno = ECANCELED;
      return -1;
    }
    std::copy(fds, fds + count, all);
    size_t n = count;
    if (stop != nullptr) all[n++] = {stop->fd(), POLLIN, 0};
    int wait = msLeft(limited, end);
    const int64_t budget = budgetLeft();
    const bool budgetFirst = budget >= 0 && (wait < 0 || budget < wait);
    if (budgetFirst) wait = static_cast<int>(budget);
    // wait-ok: the wait primitive itself
    const int r = ::poll(all, static_cast<nfds_t>(n), wait);
    if (r < 0) return r;
    std::copy(all, all + count, fds);
    int ready = r;
    if (stop != nullptr && all[count].revents != 0) {
      --ready;
      // A knock is the owner's own wait's: this one goes on.
      stop->drainKnock();
      if (stop->interrupted()) {
        errno = ECANCELED;
        return -1;
      }
    }
    if (ready > 0) return ready;
    if (r == 0 && budgetFirst) continue;  // the budget's end: said at the top
    if (r == 0 || (limited && SteadyClock::now() >= end)) return 0;
  }
}

bool sleepOrStop(uint32_t ms) {
  if (!t_stop && t_budgetEnd == 0) {
    // wait-ok: the wait primitive itself
    clock::sleepMs(ms);
    return false;
  }
  if (!clock::g_systemClockInstalled.load()) {
    if (stopped()) return true;
    // wait-ok: the wait primitive itself
    clock::sleepMs(ms);
    return stopped();
  }
  const int r = pollOrStop(nullptr, 0, static_cast<int>(std::min<uint32_t>(ms, INT32_MAX)));
  return r < 0 && errno == ECANCELED;
}

// ---------------------------------------------------------- address waits

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit word");

void waitOnAddress(const std::atomic<uint32_t> &word, uint32_t expected, int timeoutMs) {
  timespec limit{};
  timespec *relative = nullptr;
  if (timeoutMs >= 0) {
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    relative = &limit;
  }
  // Private: the word lives in this process only. EAGAIN (the word changed),
  // EINTR and ETIMEDOUT all send the caller back to look at the word.
  ::syscall(SYS_futex, reinterpret_cast<const uint32_t *>(&word), FUTEX_WAIT_PRIVATE, expected, relative, nullptr, 0);
}

void wakeOnAddress(const std::atomic<uint32_t> &word, int count) {
  ::syscall(SYS_futex, reinterpret_cast<const uint32_t *>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

bool processWideBarrier() {
  // Registered once; a kernel without the command says so once and for all.
  static const bool available =
      ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  return available && ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
}

}  // namespace platform::sync
