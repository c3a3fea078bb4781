#include "platform/paths.h"

#include "platform/held_folder.h"
#include "platform/layout.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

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

// The root's folder itself: its path with every link, ".", ".." and
// doubled or trailing slash resolved, so that every spelling of one folder
// names one system (one runtime folder, one set of maps and aquirer apps).
// A root that does not exist (yet, or any more) is resolved as far as its
// folders exist and the rest taken as written, made plain: it is never made
// here, since a program of a removed root (a test's) still asks for its
// runtime folder on its way out.
std::string resolvedRoot(const std::string &r) {
  namespace fs = std::filesystem;
  if (r.empty()) return r;
  // The last root that was found, by its spelling: the common call
  // resolves nothing again while the spelling still reaches that folder.
  struct Last {
    std::mutex lock;
    std::string spelled, resolved;
    dev_t device = 0;
    ino_t inode = 0;
  };
  static Last &last = *new Last;  // never destroyed: exit handlers still ask
  struct stat st;
  const bool found = r.front() == '/' && stat(r.c_str(), &st) == 0;
  if (found) {
    std::lock_guard<std::mutex> guard(last.lock);
    if (last.spelled == r && last.device == st.st_dev && last.inode == st.st_ino) return last.resolved;
  }
  fs::path path(r);
  if (path.is_relative()) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) path = fs::path(cwd) / path;
  }
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) resolved = path.lexically_normal();
  std::string text = resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (found) {
    std::lock_guard<std::mutex> guard(last.lock);
    last.spelled = r;
    last.resolved = text;
    last.device = st.st_dev;
    last.inode = st.st_ino;
  }
  return text;
}

// FNV-1a of the root's resolved path: the runtime folder's name per root.
std::string rootHash(const std::string &r) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : r) h = (h ^ c) * 0x100000001b3ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// Room left in a socket path (107 bytes) for "/pipe/" and a pipe's name.
constexpr size_t kLongestRuntimeFolder = 107 - 6 - 64;

// Where the runtime folder may lie, and its name there. `base` is the
// user's runtime folder, else /dev/shm (memory-backed, shared by all users,
// so the uid is in the name), else $TMPDIR or /tmp: the first of them that
// can be written and leaves a short enough path (TMPDIR, when it names a
// folder that can be written, stands for /tmp). Its name there is known in
// advance (`predictable`); `unguessed` starts the name of a folder whose
// name nobody else can know ("kt-" or "kt-<uid>-", then 16 random hex
// digits), used when another user made the known one first.
struct Place {
  std::string base;
  std::string predictable;
  std::string unguessed;
  std::string tooLong;  // the first candidate passed over for its length ("" when none)
  std::string tooLongWhy;
};

std::string tooLongText(size_t size) {
  return "the path is too long for sockets (" + std::to_string(size) + " bytes, at most " +
         std::to_string(kLongestRuntimeFolder) + ")";
}

Place findPlace() {
  Place place;
  const std::string uid = std::to_string(geteuid());
  const std::string r = resolvedRoot(root());
  struct Candidate {
    std::string base;
    bool perUser;  // the user's own runtime folder: no uid in the names
  };
  std::vector<Candidate> candidates;
  const std::string xdg = env("XDG_RUNTIME_DIR");
  if (writableFolder(xdg)) candidates.push_back({xdg, true});
  if (writableFolder("/dev/shm")) candidates.push_back({"/dev/shm", false});
  const std::string tmp = writableFolder(env("TMPDIR")) ? env("TMPDIR") : std::string("/tmp");
  if (writableFolder(tmp)) candidates.push_back({tmp, false});
  for (const Candidate &c : candidates) {
    const std::string name = c.perUser ? (r.empty() ? "keltrane" : "kt-" + rootHash(r))
                                       : (r.empty() ? "keltrane-" + uid : "kt-" + uid + "-" + rootHash(r));
    const std::string path = join(c.base, name);
    if (path.size() > kLongestRuntimeFolder) {
      if (place.tooLong.empty()) {
        place.tooLong = path;
        place.tooLongWhy = tooLongText(path.size());
      }
      continue;
    }
    place.base = c.base;
    place.predictable = path;
    place.unguessed = join(c.base, c.perUser ? "kt-" : "kt-" + uid + "-");
    return place;
  }
  return place;
}

// Every program that uses a runtime folder holds a shared lock on its file
// "in-use" for as long as it runs. A folder is removed only under that lock
// taken at once and exclusively: never while a program of its root runs,
// wherever that program is (another mount namespace, a container, a root on
// a disk unmounted here) and whether or not its root can be seen from here.
constexpr const char *kInUseFile = "in-use";

// Removes the folder `path` when no program holds it: its "in-use" file is
// there and can be locked exclusively at once. A folder without the file is
// being made (its maker takes the lock next) and is left.
void removeWhenUnused(const std::filesystem::path &path) {
  const int fd = open((path / kInUseFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  close(fd);  // a program waiting for the lock then finds its file gone
}

// A root's runtime folder names its root by a link "root" (the resolved
// path) and by the note "root-id": the root folder's device and inode and
// the mount namespace of the program that made the runtime folder. The
// folders of roots that are gone (a test's removed root) are swept whenever
// a new one is made, so they do not pile up on memory-backed storage: only
// those that no program holds, and only when the root is known to be gone.
// A path that cannot be seen from here is not enough: the root may lie in
// another mount namespace (a container) or on a disk unmounted here, and
// its folder keeps its rings and its run's marks for its next start.
constexpr const char *kRootLink = "root";
constexpr const char *kRootNote = "root-id";

std::string mountNamespace() {
  char text[64];
  const ssize_t n = readlink("/proc/self/ns/mnt", text, sizeof text - 1);
  return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

// Whether a file system of device `device` is mounted in this process's
// mount namespace.
bool deviceMountedHere(dev_t device) {
  FILE *mounts = std::fopen("/proc/self/mountinfo", "re");
  if (mounts == nullptr) return false;
  bool found = false;
  char line[4096];
  while (!found && std::fgets(line, sizeof line, mounts) != nullptr) {
    unsigned id = 0, parent = 0, major = 0, minor = 0;
    if (std::sscanf(line, "%u %u %u:%u", &id, &parent, &major, &minor) == 4)
      found = makedev(major, minor) == device;
  }
  std::fclose(mounts);
  return found;
}

void noteRootOf(const std::string &folder, const std::string &resolved) {
  // walk-ok: a link the program reads itself, never follows, in the runtime folder the walk made its own
  (void)!symlink(resolved.c_str(), join(folder, kRootLink).c_str());
  struct stat st;
  if (stat(resolved.c_str(), &st) != 0) return;  // noted by the next maker once the root exists
  char text[128];
  const int size = std::snprintf(text, sizeof text, "%llu %llu %s\n", static_cast<unsigned long long>(st.st_dev),
                                 static_cast<unsigned long long>(st.st_ino), mountNamespace().c_str());
  const std::string temp = join(folder, std::string(kRootNote) + ".new");
  std::string why;
  const int fd = held::openKeptFile(temp, O_WRONLY | O_CREAT | O_TRUNC, 0600, why);
  if (fd < 0) return;
  const bool written = size > 0 && write(fd, text, static_cast<size_t>(size)) == size;
  close(fd);
  if (!written || rename(temp.c_str(), join(folder, kRootNote).c_str()) != 0) unlink(temp.c_str());
}

// Whether the root of the runtime folder `path` is known to be gone: its
// path reaches nothing, from the mount namespace it was noted in, while the
// file system it lay on is still mounted here. A folder without its note
// (made before the root existed, or by an older program) is never taken
// for one of a gone root.
bool rootGone(const std::filesystem::path &path) {
  char target[PATH_MAX];
  const ssize_t n = readlink((path / kRootLink).c_str(), target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = 0;
  struct stat st;
  if (stat(target, &st) == 0 || errno != ENOENT) return false;
  FILE *note = std::fopen((path / kRootNote).c_str(), "re");
  if (note == nullptr) return false;
  unsigned long long device = 0, inode = 0;
  char space[64] = {};
  const bool parsed = std::fscanf(note, "%llu %llu %63s", &device, &inode, space) == 3;
  std::fclose(note);
  return parsed && space == mountNamespace() && deviceMountedHere(static_cast<dev_t>(device));
}

void noteRoot(const std::string &folder) {
  const std::string r = resolvedRoot(root());
  if (r.empty()) return;
  noteRootOf(folder, r);
  const std::string base = folder.substr(0, folder.rfind('/'));
  const std::string mine = folder.substr(folder.rfind('/') + 1);
  const std::string prefix = mine.substr(0, mine.size() - 16);  // "kt-" or "kt-<uid>-"
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(base, ec)) {
    const std::string name = e.path().filename().string();
    if (name == mine || name.size() != prefix.size() + 16 || name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat st;
    if (lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    if (rootGone(e.path())) removeWhenUnused(e.path());
  }
}

// This process's hold of its runtime folder: a shared lock on its
// "in-use" file, kept open (not passed on to programs it starts, which take
// their own). `device`/`inode` are the folder's.
struct Hold {
  std::string folder;
  dev_t device = 0;
  ino_t inode = 0;
  int fd = -1;
};

// Takes the hold of `folder` (the last one is let go: a process that moves
// to another root no longer holds the first). False when the folder went
// meanwhile (removed by a program that found it unused): it is to be made
// again.
bool holdFolder(Hold &hold, const std::string &folder) {
  struct stat dir;
  if (hold.fd >= 0 && hold.folder == folder && lstat(folder.c_str(), &dir) == 0 && dir.st_dev == hold.device &&
      dir.st_ino == hold.inode)
    return true;
  if (hold.fd >= 0) close(hold.fd);
  hold = Hold{};
  const std::string file = join(folder, kInUseFile);
  std::string why;
  const int fd = held::openKeptFile(file, O_RDWR | O_CREAT, 0600, why);
  if (fd < 0) return false;
  // A remover holds the lock only while it removes the folder; the file
  // is then no longer the one at its path.
  struct stat locked, now;
  if (flock(fd, LOCK_SH) != 0 || fstat(fd, &locked) != 0 || stat(file.c_str(), &now) != 0 ||
      locked.st_ino != now.st_ino || locked.st_dev != now.st_dev || lstat(folder.c_str(), &dir) != 0) {
    close(fd);
    return false;
  }
  hold = Hold{folder, dir.st_dev, dir.st_ino, fd};
  // A folder made before its root existed is noted by the first program
  // that holds it once the root is there.
  if (access(join(folder, kRootNote).c_str(), F_OK) != 0) {
    const std::string r = resolvedRoot(root());
    if (!r.empty()) noteRootOf(folder, r);
  }
  return true;
}

// Whether `st` is a folder of ours that nobody else may add to or replace
// entries in.
bool privateStat(const struct stat &st) {
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

// Makes the runtime folder `p` (mode 0700) when missing and opens it by
// the folder walk (platform/held_folder.h): every folder above it the
// user's or root's and written by nobody else unless sticky, `p` itself a
// folder of ours or root's, no link, closed to others. "" and the reason
// when it is not; `*squatted` is set when the folders above it pass but it
// is there and not private (made by another user first).
std::string privateFolder(const std::string &p, std::string *why, bool *squatted = nullptr) {
  bool made = false, parentRefused = true;
  const int fd = held::openOwnFolderMaking(p, 0700, made, parentRefused, *why);
  if (fd < 0) {
    if (squatted != nullptr) *squatted = !parentRefused;
    return std::string();
  }
  struct stat st;
  const bool mine = fstat(fd, &st) == 0 && st.st_uid == geteuid();
  close(fd);
  if (!mine) {  // root's folder, and this program is not root: not its own
    *why = p + " is not a folder of this program's user";
    if (squatted != nullptr) *squatted = true;
    return std::string();
  }
  if (made) noteRoot(p);
  if (access(p.c_str(), W_OK | X_OK) != 0) {
    *why = std::strerror(errno);
    return std::string();
  }
  return p;
}

// The note of a runtime folder of an unguessed name: a file in the user's
// config folder, which only the user can write, so the user's programs all
// find the same folder and nobody else can point them elsewhere.
std::string pointerFile() { return join(userConfigFolder(), "runtime-folder"); }

// The config folder, made 0700 when missing; "" unless it is private.
std::string privateConfigFolder() {
  const std::string folder = userConfigFolder();
  if (!ensureFolder(folder, 0700)) return std::string();
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !privateStat(st)) return std::string();
  return folder;
}

// The folder the pointer file names, when it is one of ours for `place`
// (made again when missing: its name is known to nobody else); "" else.
std::string pointedFolder(const Place &place) {
  const int fd = open(pointerFile().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::string();
  char text[PATH_MAX];
  struct stat st;
  ssize_t n = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0)
    n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return std::string();
  std::string path(text, static_cast<size_t>(n));
  while (!path.empty() && path.back() == '\n') path.pop_back();
  // Only a folder of this place's unguessed form: a changed XDG_RUNTIME_DIR
  // or root leaves an older note unused.
  if (path.size() != place.unguessed.size() + 16 || path.compare(0, place.unguessed.size(), place.unguessed) != 0 ||
      path.find_first_not_of("0123456789abcdef", place.unguessed.size()) != std::string::npos)
    return std::string();
  std::string why;
  return privateFolder(path, &why);
}

// Makes a folder of an unguessed name in the place and notes it in the
// pointer file, under a lock so the user's programs that start together
// agree on one. "" and the reason when it cannot be made.
std::string makeUnguessedFolder(const Place &place, std::string *why) {
  const std::string config = privateConfigFolder();
  if (config.empty()) {
    *why = "it is not a private folder of this user, and no other can be noted in " + userConfigFolder();
    return std::string();
  }
  std::string refusal;
  const int lock = held::openKeptFile(join(config, "runtime-folder.lock"), O_RDWR | O_CREAT, 0600, refusal);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    *why = std::string("it is not a private folder of this user, and the note of another cannot be locked: ") +
           std::strerror(errno);
    if (lock >= 0) close(lock);
    return std::string();
  }
  std::string folder = pointedFolder(place);  // another program made one meanwhile
  for (int attempt = 0; folder.empty() && attempt < 8; ++attempt) {
    uint8_t random[8];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) break;
    char hex[17];
    for (size_t i = 0; i < sizeof random; ++i) std::snprintf(hex + 2 * i, 3, "%02x", random[i]);
    const std::string candidate = place.unguessed + hex;
    bool made = false, parentRefused = true;
    const int heldFd = held::openOwnFolderMaking(candidate, 0700, made, parentRefused, refusal);
    if (heldFd >= 0) close(heldFd);
    if (heldFd < 0 || !made) continue;
    noteRoot(candidate);
    const std::string temp = pointerFile() + ".new";
    unlink(temp.c_str());
    const int fd = held::openKeptFile(temp, O_WRONLY | O_CREAT | O_EXCL, 0600, refusal);
    const std::string text = candidate + "\n";
    const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) close(fd);
    if (written && rename(temp.c_str(), pointerFile().c_str()) == 0) {
      folder = candidate;
    } else {
      *why = std::string("it is not a private folder of this user, and the note of another cannot be written: ") +
             std::strerror(errno);
      unlink(temp.c_str());
      rmdir(candidate.c_str());
      break;
    }
  }
  close(lock);
  if (folder.empty() && why->empty()) *why = "it is not a private folder of this user, and no other can be made";
  return folder;
}

// The runtime folder: the place's folder of the known name, unless the user
// already has one of an unguessed name noted, or another user made the
// known one first (then one of an unguessed name is made). "" and the reason
// when there is none; `*folder` receives the known name's path.
std::string findRuntimeFolder(const Place &place, std::string *why);

std::string privateRuntimeFolder(std::string *why, std::string *folder = nullptr) {
  const Place place = findPlace();
  if (folder != nullptr) *folder = place.base.empty() ? place.tooLong : place.predictable;
  std::string found = findRuntimeFolder(place, why);
  if (!found.empty() && folder != nullptr) *folder = found;
  return found;
}

std::string findRuntimeFolder(const Place &place, std::string *why) {
  if (place.base.empty()) {
    *why = place.tooLongWhy.empty() ? std::string("no folder for it can be written") : place.tooLongWhy;
    if (!place.tooLongWhy.empty()) *why += ", and no shorter private folder can be made";
    return std::string();
  }
  // The last folder found, checked again on every call: the common case
  // reads no note. Never destroyed: exit handlers (a test's or fuzz run's
  // removal of its root) still ask for the folder after static objects are
  // gone.
  struct Last {
    std::mutex lock;
    std::string key, folder;
  };
  static Last &last = *new Last;
  std::mutex &lock = last.lock;
  std::string &lastKey = last.key, &lastFolder = last.folder;
  const std::string key = place.predictable + '\n' + pointerFile();
  static Hold &hold = *new Hold;  // never destroyed: held until the process ends
  {
    std::lock_guard<std::mutex> guard(lock);
    if (key == lastKey && !lastFolder.empty()) {
      struct stat st;
      if (lstat(lastFolder.c_str(), &st) == 0 && privateStat(st) && st.st_dev == hold.device &&
          st.st_ino == hold.inode && access(lastFolder.c_str(), W_OK | X_OK) == 0)
        return lastFolder;
    }
  }
  std::string found;
  // A folder removed between its finding and its hold is made again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    found = pointedFolder(place);
    if (found.empty()) {
      bool squatted = false;
      found = privateFolder(place.predictable, why, &squatted);
      if (found.empty() && squatted) {
        why->clear();
        found = makeUnguessedFolder(place, why);
      }
    }
    if (found.empty()) break;
    std::lock_guard<std::mutex> guard(lock);
    if (holdFolder(hold, found)) break;
  }
  std::lock_guard<std::mutex> guard(lock);
  lastKey = key;
  lastFolder = found;
  return found;
}

}  // namespace

std::string runtimeFolder() {
  std::string why;
  return privateRuntimeFolder(&why);
}

std::string checkRuntimeFolder(std::string *folder) {
  std::string why;
  if (privateRuntimeFolder(&why, folder).empty()) return why.empty() ? "it cannot be used" : why;
  // Each child folder must be writable too.
  for (const char *sub : {"pipe", "shm", "lock", "pipe-lock"}) {
    const std::string p = runtimeFolder(sub);
    if (p.empty() || access(p.c_str(), W_OK | X_OK) != 0)
      return std::string("its folder \"") + sub + "\" cannot be used: " + std::strerror(errno);
  }
  return std::string();
}

std::string passedOverRuntimeFolder() {
  const Place place = findPlace();
  if (place.base.empty()) return std::string();
  struct stat st;
  if (lstat(place.predictable.c_str(), &st) != 0 || privateStat(st)) return std::string();
  const std::string used = runtimeFolder();
  if (used.empty() || used == place.predictable) return std::string();
  std::string owner = "uid " + std::to_string(st.st_uid);
  if (struct passwd *pw = getpwuid(st.st_uid)) owner = "user " + std::string(pw->pw_name) + " (" + owner + ")";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "The runtime folder " + place.predictable + " is not a private folder of this user (owner " + owner +
         ", mode " + mode + "): it is passed over for " + used + ".";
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

std::string libraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void *>(&libraryFolder), &info) == 0 || info.dli_fname == nullptr) {
    return programFolder();
  }
  std::error_code ec;
  std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
  if (ec) return programFolder();
  std::string folder = file.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

namespace {

// The installed tree's folders relative to the library folder (from the
// build's install layout).
#ifndef KT_LIB_TO_BIN
#define KT_LIB_TO_BIN "../../bin"
#endif
#ifndef KT_LIB_TO_DATA
#define KT_LIB_TO_DATA "../../share/keltrane"
#endif

std::string besideLibrary(const char *relative) {
  std::string folder = std::filesystem::path(libraryFolder() + relative).lexically_normal().string();
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

}  // namespace

bool installedLayout() {
  struct stat st;
  const std::string data = besideLibrary(KT_LIB_TO_DATA);
  const std::string bin = besideLibrary(KT_LIB_TO_BIN);
  return stat(data.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && stat(bin.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string programsFolder() { return installedLayout() ? besideLibrary(KT_LIB_TO_BIN) : libraryFolder(); }

std::string shippedFolder() { return installedLayout() ? besideLibrary(KT_LIB_TO_DATA) : libraryFolder(); }

std::string defaultHomeFolder() {
  if (!installedLayout()) return programFolder();
  std::string folder = dataFolder();
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

std::string shippedFallback(const std::string &path, std::string_view home) {
  struct stat st;
  if (path.empty() || home.empty() || stat(path.c_str(), &st) == 0) return path;
  std::string base(home);
  if (base.back() != '/') base.push_back('/');
  const std::string shipped = shippedFolder();
  if (path.size() > base.size() && path.compare(0, base.size(), base) == 0) {
    std::string rest = path.substr(base.size());
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    const std::string candidate = shipped + rest;
    if (candidate == path || stat(candidate.c_str(), &st) != 0) return path;
    return candidate;
  }
  // A file of an earlier home folder (HomePath moved, the stored path kept
  // the old one): its tail from a folder down, under the home folder, then
  // among the shipped files. The longest tail that names a file wins; a bare
  // file name is never looked for elsewhere.
  if (path.front() != '/') return path;
  std::vector<size_t> starts;  // where each component begins
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i] == '/' && i + 1 < path.size() && path[i + 1] != '/') starts.push_back(i + 1);
  // The last component alone is the file name: a tail has a folder too.
  for (size_t k = 0; k + 1 < starts.size(); ++k) {
    const std::string tail = path.substr(starts[k]);
    for (const std::string *folder : {static_cast<const std::string *>(&base), &shipped}) {
      const std::string candidate = *folder + tail;
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    }
  }
  return path;
}

std::vector<std::string> homeAndShippedNames(const std::string &home, const std::string &relative, bool folders) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  for (const std::string &base : {home, shippedFolder()}) {
    if (base.empty()) continue;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(base) / relative, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code kind;
      if (it->is_directory(kind) == folders && !kind) names.push_back(it->path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

namespace {

// The roots (KELTRANE_ROOT, as spelled) this process has found in place.
struct SeenRoots {
  std::mutex lock;
  std::vector<std::string> roots;
};
SeenRoots &seenRoots() {
  static SeenRoots &seen = *new SeenRoots;  // never destroyed: exit handlers still log
  return seen;
}

// The root's spelling without trailing slashes, "" without a root.
std::string rootSpelling() {
  std::string r = root();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

bool under(const std::string &path, const std::string &folder) {
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/' || folder == "/");
}

// Whether `r` is gone after this process found it: looks, and remembers a
// root that is there.
bool goneAfterSeen(const std::string &r) {
  struct stat st;
  const bool there = stat(r.c_str(), &st) == 0;
  // Only a root that is not there is gone (a folder this process may not
  // look into for a while is not).
  const bool missing = !there && errno == ENOENT;
  SeenRoots &seen = seenRoots();
  std::lock_guard<std::mutex> guard(seen.lock);
  const bool known = std::find(seen.roots.begin(), seen.roots.end(), r) != seen.roots.end();
  if (there && !known) seen.roots.push_back(r);
  return missing && known;
}

}  // namespace

bool rootRemoved() {
  const std::string r = rootSpelling();
  return !r.empty() && goneAfterSeen(r);
}

bool inRemovedRoot(const std::string &path) {
  const std::string r = rootSpelling();
  return !r.empty() && under(path, r) && goneAfterSeen(r);
}

bool ensureFolder(const std::string &path, unsigned mode) {
  if (path.empty()) return false;
  // A root is made by the first program that needs it, never again by one
  // that has found it in place: once it is removed (a test's root at the
  // test's end, a person's rm -r), a late log line or settings read of one
  // of its programs would bring back an empty system that nobody runs, and
  // the programs that end with their root would stay.
  if (inRemovedRoot(path)) {
    errno = ENOENT;
    return false;
  }
  // Made and checked by the folder walk: the names of the data folder
  // below the application-data folder are the program's own, any other
  // folder is its own by its last name.
  std::string why;
  const int fd = held::openFolderMaking(path, held::ownNamesBelow(path, appDataFolder()), mode, why);
  if (fd < 0) return false;
  close(fd);
  return true;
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
