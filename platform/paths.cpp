#include "platform/paths.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::paths {
namespace {

std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string homeDir() {
  std::string h = env("HOME");
  if (!h.empty()) return h;
  if (struct passwd *pw = getpwuid(geteuid())) return pw->pw_dir;
  return "/tmp";
}

std::string ensured(const std::string &p) { return ensureFolder(p, 0700) ? p : std::string(); }

}  // namespace

std::string root() { return env("KELTRANE_ROOT"); }

std::string appDataFolder() {
  std::string r = root();
  if (!r.empty()) return join(r, "appdata");
  std::string x = env("XDG_DATA_HOME");
  if (!x.empty()) return x;
  return join(homeDir(), ".local/share");
}

std::string dataFolder() { return join(appDataFolder(), "Keltrane"); }

std::string userConfigFolder() {
  std::string r = root();
  if (!r.empty()) return join(r, "config");
  std::string x = env("XDG_CONFIG_HOME");
  if (!x.empty()) return join(x, "keltrane");
  return join(homeDir(), ".config/keltrane");
}

std::string userHiveFile() { return join(userConfigFolder(), "user.db"); }

std::string machineConfigFolder() {
  std::string r = root();
  if (!r.empty()) return join(r, "machine");
  if (ensureFolder("/var/lib/keltrane", 0755) && access("/var/lib/keltrane", W_OK) == 0)
    return "/var/lib/keltrane";
  return userConfigFolder();
}

std::string machineHiveFile() { return join(machineConfigFolder(), "machine.db"); }

namespace {

bool writableFolder(const std::string &p) {
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(p.c_str(), W_OK | X_OK) == 0;
}

// FNV-1a of the root's path: the runtime folder's name per root.
std::string rootHash(const std::string &r) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : r) h = (h ^ c) * 0x100000001b3ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// The runtime folder's path (not created): in the user's runtime folder,
// else on /dev/shm (memory-backed, shared by all users, so the uid is in
// the name), else in /tmp.
std::string runtimePath() {
  const std::string uid = std::to_string(geteuid());
  const std::string r = root();
  std::string x = env("XDG_RUNTIME_DIR");
  if (writableFolder(x)) return join(x, r.empty() ? "keltrane" : "kt-" + rootHash(r));
  const std::string shared = writableFolder("/dev/shm") ? "/dev/shm" : "/tmp";
  return join(shared, r.empty() ? "keltrane-" + uid : "kt-" + uid + "-" + rootHash(r));
}

// A root's runtime folder names its root by a link "root"; the folders of
// roots that are gone (a test's removed root) are swept whenever a new one
// is made, so they do not pile up on memory-backed storage.
void noteRoot(const std::string &folder) {
  const std::string r = root();
  if (r.empty()) return;
  (void)!symlink(r.c_str(), join(folder, "root").c_str());
  const std::string base = folder.substr(0, folder.rfind('/'));
  const std::string mine = folder.substr(folder.rfind('/') + 1);
  const std::string prefix = mine.substr(0, mine.size() - 16);  // "kt-" or "kt-<uid>-"
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(base, ec)) {
    const std::string name = e.path().filename().string();
    if (name == mine || name.size() != prefix.size() + 16 || name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat st;
    if (lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    char target[PATH_MAX];
    ssize_t n = readlink((e.path() / "root").c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    if (access(target, F_OK) == 0) continue;
    std::filesystem::remove_all(e.path(), ec);
  }
}

// Room left in a socket path (107 bytes) for "/pipe/" and a pipe's name.
constexpr size_t kLongestRuntimeFolder = 107 - 6 - 64;

// Creates the runtime folder and checks it is private: a folder of ours,
// not a link, closed to others, writable. "" and the reason when it is not.
std::string privateRuntimeFolder(std::string *why) {
  const std::string p = runtimePath();
  if (p.size() > kLongestRuntimeFolder) {
    *why = "the path is too long for sockets (" + std::to_string(p.size()) + " bytes, at most " +
           std::to_string(kLongestRuntimeFolder) + ")";
    return std::string();
  }
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      *why = std::strerror(errno);
      return std::string();
    }
    if (mkdir(p.c_str(), 0700) == 0) {
      noteRoot(p);
    } else if (errno != EEXIST) {
      *why = std::strerror(errno);
      return std::string();
    }
    if (lstat(p.c_str(), &st) != 0) {
      *why = std::strerror(errno);
      return std::string();
    }
  }
  // Nobody else may make or replace its entries.
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
    *why = "it is not a private folder of this user";
    return std::string();
  }
  if (access(p.c_str(), W_OK | X_OK) != 0) {
    *why = std::strerror(errno);
    return std::string();
  }
  return p;
}

}  // namespace

std::string runtimeFolder() {
  std::string why;
  return privateRuntimeFolder(&why);
}

std::string checkRuntimeFolder(std::string *folder) {
  std::string why;
  if (folder != nullptr) *folder = runtimePath();
  if (privateRuntimeFolder(&why).empty()) return why.empty() ? "it cannot be used" : why;
  // Each child folder must be writable too.
  for (const char *sub : {"pipe", "shm", "lock", "pipe-lock"}) {
    const std::string p = runtimeFolder(sub);
    if (p.empty() || access(p.c_str(), W_OK | X_OK) != 0)
      return std::string("its folder \"") + sub + "\" cannot be used: " + std::strerror(errno);
  }
  return std::string();
}

std::string runtimeFolder(std::string_view sub) {
  std::string base = runtimeFolder();
  if (base.empty()) return base;
  return ensured(join(base, sub));
}

std::string programPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

std::string programFolder() {
  std::string p = programPath();
  auto cut = p.rfind('/');
  if (cut == std::string::npos) return "./";
  return p.substr(0, cut + 1);
}

bool ensureFolder(const std::string &path, unsigned mode) {
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(std::string_view a, std::string_view b) {
  std::string out(a);
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  if (out.empty()) return std::string(b);
  if (out.back() != '/') out.push_back('/');
  out.append(b);
  return out;
}

std::string fromStored(std::string_view stored) {
  std::string out;
  if (stored.size() >= 2 && stored[1] == ':' &&
      ((stored[0] >= 'A' && stored[0] <= 'Z') || (stored[0] >= 'a' && stored[0] <= 'z')))
    stored.remove_prefix(2);
  out.reserve(stored.size());
  for (char c : stored) out.push_back(c == '\\' ? '/' : c);
  return out;
}

}  // namespace platform::paths
