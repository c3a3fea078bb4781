#include "deskband/band_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/held_folder.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace band {

namespace {

constexpr int kUndecided = -1;
std::atomic<int> debugState{kUndecided};  // -1 undecided, 0 off, 1 on

constexpr size_t kMaxLine = 1023;

void installCrashReporter() {
  BandLog("CrashReport Installation Started");
  // No crash reporter is linked: the install has nothing to do.
  BandLog("CrashReport Installation Completed");
}

}  // namespace

bool ReadBandDebugFlag() {
  platform::registry::Key key;
  if (platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Band\\", key) !=
      platform::registry::Status::Success)
    return false;
  uint8_t byte = 0;
  uint32_t size = 1;
  if (key.queryValue("BandDebug", nullptr, &byte, &size) != platform::registry::Status::Success) return false;
  return size == 1 && byte != 0;
}

std::string FormatBandLogTime(int64_t seconds, const char *pattern) {
  time_t t = static_cast<time_t>(seconds);
  struct tm parts;
  if (localtime_r(&t, &parts) == nullptr) return "";
  char buf[128];
  size_t n = std::strftime(buf, sizeof buf, pattern, &parts);
  return n == 0 ? std::string() : std::string(buf, n);
}

std::string BandLogPath() {
  return platform::paths::join(platform::paths::join(platform::paths::dataFolder(), "Logs"),
                               "KeltraneBand-debug.txt");
}

int BandLog(const char *format, ...) {
  int state = debugState.load();
  if (state == kUndecided) {
    int decided = ReadBandDebugFlag() ? 1 : 0;
    int expected = kUndecided;
    if (debugState.compare_exchange_strong(expected, decided) && decided == 1) installCrashReporter();
    state = debugState.load();
  }
  if (state != 1) return 0;

  char text[kMaxLine + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);

  const int64_t now = platform::clock::wallTime();
  std::string line = FormatBandLogTime(now, "%x") + " " + FormatBandLogTime(now, "%X") + "\t" + text + "\n";
  if (line.size() > kMaxLine) line.resize(kMaxLine);

  // The Logs folder is the log writer's to make, not the band's.
  const std::string path = BandLogPath();
  struct stat folder {};
  if (::stat(path.substr(0, path.rfind('/')).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return 0;
  // Through the held folder, as every file of the data folder, and as the
  // log writer appends: the line whole in one write, or nothing of it.
  std::string why;
  const int fd = platform::held::openDataFileForWriting(path, O_CREAT | O_APPEND, 0600, why);
  if (fd < 0) return 0;
  platform::held::appendWholeLines(fd, line);
  ::close(fd);
  return 0;
}

void ResetBandLogForTesting() { debugState.store(kUndecided); }

}  // namespace band
