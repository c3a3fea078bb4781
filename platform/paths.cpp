#include "platform/paths.h"

#include "platform/held_folder.h"
#include "platform/layout.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// A relative root names a folder of the working folder: made absolute, so
// every folder of the system is an absolute path whatever folder the
// program later works in. Kept as given when the working folder cannot be
// read (every walk then refuses it, saying it is not absolute).
std::string absoluteRoot(const std::string &r) {
  if (r.empty() || r.front() == '/') return r;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr || cwd[0] != '/') return r;
  std::string text = (std::filesystem::path(cwd) / r).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// A relative KELTRANE_ROOT is resolved once, against the folder the program
// starts in, before anything reads it: the program and every program it
// starts then keep that folder, wherever they work later.
__attribute__((constructor)) void absoluteRootAtStart() {
  const char *given = std::getenv("KELTRANE_ROOT");
  if (given == nullptr || given[0] == 0 || given[0] == '/') return;
  const std::string resolved = absoluteRoot(given);
  // env-ok: a constructor run as the program loads, before its first thread
  if (!resolved.empty() && resolved.front() == '/') setenv("KELTRANE_ROOT", resolved.c_str(), 1);
}

}  // namespace

std::string root() { return absoluteRoot(env("KELTRANE_ROOT")); }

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

// A folder's identity: its device and inode, and the file system's handle
// of it (name_to_handle_at: the inode with its generation on the file
// systems that have one), so that a folder made later in a freed inode is
// another folder. A bind mount or a link reaches the same identity.
struct FolderId {
  bool valid = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string handle;  // "<type>:<hex bytes>", "" when the file system gives none
};

FolderId identify(const std::string &path) {
  FolderId id;
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return id;
  id.valid = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  alignas(struct file_handle) unsigned char space[sizeof(struct file_handle) + MAX_HANDLE_SZ];
  auto *handle = reinterpret_cast<struct file_handle *>(space);
  handle->handle_bytes = MAX_HANDLE_SZ;
  int mountId = 0;
  if (name_to_handle_at(AT_FDCWD, path.c_str(), handle, &mountId, AT_SYMLINK_FOLLOW) == 0) {
    id.handle = std::to_string(handle->handle_type) + ":";
    char hex[3];
    const unsigned char *bytes = space + offsetof(struct file_handle, f_handle);
    for (unsigned i = 0; i < handle->handle_bytes && i < MAX_HANDLE_SZ; ++i) {
      std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
      id.handle += hex;
    }
  }
  return id;
}

bool sameFolder(const FolderId &a, const FolderId &b) {
  return a.valid && b.valid && a.device == b.device && a.inode == b.inode && a.handle == b.handle;
}

// The text a folder's identity is noted and named by.
std::string idText(const FolderId &id) {
  return std::to_string(major(id.device)) + " " + std::to_string(minor(id.device)) + " " + std::to_string(id.inode) +
         " " + (id.handle.empty() ? std::string("-") : id.handle);
}

// The root as this process knows it: its identity, found once (the first
// time a program asks for the runtime folder of the root it is given, made
// when missing and never made before) and kept while its spelling reaches
// the same folder or none; its resolved path, for the runtime folder's link
// and the note of its parent.
struct KnownRoot {
  FolderId id;
  std::string resolved;
};

std::string resolvedPath(const std::string &r) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(r, ec);
  if (ec) resolved = std::filesystem::path(r).lexically_normal();
  std::string text = resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

KnownRoot knownRoot(const std::string &r) {
  struct Known {
    std::mutex lock;
    std::vector<std::pair<std::string, KnownRoot>> roots;  // by spelling, the last asked for at the end
  };
  static Known &known = *new Known;  // never destroyed: exit handlers still ask
  if (r.empty()) return KnownRoot{};
  struct stat st;
  const bool there = stat(r.c_str(), &st) == 0;
  {
    std::lock_guard<std::mutex> guard(known.lock);
    for (auto it = known.roots.begin(); it != known.roots.end(); ++it) {
      if (it->first != r) continue;
      if (!there || (it->second.id.device == st.st_dev && it->second.id.inode == st.st_ino)) {
        KnownRoot found = it->second;
        if (it + 1 != known.roots.end()) std::rotate(it, it + 1, known.roots.end());
        return found;
      }
      known.roots.erase(it);  // another folder at the spelling now: a new root
      break;
    }
  }
  // A root is made by the first program that needs it (never again by one
  // that found it and saw it removed: ensureFolder says so).
  if (!there) ensureFolder(r, 0700);
  KnownRoot found{identify(r), resolvedPath(r)};
  if (!found.id.valid) return found;  // named by its path until it can be made
  std::lock_guard<std::mutex> guard(known.lock);
  known.roots.emplace_back(r, found);
  if (known.roots.size() > 64) known.roots.erase(known.roots.begin());
  return found;
}

// FNV-1a of the root's identity (of its resolved path while it has none):
// the runtime folder's name per root.
std::string rootHash(const KnownRoot &r) {
  const std::string text = r.id.valid ? idText(r.id) : r.resolved;
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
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
  const KnownRoot known = knownRoot(root());
  const bool rooted = !root().empty();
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
    const std::string name = c.perUser ? (!rooted ? "keltrane" : "kt-" + rootHash(known))
                                       : (!rooted ? "keltrane-" + uid : "kt-" + uid + "-" + rootHash(known));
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
// path) and by the note "root-id": the identity of the root folder and of
// the folder that held it (FolderId). The folders of roots that are gone (a
// test's removed root) are swept whenever a new one is made, so they do not
// pile up on memory-backed storage: only those that no program holds, and
// only when the root is known to be gone. A path that reaches nothing is not
// enough: the root may lie in another mount namespace (a container), on a
// disk unmounted here, or under a mount that covers its path for a while,
// and its folder keeps its rings and its run's marks for its next start.
constexpr const char *kRootLink = "root";
constexpr const char *kRootNote = "root-id";

// Unescapes a mount point of /proc/self/mountinfo ("\040" for a blank).
std::string mountPoint(const char *field) {
  std::string out;
  for (const char *p = field; *p != 0; ++p) {
    if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' && p[3] <= '7') {
      out.push_back(static_cast<char>((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0')));
      p += 3;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

// A descriptor of a mount of the file system of device `device` in this
// process's mount namespace, -1 when none is mounted here (or every mount
// of it is covered).
int mountOf(dev_t device) {
  FILE *mounts = std::fopen("/proc/self/mountinfo", "re");
  if (mounts == nullptr) return -1;
  int fd = -1;
  char line[4096], point[4096];
  while (fd < 0 && std::fgets(line, sizeof line, mounts) != nullptr) {
    unsigned id = 0, parent = 0, major = 0, minor = 0;
    if (std::sscanf(line, "%u %u %u:%u %*s %4095s", &id, &parent, &major, &minor, point) != 5 ||
        makedev(major, minor) != device)
      continue;
    fd = open(mountPoint(point).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_dev != device)) {
      close(fd);
      fd = -1;
    }
  }
  std::fclose(mounts);
  return fd;
}

// Reads "<major> <minor> <inode> <handle or ->" from `in`.
bool parseId(std::istream &in, FolderId &id) {
  unsigned long long maj = 0, min = 0, inode = 0;
  std::string handle;
  if (!(in >> maj >> min >> inode >> handle)) return false;
  id.valid = true;
  id.device = makedev(maj, min);
  id.inode = static_cast<ino_t>(inode);
  id.handle = handle == "-" ? std::string() : handle;
  return true;
}

// What the kernel says of the folder of handle `id`: 1 it exists, 0 it is
// gone (the handle is stale: that inode and generation are no more), -1 it
// cannot be told here (no handle, the file system not mounted here, or no
// right to open by handle: CAP_DAC_READ_SEARCH).
int existsByHandle(const FolderId &id) {
  const size_t colon = id.handle.find(':');
  if (colon == std::string::npos) return -1;
  const std::string hex = id.handle.substr(colon + 1);
  if (hex.size() % 2 != 0 || hex.size() / 2 > MAX_HANDLE_SZ) return -1;
  alignas(struct file_handle) unsigned char space[sizeof(struct file_handle) + MAX_HANDLE_SZ];
  auto *handle = reinterpret_cast<struct file_handle *>(space);
  handle->handle_type = std::atoi(id.handle.substr(0, colon).c_str());
  handle->handle_bytes = static_cast<unsigned>(hex.size() / 2);
  unsigned char *bytes = space + offsetof(struct file_handle, f_handle);
  for (size_t i = 0; i < hex.size() / 2; ++i)
    bytes[i] = static_cast<unsigned char>(std::strtoul(hex.substr(2 * i, 2).c_str(), nullptr, 16));
  const int mount = mountOf(id.device);
  if (mount < 0) return -1;
  const int fd = open_by_handle_at(mount, handle, O_PATH | O_CLOEXEC);
  const int error = errno;
  close(mount);
  if (fd >= 0) {
    close(fd);
    return 1;
  }
  return error == ESTALE ? 0 : -1;
}

void noteRootOf(const std::string &folder, const KnownRoot &r) {
  // walk-ok: a link the program reads itself, never follows, in the runtime folder the walk made its own
  (void)!symlink(r.resolved.c_str(), join(folder, kRootLink).c_str());
  if (!r.id.valid) return;  // noted by the next maker once the root exists
  const std::string parentPath = r.resolved.substr(0, std::max<size_t>(r.resolved.rfind('/'), 1));
  const FolderId parent = identify(parentPath);
  const std::string text =
      "2 " + idText(r.id) + " " + (parent.valid && parentPath != r.resolved ? idText(parent) : "0 0 0 -") + "\n";
  const std::string temp = join(folder, std::string(kRootNote) + ".new");
  std::string why;
  const int fd = held::openKeptFile(temp, O_WRONLY | O_CREAT | O_TRUNC, 0600, why);
  if (fd < 0) return;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written || rename(temp.c_str(), join(folder, kRootNote).c_str()) != 0) unlink(temp.c_str());
}

// Whether the root of the runtime folder `path` is known to be gone: the
// kernel says its folder's handle is stale (that inode and generation exist
// no more), or, where it cannot say (no right to open by handle, a file
// system without handles), the very folder that held the root is in place
// at its path and holds no entry of the root's name. A path that reaches
// nothing proves nothing (a mount may cover it, in this namespace or
// another), nor do device and inode numbers, which the kernel gives again.
// A folder without its note (made before the root existed, or by an older
// program) is never taken for one of a gone root.
bool rootGone(const std::filesystem::path &path) {
  std::ifstream note(path / kRootNote);
  int version = 0;
  FolderId id, parent;
  if (!(note >> version) || version != 2 || !parseId(note, id) || !parseId(note, parent)) return false;
  const int exists = existsByHandle(id);
  if (exists >= 0) return exists == 0;
  char target[PATH_MAX];
  const ssize_t n = readlink((path / kRootLink).c_str(), target, sizeof target - 1);
  if (n <= 0 || parent.inode == 0) return false;
  const std::string resolved(target, static_cast<size_t>(n));
  const size_t cut = resolved.rfind('/');
  if (cut == std::string::npos) return false;
  if (!sameFolder(identify(resolved.substr(0, std::max<size_t>(cut, 1))), parent)) return false;
  struct stat st;
  return lstat(resolved.c_str(), &st) != 0 && errno == ENOENT;
}

void noteRoot(const std::string &folder) {
  if (root().empty()) return;
  noteRootOf(folder, knownRoot(root()));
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
  // wait-ok: a lock file held for moments while a folder is made or looked at
  if (flock(fd, LOCK_SH) != 0 || fstat(fd, &locked) != 0 || stat(file.c_str(), &now) != 0 ||
      locked.st_ino != now.st_ino || locked.st_dev != now.st_dev || lstat(folder.c_str(), &dir) != 0) {
    close(fd);
    return false;
  }
  hold = Hold{folder, dir.st_dev, dir.st_ino, fd};
  // A folder made before its root existed is noted by the first program
  // that holds it once the root is there.
  if (access(join(folder, kRootNote).c_str(), F_OK) != 0 && !root().empty()) noteRootOf(folder, knownRoot(root()));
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
  // wait-ok: a lock file held for moments while a folder is made or looked at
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
