#include "logger/writer_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logger/daily_log.h"
#include "logger/log_store.h"
#include "platform/clock.h"
#include "platform/held_folder.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/sync.h"

namespace ktlog {

namespace {

// The last `size` bytes or fewer of today's file, through its held folder.
std::string todaysTail(size_t size) {
  const int64_t now = platform::clock::wallTime();
  std::string why;
  const int folder = platform::held::openDataFolder(DailyLogFolder(), why);
  if (folder < 0) return "";
  const int fd = platform::held::openFileIn(folder, DailyLogFolder(), DailyLogFileName(now), why);
  ::close(folder);
  if (fd < 0) return "";
  std::string tail;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    const off_t from = st.st_size > static_cast<off_t>(size) ? st.st_size - static_cast<off_t>(size) : 0;
    tail.resize(static_cast<size_t>(st.st_size - from));
    const ssize_t n = ::pread(fd, tail.data(), tail.size(), from);
    tail.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  ::close(fd);
  return tail;
}

bool sendToLogWriter(const std::string &message, uint32_t waitMs) {
  namespace pipe = platform::pipe;
  pipe::Error e = pipe::Error::None;
  pipe::Pipe p = pipe::Pipe::connect("KeltraneLogger" + platform::process::userName(), waitMs, &e);
  return p.valid() && p.write(message.data(), message.size(), 5000) == pipe::Error::None;
}

}  // namespace

std::string LogWriterLockName(const std::string &userName) { return "KeltraneLoggerMutexString" + userName; }

bool LogWriterRuns() {
  platform::sync::NamedMutex probe =
      platform::sync::NamedMutex::create(LogWriterLockName(platform::process::userName()), false);
  return probe.valid() && probe.existed();
}

bool TodaysLogEndsWith(std::string_view text) {
  std::string tail = todaysTail(2048);
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
  const size_t lastStart = tail.rfind('\n');
  DailyLogFields last;
  return ParseDailyLogLine(lastStart == std::string::npos ? std::string_view(tail)
                                                          : std::string_view(tail).substr(lastStart + 1),
                           last) &&
         last.Text == text;
}

bool WriteLineOnceByLogWriterPath(int level, int source, std::string_view text) {
  if (TodaysLogEndsWith(text)) return true;
  const std::string message = std::string(1, static_cast<char>(logger::kLogLine)) +
                              FormatDailyLogLine(level, source, platform::clock::wallTime(), text) +
                              std::string(1, '\0');
  platform::sync::NamedMutex lock =
      platform::sync::NamedMutex::create(LogWriterLockName(platform::process::userName()), true);
  // A log writer runs (or started just now): it takes the line.
  if (lock.valid() && !lock.owned()) return sendToLogWriter(message, 2000);
  // None runs: this program writes as the log writer, its lock held (or,
  // without a runtime folder for locks, where no log writer can run at all).
  logger::LogStore store;
  store.Init();
  std::string line;
  logger::LogStore::CollectLine(line, message.data(), message.size());
  store.Write(line);
  return store.heldBytes() == 0;
}

}  // namespace ktlog
