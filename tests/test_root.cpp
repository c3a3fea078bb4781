#include "tests/test_root.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <random>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kttest {

TestRoot::TestRoot() {
  if (const char *previous = std::getenv("KELTRANE_ROOT")) previous_ = previous;
  char tmpl[] = "/tmp/ktXXXXXX";
  path_ = mkdtemp(tmpl);
  setenv("KELTRANE_ROOT", path_.c_str(), 1);
}

namespace {

// Ends the log writers started for `root` (or for a root within it: a test
// may make several there): one starts with the first line a program logs
// under a root and then runs on, so without this every test root would
// leave one behind. A log writer is known by its program name and the
// KELTRANE_ROOT of its environment. Waits (up to 2 s) until those it ended
// are gone, so none writes into the root after it was removed.
void endLogWritersOf(const std::string &root) {
  DIR *proc = opendir("/proc");
  if (proc == nullptr) return;
  std::vector<pid_t> ended;
  const std::string wanted = "KELTRANE_ROOT=" + root;
  while (dirent *entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm("/proc/" + name + "/comm");
    std::string program;
    if (!std::getline(comm, program) || program != "KeltraneLogger") continue;
    std::ifstream environ("/proc/" + name + "/environ", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    size_t at = 0;
    while (at < all.size()) {
      const size_t end = all.find('\0', at);
      const std::string var = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (var == wanted || var.rfind(wanted + "/", 0) == 0) {
        const pid_t pid = std::stoi(name);
        if (::kill(pid, SIGTERM) == 0) ended.push_back(pid);
        break;
      }
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  closedir(proc);
  // Gone, or a zombie that has ended (its parent reaps it).
  auto running = [](pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
  };
  for (pid_t pid : ended) {
    for (int i = 0; i < 200 && running(pid); ++i) usleep(10000);
  }
}

// Removes the runtime folders (platform/paths.h) whose link "root" names
// `root` (or a root within it) and that no program holds: the programs
// sweep the folders of gone roots only when they make a new one, so without
// this the last roots of a run would leave theirs on memory-backed storage.
// A folder this process or a program still running holds stays (the
// suite's cleanup removes it once that has ended).
void removeRuntimeFoldersOf(const std::string &root) {
  std::vector<std::string> bases = {"/dev/shm", "/tmp"};
  for (const char *name : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char *value = std::getenv(name); value != nullptr && *value != 0) bases.emplace_back(value);
  for (const std::string &base : bases) {
    DIR *dir = opendir(base.c_str());
    if (dir == nullptr) continue;
    std::vector<std::string> found;
    while (dirent *entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind("kt-", 0) != 0) continue;
      const std::string folder = base + "/" + name;
      struct stat st;
      if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
      char target[PATH_MAX];
      const ssize_t n = readlink((folder + "/root").c_str(), target, sizeof target - 1);
      const std::string named(target, n > 0 ? static_cast<size_t>(n) : 0);
      if (n > 0 && (named == root || named.rfind(root + "/", 0) == 0)) found.push_back(folder);
    }
    closedir(dir);
    for (const std::string &folder : found) {
      const int fd = open((folder + "/in-use").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) continue;
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
      }
      close(fd);
    }
  }
}

}  // namespace

TestRoot::~TestRoot() {
  endLogWritersOf(path_);
  // The root the process started with comes back (the build folder's stray
  // root under ctest), so a thread that outlives the test never writes into
  // the operator's own store.
  if (previous_.empty()) unsetenv("KELTRANE_ROOT");
  else setenv("KELTRANE_ROOT", previous_.c_str(), 1);
  std::string cmd = "rm -rf '" + path_ + "'";
  (void)std::system(cmd.c_str());
  // A log writer that a late line started while the root was being taken
  // down (after the first sweep) is ended too.
  endLogWritersOf(path_);
  removeRuntimeFoldersOf(path_);
}

int ListenLoopback(uint16_t &port, int backlog) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(sa.sin_port);
  return fd;
}

int ConnectLoopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

namespace {

// Whether `port` can be bound on every address right now, for TCP and, with
// `udp`, for UDP too.
bool PortFree(uint16_t port, bool udp) {
  for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
    if (type == SOCK_DGRAM && !udp) continue;
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    const bool ok = bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
    close(fd);
    if (!ok) return false;
  }
  return true;
}

// The lowest port of the kernel's ephemeral range (32768 when unreadable).
int EphemeralLow() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  return range >> low ? low : 32768;
}

}  // namespace

uint16_t FreePorts(int count, bool udp) {
  // A port taken from the kernel's ephemeral range and let go again can be
  // handed to any other process's socket that binds port 0 or connects
  // (other tests run beside this one) before the program under test binds
  // it. The picks here come from below that range, where the kernel hands
  // out nothing, at random so that tests picking at once rarely meet.
  constexpr int kLowest = 10000;
  const int highest = EphemeralLow() - count;
  if (highest <= kLowest) return 0;
  std::mt19937 random(std::random_device{}() ^ static_cast<uint32_t>(getpid()));
  std::uniform_int_distribution<int> pick(kLowest, highest);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int first = pick(random);
    bool free = true;
    for (int p = first; p < first + count && free; ++p) free = PortFree(static_cast<uint16_t>(p), udp);
    if (free) return static_cast<uint16_t>(first);
  }
  return 0;
}

uint16_t FreePortPair() { return FreePorts(2, false); }

std::string binPath(const std::string &name) { return std::string(KT_BIN_DIR) + "/" + name; }

Child::Child(const std::string &program, const std::vector<std::string> &args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  std::string path = program.find('/') == std::string::npos ? binPath(program) : program;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], 1);
    dup2(in[0], 0);
    close(fds[0]);
    close(fds[1]);
    close(in[0]);
    close(in[1]);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  close(in[0]);
  outFd_ = fds[0];
  inFd_ = in[1];
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) close(outFd_);
  if (inFd_ >= 0) close(inFd_);
}

int Child::wait(int ms) {
  if (pid_ <= 0) return -1;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!reaped_) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      // Collect whatever the child still printed.
      char buf[4096];
      ssize_t n;
      while ((n = read(outFd_, buf, sizeof buf)) > 0) out_.append(buf, static_cast<size_t>(n));
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() > end) return -1;
    usleep(5000);
  }
  return -1;
}

bool Child::waitForLine(const std::string &line, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    size_t nl;
    while ((nl = pending_.find('\n')) != std::string::npos) {
      std::string got = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      if (got == line) return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    struct pollfd p{outFd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[4096];
    ssize_t n = read(outFd_, buf, sizeof buf);
    if (n <= 0) return false;
    out_.append(buf, static_cast<size_t>(n));
    pending_.append(buf, static_cast<size_t>(n));
  }
}

bool Child::writeLine(const std::string &line) {
  if (inFd_ < 0) return false;
  std::string data = line + "\n";
  // A child that is gone must not take the test down with SIGPIPE.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  bool ok = write(inFd_, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  sigaction(SIGPIPE, &old, nullptr);
  return ok;
}

void Child::closeInput() {
  if (inFd_ >= 0) close(inFd_);
  inFd_ = -1;
}

std::string Child::nextLine(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // What is already written is read even when the time is up (a 1 ms wait
  // has often passed before the first poll): one last poll without waiting.
  for (bool last = false;;) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string got = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return got;
    }
    if (last) return "";
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      left = 0;
      last = true;
    }
    struct pollfd p{outFd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return "";
    char buf[4096];
    ssize_t n = read(outFd_, buf, sizeof buf);
    if (n <= 0) return "";
    out_.append(buf, static_cast<size_t>(n));
    pending_.append(buf, static_cast<size_t>(n));
  }
}

void Child::kill(int sig) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

}  // namespace kttest
