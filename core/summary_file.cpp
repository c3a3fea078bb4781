#include "core/summary_file.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/paths.h"

static_assert(std::endian::native == std::endian::little, "summary files are stored as in memory");

namespace summary {
namespace {

constexpr int kLevelWarning = 2;
constexpr std::uint64_t kTwo32 = 0x100000000ULL;

// The summary-file lock: one file access at a time within the process. Never
// taken while the map lock is held, and the map lock is never taken under it.
std::mutex g_fileLock;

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
// interval start. An integer counter below its previous reading has wrapped at
// 32 bits when that reading fits 32 bits; otherwise there is no rate, since a
// 64-bit counter does not wrap in practice and the difference would read as a
// rate near 2^64.
std::optional<SampleValueStruct> rateOf(const SampleValueStruct& v, const SampleValueStruct& previous,
                                        std::int64_t seconds) {
  if (seconds <= 0) return std::nullopt;
  if (v.GetKind() == kSampleKindUInt64) {
    std::uint64_t cur = rawUInt64(v);
    std::uint64_t prev = static_cast<std::uint64_t>(previous.AsInt64());
    std::uint64_t delta;
    if (cur >= prev) {
      delta = cur - prev;
    } else if (prev < kTwo32) {
      delta = cur + kTwo32 - prev;
    } else {
      return std::nullopt;
    }
    return fromUInt64(delta / static_cast<std::uint64_t>(seconds));
  }
  if (v.GetKind() == kSampleKindDouble) {
    return fromDouble((v.AsDouble() - previous.AsDouble()) / static_cast<double>(seconds));
  }
  return std::nullopt;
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

// Writes a zeroed file under a temporary name and renames it over `path`, so
// that no reader sees a short file. Caller holds the file lock.
bool createFileLocked(const std::string& path) {
  static const std::array<std::uint8_t, kFileSize> zeros{};
  std::string tmp = path + ".new";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = pwriteAll(fd, zeros.data(), zeros.size(), 0);
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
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

}  // namespace

void setLogSink(LogSink sink) { g_sink.store(sink ? sink : &stderrSink); }

std::string storageFolder() { return platform::paths::join(platform::paths::dataFolder(), "GraphStorage"); }

std::string targetFolder(std::int32_t targetId) {
  return platform::paths::join(storageFolder(), std::to_string(targetId));
}

std::string filePath(std::int32_t targetId, std::uint8_t level) {
  if (level == kAlarmLevel) return platform::paths::join(targetFolder(targetId), "AlarmSummary.vhg");
  if (level < 1 || level > 4) return {};
  return platform::paths::join(targetFolder(targetId), "Summary" + std::to_string(level) + ".vhg");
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
    std::lock_guard<std::mutex> fileLock(g_fileLock);
    ok = createFileLocked(filePath(t.targetId, level));
  }
  if (!ok) return false;
  std::int64_t now = platform::clock::wallTime();
  std::lock_guard<const LockRef> mapLock(t.mapLock);
  resetState(t.state[static_cast<std::size_t>(blockOf(level))], now);
  return true;
}

bool doPush(const SummaryTarget& t, const SampleValueStruct& sample, std::uint8_t level) {
  if (!validLevel(level)) return false;
  SummaryState& b = t.state[static_cast<std::size_t>(blockOf(level))];
  std::int32_t e;
  {
    std::lock_guard<const LockRef> mapLock(t.mapLock);
    e = b.NextIndex;
  }
  // The index lives in shared memory; one outside the file would grow it.
  if (e < 0 || e >= kRecordCount) return false;

  SummaryRecord rec{};
  rec.Time = platform::clock::wallTime();
  rec.Sample = sample;
  std::string path = filePath(t.targetId, level);

  bool created = false;
  {
    std::lock_guard<std::mutex> fileLock(g_fileLock);
    Fd f(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (f.fd < 0 || !readHead(f.fd)) {
      if (f.fd >= 0) {
        ::close(f.fd);
        f.fd = -1;
      }
      ensureFolders(t.targetId);
      if (!createFileLocked(path)) return false;
      created = true;
      f.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (f.fd < 0) return false;
    }
    // Record first, head second: a head never names a record not yet written.
    if (!pwriteAll(f.fd, &rec, kRecordSize, recordOffset(e))) return false;
    if (!pwriteAll(f.fd, &e, kHeadSize, 0)) return false;
  }

  std::lock_guard<const LockRef> mapLock(t.mapLock);
  if (created) resetState(b, rec.Time);
  b.NextIndex = e + 1 >= kRecordCount ? 0 : e + 1;
  b.IntervalStart = rec.Time;
  b.Count = 0;
  b.Accumulator = integerZero();
  return true;
}

bool pushValue(const SummaryTarget& t, const SampleValueStruct& v, std::uint8_t kind, bool rate,
               std::uint8_t mode) {
  const std::int64_t now = platform::clock::wallTime();

  if (kind == kPushAlarm) {
    bool moved;
    {
      std::lock_guard<const LockRef> mapLock(t.mapLock);
      moved = correctBackwards(t.state[0], now);
    }
    if (moved)
      logLine(kLevelWarning,
              "System time has moved backwards, correcting for alarm graph. Graph will have dual entries for "
              "period, TargetID {%i}",
              t.targetId);
    return doPush(t, v, kAlarmLevel);
  }

  double newFirst = 0, newSecond = 0;
  if (kind == kPushCoordinate) {
    UnpackCoordinate(v, newFirst, newSecond);
    newFirst = DegMinToMinutes(newFirst);
    newSecond = DegMinToMinutes(newSecond);
    if (newFirst == 2.0 && newSecond == 2.0) return true;
  } else if (kind != kPushPlain) {
    return false;
  }

  bool ok = true;
  for (int L = 0; L < 4; ++L) {
    SummaryState& b = t.state[static_cast<std::size_t>(L)];
    bool moved, due;
    SampleValueStruct acc;
    {
      std::lock_guard<const LockRef> mapLock(t.mapLock);
      moved = correctBackwards(b, now);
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
      due = recordDue(b, L, now);
      acc = b.Accumulator;
    }
    if (moved)
      logLine(kLevelWarning,
              "System time has moved backwards, correcting for %i graph. Graph will have dual entries for period, "
              "TargetID {%i}",
              L, t.targetId);
    if (due && !doPush(t, acc, static_cast<std::uint8_t>(L + 1))) ok = false;
  }
  return ok;
}

bool loadLevel(const SummaryTarget& t, bool alarm, std::uint8_t level) {
  if (!validLevel(level)) return false;
  if (alarm != (level == kAlarmLevel)) return false;

  std::optional<std::int32_t> head;
  std::int64_t newestTime = 0;
  {
    std::lock_guard<std::mutex> fileLock(g_fileLock);
    Fd f(::open(filePath(t.targetId, level).c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd >= 0) {
      head = readHead(f.fd);
      if (head && !preadAll(f.fd, &newestTime, sizeof newestTime, recordOffset(*head))) head.reset();
    }
  }
  if (!head) {
    create(t, level);
    return true;
  }

  std::lock_guard<const LockRef> mapLock(t.mapLock);
  SummaryState& b = t.state[static_cast<std::size_t>(blockOf(level))];
  resetState(b, newestTime);
  b.NextIndex = *head + 1 >= kRecordCount ? 0 : *head + 1;
  return true;
}

void clearTarget(std::int32_t targetId) {
  std::lock_guard<std::mutex> fileLock(g_fileLock);
  for (std::uint8_t level : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}, std::uint8_t{4}, kAlarmLevel})
    ::unlink(filePath(targetId, level).c_str());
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
  std::lock_guard<std::mutex> fileLock(g_fileLock);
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
  std::lock_guard<std::mutex> fileLock(g_fileLock);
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
