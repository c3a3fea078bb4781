// The process side of the service manager: pid files, /proc, spawning,
// signals and the service's own process.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/held_folder.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/service.h"

namespace platform::service {

namespace detail {

void logFailure(const char *op, std::string_view name, const std::string &detail) {
  std::fprintf(stderr, "service %s %.*s: %s\n", op, static_cast<int>(name.size()), name.data(),
               detail.c_str());
}

Error lockService(std::string_view name, sync::NamedMutex &lock) {
  lock = sync::NamedMutex::create("service-" + std::string(name), false);
  if (!lock.valid()) {
    logFailure("lock", name, std::string(sync::toString(lock.error())) + ": " + std::strerror(lock.sysError()));
    return Error::WriteFault;
  }
  // wait-ok: the service's start and control, never an aquirer's
  if (lock.wait(10000) != sync::WaitResult::acquired) {
    logFailure("lock", name, "another operation holds the service");
    return Error::DatabaseLocked;
  }
  return Error::None;
}

bool writeFileAtomically(const std::string &path, const std::string &text, mode_t mode) {
  static std::atomic<unsigned> serial{0};
  std::string tmp = path + "." + std::to_string(getpid()) + "." + std::to_string(serial++) + ".tmp";
  std::string why;
  int fd = held::openKeptFile(tmp, O_WRONLY | O_CREAT | O_TRUNC, mode, why);
  if (fd < 0) return false;
  const char *p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int saved = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      errno = saved;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return false;
  }
  return true;
}

uint64_t processStartTime(pid_t pid, bool *zombie) {
  if (zombie) *zombie = false;
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[1024];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  std::string_view text(buf, static_cast<size_t>(n));
  // The command name in parentheses may hold blanks and parentheses: the
  // fields start after the last ')'.
  size_t close = text.rfind(')');
  if (close == std::string_view::npos) return 0;
  text.remove_prefix(close + 1);
  // Field 3 (state) is the first after the name, field 22 (starttime) the 20th.
  int field = 2;
  uint64_t start = 0;
  size_t i = 0;
  while (i < text.size() && field < 22) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    ++field;
    std::string_view f = text.substr(i, end - i);
    if (field == 3 && zombie) *zombie = (f == "Z" || f == "X" || f == "x");
    if (field == 22) {
      for (char c : f) {
        if (c < '0' || c > '9') return 0;
        start = start * 10 + static_cast<uint64_t>(c - '0');
      }
    }
    i = end;
  }
  return start;
}

bool recordAlive(const PidRecord &r) {
  if (r.pid <= 0 || !process::isAlive(r.pid)) return false;
  bool zombie = false;
  uint64_t start = processStartTime(r.pid, &zombie);
  if (zombie) return false;
  if (start == 0) return process::isAlive(r.pid);  // /proc unreadable: trust the pid
  return r.startTime == 0 || r.startTime == start;
}

bool readPidFile(std::string_view name, PidRecord &r) {
  std::string path = pidFile(name);
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[128];
  ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof buf)) return false;
  return parsePidRecord(std::string_view(buf, static_cast<size_t>(n)), r);
}

bool writePidFile(std::string_view name, const PidRecord &r) {
  std::string path = pidFile(name);
  return !path.empty() && writeFileAtomically(path, formatPidRecord(r), 0600);
}

void removePidFile(std::string_view name) {
  std::string path = pidFile(name);
  if (!path.empty()) ::unlink(path.c_str());
}

namespace {

// Waits until the record's process has ended, at most `ms`.
bool waitForEnd(const PidRecord &r, int ms) {
  uint32_t begin = clock::tickCount();
  while (recordAlive(r)) {
    if (static_cast<uint32_t>(clock::tickCount() - begin) >= static_cast<uint32_t>(ms)) return false;
    // wait-ok: the service's start and control, never an aquirer's
    clock::sleepMs(10);
  }
  return true;
}

// Removes the pid file when it still names the record's process.
void removeIfNames(std::string_view name, pid_t pid) {
  PidRecord now;
  if (readPidFile(name, now) && now.pid == pid) removePidFile(name);
}

}  // namespace

Error stopLocked(std::string_view name, int timeoutMs) {
  PidRecord r;
  if (!readPidFile(name, r) || !recordAlive(r)) {
    removePidFile(name);  // a stale file of a process that has ended
    return Error::NotActive;
  }
  PidRecord pending = r;
  pending.state = static_cast<uint32_t>(ServiceState::stopPending);
  (void)writePidFile(name, pending);
  if (::kill(r.pid, SIGTERM) != 0 && errno != ESRCH) {
    logFailure("stop", name, "SIGTERM to pid " + std::to_string(r.pid) + ": " + std::strerror(errno));
    (void)writePidFile(name, r);
    return Error::AccessDenied;
  }
  if (waitForEnd(r, timeoutMs < 0 ? 0 : timeoutMs)) {
    removeIfNames(name, r.pid);
    return Error::None;
  }
  logFailure("stop", name,
             "pid " + std::to_string(r.pid) + " did not end within " + std::to_string(timeoutMs) +
                 " ms after SIGTERM; killed with SIGKILL");
  ::kill(r.pid, SIGKILL);
  (void)waitForEnd(r, 2000);
  removeIfNames(name, r.pid);
  return Error::RequestTimeout;
}

}  // namespace detail

Error start(std::string_view name) {
  if (!validName(name)) return Error::InvalidName;
  sync::NamedMutex lock;
  if (Error e = detail::lockService(name, lock); e != Error::None) return e;

  ServiceConfig c;
  if (Error e = readConfig(name, c); e != Error::None) return e;
  if (c.startType == StartType::disabled) return Error::ServiceDisabled;
  if (c.user != process::userName()) {
    detail::logFailure("start", name, "installed for user \"" + c.user + "\", not for this one");
    return Error::LogonFailed;
  }
  detail::PidRecord r;
  if (detail::readPidFile(name, r) && detail::recordAlive(r)) return Error::AlreadyRunning;
  if (pidFile(name).empty()) {
    detail::logFailure("start", name, "no runtime folder for the pid file");
    return Error::WriteFault;
  }

  pid_t pid = process::startDetached(c.program, c.arguments);
  if (pid <= 0) {
    detail::logFailure("start", name, "cannot start " + c.program);
    return Error::FileNotFound;
  }
  r = detail::PidRecord{pid, detail::processStartTime(pid), 0, 0};
  if (!detail::writePidFile(name, r)) {
    detail::logFailure("start", name, "cannot write the pid file: " + std::string(std::strerror(errno)));
    // An instance nobody can find or stop must not be left behind.
    ::kill(pid, SIGKILL);
    (void)process::isAlive(pid);
    return Error::WriteFault;
  }
  return Error::None;
}

Error stop(std::string_view name, int timeoutMs) {
  if (!validName(name)) return Error::InvalidName;
  sync::NamedMutex lock;
  if (Error e = detail::lockService(name, lock); e != Error::None) return e;
  ServiceConfig c;
  if (Error e = readConfig(name, c); e != Error::None) return e;
  return detail::stopLocked(name, timeoutMs);
}

// ---- the service's own process ------------------------------------------

ServiceInstance::~ServiceInstance() { release(); }

ServiceInstance::ServiceInstance(ServiceInstance &&other) noexcept : name_(std::move(other.name_)) {
  other.name_.clear();
}

ServiceInstance &ServiceInstance::operator=(ServiceInstance &&other) noexcept {
  if (this != &other) {
    release();
    name_ = std::move(other.name_);
    other.name_.clear();
  }
  return *this;
}

ServiceInstance ServiceInstance::claim(std::string_view name, Error *error, bool foreground) {
  ServiceInstance inst;
  auto fail = [&](Error e) {
    if (error) *error = e;
    return ServiceInstance();
  };
  if (!validName(name)) return fail(Error::InvalidName);
  sync::NamedMutex lock;
  if (Error e = detail::lockService(name, lock); e != Error::None) return fail(e);

  detail::PidRecord r;
  pid_t self = getpid();
  if (detail::readPidFile(name, r) && r.pid != self && detail::recordAlive(r)) {
    detail::logFailure("claim", name, "already running as pid " + std::to_string(r.pid));
    return fail(Error::AlreadyRunning);
  }
  if (r.pid != self) r = detail::PidRecord{self, detail::processStartTime(self), 0, 0};
  r.foreground = foreground ? 1 : 0;
  if (!detail::writePidFile(name, r)) {
    detail::logFailure("claim", name, "cannot write the pid file: " + std::string(std::strerror(errno)));
    return fail(Error::WriteFault);
  }
  if (error) *error = Error::None;
  inst.name_ = std::string(name);
  return inst;
}

bool ServiceInstance::reportState(ServiceState state) {
  if (!valid()) return false;
  detail::PidRecord r;
  pid_t self = getpid();
  if (detail::readPidFile(name_, r)) {
    if (r.pid != self) return false;
  } else {
    r = detail::PidRecord{self, detail::processStartTime(self), 0, 0};
  }
  r.state = static_cast<uint32_t>(state);
  return detail::writePidFile(name_, r);
}

void ServiceInstance::release() {
  if (!valid()) return;
  detail::PidRecord r;
  if (detail::readPidFile(name_, r) && r.pid == getpid()) detail::removePidFile(name_);
  name_.clear();
}

// ---- stop signals --------------------------------------------------------

namespace {

std::atomic<int> gStopFd{-1};
std::atomic<int> gLastSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onStopSignal(int sig) {
  int saved = errno;
  gLastSignal.store(sig);
  int fd = gStopFd.load();
  if (fd >= 0) {
    // What Event::set() does, with only async-signal-safe calls.
    uint64_t one = 1;
    ssize_t n = ::write(fd, &one, sizeof one);
    (void)n;
  }
  errno = saved;
}

}  // namespace

bool catchStopSignals(sync::Event &stop) {
  if (!stop.valid()) return false;
  gStopFd.store(stop.fd());
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  return sigaction(SIGTERM, &sa, nullptr) == 0 && sigaction(SIGINT, &sa, nullptr) == 0;
}

void releaseStopSignals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  gStopFd.store(-1);
}

int lastStopSignal() { return gLastSignal.load(); }

int runForeground(std::string_view name, const std::function<int(sync::Event &stop)> &body,
                  Error *error) {
  Error e = Error::None;
  ServiceInstance inst = ServiceInstance::claim(name, &e, true);
  if (error) *error = e;
  if (!inst.valid()) return 1;
  sync::Event stop = sync::Event::create(sync::Event::Reset::manual);
  if (!stop.valid() || !catchStopSignals(stop)) {
    detail::logFailure("debug", name, "cannot catch the stop signals");
    if (error) *error = Error::WriteFault;
    return 1;
  }
  inst.reportState(ServiceState::running);
  int rc = body(stop);
  releaseStopSignals();
  inst.release();
  return rc;
}

}  // namespace platform::service
