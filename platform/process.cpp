#include "platform/process.h"

#include "platform/paths.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace platform::process {

std::string userName() {
  struct passwd pw;
  struct passwd *found = nullptr;
  char buf[4096];
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
    return std::string(found->pw_name).substr(0, 256);
  return std::to_string(geteuid());
}

namespace {

constexpr char kTunables[] = "GLIBC_TUNABLES";
// Set for a program started again whose children get GLIBC_TUNABLES as it
// was: "-" when it was not set, else "+" and its value.
constexpr char kTunablesBefore[] = "KELTRANE_TUNABLES_BEFORE";

bool hugePagesOnlyWhenAsked() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  std::getline(in, line);
  return line.find("[madvise]") != std::string::npos;
}

// Reached only from startAgainWithTunable, which a program calls first in its
// main, before its first thread.
void restoreTunables(const std::string &before) {
  // env-ok: in main, before the first thread (above)
  if (!before.empty() && before[0] == '+') setenv(kTunables, before.c_str() + 1, 1);
  else unsetenv(kTunables);  // env-ok: in main, before the first thread
  unsetenv(kTunablesBefore);  // env-ok: in main, before the first thread
}

}  // namespace

void startAgainWithTunable(const std::string &setting, TunableFor children) {
  // A program started with a right (the kernel's secure mode) does not
  // start itself again: nothing that holds one re-executes itself (and the
  // C library reads no tunable of the environment for it anyway).
  if (getauxval(AT_SECURE) != 0) return;
  // The program started again: its children get the environment as it was.
  if (const char *before = getenv(kTunablesBefore)) {
    restoreTunables(before);
    return;
  }
  const std::string name = setting.substr(0, setting.find('='));
  const char *tunables = getenv(kTunables);
  if (tunables != nullptr && std::strstr(tunables, name.c_str()) != nullptr) return;
  // The arguments as the program got them, from the kernel's copy: a caller
  // may have handed main's argv on changed.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string a; std::getline(in, a, '\0');) args.push_back(a);
  if (args.empty()) return;
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // By its own path, not /proc/self/exe: the process's name (ps, pgrep, the
  // service manager) is the name of the file started.
  const std::string self = paths::programPath();
  if (self.empty()) return;

  const std::string before = tunables != nullptr ? std::string("+") + tunables : std::string("-");
  const std::string now = tunables != nullptr && *tunables != '\0' ? std::string(tunables) + ":" + setting : setting;
  // env-ok: a program starts itself again first in its main, before its first thread
  if (children == TunableFor::ThisProgramOnly) setenv(kTunablesBefore, before.c_str(), 1);
  setenv(kTunables, now.c_str(), 1);  // env-ok: as above, just before the program starts again
  std::fflush(nullptr);
  execv(self.c_str(), argv.data());
  restoreTunables(before);
}

void useHugePageHeap() {
  // Once a process: the program started again takes its children's
  // environment back at the first call, and a later one would start it
  // once more.
  static std::atomic<bool> asked{false};
  if (asked.exchange(true)) return;
  if (getenv(kTunablesBefore) == nullptr && !hugePagesOnlyWhenAsked()) return;
  startAgainWithTunable("glibc.malloc.hugetlb=1", TunableFor::ThisProgramOnly);
}

unsigned long raiseOpenFileLimit() {
  struct rlimit l;
  if (getrlimit(RLIMIT_NOFILE, &l) != 0) return 0;
  if (l.rlim_cur < l.rlim_max) {
    struct rlimit raised = l;
    raised.rlim_cur = l.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) l = raised;
  }
  return static_cast<unsigned long>(l.rlim_cur);
}

namespace {

// Waits for the child `pid` (its pidfd `pidfd`) to end and reaps it; while
// it runs, copies what it writes into `errors` (a pipe's read end, or -1)
// to this process's stderr. Owns both descriptors.
void reapChild(pid_t pid, int pidfd, int errors) {
  bool ended = false;
  while (!ended || errors >= 0) {
    pollfd waits[2] = {{pidfd, POLLIN, 0}, {errors, POLLIN, 0}};
    const int count = errors >= 0 ? 2 : 1;
    // After the end, only what it wrote before is left to copy.
    // wait-ok: the reaper's own detached thread, which ends with the child it waits for
    const int ready = ::poll(ended ? waits + 1 : waits, ended ? 1 : count, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!ended && (waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      int status = 0;
      // wait-ok: the child has ended (its pidfd said so): this only takes its status
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      ended = true;
    }
    if (errors >= 0 && (waits[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char bytes[4096];
      const ssize_t n = ::read(errors, bytes, sizeof bytes);
      if (n > 0) {
        for (ssize_t done = 0; done < n;) {
          const ssize_t w = ::write(2, bytes + done, static_cast<size_t>(n - done));
          if (w <= 0 && errno != EINTR) break;
          if (w > 0) done += w;
        }
      } else if (n == 0 || errno != EINTR) {
        ::close(errors);
        errors = -1;
      }
    }
  }
  if (errors >= 0) ::close(errors);
  ::close(pidfd);
}

}  // namespace

pid_t startDetached(const std::string &program, const std::vector<std::string> &args, ChildErrors errors) {
  if (access(program.c_str(), X_OK) != 0) return -1;
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  int errorPipe[2] = {-1, -1};
  if (errors == ChildErrors::relayed && ::pipe2(errorPipe, O_CLOEXEC) != 0) errorPipe[0] = errorPipe[1] = -1;

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (errorPipe[1] >= 0)
    posix_spawn_file_actions_adddup2(&fa, errorPipe[1], 2);
  else
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // The child inherits no handle of ours beyond its standard streams.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (errorPipe[1] >= 0) ::close(errorPipe[1]);
  if (rc != 0) {
    if (errorPipe[0] >= 0) ::close(errorPipe[0]);
    return -1;
  }
  // Our own child is never reaped by anyone else, so its pid names it
  // until the reaper below has waited for it.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    if (errorPipe[0] >= 0) ::close(errorPipe[0]);
    return pid;
  }
  try {
    std::thread(reapChild, pid, pidfd, errorPipe[0]).detach();
  } catch (const std::system_error &) {
    ::close(pidfd);
    if (errorPipe[0] >= 0) ::close(errorPipe[0]);
  }
  return pid;
}

bool isAlive(pid_t pid) {
  if (pid <= 0) return false;
  int status;
  pid_t r = waitpid(pid, &status, WNOHANG);
  if (r == pid) return false;  // our child, now reaped
  return kill(pid, 0) == 0 || errno == EPERM;
}

pid_t currentId() { return getpid(); }

pid_t currentThreadId() { return ::gettid(); }

std::string threadWaitText(pid_t tid) {
  if (tid <= 0) return "";
  const std::string task = "/proc/self/task/" + std::to_string(tid) + "/";
  std::ifstream syscallFile(task + "syscall");
  std::string call;
  if (!(syscallFile >> call)) return "";
  if (call == "running") return call;
  std::ifstream wchanFile(task + "wchan");
  std::string where;
  wchanFile >> where;
  if (where.empty() || where == "0") return "system call " + call;
  return where + ", system call " + call;
}

bool killNow(pid_t pid) { return pid > 0 && kill(pid, SIGKILL) == 0; }

}  // namespace platform::process
