#include "platform/paths.h"

#include <cerrno>
#include <climits>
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

std::string runtimeFolder() {
  std::string r = root();
  if (!r.empty()) return ensured(join(r, "run"));
  std::string x = env("XDG_RUNTIME_DIR");
  if (!x.empty()) return ensured(join(x, "keltrane"));
  return ensured("/tmp/keltrane-" + std::to_string(geteuid()));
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
