#include "remote/script_child.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace remote {

namespace {

std::vector<pid_t> &released() {
  static std::vector<pid_t> pids;
  return pids;
}

bool spawnScript(const std::string &interpreter, const std::string *workPath, int workFd,
                 const std::string &scriptPath, const std::string &markerPath, ScriptChild &child) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // The interpreter's exit status is the shell's, after the marker is gone.
  std::string body = interpreter + " \"$1\"; s=$?; rm -f -- \"$2\"; exit $s";
  std::vector<std::string> args = {"sh", "-c", body, "keltrane-script", scriptPath, markerPath};
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  if (workPath != nullptr && !workPath->empty()) posix_spawn_file_actions_addchdir_np(&fa, workPath->c_str());
  if (workFd >= 0) posix_spawn_file_actions_addfchdir_np(&fa, workFd);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, "/bin/sh", &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  child.pid = pid;
  child.readFd = fds[0];
  child.output.clear();
  return true;
}

}  // namespace

bool CreateScriptChild(const std::string &interpreter, const std::string &workFolder, const std::string &scriptPath,
                       const std::string &markerPath, ScriptChild &child) {
  return spawnScript(interpreter, &workFolder, -1, scriptPath, markerPath, child);
}

bool CreateScriptChild(const std::string &interpreter, int workFolder, const std::string &scriptPath,
                       const std::string &markerPath, ScriptChild &child) {
  if (workFolder < 0) {
    errno = EBADF;
    return false;
  }
  return spawnScript(interpreter, nullptr, workFolder, scriptPath, markerPath, child);
}

void DrainScriptOutput(ScriptChild &child) {
  if (child.readFd < 0) return;
  char buf[65536];
  for (;;) {
    ssize_t n = read(child.readFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    size_t room = kScriptOutputLimit - child.output.size();
    child.output.append(buf, std::min(room, size_t(n)));
  }
}

std::string ReadScriptOutput(ScriptChild &child) {
  DrainScriptOutput(child);
  std::string out = std::move(child.output);
  child.output.clear();
  if (child.readFd >= 0) close(child.readFd);
  child.readFd = -1;
  return out;
}

bool KillScriptChild(const ScriptChild &child) {
  if (child.pid <= 0) return false;
  return kill(-child.pid, SIGKILL) == 0;
}

int WaitScriptExit(ScriptChild &child, int ms) {
  if (child.pid <= 0) return -1;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(child.pid, &status, WNOHANG);
    if (r == child.pid) {
      child.pid = 0;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (r < 0 && errno != EINTR) return -1;
    if (Clock::now() >= end) return -1;
    // wait-ok: the agent's own program, no aquirer runs in it
    usleep(2000);
  }
}

void ReleaseScriptChild(ScriptChild &child) {
  if (child.readFd >= 0) close(child.readFd);
  child.readFd = -1;
  child.output.clear();
  if (child.pid > 0) released().push_back(child.pid);
  child.pid = 0;
}

void ReapScriptChildren() {
  std::vector<pid_t> &pids = released();
  std::erase_if(pids, [](pid_t pid) {
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

void WaitDrainingOutput(const std::vector<ScriptChild *> &children, int stopFd, int ms) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  // A pipe whose writers are gone stays ready: leave it out after it reports
  // that, so the wait does not spin.
  std::vector<ScriptChild *> open;
  for (ScriptChild *c : children)
    if (c->readFd >= 0) open.push_back(c);
  for (;;) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left <= 0) return;
    std::vector<pollfd> fds;
    fds.push_back({stopFd, POLLIN, 0});
    for (ScriptChild *c : open) fds.push_back({c->readFd, POLLIN, 0});
    // wait-ok: the agent's own program, no aquirer runs in it
    int r = poll(fds.data(), fds.size(), left);
    if (r < 0 && errno != EINTR) return;
    if (r <= 0) continue;
    if (fds[0].revents) return;
    std::vector<ScriptChild *> still;
    for (size_t i = 1; i < fds.size(); ++i) {
      ScriptChild *c = open[i - 1];
      if (fds[i].revents & POLLIN) DrainScriptOutput(*c);
      if (!(fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) || (fds[i].revents & POLLIN)) still.push_back(c);
    }
    open.swap(still);
  }
}

}  // namespace remote
