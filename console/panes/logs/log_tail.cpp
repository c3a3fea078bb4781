#include "console/panes/logs/log_tail.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logger/daily_log.h"
#include "logger/log_rules.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace console::logs {

namespace {

// The longest piece handed on (the line buffer of a reader of the file).
constexpr size_t kPieceMax = 1022;

std::string folderOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

LogTail::LogTail(Poster poster, std::function<std::string()> todayPath)
    : poster_(std::move(poster)), todayPath_(std::move(todayPath)) {
  if (!todayPath_) todayPath_ = [] { return ktlog::DailyLogFilePath(platform::clock::wallTime()); };
}

LogTail::~LogTail() {
  Stop();
  closeFile();
}

bool LogTail::openFile(const std::string &path, bool atEnd) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  inode_ = st.st_ino;
  device_ = st.st_dev;
  pos_ = atEnd ? static_cast<int64_t>(st.st_size) : 0;
  pending_.clear();
  return true;
}

void LogTail::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
}

int LogTail::OpenTodayLogAtEnd() {
  closeFile();
  path_ = todayPath_();
  return openFile(path_, true) ? 0 : 1;
}

void LogTail::post(std::string &&piece, int64_t at) {
  std::string_view text = piece;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty() || !poster_) return;  // a bare line end shows nothing
  read_.push_back(LiveLogLine{std::move(piece), at});
}

void LogTail::readOpenFile() {
  if (fd_ < 0) return;
  struct stat st{};
  if (::fstat(fd_, &st) != 0) return;
  const auto size = static_cast<int64_t>(st.st_size);
  if (size < pos_) {
    // Cut shorter: what it holds now is new.
    pos_ = 0;
    pending_.clear();
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::pread(fd_, buf, sizeof buf, static_cast<off_t>(pos_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    int64_t at = pos_ - static_cast<int64_t>(pending_.size());  // where pending_ starts
    pending_.append(buf, static_cast<size_t>(n));
    pos_ += n;
    size_t from = 0;
    for (;;) {
      std::string_view rest(pending_.data() + from, pending_.size() - from);
      const size_t nl = rest.find('\n');
      size_t take;
      if (nl != std::string_view::npos && nl + 1 <= kPieceMax) {
        take = nl + 1;
      } else if (rest.size() >= kPieceMax) {
        take = ktlog::CutUtf8(rest, kPieceMax).size();
        if (take == 0) take = kPieceMax;
      } else {
        break;  // an unfinished line waits for its line feed
      }
      post(std::string(rest.substr(0, take)), at + static_cast<int64_t>(from));
      from += take;
    }
    pending_.erase(0, from);
  }
}

void LogTail::ReadNewLines() {
  readFiles();
  // Every line of the read in one hand-over: the window takes them in one step.
  if (!read_.empty()) {
    LiveLogLines lines;
    lines.swap(read_);
    poster_(std::move(lines));
  }
}

void LogTail::readFiles() {
  const std::string today = todayPath_();
  if (fd_ >= 0) {
    readOpenFile();
    struct stat st{};
    const bool same = today == path_ && ::stat(today.c_str(), &st) == 0 && st.st_ino == inode_ && st.st_dev == device_;
    if (same) return;
    // Another day, or the file was replaced: what the old one left
    // unfinished is handed on as it stands, and the new file is read whole.
    if (!pending_.empty()) {
      const int64_t at = pos_ - static_cast<int64_t>(pending_.size());
      post(std::move(pending_), at);
    }
    closeFile();
  }
  if (openFile(today, false)) readOpenFile();
}

void LogTail::run(int notify, int stop) {
  pollfd fds[2] = {{notify, POLLIN, 0}, {stop, POLLIN, 0}};
  alignas(inotify_event) char events[4096];
  for (;;) {
    // wait-ok: the console's window and tool threads, never an aquirer's
    int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (fds[1].revents & POLLIN) != 0) break;
    if ((fds[0].revents & POLLIN) == 0) continue;
    while (::read(notify, events, sizeof events) > 0) {
    }
    ReadNewLines();
  }
  ::close(notify);
}

bool LogTail::Start() {
  if (Running()) return false;
  const std::string today = todayPath_();
  const std::string folder = folderOf(today);
  platform::paths::ensureFolder(folder);
  const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify < 0) return false;
  // Writes, new files, renames, deletions and attribute changes; never
  // IN_ACCESS (the tail's own reads).
  constexpr uint32_t kEvents = IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CLOSE_WRITE | IN_ATTRIB;
  if (::inotify_add_watch(notify, folder.c_str(), kEvents) < 0) {
    ::close(notify);
    return false;
  }
  if (stopFd_ < 0) stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) {
    ::close(notify);
    return false;
  }
  OpenTodayLogAtEnd();
  thread_ = std::thread([this, notify] { run(notify, stopFd_); });
  return true;
}

void LogTail::Stop() {
  if (!thread_.joinable()) return;
  uint64_t one = 1;
  ssize_t ignored = ::write(stopFd_, &one, sizeof one);
  (void)ignored;
  // wait-ok: the console's window and tool threads, never an aquirer's
  thread_.join();
  // Reset for a later start.
  uint64_t value = 0;
  ignored = ::read(stopFd_, &value, sizeof value);
  (void)ignored;
  ::close(stopFd_);
  stopFd_ = -1;
}

namespace {
std::mutex g_tailLock;
std::unique_ptr<LogTail> g_tail;
}  // namespace

void StartLogWatchThread(LogTail::Poster poster) {
  std::lock_guard<std::mutex> lock(g_tailLock);
  if (g_tail != nullptr && g_tail->Running()) return;
  g_tail = std::make_unique<LogTail>(std::move(poster));
  g_tail->Start();
}

void StopLogWatchThread() {
  std::lock_guard<std::mutex> lock(g_tailLock);
  if (g_tail != nullptr) g_tail->Stop();
}

}  // namespace console::logs
