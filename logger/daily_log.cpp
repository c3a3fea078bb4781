#include "logger/daily_log.h"

#include "platform/clock.h"
#include "platform/held_folder.h"
#include "platform/paths.h"

namespace ktlog {

const char *LogLevelWord(int level) {
  switch (level) {
    case kLevelInfo: return "Info";
    case kLevelWarning: return "Warning";
    case kLevelError: return "Error";
    case kLevelDebug: return "Debug";
    default: return "Unknown";
  }
}

const char *LogSourceWord(int source) {
  switch (source) {
    case kSourceAquirer: return "Aquirer";
    case kSourceAlarm: return "Alarm";
    case kSourceClient: return "Client";
    default: return "Unknown";
  }
}

std::string DailyLogFileName(int64_t wallSeconds) {
  std::string date = platform::clock::shortDate(wallSeconds);
  for (char &c : date)
    if (c == '/' || c == '\\') c = '-';
  return "log" + date + ".txt";
}

std::string DailyLogFolder() { return platform::paths::join(platform::paths::dataFolder(), "Logs"); }

std::string DailyLogFilePath(int64_t wallSeconds) {
  return platform::paths::join(DailyLogFolder(), DailyLogFileName(wallSeconds));
}

std::string FormatDailyLogLine(int level, int source, int64_t wallSeconds, std::string_view text) {
  std::string line = LogLevelWord(level);
  line += '\t';
  line += LogSourceWord(source);
  line += '\t';
  line += platform::clock::timeText(wallSeconds);
  line += ' ';
  line += platform::clock::shortDate(wallSeconds);
  line += '\t';
  size_t at = line.size();
  line += text;
  for (size_t i = at; i < line.size(); ++i)
    if (line[i] == '\t' || line[i] == '\r' || line[i] == '\n') line[i] = ' ';
  line += '\n';
  return line;
}

bool ParseDailyLogLine(std::string_view line, DailyLogFields &f) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  size_t t1 = line.find('\t');
  if (t1 == std::string_view::npos) return false;
  size_t t2 = line.find('\t', t1 + 1);
  if (t2 == std::string_view::npos) return false;
  size_t t3 = line.find('\t', t2 + 1);
  if (t3 == std::string_view::npos) return false;
  f.Level = line.substr(0, t1);
  f.Source = line.substr(t1 + 1, t2 - t1 - 1);
  f.When = line.substr(t2 + 1, t3 - t2 - 1);
  f.Text = line.substr(t3 + 1);
  return true;
}

int32_t DailyLogTargetId(std::string_view text) {
  size_t brace = text.find('{');
  if (brace == std::string_view::npos) return -1;
  int64_t id = 0;
  size_t i = brace + 1;
  size_t start = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && id <= INT32_MAX) id = id * 10 + (text[i++] - '0');
  if (i == start || id > INT32_MAX) return -1;
  return static_cast<int32_t>(id);
}

}  // namespace ktlog
