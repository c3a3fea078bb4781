#include "service/web_log_reader.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "logger/daily_log.h"
#include "logger/log_rules.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace ktservice {

namespace {

constexpr size_t kBlock = 4096;
// A line longer than this (its line end included) is judged and sent cut
// (logger/log_rules.h).
constexpr size_t kLineMax = ktlog::kLogLineMax;
constexpr int32_t kHalfHour = 1800;

bool endsWithTxt(std::string_view name) {
  return name.size() > 4 && strncasecmp(name.data() + name.size() - 4, ".txt", 4) == 0;
}

class File {
 public:
  explicit File(const std::string &path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File &) = delete;
  File &operator=(const File &) = delete;
  bool Open() const { return fd_ >= 0; }
  int64_t Length() const {
    struct stat st{};
    return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
  }
  // Reads exactly [at, at + n); false on a failure or a short read.
  bool Read(int64_t at, size_t n, std::string &out) {
    out.resize(n);
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::pread(fd_, out.data() + got, n - got, static_cast<off_t>(at + static_cast<int64_t>(got)));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }

 private:
  int fd_;
};

// One page in the making: the filter and its state.
class Page {
 public:
  Page(const LogPageRequest &request, WebReply &reply) : req_(request), reply_(reply) {
    tick_ = req_.Tick ? req_.Tick : [] { return platform::clock::tickCount(); };
    startTick_ = tick_();
    target_.Workspace = req_.WorkspaceFilter;
    target_.Target = req_.TargetFilter;
    target_.Hosts = ktlog::SplitHostList(req_.HostFilter);
    target_.Lookup = req_.Lookup;
  }

  // What became of one line.
  enum class Outcome { Refused, Passed, Stop, Before };

  // Judges one whole line (its line end included) and appends it when it
  // passes. Before: the line lies beyond the half-hour boundary and is not
  // part of this page; Stop: the line is part of the page, which ends after
  // it.
  Outcome Filter(std::string_view line) {
    if (line.empty()) return Outcome::Refused;
    line = ktlog::CutLogLine(line);

    std::string_view fields[5];
    const int count = ktlog::SplitLogFields(line, fields);
    if (count > 4) return Outcome::Refused;  // more than four fields
    bool refused = count != 4;
    bool stop = false;
    if (count > 0 && !ktlog::LogLevelPasses(fields[0], req_.LevelMask)) refused = true;
    if (count > 1 && !ktlog::LogSourcePasses(fields[1], req_.SourceMask)) refused = true;
    if (count > 2) {
      std::string_view when = fields[2];
      size_t blank = when.substr(0, 31).find(' ');
      if (blank != std::string_view::npos) {
        int32_t t = LogTimeOfDay(when);
        lastTime_ = t;
        if (t == 0) stop = true;
        if (!boundarySet_ && static_cast<uint32_t>(tick_() - startTick_) > 1000) {
          boundarySet_ = true;
          timeOfDay_ = t / kHalfHour * kHalfHour + (req_.Backward ? 0 : kHalfHour);
        } else if (boundarySet_ && (req_.Backward ? t < timeOfDay_ : t > timeOfDay_)) {
          return Outcome::Before;
        }
      }
    }
    if (count > 3 && !refused && !ktlog::LogTargetPasses(fields[3], target_)) refused = true;
    if (!refused) {
      reply_.Text(line);
      ++lines_;
    }
    if (stop) return Outcome::Stop;
    return refused ? Outcome::Refused : Outcome::Passed;
  }

  bool Full() const { return lines_ >= kLogPageLines; }
  int32_t Lines() const { return lines_; }
  int32_t TimeOfDay() const { return timeOfDay_ != 0 ? timeOfDay_ : lastTime_; }

 private:
  const LogPageRequest &req_;
  WebReply &reply_;
  std::function<uint32_t()> tick_;
  uint32_t startTick_ = 0;
  ktlog::LogTargetFilter target_;
  int32_t lines_ = 0;
  int32_t lastTime_ = 0;
  int32_t timeOfDay_ = 0;
  bool boundarySet_ = false;
};

// Backward from `start` (a line start, or the file's end): lines newest
// first. Returns the first position (the start of the oldest line of the page).
int64_t ReadBackward(File &file, int64_t start, Page &page, bool fromEnd, int64_t &end) {
  int64_t pos = start;       // bytes [pos, lineEnd) are in `carry`
  int64_t lineEnd = start;   // end of the line being gathered
  int64_t first = start;
  end = start;
  bool skipPartial = fromEnd;  // a last line without its line end is not read
  std::string carry, block, buf;
  for (;;) {
    if (pos == 0) {
      // The text before the file's first line end is a line too.
      if (lineEnd > 0) {
        std::string_view line(carry);
        if (skipPartial && (line.empty() || line.back() != '\n')) {
          end = first = 0;
        } else if (page.Filter(line) != Page::Outcome::Before) {
          first = 0;
        }
      }
      return first;
    }
    int64_t blockStart = pos > static_cast<int64_t>(kBlock) ? pos - static_cast<int64_t>(kBlock) : 0;
    if (!file.Read(blockStart, static_cast<size_t>(pos - blockStart), block)) return first;
    buf = block;
    buf += carry;
    size_t i = block.size();
    while (i > 0) {
      size_t nl = std::string_view(block).substr(0, i).rfind('\n');
      if (nl == std::string_view::npos) break;
      int64_t lineStart = blockStart + static_cast<int64_t>(nl) + 1;
      std::string_view line(buf.data() + nl + 1, static_cast<size_t>(lineEnd - lineStart));
      i = nl;
      if (skipPartial && !line.empty()) {
        skipPartial = false;
        if (line.back() != '\n') {
          // The writer is mid-line: the page ends before that line.
          end = first = lineEnd = lineStart;
          continue;
        }
      }
      Page::Outcome o = page.Filter(line);
      if (o == Page::Outcome::Before) return first;
      first = lineEnd = lineStart;
      if (o == Page::Outcome::Stop || page.Full()) return first;
    }
    carry.assign(buf, 0, static_cast<size_t>(lineEnd - blockStart));
    pos = blockStart;
  }
}

// Forward from `start` (a line start) to the last line end before `length`.
// Returns the end position (the start of the line after the page's last).
int64_t ReadForward(File &file, int64_t start, int64_t length, Page &page) {
  int64_t pos = start;        // next byte to read
  int64_t lineStart = start;  // start of the line being gathered
  std::string carry, block;
  while (pos < length) {
    size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kBlock), length - pos));
    if (!file.Read(pos, n, block)) return lineStart;
    size_t from = 0;
    for (;;) {
      size_t nl = block.find('\n', from);
      if (nl == std::string::npos) break;
      std::string_view line;
      if (carry.empty()) {
        line = std::string_view(block).substr(from, nl + 1 - from);
      } else {
        carry.append(block, from, nl + 1 - from);
        line = carry;
      }
      Page::Outcome o = page.Filter(line);
      carry.clear();
      if (o == Page::Outcome::Before) return lineStart;
      lineStart = pos + static_cast<int64_t>(nl) + 1;
      from = nl + 1;
      if (o == Page::Outcome::Stop || page.Full()) return lineStart;
    }
    // Keeps what a line can be judged on: its first kLineMax + 1 bytes.
    if (carry.size() <= kLineMax) carry.append(block, from, std::min(block.size() - from, kLineMax + 1 - carry.size()));
    pos += static_cast<int64_t>(n);
  }
  return lineStart;
}

}  // namespace

int32_t LogTimeOfDay(std::string_view text) {
  auto number = [&](size_t &i, int maxDigits, int &value) {
    size_t from = i;
    value = 0;
    while (i < text.size() && i - from < static_cast<size_t>(maxDigits) && text[i] >= '0' && text[i] <= '9')
      value = value * 10 + (text[i++] - '0');
    return i > from;
  };
  size_t i = 0;
  int h = 0, m = 0, s = 0;
  if (!number(i, 2, h) || i >= text.size() || text[i++] != ':') return 0;
  if (!number(i, 2, m) || i >= text.size() || text[i++] != ':') return 0;
  if (!number(i, 2, s) || m > 59 || s > 59) return 0;
  size_t j = i;
  while (j < text.size() && text[j] == ' ') ++j;
  if (text.size() - j >= 2 && (text[j + 1] == 'M' || text[j + 1] == 'm') &&
      (j + 2 == text.size() || text[j + 2] == ' ')) {
    char ap = text[j];
    bool pm = ap == 'P' || ap == 'p';
    if (!pm && ap != 'A' && ap != 'a') return h > 23 ? 0 : h * 3600 + m * 60 + s;
    if (h < 1 || h > 12) return 0;
    h = h % 12 + (pm ? 12 : 0);
  } else if (h > 23) {
    return 0;
  }
  return h * 3600 + m * 60 + s;
}

std::string LogFolder() { return ktlog::DailyLogFolder(); }

std::string TodayLogFilePath() { return ktlog::DailyLogFilePath(platform::clock::wallTime()); }

std::string LogFilePathFor(std::string_view name) {
  if (name.empty()) return TodayLogFilePath();
  if (name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos || !endsWithTxt(name))
    return "";
  std::string path = platform::paths::join(LogFolder(), name);
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  return path;
}

namespace {

// The date of a daily log file's name "logMM-DD-YYYY.txt" as YYYYMMDD, or -1
// for any other name.
int32_t dailyLogDate(std::string_view name) {
  constexpr std::string_view kShape = "log00-00-0000.txt";
  if (name.size() != kShape.size() || strncasecmp(name.data(), "log", 3) != 0 || !endsWithTxt(name)) return -1;
  int32_t month = 0, day = 0, year = 0;
  for (size_t i = 3; i < 13; ++i) {
    const char c = name[i];
    if (kShape[i] == '-') {
      if (c != '-') return -1;
      continue;
    }
    if (c < '0' || c > '9') return -1;
    int32_t &field = i < 5 ? month : i < 8 ? day : year;
    field = field * 10 + (c - '0');
  }
  return year * 10000 + month * 100 + day;
}

// The daily log files by their dates (text order would put
// "log12-31-2026.txt" after "log01-02-2027.txt"), then the other names.
bool logFileBefore(const std::string &a, const std::string &b) {
  const int32_t da = dailyLogDate(a), db = dailyLogDate(b);
  if ((da < 0) != (db < 0)) return da >= 0;
  if (da != db) return da < db;
  return a < b;
}

}  // namespace

void WriteLogFileList(WebReply &reply) {
  std::vector<std::string> names;
  const std::string folder = LogFolder();
  if (DIR *dir = ::opendir(folder.c_str())) {
    while (struct dirent *e = ::readdir(dir)) {
      std::string_view name(e->d_name);
      if (endsWithTxt(name) && !LogFilePathFor(name).empty()) names.emplace_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end(), logFileBefore);
  const std::string today = TodayLogFilePath();
  int32_t todayPos = -1;
  for (size_t i = 0; i < names.size(); ++i)
    if (todayPos < 0 && strcasecmp(platform::paths::join(folder, names[i]).c_str(), today.c_str()) == 0)
      todayPos = static_cast<int32_t>(i + 1);
  reply.Int32(static_cast<int32_t>(names.size()));
  reply.Int32(todayPos);
  for (const std::string &n : names) reply.Text(n);
}

WebLogPageHeader ReadLogPage(const LogPageRequest &request, WebReply &reply) {
  WebLogPageHeader head;
  if (request.LevelMask == 0 || request.SourceMask == 0 || request.Path.empty()) return head;
  File file(request.Path);
  const int64_t length = file.Open() ? file.Length() : -1;
  if (length < 0) return head;
  Page page(request, reply);
  int64_t start = request.StartPosition;
  if (start < -1 || start > length) start = request.Backward ? length : 0;
  if (request.Backward) {
    bool fromEnd = start == -1 || start == length;
    if (start == -1) start = length;
    int64_t end = start;
    head.FirstPosition = ReadBackward(file, start, page, fromEnd, end);
    head.EndPosition = end;
  } else {
    if (start == -1) start = 0;
    head.FirstPosition = start;
    head.EndPosition = ReadForward(file, start, length, page);
  }
  head.LineCount = page.Lines();
  head.AtStart = head.FirstPosition == 0 ? 1 : 0;
  head.AtEnd = head.EndPosition == length ? 1 : 0;
  head.TimeOfDay = page.TimeOfDay();
  return head;
}

}  // namespace ktservice
