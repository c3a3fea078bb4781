#include "logger/log_store.h"

#include "logger/daily_log.h"

#include "platform/held_folder.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace logger {
namespace {

int daysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

// Today less `days`, normalised by the calendar. Noon keeps a daylight-saving
// change from moving the result to another day.
LogDate cutOffDate(int64_t now, int32_t days) {
  time_t t = static_cast<time_t>(now);
  struct tm parts {};
  localtime_r(&t, &parts);
  parts.tm_hour = 12;
  parts.tm_min = 0;
  parts.tm_sec = 0;
  parts.tm_isdst = -1;
  parts.tm_mday -= days;
  mktime(&parts);
  return LogDate{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

// Writes all of `data`, or as much as the file takes (errno then says
// why): the count written.
size_t writeAll(int fd, const char *data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}


// "12/15/2026 11:32:05" in local time.
std::string clockText(int64_t wallSeconds) {
  const time_t t = static_cast<time_t>(wallSeconds);
  struct tm parts {};
  localtime_r(&t, &parts);
  char text[32] = {};
  std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &parts);
  return text;
}

// The time a daily log line was made, as a number that orders lines
// ("h:mm:ss AM MM/DD/YYYY" in its third field: the date, then the time of
// day); -1 for a line without one.
int64_t lineTime(std::string_view line) {
  ktlog::DailyLogFields f;
  if (!ktlog::ParseDailyLogLine(line, f)) return -1;
  unsigned hour = 0, minute = 0, second = 0, month = 0, day = 0, year = 0;
  char half[3] = {};
  const std::string when(f.When);
  if (std::sscanf(when.c_str(), "%u:%u:%u %2s %u/%u/%u", &hour, &minute, &second, half, &month, &day, &year) != 7)
    return -1;
  if (hour < 1 || hour > 12 || minute > 59 || second > 60 || month < 1 || month > 12 || day < 1 || day > 31) return -1;
  const bool pm = half[0] == 'P';
  if (!pm && half[0] != 'A') return -1;
  const int64_t hour24 = static_cast<int64_t>(hour % 12) + (pm ? 12 : 0);
  const int64_t date = (static_cast<int64_t>(year) * 12 + (month - 1)) * 31 + (day - 1);
  return date * 86400 + hour24 * 3600 + minute * 60 + second;
}

}  // namespace

LogDate localDate(int64_t wallSeconds) {
  time_t t = static_cast<time_t>(wallSeconds);
  struct tm parts {};
  localtime_r(&t, &parts);
  return LogDate{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

std::string GetDailyLogFilePath(int64_t wallSeconds) { return ktlog::DailyLogFilePath(wallSeconds); }

bool ParseLogFileName(std::string_view name, LogDate *date) {
  // "log" MM "-" DD "-" YYYY ".txt"
  if (name.size() != 17 || name.substr(0, 3) != "log" || name.substr(13) != ".txt") return false;
  std::string_view d = name.substr(3, 10);
  if (d[2] != '-' || d[5] != '-') return false;
  auto number = [&](size_t at, size_t count, int *out) {
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
      if (d[i] < '0' || d[i] > '9') return false;
      v = v * 10 + (d[i] - '0');
    }
    *out = v;
    return true;
  };
  LogDate got;
  if (!number(0, 2, &got.month) || !number(3, 2, &got.day) || !number(6, 4, &got.year)) return false;
  if (got.month < 1 || got.month > 12 || got.day < 1 || got.day > daysInMonth(got.year, got.month))
    return false;
  if (date) *date = got;
  return true;
}

bool CreatePathFolders(const std::string &path) {
  auto cut = path.rfind('/');
  if (cut == std::string::npos || cut == 0) return true;
  return platform::paths::ensureFolder(path.substr(0, cut), 0700);
}

int ReadLoggerSettings(LogSettings &settings) {
  platform::registry::Key key;
  if (platform::registry::openKey(platform::registry::Hive::User, kAppKey, key) !=
      platform::registry::Status::Success)
    return 1;
  using platform::registry::Status;
  uint32_t v = 0;
  settings.debugEnabled = key.readDword("LogSettingsDebugEnabled", v) == Status::Success && v != 0;
  v = 0;
  settings.deleteOld = key.readDword("LogSettingsDeleteOld", v) == Status::Success && v != 0;
  // Read over the current value, as the stored bytes may be fewer than four.
  v = static_cast<uint32_t>(settings.deleteOlderThan);
  settings.deleteOlderThan = key.readDword("LogSettingsDeleteOlderThan", v) == Status::Success
                                 ? static_cast<int32_t>(v)
                                 : 30;
  return 0;
}

void LogStore::storeSettings(const LogSettings &s) {
  debugEnabled_ = s.debugEnabled;
  deleteOld_ = s.deleteOld;
  deleteOlderThan_ = s.deleteOlderThan;
}

LogSettings LogStore::settings() const {
  return LogSettings{debugEnabled_.load(), deleteOld_.load(), deleteOlderThan_.load()};
}

int LogStore::ReadSettings() {
  LogSettings s = settings();
  int result = ReadLoggerSettings(s);
  storeSettings(s);
  return result;
}

void LogStore::Init() {
  ReadSettings();
  int64_t now = platform::clock::wallTime();
  {
    std::lock_guard<std::mutex> guard(lock_);
    currentPath_ = GetDailyLogFilePath(now);
    currentDate_ = localDate(now);
  }
  Purge(deleteOlderThan_.load());
}

LogStore::~LogStore() {
  std::lock_guard<std::mutex> guard(lock_);
  closeCurrent();
}

bool LogStore::CollectLine(std::string &batch, const void *message, size_t length) {
  if (length < 1) return false;
  const char *bytes = static_cast<const char *>(message);
  if (static_cast<uint8_t>(bytes[0]) != kLogLine) return false;
  const char *text = bytes + 1;
  const void *zero = std::memchr(text, 0, length - 1);
  size_t textLength = zero ? static_cast<size_t>(static_cast<const char *>(zero) - text) : length - 1;
  // Text mode: every line feed is stored as CR LF.
  batch.reserve(batch.size() + textLength + 8);
  for (const char *p = text, *end = text + textLength; p < end;) {
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (lf == nullptr) {
      batch.append(p, end);
      break;
    }
    batch.append(p, lf);
    batch.append("\r\n", 2);
    p = lf + 1;
  }
  return true;
}

void LogStore::Dispatch(const void *message, size_t length) {
  if (length < 1) return;
  std::string line;
  if (CollectLine(line, message, length)) {
    Write(line);
    return;
  }
  switch (static_cast<const uint8_t *>(message)[0]) {
    case kReadSettings:
      ReadSettings();
      break;
    case kQuit:
      requestQuit();
      break;
    default:
      break;
  }
}

void LogStore::Write(std::string_view bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!held_.empty() && !flushHeldLocked()) {
    if (!bytes.empty()) hold(bytes, errno);
    noteOutageLocked();
    return;
  }
  const size_t written = writeSome(bytes);
  if (written < bytes.size()) hold(bytes.substr(written), errno);
  noteOutageLocked();
}

void LogStore::publishOutages() {
  std::lock_guard<std::mutex> guard(lock_);
  publish_ = true;
  noteOutageLocked();
}

void LogStore::noteOutageLocked() {
  if (!publish_) return;
  std::optional<ktlog::WriterOutage> now = outageLocked();
  if (now == published_) return;
  ktlog::PublishWriterOutage(now);
  published_ = std::move(now);
}

void LogStore::WriteLine(int level, int source, const std::string &text) {
  const std::string message = std::string(1, static_cast<char>(kLogLine)) +
                              ktlog::FormatDailyLogLine(level, source, platform::clock::wallTime(), text);
  std::string line;
  CollectLine(line, message.data(), message.size());
  Write(line);
}

size_t LogStore::writeSome(std::string_view bytes) {
  int64_t now = platform::clock::wallTime();
  LogDate today = localDate(now);
  if (currentDate_.day == 0 || today != currentDate_) NewDay(now, today);
  if (currentDate_.day == 0) return 0;  // no file today yet; the next batch tries again
  if (fd_ >= 0 && !stillAtPath()) closeCurrent();
  if (fd_ < 0 && !openCurrent()) return 0;
  size_t done = writeLines(bytes);
  if (done == bytes.size()) return done;
  // The file failed us (removed medium, full disk, a descriptor gone bad):
  // once more on the path opened afresh.
  const int err = errno;
  closeCurrent();
  if (openCurrent()) {
    done += writeLines(bytes.substr(done));
    if (done < bytes.size()) closeCurrent();
  }
  if (done < bytes.size()) errno = err;
  return done;
}

size_t LogStore::writeLines(std::string_view bytes) {
  // A line is written whole or not at all: the file ends with a whole line
  // and the rest waits whole.
  return platform::held::appendWholeLines(fd_, bytes);
}

void LogStore::hold(std::string_view bytes, int err) {
  if (held_.empty() && heldSince_ == 0) {
    heldSince_ = platform::clock::wallTime();
    heldErrno_ = err;
    // Said once, where the person who started the log writer reads it.
    if (!refusal_.empty())
      std::fprintf(stderr, "KeltraneLogger: the log file's folder is refused: %s.\n", refusal_.c_str());
    std::fprintf(stderr,
                 "KeltraneLogger: cannot write the log file %s (%s); the log lines are kept (at most %zu bytes) "
                 "and written when it can.\n",
                 currentPath_.c_str(), std::strerror(err), kHeldMaxBytes);
  }
  // The kept lines stay in the order of their times, whatever order they
  // came in: a program's lines it kept while it could not reach the log
  // writer come after newer lines of other programs, and go in place
  // before them (a line without a time, and one as old as the last, keeps
  // its place at the end).
  for (size_t at = 0; at < bytes.size();) {
    const size_t lf = bytes.find('\n', at);
    const size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
    const std::string_view line = bytes.substr(at, end - at);
    at = end;
    if (line.back() == '\n') ++heldLines_;
    size_t place = held_.size();
    if (const int64_t time = lineTime(line); time >= 0 && line.back() == '\n') {
      // Back over the held whole lines that are newer.
      while (place > 0 && held_[place - 1] == '\n') {
        const size_t previous = place >= 2 ? held_.rfind('\n', place - 2) : std::string::npos;
        const size_t start = previous == std::string::npos ? 0 : previous + 1;
        const int64_t heldTime = lineTime(std::string_view(held_).substr(start, place - start));
        if (heldTime < 0 || heldTime <= time) break;
        place = start;
      }
    }
    held_.insert(place, line);
  }
  // Beyond the bound the oldest whole lines go, counted.
  while (held_.size() > kHeldMaxBytes) {
    const size_t lf = held_.find('\n');
    const size_t cut = lf == std::string::npos ? held_.size() : lf + 1;
    held_.erase(0, cut);
    ++dropped_;
    if (heldLines_ > 0) --heldLines_;
  }
}

bool LogStore::flushHeldLocked() {
  if (held_.empty()) return true;
  const size_t written = writeSome(held_);
  held_.erase(0, written);
  if (!held_.empty()) return false;
  const int64_t now = platform::clock::wallTime();
  std::string text = "KeltraneLogger: the log file could not be written since " + clockText(heldSince_) + " (" +
                     std::strerror(heldErrno_) + "); " + std::to_string(heldLines_) +
                     " log lines were kept and are written above";
  if (dropped_ > 0) text += ", " + std::to_string(dropped_) + " older lines were lost over the bound";
  text += ".";
  std::string line;
  const std::string message = std::string(1, static_cast<char>(kLogLine)) +
                              ktlog::FormatDailyLogLine(dropped_ > 0 ? ktlog::kLevelWarning : ktlog::kLevelInfo,
                                                        ktlog::kSourceClient, now, text);
  CollectLine(line, message.data(), message.size());
  heldLines_ = 0;
  dropped_ = 0;
  heldSince_ = 0;
  const size_t done = writeSome(line);
  if (done < line.size()) {
    hold(std::string_view(line).substr(done), errno);
    return false;
  }
  return true;
}

bool LogStore::FlushHeld() {
  std::lock_guard<std::mutex> guard(lock_);
  const bool flushed = flushHeldLocked();
  noteOutageLocked();
  return flushed;
}

size_t LogStore::heldBytes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return held_.size();
}

std::optional<ktlog::WriterOutage> LogStore::outage() const {
  std::lock_guard<std::mutex> guard(lock_);
  return outageLocked();
}

std::optional<ktlog::WriterOutage> LogStore::outageLocked() const {
  if (heldSince_ == 0) return std::nullopt;
  return ktlog::WriterOutage{static_cast<int32_t>(::getpid()), heldErrno_, heldSince_, heldLines_, dropped_,
                             currentPath_, refusal_};
}

uint64_t LogStore::droppedLines() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dropped_;
}

void LogStore::NewDay(int64_t now, const LogDate &today) {
  closeCurrent();
  currentPath_ = GetDailyLogFilePath(now);
  if (!openCurrent()) {
    currentDate_ = LogDate{};
    return;
  }
  currentDate_ = today;
  Purge(deleteOlderThan_.load());
}

bool LogStore::openCurrent() {
  int fd = -1;
  const int opened = OpenFile(currentPath_, true, &fd, &refusal_);
  if (opened != 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  dev_ = static_cast<uint64_t>(st.st_dev);
  ino_ = static_cast<uint64_t>(st.st_ino);
  // A file that ends inside a line (a writer cut off by a full disk or
  // killed mid-write) gets a line break first, so the next line starts on
  // a line of its own. When even that cannot be written, nothing is.
  // The file is open for writing only (through its held folder): its last
  // byte is read through the same open file, opened again for reading.
  char last = '\n';
  if (st.st_size > 0) {
    const int reader = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (reader >= 0) {
      if (::pread(reader, &last, 1, st.st_size - 1) != 1) last = '\n';
      ::close(reader);
    }
  }
  if (last != '\n' &&
      writeAll(fd, "\r\n", 2) != 2) {
    const int err = errno;
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_size > st.st_size) (void)::ftruncate(fd, st.st_size);
    closeCurrent();
    errno = err;
    return false;
  }
  return true;
}

void LogStore::closeCurrent() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool LogStore::stillAtPath() const {
  struct stat st {};
  return ::stat(currentPath_.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == dev_ &&
         static_cast<uint64_t>(st.st_ino) == ino_;
}

int LogStore::OpenFile(const std::string &path, bool append, int *fd, std::string *why) {
  std::string full = path;
  if (full.empty() || full[0] != '/') full = platform::paths::programFolder() + full;
  // The folder is walked and held, the file opened from it without
  // following a link: with a data folder others may write (sticky), nobody
  // else's link can turn the log into a file of their choice.
  std::string refusal;
  const int f = platform::held::openDataFileForWriting(full, O_CREAT | (append ? O_APPEND : O_TRUNC), 0600, refusal);
  if (why != nullptr) *why = refusal;
  if (f < 0) return 1;
  *fd = f;
  return 0;
}

bool LogStore::IsFileOlder(int day, int month, int year, std::string_view fileName) {
  LogDate file;
  if (!ParseLogFileName(fileName, &file)) return false;
  return file <= LogDate{year, month, day};
}

void LogStore::Purge(int32_t days) {
  if (!deleteOld_.load()) return;
  // 0 counts as 1 day; a negative limit would reach today and later.
  if (days < 1) days = 1;
  int64_t now = platform::clock::wallTime();
  LogDate today = localDate(now);
  LogDate cut = cutOffDate(now, days);

  // Through the held folder: only files of the log's own folder go.
  std::string folder = ktlog::DailyLogFolder();
  std::string why;
  const int held = platform::held::openDataFolder(folder, why);
  if (held < 0) return;
  const int listed = ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::close(held);
  DIR *dir = listed < 0 ? nullptr : fdopendir(listed);
  if (!dir) {
    if (listed >= 0) ::close(listed);
    return;
  }
  while (struct dirent *entry = readdir(dir)) {
    LogDate file;
    if (!ParseLogFileName(entry->d_name, &file)) continue;
    if (file >= today) continue;  // today's file is never deleted
    if (!IsFileOlder(cut.day, cut.month, cut.year, entry->d_name)) continue;
    ::unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

void LogStore::requestQuit() {
  {
    std::lock_guard<std::mutex> guard(quitLock_);
    quit_ = true;
  }
  quitCv_.notify_all();
}

bool LogStore::waitForQuit(int timeoutMs) {
  std::unique_lock<std::mutex> guard(quitLock_);
  // wait-ok: the log writer's own program, no aquirer runs in it
  quitCv_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return quit_.load(); });
  return quit_.load();
}

std::string LogStore::currentPath() const {
  std::lock_guard<std::mutex> guard(lock_);
  return currentPath_;
}

LogDate LogStore::currentDate() const {
  std::lock_guard<std::mutex> guard(lock_);
  return currentDate_;
}

}  // namespace logger
