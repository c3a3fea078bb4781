#include "core/summary_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <list>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/held_folder.h"
#include "platform/paths.h"
#include "platform/sync.h"

static_assert(std::endian::native == std::endian::little, "summary files are stored as in memory");

namespace summary {
namespace {

constexpr int kLevelWarning = 2;

// How long a thread told to stop still waits for one hold of the summary-file
// lock to end, counted from the hold's start, and how long the end of all
// aquirers waits for a file being made, counted from the last file's progress
// (see FileLock, PendingFiles::waitUntilMade): a working disk ends either
// within moments, so a hold or a making that lasted this long is a disk that
// does not answer.
constexpr int kStopGraceMs = 1000;

// Milliseconds of the monotonic clock at its coarse resolution (a few ms): a
// look costs a few nanoseconds, so every hold of the file lock notes its start.
std::int64_t coarseMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The summary-file lock: one file access at a time within the process. Never
// taken while the map lock is held, and the map lock is never taken under it.
// Its holders open, read and write the files, so a slow or hung disk holds it
// as long as its call lasts. A thread with a stop (an aquirer's) takes its
// stop, its change or its budget while it waits for the lock. After the stop
// it still waits while the lock goes from holder to holder (an aquirer's last
// records, "Stopped" among them, go in while others write), but gives up on a
// hold that has lasted kStopGraceMs since it began: at once when the hold is
// older. The waits go through the one wait primitive
// (platform::sync::waitOrStop).
class FileLock {
 public:
  // Takes the lock: false when the calling thread's stop (change, budget)
  // ended the wait as above. A thread without a stop waits until it is free.
  bool acquire() {
    std::unique_lock<std::mutex> lock(mu_);
    if (!held_) return takeLocked();
    ++waiters_;
    bool taken = platform::sync::waitOrStop(freed_, lock, [this] { return !held_; });
    if (!taken) {
      // Past the stop: bounded by each hold's grace, not by the stop.
      const platform::sync::StopAside aside;
      for (;;) {
        if (!held_) {
          taken = true;
          break;
        }
        const std::int64_t left = heldSinceMs_ + kStopGraceMs - coarseMs();
        if (left <= 0) break;
        const std::uint64_t hold = holds_;
        // Looked at as often as a stoppable wait looks at its stop: a waiter
        // the release did not wake sees the lock free within moments.
        platform::sync::waitOrStop(freed_, lock, [&] { return !held_ || holds_ != hold; },
                                   static_cast<int>(std::min<std::int64_t>(left, platform::sync::kStopLookMs)));
      }
    }
    --waiters_;
    return taken && takeLocked();
  }
  // Takes the lock whatever the calling thread's stop: a person's edit of the
  // files (cleared, swapped, removed) is made whole, and the files' own
  // threads have no stop.
  void acquireWhole() {
    const platform::sync::StopAside aside;
    std::unique_lock<std::mutex> lock(mu_);
    ++waiters_;
    platform::sync::waitOrStop(freed_, lock, [this] { return !held_; });
    --waiters_;
    takeLocked();
  }
  void release() {
    bool waited;
    {
      std::lock_guard<std::mutex> lock(mu_);
      held_ = false;
      waited = waiters_ > 0;
    }
    if (waited) freed_.notify_one();
  }

 private:
  bool takeLocked() {
    held_ = true;
    ++holds_;
    heldSinceMs_ = coarseMs();
    return true;
  }
  std::mutex mu_;
  std::condition_variable freed_;
  bool held_ = false;
  int waiters_ = 0;
  std::uint64_t holds_ = 0;  // holds taken so far: the current one's number while held_
  std::int64_t heldSinceMs_ = 0;
};
FileLock g_fileLock;

void stderrSink(int level, const std::string& text) {
  std::fprintf(stderr, "%s\t%s\n", level == kLevelWarning ? "Warning" : "Info", text.c_str());
}

std::atomic<LogSink> g_sink{&stderrSink};

void logLine(int level, const char* fmt, int a, int b = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  g_sink.load()(level, buf);
}

bool validLevel(std::uint8_t level) { return (level >= 1 && level <= 4) || level == kAlarmLevel; }

// The block a level uses: the alarm summary shares the block of level 1.
int blockOf(std::uint8_t level) { return level == kAlarmLevel ? 0 : level - 1; }

SampleValueStruct integerZero() {
  SampleValueStruct s{};
  s.SetKind(kSampleKindUInt64);
  return s;
}

SampleValueStruct fromDouble(double d) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &d, 8);
  s.SetKind(kSampleKindDouble);
  return s;
}

SampleValueStruct fromUInt64(std::uint64_t u) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &u, 8);
  s.SetKind(kSampleKindUInt64);
  return s;
}

std::uint64_t rawUInt64(const SampleValueStruct& s) {
  std::uint64_t u;
  std::memcpy(&u, s.Value, 8);
  return u;
}

// The change since the previous sample divided by the seconds since the
// interval start. A counter's wrap and reset follow the rule every counter
// rate takes (CounterChange): a wrap counts across it, a reset gives no rate.
std::optional<SampleValueStruct> rateOf(const SampleValueStruct& v, const SampleValueStruct& previous,
                                        std::int64_t seconds) {
  if (seconds <= 0) return std::nullopt;
  SampleValueStruct change{};
  if (!CounterChange(v, previous, change)) return std::nullopt;
  if (change.GetKind() == kSampleKindUInt64)
    return fromUInt64(rawUInt64(change) / static_cast<std::uint64_t>(seconds));
  return fromDouble(change.AsDouble() / static_cast<double>(seconds));
}

void accumulate(SummaryState& b, const SampleValueStruct& v, bool rate, std::uint8_t mode, std::int64_t t) {
  const std::uint32_t n = b.Count;
  if (!rate) {
    switch (mode) {
      case kModeAverage:
        b.Accumulator = fromDouble((static_cast<double>(n) * b.Accumulator.AsDouble() + v.AsDouble()) /
                                   (static_cast<double>(n) + 1.0));
        b.Count = n + 1;
        break;
      case kModeMaximum:
        if (n == 0 || SampleValueGreater(v, b.Accumulator)) b.Accumulator = v;
        b.Count = n + 1;
        break;
      case kModeMinimum:
        if (n == 0 || SampleValueLess(v, b.Accumulator)) b.Accumulator = v;
        b.Count = n + 1;
        break;
      default:
        break;
    }
    return;
  }
  switch (mode) {
    case kModeAverage:
      b.Accumulator = v;
      break;
    case kModeMaximum:
    case kModeMinimum: {
      std::optional<SampleValueStruct> r = rateOf(v, b.Previous, t - b.IntervalStart);
      if (n == 0) {
        // The interval's first rate seeds the accumulator; a sample without a
        // rate leaves the interval unseeded, so a raw counter reading never
        // stands in for a rate.
        if (r) {
          b.Accumulator = *r;
          b.Count = 1;
        }
        break;
      }
      if (r && (mode == kModeMaximum ? SampleValueGreater(*r, b.Accumulator) : SampleValueLess(*r, b.Accumulator)))
        b.Accumulator = *r;
      b.Count = n + 1;
      break;
    }
    default:
      break;
  }
}

// A summary file opened (or made) through the folder walk
// (platform::held::openKeptFile): the store's folders are the program's
// own, checked once, so the common open is one call by path.
int keptOpen(const std::string& path, int flags, unsigned mode = 0) {
  std::string why;
  return platform::held::openKeptFile(path, flags, mode, why);
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

bool preadAll(int fd, void* buf, std::size_t len, std::size_t off) {
  return ::pread(fd, buf, len, static_cast<off_t>(off)) == static_cast<ssize_t>(len);
}

bool pwriteAll(int fd, const void* buf, std::size_t len, std::size_t off) {
  return ::pwrite(fd, buf, len, static_cast<off_t>(off)) == static_cast<ssize_t>(len);
}

bool hasFileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kFileSize);
}

// Reads the head of an open file; nullopt when the file or its head is not
// to be trusted.
std::optional<std::int32_t> readHead(int fd) {
  if (!hasFileSize(fd)) return std::nullopt;
  std::int32_t head = 0;
  if (!preadAll(fd, &head, kHeadSize, 0)) return std::nullopt;
  if (head < 0 || head >= kRecordCount) return std::nullopt;
  return head;
}

// Makes the zeroed file of `path` under the temporary name path + `suffix`;
// that name, or empty when it cannot be made. Its 8 644 zero bytes are the
// file's length, set without writing them: they read as zeros, and no page
// is copied or written back for a file that may hold no record for hours.
// The target's folder is made only when the file cannot be opened for the
// lack of it (once per target, not a lookup of every part of the path per
// file): a start makes four files per target, so each call here counts.
std::string makeZeroFile(const std::string& path, const char* suffix) {
  std::string tmp = path + suffix;
  int fd = keptOpen(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 && errno == ENOENT) {
    const std::string folder = path.substr(0, path.rfind('/'));
    platform::paths::ensureFolder(folder, 0700);
    fd = keptOpen(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (fd < 0) return {};
  bool ok = ::ftruncate(fd, static_cast<off_t>(kFileSize)) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    return {};
  }
  return tmp;
}

// Writes the record of index `e` and the head into the made file `tmp`
// (record first, head second), then renames it to `path` only while nothing
// is there. True when it is in place; otherwise `tmp` stays as it was made
// or written, for the caller to use or remove.
bool placeWithRecord(const std::string& tmp, const std::string& path, const SummaryRecord& rec, std::int32_t e) {
  {
    Fd f(keptOpen(tmp, O_WRONLY));
    if (f.fd < 0 || !pwriteAll(f.fd, &rec, kRecordSize, recordOffset(e)) || !pwriteAll(f.fd, &e, kHeadSize, 0))
      return false;
  }
  return ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
}

// Writes each record at its index, in order, and the last one's index as the
// head (record first, head second) into the file at `path`; false when a write
// fails.
bool writeRecords(const std::string& path, std::span<const std::pair<std::int32_t, SummaryRecord>> records) {
  Fd f(keptOpen(path, O_WRONLY));
  if (f.fd < 0) return false;
  for (const auto& [e, rec] : records)
    if (e < 0 || e >= kRecordCount || !pwriteAll(f.fd, &rec, kRecordSize, recordOffset(e)) ||
        !pwriteAll(f.fd, &e, kHeadSize, 0))
      return false;
  return true;
}

// Makes a zeroed file under a temporary name and renames it over `path`, so
// that no reader sees a short file. Caller holds the file lock.
bool createFileLocked(const std::string& path) {
  const std::string tmp = makeZeroFile(path, ".new");
  if (tmp.empty()) return false;
  if (::rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

bool ensureFolders(std::int32_t targetId) { return platform::paths::ensureFolder(targetFolder(targetId), 0700); }

// Checks the block's interval start against now; true when time moved back
// and the start was corrected. Caller holds the map lock.
bool correctBackwards(SummaryState& b, std::int64_t t) {
  if (t >= b.IntervalStart) return false;
  b.IntervalStart = t;
  return true;
}

bool recordDue(const SummaryState& b, int levelIndex, std::int64_t t) {
  return (t - b.IntervalStart) / 60 >= kIntervalMinutes[static_cast<std::size_t>(levelIndex)];
}


// A store into a mapped file whose pages were cut off by another program
// (the file truncated under the mapping) raises SIGBUS. The stores of a
// record run guarded: a SIGBUS inside the guarded range returns to the store,
// which then reports failure, and the file is opened afresh; any other SIGBUS
// goes to whatever handled it before.
__attribute__((tls_model("initial-exec"))) thread_local sigjmp_buf* t_guardJump = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local const char* t_guardBegin = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local const char* t_guardEnd = nullptr;
struct sigaction g_previousBus {};

void onBus(int sig, siginfo_t* info, void* context) {
  const char* at = static_cast<const char*>(info->si_addr);
  if (t_guardJump != nullptr && at >= t_guardBegin && at < t_guardEnd) siglongjmp(*t_guardJump, 1);
  if (g_previousBus.sa_flags & SA_SIGINFO) {
    if (g_previousBus.sa_sigaction != nullptr) g_previousBus.sa_sigaction(sig, info, context);
    return;
  }
  if (g_previousBus.sa_handler == SIG_IGN) return;
  if (g_previousBus.sa_handler == SIG_DFL || g_previousBus.sa_handler == nullptr) {
    // Returning re-runs the faulting access, which now ends the process as
    // it would have without this handler.
    ::signal(SIGBUS, SIG_DFL);
    return;
  }
  g_previousBus.sa_handler(sig);
}

void installBusGuard() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = &onBus;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;  // NODEFER: a jump out leaves SIGBUS unblocked
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &g_previousBus);
  });
}

// Record first, head second, into the mapping: a head never names a record
// not yet written (the release store orders them for readers in this process
// and, through the shared page cache, for ordinary reads in others). False
// when the pages are gone.
bool storeMapped(char* map, const SummaryRecord& rec, std::int32_t e) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    t_guardJump = nullptr;
    return false;
  }
  t_guardBegin = map;
  t_guardEnd = map + kFileSize;
  t_guardJump = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(map + recordOffset(e), &rec, kRecordSize);
  __atomic_store_n(reinterpret_cast<std::int32_t*>(map), e, __ATOMIC_RELEASE);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_guardJump = nullptr;
  return true;
}

// Every level that has a file of its own: the four summaries and the alarms.
constexpr std::uint8_t kFileLevels[] = {1, 2, 3, 4, kAlarmLevel};

// A target's level as one number, for the tables of files by level.
std::uint64_t key(std::int32_t targetId, std::uint8_t level) {
  return (std::uint64_t{static_cast<std::uint32_t>(targetId)} << 8) | level;
}

// The files the writer keeps: each one mapped shared and its descriptor
// closed, so a record is two stores into the page cache (the bytes a pwrite
// would leave, written back by the kernel; a killed process loses nothing)
// and a kept file costs no descriptor. A file is mapped only whole: at its
// full 8644 bytes with every block allocated (a store never reaches past its
// end or into a hole that a full disk could not fill). A file that cannot be
// mapped (a file system without mappings, no block left for a sparse file,
// no mapping left to the process) is kept open and written with pwrite, with
// one log line.
//
// Every kept file is watched (inotify): unlinked, renamed over, its
// attributes changed or the watch gone, it is dropped, and the next record
// opens the path afresh (re-creating a missing or untrusted file); opened or
// written by anyone else, its size and head are checked again before the next
// record. The news are read at most once a millisecond, so a record costs no
// system call. A file that cannot be watched is not kept. Mappings stay
// within a sixteenth of the process's mapping limit: once they are all taken,
// further files are not kept (each of their records opens, writes and closes
// the file), so the files mapped first stay mapped and none churn. Files
// written with pwrite stay open within an eighth of the descriptor limit, the
// least recently written closed first. Everything here runs under the file
// lock.
class WriterFiles {
 public:
  struct Kept {
    char* map;  // the whole file mapped, or nullptr: written through fd
    int fd;     // -1 for a mapped file
    int wd;
    bool recheck;
    std::list<std::uint64_t>::iterator lru;
  };

  // The kept file of the target's level, checked again first when it was
  // opened from outside; nullptr when none is kept (or the check failed).
  Kept* find(std::int32_t targetId, std::uint8_t level, const std::string* path = nullptr) {
    auto it = byKey_.find(key(targetId, level));
    if (it == byKey_.end()) return nullptr;
    Kept& k = it->second;
    if (k.recheck) {
      if (!stillTrusted(k, path ? *path : filePath(targetId, level))) {
        drop(it);
        return nullptr;
      }
      k.recheck = false;
    }
    if (k.lru != lru_.begin()) lru_.splice(lru_.begin(), lru_, k.lru);
    return &k;
  }

  // Keeps `fd` (open read-write on `path`, size and head checked) for the
  // target's level: mapped (the descriptor is closed) or, when it cannot be
  // mapped, open. False when it cannot be watched: the caller closes it.
  bool keep(std::int32_t targetId, std::uint8_t level, const std::string& path, int fd) {
    if (!ready()) return false;
    const std::uint64_t k = key(targetId, level);
    // With every mapping of the budget taken the file is not kept: its
    // records open, write and close it (hot files stay mapped, none churn).
    // Known before any watch is set: taking a watch away again waits for the
    // kernel's readers of watches, and a stop of 100 000 alarm targets past
    // the budget did that for nearly every one of them under the file lock.
    if (mapped_ >= mapLimit_ && !mapFailed_.count(k)) return false;
    int wd = ::inotify_add_watch(inotify_, path.c_str(),
                                 IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF);
    if (wd < 0) return false;
    // The watch names whatever the path is now: it must be the file opened.
    struct stat byFd {}, byPath {};
    if (::fstat(fd, &byFd) != 0 || ::stat(path.c_str(), &byPath) != 0 || byFd.st_ino != byPath.st_ino ||
        byFd.st_dev != byPath.st_dev || byWd_.count(wd) != 0) {
      if (byWd_.count(wd) == 0) ::inotify_rm_watch(inotify_, wd);
      return false;
    }
    char* map = mapWhole(fd, byFd, k, path);
    if (map == nullptr)
      while (byKey_.size() - mapped_ >= fdLimit_) dropOldest(false);
    lru_.push_front(k);
    byKey_.emplace(k, Kept{map, map ? -1 : fd, wd, false, lru_.begin()});
    byWd_.emplace(wd, k);
    if (map) {
      ++mapped_;
      ::close(fd);
    }
    return true;
  }

  // Reads the watches' news without waiting, at most once a millisecond.
  void takeChanges() {
    if (inotify_ < 0 || byKey_.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook_ < std::chrono::milliseconds(1)) return;
    lastLook_ = now;
    alignas(struct inotify_event) char buf[4096];
    for (;;) {
      ssize_t n = ::read(inotify_, buf, sizeof buf);
      if (n <= 0) return;
      for (ssize_t off = 0; off < n;) {
        const auto* ev = reinterpret_cast<const struct inotify_event*>(buf + off);
        off += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
        if (ev->mask & IN_Q_OVERFLOW) {  // news were lost: every file is opened afresh
          while (!byKey_.empty()) drop(byKey_.begin());
          continue;
        }
        auto w = byWd_.find(ev->wd);
        if (w == byWd_.end()) continue;
        auto it = byKey_.find(w->second);
        if (ev->mask & (IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED))
          drop(it);
        else if (!(ev->mask & IN_MODIFY) || it->second.map != nullptr)  // a pwrite file's own writes
          it->second.recheck = true;
      }
    }
  }

  void close(std::int32_t targetId, std::uint8_t level) {
    auto it = byKey_.find(key(targetId, level));
    if (it != byKey_.end()) drop(it);
  }

  void closeTarget(std::int32_t targetId) {
    for (std::uint8_t level : kFileLevels)
      close(targetId, level);
  }

  std::size_t count() const { return byKey_.size(); }
  std::size_t mappedCount() const { return mapped_; }

 private:

  // Still the file at its path, 8644 bytes, with a head in 0-359.
  static bool stillTrusted(const Kept& k, const std::string& path) {
    if (k.map == nullptr) {
      struct stat st {};
      return ::fstat(k.fd, &st) == 0 && st.st_nlink != 0 && readHead(k.fd).has_value();
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_size != static_cast<off_t>(kFileSize)) return false;
    std::int32_t head = __atomic_load_n(reinterpret_cast<const std::int32_t*>(k.map), __ATOMIC_ACQUIRE);
    return head >= 0 && head < kRecordCount;
  }

  // Maps the whole file, its blocks allocated first; nullptr (one log line
  // for the file) when it cannot be.
  char* mapWhole(int fd, const struct stat& st, std::uint64_t k, const std::string& path) {
    const char* why = nullptr;
    int err = 0;
    if (static_cast<std::uint64_t>(st.st_blocks) * 512 < kFileSize &&
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(kFileSize)) != 0) {
      why = "its blocks cannot be allocated";
      err = errno;
    }
    void* p = MAP_FAILED;
    if (why == nullptr) {
      installBusGuard();
      p = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p == MAP_FAILED) {
        why = "it cannot be mapped";
        err = errno;
        // No mapping left to the process: map no more files than now.
        if (err == ENOMEM) mapLimit_ = mapped_;
      }
    }
    if (why == nullptr) return static_cast<char*>(p);
    mapFailed_.insert(k);
    if (loggedFallback_.insert(k).second) {
      char buf[512];
      std::snprintf(buf, sizeof buf, "Summary file %s: %s (%s); its records are written with pwrite", path.c_str(),
                    why, std::strerror(err));
      g_sink.load()(kLevelWarning, buf);
    }
    return nullptr;
  }

  bool ready() {
    if (inotify_ >= 0) return true;
    if (failed_) return false;
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) {
      failed_ = true;
      return false;
    }
    // Descriptors of pwrite files: an eighth of the descriptor limit, between
    // 16 and 4096. Mappings: a sixteenth of the process's mapping limit,
    // between 64 and 4096 (three pages of address space each); the rest stays
    // for the targets' history rings (one mapping each), thread stacks, shared
    // maps and libraries.
    struct rlimit rl {};
    rlim_t eighth = ::getrlimit(RLIMIT_NOFILE, &rl) == 0 ? rl.rlim_cur / 8 : 128;
    fdLimit_ = static_cast<std::size_t>(std::clamp<rlim_t>(eighth, 16, 4096));
    long maps = 65530;
    if (std::FILE* f = std::fopen("/proc/sys/vm/max_map_count", "re")) {
      if (std::fscanf(f, "%ld", &maps) != 1) maps = 65530;
      std::fclose(f);
    }
    mapLimit_ = static_cast<std::size_t>(std::clamp<long>(maps / 16, 64, 4096));
    return true;
  }

  // Drops the least recently written file of the kind (mapped or not).
  void dropOldest(bool mapped) {
    std::size_t have = mapped ? mapped_ : byKey_.size() - mapped_;
    if (have == 0) return;
    for (auto it = lru_.rbegin(); it != lru_.rend(); ++it) {
      auto k = byKey_.find(*it);
      if ((k->second.map != nullptr) == mapped) {
        drop(k);
        return;
      }
    }
  }

  void drop(std::unordered_map<std::uint64_t, Kept>::iterator it) {
    Kept& k = it->second;
    ::inotify_rm_watch(inotify_, k.wd);
    byWd_.erase(k.wd);
    if (k.map) {
      ::munmap(k.map, kFileSize);
      --mapped_;
    } else {
      ::close(k.fd);
    }
    lru_.erase(k.lru);
    byKey_.erase(it);
  }

  int inotify_ = -1;
  bool failed_ = false;
  std::size_t fdLimit_ = 256;
  std::size_t mapLimit_ = 4096;
  std::size_t mapped_ = 0;
  std::chrono::steady_clock::time_point lastLook_{};
  std::unordered_map<std::uint64_t, Kept> byKey_;
  std::unordered_map<int, std::uint64_t> byWd_;
  std::unordered_set<std::uint64_t> loggedFallback_;
  std::unordered_set<std::uint64_t> mapFailed_;  // kept open and written with pwrite
  std::list<std::uint64_t> lru_;  // most recently written first
};

WriterFiles& writerFiles() {
  static WriterFiles* files = new WriterFiles;  // never freed: kept files close with the process
  return *files;
}

// Targets whose kept files are to be let go by the next holder of the file
// lock: closeTarget and loadLevels of a thread whose stop ended its wait for
// the lock leave them here. Nothing is lost meanwhile: a kept file is written
// as it is kept, and one replaced meanwhile is seen (takeChanges).
std::mutex g_closesLock;
std::vector<std::int32_t> g_closes;
std::atomic<bool> g_closesLeft{false};  // g_closes holds some: a hold looks

void closeLater(std::int32_t targetId) {
  std::lock_guard<std::mutex> lock(g_closesLock);
  g_closes.push_back(targetId);
  g_closesLeft.store(true, std::memory_order_release);
}

// A hold of the file lock for the scope; false when the calling thread's
// stop ended its wait (FileLock::acquire). Each hold first lets go of the
// files left to close.
class FileHold {
 public:
  enum class Kind { stoppable, whole };
  explicit FileHold(Kind kind = Kind::stoppable) {
    if (kind == Kind::whole)
      g_fileLock.acquireWhole();
    else if (!g_fileLock.acquire())
      return;
    held_ = true;
    if (!g_closesLeft.load(std::memory_order_acquire)) return;
    std::vector<std::int32_t> closes;
    {
      std::lock_guard<std::mutex> lock(g_closesLock);
      closes.swap(g_closes);
      g_closesLeft.store(false, std::memory_order_relaxed);
    }
    for (std::int32_t id : closes) writerFiles().closeTarget(id);
  }
  ~FileHold() {
    if (held_) g_fileLock.release();
  }
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;
  explicit operator bool() const { return held_; }

 private:
  bool held_ = false;
};

// The files that loads found missing or untrusted, made by one thread of
// their own. Thousands of aquirers starting at once would otherwise wait on
// the file lock for every file in turn (four per target; the file system
// makes them one at a time, some 40 us each here) before their first round.
// The made file is what create() makes, 8644 zero bytes: they are written
// under a name of this thread's own outside the file lock, and renamed into
// place under it only when the file is still missing or untrusted then, so
// that a record a writer pushed meanwhile (doPush makes a missing file
// itself) is kept, and only while the file is still wanted (clearTarget drops
// it). The lock order is the file lock, then the list's own lock.
//
// A record pushed while its file is still to be made waits here with the
// file and goes into it before it is put in place (addRecords): the writer,
// an aquirer at its start with every alarm target's "Starting" and first
// condition, neither makes the file nor waits for it, and a thousand aquirers
// starting at once do not make a hundred thousand folders side by side in one
// parent folder (the file system makes them one at a time there). Each level's
// records come from the one thread that polls its target, in order. A few
// threads make the files.
class PendingFiles {
 public:
  struct Pending {
    std::uint64_t number;
    std::int32_t targetId;
    std::uint8_t level;
    std::string path;
  };

  // A record waiting for its file: the index it goes to, and the record.
  struct Waiting {
    std::int32_t targetId;
    std::int32_t index;
    SummaryRecord record;
    bool taken = false;  // set by addRecords: it waits with its file
  };

  // Starts the threads that make the files on first use; false when none
  // can be started. Caller holds mu_.
  bool startedLocked() {
    if (started_) return true;
    for (int i = 0; i < kMakers; ++i) {
      try {
        std::thread([this] { run(); }).detach();
      } catch (const std::system_error&) {
        if (i == 0) return false;
        break;
      }
    }
    started_ = true;
    return true;
  }

  // Each record of `level` whose file is queued waits with it (`taken`); a
  // file being put in place this moment is waited for first, and then taken
  // as made. The others are the writer's to store: also those whose file was
  // still being put in place when the writer's thread was told to stop (the
  // writer then makes or opens the file itself, as for a file not queued).
  // Caller holds no lock.
  void addRecords(std::uint8_t level, std::span<Waiting> records) {
    std::unique_lock<std::mutex> lock(mu_);
    for (Waiting& w : records) {
      const std::uint64_t k = key(w.targetId, level);
      if (!platform::sync::waitOrStop(placed_, lock, [&] { return placing_.count(k) == 0; })) continue;
      if (queued_.count(k) == 0) continue;
      records_[k].emplace_back(w.index, w.record);
      w.taken = true;
    }
  }

  // Queues the file of the target's level (at the root's path of now); false
  // when no thread can make it (the caller makes it itself).
  bool add(std::int32_t targetId, std::uint8_t level) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!startedLocked()) return false;
    queue_.push_back({++added_, targetId, level, filePath(targetId, level)});
    queued_[key(targetId, level)] = added_;
    wake_.notify_one();
    return true;
  }

  // add() for many files at once, their paths given: one hold of the
  // queue's lock and one wake-up.
  bool addMany(std::vector<Pending>&& files) {
    if (files.empty()) return true;
    std::lock_guard<std::mutex> lock(mu_);
    if (!startedLocked()) return false;
    for (Pending& p : files) {
      p.number = ++added_;
      queued_[key(p.targetId, p.level)] = p.number;
      queue_.push_back(std::move(p));
    }
    wake_.notify_one();
    return true;
  }

  // Takes the level's file off the queue (its writer makes it now); true when
  // it was queued. Records waiting with it (none: its writer gives its
  // records to a queued file) would be dropped with it.
  bool take(std::int32_t targetId, std::uint8_t level) {
    std::lock_guard<std::mutex> lock(mu_);
    records_.erase(key(targetId, level));
    const bool queued = queued_.erase(key(targetId, level)) > 0;
    if (queued_.empty()) emptiedLocked();
    return queued;
  }

  // Forgets the target's files not made yet. Caller holds the file lock.
  void dropTarget(std::int32_t targetId) {
    std::lock_guard<std::mutex> lock(mu_);
    for (std::uint8_t level : kFileLevels) {
      queued_.erase(key(targetId, level));
      records_.erase(key(targetId, level));
    }
    if (queued_.empty()) emptiedLocked();
  }

  void hold(bool on) {
    std::lock_guard<std::mutex> lock(mu_);
    held_ = on;
    wake_.notify_all();
  }

  // Waits until every queued file is made, as long as the making goes on:
  // it gives up once a file being made has made no progress (no file begun
  // or finished) for kStopGraceMs, a disk that does not answer. The number
  // of files left then; 0 when all are made.
  std::size_t waitUntilMade() {
    // Bounded by the making's progress, not by the caller's stop.
    const platform::sync::StopAside aside;
    std::unique_lock<std::mutex> lock(mu_);
    ++urgent_;
    wake_.notify_all();
    auto done = [this] { return queued_.empty() && making_ == 0; };
    std::size_t left = 0;
    while (!done()) {
      const std::uint64_t was = progress_;
      if (making_ == 0) {
        // Queued and not yet begun (held by a test): the next begins soon.
        platform::sync::waitOrStop(idle_, lock, [&] { return done() || progress_ != was; });
        continue;
      }
      const auto stalled = std::chrono::steady_clock::now() - progressAt_;
      const auto grace = std::chrono::milliseconds(kStopGraceMs);
      if (stalled >= grace) {
        left = queued_.size() + static_cast<std::size_t>(making_);
        break;
      }
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(grace - stalled).count() + 1;
      platform::sync::waitOrStop(idle_, lock, [&] { return done() || progress_ != was; }, static_cast<int>(ms));
    }
    --urgent_;
    return left;
  }

  void deferWhile(std::function<bool()> wanted) {
    std::lock_guard<std::mutex> lock(mu_);
    defer_ = std::move(wanted);
    deferredSince_.reset();
    wake_.notify_all();
  }

 private:
  // Renames `tmp` to `path` when nothing is at `path`; false when something
  // is, or when the file system cannot say so in the rename (then the
  // caller looks).
  static bool placeIfMissing(const std::string& tmp, const std::string& path) {
    return ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
  }

  void run() {
    for (;;) {
      Pending p;
      {
        std::unique_lock<std::mutex> lock(mu_);
        // wait-ok: the files' own threads, never an aquirer's
        wake_.wait(lock, [this] { return (!queue_.empty() || trimDue_) && !held_; });
        if (deferredLocked(lock)) continue;
        // Entries taken or dropped meanwhile, or queued again later, stay in
        // the queue until they come up here: passed over.
        while (!queue_.empty() && !liveLocked(queue_.front())) queue_.pop_front();
        if (queue_.empty()) {
          // Woken to hand back a start's memory: done once no file is left
          // to make; otherwise the maker of the last one does it.
          if (trimDue_ && queued_.empty() && making_ == 0) {
            trimLocked();
            lock.unlock();
            ::malloc_trim(0);
          } else {
            trimDue_ = false;
          }
          continue;
        }
        p = std::move(queue_.front());
        queue_.pop_front();
        ++making_;
        progressedLocked();
      }
      const std::uint64_t k = key(p.targetId, p.level);
      const std::string tmp = makeZeroFile(p.path, (".load" + std::to_string(::gettid())).c_str());
      {
        const FileHold fileLock(FileHold::Kind::whole);
        bool wanted = false;
        std::vector<std::pair<std::int32_t, SummaryRecord>> records;
        {
          std::lock_guard<std::mutex> lock(mu_);
          if (liveLocked(p)) {
            queued_.erase(k);
            wanted = true;
            auto r = records_.find(k);
            if (r != records_.end()) {
              records = std::move(r->second);
              records_.erase(r);
              placing_.insert(k);  // its writer's next record waits for the file
            }
          }
        }
        // The waiting records go into the made file, record first, head
        // second: it is put in place with them.
        bool withRecords = !tmp.empty() && !records.empty() && writeRecords(tmp, records);
        // Mostly the file is still missing: put in place only if so, in one
        // call. A file that is there (made by a writer meanwhile, or found
        // untrusted by the load) is looked at, and replaced only when it is
        // still untrusted; a sound one takes the waiting records.
        bool placed = wanted && !tmp.empty() && (records.empty() || withRecords) && placeIfMissing(tmp, p.path);
        // A file the writer kept open is gone from the path: let it go.
        if (placed) writerFiles().close(p.targetId, p.level);
        bool stored = placed || records.empty();
        if (wanted && !placed) {
          Fd f(::open(p.path.c_str(), O_RDONLY | O_CLOEXEC));
          if (f.fd < 0 || !readHead(f.fd)) {
            writerFiles().close(p.targetId, p.level);
            placed = !tmp.empty() && (records.empty() || withRecords) && ::rename(tmp.c_str(), p.path.c_str()) == 0;
            // Made under the lock after all when the temporary file failed.
            stored = placed || (createFileLocked(p.path) && (records.empty() || writeRecords(p.path, records)));
          } else if (!records.empty()) {
            writerFiles().close(p.targetId, p.level);
            stored = writeRecords(p.path, records);
          }
        }
        // Their writer took them as stored: a failure is said, once a file.
        if (wanted && !stored && !records.empty()) {
          char buf[512];
          std::snprintf(buf, sizeof buf, "Summary file %s: %zu records that waited for it could not be written (%s)",
                        p.path.c_str(), records.size(), std::strerror(errno));
          g_sink.load()(kLevelWarning, buf);
        }
        if (!tmp.empty() && !placed) ::unlink(tmp.c_str());
        if (!records.empty()) {
          std::lock_guard<std::mutex> lock(mu_);
          placing_.erase(k);
          placed_.notify_all();
        }
      }
      bool trim = false;
      {
        std::lock_guard<std::mutex> lock(mu_);
        --making_;
        progressedLocked();
        if (queued_.empty() && making_ == 0) {
          idle_.notify_all();
          trim = added_ - trimmedAt_ >= kTrimAfter;
          if (trim) trimLocked();
          else queue_.clear();  // only entries passed over are left
        }
      }
      if (trim) ::malloc_trim(0);
    }
  }

  // A start of many targets queued a file for each of their levels (a path
  // each); once none is left to make, whether this thread made them or their
  // writers took them, the memory that queue and the start's reads took is
  // handed back to the system, not kept in the allocator's arenas for good.
  // A writer that takes the last file only marks the hand-back due and wakes
  // this thread: it holds the file lock, which the hand-back must not delay.
  // Caller holds mu_.
  void emptiedLocked() {
    if (making_ > 0) return;  // the file being made is the last: its end looks
    idle_.notify_all();
    if (added_ - trimmedAt_ >= kTrimAfter) {
      trimDue_ = true;
      wake_.notify_one();
    }
  }

  // Forgets the passed-over entries and marks the hand-back done; the caller
  // calls malloc_trim once it has let go of mu_. Caller holds mu_.
  void trimLocked() {
    std::deque<Pending>().swap(queue_);
    // An emptied map keeps the buckets of its largest size: a start of 100 000
    // targets left megabytes of them.
    decltype(queued_)().swap(queued_);
    trimmedAt_ = added_;
    trimDue_ = false;
  }

  // A file's making began or ended. Caller holds mu_.
  void progressedLocked() {
    ++progress_;
    progressAt_ = std::chrono::steady_clock::now();
    if (urgent_ > 0) idle_.notify_all();
  }
  std::uint64_t progress_ = 0;
  std::chrono::steady_clock::time_point progressAt_{};

  static constexpr std::uint64_t kTrimAfter = 10000;
  std::uint64_t trimmedAt_ = 0;  // added_ at the last hand-back
  bool trimDue_ = false;

  // Whether `p` is still its level's file to make (not taken, dropped, or
  // queued again since). Caller holds mu_.
  bool liveLocked(const Pending& p) const {
    auto it = queued_.find(key(p.targetId, p.level));
    return it != queued_.end() && it->second == p.number;
  }

  std::mutex mu_;
  std::condition_variable wake_, idle_;
  // Files in the order they were queued; an entry counts only while
  // queued_ names it (a push that finds its file queued takes it at once,
  // and a start queues hundreds of thousands: no look-up walks the queue).
  std::deque<Pending> queue_;
  std::unordered_map<std::uint64_t, std::uint64_t> queued_;  // (target, level) -> its entry's number
  std::uint64_t added_ = 0;
  // Records waiting for their files, in the order pushed; files being put
  // in place with theirs (a record pushed then waits).
  std::unordered_map<std::uint64_t, std::vector<std::pair<std::int32_t, SummaryRecord>>> records_;
  std::unordered_set<std::uint64_t> placing_;
  std::condition_variable placed_;
  static constexpr int kMakers = 3;
  bool held_ = false;  // tests: no file is made meanwhile
  // The deferral (deferFileMakingWhile): asked every kDeferStepMs while it
  // holds, since when it has held.
  static constexpr int kDeferStepMs = 50;
  std::function<bool()> defer_;
  std::optional<std::chrono::steady_clock::time_point> deferredSince_;
  int urgent_ = 0;  // callers of waitUntilMade waiting

  // True (after a step's wait, mu_ let go meanwhile) while the files are to
  // wait: the deferral holds, has not held for kFileMakingDeferMs yet, and
  // nobody waits for the files.
  bool deferredLocked(std::unique_lock<std::mutex>& lock) {
    if (!defer_ || urgent_ > 0 || queue_.empty()) {
      deferredSince_.reset();
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (deferredSince_ && now - *deferredSince_ >= std::chrono::milliseconds(kFileMakingDeferMs)) return false;
    if (!defer_()) {
      deferredSince_.reset();
      return false;
    }
    if (!deferredSince_) deferredSince_ = now;
    wake_.wait_for(lock, std::chrono::milliseconds(kDeferStepMs));  // wait-ok: the files' own threads
    return true;
  }
  bool started_ = false;
  int making_ = 0;  // files being made
};

PendingFiles& pendingFiles() {
  static PendingFiles* files = new PendingFiles;  // never freed: its thread runs until the process ends
  return *files;
}
}  // namespace

void setLogSink(LogSink sink) { g_sink.store(sink ? sink : &stderrSink); }

std::string storageFolder() { return platform::paths::join(platform::paths::dataFolder(), "GraphStorage"); }

std::string targetFolder(std::int32_t targetId) {
  return platform::paths::join(storageFolder(), std::to_string(targetId));
}

namespace {
// The name of a level's file in its target's folder; null for no level.
const char* levelFileName(std::uint8_t level) {
  static constexpr const char* kNames[] = {"Summary1.vhg", "Summary2.vhg", "Summary3.vhg", "Summary4.vhg"};
  if (level == kAlarmLevel) return "AlarmSummary.vhg";
  return level >= 1 && level <= 4 ? kNames[level - 1] : nullptr;
}
}  // namespace

std::string filePath(std::int32_t targetId, std::uint8_t level) {
  const char* name = levelFileName(level);
  return name == nullptr ? std::string() : platform::paths::join(targetFolder(targetId), name);
}

void resetState(SummaryState& block, std::int64_t start) {
  block.IntervalStart = start;
  block.NextIndex = 0;
  block.Accumulator = integerZero();
  block.Previous = integerZero();
  block.Count = 0;
}

bool create(const SummaryTarget& t, std::uint8_t level) {
  if (!validLevel(level)) return false;
  ensureFolders(t.targetId);  // a failure shows as a failed create below
  bool ok;
  {
    const FileHold fileLock;
    if (!fileLock) return false;  // the caller's stop: made by the next load
    writerFiles().close(t.targetId, level);
    ok = createFileLocked(filePath(t.targetId, level));
  }
  if (!ok) return false;
  std::int64_t now = platform::clock::wallTime();
  std::lock_guard<const LockRef> mapLock(t.mapLock);
  resetState(t.state[static_cast<std::size_t>(blockOf(level))], now);
  return true;
}

namespace {

// One record of pushRecords: the target, its sample, and how far it got.
struct RecordPush {
  RecordPush(const SummaryTarget* target, const SampleValueStruct& v) : t(target), sample(v) {}
  const SummaryTarget* t;
  SampleValueStruct sample;
  std::int32_t e = -1;
  bool written = false;
  bool created = false;
  std::string tmp;  // a zeroed file made under this thread's own name
};

// Writes each push's sample as its level's next record, as doPush describes,
// with one hold of the file lock for the files the writer keeps and one for
// the rest, however many targets: an aquirer's start writes every alarm
// target's "Starting", and a thousand aquirers starting at once took and
// handed on the lock once or twice a target. Missing or untrusted files are
// made before the second hold, under names of this thread's own; no file is
// held open between the holds (a start of many targets would hold a
// descriptor each). Every target is of one map lock. Sets each push's
// `written`; the blocks of the written ones move on.
//
// A record the stop of the calling thread leaves out (its wait for the file
// lock given up, FileLock) is not written, and its block stays as it was in
// the shared slot: the program that polls the target next writes it when it
// pushes (an interval's record is overdue then and goes in with its first
// sample), and a start after the last program ended reads the block back
// from the file, which holds only whole records (record first, head second,
// never cut by the stop). So the file stays whole and readable, and the
// interval then missing is a gap, as for any time no program polled.
void pushRecords(std::vector<RecordPush>& pushes, std::uint8_t level) {
  if (pushes.empty() || !validLevel(level)) return;
  const std::size_t block = static_cast<std::size_t>(blockOf(level));
  {
    std::lock_guard<const LockRef> mapLock(pushes.front().t->mapLock);
    for (RecordPush& p : pushes) p.e = p.t->state[block].NextIndex;
  }
  const std::int64_t now = platform::clock::wallTime();
  auto recordOf = [now](const RecordPush& p) {
    SummaryRecord rec{};
    rec.Time = now;
    rec.Sample = p.sample;
    return rec;
  };
  auto store = [&](WriterFiles::Kept* k, const RecordPush& p) {
    const SummaryRecord rec = recordOf(p);
    return k->map ? storeMapped(k->map, rec, p.e)
                  : pwriteAll(k->fd, &rec, kRecordSize, recordOffset(p.e)) && pwriteAll(k->fd, &p.e, kHeadSize, 0);
  };
  // The index lives in shared memory; one outside the file would grow it.
  auto valid = [](const RecordPush& p) { return p.e >= 0 && p.e < kRecordCount; };
  bool anyLeft = false;
  {
    const FileHold fileLock;
    if (!fileLock) return;  // the stop: none is written, no block moves
    WriterFiles& files = writerFiles();
    files.takeChanges();
    for (RecordPush& p : pushes) {
      if (!valid(p)) continue;
      if (WriterFiles::Kept* k = files.find(p.t->targetId, level)) {
        p.written = store(k, p);
        // Failed (pages cut off, a write error): the file is opened afresh.
        if (!p.written) files.close(p.t->targetId, level);
      }
      anyLeft = anyLeft || !p.written;
    }
  }
  if (anyLeft) {
    // Records of files still to be made wait with them.
    std::vector<PendingFiles::Waiting> waiting;
    for (RecordPush& p : pushes)
      if (valid(p) && !p.written) waiting.push_back({p.t->targetId, p.e, recordOf(p)});
    pendingFiles().addRecords(level, waiting);
    anyLeft = false;
    std::size_t w = 0;
    for (RecordPush& p : pushes) {
      if (!valid(p) || p.written) continue;
      p.written = waiting[w++].taken;
      anyLeft = anyLeft || !p.written;
    }
  }
  if (anyLeft) {
    // A missing file is made, zeroed, before the file lock is taken again:
    // a start's first records (every alarm target's "Starting") make a file
    // each, and under the lock they held every other aquirer up. The made
    // file takes its record at once and goes in place whole, without the
    // lock: only where nothing is at its path, so it replaces no file and
    // nothing was kept for that path (a file another made first keeps its
    // records, and the push then goes on as below). A reader sees no file or
    // the whole file with its record.
    const std::string suffix = ".new" + std::to_string(::gettid());
    std::vector<std::string> paths(pushes.size());
    bool anyOpen = false;
    for (std::size_t i = 0; i < pushes.size(); ++i) {
      RecordPush& p = pushes[i];
      if (!valid(p) || p.written) continue;
      paths[i] = filePath(p.t->targetId, level);
      Fd own(keptOpen(paths[i], O_RDWR));
      const bool missing = own.fd < 0 && errno == ENOENT;
      if (own.fd < 0 || !readHead(own.fd)) p.tmp = makeZeroFile(paths[i], suffix.c_str());
      if (missing && !p.tmp.empty() && placeWithRecord(p.tmp, paths[i], recordOf(p), p.e)) {
        p.tmp.clear();
        p.written = true;
        // Queued by its load: the level started at the load and goes on.
        // (Only the queue's own lock: the files' thread finds this file
        // whole at its path and leaves it.)
        p.created = !pendingFiles().take(p.t->targetId, level);
        continue;
      }
      anyOpen = true;
    }
    std::optional<FileHold> fileLock;
    if (anyOpen) {
      fileLock.emplace();
      anyOpen = static_cast<bool>(*fileLock);  // the stop: those left are not written
    }
    WriterFiles& files = writerFiles();
    if (anyOpen) files.takeChanges();
    for (std::size_t i = 0; i < pushes.size() && anyOpen; ++i) {
      RecordPush& p = pushes[i];
      if (!valid(p) || p.written) continue;
      const std::string& path = paths[i];
      // Kept by another caller meanwhile.
      if (WriterFiles::Kept* k = files.find(p.t->targetId, level)) {
        p.written = store(k, p);
        if (!p.written) files.close(p.t->targetId, level);
      }
      if (p.written) continue;
      Fd own(-1);
      // Still missing: the file made above goes in place, in one call. A
      // file still queued by its load is made here first: the level started
      // at the load and goes on (its previous value makes the next rate).
      // Any other missing file starts the level afresh.
      if (!p.tmp.empty() &&
          ::renameat2(AT_FDCWD, p.tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        p.tmp.clear();
        p.created = !pendingFiles().take(p.t->targetId, level);
        own.fd = keptOpen(path, O_RDWR);
      }
      if (own.fd < 0) {
        own.fd = keptOpen(path, O_RDWR);
        if (own.fd < 0 || !readHead(own.fd)) {
          if (own.fd >= 0) {
            ::close(own.fd);
            own.fd = -1;
          }
          if (createFileLocked(path)) {
            p.created = !pendingFiles().take(p.t->targetId, level);
            own.fd = keptOpen(path, O_RDWR);
          }
          if (own.fd < 0) continue;
        }
      }
      if (files.keep(p.t->targetId, level, path, own.fd)) {
        own.fd = -1;  // kept: mapped and closed, or kept open
        WriterFiles::Kept* k = files.find(p.t->targetId, level, &path);
        p.written = k != nullptr && store(k, p);
      } else {
        // Record first, head second: a head never names a record not yet written.
        const SummaryRecord rec = recordOf(p);
        p.written =
            pwriteAll(own.fd, &rec, kRecordSize, recordOffset(p.e)) && pwriteAll(own.fd, &p.e, kHeadSize, 0);
      }
      // The next record opens the file afresh.
      if (!p.written) files.close(p.t->targetId, level);
    }
  }
  for (RecordPush& p : pushes)
    if (!p.tmp.empty()) ::unlink(p.tmp.c_str());

  std::lock_guard<const LockRef> mapLock(pushes.front().t->mapLock);
  for (const RecordPush& p : pushes) {
    if (!p.written) continue;
    SummaryState& b = p.t->state[block];
    if (p.created) resetState(b, now);
    b.NextIndex = p.e + 1 >= kRecordCount ? 0 : p.e + 1;
    b.IntervalStart = now;
    b.Count = 0;
    b.Accumulator = integerZero();
  }
}

// Corrects the alarm block of each target for time that moved back, all in
// one hold of the map lock, and says so for each that moved.
void correctAlarmBlocks(std::span<const SummaryTarget> targets, std::int64_t now) {
  if (targets.empty()) return;
  std::vector<std::int32_t> moved;
  {
    std::lock_guard<const LockRef> mapLock(targets.front().mapLock);
    for (const SummaryTarget& t : targets)
      if (correctBackwards(t.state[0], now)) moved.push_back(t.targetId);
  }
  for (std::int32_t id : moved)
    logLine(kLevelWarning,
            "System time has moved backwards, correcting for alarm graph. Graph will have dual entries for "
            "period, TargetID {%i}",
            id);
}

}  // namespace

bool doPush(const SummaryTarget& t, const SampleValueStruct& sample, std::uint8_t level) {
  if (!validLevel(level)) return false;
  std::vector<RecordPush> one{RecordPush(&t, sample)};
  pushRecords(one, level);
  return one.front().written;
}

std::size_t pushAlarms(std::span<const SummaryTarget> targets, std::span<const SampleValueStruct> samples) {
  const std::size_t n = std::min(targets.size(), samples.size());
  if (n == 0) return 0;
  correctAlarmBlocks(targets.first(n), platform::clock::wallTime());
  std::vector<RecordPush> pushes;
  pushes.reserve(n);
  for (std::size_t i = 0; i < n; ++i) pushes.emplace_back(&targets[i], samples[i]);
  pushRecords(pushes, kAlarmLevel);
  return static_cast<std::size_t>(std::count_if(pushes.begin(), pushes.end(), [](const RecordPush& p) { return p.written; }));
}

bool pushValue(const SummaryTarget& t, const SampleValueStruct& v, std::uint8_t kind, bool rate,
               std::uint8_t mode) {
  const std::int64_t now = platform::clock::wallTime();

  if (kind == kPushAlarm) {
    correctAlarmBlocks(std::span<const SummaryTarget>(&t, 1), now);
    return doPush(t, v, kAlarmLevel);
  }

  if (kind != kPushPlain && kind != kPushCoordinate) return false;
  // All four levels under one hold of the map lock; the records that fell
  // due are written after it (a record's write takes the file lock only).
  PendingPush pending;
  {
    std::lock_guard<const LockRef> mapLock(t.mapLock);
    accumulateLocked(t, v, kind, rate, mode, now, pending);
  }
  return finishPush(t, pending);
}

bool accumulateLocked(const SummaryTarget& t, const SampleValueStruct& v, std::uint8_t kind, bool rate,
                      std::uint8_t mode, std::int64_t now, PendingPush& out) {
  double newFirst = 0, newSecond = 0;
  if (kind == kPushCoordinate) {
    UnpackCoordinate(v, newFirst, newSecond);
    newFirst = DegMinToMinutes(newFirst);
    newSecond = DegMinToMinutes(newSecond);
    if (newFirst == 2.0 && newSecond == 2.0) return true;
  } else if (kind != kPushPlain) {
    return false;
  }
  for (int L = 0; L < 4; ++L) {
    SummaryState& b = t.state[static_cast<std::size_t>(L)];
    out.moved[L] = correctBackwards(b, now);
    if (kind == kPushPlain) {
      accumulate(b, v, rate, mode, now);
      b.Previous = v;
    } else {
      const double n = static_cast<double>(b.Count);
      double oldFirst = 0, oldSecond = 0;
      UnpackCoordinate(b.Accumulator, oldFirst, oldSecond);
      double first = (n * DegMinToMinutes(oldFirst) + newFirst) / (n + 1.0);
      double second = (n * DegMinToMinutes(oldSecond) + newSecond) / (n + 1.0);
      PackCoordinate(MinutesToDegMin(first), MinutesToDegMin(second), b.Accumulator);
      b.Count += 1;
    }
    out.due[L] = recordDue(b, L, now);
    out.acc[L] = b.Accumulator;
  }
  return true;
}

bool finishPush(const SummaryTarget& t, const PendingPush& pending) {
  bool ok = true;
  for (int L = 0; L < 4; ++L) {
    if (pending.moved[L])
      logLine(kLevelWarning,
              "System time has moved backwards, correcting for %i graph. Graph will have dual entries for period, "
              "TargetID {%i}",
              L, t.targetId);
    if (pending.due[L] && !doPush(t, pending.acc[L], static_cast<std::uint8_t>(L + 1))) ok = false;
  }
  return ok;
}

namespace {

// What a level's file gives its load: the head and the newest record's
// time, or no head when the file is missing or not to be trusted.
struct LevelFound {
  std::optional<std::int32_t> head;
  std::int64_t newestTime = 0;
};

LevelFound readLevelFile(int fd) {
  LevelFound f;
  if (fd < 0) return f;
  f.head = readHead(fd);
  if (f.head && !preadAll(fd, &f.newestTime, sizeof f.newestTime, recordOffset(*f.head))) f.head.reset();
  // No record is written with a time before 1970: a damaged file's would
  // make the next interval's length overflow, and no record would come.
  if (f.head && f.newestTime < 0) f.newestTime = platform::clock::wallTime();
  return f;
}

// The level's block as its load leaves it: from the newest record on, or
// (no file to trust) starting `now` as create() starts it. Caller holds the
// map lock.
void applyLoad(SummaryState& b, const LevelFound& f, std::int64_t now) {
  if (!f.head) {
    resetState(b, now);
    return;
  }
  resetState(b, f.newestTime);
  b.NextIndex = *f.head + 1 >= kRecordCount ? 0 : *f.head + 1;
}

}  // namespace

bool loadLevel(const SummaryTarget& t, bool alarm, std::uint8_t level) {
  if (!validLevel(level)) return false;
  if (alarm != (level == kAlarmLevel)) return false;

  LevelFound found;
  {
    // A reload reads the file afresh. At the stop it is read without the
    // lock, as loadLevels reads, and the writer lets go of it later.
    const FileHold fileLock;
    if (fileLock)
      writerFiles().close(t.targetId, level);
    else
      closeLater(t.targetId);
    Fd f(::open(filePath(t.targetId, level).c_str(), O_RDONLY | O_CLOEXEC));
    found = readLevelFile(f.fd);
  }
  // A missing or untrusted file is made by the pending files' thread, or
  // here when no thread can make it.
  if (!found.head && !pendingFiles().add(t.targetId, level)) {
    create(t, level);
    return true;
  }
  const std::int64_t now = platform::clock::wallTime();
  std::lock_guard<const LockRef> mapLock(t.mapLock);
  applyLoad(t.state[static_cast<std::size_t>(blockOf(level))], found, now);
  return true;
}

void loadLevels(std::span<const SummaryTarget> targets, std::span<const std::uint8_t> alarmFlags) {
  struct Found {
    std::size_t target;
    std::uint8_t level;
    LevelFound file;
  };
  constexpr std::uint8_t kLevels[] = {1, 2, 3, 4, kAlarmLevel};
  const std::size_t n = std::min(targets.size(), alarmFlags.size());
  std::vector<Found> found;
  found.reserve(n * 4);
  for (std::size_t i = 0; i < n; ++i)
    for (std::uint8_t level : kLevels)
      if ((alarmFlags[i] == 1) == (level == kAlarmLevel)) found.push_back({i, level, {}});
  // A reload reads the files afresh: the writer lets go of each first, all
  // in one hold of the file lock. The files are then read without it, while
  // other aquirers load and write theirs; only this aquirer's thread writes
  // its targets' levels.
  {
    const FileHold fileLock;
    if (fileLock) {
      for (const Found& f : found) writerFiles().close(targets[f.target].targetId, f.level);
    } else {
      // The stop: the writer lets go of them at the next hold.
      for (std::size_t i = 0; i < n; ++i) closeLater(targets[i].targetId);
    }
  }
  // Each target's folder is looked up once: a new target has none, and
  // none of its files is looked for.
  std::vector<std::string> folders(n);
  for (std::size_t k = 0; k < found.size();) {
    const std::size_t i = found[k].target;
    folders[i] = targetFolder(targets[i].targetId);
    Fd folder(::open(folders[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (; k < found.size() && found[k].target == i; ++k) {
      if (folder.fd < 0) continue;
      Fd file(::openat(folder.fd, levelFileName(found[k].level), O_RDONLY | O_CLOEXEC));
      found[k].file = readLevelFile(file.fd);
    }
  }
  // Missing or untrusted files are made by the pending files' thread, all
  // queued at once; when no thread can make them they are made here, as
  // create() makes them (which sets their blocks too).
  std::vector<PendingFiles::Pending> queued;
  for (const Found& f : found)
    if (!f.file.head)
      queued.push_back({0, targets[f.target].targetId, f.level,
                        platform::paths::join(folders[f.target], levelFileName(f.level))});
  std::vector<bool> made(found.size(), false);
  if (!pendingFiles().addMany(std::move(queued)))
    for (std::size_t k = 0; k < found.size(); ++k)
      if (!found[k].file.head) made[k] = create(targets[found[k].target], found[k].level);
  // Every block in one hold of the map lock.
  if (targets.empty()) return;
  const std::int64_t now = platform::clock::wallTime();
  std::lock_guard<const LockRef> mapLock(targets[0].mapLock);
  for (std::size_t k = 0; k < found.size(); ++k)
    if (!made[k])
      applyLoad(targets[found[k].target].state[static_cast<std::size_t>(blockOf(found[k].level))], found[k].file,
                now);
}

bool swapTargets(std::int32_t a, std::int32_t b, std::span<const char *const> alsoNamed) {
  if (a == b) return true;
  const FileHold fileLock(FileHold::Kind::whole);
  for (std::int32_t id : {a, b}) {
    pendingFiles().dropTarget(id);
    writerFiles().closeTarget(id);
  }
  if (!platform::paths::ensureFolder(targetFolder(a), 0700) || !platform::paths::ensureFolder(targetFolder(b), 0700))
    return false;
  std::vector<std::string> names;
  for (std::uint8_t level : kFileLevels) names.emplace_back(levelFileName(level));
  for (const char *name : alsoNamed) names.emplace_back(name);
  bool whole = true;
  for (const std::string &name : names) {
    const std::string pa = platform::paths::join(targetFolder(a), name);
    const std::string pb = platform::paths::join(targetFolder(b), name);
    const bool hasA = ::access(pa.c_str(), F_OK) == 0, hasB = ::access(pb.c_str(), F_OK) == 0;
    if (hasA && hasB)
      whole &= ::renameat2(AT_FDCWD, pa.c_str(), AT_FDCWD, pb.c_str(), RENAME_EXCHANGE) == 0;
    else if (hasA)
      whole &= ::rename(pa.c_str(), pb.c_str()) == 0;
    else if (hasB)
      whole &= ::rename(pb.c_str(), pa.c_str()) == 0;
  }
  return whole;
}

void clearTarget(std::int32_t targetId) {
  const FileHold fileLock(FileHold::Kind::whole);
  pendingFiles().dropTarget(targetId);
  writerFiles().closeTarget(targetId);
  for (std::uint8_t level : kFileLevels)
    ::unlink(filePath(targetId, level).c_str());
}

void removeTarget(std::int32_t targetId) {
  const FileHold fileLock(FileHold::Kind::whole);
  pendingFiles().dropTarget(targetId);
  writerFiles().closeTarget(targetId);
  std::error_code ec;
  std::filesystem::remove_all(targetFolder(targetId), ec);
}

void closeTarget(std::int32_t targetId) {
  const FileHold fileLock;
  if (fileLock)
    writerFiles().closeTarget(targetId);
  else
    closeLater(targetId);
}

void waitForLoadedFiles() {
  const std::size_t left = pendingFiles().waitUntilMade();
  if (left > 0)
    logLine(kLevelWarning,
            "%i summary files were not made before the stop: the disk has not answered for %i ms. Each is made "
            "when its target starts again; the records that waited for it are left out.",
            static_cast<int>(left), kStopGraceMs);
}

void holdFileMakingForTesting(bool hold) { pendingFiles().hold(hold); }

void deferFileMakingWhile(std::function<bool()> wanted) { pendingFiles().deferWhile(std::move(wanted)); }

std::size_t keptFileCount() {
  const FileHold fileLock(FileHold::Kind::whole);
  return writerFiles().count();
}

std::size_t mappedFileCount() {
  const FileHold fileLock(FileHold::Kind::whole);
  return writerFiles().mappedCount();
}

SummaryFile::~SummaryFile() {
  if (fd_ >= 0) ::close(fd_);
}

SummaryFile::SummaryFile(SummaryFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }

SummaryFile& SummaryFile::operator=(SummaryFile&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

SummaryFile SummaryFile::open(std::int32_t targetId, std::uint8_t level, std::int32_t& head) {
  SummaryFile file;
  if (!validLevel(level)) return file;
  const FileHold fileLock;
  if (!fileLock) return file;  // the caller's stop
  int fd = ::open(filePath(targetId, level).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return file;
  std::optional<std::int32_t> h = readHead(fd);
  if (!h) {
    ::close(fd);
    return file;
  }
  head = *h;
  file.fd_ = fd;
  return file;
}

bool SummaryFile::readRecord(int i, SummaryRecord& out) const {
  if (fd_ < 0 || i < 0 || i >= kRecordCount) return false;
  const FileHold fileLock;
  if (!fileLock) return false;  // the caller's stop
  return preadAll(fd_, &out, kRecordSize, recordOffset(i));
}

int pull(const SummaryFile* file, SampleValueStruct& out, std::uint32_t& time, std::int32_t live,
         std::int32_t stepsBack, std::int32_t head) {
  if (file && file->valid() && live != kPullNotFound) {
    std::int64_t i = live == kPullUseHead ? std::int64_t{head} - stepsBack : std::int64_t{live} - stepsBack - 1;
    if (i < 0) i += kRecordCount;
    SummaryRecord rec;
    if (i >= 0 && i < kRecordCount && file->readRecord(static_cast<int>(i), rec)) {
      out = rec.Sample;
      time = static_cast<std::uint32_t>(rec.Time);
      return 0;
    }
  }
  std::memset(out.Value, 0, sizeof out.Value);
  out.Kind = kSampleKindEmpty;
  time = 0;
  return 1;
}

}  // namespace summary
