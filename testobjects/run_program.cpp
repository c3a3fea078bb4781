#include "testobjects/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sync.h"

extern char **environ;

namespace quorvix {

int runProgram(const std::vector<std::string> &argv, std::string *output) {
  if (argv.empty()) return -1;
  int pipeFds[2] = {-1, -1};
  if (output && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) close(pipeFds[1]);
  if (spawned != 0) {
    if (output) close(pipeFds[0]);
    return -1;
  }
  // The wait for the program ends at the calling thread's stop (its
  // aquirer stops, the script's time-out): the program is then ended.
  auto stopProgram = [&] {
    ::kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {  // wait-ok: the program was just killed
    }
    return -1;
  };
  if (output) {
    char buffer[4096];
    for (;;) {
      pollfd p{pipeFds[0], POLLIN, 0};
      if (platform::sync::pollOrStop(&p, 1, platform::sync::kInfinite) < 0) {
        if (errno == EINTR) continue;
        close(pipeFds[0]);
        return stopProgram();
      }
      ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (output->size() < 65536) output->append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
  }
  // The program's end, read through a process descriptor where the kernel
  // has them.
  const int processFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (processFd >= 0) {
    for (;;) {
      pollfd p{processFd, POLLIN, 0};
      const int ready = platform::sync::pollOrStop(&p, 1, platform::sync::kInfinite);
      if (ready > 0) break;
      if (ready < 0 && errno == EINTR) continue;
      ::close(processFd);
      return stopProgram();
    }
    ::close(processFd);
  }
  // Without a process descriptor: a look every 10 ms, in real time.
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;
    if (platform::sync::pollOrStop(nullptr, 0, 10) < 0 && errno == ECANCELED) return stopProgram();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quorvix
